#pragma once
// org.freedesktop.Notifications over an injected bus. The service lists nothing it
// shows, so the adapter keeps its own ledger of message id -> notice, with the owner
// account and the server process that took it; the ledger is also written (0600) for
// the next process, so that notices of an earlier run can be closed at sign-out or
// under another account, even after a crash. Ids are closed only while the same server
// process owns the name: they restart with the server. Every call is asynchronous.

#include "Notifications/NotificationCenterPort.h"

#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtDBus/QDBusConnection>

#include <optional>

namespace qelt {

class SerialQueue;

class FreedesktopNotifications final : public NotificationCenterPort {
    Q_OBJECT
public:
    static inline const QString defaultService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
    static constexpr qsizetype ledgerLimit = 500;
    static constexpr int imageSide = 128;

    struct Entry {
        uint serverId = 0;
        QString chatId;
        QString chatTitle;
        QString owner;
        QString server; // the unique bus name that took the notice
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // `ledgerPath` empty keeps the ledger in memory only; `worker` writes and reads it.
    FreedesktopNotifications(QDBusConnection bus, QString service, QString ledgerPath, SerialQueue* worker,
                             QObject* parent = nullptr);
    ~FreedesktopNotifications() override;

    // The unique name that owns `service` on the bus; empty when none does.
    static QCoro::Task<QString> nameOwner(QDBusConnection bus, QString service);
    // Asks the service once for its owner and capabilities, once the service's signals are
    // heard (with a worker they are hooked there).
    QCoro::Task<void> start() override;
    // Reads the ledger an earlier process left and closes its notices that belong to no
    // one now signed in here (`owner` empty) or to another account.
    QCoro::Task<void> restore(std::optional<QString> owner) override;

    bool available() const override { return !m_owner.isEmpty(); }
    const QStringList& capabilities() const { return m_capabilities; }
    QCoro::Task<bool> post(DesktopNotice notice) override;
    void withdraw(const QStringList& messageIds) override;
    void withdrawAll() override;
    std::vector<DeliveredNotice> delivered() const override;

    // The body as the service reads it: escaped where it reads markup.
    static QString bodyText(const QString& body, const QStringList& capabilities);
    static QStringList actions(const DesktopNotice& notice, const QStringList& capabilities);
    static QVariantMap hints(const DesktopNotice& notice, const QStringList& capabilities);

    static QString ledgerFilePath(); // $XDG_RUNTIME_DIR/qelt/notices.json

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onReplied(uint id, const QString& text);
    void onActivationToken(uint id, const QString& token);
    void onClosed(uint id, uint reason);
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void hook();
    std::optional<QString> messageOf(uint serverId) const;
    void close(uint serverId, const QString& server);
    void remember(const QString& messageId, Entry entry);
    void forget(const QString& messageId);
    void save();

    QDBusConnection m_bus;
    QString m_service;
    QString m_ledgerPath;
    SerialQueue* m_worker;
    QFuture<void> m_hooked; // the hooks on the worker; none without one
    QString m_owner; // the service's unique name; empty while none
    QStringList m_capabilities;
    QHash<QString, Entry> m_entries;
    QStringList m_order; // message ids, oldest first
};

} // namespace qelt
