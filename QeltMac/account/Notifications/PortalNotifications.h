#pragma once
// The desktop portal's notifications (org.freedesktop.portal.Notification), for a
// program running in a sandbox, where the portal names the application. Notices are
// keyed by message id; the portal lists none, offers no text field and no sound
// control, so the adapter keeps what it showed and a reply opens our reply window.
// Every call is asynchronous.

#include "Notifications/NotificationCenterPort.h"

#include <QtCore/QHash>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusVariant>

namespace qelt {

class PortalNotifications final : public NotificationCenterPort {
    Q_OBJECT
public:
    static inline const QString defaultService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.portal.Notification");
    static inline const QString openChatAction = QStringLiteral("app.open-chat");
    static inline const QString replyChatAction = QStringLiteral("app.reply");
    static inline const QString markReadChatAction = QStringLiteral("app.mark-read");
    static inline const QString acceptCallChatAction = QStringLiteral("app.accept-call");
    static inline const QString declineCallChatAction = QStringLiteral("app.decline-call");
    static constexpr qsizetype ledgerLimit = 500;

    PortalNotifications(QDBusConnection bus, QString service, QObject* parent = nullptr);

    // Whether this process runs in a sandbox whose portal can name it.
    static bool sandboxed();
    // The notification as the portal reads it.
    static QVariantMap notification(const DesktopNotice& notice);

    QCoro::Task<void> start() override;
    bool available() const override { return m_available; }
    QCoro::Task<bool> post(DesktopNotice notice) override;
    void withdraw(const QStringList& messageIds) override;
    void withdrawAll() override;
    std::vector<DeliveredNotice> delivered() const override;

private Q_SLOTS:
    void onActionInvoked(const QString& id, const QString& action, const QVariantList& parameters);

private:
    QDBusConnection m_bus;
    QString m_service;
    bool m_available = false;
    QHash<QString, DeliveredNotice> m_shown;
    QStringList m_order; // oldest first
};

} // namespace qelt
