/*
 * Tells whether the desktop prefers dark colours, from the portal's setting when it states a
 * preference and from the application's palette otherwise. The constructor follows the setting's
 * changes first and reads the present value after that; both ways go through the same decoding
 * into one optional value and then emit preferenceChanged.
 */
#include "Shell/SystemColorScheme.h"

#include "Shell/BusSignals.h"
#include "Shell/DBusVariant.h"

#include <QtCore/QLoggingCategory>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtGui/QGuiApplication>

namespace qelt {

SystemColorScheme::SystemColorScheme(QObject* parent)
    : QObject(parent)
{
    // Read once its changes are followed, so that none is missed.
    m_follow = BusSignals::follow(
        *this, &QDBusConnection::sessionBus,
        {{portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged")}},
        [this](const QDBusMessage& message) { onSettingChanged(message); },
        [this](QDBusConnection bus) { read(bus); });
}

void SystemColorScheme::read(QDBusConnection bus)
{
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // A failed read leaves the value as it was and emits nothing, so the palette goes on
        // deciding if the portal never answered.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        m_portal = darkFromPortalValue(reply.arguments().constFirst());
        Q_EMIT preferenceChanged();
    });
}

bool SystemColorScheme::isDark() const
{
    // The palette is looked at on each call, so without a portal preference the answer follows
    // palette changes.
    return m_portal.value_or(paletteLooksDark(QGuiApplication::palette()));
}

std::optional<bool> SystemColorScheme::darkFromPortalValue(const QVariant& value)
{
    const QVariant inner = unwrappedDBusVariant(value);
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    // The type is checked besides the conversion, because toUInt also accepts text: a string "1"
    // must not count as dark.
    if (!ok || (inner.metaType().id() != QMetaType::UInt && inner.metaType().id() != QMetaType::Int))
        return std::nullopt;
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    return std::nullopt;
}

bool SystemColorScheme::paletteLooksDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so 127 is still dark and 128 is light.
    return palette.color(QPalette::Window).lightness() < 128;
}

void SystemColorScheme::onSettingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // The signal is shared by all of the portal's settings; others are passed over here.
    if (arguments.size() < 3 || arguments[0].toString() != appearanceNamespace
        || arguments[1].toString() != colorSchemeKey)
        return;
    // A value without a preference empties the optional and hands the choice back to the palette.
    m_portal = darkFromPortalValue(arguments[2]);
    Q_EMIT preferenceChanged();
}

} // namespace qelt
