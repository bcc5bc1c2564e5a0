/*
 * Forwards the calls of the reply-source loader to the message store and awaits the answers. On
 * the way it fits the arguments: plain values become the optionals the store takes, the session
 * yields the owner, and the store's observation is wrapped in an object the caller owns.
 */
#include "ChatCompanions/ChatStoreReplySources122.h"

namespace qelt {

namespace {

// Destroying the watch destroys the observation it holds, so the caller keeps the returned pointer
// as long as it wants to listen.
class ObservationWatch final : public ReplySourceWatch122 {
public:
    explicit ObservationWatch(Observation observation) : m_observation(std::move(observation)) {}

private:
    Observation m_observation;
};

} // namespace

QCoro::Task<qint64> ChatStoreReplySources122::sessionGeneration()
{
    // The task is kept in a named local, here and below, so that it lives in the coroutine frame
    // until its result has arrived.
    auto reading = m_store.sessionGeneration();
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<AnimationMessage121>> ChatStoreReplySources122::animationMessage121(QString chatId,
                                                                                              QString messageId,
                                                                                              QString owner,
                                                                                              qint64 generation)
{
    auto reading = m_store.replySources().animationMessage121(std::move(chatId), std::move(messageId), std::move(owner),
                                               std::optional<qint64>(generation));
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<ReplySourceTicket122>>
ChatStoreReplySources122::reserveReplySource122(QString chatId, QString messageId, APIRequestSession session,
                                                qint64 generation, CapturedAuthCommit084 commit)
{
    // Comes before the dereference below; without a user the store is not asked at all.
    if (!session.scope.user || session.scope.user->isEmpty())
        co_return std::nullopt;
    auto reserving = m_store.replySources().reserveReplySource(std::move(chatId), std::move(messageId), *session.scope.user,
                                                generation, std::optional<CapturedAuthCommit084>(std::move(commit)));
    co_return co_await std::move(reserving);
}

// Taken by value and moved on, so nothing refers to the caller's objects while the task is
// suspended.
QCoro::Task<bool> ChatStoreReplySources122::storeReplySource122(ChatMessage message, ReplySourceTicket122 ticket,
                                                                CapturedAuthCommit084 commit)
{
    auto storing = m_store.replySources().storeReplySource122(std::move(message), std::move(ticket),
                                               std::optional<CapturedAuthCommit084>(std::move(commit)));
    co_return co_await std::move(storing);
}

QCoro::Task<bool> ChatStoreReplySources122::isReplySourceCurrent122(ReplySourceTicket122 ticket)
{
    auto reading = m_store.replySources().isReplySourceCurrent122(std::move(ticket));
    co_return co_await std::move(reading);
}

std::unique_ptr<ReplySourceWatch122> ChatStoreReplySources122::observeReplySources122(QString chatId,
                                                                                      std::function<void()> onChange)
{
    // The list the store passes is dropped: the listener learns only that something changed and
    // has to read again. An empty callback is accepted and ignored.
    Observation observation = m_store.replySources().observeReplySources122(
        std::move(chatId), [onChange = std::move(onChange)](const QStringList&) {
            if (onChange)
                onChange();
        });
    return std::make_unique<ObservationWatch>(std::move(observation));
}

} // namespace qelt
