/*
 * Combines two independent facts from the system bus, the battery state and the power profile,
 * into one on/off answer. The constructor subscribes to property changes of three services and
 * then asks each for its current value. Replies and change signals both end in take(), which
 * stores the value and emits changed() only when the combined answer flips. Until both facts are
 * known the answer is off.
 */
#include "Shell/LowPowerMode.h"

#include "Shell/BusSignals.h"
#include "Shell/DBusVariant.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusVariant>

namespace qelt {

namespace {
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString upowerInterface = QStringLiteral("org.freedesktop.UPower");
const QString profilesInterface = QStringLiteral("net.hadess.PowerProfiles");
const QString newProfilesInterface = QStringLiteral("org.freedesktop.UPower.PowerProfiles");
} // namespace

namespace {
struct Source {
    const QString& service;
    const QString& path;
    const QString& interface;
    const char* property;
};
} // namespace

LowPowerMode::LowPowerMode(QObject* parent) : LowPowerMode(&QDBusConnection::systemBus, parent) {}

LowPowerMode::LowPowerMode(QDBusConnection bus, QObject* parent) : LowPowerMode([bus] { return bus; }, parent) {}

LowPowerMode::LowPowerMode(std::function<QDBusConnection()> bus, QObject* parent) : QObject(parent)
{
    // Static because the read callback below uses the table without capturing it and may run after
    // the constructor has returned. Both profile services feed the same m_profile, so whichever
    // reports last decides.
    static const Source sources[] = {
        {upowerService, upowerPath, upowerInterface, "OnBattery"},
        {profilesService, profilesPath, profilesInterface, "ActiveProfile"},
        {newProfilesService, newProfilesPath, newProfilesInterface, "ActiveProfile"},
    };
    std::vector<BusSignals::Match> matches;
    for (const Source& source : sources)
        matches.push_back({source.service, source.path, propertiesInterface, QStringLiteral("PropertiesChanged")});
    // Read once their changes are followed, so that none is missed.
    m_follow = BusSignals::follow(
        *this, std::move(bus), std::move(matches),
        [this](const QDBusMessage& message) { onPropertiesChanged(message); },
        [this](QDBusConnection bus) {
            for (const Source& source : sources)
                read(bus, source.service, source.path, source.interface, QString::fromLatin1(source.property));
        });
}

bool LowPowerMode::decide(const std::optional<bool>& onBattery, const std::optional<QString>& profile)
{
    // An empty profile compares unequal to the text, so battery true with no profile known gives
    // false.
    return onBattery.value_or(false) && profile == QLatin1String("power-saver");
}

void LowPowerMode::read(QDBusConnection bus, const QString& service, const QString& path, const QString& interface,
                        const QString& property)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    get << interface << property;
    // Owned by this object, so a reply that arrives after its destruction is never handled. The
    // call gives up after 3000 ms.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, interface, property](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // An error or a time-out, as when a service is absent, leaves the stored value as it was.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            take(interface, property, reply.arguments().constFirst());
    });
}

void LowPowerMode::take(const QString& interface, const QString& property, const QVariant& given)
{
    // Taken before the store so that only a flip is announced: on battery, "balanced" to
    // "power-saver" emits once, and the same profile reported again under the other name emits
    // nothing.
    const bool before = isOn();
    // Get replies and signal maps may wrap the value differently, so it is unwrapped before its
    // type is checked. A value of another type is ignored, not converted.
    const QVariant value = unwrappedDBusVariant(given);
    if (interface == upowerInterface && property == QLatin1String("OnBattery")
        && value.metaType().id() == QMetaType::Bool)
        m_onBattery = value.toBool();
    else if ((interface == profilesInterface || interface == newProfilesInterface)
             && property == QLatin1String("ActiveProfile") && value.metaType().id() == QMetaType::QString)
        m_profile = value.toString();
    if (isOn() != before)
        Q_EMIT changed();
}

void LowPowerMode::onPropertiesChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // The interface name and the map of changed values come first; a message without both is
    // ignored.
    if (arguments.size() < 2)
        return;
    const QString interface = arguments[0].toString();
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments[1]);
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        take(interface, it.key(), it.value());
}

} // namespace qelt
