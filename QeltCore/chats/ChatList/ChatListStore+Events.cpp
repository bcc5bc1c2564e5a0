#include "ChatList/ChatListStore.h"

#include "Api/APIClient.h"
#include "ChatStore/ChatLiveEvents.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "Chats/ChatLastMessage.h"
#include "Push/PushIdentifier.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcChatList)

namespace qelt {

namespace {

ChatLiveChange::Kind changeKind(SocketProjection1851::Kind kind)
{
    switch (kind) {
    case SocketProjection1851::Kind::incoming:
        return ChatLiveChange::Kind::created;
    case SocketProjection1851::Kind::edit:
        return ChatLiveChange::Kind::edited;
    case SocketProjection1851::Kind::deleted:
        return ChatLiveChange::Kind::deleted;
    case SocketProjection1851::Kind::reactions:
        return ChatLiveChange::Kind::reactions;
    case SocketProjection1851::Kind::listened:
        return ChatLiveChange::Kind::listened;
    }
    return ChatLiveChange::Kind::created;
}

std::optional<QString> textMember(const JSONValue& data, QStringView key)
{
    const JSONValue& value = data[key];
    if (value.kind() != JSONValue::Kind::String)
        return std::nullopt;
    return value.stringValue();
}

// How many events a burst's lists hold before they are first full: most bursts are one
// event, and a long one grows to the limit at once.
constexpr size_t firstBurstCapacity = 8;
// How long a lone message of someone else's waits for its write before it shows without it:
// above what the write takes on a machine with time to spare.
constexpr std::chrono::milliseconds lateWriteAfter{1};

// A send's answer waiting on its burst's write: told whether it stood, and false when the
// burst goes without telling (a sign-in ended, the store gone).
class AnswerWait {
public:
    AnswerWait() { m_promise.start(); }
    ~AnswerWait() { tell(false); }
    AnswerWait(const AnswerWait&) = delete;
    AnswerWait& operator=(const AnswerWait&) = delete;
    void tell(bool stood)
    {
        if (std::exchange(m_told, true))
            return;
        m_promise.addResult(stood);
        m_promise.finish();
    }
    QFuture<bool> future() { return m_promise.future(); }

private:
    QPromise<bool> m_promise;
    bool m_told = false;
};

// An answer handed to the store's ingest while the store lives: none stands once it has gone.
template<typename... Args>
QCoro::Task<bool> confirmThrough(QPointer<ChatListStore> store, QCoro::Task<bool> (ChatListStore::*confirm)(Args...),
                                 std::type_identity_t<Args>... args)
{
    if (!store)
        co_return false;
    auto confirming = (store.data()->*confirm)(std::move(args)...);
    co_return co_await std::move(confirming);
}

} // namespace

struct ChatListStore::MessageBurst {
    // Why the event alone keeps it out of the database (logged, but for `silently`,
    // when the burst's sign-in passes).
    enum class Ignored : quint8 { no, silently, withoutChatId, withoutMessageId, unread };
    // What the list and the companions hear of each event once the burst is stored.
    struct Event {
        std::optional<QString> chatId;
        bool created = false;
        Ignored ignored = Ignored::no;
        QString name; // of an ignored one
        // Whether the list's rows may follow from it: a new, edited or deleted message.
        bool listed = true;
        // Its place among the projections, and a new message's row digest.
        qsizetype live = -1;
        std::optional<ChatLastMessage::Digest> last;
        // A send's answer, told whether it stood once the write is answered.
        std::shared_ptr<AnswerWait> answer;
        bool answerStood = false;
    };
    std::vector<Event> events;
    // The projections of the events not ignored, in their order: handed to the database
    // as they are, so that each message is moved there once.
    std::vector<ChatLiveEvents::LiveEvent1851> live;

    template<typename T>
    static void makeRoom(std::vector<T>& items)
    {
        if (items.size() == items.capacity())
            items.reserve(items.empty() ? firstBurstCapacity : messageBurstLimit);
    }

    // The checks of an event that depend on nothing but the event, made as it comes; a
    // new or edited message is the one the router decoded, held to the strict reading.
    // A send's answer of the owner's, as its echo would come, written only under the
    // generation the send started with.
    void addAnswer(std::shared_ptr<const ChatMessage> sent, qint64 generation, std::shared_ptr<AnswerWait> wait,
                   const std::optional<QString>& me)
    {
        makeRoom(events);
        Event& heard = events.emplace_back();
        heard.chatId = sent->chatId;
        heard.created = true;
        heard.last = ChatLastMessage::digest(*sent, me);
        heard.answer = std::move(wait);
        makeRoom(live);
        heard.live = qsizetype(live.size());
        const QString chatId = sent->chatId;
        live.push_back(ChatLiveEvents::LiveEvent1851{SocketProjection1851::incoming(std::move(sent)), chatId, generation});
    }

