/*
 * Decides which chats get their stored message window fetched ahead of time and runs those fetches
 * a few at a time. Requests come in through warm(), which asks the database about the newest chats
 * first, or directly through enqueue(). Both pass admission and then queue() and append(), and
 * pump() turns waiting requests into detached jobs whose end calls jobEnded() and so pump() again.
 * Work carries the value of m_epoch it began under; reset() raises it, so a coroutine that resumes
 * later finds itself outdated. A listener of chatSettled may delete the object, hence the QPointer
 * checks after awaits and emissions.
 */
#include "ChatInbox/ChatInboxPrefetch120.h"

#include "Api/CancellableSleep.h"
#include "Support/Error.h"
#include "Values/JSONValue.h"

#include <QtCore/QFuture>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QCoro/QCoroFuture>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>

namespace qelt {

Q_LOGGING_CATEGORY(lcInbox, "ru.soluvan.qelt.inbox")

QCoro::Task<void> SystemInboxClock120::sleep(double seconds, CancelToken cancel)
{
    // Cancellation is looked at on both sides of the wait: here so that a cancelled caller never
    // starts a timer, and after it so that a cancel during the sleep ends as CancellationError
    // rather than as a normal wake-up.
    if (cancel.isCancelled())
        throw CancellationError();
    // Rounding up keeps a tiny wait from becoming none: 0.0004 s is 0.4 ms and sleeps 1 ms. A
    // negative time, such as a deadline already past, counts as zero.
    auto sleeping = cancellableSleep(std::chrono::milliseconds(qint64(std::ceil(std::max(0.0, seconds) * 1000.0))),
                                     cancel);
    co_await std::move(sleeping);
    if (cancel.isCancelled())
        throw CancellationError();
}

ChatInboxPrefetch120::ChatInboxPrefetch120(ChatInboxNetwork120& network, ChatInboxDatabase120& database,
                                           ChatInboxClock120& clock, Owner owner, QObject* parent)
    : ChatInboxSync120(parent)
    , m_network(network)
    , m_database(database)
    , m_clock(clock)
    , m_owner(std::move(owner))
{
}

ChatInboxSyncFactory120 ChatInboxPrefetch120::factory(ChatInboxNetwork120& network, ChatInboxDatabase120& database,
                                                      ChatInboxClock120& clock)
{
    // The returned function may be called long after this one has returned, so it captures
    // pointers to the ports, not references to the parameters. The ports have to live as long as
    // the function may be called.
    ChatInboxNetwork120* n = &network;
    ChatInboxDatabase120* d = &database;
    ChatInboxClock120* c = &clock;
    return [n, d, c](ChatListOwner owner) -> std::unique_ptr<ChatInboxSync120> {
        return std::make_unique<ChatInboxPrefetch120>(*n, *d, *c, std::move(owner));
    };
}

ChatInboxPrefetch120::~ChatInboxPrefetch120()
{
    // Jobs hold only a QPointer to this object, so cancelling their tokens is all that is needed
    // to make them wind down. The promise is finished as well, or a coroutine suspended in
    // settle() would never resume.
    for (const Running& running : std::as_const(m_running))
        running.cancel.cancel();
    if (m_change)
        std::exchange(m_change, nullptr)->finish();
}

QString ChatInboxPrefetch120::summaryStamp(const ChatSummary& chat)
{
    // The order and number of fields are fixed, and a missing one still takes its place as an
    // empty text. A chat with only the text "hi" gives an empty field, "hi" and three empty
    // fields, so the same word as a sender id yields another stamp. A missing value and an empty
    // one give the same stamp.
    const QStringList fields{
        chat.lastAt ? ISODate::string(*chat.lastAt) : QString(),
        chat.lastText.value_or(QString()),
        chat.lastSenderId.value_or(QString()),
        chat.lastKind.value_or(QString()),
        chat.clearedAt ? ISODate::string(*chat.clearedAt) : QString(),
    };
    return fields.join(QChar(0x1F));
}

bool ChatInboxPrefetch120::isWarmableId(const QString& chatId)
{
    // Only ASCII passes, so the length in UTF-16 units is the length in UTF-8 bytes.
    if (chatId.isEmpty() || chatId.size() > maxIdBytes)
        return false;
    return std::all_of(chatId.begin(), chatId.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    });
}

