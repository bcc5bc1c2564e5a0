/*
 * Decides whether the desktop prefers dark colours. The latest answer of the desktop portal is
 * kept in m_portal, filled first by an asynchronous read and then by change signals. While the
 * portal gives no preference, isDark() judges by the application's palette instead.
 * preferenceChanged goes out after each accepted answer, even if the result is the same.
 */
#include "Shell/SystemColorScheme.h"

#include "Shell/DBusVariant.h"

#include <QtCore/QLoggingCategory>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtGui/QGuiApplication>

namespace qelt {

Q_LOGGING_CATEGORY(lcColorScheme, "ru.soluvan.qelt.colorscheme")

SystemColorScheme::SystemColorScheme(QObject* parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Following comes before the first read, so a change between them is not lost. If it fails,
    // the read still goes ahead.
    if (!bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(onSettingChanged(QDBusMessage))))
        qCWarning(lcColorScheme) << "portal changes not followed:" << bus.lastError().message();
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        m_portal = darkFromPortalValue(reply.arguments().constFirst());
        Q_EMIT preferenceChanged();
    });
}

bool SystemColorScheme::isDark() const
{
    return m_portal.value_or(paletteLooksDark(QGuiApplication::palette()));
}

std::optional<bool> SystemColorScheme::darkFromPortalValue(const QVariant& value)
{
    const QVariant inner = unwrappedDBusVariant(value);
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    // toUInt also converts text such as "1", so the type is checked too and only real integers
    // count.
    if (!ok || (inner.metaType().id() != QMetaType::UInt && inner.metaType().id() != QMetaType::Int))
        return std::nullopt;
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    // Zero and unknown numbers mean no preference, which leaves the choice to the palette.
    return std::nullopt;
}

bool SystemColorScheme::paletteLooksDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so a window colour of 127 counts as dark and one of 128 as
    // light.
    return palette.color(QPalette::Window).lightness() < 128;
}

void SystemColorScheme::onSettingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // The signal carries a namespace, a key and a value, and is sent for other settings too, which
    // are skipped here.
    if (arguments.size() < 3 || arguments[0].toString() != appearanceNamespace
        || arguments[1].toString() != colorSchemeKey)
        return;
    m_portal = darkFromPortalValue(arguments[2]);
    Q_EMIT preferenceChanged();
}

} // namespace qelt
