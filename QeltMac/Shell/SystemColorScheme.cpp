#include "Shell/SystemColorScheme.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtGui/QGuiApplication>

namespace qelt {

SystemColorScheme::SystemColorScheme(QObject* parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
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
    QVariant inner = value;
    for (int depth = 0; depth < 4 && inner.canConvert<QDBusVariant>() && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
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
    return palette.color(QPalette::Window).lightness() < 128;
}

void SystemColorScheme::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    if (nameSpace != appearanceNamespace || key != colorSchemeKey)
        return;
    m_portal = darkFromPortalValue(value.variant());
    Q_EMIT preferenceChanged();
}

} // namespace qelt