    // The server's answer to the owner's own change of a stored message, as its echo would
    // come, written only under the generation the change was asked under. The echo asks
    // for the list's load; the answer does not ask again.
    void addConfirmed(MessageAction084 action, const ChatMessage& message, qint64 generation,
                      std::shared_ptr<AnswerWait> wait)
    {
        makeRoom(events);
        Event& heard = events.emplace_back();
        heard.chatId = message.chatId;
        heard.listed = false;
        heard.answer = std::move(wait);
        makeRoom(live);
        heard.live = qsizetype(live.size());
        const QString& chatId = message.chatId;
        switch (action.kind) {
        case MessageAction084::Kind::edit:
            live.push_back(ChatLiveEvents::LiveEvent1851{SocketProjection1851::edit(std::move(action.copy)), chatId,
                                                         generation});
            return;
        case MessageAction084::Kind::reactions: {
            ChatMessage named;
            named.id = message.id;
            named.chatId = chatId;
            QHash<QString, QStringList> reactions;
            for (auto& [emoji, users] : action.reactions)
                reactions.insert(emoji, std::move(users));
            live.push_back(ChatLiveEvents::LiveEvent1851{
                SocketProjection1851::reactionsChanged(std::move(named), std::move(reactions)), chatId, generation});
            return;
        }
        case MessageAction084::Kind::deleted:
            live.push_back(ChatLiveEvents::LiveEvent1851{SocketProjection1851::deleted(message.id), chatId, generation});
            return;
        }
    }