bool ChatInboxPrefetch120::isAdmissible(const Request& request, const CancelToken& cancel) const
{
    // The checks go from the request's own epoch to who is signed in now and which session is
    // current. They are made again when a request is taken from the queue, since it may have
    // waited across a change of account.
    if (request.epoch != m_epoch)
        return false;
    const std::optional<QString> owner = m_owner ? m_owner() : std::nullopt;
    if (!owner || *owner != request.owner || request.owner.isEmpty())
        return false;
    // A session that names no user passes here; only one that names somebody else is refused.
    if (request.session.scope.user && *request.session.scope.user != request.owner)
        return false;
    if (!m_network.isCurrent(request.session))
        return false;
    // The account generation is held by the database itself: every write of a job
    // carries the generation read when the job began and is refused once it moved.
    return !cancel.isCancelled();
}

bool ChatInboxPrefetch120::isQueued(const QString& chatId) const
{
    // A chat counts as queued in three places: waiting for a job, waiting for the stored-target
    // look-up, or waiting for a cover check. Chats a warm-up pass has still to look at are not
    // included; settle() asks for those separately.
    return pendingIndex(chatId) >= 0 || m_checking.contains(chatId) || m_covering.contains(chatId);
}

std::optional<Date> ChatInboxPrefetch120::retryAfter(const QString& chatId) const
{
    const auto it = m_retryAfter.constFind(chatId);
    if (it == m_retryAfter.constEnd())
        return std::nullopt;
    return *it;
}

int ChatInboxPrefetch120::pendingIndex(const QString& chatId) const
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [&](const Request& r) { return r.chatId == chatId; });
    return it == m_pending.end() ? -1 : int(it - m_pending.begin());
}

void ChatInboxPrefetch120::place(Request request, int at)
{
    // The position is clamped because the queue may have become shorter than the caller's index;
    // anything past the end means the last place.
    at = std::clamp(at, 0, int(m_pending.size()));
    m_pending.insert(m_pending.begin() + at, std::move(request));
}

void ChatInboxPrefetch120::wakeWaiters()
{
    // The member is emptied before the promise is finished, so a waiter that finds its chat still
    // busy makes a new promise instead of awaiting the finished one.
    if (m_change)
        std::exchange(m_change, nullptr)->finish();
}

void ChatInboxPrefetch120::settled(const QString& chatId)
{
    // Waiters are woken before the signal because a slot may delete this object. Nothing here may
    // touch a member after the emission.
    wakeWaiters();
    Q_EMIT chatSettled(chatId);
}

void ChatInboxPrefetch120::warmedOne(const QString& chatId)
{
    // Counts down one hold on the chat. With two passes over the same chat the first call takes 2
    // to 1 and leaves the entry, the second removes it. An unknown chat is ignored, though waiters
    // are still woken to look again.
    const auto it = m_warming.find(chatId);
    if (it != m_warming.end() && --*it <= 0)
        m_warming.erase(it);
    wakeWaiters();
}

