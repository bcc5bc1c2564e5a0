#include "Services/SafetyCenter.h"

#include "Account/AuthSession.h"
#include "Api/APIClient.h"
#include "SafetyStores/AdminReportsStore.h"
#include "SafetyStores/BlockListStore.h"
#include "SafetyStores/ReportedContentStore.h"
#include "SafetyStores/SafetyAPI.h"
#include "Support/SerialQueue.h"

namespace qelt {

SafetyCenter::SafetyCenter(std::optional<QString> directory, std::shared_ptr<SerialQueue> disk, QObject* parent)
    : QObject(parent), m_directory(std::move(directory)), m_disk(std::move(disk)),
      m_reported(std::make_unique<ReportedContentStore>(m_directory, m_disk))
{
    connect(m_reported.get(), &ReportedContentStore::keysChanged, this, &SafetyCenter::changed);
}

SafetyCenter::~SafetyCenter() = default;

void SafetyCenter::setBlocks(BlockListStore* blocks)
{
    disconnect(m_follow);
    m_blocks = blocks;
    if (blocks)
        m_follow = connect(blocks, &BlockListStore::idsChanged, this, &SafetyCenter::publish);
    publish(blocks ? blocks->ids() : QSet<QString>());
}

void SafetyCenter::bind(APIClient& api, AuthSession& auth, SocketEventRouter* events)
{
    m_api = &api;
    m_auth = &auth;
    QPointer<AuthSession> session(&auth);
    m_adminReports = std::make_unique<AdminReportsStore>(SafetyAPI(api), events, [session] {
        const std::optional<User> user = session ? session->user() : std::nullopt;
        return user && user->isAdmin;
    });
    auth.subscribeUser(this, [this](const std::optional<User>& user) { bindUser(user); });
}

void SafetyCenter::bindUser(const std::optional<User>& user)
{
    std::optional<Bound> value;
    if (user)
        value = Bound{user->id, user->isAdmin};
    if (m_bound && *m_bound == value)
        return;
    // Another user, or one who is no administrator now, never sees the last queue.
    const bool sameUser = m_bound && m_bound->has_value() && value && (*m_bound)->id == value->id;
    if (m_adminReports && (!sameUser || !value->isAdmin))
        m_adminReports->reset();
    if (m_adminReports && value && value->isAdmin)
        m_adminReports->refreshSoon();
    m_bound = value;
    // The account's list is new with another user; the same user with another admin flag
    // asks the server for it again.
    if (sameUser && m_blocks)
        m_blocks->refreshSoon();
    // A sign-out keeps the reported keys: the same user finds them again. The block
    // list is the account's and goes with it.
    if (value)
        m_reported->setUser(value->id);
}

void SafetyCenter::wipe()
{
    m_reported->wipe();
    if (m_adminReports)
        m_adminReports->reset();
    if (m_blocks)
        m_blocks->wipe();
    // The file goes also when no account holds the list any more.
    const SafetyDiskFile file = SafetyDiskFile::in(m_directory, BlockListStore::fileName);
    if (m_disk && file.url)
        m_disk->submit([file] { file.remove(); });
    // A user still signed in is bound again, so the reported keys have their owner back.
    m_bound.reset();
    if (m_auth)
        bindUser(m_auth->user());
}

QMetaObject::Connection SafetyCenter::subscribeIDs(QObject* context,
                                                   std::function<void(const QSet<QString>&)> handler)
{
    handler(m_ids);
    return connect(this, &SafetyCenter::idsChanged, context, std::move(handler));
}

QMetaObject::Connection SafetyCenter::subscribeReported(QObject* context,
                                                        std::function<void(const QSet<QString>&)> handler)
{
    handler(m_reported->set());
    return connect(m_reported.get(), &ReportedContentStore::keysChanged, context, std::move(handler));
}

QCoro::Task<std::optional<QString>> SafetyCenter::report(ReportTarget target, ReportReason reason,
                                                         std::optional<QString> comment)
{
    if (!m_api)
        co_return SafetyTexts::offline;
    // Only "Другое" carries the user's words.
    if (reason != ReportReason::other)
        comment.reset();
    QPointer<SafetyCenter> self(this);
    APIClient* api = m_api;
    const AccountLifetime account = m_account;
    const TaskContext ctx = TaskContext(api->requestSession(), CancelToken()).within(account);
    try {
        auto sending = SafetyAPI(*api).report(target, reason, std::move(comment), ctx);
        co_await std::move(sending);
    } catch (...) {
        co_return SafetyTexts::reportError(std::current_exception());
    }
    // Remembered for the account it was filed for only.
    if (self && account.alive())
        m_reported->hide(target);
    co_return std::nullopt;
}

bool SafetyCenter::isReportedMessage(const QString& messageId) const
{
    return m_reported->isHidden(ReportTargetType::message, messageId);
}

bool SafetyCenter::hidesAuthor(const std::optional<QString>& userId) const
{
    if (!userId || userId->isEmpty())
        return false;
    return m_ids.contains(*userId) || m_reported->isHidden(ReportTargetType::user, *userId);
}

bool SafetyCenter::hides(ReportTargetType type, const QString& id, const std::optional<QString>& authorId) const
{
    return m_reported->isHidden(type, id) || hidesAuthor(authorId);
}

bool SafetyCenter::rejectsCall(const std::optional<QString>& userId) const
{
    return userId && !userId->isEmpty() && m_ids.contains(*userId);
}

void SafetyCenter::publish(const QSet<QString>& ids)
{
    if (ids == m_ids)
        return;
    m_ids = ids;
    Q_EMIT idsChanged(m_ids);
    Q_EMIT changed();
}

} // namespace qelt