    void add(const SocketEvent& event, const MessageEvent& value, const PushMessageReaders076* readers,
             const std::optional<QString>& me)
    {
        makeRoom(events);
        Event& heard = events.emplace_back();
        // The router's reading of the member, taken when it is text (it renders a number too).
        if (value.chatIdIsString)
            heard.chatId = value.chatId;
        heard.created = std::holds_alternative<MessageEvent::Created>(value.value);
        const auto* reaction = std::get_if<MessageEvent::Reaction>(&value.value);
        const auto* listened = std::get_if<MessageEvent::Listened>(&value.value);
        heard.listed = !reaction && !listened;
        const auto ignore = [&](Ignored why) {
            heard.ignored = why;
            if (why != Ignored::silently)
                heard.name = event.name;
        };
        // Only an event of a known sign-in is written into the database.
        if (!event.originalSession084)
            return ignore(Ignored::silently);
        const std::optional<QString>& chatId = heard.chatId;
        if (!chatId || !isPushIdentifier(*chatId))
            return ignore(Ignored::withoutChatId);
        if (std::holds_alternative<MessageEvent::Deleted>(value.value)) {
            const std::optional<QString> id = textMember(event.data, u"id");
            if (!id || id->isEmpty())
                return ignore(Ignored::withoutMessageId);
            makeRoom(live);
            heard.live = qsizetype(live.size());
            live.emplace_back(SocketProjection1851::deleted(*id), *chatId);
            return;
        }
        if (reaction || listened) {
            const std::optional<QString>& id = reaction ? reaction->id : listened->id;
            if (!id || id->isEmpty() || (listened && !listened->attachments))
                return ignore(Ignored::withoutMessageId);
            // The stored row takes the change: the projection names it alone.
            ChatMessage named;
            named.id = *id;
            named.chatId = *chatId;
            makeRoom(live);
            heard.live = qsizetype(live.size());
            if (reaction) {
                QHash<QString, QStringList> reactions;
                for (const auto& [emoji, users] : reaction->reactions)
                    reactions.insert(emoji, users);
                live.emplace_back(SocketProjection1851::reactionsChanged(std::move(named), std::move(reactions)), *chatId);
            } else {
                live.emplace_back(SocketProjection1851::listened(std::move(named), *listened->attachments), *chatId);
            }
            return;
        }
        const auto* created = std::get_if<MessageEvent::Created>(&value.value);
        const auto* edited = std::get_if<MessageEvent::Edited>(&value.value);
        const MessageEvent::Decoded& decoded = created ? created->message : edited->message;
        // The router's message is read where it is, and the write shares it.
        if (!readers || !decoded || !readers->admitsCore(event.data, *decoded, *chatId))
            return ignore(Ignored::unread);
        if (created)
            heard.last = ChatLastMessage::digest(*decoded, me);
        makeRoom(live);
        heard.live = qsizetype(live.size());
        live.push_back(ChatLiveEvents::LiveEvent1851{
            created ? SocketProjection1851::incoming(decoded) : SocketProjection1851::edit(decoded), *chatId});
    }
};

void ChatListStore::MessageBurstDeleter::operator()(MessageBurst* burst) const { delete burst; }

void ChatListStore::subscribe(SocketEventRouter& events)
{
    m_bag.push_back(events.subscribeConnection(
        this, [this](const SocketEvent& event, const ConnectionEvent& value) { onConnection(event, value); }));
    // Early: the write is handed to the database's worker before the other handlers run.
    m_bag.push_back(events.subscribeMessagesEarly(this, [this](const SocketEvent& event, const MessageEvent& value) {
        m_hearingMessage = true;
        onMessage(event, value);
        m_hearingMessage = false;
    }));
    // The coming row is told once the other early handlers have had the message: the open
    // chat's view starts laying out its bubble on its worker first, which the write's answer
    // then waits for. Still ahead of the handlers that do their work here (the notices, the
    // delivery marks), so that the row's worker draws alongside the bubble's.
    m_bag.push_back(events.subscribeMessagesAfterEarly(this, [this](const SocketEvent&, const MessageEvent&) {
        if (const std::function<void()> tell = std::exchange(m_comingRowLater, nullptr))
            tell();
    }));
    // The database's worker, and a view's that draws a coming row, wake while the frame is
    // read: the message shows once its write is answered (ahead of it only when the write is
    // late), so the worker's wake would otherwise come after the hand-off, on the way.
    events.subscribeMessageFrames(this, [this] {
        m_store.queue().expect();
        Q_EMIT messageFrameComing();
    });
    m_bag.push_back(
        events.subscribeChats(this, [this](const SocketEvent& event, const ChatEvent& value) { onChat(event, value); }));
    m_bag.push_back(
        events.subscribeTyping(this, [this](const SocketEvent& event, const TypingEvent&) { onTypingEvent(event); }));
}

std::optional<APIRequestSession> ChatListStore::eventSession(const SocketEvent& event) const
{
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

void ChatListStore::onConnection(const SocketEvent& event, const ConnectionEvent& value)
{
    if (value.kind != ConnectionEvent::Kind::connected)
        return;
    if (const std::optional<APIRequestSession> session = eventSession(event)) {
        QPointer<ChatListStore> self(this);
        const APIRequestSession s = *session;
        enqueueEventWork([self, s]() -> QCoro::Task<void> {
            if (self)
                co_await self->onConnected(s);
        });
    }
}

void ChatListStore::onMessage(const SocketEvent& event, const MessageEvent& value)
{
    const bool created = std::holds_alternative<MessageEvent::Created>(value.value);
    // Every event that changes a stored message is written here, and only here.
    if (!std::holds_alternative<MessageEvent::Pins>(value.value)) {
        if (const std::optional<APIRequestSession> session = eventSession(event))
            enqueueMessage(event, value, *session);
    }
    if (created)
        onNewMessageTyping(event, value);
}

void ChatListStore::onChat(const SocketEvent& event, const ChatEvent& value)
{
    switch (value.kind) {
    case ChatEvent::Kind::updated:
        enqueueForSession(event, &ChatListStore::onChatOrMessage);
        return;
    case ChatEvent::Kind::read:
        onChatRead(value);
        return;
    case ChatEvent::Kind::memberUpdated:
    case ChatEvent::Kind::blockUpdated:
        enqueueForSession(event, &ChatListStore::onMembership);
        return;
    case ChatEvent::Kind::memberRemoved:
    case ChatEvent::Kind::memberChanged:
        return;
    }
}

void ChatListStore::enqueueForSession(const SocketEvent& event, EventHandler handler)
{
    const std::optional<APIRequestSession> session = eventSession(event);
    if (!session)
        return;
    QPointer<ChatListStore> self(this);
    enqueueEventWork([self, handler, e = event, s = *session]() -> QCoro::Task<void> {
        if (self)
            co_await (self.data()->*handler)(e, s);
    });
}

// The database calls of the handlers are awaited; running them one after another keeps
// the events of one connection applied in their order.
void ChatListStore::enqueueEventWork(std::function<QCoro::Task<void>()> work)
{
    enqueueEventWork(EventWork{std::move(work), nullptr, {}});
}

void ChatListStore::enqueueEventWork(EventWork work)
{
    m_eventWork.push_back(std::move(work));
    if (!m_eventPumpRunning)
        pumpEventWork();
    else
        startFullBursts();
}

// The message events waiting in line behind each other, of one sign-in, go to the
// database in one access, still in their order: each joins the burst at the end of the
// line while that burst has room.
void ChatListStore::enqueueMessage(const SocketEvent& event, const MessageEvent& value,
                                   const APIRequestSession& session)
{
    burstFor(session).add(event, value, m_companions.readers.get(), myId());
    pumpOrStartBursts();
}

ChatListStore::MessageBurst& ChatListStore::burstFor(const APIRequestSession& session)
{
    if (m_eventWork.empty() || !m_eventWork.back().burst || !(m_eventWork.back().session == session)
        || m_eventWork.back().burst->events.size() >= messageBurstLimit) {
        std::unique_ptr<MessageBurst, MessageBurstDeleter> burst(new MessageBurst);
        m_eventWork.push_back(EventWork{{}, std::move(burst), session});
    }
    return *m_eventWork.back().burst;
}

void ChatListStore::pumpOrStartBursts()
{
    if (!m_eventPumpRunning)
        pumpEventWork();
    else
        startFullBursts();
}

QCoro::Task<bool> ChatListStore::confirmSent(ChatMessage sent, ChatMessage local, qint64 generation,
                                             APIRequestSession session)
{
    // What a reconcile of the pending rows refuses before it reads anything, and an answer
    // of another sign-in than the owner's current one.
    if (!local.isPending() || sent.isLocal() || sent.status != ChatMessage::Status::sent || sent.chatId != local.chatId
        || sent.senderId != local.senderId || (sent.clientId && *sent.clientId != local.id)
        || !client().isCurrent(session) || myId() != local.senderId)
        co_return false;
    sent.clientId = local.id;
    auto wait = std::make_shared<AnswerWait>();
    QFuture<bool> stood = wait->future();
    burstFor(session).addAnswer(std::make_shared<const ChatMessage>(std::move(sent)), generation, std::move(wait), myId());
    pumpOrStartBursts();
    co_return co_await stood;
}

ChatPendingAPI::ConfirmSent ChatListStore::sentConfirmation()
{
    return [store = QPointer<ChatListStore>(this)](ChatMessage sent, ChatMessage local, qint64 generation,
                                                   APIRequestSession session) {
        return confirmThrough(store, &ChatListStore::confirmSent, std::move(sent), std::move(local), generation,
                              std::move(session));
    };
}

QCoro::Task<bool> ChatListStore::confirmChange(MessageAction084 action, ChatMessage message, qint64 generation,
                                               APIRequestSession session)
{
    // What the echo's own checks would refuse before it is written, and an answer of
    // another sign-in than the owner's current one.
    if (message.id.isEmpty() || message.isLocal() || !isPushIdentifier(message.chatId) || !client().isCurrent(session)
        || !myId())
        co_return false;
    if (action.kind == MessageAction084::Kind::edit
        && (action.copy.id != message.id || action.copy.chatId != message.chatId
            || action.copy.senderId != message.senderId || action.copy.isLocal()))
        co_return false;
    auto wait = std::make_shared<AnswerWait>();
    QFuture<bool> stood = wait->future();
    burstFor(session).addConfirmed(std::move(action), message, generation, std::move(wait));
    pumpOrStartBursts();
    co_return co_await stood;
}

ConfirmChange ChatListStore::changeConfirmation()
{
    return [store = QPointer<ChatListStore>(this)](MessageAction084 action, ChatMessage message, qint64 generation,
                                                   APIRequestSession session) {
        return confirmThrough(store, &ChatListStore::confirmChange, std::move(action), std::move(message), generation,
                              std::move(session));
    };
}

ChatListStore::EventWork ChatListStore::takeMessageBurst()
{
    EventWork burst = std::move(m_eventWork.front());
    m_eventWork.pop_front();
    return burst;
}

bool ChatListStore::fullBurstWaits() const
{
    return !m_eventWork.empty() && m_eventWork.front().burst
           && m_eventWork.front().burst->events.size() >= messageBurstLimit;
}

// While a burst of message events is at the database, each full burst of them behind it
// starts at once, so that the database works on it while the events after it are still
// being read. Only message events may wait before it: anything else keeps its place
// before the messages that came after it. The bursts still reach the database, and are
// announced, in their order: the worker runs its accesses first come, first served.
void ChatListStore::startFullBursts()
{
    while (m_burstAtDatabase && fullBurstWaits())
        m_startedBursts.push_back(applyMessageBurst(takeMessageBurst()));
}

QCoro::Task<void> ChatListStore::pumpEventWork()
{
    QPointer<ChatListStore> self(this);
    m_eventPumpRunning = true;
    while (self) {
        auto draining = drainEventWork();
        co_await std::move(draining);
        if (!self)
            co_return;
        // Events delivered in one turn of the event loop (one read of the socket) are one
        // burst: a fast database may have taken the first of them before the rest came,
        // and the list load asked now would be followed by another for the rest. The
        // turn ends first; what came meanwhile is applied before the load is asked.
        if (!m_refreshAfterEvents)
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self)
            co_return;
        if (m_startedBursts.empty() && m_eventWork.empty())
            break;
    }
    m_eventPumpRunning = false;
    if (std::optional<APIRequestSession> session = std::exchange(m_refreshAfterEvents, std::nullopt))
        refreshSoon(*session);
}

QCoro::Task<void> ChatListStore::drainEventWork()
{
    QPointer<ChatListStore> self(this);
    while (self && (!self->m_startedBursts.empty() || !self->m_eventWork.empty())) {
        if (self->m_startedBursts.empty() && self->m_eventWork.front().burst)
            self->m_startedBursts.push_back(self->applyMessageBurst(self->takeMessageBurst()));
        if (!self->m_startedBursts.empty()) {
            QCoro::Task<void> applying = std::move(self->m_startedBursts.front());
            self->m_startedBursts.pop_front();
            self->m_burstAtDatabase = true;
            self->startFullBursts();
            try {
                co_await std::move(applying);
            } catch (const std::exception& e) {
                qCDebug(lcChatList) << "realtime message events were not applied:" << e.what();
            }
            if (self)
                self->m_burstAtDatabase = false;
            continue;
        }
        std::function<QCoro::Task<void>()> work = std::move(self->m_eventWork.front().work);
        self->m_eventWork.pop_front();
        try {
            auto running = work();
            co_await std::move(running);
        } catch (const std::exception& e) {
            qCDebug(lcChatList) << "a realtime event was not applied:" << e.what();
        }
    }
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
    m_refreshAfterEvents = session;
}

QCoro::Task<void> ChatListStore::onConnected(APIRequestSession session)
{
    QPointer<ChatListStore> self(this);
    if (!client().isCurrent(session))
        co_return;
    pushSync076().reconnect();
    auto warming = warmInboxOverList(session);
    if (!co_await std::move(warming) || !self)
        co_return;
    refreshAfterEvent(session);
}

QCoro::Task<void> ChatListStore::onChatOrMessage(SocketEvent event, APIRequestSession session)
{
    applyChatUpdate(event.data);
    refreshAfterEvent(session);
    co_return;
}

// Every event of the burst was checked as it came as it would be alone, and is checked
// here against the sign-in they share; the ones that may be written are projected in one
// database access, and the list and the companions hear of each in the order the events came.
QCoro::Task<void> ChatListStore::applyMessageBurst(EventWork burst)
{
    QPointer<ChatListStore> self(this);
    const std::optional<QString> owner = myId();
    const APIRequestSession session = burst.session;
    // What the companions hear of each event once the burst is stored: taken now, so
    // that the rest of the burst goes before the wait.
    std::vector<MessageBurst::Event> heard = std::move(burst.burst->events);
    std::vector<ChatLiveEvents::LiveEvent1851> events;
    // What the burst commits, for the open chats: filled from the projections now and
    // from the outcomes once the write is answered.
    ChatLiveChanges committed;
    std::vector<bool> prefetchable;
    // Which projected events are sends' answers: their senders drop their files themselves.
    std::vector<bool> answers;
    // The inbox's targets of the projected events, whose chat ids were checked as they came.
    std::vector<PushTarget076> targets;
    // Only events of the owner's current sign-in are written into the database.
    if (owner && client().isCurrent(session) && (!session.scope.user || *session.scope.user == *owner)) {
        for (const MessageBurst::Event& event : heard) {
            switch (event.ignored) {
            case MessageBurst::Ignored::no:
            case MessageBurst::Ignored::silently:
                break;
            case MessageBurst::Ignored::withoutChatId:
                qCInfo(lcChatList) << "ignored" << event.name << "without a usable chat id";
                break;
            case MessageBurst::Ignored::withoutMessageId:
                qCInfo(lcChatList) << "ignored" << event.name << "without a message id";
                break;
            case MessageBurst::Ignored::unread:
                qCInfo(lcChatList) << "ignored" << event.name << "whose message did not read";
                break;
            }
        }
        events = std::move(burst.burst->live);
        targets.reserve(events.size());
        committed.changes.reserve(events.size());
        for (const ChatLiveEvents::LiveEvent1851& event : events) {
            const SocketProjection1851& p = event.projection;
            // A change of reactions or a listen leaves the inbox's window as it was.
            prefetchable.push_back(p.kind != SocketProjection1851::Kind::reactions
                                   && p.kind != SocketProjection1851::Kind::listened);
            answers.push_back(event.answersUnder.has_value());
            targets.push_back(PushTarget076{event.chatId, std::nullopt});
            ChatLiveChange& change = committed.changes.emplace_back();
            change.kind = changeKind(p.kind);
            change.chatId = event.chatId;
            change.messageId = p.kind == SocketProjection1851::Kind::deleted ? p.messageId : p.message().id;
            if (p.kind == SocketProjection1851::Kind::incoming)
                change.message = p.sharedMessage();
        }
    }
    burst = {};

    // Which events' rows took their message: those need no load of the list.
    std::vector<bool> took(heard.size(), false);
    // The inbox prefetch's targets: the chats whose messages the database took.
    std::vector<PushTarget076> prefetched;
    bool announced = false;
    // A lone new message of someone else's whose write is late is shown as it was read
    // while the write is still under way (the server sent it; the list's row follows the
    // server's, and the open chats sound it and mark it read only once it is stored). One
    // that the write answers in time shows from the rows and bubbles the views drew
    // meanwhile on their workers; a late write (a busy machine) no longer holds it up. One's
    // own may answer a pending copy, which only the write finds. Once shown ahead, until
    // the write answers: the change told and the row as it took the message.
    std::optional<ChatLiveChange> ahead;
    std::optional<AheadRow> aheadRow;
    std::unique_ptr<QTimer> lateWrite;
    const bool aheadable = events.size() == 1 && heard.size() == 1 && heard.front().last && !heard.front().answer
                           && committed.changes.size() == 1
                           && committed.changes.front().kind == ChatLiveChange::Kind::created
                           && committed.changes.front().message && committed.changes.front().message->senderId != *owner
                           && !m_store.accountUncertain();
    if (!events.empty()) {
        std::optional<ChatLiveEvents::LiveBurst1851> stored;
        // A claim or wipe asked for after the write was handed in may run before its
        // answer is read: the count of them tells, without a second trip to the worker.
        const quint64 accountTurns = m_store.accountTurns();
        bool answeredAtOnce = false;
        try {
            auto projecting =
                m_store.liveEvents().projectBurst1851(std::move(events), *owner, client().commitCapture(session), true);
            answeredAtOnce = projecting.isReady();
            // A shown row that takes a message of the burst is stored right after the answer:
            // the worker stays awake for that write instead of being woken for it on the way
            // to the row's paint (not for a row shown ahead, whose paint does not wait).
            if (!answeredAtOnce && m_chats && !aheadable
                && std::any_of(heard.begin(), heard.end(), [this](const MessageBurst::Event& event) {
                       return event.last && publishedRow(event.last->id);
                   }))
                m_store.queue().expectAfterJobs();
            if (!answeredAtOnce && heard.size() == 1 && heard.front().last) {
                // Told while the write is under way, which the main thread would otherwise
                // only wait for. Of one new message, as a conversation brings them: a burst
                // of many is shown as it is taken.
                if (m_hearingMessage)
                    m_comingRowLater = [this, digest = *heard.front().last] { tellComingRow(digest); };
                else
                    tellComingRow(*heard.front().last);
            }
            if (!answeredAtOnce && aheadable) {
                // Runs only while this burst waits for its write: the timer goes as it resumes.
                lateWrite = std::make_unique<QTimer>();
                lateWrite->setSingleShot(true);
                lateWrite->setTimerType(Qt::PreciseTimer);
                const auto showAhead = [&, this] {
                    if (!client().isCurrent(session) || m_store.accountTurns() != accountTurns
                        || m_store.accountUncertain())
                        return;
                    ahead = committed.changes.front();
                    aheadRow = takeAhead(*heard.front().last);
                    ChatLiveChanges told;
                    told.stage = ChatLiveChanges::Stage::ahead;
                    told.changes.push_back(*ahead);
                    Q_EMIT liveChangesCommitted(told);
                };
                connect(lateWrite.get(), &QTimer::timeout, this, showAhead);
                lateWrite->start(lateWriteAfter);
                // Or sooner, once the open chat's view has laid its row out: the main thread
                // would only wait for the write meanwhile. Shown once, whichever comes first.
                m_comingAhead = ComingAhead{committed.changes.front().messageId, [&lateWrite, showAhead] {
                                                if (lateWrite && lateWrite->isActive()) {
                                                    lateWrite->stop();
                                                    showAhead();
                                                }
                                            }};
            }
            stored = co_await std::move(projecting);
        } catch (const std::exception& e) {
            qCDebug(lcChatList) << "live message events were not stored:" << e.what();
        }
        // Gone before anything the late show reads or sets changes.
        if (self)
            m_comingAhead.reset();
        lateWrite.reset();
        if (!self)
            co_return;
        // The worker may have written the burst before it was awaited (the main thread held
        // up meanwhile), inside the hearing of its first event: its answer is still read in
        // a later turn, once the rest of this turn's events have come. Read at once, every
        // later event of the turn would be a burst of its own, and each chat waiting on them
        // would show them one at a time.
        if (answeredAtOnce) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return;
        }
        bool anyApplied = false;
        if (stored) {
            for (const ChatLiveEvents::LiveOutcome1851& outcome : stored->outcomes)
                anyApplied = anyApplied || outcome.applied;
            for (MessageBurst::Event& event : heard)
                if (event.answer && event.live >= 0 && size_t(event.live) < stored->outcomes.size())
                    event.answerStood = stored->outcomes[size_t(event.live)].applied;
        }
        if (anyApplied && client().isCurrent(session)) {
            // A wipe asked for since the write leaves nothing to announce.
            if (m_store.accountTurns() == accountTurns && !m_store.accountUncertain()) {
                announced = true;
                committed.generation = stored->generation;
                // Only what the write applied is told.
                std::vector<ChatLiveChange> applied;
                applied.reserve(committed.changes.size());
                for (size_t i = 0; i < stored->outcomes.size() && i < committed.changes.size(); ++i) {
                    ChatLiveEvents::LiveOutcome1851& outcome = stored->outcomes[i];
                    if (!outcome.applied)
                        continue;
                    ChatLiveChange& change = applied.emplace_back(std::move(committed.changes[i]));
                    change.wrote = outcome.wrote;
                    if (outcome.changed)
                        change.message = std::move(outcome.changed);
                    if (outcome.accepted && change.message) {
                        change.acceptedLocalId = outcome.accepted->id;
                        // Stored with the reply the pending copy quoted.
                        change.message =
                            std::make_shared<const ChatMessage>(change.message->keepingReply(*outcome.accepted));
                    }
                }
                committed.changes = std::move(applied);
                for (size_t i = 0; i < stored->outcomes.size(); ++i) {
                    const ChatLiveEvents::LiveOutcome1851& outcome = stored->outcomes[i];
                    if (!outcome.applied || !outcome.accepted || (i < answers.size() && answers[i]))
                        continue;
                    Q_EMIT inboxAccepted120(*outcome.accepted, session, stored->generation);
                    if (!self || !client().isCurrent(session))
                        break;
                }
                if (!self)
                    co_return;
                if (client().isCurrent(session)) {
                    // Only a message the write stored is counted in its row: a replay of
                    // one stored already is not, though the inbox may still take it.
                    std::vector<ChatLastMessage::Digest*> digests(heard.size(), nullptr);
                    for (size_t i = 0; i < heard.size(); ++i) {
                        MessageBurst::Event& event = heard[i];
                        if (event.last && event.live >= 0 && size_t(event.live) < stored->outcomes.size()
                            && stored->outcomes[size_t(event.live)].applied
                            && stored->outcomes[size_t(event.live)].wrote)
                            digests[i] = &*event.last;
                    }
                    // The row that took the message ahead is stored as it shows, unless
                    // something changed it since: a load then brings it.
                    bool aheadStored = false;
                    if (aheadRow && digests.front()) {
                        digests.front() = nullptr;
                        if (const ChatSummary* row = publishedRow(aheadRow->after.id); row && *row == aheadRow->after) {
                            storeTakenRows({aheadRow->stored}, stored->generation, myId(), session);
                            aheadStored = true;
                        }
                        aheadRow.reset();
                    }
                    took = takeLiveMessages(digests, stored->generation, session);
                    if (aheadStored)
                        took.front() = true;
                }
                if (!self)
                    co_return;
                for (size_t i = 0; i < stored->outcomes.size(); ++i)
                    if (stored->outcomes[i].applied && prefetchable[i])
                        prefetched.push_back(std::move(targets[i]));
            }
        }
        // Taken ahead, and the write stored nothing (or its answer is not to be told).
        if (aheadRow)
            withdrawAhead(*aheadRow);
        if (!self)
            co_return;
    }