void ChatInboxPrefetch120::warm(const std::vector<ChatSummary>& all, std::optional<APIRequestSession> expectedSession)
{
    const APIRequestSession session = expectedSession ? *expectedSession : m_network.requestSession();
    const std::optional<QString> owner = m_owner ? m_owner() : std::nullopt;
    if (!owner || !m_network.isCurrent(session))
        return;
    // The newest chats, equal times in list order; skipped chats are not replaced by later
    // ones. Positions are sorted rather than rows, and only the kept rows are copied.
    const Date distantPast = Date::fromMicroseconds(std::numeric_limits<qint64>::min());
    std::vector<std::size_t> order(all.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // With 12 chats only the 8 newest are kept; if one of these has an id that cannot be warmed, 7
    // are looked at and the ninth does not move up.
    const std::size_t kept = std::min(all.size(), std::size_t(maxChats));
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(kept), order.end(),
                      [&](std::size_t a, std::size_t b) {
                          // A chat without a last activity is given the earliest possible time, so
                          // it comes after those that have one.
                          const Date at = all[a].lastAt.value_or(distantPast);
                          const Date bt = all[b].lastAt.value_or(distantPast);
                          // The position breaks ties because partial_sort does not keep the order
                          // of equal elements by itself.
                          return at > bt || (at == bt && a < b);
                      });
    std::vector<ChatSummary> chats;
    chats.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i)
        chats.push_back(all[order[i]]);
    // Until the pass has looked at a chat, a settle of it waits: the chat may yet be queued.
    for (const ChatSummary& chat : chats)
        if (isWarmableId(chat.id))
            ++m_warming[chat.id];
    // The pass is not awaited. It owns its chats, session and owner by value, since it goes on
    // after this call and its arguments are gone.
    warmPass(std::move(chats), session, *owner, m_epoch);
}

QCoro::Task<void> ChatInboxPrefetch120::warmPass(std::vector<ChatSummary> chats, APIRequestSession session,
                                                 QString owner, quint64 epoch)
{
    QPointer<ChatInboxPrefetch120> self(this);
    for (const ChatSummary& chat : chats) {
        if (!isWarmableId(chat.id))
            continue;
        const QString stamp = summaryStamp(chat);
        bool fresh = false;
        try {
            // The stamp goes along with the question, so the database can weigh the window against
            // the activity the list shows now as well as against its age.
            auto asking = m_database.isInboxWindowFresh120(chat.id, m_clock.now(), stamp, freshness);
            fresh = co_await std::move(asking);
        } catch (const std::exception& e) {
            // A failed read leaves fresh at false, so the chat is still queued: fetching once too
            // often is preferred over leaving it out.
            qCDebug(lcInbox) << "freshness read failed:" << e.what();
        }
        // A reset forgot this pass's chats along with its epoch.
        if (!self || epoch != m_epoch)
            co_return;
        // The comparison is strict, so a chat whose retry time is exactly now is taken again. The
        // time is looked up after the await because a job may have failed meanwhile.
        const auto retry = m_retryAfter.constFind(chat.id);
        if (!fresh && !(retry != m_retryAfter.constEnd() && *retry > m_clock.now())) {
            // Admission looks at the owner and the session again.
            enqueue(PushTarget076{chat.id, std::nullopt}, owner, session, stamp, false);
            if (!self || epoch != m_epoch)
                co_return;
        }
        // The hold is given up only after enqueue() has had its turn. In the other order settle()
        // could see the chat as idle in the moment between being looked at and being queued.
        warmedOne(chat.id);
    }
}

bool ChatInboxPrefetch120::enqueue(const PushTarget076& target, const QString& owner,
                                   const APIRequestSession& expectedSession, std::optional<QString> stamp,
                                   bool priority)
{
    // The generation stays at -1 here, and the epoch is the one of this moment, which ties the
    // request to the work that the next reset() forgets.
    Request request{target.chatId, owner, expectedSession, -1, m_epoch, std::move(stamp), target.messageId, priority};
    if (!isAdmissible(request))
        return false;

    // A message a fresh stored window already holds needs no place at all. The database
    // answers off this thread, so the target waits for the answer outside the queue,
    // taking no place and displacing nothing meanwhile.
    if (request.messageId && !isRunning(request.chatId) && pendingIndex(request.chatId) < 0
        && !m_checking.contains(request.chatId)) {
        // Room is judged now so that a request with no chance is refused at once. It is judged
        // again in append(), as the queue may have filled up while the database was answering.
        if (!hasRoomFor(request))
            return false;
        // The entry has to exist before the look-up starts, because the look-up runs at once up to
        // its first suspension and removes the entry when it is through. A second target for the
        // chat finds it and goes straight to queue().
        m_checking.insert(request.chatId, request);
        lookUpTarget(std::move(request));
        return true;
    }
    return queue(std::move(request));
}

