#pragma once
// The process's safety centre: the signed-in account's block list (handed in by the
// account; nobody's while no one is signed in), what the user reported on this
// computer (owner-tagged, kept across sign-outs of the same user), the complaints
// filed through it, and the hiding questions that chats, the feed and calls ask.
// The wipe forgets the lists and deletes their files, also when no account is bound.

#include "Services/ServicePorts.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <memory>
#include <optional>

namespace qelt {

class AdminReportsStore;
class ReportedContentStore;
class SerialQueue;
struct User;

class SafetyCenter final : public QObject, public SafetyPort {
    Q_OBJECT
public:
    SafetyCenter(std::optional<QString> directory, std::shared_ptr<SerialQueue> disk, QObject* parent = nullptr);
    ~SafetyCenter() override;

    void setBlocks(BlockListStore* blocks) override;
    void followAccount(AccountLifetime account) override { m_account = std::move(account); }
    BlockListStore* blocks() const { return m_blocks; }
    ReportedContentStore& reported() const { return *m_reported; }
    void wipe() override;
    QMetaObject::Connection subscribeIDs(QObject* context,
                                         std::function<void(const QSet<QString>&)> handler) override;
    QMetaObject::Connection subscribeReported(QObject* context,
                                              std::function<void(const QSet<QString>&)> handler) override;

    void bind(APIClient& api, AuthSession& auth, SocketEventRouter* events) override;
    AdminReportsStore* adminReports() const override { return m_adminReports.get(); }
    // The signed-in user's identifier and admin flag, or none; an equal value changes nothing.
    void bindUser(const std::optional<User>& user);

    QCoro::Task<std::optional<QString>> report(ReportTarget target, ReportReason reason,
                                               std::optional<QString> comment) override;
    bool isReportedMessage(const QString& messageId) const override;
    bool hidesAuthor(const std::optional<QString>& userId) const override;
    bool hides(ReportTargetType type, const QString& id, const std::optional<QString>& authorId) const override;
    bool rejectsCall(const std::optional<QString>& userId) const override;

Q_SIGNALS:
    void idsChanged(const QSet<QString>& ids);
    // The block list or the reported keys changed.
    void changed();

private:
    struct Bound {
        QString id;
        bool isAdmin = false;
        friend bool operator==(const Bound&, const Bound&) = default;
    };
    void publish(const QSet<QString>& ids);

    std::optional<QString> m_directory;
    std::shared_ptr<SerialQueue> m_disk;
    std::unique_ptr<ReportedContentStore> m_reported;
    std::unique_ptr<AdminReportsStore> m_adminReports;
    QPointer<BlockListStore> m_blocks;
    QMetaObject::Connection m_follow;
    QSet<QString> m_ids;
    APIClient* m_api = nullptr;
    // Never alive before the first account's start.
    AccountLifetime m_account;
    QPointer<AuthSession> m_auth;
    // The last user value seen: none before the first, an empty optional for nobody.
    std::optional<std::optional<Bound>> m_bound;
};

} // namespace qelt