    for (size_t i = 0; i < heard.size(); ++i) {
        const MessageBurst::Event& event = heard[i];
        if (event.listed && event.chatId && !event.chatId->isEmpty()) {
            // A new message only asks for another run; an edit or deletion makes the
            // running one stale (its page could bring the old copy back).
            if (event.created)
                pushSync076().messageArrived(*event.chatId);
            else
                pushSync076().invalidate(*event.chatId);
        }
        // A load on its way was asked before the message and would publish its row
        // without it; the next one has it.
        if (event.listed && (!took[i] || m_refreshTask))
            refreshAfterEvent(session);
    }
    // The open chats take what was committed now, in the turn the rows did, and before
    // the window's read after the write, queued behind this answer, reaches them.
    const bool toldCommitted = announced && !committed.changes.empty() && self && client().isCurrent(session);
    if (toldCommitted)
        Q_EMIT liveChangesCommitted(committed);
    // A message shown ahead that the write did not store goes from where it showed,
    // whether or not the sign-in still holds.
    if (ahead && !toldCommitted && self) {
        ChatLiveChanges withdrawn;
        withdrawn.stage = ChatLiveChanges::Stage::withdrawn;
        withdrawn.changes.push_back(std::move(*ahead));
        Q_EMIT liveChangesCommitted(withdrawn);
    }
    // The sends waiting on their answers go on once the chats have taken them.
    for (MessageBurst::Event& event : heard)
        if (event.answer)
            event.answer->tell(event.answerStood);
    // The inbox prefetch is given its chats in a later turn, after the paint of the rows and
    // the open chats that took the messages: it hands work to the database and the network
    // that they do not wait for, and given in this turn it held up their paint. The sign-in
    // may have ended by then.
    if (!prefetched.empty() && self)
        QTimer::singleShot(0, this, [this, prefetched = std::move(prefetched), owner = *owner, session] {
            QPointer<ChatListStore> self(this);
            for (const PushTarget076& target : prefetched) {
                if (!self || !client().isCurrent(session))
                    return;
                inbox120().enqueue(target, owner, session, std::nullopt, true);
            }
        });
}

