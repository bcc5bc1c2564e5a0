/*
 * Turns an unread count into a bus signal for the launcher icon and, separately, into a short
 * badge text.
 */
#include "Shell/LauncherBadge.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

namespace qelt {

QString dockBadgeText(qint64 count)
{
    if (count < 1)
        return {};
    if (count >= 1000)
        return QStringLiteral("999+");
    return QString::number(count);
}

LauncherBadge::LauncherBadge(QString desktopFile) : m_desktopFile(std::move(desktopFile)) {}

QVariantMap LauncherBadge::properties(qint64 count)
{
    // Negative counts are clamped for the signal: -3 is sent as count 0 with count-visible false,
    // so the badge is hidden.
    return {{QStringLiteral("count"), qint64(std::max<qint64>(count, 0))},
            {QStringLiteral("count-visible"), count >= 1}};
}

void LauncherBadge::setCount(qint64 count)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus the update is dropped, not queued; the next call tries again.
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/ru/soluvan/qelt/launcher"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    signal << appURI() << properties(count);
    bus.send(signal);
}

} // namespace qelt