bool ChatInboxPrefetch120::hasRoomFor(const Request& request) const
{
    // Chats are counted, not requests, because a chat may run and wait at the same time. With 7
    // waiting and 2 running, one of them in both, 8 chats are held and a ninth finds no free
    // place.
    QSet<QString> held;
    for (const Request& r : m_pending)
        held.insert(r.chatId);
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it)
        held.insert(it.key());
    if (held.size() < maxChats || held.contains(request.chatId))
        return true;
    if (!request.priority)
        return false;
    // Only a waiting warm-up of a chat that is not also running can give way. Dropping the waiting
    // request of a running chat would free no place. append() looks for its victim by the same
    // rule.
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [&](const Request& r) { return !r.priority && !m_running.contains(r.chatId); });
}

QCoro::Task<void> ChatInboxPrefetch120::lookUpTarget(Request request)
{
    QPointer<ChatInboxPrefetch120> self(this);
    // The port is reached through a local reference because this object may be gone after an
    // await, while the ports outlive it.
    ChatInboxDatabase120& database = m_database;
    bool stored = false;
    try {
        auto asking = database.isInboxWindowFresh120(request.chatId, m_clock.now(), std::nullopt, freshness);
        const bool fresh = co_await std::move(asking);
        if (fresh && self && request.epoch == m_epoch) {
            auto loading = database.loadMessages(request.chatId, targetLookup);
            const std::vector<ChatMessage> messages = co_await std::move(loading);
            stored = std::any_of(messages.begin(), messages.end(),
                                 [&](const ChatMessage& m) { return m.id == *request.messageId; });
        }
    } catch (const std::exception& e) {
        // An error leaves stored at false, so the target goes on to the queue and is fetched.
        qCDebug(lcInbox) << "looking up a target failed:" << e.what();
    }
    // A reset forgot the target along with its epoch.
    if (!self || request.epoch != m_epoch)
        co_return;
    // The entry is removed before anything is reported, otherwise a waiter woken by settled()
    // would still find the chat queued.
    m_checking.remove(request.chatId);
    if (stored || !isAdmissible(request)) {
        settled(request.chatId);
        co_return;
    }
    // A newer request of the chat was queued meanwhile: it stands, with this one's priority.
    if (const int at = pendingIndex(request.chatId); at >= 0) {
        lendPriority(at, request.priority);
        co_return;
    }
    // The id is copied first because the request is moved away. Nothing is reported when queue()
    // accepts it: the job's end will settle the chat. A refusal ends the matter here, so the
    // waiters are told.
    const QString chatId = request.chatId;
    if (!queue(std::move(request)) && self)
        settled(chatId);
}

void ChatInboxPrefetch120::lendPriority(int at, bool priority)
{
    // Priority is only ever raised. The waiting request keeps its own stamp and message and moves
    // to the front: with A, B, C waiting and C raised, the order becomes C, A, B. The index must
    // be one just found by pendingIndex().
    if (!priority || m_pending[std::size_t(at)].priority)
        return;
    Request waiting = m_pending[std::size_t(at)];
    waiting.priority = true;
    m_pending.erase(m_pending.begin() + at);
    place(std::move(waiting), 0);
}

QCoro::Task<void> ChatInboxPrefetch120::checkCover(Request request, Revision jobRevision)
{
    QPointer<ChatInboxPrefetch120> self(this);
    std::optional<QString> revision;
    try {
        auto reading = m_database.inboxRevision120(request.chatId);
        revision = co_await std::move(reading);
    } catch (const std::exception& e) {
        qCDebug(lcInbox) << "reading an inbox revision failed:" << e.what();
    }
    // A reset forgot the request along with its epoch.
    if (!self || request.epoch != m_epoch)
        co_return;
    const QString chatId = request.chatId;
    // Several requests may be under check for one chat, so the entry goes only with the last of
    // them; until then isQueued() stays true.
    if (const auto it = m_covering.find(chatId); it != m_covering.end() && --*it <= 0)
        m_covering.erase(it);
    // The job's revision as it stands when the answer comes: the database answers in
    // order, so a ticket the job took before this read is already recorded.
    if (revision == *jobRevision || !isAdmissible(request)) {
        settled(chatId);
        co_return;
    }
    // The chat changed since the job began: the request waits for the job to end.
    if (const int at = pendingIndex(chatId); at >= 0) {
        lendPriority(at, request.priority);
        co_return;
    }
    // This calls append() and not queue(), which would find the same running job and begin another
    // cover check.
    if (!append(std::move(request)) && self)
        settled(chatId);
}

