// The room itself: its making with its parts, the sign-in it was made in and its guard,
// its failures' toasts, the selection's toggles and the tasks it keeps count of.

#include "ChatRoom/ChatRoomModel.h"
#include "ChatStore/ChatRows.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatCompanions/ChatPins.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatsApi/ChatsAPI.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace qelt {

namespace {

// Puts the room together from its parts, passes their signals on as its own, and remembers the
// account, cache scope, request session and store generation it belongs to. prepare() claims the
// account, reads the store generation and the stored flags, and then paints; isCurrentSession()
// later compares those remembered values with the present ones, and actions ask it before they
// change or report anything. Background tasks go through track(), which shares the m_inFlight
// count and the m_idle promise with finishTracked() and settle(). Coroutines hold a QPointer to
// the room and check it after an await, because the room can be destroyed while they are
// suspended.
const QString systemPeer = QStringLiteral("vamo-system");

QCoro::Task<void> sleepSeconds(double seconds)
{
    // A negative delay counts as zero; 0.25 becomes 250,000,000 nanoseconds.
    co_await QCoro::sleepFor(std::chrono::nanoseconds(qint64(std::max(0.0, seconds) * 1e9)));
}

} // namespace

const std::array<QString, 6> ChatPaneRoom::quickEmojis{
    QString::fromUtf8("\u2764\uFE0F"), QString::fromUtf8("\U0001F44D"), QString::fromUtf8("\U0001F602"),
    QString::fromUtf8("\U0001F62E"),   QString::fromUtf8("\U0001F622"), QString::fromUtf8("\U0001F64F")};

// The parts receive references to a room that is still being built, so their constructors cannot
// count on what the body sets later, such as m_ownerId and m_requestSession. The lane is kept as a
// plain pointer and must outlive the room.
ChatRoomModel::ChatRoomModel(ChatRoute config, ChatRoomDependencies deps, ChatPersistQueue& lane, QObject* parent)
    : ChatPaneRoom(parent)
    , m_config(std::move(config))
    , m_deps(std::move(deps))
    , m_persistQueue(&lane)
    , m_sleep(&sleepSeconds)
    , m_presence(*this)
    , m_reading(*this)
    , m_media(*this)
    , m_sending(*this, m_presence, m_media)
    , m_window(*this, *this, m_reading, m_presence, m_sending)
{
    // What the window publishes is the port's.
    connect(&m_window, &ChatRoomWindow::messagesChanged, this, &ChatPaneRoom::messagesChanged);
    connect(&m_window, &ChatRoomWindow::scrollRequested, this, &ChatPaneRoom::scrollRequested);
    connect(&m_window, &ChatRoomWindow::loadingLatestChanged, this, &ChatPaneRoom::loadingLatestChanged);
    connect(&m_window, &ChatRoomWindow::loadingOlderChanged, this, &ChatPaneRoom::loadingOlderChanged);
    connect(&m_window, &ChatRoomWindow::hasMoreOlderChanged, this, &ChatPaneRoom::hasMoreOlderChanged);
    connect(&m_window, &ChatRoomWindow::highlightChanged, this, &ChatPaneRoom::highlightChanged);
    connect(&m_window, &ChatRoomWindow::liveMessageComing, this, &ChatPaneRoom::liveMessageComing);
    connect(&m_window, &ChatRoomWindow::effect, this, &ChatPaneRoom::effect);
    connect(&m_window, &ChatRoomWindow::committedMedia090, this, &ChatRoomModel::committedMedia090);
    connect(&m_sending, &ChatRoomSending::replyToChanged, this, &ChatPaneRoom::replyToChanged);
    connect(&m_sending, &ChatRoomSending::editingChanged, this, &ChatPaneRoom::editingChanged);
    connect(&m_sending, &ChatRoomSending::effect, this, &ChatPaneRoom::effect);
    connect(&m_media, &ChatRoomMediaAdmission::effect, this, &ChatPaneRoom::effect);
    connect(&m_media, &ChatRoomMediaAdmission::replySourcesChanged, this, [this] {
        if (m_isClosed)
            return;
        // The views draw the replies again with the new source data.
        m_window.touch();
    });
    connect(&m_reading, &ChatRoomReading::peerReadStateChanged, this, &ChatPaneRoom::peerReadStateChanged);
    connect(&m_presence, &ChatRoomPresence::typersChanged, this, &ChatPaneRoom::typersChanged);
    connect(&m_presence, &ChatRoomPresence::peerPresenceChanged, this, &ChatPaneRoom::peerPresenceChanged);
    connect(&m_presence, &ChatRoomPresence::callOngoingChanged, this, &ChatPaneRoom::callOngoingChanged);
    // Without a signed-in account m_ownerId stays unset, and isCurrentSession() then holds only
    // while nobody is signed in.
    if (m_deps.me) {
        if (const std::optional<User> me = m_deps.me())
            m_ownerId = me->id;
    }
    APIClient& client = m_deps.api->frame.api();
    m_sessionScope = client.cache().scope();
    m_requestSession = client.requestSession();

    // The pins the cache remembers; no request.
    const std::optional<JSONValue> remembered = m_deps.api->frame.remembered(
        QStringLiteral("/chats/") + m_config.chatId + QStringLiteral("/pins"), TaskContext(m_requestSession, CancelToken()));
    if (remembered)
        m_pinsRaw = ChatPins::parseList(remembered, m_deps.now());
}

