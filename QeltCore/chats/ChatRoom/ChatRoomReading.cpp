/*
 * Decides when the user's read mark for the open chat may go to the server, sends it, and shows
 * how far the peer has read. A viewport report runs through attemptRead, tryRead and postRead, and
 * m_readInFlight keeps that chain to one run at a time. The peer's times come from the stored
 * state, a live observation of it or a server answer written to the store first, and they all end
 * in setPeerReadState. Coroutines hold a QPointer to this object and test it after an await,
 * because the room may end while they are suspended.
 */
#include "ChatRoom/ChatRoomReading.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "ChatStore/ChatMessageLookups.h"
#include "ChatStore/ChatReadStateRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/ChatsAPI.h"

#include <QtCore/QPointer>

namespace qelt {

namespace {

// How long a failed read mark waits before its one repeat.
constexpr double readMarkRetry = 0.35;

} // namespace

ChatRoomReading::ChatRoomReading(ChatRoomShared& room, QObject* parent) : QObject(parent), m_room(room) {}

// Walks back from the end past local messages, so for a, b and an unsent local one it gives b. The
// pointer leads into the shown list and must not be kept across an await.
const ChatMessage* ChatRoomReading::newestServerMessage() const
{
    const ShownMessages& shown = m_room.shown();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (!it->isLocal())
            return &*it;
    }
    return nullptr;
}

// --- the user's read mark ---

void ChatRoomReading::updateViewport(const QSet<QString>& visibleIds, bool visible)
{
    if (visible) {
        // Coming back on screen forgets the last attempt, so the same newest message may be marked
        // again. Further reports while visible keep it, and scrolling does not send the mark
        // twice.
        if (!m_screenVisible)
            m_readAttempt.reset();
        m_screenVisible = true;
        m_viewport = visibleIds;
    } else {
        // The emptied viewport also stops a mark already being checked: readTailStillCurrent
        // refuses it before the post.
        m_screenVisible = false;
        m_viewport.clear();
    }
    attemptRead();
}

void ChatRoomReading::attemptRead()
{
    if (m_readInFlight) {
        m_askedWhileChecking = true;
        return;
    }
    // A read mark is sent to the server across the awaits below.
    if (!m_screenVisible || m_room.isClosed() || !m_room.isCurrentSession())
        return;
    const ChatMessage* newest = newestServerMessage();
    // With no server message, the mark goes on only for a chat that is loaded and truly empty. A
    // list of nothing but local messages stops here too.
    if (!newest && (m_room.loadingLatest() || !m_room.shown().empty()))
        return;
    if (newest && !m_viewport.contains(newest->id))
        return;
    // An empty chat gets a key of its own, so it is also marked once and not on each report.
    const QString key = newest ? newest->id : QStringLiteral("empty");
    if (m_readAttempt == key)
        return;
    // The tail and the database check are awaited; the attempt is marked at once so
    // that a second report meanwhile starts nothing, only a new look once they stop.
    m_readInFlight = true;
    m_askedWhileChecking = false;
    QPointer<ChatRoomReading> self(this);
    m_room.track([self]() -> QCoro::Task<void> {
        if (self) {
            auto trying = self->tryRead();
            co_await std::move(trying);
        }
    });
}

QCoro::Task<void> ChatRoomReading::tryRead()
{
    // Every way out before postRead goes through give_up while this object lives; otherwise
    // m_readInFlight would stay set and block later marks. The flag falls before attemptRead is
    // called, which would return at once if it were still up.
    QPointer<ChatRoomReading> self(this);
    // The checks stop; a report that came meanwhile may find the mark due now.
    const auto give_up = [self]() {
        if (!self)
            return;
        self->m_readInFlight = false;
        if (std::exchange(self->m_askedWhileChecking, false))
            self->attemptRead();
    };
    const ChatRoomDependencies& deps = m_room.dependencies();
    const QString chatId = m_room.config().chatId;
    // Id and time are copied here because the shown list may change during the awaits and leave
    // the pointer dangling.
    const ChatMessage* newest = newestServerMessage();
    const std::optional<QString> newestId = newest ? std::optional<QString>(newest->id) : std::nullopt;
    const std::optional<Date> newestAt = newest ? std::optional<Date>(newest->createdAt) : std::nullopt;
    const QString key = newestId.value_or(QStringLiteral("empty"));
    auto making = deps.chatList->makeReadTail121(chatId, ChatReadWindow121::of(m_room.shown().rows()));
    const std::optional<ChatReadTail121> tail = co_await std::move(making);
    if (!self)
        co_return;
    // Gives up without a tail, when nothing is shown but the list counts unread, when the tail's
    // last message is off screen, or when the tail is newer than what is shown. With the newest
    // shown at 12:00 and lastAt at 12:01, no mark is sent.
    if (!tail || (!newestId && tail->value.unread > 0)
        || (tail->value.lastMessageId && !m_viewport.contains(*tail->value.lastMessageId))
        || (tail->value.lastAt && (!newestAt || *newestAt < *tail->value.lastAt))) {
        give_up();
        co_return;
    }
    auto checking = deps.store->lookups().readTailCovers121(chatId, *tail);
    const bool covers = co_await std::move(checking);
    if (!self)
        co_return;
    // The mark is sent to the server after this await.
    if (!covers || m_room.isClosed() || !m_room.isCurrentSession()) {
        give_up();
        co_return;
    }
    // Set once the checks pass and kept even if the post fails. The same message is then not tried
    // again until a newer one comes, the chat returns to the screen or forgetAttempt is called.
    m_readAttempt = key;
    auto posting = postRead(newestId, *tail);
    co_await std::move(posting);
}