bool ChatInboxPrefetch120::queue(Request request)
{
    // The newer request replaces the waiting one, so its stamp and message win, but a priority
    // already granted is kept. Without priority it stays at the old index; with it, it goes to the
    // front.
    if (const int at = pendingIndex(request.chatId); at >= 0) {
        request.priority = request.priority || m_pending[std::size_t(at)].priority;
        m_pending.erase(m_pending.begin() + at);
        const bool front = request.priority;
        place(std::move(request), front ? 0 : at);
        return true;
    }

    if (const auto running = m_running.find(request.chatId); running != m_running.end()) {
        const Request& active = running->request;
        // A request that names no message or no stamp asks for nothing beyond what the job does.
        // If the job fetches for message m1 and the request names m2, it is appended and waits for
        // the job to end.
        const bool sameMessage = !request.messageId || request.messageId == active.messageId;
        const bool sameStamp = !request.stamp || request.stamp == active.stamp;
        if (sameMessage && sameStamp) {
            // Counted before the check starts, since checkCover() counts down again and may do so
            // without suspending.
            ++m_covering[request.chatId];
            const Revision revision = running->revision;
            checkCover(std::move(request), revision);
            return true;
        }
    }
    return append(std::move(request));
}

bool ChatInboxPrefetch120::append(Request request)
{
    QSet<QString> held;
    for (const Request& r : m_pending)
        held.insert(r.chatId);
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it)
        held.insert(it.key());
    if (held.size() >= maxChats && !held.contains(request.chatId)) {
        if (!request.priority)
            return false;
        int victim = -1;
        // The search runs from the back, so the warm-up that would have been started last is the
        // one given up. Priority requests are never displaced.
        for (int i = int(m_pending.size()) - 1; i >= 0; --i) {
            const Request& r = m_pending[std::size_t(i)];
            if (!r.priority && !m_running.contains(r.chatId)) {
                victim = i;
                break;
            }
        }
        if (victim < 0)
            return false;
        const QString displaced = m_pending[std::size_t(victim)].chatId;
        m_pending.erase(m_pending.begin() + victim);
        // A waiter may react at once, even by dropping the prefetcher.
        QPointer<ChatInboxPrefetch120> self(this);
        settled(displaced);
        if (!self)
            return false;
    }

    // A priority request goes before everything waiting, including earlier priority ones; a
    // warm-up goes to the end.
    const bool front = request.priority;
    place(std::move(request), front ? 0 : int(m_pending.size()));
    pump();
    return true;
}

void ChatInboxPrefetch120::pump()
{
    // A job that ends without suspending calls back in here; the outer pass goes on.
    if (m_pumping)
        return;
    m_pumping = true;
    QPointer<ChatInboxPrefetch120> self(this);
    while (self && m_running.size() < maxConcurrent) {
        // Takes the first request whose chat has no job. One whose chat is running is passed over
        // and keeps its place, which holds each chat to one job at a time.
        const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                     [&](const Request& r) { return !m_running.contains(r.chatId); });
        if (it == m_pending.end())
            break;
        Request request = *it;
        m_pending.erase(it);
        if (!isAdmissible(request)) {
            settled(request.chatId);
            continue;
        }
        CancelToken cancel;
        // Starts empty and is shared between the job and the cover checks, so a check reads what
        // the job has written by the time its own answer comes.
        const Revision revision = std::make_shared<std::optional<QString>>();
        // Registered before the job starts: a job that ends without suspending calls jobEnded(),
        // which looks for this entry.
        m_running.insert(request.chatId, Running{request, cancel, revision});
        runJob(self, std::move(request), cancel, revision);
    }
    if (self)
        m_pumping = false;
}