ChatRoomModel::~ChatRoomModel()
{
    // A settle still waiting ends too.
    if (m_idle)
        m_idle->finish();
}

// The hold is a by-value parameter, so it lives in the coroutine's frame for as long as the send
// runs and is ended only after it.
QCoro::Task<void> ChatRoomModel::held(SendHold hold, QCoro::Task<void> send)
{
    co_await std::move(send);
    hold.end();
}

// A room kept in the registry for its sends must flush the persist queue before it is closed
// there; any other room ends at once.
void ChatRoomModel::sendsEnded()
{
    if (m_registryKept)
        closeAfterSends();
    else
        ChatPaneRoom::sendsEnded();
}

QCoro::Task<void> ChatRoomModel::closeAfterSends()
{
    QPointer<ChatRoomModel> self(this);
    // What the sends kept as pending is in the database before the outbox looks.
    auto flushing = m_persistQueue->flush();
    co_await std::move(flushing);
    // The flush gives other code time to run: a new send may have taken a hold, or another run of
    // this coroutine may have closed the room already. In both cases this run must leave the
    // registry alone.
    if (!self || !m_registryKept || sendHolds() > 0)
        co_return;
    // Cleared before the close, so a second run still waiting on its flush stops at the check
    // above and the room is not closed twice.
    m_registryKept = false;
    if (m_deps.registry)
        m_deps.registry->close(m_config.chatId);
    ChatPaneRoom::sendsEnded();
}

QCoro::Task<void> ChatRoomModel::prepare()
{
    QPointer<ChatRoomModel> self(this);
    ChatStore& store = *m_deps.store;
    // The store is claimed only when the cache scope names no user or names the room's owner. With
    // scope user "a" and owner "b" the claim is skipped, so a room does not claim the store for an
    // account the scope does not belong to.
    if (!m_sessionScope.user || m_sessionScope.user == m_ownerId) {
        auto claiming = store.prepareAccount(m_ownerId);
        co_await std::move(claiming);
        if (!self)
            co_return;
    }
    // Read after the claim, so the remembered generation already includes whatever the claim did
    // to it.
    auto reading = store.sessionGeneration();
    const qint64 generation = co_await std::move(reading);
    if (!self)
        co_return;
    // Both fields start equal, which lets the last check of isCurrentSession() pass. If this reads
    // 7 and confirmSession() later reads 8, they differ and the room is no longer current.
    m_storeGeneration = generation;
    m_storeSessionSeen = generation;
    m_prepared = true;

    auto flags = refreshStoredFlags();
    co_await std::move(flags);
    if (!self)
        co_return;

    // First paint from the database, unless the chat opens at a message.
    if (m_config.highlightMessageId)
        co_return;
    auto painting = m_window.paintStored();
    co_await std::move(painting);
}

QCoro::Task<void> ChatRoomModel::refreshStoredFlags()
{
    QPointer<ChatRoomModel> self(this);
    auto loading = m_deps.store->chatRows().loadChats();
    const std::vector<ChatSummary> chats = co_await std::move(loading);
    if (!self)
        co_return;
    // Cleared and refilled with no await in between, so canSendMessages() sees either the old
    // flags or the new ones. A chat that is not stored leaves the list empty, which forbids
    // nothing.
    m_storedFlags.clear();
    for (const ChatSummary& chat : chats) {
        if (chat.id == m_config.chatId)
            m_storedFlags.push_back({chat.readOnly, chat.peerId});
    }
}

// Three sources are asked in turn and one refusal is enough: the route, the live chat list, the
// stored flags. A missing list or row is no refusal, so a read-only flag in the database still
// blocks sending while the live list is absent.
bool ChatRoomModel::canSendMessages() const
{
    if (m_config.readOnly || m_config.peerId == systemPeer)
        return false;
    if (m_deps.chatList) {
        if (const auto chats = m_deps.chatList->chats()) {
            for (const ChatSummary& chat : *chats) {
                if (chat.id == m_config.chatId && (chat.readOnly || chat.peerId == systemPeer))
                    return false;
            }
        }
    }
    // The database's summaries as last read on its worker.
    for (const StoredFlags& stored : m_storedFlags) {
        if (stored.readOnly || stored.peerId == systemPeer)
            return false;
    }
    return true;
}

bool ChatRoomModel::isAdmin() const
{
    if (!m_deps.me)
        return false;
    const std::optional<User> me = m_deps.me();
    return me && me->isAdmin;
}