ChatListStore::LiveTake ChatListStore::takeLive(ChatSummary& row, ChatLastMessage::Digest&& digest,
                                                const std::optional<QString>& me) const
{
    if (row.lastMessageId && row.lastMessageId == digest.lastMessageId)
        return LiveTake::shown;
    if (!digest.lastAt || (row.lastAt && *digest.lastAt < *row.lastAt))
        return LiveTake::older;
    ChatLastMessage::take(row, std::move(digest));
    if (!row.isLastOwn(me))
        ++row.unread;
    // A read of the chat that saw this message still stands, as it does for a load.
    if (const auto read = m_confirmedReads121.constFind(row.id); read != m_confirmedReads121.cend()
        && read->tail.intent == readIntent121(row.id) && read->tail.stillHolds(row)) {
        row.unread = 0;
        row.markedUnread = false;
    }
    return LiveTake::taken;
}

void ChatListStore::showComingAhead(const QString& messageId)
{
    if (!m_comingAhead || m_comingAhead->messageId != messageId)
        return;
    // Once: what it shows must not come back into it.
    const std::function<void()> show = std::move(m_comingAhead->show);
    m_comingAhead.reset();
    show();
}

void ChatListStore::tellComingRow(const ChatLastMessage::Digest& digest)
{
    const ChatSummary* shown = m_chats ? publishedRow(digest.id) : nullptr;
    if (!shown)
        return;
    ChatSummary row = *shown;
    const std::optional<QString> me = myId();
    if (takeLive(row, ChatLastMessage::Digest(digest), me) != LiveTake::taken)
        return;
    if (const auto state = m_readStates.constFind(row.id); state != m_readStates.cend())
        row.followReadState(*state, me);
    Q_EMIT liveRowComing(row);
}

