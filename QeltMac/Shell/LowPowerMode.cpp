/*
 * Follows battery use and the active power profile over the system D-Bus and signals when the
 * combined low power answer changes. For each source the constructor subscribes to property
 * changes and then asks for the present value without blocking. Replies and change messages both
 * end in take(), which stores the value and compares isOn() before and after. Two profile services
 * feed the same field, so the latest value received stands.
 */
#include "Shell/LowPowerMode.h"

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

LowPowerMode::LowPowerMode(QObject* parent) : LowPowerMode(QDBusConnection::systemBus(), parent) {}

LowPowerMode::LowPowerMode(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    const struct {
        const QString& service;
        const QString& path;
        const QString& interface;
        const char* property;
    } sources[] = {
        {upowerService, upowerPath, upowerInterface, "OnBattery"},
        {profilesService, profilesPath, profilesInterface, "ActiveProfile"},
        {newProfilesService, newProfilesPath, newProfilesInterface, "ActiveProfile"},
    };
    for (const auto& source : sources) {
        // Subscribed before reading, so that a change made between the two steps is not missed.
        m_bus.connect(source.service, source.path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                      SLOT(onPropertiesChanged(QDBusMessage)));
        read(source.service, source.path, source.interface, QString::fromLatin1(source.property));
    }
}

bool LowPowerMode::decide(const std::optional<bool>& onBattery, const std::optional<QString>& profile)
{
    // Both conditions are needed: on battery with "power-saver" gives true, while an unknown
    // battery state or an unknown profile gives false.
    return onBattery.value_or(false) && profile == QLatin1String("power-saver");
}

void LowPowerMode::read(const QString& service, const QString& path, const QString& interface,
                        const QString& property)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    get << interface << property;
    // The call gives up after 3000 milliseconds. An error reply, such as one from a service that
    // is not running, leaves the stored value as it was.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, interface, property](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            take(interface, property, reply.arguments().constFirst());
    });
}

void LowPowerMode::take(const QString& interface, const QString& property, const QVariant& given)
{
    const bool before = isOn();
    // The value may arrive wrapped in a D-Bus variant, so it is unwrapped before its type is
    // checked. A value of another type, or an unfamiliar property, changes nothing.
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
    if (arguments.size() < 2)
        return;
    const QString interface = arguments[0].toString();
    // The message carries the interface name and then a map of changed properties. The map is
    // nested D-Bus data and has to be cast before it can be walked.
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments[1]);
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        take(interface, it.key(), it.value());
}

} // namespace qelt
