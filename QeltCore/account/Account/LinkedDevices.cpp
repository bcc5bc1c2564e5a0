/*
 * Loads the account's sessions from the server and ends single ones, and exposes that store
 * through a port whose calls return at once. The store owns the list and the set of identifiers
 * being signed out; the port forwards its signals and starts its coroutines. Failures end up as
 * text, in the list's state for a load and in the returned value for a sign-out.
 */
#include "Account/LinkedDevices.h"

#include "Account/AccountErrorText.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Values/JSONValue.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>

namespace qelt {

namespace {

QString failureText(const std::exception_ptr& failure)
{
    return QStringLiteral("Ошибка: ") + AccountErrorText::of(failure);
}

} // namespace

LinkedDevicesStore::LinkedDevicesStore(APIClient& api, QTimeZone zone, QObject* parent)
    : QObject(parent), m_api(api), m_zone(std::move(zone))
{
}

void LinkedDevicesStore::setDevices(Devices devices)
{
    if (devices == m_devices)
        return;
    m_devices = std::move(devices);
    Q_EMIT devicesChanged();
}

QCoro::Task<void> LinkedDevicesStore::load()
{
    QPointer<LinkedDevicesStore> self(this);
    // The loading state is shown only when there is no list yet, so a reload does not blank the
    // page.
    if (!m_devices.value())
        setDevices(Devices::loading());
    std::exception_ptr failure;
    std::vector<LinkedDevice> list;
    try {
        const JSONValue answer = co_await m_api.get(path);
        const JSONArray* items = answer.array();
        // An answer that is not an array is thrown as an error, so the handler below treats it
        // like a failed request. A single unreadable entry is merely skipped.
        if (!items)
            throw APIError::http(500, answer);
        for (const JSONValue& item : *items)
            if (std::optional<LinkedDevice> device = LinkedDevice::fromJSON(item, m_zone))
                list.push_back(std::move(*device));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A failed reload changes nothing when a list is held; the failed state appears only without
    // one.
    if (!failure)
        setDevices(Devices::loaded(std::move(list)));
    else if (!m_devices.value())
        setDevices(Devices::failed(failureText(failure)));
}

QCoro::Task<std::optional<QString>> LinkedDevicesStore::signOut(LinkedDevice device)
{
    const QString id = device.session.id;
    QPointer<LinkedDevicesStore> self(this);
    m_busy.insert(id);
    Q_EMIT busyChanged();
    std::exception_ptr failure;
    try {
        // The identifier is one segment of the path, whatever it holds.
        co_await m_api.del(path + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(id)));
    } catch (...) {
        failure = std::current_exception();
    }
    // With the store gone the outcome is still returned, but no member is touched.
    if (!self)
        co_return failure ? std::optional<QString>(failureText(failure)) : std::nullopt;
    if (!failure) {
        // Filters the list as it stands now, not as it was before the request, because a load may
        // have replaced it in the meantime. If none is loaded there is nothing to take out.
        if (const auto* loaded = std::get_if<Devices::Loaded>(&m_devices.state)) {
            std::vector<LinkedDevice> rest;
            for (const LinkedDevice& d : loaded->value)
                if (d.session.id != id)
                    rest.push_back(d);
            setDevices(Devices::loaded(std::move(rest)));
        }
    }
    // Cleared after the device has left the list, so a signed-out device is not shown for a moment
    // as idle.
    m_busy.remove(id);
    Q_EMIT busyChanged();
    co_return failure ? std::optional<QString>(failureText(failure)) : std::nullopt;
}

StoreLinkedDevices::StoreLinkedDevices(std::shared_ptr<LinkedDevicesStore> store, QObject* parent)
    : LinkedDevicesPort(parent), m_store(std::move(store))
{
    connect(m_store.get(), &LinkedDevicesStore::devicesChanged, this, &LinkedDevicesPort::devicesChanged);
    connect(m_store.get(), &LinkedDevicesStore::busyChanged, this, &LinkedDevicesPort::busyChanged);
}

const LinkedDevicesPort::Devices& StoreLinkedDevices::devices() const
{
    return m_store->devices();
}

const QSet<QString>& StoreLinkedDevices::busyIds() const
{
    return m_store->busyIds();
}

const QTimeZone& StoreLinkedDevices::zone() const
{
    return m_store->zone();
}

void StoreLinkedDevices::loadDevices()
{
    // The store is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while the captures would die with the temporary lambda at the end of this statement. The
    // shared pointer keeps the store alive until the load ends.
    [](std::shared_ptr<LinkedDevicesStore> store) -> QCoro::Task<void> { co_await store->load(); }(m_store);
}

void StoreLinkedDevices::signOutDevice(LinkedDevice device)
{
    [](std::shared_ptr<LinkedDevicesStore> store, QPointer<StoreLinkedDevices> port,
       LinkedDevice device) -> QCoro::Task<void> {
        const QString id = device.session.id;
        const std::optional<QString> failure = co_await store->signOut(std::move(device));
        // Comes after the store's own devicesChanged and busyChanged, so a listener already sees
        // the updated list. The weak pointer drops the answer when the port has gone.
        if (port)
            Q_EMIT port->signedOut(id, failure);
    }(m_store, this, std::move(device));
}

} // namespace qelt