std::optional<ChatListStore::AheadRow> ChatListStore::takeAhead(const ChatLastMessage::Digest& digest)
{
    const ChatSummary* const shown = m_chats ? publishedRow(digest.id) : nullptr;
    if (!shown)
        return std::nullopt;
    const std::optional<QString> me = myId();
    ChatSummary row = *shown;
    if (takeLive(row, ChatLastMessage::Digest(digest), me) != LiveTake::taken)
        return std::nullopt;
    AheadRow ahead{*shown, {}, row};
    if (const auto state = m_readStates.constFind(row.id); state != m_readStates.cend())
        row.followReadState(*state, me);
    ahead.after = row;
    ChatSummary* const changed = publishedRowMutable(digest.id);
    *changed = std::move(row);
    announceChangedRow(*changed);
    return ahead;
}

void ChatListStore::withdrawAhead(const AheadRow& ahead)
{
    const ChatSummary* const shown = m_chats ? publishedRow(ahead.after.id) : nullptr;
    if (!shown || !(*shown == ahead.after))
        return;
    ChatSummary* const changed = publishedRowMutable(ahead.after.id);
    *changed = ahead.before;
    announceChangedRow(*changed);
}

std::vector<bool> ChatListStore::takeLiveMessages(const std::vector<ChatLastMessage::Digest*>& digests,
                                                  qint64 generation, const APIRequestSession& session)
{
    std::vector<bool> took(digests.size(), false);
    if (!m_chats)
        return took;
    const std::optional<QString> me = myId();
    // Each take of a row, in the events' order, with the row's status before its read state
    // is followed: a load stores the rows so and follows the read states in the list only.
    // A chat's messages of one burst change its row again and again; its last take is the
    // one stored and its first names it in the change, sorted out once at the end instead
    // of a copy and a hash of the row for every message.
    struct Take {
        size_t at = 0;
        std::optional<QString> storedStatus;
    };
    std::vector<Take> takes;
    takes.reserve(digests.size());
    for (size_t i = 0; i < digests.size(); ++i) {
        if (!digests[i])
            continue;
        ChatLastMessage::Digest& digest = *digests[i];
        // The shown row of the chat, the first of its id.
        ChatSummary* const shown = publishedRowMutable(digest.id);
        if (!shown)
            continue;
        ChatSummary& row = *shown;
        const LiveTake taken = takeLive(row, std::move(digest), me);
        if (taken == LiveTake::older)
            continue;
        took[i] = true;
        if (taken == LiveTake::shown)
            continue;
        takes.push_back(Take{size_t(shown - m_chats->data()), row.lastStatus});
        if (const auto state = m_readStates.constFind(row.id); state != m_readStates.cend())
            row.followReadState(*state, me);
    }
    if (takes.empty())
        return took;

    // The takes by row, each row's in their order.
    std::vector<size_t> byRow(takes.size());
    for (size_t k = 0; k < takes.size(); ++k)
        byRow[k] = k;
    std::sort(byRow.begin(), byRow.end(), [&takes](size_t a, size_t b) {
        return takes[a].at < takes[b].at || (takes[a].at == takes[b].at && a < b);
    });
    size_t rows = 1;
    for (size_t k = 1; k < byRow.size(); ++k)
        rows += takes[byRow[k]].at != takes[byRow[k - 1]].at ? 1 : 0;
    std::vector<size_t> firsts;
    firsts.reserve(rows);
    std::vector<ChatSummary> rowsToStore;
    rowsToStore.reserve(rows);
    for (size_t k = 0; k < byRow.size();) {
        const size_t at = takes[byRow[k]].at;
        firsts.push_back(byRow[k]);
        size_t last = k;
        while (last + 1 < byRow.size() && takes[byRow[last + 1]].at == at)
            ++last;
        ChatSummary& stored = rowsToStore.emplace_back((*m_chats)[at]);
        stored.lastStatus = std::move(takes[byRow[last]].storedStatus);
        k = last + 1;
    }
    // In the order the rows first changed, as one message after another would name them.
    std::sort(firsts.begin(), firsts.end());
    ChatListChange change;
    change.whole = false;
    change.updated.reserve(firsts.size());
    for (const size_t k : firsts)
        change.updated.push_back(qsizetype(takes[k].at));
    storeTakenRows(std::move(rowsToStore), generation, me, session);
    m_chatsChange = std::move(change);
    ++m_chatsRevision;
    Q_EMIT chatsChanged();
    return took;
}

