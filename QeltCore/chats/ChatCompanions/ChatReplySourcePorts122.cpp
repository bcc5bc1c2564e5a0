#include "ChatCompanions/ChatReplySourcePorts122.h"

#include "Api/APIClient.h"
#include "ChatsApi/ReplySourceAPI122.h"
#include "Support/Error.h"

namespace qelt {

bool APIClientReplySourceNetwork122::isCurrent(const APIRequestSession& session) const
{
    return m_api.isCurrent(session);
}

CapturedAuthCommit084 APIClientReplySourceNetwork122::commitCapture(const APIRequestSession& session) const
{
    return m_api.commitCapture(session);
}

QCoro::Task<JSONValue> APIClientReplySourceNetwork122::fetchMessage122(QString chatId, QString messageId,
                                                                      APIRequestSession session,
                                                                      std::shared_ptr<ChatReplySourceLease122> lease,
                                                                      CancelToken cancel)
{
    const ReplySourceAPI122 api(m_api);
    TaskContext ctx(session, std::move(cancel));
    auto fetching = api.fetch(std::move(chatId), std::move(messageId), session, std::move(lease), std::move(ctx));
    co_return co_await std::move(fetching);
}

CapturedAuthCommit084 replySourceCommit122(std::shared_ptr<ChatReplySourceLease122> lease,
                                           CapturedAuthCommit084 account)
{
    return CapturedAuthCommit084{[lease = std::move(lease), account = std::move(account)] {
        if (!lease || !account.acquire)
            throw CancellationError();
        std::shared_ptr<AuthCommitLease084> held = account.acquire();
        std::unique_lock locked(lease->lock);
        if (!lease->isLive())
            throw CancellationError(); // the lock, then the account's lease, go with the unwinding
        auto unlock = [lease, held]() mutable {
            lease->lock.unlock();
            held.reset();
        };
        locked.release();
        return std::make_shared<AuthCommitLease084>(std::move(unlock));
    }};
}

} // namespace qelt