QCoro::Task<void> ChatInboxPrefetch120::runJob(QPointer<ChatInboxPrefetch120> self, Request request,
                                               CancelToken cancel, Revision revision)
{
    if (!self)
        co_return;
    try {
        // An exception ends the job but not the bookkeeping. jobEnded() still has to run, or the
        // chat would hold its slot until a reset.
        auto running = self->run(request, cancel, std::move(revision));
        co_await std::move(running);
    } catch (const std::exception& e) {
        qCDebug(lcInbox) << "an inbox job ended early:" << e.what();
    }
    if (self)
        self->jobEnded(request);
}

void ChatInboxPrefetch120::jobEnded(const Request& request)
{
    // A reset has already forgotten the job.
    if (request.epoch != m_epoch)
        return;
    const auto it = m_running.find(request.chatId);
    if (it == m_running.end())
        return;
    // The slot is freed first, so pump() can start a waiting request of this very chat. Waiters
    // are told last and then see that follow-up job as running instead of an idle chat.
    m_running.erase(it);
    QPointer<ChatInboxPrefetch120> self(this);
    pump();
    if (self)
        settled(request.chatId);
}

QCoro::Task<bool> ChatInboxPrefetch120::hasFreshWindow(QString chatId)
{
    // Looked at before and after the read, because a window that was fresh when asked about may be
    // under change by the time the answer arrives.
    if (isRunning(chatId) || isQueued(chatId))
        co_return false;
    QPointer<ChatInboxPrefetch120> self(this);
    bool fresh = false;
    try {
        auto asking = m_database.isInboxWindowFresh120(chatId, m_clock.now(), std::nullopt, freshness);
        fresh = co_await std::move(asking);
    } catch (const std::exception& e) {
        qCDebug(lcInbox) << "freshness read failed:" << e.what();
    }
    // Work queued meanwhile is about to change the window.
    if (!self || isRunning(chatId) || isQueued(chatId))
        co_return false;
    co_return fresh;
}

QCoro::Task<void> ChatInboxPrefetch120::settle(std::optional<QString> chatId)
{
    QPointer<ChatInboxPrefetch120> self(this);
    // The promise is shared by the waiters and finished on a change of any chat, so a wake-up
    // proves nothing and the condition is tested again.
    while (self) {
        const bool busy = chatId ? (isRunning(*chatId) || isQueued(*chatId) || m_warming.contains(*chatId))
                                 : (!m_running.isEmpty() || !m_warming.isEmpty() || !m_covering.isEmpty());
        if (!busy)
            co_return;
        if (!m_change) {
            m_change = std::make_shared<QPromise<void>>();
            m_change->start();
        }
        // The future is taken into a local because wakeWaiters() lets go of the promise during the
        // await.
        QFuture<void> change = m_change->future();
        co_await change;
    }
}

void ChatInboxPrefetch120::reset()
{
    // Raised before anything else, so whatever resumes from here on sees that it is outdated. A
    // cancelled job may still be winding down while new ones start; jobEnded() ignores it by its
    // epoch.
    ++m_epoch;
    // A set, so a chat that both runs and waits is settled once. The containers are emptied before
    // the first signal, and listeners see no leftover work.
    QSet<QString> touched;
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
        it->cancel.cancel();
        touched.insert(it.key());
    }
    for (const Request& r : m_pending)
        touched.insert(r.chatId);
    m_running.clear();
    m_pending.clear();
    m_states.clear();
    m_retryAfter.clear();
    m_warming.clear();
    for (auto it = m_checking.cbegin(); it != m_checking.cend(); ++it)
        touched.insert(it.key());
    m_checking.clear();
    for (auto it = m_covering.cbegin(); it != m_covering.cend(); ++it)
        touched.insert(it.key());
    m_covering.clear();
    QPointer<ChatInboxPrefetch120> self(this);
    for (const QString& chatId : std::as_const(touched)) {
        settled(chatId);
        if (!self)
            return;
    }
    // Needed when touched is empty, as when only a warm-up pass was under way: no settled() call
    // has then woken the waiters.
    if (m_change)
        std::exchange(m_change, nullptr)->finish();
}

} // namespace qelt