QCoro::Task<void> ChatListStore::storeTakenRows(std::vector<ChatSummary> rows, qint64 generation,
                                                std::optional<QString> owner, APIRequestSession session)
{
    try {
        ChatStore::Expected expected(generation, std::move(owner), client().commitCapture(session));
        auto storing = m_store.chatRows().updateChats(std::move(rows), std::move(expected));
        co_await std::move(storing);
    } catch (const std::exception& e) {
        qCDebug(lcChatList) << "the rows that took live messages were not stored:" << e.what();
    }
}

QCoro::Task<void> ChatListStore::onMembership(SocketEvent event, APIRequestSession session)
{
    QPointer<ChatListStore> self(this);
    const std::optional<ChatMemberUpdate> update = ChatMemberUpdate::fromData(event.data);
    if (update && update->clearedAt) {
        auto generationRead = m_store.sessionGeneration();
        const qint64 generation = co_await std::move(generationRead);
        if (!self || !client().isCurrent(session))
            co_return;
        const std::optional<QString> owner = session.scope.user ? session.scope.user : myId();
        bool applied = false;
        try {
            ChatStore::Expected expected(generation, owner, client().commitCapture(session));
            auto deleting =
                m_store.messageRows().deleteMessages(update->chatId, *update->clearedAt, std::move(expected));
            applied = co_await std::move(deleting);
        } catch (const std::exception& e) {
            qCDebug(lcChatList) << "a server-side clear was not applied:" << e.what();
        }
        if (!self || !applied || !client().isCurrent(session))
            co_return;
    }
    refreshAfterEvent(session);
}