// Posts at most twice: check, send, and after a failure worth repeating, wait, check and send once
// more. The second result is dropped.
QCoro::Task<void> ChatRoomReading::postRead(std::optional<QString> newestId, ChatReadTail121 tail)
{
    QPointer<ChatRoomReading> self(this);
    auto checking = readTailStillCurrent(newestId, tail);
    if (co_await std::move(checking) && self) {
        auto sending = sendReadMark(tail);
        const bool again = co_await std::move(sending);
        if (self && again) {
            auto waiting = m_room.sleep(readMarkRetry);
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
    // Looks again without asking m_askedWhileChecking. A message that arrived during the post gets
    // its own mark, while an unchanged one stops at m_readAttempt.
    m_readInFlight = false;
    m_askedWhileChecking = false;
    attemptRead();
}

QCoro::Task<bool> ChatRoomReading::readTailStillCurrent(std::optional<QString> newestId, ChatReadTail121 tail)
{
    QPointer<ChatRoomReading> self(this);
    if (!m_screenVisible || m_room.isClosed() || !m_room.isCurrentSession())
        co_return false;
    const ChatMessage* newest = newestServerMessage();
    // The newest message must be the one the attempt began with and still be on screen. If it
    // began at m5 and m6 has arrived, the mark is dropped; an attempt for an empty chat needs it
    // to be empty still, with no load running.
    if (newest ? (newestId != newest->id || !m_viewport.contains(newest->id)) : (newestId || m_room.loadingLatest()))
        co_return false;
    const ChatRoomDependencies& deps = m_room.dependencies();
    const QString chatId = m_room.config().chatId;
    auto making = deps.chatList->makeReadTail121(chatId, ChatReadWindow121::of(m_room.shown().rows()));
    const std::optional<ChatReadTail121> fresh = co_await std::move(making);
    if (!self || !fresh || !tail.stillHolds(fresh->value))
        co_return false;
    if (!newestId && fresh->value.unread != 0)
        co_return false;
    // A read intent that changed since the tail was made stops the mark, even if the tail itself
    // still holds.
    if (deps.chatList->readIntent(chatId) != tail.intent)
        co_return false;
    auto checking = deps.store->lookups().readTailCovers121(chatId, tail);
    const bool covers = co_await std::move(checking);
    co_return self && covers;
}

QCoro::Task<bool> ChatRoomReading::sendReadMark(ChatReadTail121 tail)
{
    QPointer<ChatRoomReading> self(this);
    // The mark is sent to the server.
    if (m_room.isClosed() || !m_room.isCurrentSession())
        co_return false;
    const ChatRoomDependencies& deps = m_room.dependencies();
    const QString chatId = m_room.config().chatId;
    std::exception_ptr failure;
    try {
        auto posting = deps.api->messages.postRead(chatId, m_room.requestSession());
        co_await std::move(posting);
    } catch (...) {
        failure = std::current_exception();
    }
    // The local marking stands outside the try, so an error in it is not taken for a failed post
    // and does not cause a second one.
    if (!failure) {
        // The list shows the chat read at once, under the tail the mark was sent for.
        if (self && !m_room.isClosed() && m_room.isCurrentSession() && deps.chatList) {
            auto marking = deps.chatList->markLocalRead(chatId, std::move(tail), m_room.requestSession(),
                                                        m_room.storeGeneration(), m_room.ownerId());
            co_await std::move(marking);
        }
        co_return false;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& e) {
        // Status 429 and 500 to 599 are worth a repeat, as are transport errors other than a
        // cancellation. So 503 gives true and 404 gives false.
        if (const auto* http = e.as<APIError::Http>())
            co_return http->status == 429 || (http->status >= 500 && http->status <= 599);
        if (const auto* transport = e.as<APIError::Transport>())
            co_return transport->code != URLErrorCode::cancelled;
    } catch (...) {
    }
    co_return false;
}

// --- the peer's reads ---

ChatDelivery ChatRoomReading::delivery(const ChatMessage& message) const
{
    return chatDelivery(message, m_peerReadAt, m_peerDeliveredAt);
}

// Takes the values as given, even earlier ones; callers that must not step back merge with
// advanced first. A change of both times gives one signal.
void ChatRoomReading::setPeerReadState(const ChatReadState& state)
{
    bool changed = false;
    if (state.deliveredAt != m_peerDeliveredAt) {
        m_peerDeliveredAt = state.deliveredAt;
        changed = true;
    }
    if (state.readAt != m_peerReadAt) {
        m_peerReadAt = state.readAt;
        changed = true;
    }
    if (changed)
        Q_EMIT peerReadStateChanged();
}

void ChatRoomReading::observe()
{
    // The one read state of the chat is the stored one: whoever learns the other side got
    // further (the list's load, this room's own read-state request) advances it there.
    QPointer<ChatRoomReading> self(this);
    m_observation = m_room.dependencies().store->readStates().observeReadStates(
        [self, chatId = m_room.config().chatId](const QHash<QString, ChatReadState>& states) {
            const auto state = states.constFind(chatId);
            if (self && !self->m_room.isClosed() && state != states.cend())
                self->setPeerReadState(ChatReadState{self->m_peerDeliveredAt, self->m_peerReadAt}.advanced(*state));
        });
}

void ChatRoomReading::stop()
{
    m_observation.reset();
}

QCoro::Task<void> ChatRoomReading::loadStored()
{
    QPointer<ChatRoomReading> self(this);
    auto reading = m_room.dependencies().store->readStates().loadReadState(m_room.config().chatId);
    const std::optional<ChatReadState> state = co_await std::move(reading);
    if (self && state)
        setPeerReadState(*state);
}

QCoro::Task<void> ChatRoomReading::refreshReadState()
{
    QPointer<ChatRoomReading> self(this);
    // The read state answered is written to the database.
    if (m_room.isClosed() || !m_room.isCurrentSession())
        co_return;
    const ChatRoomDependencies& deps = m_room.dependencies();
    const QString chatId = m_room.config().chatId;
    ChatReadState answer;
    try {
        auto asking = deps.api->messages.readState(chatId, m_room.requestSession());
        answer = co_await std::move(asking);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || m_room.isClosed())
        co_return;
    // The answer belongs to the sign-in that asked, so the session is confirmed before anything is
    // written.
    auto confirming = m_room.confirmSession();
    if (!co_await std::move(confirming) || !self)
        co_return;
    const ChatReadState change = ChatReadState{m_peerDeliveredAt, m_peerReadAt}.advanced(answer);
    std::optional<ChatReadState> stored;
    try {
        const CapturedAuthCommit084 authority = deps.api->frame.api().commitCapture(m_room.requestSession());
        auto storing = deps.store->readStates().advanceReadStateTransaction(
            chatId, change, ChatStore::Expected(m_room.storeGeneration(), m_room.ownerId(), authority));
        stored = co_await std::move(storing);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || !stored || m_room.isClosed())
        co_return;
    // Shows what the store returned from the transaction, not the server's answer itself.
    setPeerReadState(*stored);
}

void ChatRoomReading::startReadStateRefresh()
{
    QPointer<ChatRoomReading> self(this);
    m_room.track([self]() -> QCoro::Task<void> {
        if (self) {
            auto refreshing = self->refreshReadState();
            co_await std::move(refreshing);
        }
    });
}

void ChatRoomReading::scheduleReadStateRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // The lambda captures nothing and takes its values as parameters, because those live in the
    // coroutine's frame while captures would end with the lambda object.
    const auto refreshing = [](QPointer<ChatRoomReading> self, double seconds) -> QCoro::Task<void> {
        auto waiting = self->m_room.sleep(seconds);
        co_await std::move(waiting);
        if (!self)
            co_return;
        // Cleared after the wait but before the request. Three events within the delay make one
        // request, and one that comes during the request schedules another.
        self->m_refreshPending = false;
        if (self->m_room.isClosed())
            co_return;
        auto reading = self->refreshReadState();
        co_await std::move(reading);
    };
    refreshing(QPointer<ChatRoomReading>(this), m_room.dependencies().timing.readStateDelay);
}

} // namespace qelt
