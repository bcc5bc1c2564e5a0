/*
 * Applies realtime socket events to the chat list and the local database. onEvent chooses handlers
 * by event name: connection, message, chat and membership work goes through a queue that runs one
 * coroutine at a time, while read marks and typing are handled at once. Queued work carries the
 * request session of its event and checks it again after waiting, so nothing from an ended sign-in
 * is applied. Handlers end by asking for a list refresh, which the pump holds back until the queue
 * is empty.
 */
#include "ChatList/ChatListStore.h"

#include "Api/APIClient.h"
#include "ChatStore/ChatStore.h"
#include "Push/PushIdentifier.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include <cmath>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcChatList)

namespace qelt {

namespace {

const QString chatUpdated = QStringLiteral("chat:updated");
const QString messageNew = QStringLiteral("message:new");
const QString messageDeleted = QStringLiteral("message:deleted");
const QString messageEdited = QStringLiteral("message:edited");
const QString chatRead = QStringLiteral("chat:read");
const QString memberUpdated = QStringLiteral("chat:member-updated");
const QString blockUpdated = QStringLiteral("user:block-updated");
const QString chatTyping = QStringLiteral("chat:typing");

// Reads strings only: a value of another kind gives nullopt rather than a converted text.
std::optional<QString> textMember(const JSONValue& data, QStringView key)
{
    const JSONValue& value = data[key];
    if (value.kind() != JSONValue::Kind::String)
        return std::nullopt;
    return value.stringValue();
}

} // namespace

std::optional<APIRequestSession> ChatListStore::eventSession(const SocketEvent& event) const
{
    // An event's own session comes first. Without one, the client's present session is used only
    // while it names no user. Either way the session must still be current, or the event gets none
    // and its queued work is not started.
    std::optional<APIRequestSession> session = event.originalSession084;
    if (!session) {
        const APIRequestSession current = client().requestSession();
        // Someone is signed in, so an event that names no sign-in belongs to nobody we know.
        if (current.scope.user)
            return std::nullopt;
        session = current;
    }
    if (!client().isCurrent(*session))
        return std::nullopt;
    return session;
}

void ChatListStore::onEvent(const SocketEvent& event)
{
    const QString& name = event.name;
    if (name == SocketEvent::connected) {
        if (const std::optional<APIRequestSession> session = eventSession(event)) {
            // The work may start long after this call, so it holds the store weakly and looks
            // before touching it.
            QPointer<ChatListStore> self(this);
            const APIRequestSession s = *session;
            enqueueEventWork([self, s]() -> QCoro::Task<void> {
                if (self)
                    co_await self->onConnected(s);
            });
        }
        return;
    }
    const bool isMessage = name == messageNew || name == messageDeleted || name == messageEdited;
    if (isMessage || name == chatUpdated) {
        if (const std::optional<APIRequestSession> session = eventSession(event)) {
            QPointer<ChatListStore> self(this);
            const APIRequestSession s = *session;
            // Copied because the queued work can run after the caller's event is gone.
            const SocketEvent e = event;
            enqueueEventWork([self, e, s]() -> QCoro::Task<void> {
                if (self)
                    co_await self->onChatOrMessage(e, s);
            });
        }
    }
    // Not queued: this and the typing handlers below run during the call, even while older events
    // still wait for the database.
    if (name == chatRead)
        onChatRead(event);
    if (name == memberUpdated || name == blockUpdated) {
        if (const std::optional<APIRequestSession> session = eventSession(event)) {
            QPointer<ChatListStore> self(this);
            const APIRequestSession s = *session;
            const SocketEvent e = event;
            enqueueEventWork([self, e, s]() -> QCoro::Task<void> {
                if (self)
                    co_await self->onMembership(e, s);
            });
        }
    }
    if (name == chatTyping)
        onTypingEvent(event);
    // A new message does two things: it was queued for storage above, and here it ends the chat's
    // typing mark without waiting for that.
    if (name == messageNew)
        onNewMessageTyping(event);
}

// The database calls of the handlers are awaited; running them one after another keeps
// the events of one connection applied in their order.
void ChatListStore::enqueueEventWork(std::function<QCoro::Task<void>()> work)
{
    m_eventWork.push_back(std::move(work));
    // A running pump will reach the new entry by itself. Starting a second one would let two
    // handlers overlap and break the order.
    if (!m_eventPumpRunning)
        pumpEventWork();
}

QCoro::Task<void> ChatListStore::pumpEventWork()
{
    QPointer<ChatListStore> self(this);
    m_eventPumpRunning = true;
    while (self && !self->m_eventWork.empty()) {
        // The local must live until the await below ends, since the running coroutine reads its
        // captures from this lambda object. The entry is taken out first, so the queue is free to
        // grow meanwhile.
        std::function<QCoro::Task<void>()> work = std::move(self->m_eventWork.front());
        self->m_eventWork.pop_front();
        // A handler that throws is logged and the loop goes on, so one bad event does not hold up
        // those behind it.
        try {
            auto running = work();
            co_await std::move(running);
        } catch (const std::exception& e) {
            qCDebug(lcChatList) << "a realtime event was not applied:" << e.what();
        }
    }
    if (!self)
        co_return;
    // Cleared before the refresh is requested, so an event arriving from here on starts a new
    // pump. The exchange also empties the wish, and a burst of, say, five messages leads to one
    // refreshSoon call.
    m_eventPumpRunning = false;
    if (std::optional<APIRequestSession> session = std::exchange(m_refreshAfterEvents, std::nullopt))
        refreshSoon(*session);
}

void ChatListStore::refreshAfterEvent(const APIRequestSession& session)
{
    // Handlers run inside the pump. In a burst each would ask for a load of the whole
    // list, and the loads would keep the database from applying the events; the pump
    // asks once, when the last waiting event has been applied.
    if (!m_eventPumpRunning) {
        refreshSoon(session);
        return;
    }
    // A later handler overwrites an earlier wish, so the refresh runs with the session of the last
    // one that asked.
    m_refreshAfterEvents = session;
}

QCoro::Task<void> ChatListStore::onConnected(APIRequestSession session)
{
    QPointer<ChatListStore> self(this);
    if (!client().isCurrent(session))
        co_return;
    pushSync076().reconnect();
    // Remembered before the wait. If the revision has moved by the time the chats are read, they
    // belong to an earlier state and are not handed to the inbox.
    const quint64 epoch = m_sessionRevision;
    auto reading = publishedOrStoredChats();
    std::vector<ChatSummary> chats = co_await std::move(reading);
    if (!self || m_sessionRevision != epoch || !client().isCurrent(session))
        co_return;
    inbox120().warm(std::move(chats), std::nullopt);
    refreshAfterEvent(session);
}

QCoro::Task<void> ChatListStore::onChatOrMessage(SocketEvent event, APIRequestSession session)
{
    QPointer<ChatListStore> self(this);
    if (event.name != chatUpdated) {
        auto projecting = projectMessage(event, session);
        co_await std::move(projecting);
        if (!self)
            co_return;
        // Reached even when projectMessage ignored the event or could not store it: the chat is
        // still invalidated and the list still refreshed, so the change can arrive that way.
        const std::optional<QString> chatId = textMember(event.data, u"chatId");
        if (chatId && !chatId->isEmpty())
            pushSync076().invalidate(*chatId);
    } else {
        applyChatUpdate(event.data);
    }
    refreshAfterEvent(session);
}

// Writes one message event into the database and then tells the inbox. The event is first turned
// into a deletion, an incoming message or an edit; anything that cannot be read is logged and
// dropped. The store's generation is taken before the write and compared after it, and every wait
// is followed by a check that the store still exists, with the session checked too before further
// work.
QCoro::Task<void> ChatListStore::projectMessage(SocketEvent event, APIRequestSession eventSession)
{
    QPointer<ChatListStore> self(this);
    const std::optional<QString> owner = myId();
    if (!owner)
        co_return;
    // Only an event of a known sign-in is written into the database.
    if (!event.originalSession084)
        co_return;
    const APIRequestSession session = *event.originalSession084;
    // A session that names a user must name the same one as myId(); one without a user is accepted
    // if still current.
    if (!client().isCurrent(session) || (session.scope.user && *session.scope.user != *owner))
        co_return;
    Q_UNUSED(eventSession);
    const std::optional<QString> chatId = textMember(event.data, u"chatId");
    if (!chatId || !isPushIdentifier(*chatId)) {
        qCInfo(lcChatList) << "ignored" << event.name << "without a usable chat id";
        co_return;
    }
    std::optional<SocketProjection1851> projection;
    if (event.name == messageDeleted) {
        const std::optional<QString> id = textMember(event.data, u"id");
        if (!id || id->isEmpty()) {
            qCInfo(lcChatList) << "ignored" << event.name << "without a message id";
            co_return;
        }
        projection = SocketProjection1851::deleted(*id);
    } else {
        std::optional<ChatMessage> message;
        // With no readers set, new and edited messages cannot be decoded and end in the branch
        // below. Deletions need only the id.
        if (m_companions.readers)
            message = m_companions.readers->decodedCore(event.data, *chatId);
        if (!message) {
            qCInfo(lcChatList) << "ignored" << event.name << "whose message did not read";
            co_return;
        }
        projection = event.name == messageNew ? SocketProjection1851::incoming(*message)
                                              : SocketProjection1851::edit(*message);
    }

    // Read before the write and passed along with it, so the store can tell which generation the
    // projection was made for.
    auto generationRead = m_store.sessionGeneration();
    const qint64 generation = co_await std::move(generationRead);
    if (!self || !client().isCurrent(session))
        co_return;
    std::optional<ChatMessage> match;
    // Looks for the local copy of a message sent from here. A pending message with id "c1" matches
    // an incoming one whose clientId is "c1" and whose sender is the same. The search comes before
    // the write, but the match is announced only once the write has been applied.
    if (projection->kind == SocketProjection1851::Kind::incoming && projection->message.clientId) {
        auto pendingRead = m_store.pendingMessages(*chatId);
        const std::vector<ChatMessage> pending = co_await std::move(pendingRead);
        if (!self || !client().isCurrent(session))
            co_return;
        for (const ChatMessage& local : pending) {
            if (local.isLocal() && local.id == *projection->message.clientId
                && local.senderId == projection->message.senderId) {
                match = local;
                break;
            }
        }
    }
    bool applied = false;
    try {
        auto projecting = m_store.project1851(*projection, *chatId, generation, *owner, client().commitCapture(session));
        applied = co_await std::move(projecting);
    } catch (const std::exception& e) {
        // applied stays false after an exception, so the function ends below without a signal or
        // an inbox entry.
        qCDebug(lcChatList) << "a live" << event.name << "was not stored:" << e.what();
    }
    if (!self || !applied)
        co_return;
    auto generationAgain = m_store.sessionGeneration();
    const qint64 generationNow = co_await std::move(generationAgain);
    // A different generation means the store's session changed around the write, so its result is
    // not announced.
    if (!self || !client().isCurrent(session) || generationNow != generation)
        co_return;
    if (match)
        Q_EMIT inboxAccepted120(*match, session, generation);
    // Slots connected directly run inside the signal and may end the session or delete this store,
    // hence the second check.
    if (!self || !client().isCurrent(session))
        co_return;
    // Names the chat alone, without a message id.
    if (const std::optional<PushTarget076> target = PushTarget076::validated(*chatId, std::nullopt))
        inbox120().enqueue(*target, *owner, session, std::nullopt, true);
}

QCoro::Task<void> ChatListStore::onMembership(SocketEvent event, APIRequestSession session)
{
    QPointer<ChatListStore> self(this);
    const std::optional<ChatMemberUpdate> update = ChatMemberUpdate::fromData(event.data);
    // Without a clear time, as when the event carries none, nothing is deleted and only the
    // refresh at the end runs.
    if (update && update->clearedAt) {
        auto generationRead = m_store.sessionGeneration();
        const qint64 generation = co_await std::move(generationRead);
        if (!self || !client().isCurrent(session))
            co_return;
        // A session without a user falls back to the owner known to the store.
        const std::optional<QString> owner = session.scope.user ? session.scope.user : myId();
        bool applied = false;
        try {
            ChatStore::Expected expected(generation, owner, client().commitCapture(session));
            auto deleting = m_store.deleteMessages(update->chatId, *update->clearedAt, std::move(expected));
            applied = co_await std::move(deleting);
        } catch (const std::exception& e) {
            qCDebug(lcChatList) << "a server-side clear was not applied:" << e.what();
        }
        // A clear that was not applied ends here, without asking for a refresh.
        if (!self || !applied || !client().isCurrent(session))
            co_return;
    }
    refreshAfterEvent(session);
}

void ChatListStore::onChatRead(const SocketEvent& event)
{
    const std::optional<QString> chatId = event.data[u"chatId"].stringValue();
    if (!chatId)
        return;
    const ChatSummary* row = publishedRow(*chatId);
    // Only a visible row whose last status can still change is worth a load: "sent" leads to a
    // refresh, while "read", no status or an unlisted chat does not.
    if (row && row->lastStatus && *row->lastStatus != u"read")
        refreshSoon();
}

void ChatListStore::onTypingEvent(const SocketEvent& event)
{
    if (const std::optional<ListTyping> entry = ListTyping::fromData(event.data, myId()))
        applyTyping(*entry);
}

void ChatListStore::onNewMessageTyping(const SocketEvent& event)
{
    const std::optional<QString> chatId = event.data[u"chatId"].stringValue();
    if (!chatId)
        return;
    // The user's own message says nothing about whether someone else is still typing, so the mark
    // stays.
    if (event.data[u"senderId"].stringValue() == myId())
        return;
    clearTyping(*chatId);
}

void ChatListStore::applyChatUpdate(const JSONValue& data)
{
    // A chat update that does not read as an avatar change alters nothing here; the refresh that
    // follows in onChatOrMessage picks up the rest.
    if (const std::optional<ChatAvatarUpdate> update = ChatAvatarUpdate::fromJSON(data))
        updateAvatar(update->chatId, update->avatarURL);
}

void ChatListStore::applyTyping(const ListTyping& entry)
{
    // The old timer entry goes first in both cases: a stop needs none, and a repeated start gets a
    // new full delay.
    m_typingTasks.remove(entry.chatId);
    // Changes are made on a copy and handed to publishTyping, so m_typing is not altered in place.
    QHash<QString, ListTyping> typing = m_typing;
    if (!entry.typing) {
        typing.remove(entry.chatId);
        publishTyping(std::move(typing));
        return;
    }
    typing.insert(entry.chatId, entry);
    publishTyping(std::move(typing));
    QPointer<ChatListStore> self(this);
    const QString chatId = entry.chatId;
    // The delay is kept in seconds and rounded to whole milliseconds: 2.5 becomes 2500.
    const auto delay = std::chrono::milliseconds(qint64(std::llround(m_typingClear * 1000.0)));
    // Ends the mark by itself when no stop event or message arrives in time.
    m_typingTasks.insert(chatId, m_companions.timers(delay, [self, chatId] {
        if (self)
            self->clearTyping(chatId);
    }));
}

void ChatListStore::clearTyping(const QString& chatId)
{
    m_typingTasks.remove(chatId);
    // Nothing is published for a chat without a mark, so ordinary new messages cause no typing
    // update.
    if (!m_typing.contains(chatId))
        return;
    QHash<QString, ListTyping> typing = m_typing;
    typing.remove(chatId);
    publishTyping(std::move(typing));
}

} // namespace qelt
