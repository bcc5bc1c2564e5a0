/*
 * Walks the stored pending messages chat by chat and sends them, one coroutine step after another.
 * A drain collects the chats, drainChat takes one chat's messages in turn, and submit checks,
 * stores and sends a single message, with afterFailedSend sorting out a send that threw. Each
 * outcome travels back up as a Submission, which drainChat reduces to two flags that decide
 * whether the chat list is refreshed and the throttle lifted. Since the account can change during
 * any await, the generation and request session captured at the start are compared again before
 * results are stored or reported as sent.
 */
#include "ChatOutbox/ChatOutbox.h"

#include "ChatCompanions/OpenChatRegistry.h"
#include "Chats/ChatSummary.h"
#include "Chats/SystemAccount066.h"
#include "SocketRouting/SocketEventRouter.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/OutboxNotes.h"
#include "Support/Error.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QCoro/QCoroTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcChatOutbox, "ru.soluvan.qelt.outbox")

namespace qelt {

ChatOutbox::ChatOutbox(ChatsAPI& api, ChatStore& store, ChatOutboxListPort& chatList, SocketEventRouter& events,
                       OpenChatRegistry& registry, std::function<bool()> isAuthenticated, Timing timing,
                       QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_store(store)
    , m_chatList(chatList)
    , m_registry(registry)
    , m_isAuthenticated(std::move(isAuthenticated))
    , m_timing(std::move(timing))
{
    if (!m_timing.now)
        m_timing.now = [] { return Date::now(); };
    if (!m_timing.pause)
        m_timing.pause = [](std::chrono::milliseconds delay) { return QCoro::sleepFor(delay); };

    QPointer<ChatOutbox> self(this);
    // Forced, because a drain passes over open chats: what this window left unsent should not wait
    // for the throttle.
    m_closedChats = connect(&m_registry, &OpenChatRegistry::closedChats, this, [self](const QString&) {
        if (self)
            self->drain(true);
    });
    m_inboxAccepted = m_chatList.subscribeInboxAccepted120(
        this, [self](const ChatMessage& pending, const APIRequestSession& session, qint64 generation) {
            if (self && self->m_isAuthenticated())
                self->cleanAccepted(pending, session, generation);
        });
    // Not forced, so a connection that drops and returns several times within a few seconds starts
    // one drain at most.
    m_socketEvents = events.subscribeConnection(this, [self](const SocketEvent&, const ConnectionEvent& connection) {
        if (self && connection.kind == ConnectionEvent::Kind::connected)
            self->drain(false);
    });
}

ChatOutbox::~ChatOutbox()
{
    // Disconnected by hand because QObject's own cleanup comes only after this class's members are
    // destroyed; until then the handlers' QPointer would still look alive.
    disconnect(m_closedChats);
    disconnect(m_inboxAccepted);
    disconnect(m_socketEvents);
}

void ChatOutbox::start()
{
    startLater();
}

QCoro::Task<void> ChatOutbox::startLater()
{
    // The guard is taken before the first await, since the outbox may be destroyed during the
    // pause.
    QPointer<ChatOutbox> self(this);
    auto pausing = m_timing.pause(startPause);
    co_await std::move(pausing);
    if (self) {
        auto draining = self->drain(false);
        co_await std::move(draining);
    }
}

// The arguments are copies: the references the subscription's handler receives need not outlast
// the first suspension.
QCoro::Task<void> ChatOutbox::cleanAccepted(ChatMessage message, APIRequestSession session, qint64 generation)
{
    auto cleaning = m_api.messages.cleanAcceptedFiles(std::move(message), &m_store, std::move(session), generation);
    co_await std::move(cleaning);
}

QCoro::Task<void> ChatOutbox::drain(bool force)
{
    QPointer<ChatOutbox> self(this);
    if (!m_isAuthenticated())
        co_return;
    // Forced requests during a pass merge into one flag, so three of them cause one rerun; an
    // unforced one is simply dropped.
    if (m_draining) {
        if (force)
            m_drainRequested = true;
        co_return;
    }
    // With a drain begun at 10 s, an unforced call at 14 s gives 4,000,000, below 5,000,000, and
    // returns; one at 15 s runs. The time counts from the start of the last pass, not its end.
    const Date now = m_timing.now();
    // A clock that went back counts as too soon.
    if (!force && m_lastDrain && now.microsecondsSinceEpoch - m_lastDrain->microsecondsSinceEpoch < throttleMicroseconds)
        co_return;
    // Set before the first await, so that a call arriving while this one is suspended finds the
    // pass already running.
    m_draining = true;
    m_lastDrain = now;

    bool anySent = false;
    bool anyRetry = false;
    try {
        auto reading = m_store.pendingRows().pendingChatIds();
        const QSet<QString> pending = co_await std::move(reading);
        if (!self)
            co_return;
        // Sorted, so that passes visit chats in the same order every time.
        QStringList chats(pending.begin(), pending.end());
        chats.sort();
        for (const QString& chatId : chats) {
            // Asked for each chat just before its turn, because a window may have opened while
            // earlier chats were being sent.
            if (isChatOpen(chatId) || m_registry.isOpen(chatId))
                continue;
            auto passing = drainChat(chatId);
            const ChatPass pass = co_await std::move(passing);
            if (!self)
                co_return;
            // The flags add up over all chats: a transient failure in one chat ends that chat's
            // pass but not the others'.
            anySent = anySent || pass.sent;
            anyRetry = anyRetry || pass.retry;
        }
    } catch (const std::exception& e) {
        // Nothing here is meant to throw; a stray failure must not leave the outbox draining forever.
        if (!self)
            co_return;
        qCWarning(lcChatOutbox) << "a drain pass failed:" << e.what();
        anyRetry = true;
    }

    // Cleared before the signal and the rerun; with the flag still set, the rerun below would only
    // record another request and return.
    m_draining = false;
    // Nothing is scheduled here. Forgetting the last drain lets the next unforced trigger, such as
    // a reconnect, through without the 5 second wait.
    if (anyRetry)
        m_lastDrain.reset();
    if (anySent)
        m_chatList.refreshSoon();
    Q_EMIT drainEnded();
    // A slot of the signal may have deleted the outbox, hence the new test. The request is cleared
    // before the rerun, so that one made during the rerun counts again.
    if (self && m_drainRequested) {
        m_drainRequested = false;
        auto rerun = drain(true);
        co_await std::move(rerun);
    }
}

QCoro::Task<ChatOutbox::ChatPass> ChatOutbox::drainChat(QString chatId)
{
    QPointer<ChatOutbox> self(this);
    ChatPass pass;
    auto capturing = generationNow();
    // Captured before the messages are read, so a change of account during that read shows up in
    // the first comparison of the loop.
    const qint64 generation = co_await std::move(capturing);
    if (!self)
        co_return pass;
    const APIRequestSession session = m_api.frame.requestSession();
    auto loading = m_store.pendingRows().pendingMessages(chatId);
    const std::vector<ChatMessage> pending = co_await std::move(loading);
    if (!self)
        co_return pass;

    for (const ChatMessage& message : pending) {
        // Refused or without its file: it waits for the user to retry or discard it.
        // The note lives apart from the text, so that words of the user that merely
        // end like a note are still sent.
        if (message.localFailureNote && !message.localFailureNote->isEmpty())
            continue;
        // The list was read once, but each send may take long. If the generation was 4 at the
        // start and is 5 now, the rest of the list belongs to an earlier state and is left for
        // another drain.
        auto rereading = generationNow();
        const qint64 now = co_await std::move(rereading);
        if (!self)
            co_return pass;
        if (now != generation || !sessionHolds(session)) {
            pass.retry = true;
            co_return pass;
        }
        auto submitting = submit(message);
        const Submission outcome = co_await std::move(submitting);
        if (!self)
            co_return pass;
        // Refused and FileGone fall through to the next message, as waiting would not help them.
        // Queued ends the pass so that later messages do not overtake: with A sent and B queued, C
        // is not tried and both flags are set.
        if (std::holds_alternative<Submission::Sent>(outcome.value)) {
            pass.sent = true;
        } else if (std::holds_alternative<Submission::Queued>(outcome.value)
                   || std::holds_alternative<Submission::SessionChanged>(outcome.value)) {
            pass.retry = true;
            co_return pass;
        }
    }
    co_return pass;
}

QCoro::Task<ChatOutbox::Submission> ChatOutbox::submit(ChatMessage message)
{
    QPointer<ChatOutbox> self(this);
    // One session serves the whole submission; it is bound to the policy check and the send, so
    // neither runs under a later sign-in.
    const APIRequestSession session = m_api.frame.requestSession();
    auto capturing = generationNow();
    const qint64 generation = co_await std::move(capturing);
    if (!self || !ownMessage(message, session.scope.user))
        co_return Submission::sessionChanged();

    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block.
    std::exception_ptr refusal;
    try {
        auto checking = m_api.frame.checkChatPolicy(message.chatId, &m_store, TaskContext().binding(session));
        co_await std::move(checking);
    } catch (...) {
        refusal = std::current_exception();
    }
    if (!self)
        co_return Submission::sessionChanged();
    // The session is checked before the refusal is read, so that an error met while the account
    // was changing is not stored as a refusal of the message.
    if (refusal) {
        auto checking = sessionStillCurrent(generation, session);
        const bool current = co_await std::move(checking);
        if (!current || !self)
            co_return Submission::sessionChanged();
        const std::optional<QString> note = OutboxNotes::serverRefused(refusal);
        if (!note) {
            // The check itself could not be made; not a word about the chat.
            m_lastDrain.reset();
            co_return Submission::queued();
        }
        // Marked like a refusal of the server, so that it is shown as refused and
        // later drains leave it to the user instead of meeting it again in silence.
        auto storing = storeFailed(message, note, generation, session);
        const std::optional<Submission> changed = co_await std::move(storing);
        if (changed)
            co_return *changed;
        co_return Submission::refused(ChatsFrame::accessDeniedMessage);
    }

    // The policy check suspended, so its success alone does not show that the same account is
    // still signed in.
    auto checking = sessionStillCurrent(generation, session);
    const bool current = co_await std::move(checking);
    if (!current || !self)
        co_return Submission::sessionChanged();
    auto storing = storeGuarded(message, generation, session);
    const bool stored = co_await std::move(storing);
    if (!stored || !self)
        co_return Submission::sessionChanged();
    // A window may have opened since the submission began. It is asked to send the message itself,
    // and stopping here keeps the two from sending it twice.
    if (m_registry.isOpen(message.chatId)) {
        m_registry.requestDrain(message.chatId);
        co_return Submission::queued();
    }
    if (isChatOpen(message.chatId))
        co_return Submission::queued();

    std::optional<PendingResult> result;
    std::exception_ptr failure;
    try {
        // The send may call this after the outbox is gone, so it holds a QPointer and then does
        // nothing.
        ChatPendingAPI::RemoveLocalFile remover = [self](const QString& path) {
            if (self)
                self->removeOutboxFile(path);
        };
        auto sending = m_api.pending.sendPending(message, &m_store, std::move(remover), TaskContext().binding(session),
                                                 m_chatList.sentConfirmation());
        result = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return Submission::sessionChanged();
    if (failure) {
        auto settling = afterFailedSend(std::move(message), failure, generation, session);
        co_return co_await std::move(settling);
    }
    auto rechecking = sessionStillCurrent(generation, session);
    const bool stillCurrent = co_await std::move(rechecking);
    if (!stillCurrent || !self)
        co_return Submission::sessionChanged();
    // Stored with a note, which makes drainChat skip the message from then on instead of meeting
    // the missing file at every drain.
    if (result->isFileGone()) {
        auto marking = storeFailed(message, OutboxNotes::lostFileText, generation, session);
        const std::optional<Submission> changed = co_await std::move(marking);
        if (changed)
            co_return *changed;
        co_return Submission::fileGone();
    }
    // The send wrote the answer in place of the pending message before it answered.
    co_return Submission::sent(*result->sentMessage());
}

QCoro::Task<ChatOutbox::Submission> ChatOutbox::afterFailedSend(ChatMessage message, std::exception_ptr failure,
                                                                 qint64 generation, APIRequestSession session)
{
    QPointer<ChatOutbox> self(this);
    auto checking = sessionStillCurrent(generation, session);
    const bool current = co_await std::move(checking);
    if (!current || !self)
        co_return Submission::sessionChanged();
    // A send can fail on this side after the server took the message. An accepted copy in the
    // store therefore counts as sent, and is looked for before the message is marked failed.
    auto looking = m_store.pendingRows().accepted(message);
    const std::optional<ChatMessage> copy = co_await std::move(looking);
    if (!self)
        co_return Submission::sessionChanged();
    if (copy)
        co_return Submission::sent(*copy);
    // No note means the failure was transient. The message is stored as failed all the same, but
    // without a note drainChat does not skip it, and the throttle is lifted below.
    const std::optional<QString> note = OutboxNotes::serverRefused(failure);
    auto storing = storeFailed(message, note, generation, session);
    const std::optional<Submission> changed = co_await std::move(storing);
    if (changed)
        co_return *changed;
    if (note)
        co_return Submission::refused(*note);
    if (self)
        m_lastDrain.reset();
    co_return Submission::queued();
}

// The answer is set only when the caller must stop: nullopt means go on, and callers pass a set
// value straight back.
QCoro::Task<std::optional<ChatOutbox::Submission>> ChatOutbox::storeFailed(ChatMessage message,
                                                                            std::optional<QString> note,
                                                                            qint64 generation,
                                                                            APIRequestSession session)
{
    message.status = ChatMessage::Status::failed;
    message.localFailureNote = std::move(note);
    auto storing = storeGuarded(std::move(message), generation, std::move(session));
    const bool stored = co_await std::move(storing);
    if (!stored)
        co_return Submission::sessionChanged();
    co_return std::nullopt;
}

QCoro::Task<bool> ChatOutbox::storeGuarded(ChatMessage message, qint64 generation, APIRequestSession session)
{
    ChatStore* store = &m_store;
    // Read before the message is moved into the closure below.
    const QString owner = message.senderId;
    auto body = [store, message = std::move(message)](Database& db,
                                                      const ChatStore::Expected& expected) -> std::pair<bool, bool> {
        // The account is checked inside the write itself, so it cannot change between an earlier
        // check and this row.
        if (!store->accountChecks(db, expected, ChatStore::OwnerCheck::relaxed))
            return {false, false};
        // As a plain upsert stores it: an answered message becomes its server copy.
        const ChatMessage stored =
            StoredMessageRow::keepingStoredReply(db, StoredMessageRow::acceptedCopy(db, message), std::nullopt);
        StoredMessageRow::writeMessageRow(db, stored, stored.chatId);
        return {true, true};
    };
    auto writing =
        m_store.guardedWrite<bool>(ChatStore::Expected(generation, owner, m_api.frame.commitFor(session)), std::move(body));
    try {
        const ChatStore::Guarded<bool> written = co_await std::move(writing);
        // False here means the guard refused the write, which callers treat as a changed session.
        co_return written.applied;
    } catch (const CancellationError&) {
        co_return false;
    } catch (const std::exception& e) {
        // The row stays as it was stored; the send goes on as after a plain upsert.
        qCWarning(lcChatOutbox) << "storing a queued message failed:" << e.what();
        co_return true;
    }
}

// An error becomes -1 so that callers need only compare numbers: with 3 captured, a failed reread
// differs and counts as a changed session.
QCoro::Task<qint64> ChatOutbox::generationNow()
{
    try {
        auto reading = m_store.sessionGeneration();
        co_return co_await std::move(reading);
    } catch (const std::exception&) {
        co_return -1;
    }
}

QCoro::Task<bool> ChatOutbox::sessionStillCurrent(qint64 generation, APIRequestSession session)
{
    QPointer<ChatOutbox> self(this);
    if (!m_isAuthenticated())
        co_return false;
    auto rereading = generationNow();
    const qint64 now = co_await std::move(rereading);
    if (!self)
        co_return false;
    // The sign-in is asked a second time because the user may have signed out while the generation
    // was being read.
    co_return m_isAuthenticated() && now == generation && sessionHolds(session);
}

bool ChatOutbox::sessionHolds(const APIRequestSession& session) const
{
    return m_api.frame.sessionScope() == session.scope && m_api.frame.isCurrent(session);
}

// An unknown user does not rule a message out; a known one that differs from the sender does. With
// neither the session's user nor the list's id known, a pending message with a sender passes.
bool ChatOutbox::ownMessage(const ChatMessage& message, const std::optional<QString>& sessionUser) const
{
    if (!message.isPending() || message.senderId.isEmpty() || !m_isAuthenticated())
        return false;
    if (sessionUser && *sessionUser != message.senderId)
        return false;
    const std::optional<QString> me = m_chatList.myId();
    return !me || *me == message.senderId;
}

void ChatOutbox::removeOutboxFile(const QString& path)
{
    m_store.outbox().dropOutboxFile(path);
}

void ChatOutbox::queuedMessageAvailable(ChatMessage message)
{
    // The task is not awaited; the coroutine runs on by itself and owns its copy of the message.
    announced(std::move(message));
}

QCoro::Task<void> ChatOutbox::announced(ChatMessage message)
{
    QPointer<ChatOutbox> self(this);
    auto loading = m_store.chatRows().loadChats();
    const std::vector<ChatSummary> chats = co_await std::move(loading);
    if (!self)
        co_return;
    // A message to a read-only chat or the system account starts no drain. A chat that is not in
    // the list does not stop it.
    for (const ChatSummary& chat : chats)
        if (chat.id == message.chatId && (chat.readOnly || chat.peerId == SystemAccount066::peerID))
            co_return;
    const std::optional<QString> cacheUser = m_api.frame.api().cache().currentUser();
    if (!ownMessage(message, cacheUser))
        co_return;
    // True means an open window has taken the request, so no drain is needed. Otherwise the drain
    // is forced, and during a running pass it becomes the rerun.
    if (m_registry.requestDrain(message.chatId))
        co_return;
    auto draining = drain(true);
    co_await std::move(draining);
}

} // namespace qelt
