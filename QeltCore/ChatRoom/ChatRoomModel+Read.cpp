/*
 * Decides when the open chat counts as read and sends the read mark. A viewport report leads to an
 * attempt, which compares the newest server message with the chat list's tail and the database
 * before posting. One in-flight flag spans the whole chain, and its end starts a new attempt for
 * anything that arrived meanwhile. Since the model can be destroyed during an await, the
 * coroutines hold a QPointer and test it before touching members again.
 */
#include "ChatRoom/ChatRoomModel.h"

#include "Api/APIError.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatStore/ChatMessageLookups.h"
#include "ChatsApi/ChatsAPI.h"

namespace qelt {

namespace {

// How long a failed read mark waits before its one repeat.
constexpr double readMarkRetry = 0.35;

} // namespace

// Walks back from the end past local messages: with server A, server B and local C it returns B.
// The pointer refers into m_messages, so it must not be kept across an await or a change to the
// list. Null means that no server message is loaded.
const ChatMessage* ChatRoomModel::newestServerMessage() const
{
    for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it) {
        if (!it->isLocal())
            return &*it;
    }
    return nullptr;
}

void ChatRoomModel::updateReadViewport(const QSet<QString>& visibleIds, bool visible)
{
    setHeaderVisible(visible);
    if (visible) {
        // Only the change from hidden to visible forgets the last attempt, so reopening the screen
        // can mark the same message again while repeated reports during one visit cannot.
        if (!m_readScreenVisible)
            m_readAttempt.reset();
        m_readScreenVisible = true;
        m_readViewport = visibleIds;
    } else {
        m_readScreenVisible = false;
        m_readViewport.clear();
    }
    attemptRead();
}

void ChatRoomModel::attemptRead()
{
    // A read mark is sent to the server across the awaits below.
    if (!m_readScreenVisible || m_readInFlight || m_isClosed || !isCurrentSession())
        return;
    const ChatMessage* newest = newestServerMessage();
    // Without a server message the chat counts as empty only when loading is over and no local
    // messages are present.
    if (!newest && (m_loadingLatest || !m_messages.empty()))
        return;
    if (newest && !m_readViewport.contains(newest->id))
        return;
    // The key names what is being marked. An empty chat has its own key, so it too is tried once
    // per visit.
    const QString key = newest ? newest->id : QStringLiteral("empty");
    if (m_readAttempt == key)
        return;
    // The tail and the database check are awaited; the attempt is marked at once so
    // that a second report meanwhile starts nothing.
    m_readInFlight = true;
    trackOwn(&ChatRoomModel::tryRead);
}

QCoro::Task<void> ChatRoomModel::tryRead()
{
    QPointer<ChatRoomModel> self(this);
    const auto give_up = [self]() {
        if (self)
            self->m_readInFlight = false;
    };
    const ChatMessage* newest = newestServerMessage();
    // Id and date are copied out because m_messages may change during the awaits below, leaving
    // the pointer invalid.
    const std::optional<QString> newestId = newest ? std::optional<QString>(newest->id) : std::nullopt;
    const std::optional<Date> newestAt = newest ? std::optional<Date>(newest->createdAt) : std::nullopt;
    const QString key = newestId.value_or(QStringLiteral("empty"));
    auto making = m_deps.chatList->makeReadTail121(m_config.chatId, ChatReadWindow121::of(m_messages.rows()));
    const std::optional<ChatReadTail121> tail = co_await std::move(making);
    if (!self)
        co_return;
    // Gives up when the list knows of more than the reader has seen: unread messages in a
    // seemingly empty chat, a last message outside the viewport, or a later date. With 10:00 as
    // the newest loaded and 10:02 in the tail, nothing is sent. The attempt key stays unset, so a
    // later report can try again.
    if (!tail || (!newestId && tail->value.unread > 0)
        || (tail->value.lastMessageId && !m_readViewport.contains(*tail->value.lastMessageId))
        || (tail->value.lastAt && (!newestAt || *newestAt < *tail->value.lastAt))) {
        give_up();
        co_return;
    }
    auto checking = m_deps.store->lookups().readTailCovers121(m_config.chatId, *tail);
    const bool covers = co_await std::move(checking);
    if (!self)
        co_return;
    // The mark is sent to the server after this await.
    if (!covers || m_isClosed || !isCurrentSession()) {
        give_up();
        co_return;
    }
    // Set only once the checks have passed and before posting, so the attempt that follows
    // postRead does not send for the same message again.
    m_readAttempt = key;
    auto posting = postRead(newestId, *tail);
    co_await std::move(posting);
}