void ChatListStore::onChatRead(const ChatEvent& value)
{
    if (!value.chatId)
        return;
    const ChatSummary* row = publishedRow(*value.chatId);
    if (row && row->lastStatus && *row->lastStatus != u"read")
        refreshSoon();
}

void ChatListStore::onTypingEvent(const SocketEvent& event)
{
    if (const std::optional<ListTyping> entry = ListTyping::fromData(event.data, myId()))
        applyTyping(*entry);
}

void ChatListStore::onNewMessageTyping(const SocketEvent& event, const MessageEvent& value)
{
    // While nobody is shown typing there is nothing to clear, and the sender is not read.
    if (!value.chatId || (m_typing.isEmpty() && m_typingTasks.isEmpty()))
        return;
    if (event.data[u"senderId"].stringValue() == myId())
        return;
    clearTyping(*value.chatId);
}

void ChatListStore::applyChatUpdate(const JSONValue& data)
{
    if (const std::optional<ChatAvatarUpdate> update = ChatAvatarUpdate::fromJSON(data))
        updateAvatar(update->chatId, update->avatarURL);
}

void ChatListStore::applyTyping(const ListTyping& entry)
{
    m_typingTasks.remove(entry.chatId);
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
    const auto delay = std::chrono::milliseconds(qint64(std::llround(m_typingClear * 1000.0)));
    m_typingTasks.insert(chatId, m_companions.timers(delay, [self, chatId] {
        if (self)
            self->clearTyping(chatId);
    }));
}

void ChatListStore::clearTyping(const QString& chatId)
{
    m_typingTasks.remove(chatId);
    if (!m_typing.contains(chatId))
        return;
    QHash<QString, ListTyping> typing = m_typing;
    typing.remove(chatId);
    publishTyping(std::move(typing));
}

} // namespace qelt