// --- session guard ---

bool ChatRoomModel::isCurrentSession() const
{
    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    // Both sides must agree, absence included: owner "a" with "a" signed in passes, owner "a" with
    // nobody signed in fails, and no owner with nobody signed in passes.
    if (me ? (me->id != m_ownerId) : m_ownerId.has_value())
        return false;
    if (m_sessionScope.user && m_sessionScope.user != m_ownerId)
        return false;
    APIClient& client = m_deps.api->frame.api();
    if (!(client.cache().scope() == m_sessionScope))
        return false;
    if (!client.isCurrent(m_requestSession))
        return false;
    // Compares with the generation last read, not with the database itself, as this method cannot
    // await. A change in the store shows here only after confirmSession() has read it.
    return m_storeSessionSeen == m_storeGeneration;
}

QCoro::Task<bool> ChatRoomModel::confirmSession()
{
    QPointer<ChatRoomModel> self(this);
    auto reading = m_deps.store->sessionGeneration();
    const qint64 generation = co_await std::move(reading);
    if (!self)
        co_return false;
    // Stored even when it differs, so that later calls of isCurrentSession() fail as well, not
    // just this one.
    m_storeSessionSeen = generation;
    co_return isCurrentSession();
}

QString ChatRoomModel::failureText(const std::exception_ptr& error)
{
    // Rethrowing is how the type held by the exception_ptr is found. An APIError gives its own
    // text; another exception, or a null pointer, falls through to the network text.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const APIError& e) {
        return failurePrefix + e.userMessage();
    } catch (...) {
    }
    return failurePrefix + networkFailureText;
}

void ChatRoomModel::reportFailure(const std::exception_ptr& error)
{
    // What a sign-in that left cancelled is not told, even to a room that outlived it.
    if (m_isClosed || !isCurrentSession())
        return;
    Q_EMIT effect(ChatRoomEffect::toast(failureText(error), false));
}

// --- selection ---

void ChatRoomModel::toggleSelected(const QString& messageId)
{
    // A message the server has not accepted yet cannot be selected.
    if (!m_window.hasMessage(messageId) || messageId.startsWith(ChatMessage::localIdPrefix))
        return;
    if (m_selected.contains(messageId))
        m_selected.remove(messageId);
    else
        m_selected.insert(messageId);
    Q_EMIT selectedChanged();
}

void ChatRoomModel::clearSelection()
{
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    Q_EMIT selectedChanged();
}

void ChatRoomModel::requestOlder() { m_window.userScrolledNearTop(); }

void ChatRoomModel::track(std::function<QCoro::Task<void>()> operation)
{
    // Counted before the operation starts, since a task may finish without suspending and reach
    // finishTracked() within this call.
    ++m_inFlight;
    // The lambda captures nothing and takes all it needs as parameters, which are kept in the
    // coroutine's frame. Captures would die with the lambda when track() returns. Keeping the
    // operation there also keeps its own captures alive while its task runs.
    const auto running = [](QPointer<ChatRoomModel> self,
                            std::function<QCoro::Task<void>()> operation) -> QCoro::Task<void> {
        // A std::exception stops here, so a failed task still lowers the count and settle() does
        // not wait for it forever.
        try {
            auto task = operation();
            co_await std::move(task);
        } catch (const std::exception&) {
        }
        if (self)
            self->finishTracked();
    };
    running(QPointer<ChatRoomModel>(this), std::move(operation));
}

void ChatRoomModel::finishTracked()
{
    --m_inFlight;
    if (m_inFlight == 0 && m_idle) {
        // Taken out of m_idle before it is finished, because a promise finishes only once: a
        // settle() that resumes and finds new work must make a fresh one.
        const std::shared_ptr<QPromise<void>> idle = std::exchange(m_idle, nullptr);
        idle->finish();
    }
}

QCoro::Task<void> ChatRoomModel::settle()
{
    QPointer<ChatRoomModel> self(this);
    // A task can start while the loader or the lane is awaited: settled only once a pass
    // ends with none in flight.
    while (self) {
        // Checked again after each wake-up, as a new task may have started between the finish and
        // the resumption. Several callers of settle() share one promise.
        while (self && m_inFlight > 0) {
            if (!m_idle) {
                m_idle = std::make_shared<QPromise<void>>();
                m_idle->start();
            }
            QFuture<void> idle = m_idle->future();
            co_await idle;
        }
        if (self && m_media.replySourceLoader()) {
            auto settling = m_media.replySourceLoader()->settle();
            co_await std::move(settling);
        }
        // Every write handed in so far has reached the database.
        if (self) {
            auto flushing = m_persistQueue->flush();
            co_await std::move(flushing);
        }
        // If a task starts during the flush, m_inFlight is 1 here and the whole pass repeats, so
        // that task's writes are flushed too.
        if (self && m_inFlight == 0)
            break;
    }
}

} // namespace qelt