// Sends at most twice: the tail is checked again before the first send and, after the pause,
// before the repeat. The second result is ignored.
QCoro::Task<void> ChatRoomModel::postRead(std::optional<QString> newestId, ChatReadTail121 tail)
{
    QPointer<ChatRoomModel> self(this);
    auto checking = readTailStillCurrent(newestId, tail);
    if (co_await std::move(checking) && self) {
        auto sending = sendReadMark(tail);
        const bool again = co_await std::move(sending);
        if (self && again) {
            auto waiting = m_sleep(readMarkRetry);
            co_await std::move(waiting);
            if (self) {
                auto rechecking = readTailStillCurrent(newestId, tail);
                if (co_await std::move(rechecking) && self) {
                    auto resending = sendReadMark(tail);
                    co_await std::move(resending);
                }
            }
        }
    }
    if (!self)
        co_return;
    // The flag must fall before attemptRead, which would otherwise return at once.
    m_readInFlight = false;
    attemptRead();
}

QCoro::Task<bool> ChatRoomModel::readTailStillCurrent(std::optional<QString> newestId, ChatReadTail121 tail)
{
    QPointer<ChatRoomModel> self(this);
    if (!m_readScreenVisible || m_isClosed || !isCurrentSession())
        co_return false;
    const ChatMessage* newest = newestServerMessage();
    // The newest message must be the same one and still in view. If there is none now, there must
    // have been none at the start and no load may be running.
    if (newest ? (newestId != newest->id || !m_readViewport.contains(newest->id)) : (newestId || m_loadingLatest))
        co_return false;
    auto making = m_deps.chatList->makeReadTail121(m_config.chatId, ChatReadWindow121::of(m_messages.rows()));
    const std::optional<ChatReadTail121> fresh = co_await std::move(making);
    if (!self || !fresh || !tail.stillHolds(fresh->value))
        co_return false;
    if (!newestId && fresh->value.unread != 0)
        co_return false;
    // The read intent may have changed since the tail was made, in which case the old mark no
    // longer applies.
    if (m_deps.chatList->readIntent(m_config.chatId) != tail.intent)
        co_return false;
    auto checking = m_deps.store->lookups().readTailCovers121(m_config.chatId, tail);
    const bool covers = co_await std::move(checking);
    co_return self && covers;
}

// Returns whether a repeat is worthwhile, not whether the send worked: success and permanent
// failures both give false.
QCoro::Task<bool> ChatRoomModel::sendReadMark(ChatReadTail121 tail)
{
    QPointer<ChatRoomModel> self(this);
    // The mark is sent to the server.
    if (m_isClosed || !isCurrentSession())
        co_return false;
    std::exception_ptr failure;
    try {
        auto posting = m_deps.api->messages.postRead(m_config.chatId, m_requestSession);
        co_await std::move(posting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The list shows the chat read at once, under the tail the mark was sent for.
        if (self && !m_isClosed && isCurrentSession() && m_deps.chatList) {
            auto marking = m_deps.chatList->markLocalRead(m_config.chatId, std::move(tail), m_requestSession,
                                                          m_storeGeneration, m_ownerId);
            co_await std::move(marking);
        }
        co_return false;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& e) {
        // Rate limiting and server errors are repeated, so 429 and 503 give true while 404 gives
        // false.
        if (const auto* http = e.as<APIError::Http>())
            co_return http->status == 429 || (http->status >= 500 && http->status <= 599);
        // A cancelled request was stopped on purpose and is not repeated; other transport failures
        // are.
        if (const auto* transport = e.as<APIError::Transport>())
            co_return transport->code != URLErrorCode::cancelled;
    } catch (...) {
    }
    co_return false;
}

void ChatRoomModel::scheduleReadStateRefresh()
{
    // Calls made during the delay collapse into the one refresh already waiting.
    if (m_readStatePending)
        return;
    m_readStatePending = true;
    // The lambda captures nothing and takes its values as parameters, which the coroutine frame
    // copies, so they outlast this call and the model.
    const auto refreshing = [](QPointer<ChatRoomModel> self, Sleep sleep, double seconds) -> QCoro::Task<void> {
        auto waiting = sleep(seconds);
        co_await std::move(waiting);
        if (!self)
            co_return;
        // Cleared before the refresh starts, so a call made while it runs schedules another.
        self->m_readStatePending = false;
        if (self->m_isClosed)
            co_return;
        auto reading = self->refreshReadState();
        co_await std::move(reading);
    };
    refreshing(QPointer<ChatRoomModel>(this), m_sleep, m_deps.timing.readStateDelay);
}

} // namespace qelt
