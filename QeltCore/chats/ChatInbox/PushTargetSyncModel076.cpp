/*
 * Fetches the chats named by push targets and publishes what was stored, one chat at a time. The
 * public calls only record what is wanted in m_targets, m_pending and m_again and start a worker
 * if none is there; drain() then takes the chats in order and gives each to run(). A run reads the
 * local state, tries the single message where possible, and otherwise walks back through pages.
 * Each run compares itself with the present through Run::current() after awaits and emissions:
 * reset() outdates it by the epoch, invalidate() by the chat's revision. The outcome is kept per
 * chat in m_states.
 */
#include "ChatInbox/PushTargetSyncModel076.h"

#include "Api/APIError.h"
#include "Api/APIErrorCases.h"
#include "ChatInbox/ChatInboxPrefetch120.h"
#include "Support/Error.h"
#include "Values/JSONValue.h"

#include <QtCore/QFuture>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QCoro/QCoroFuture>

#include <algorithm>

namespace qelt {

Q_LOGGING_CATEGORY(lcPushTargets, "ru.soluvan.qelt.pushtargets")

QString rawValue(PushTargetTiming076::Stage stage)
{
    switch (stage) {
    case PushTargetTiming076::Stage::routed: return QStringLiteral("routed");
    case PushTargetTiming076::Stage::local: return QStringLiteral("local");
    case PushTargetTiming076::Stage::http: return QStringLiteral("http");
    case PushTargetTiming076::Stage::published: return QStringLiteral("published");
    case PushTargetTiming076::Stage::targetVerified: return QStringLiteral("targetVerified");
    case PushTargetTiming076::Stage::finished: return QStringLiteral("finished");
    }
    return {};
}

std::optional<PushTargetTiming076::Stage> stageFromRawValue(QStringView text)
{
    // Reading goes through rawValue(), so both directions share one table and a stage's text has
    // to be changed in one place only. Unknown text gives none.
    for (PushTargetTiming076::Stage stage : PushTargetTiming076::allStages) {
        if (rawValue(stage) == text)
            return stage;
    }
    return std::nullopt;
}

namespace {

using Stage = PushTargetTiming076::Stage;
using Status = PushTargetStatus076;

// What ends a single-message fetch for good instead of falling back to the pages.
bool endsSingleFetch(const std::exception_ptr& error)
{
    // A refused sign-in, an invalid answer or a cancellation would not be helped by asking for
    // pages. A 404 or a failure without an HTTP status gives false, and the run goes on with
    // fetchPages().
    const std::optional<qint64> status = httpStatusOf(error);
    return status == 401 || status == 403 || status == 502 || isCancellation(error);
}

std::exception_ptr malformed()
{
    // An answer that breaks the paging rules is given the form of a 502, so fail() reports it as
    // invalidResponse just like one from the server.
    return std::make_exception_ptr(APIError::http(502, JSONValue()));
}

bool sameServing(const APIRequestSession& a, const APIRequestSession& b)
{
    return a == b;
}

} // namespace

// One run's frame: what it was started under, and the checks that compare it to now.
struct PushTargetSyncModel076::Run {
    QPointer<PushTargetSyncModel076> self;
    QString chatId;
    Request request;
    // Copied from the model when the run starts; reset() raises the model's value and thereby ends
    // the run.
    quint64 epoch = 0;
    CancelToken cancel;
    // The chat's count of invalidations at the start. A chat without an entry counts as 0, so the
    // first invalidate() takes it to 1 and outdates the run.
    quint64 revision = 0;
    double startedAt = 0;
    // Up to where the stored history is taken as known: the recorded gap boundary, or else the
    // time of the newest stored message that is not local. None when nothing is stored.
    std::optional<Date> floor;
    bool hadGap = false;

    bool current() const
    {
        // The model is tested first because the remaining checks read its members. Callers ask
        // again after each await and after each signal or callback, since a listener may reset or
        // delete the model.
        if (!self || self->m_epoch != epoch)
            return false;
        if (self->m_owner() != std::optional<QString>(request.owner))
            return false;
        if (!self->m_network.isCurrent(request.session) || cancel.isCancelled())
            return false;
        const auto it = self->m_revisions.find(chatId);
        return (it == self->m_revisions.end() ? 0 : it->second) == revision;
    }
    void timing(Stage stage, int count) const
    {
        // Uptime is in seconds and the report in milliseconds: started at 12.5 and now at 12.75
        // gives 250.
        if (self && self->onTiming)
            self->onTiming(PushTargetTiming076{stage, (self->m_clock.uptime() - startedAt) * 1000.0, count});
    }
    // This and commit() use the model without testing it, so they may be called only right after
    // current() was true.
    void status(Status value) const { self->setStatus(chatId, value); }
    CapturedAuthCommit084 commit() const { return self->m_network.commitCapture(request.session); }
};

PushTargetSyncModel076::PushTargetSyncModel076(ChatInboxNetwork120& network, ChatInboxDatabase120& database,
                                               ChatInboxClock120& clock, ChatListOwner owner,
                                               std::optional<PushTargetReadiness076> readiness, QObject* parent)
    : QObject(parent), m_network(network), m_database(database), m_clock(clock), m_owner(std::move(owner)),
      m_readiness(std::move(readiness))
{
}

PushTargetSyncModel076::~PushTargetSyncModel076()
{
    // Only the token is cancelled here. The promise is finished by the guard inside drain() when
    // that coroutine ends.
    if (m_worker)
        m_worker->cancel.cancel();
}

bool PushTargetSyncModel076::receive(const PushTarget076& target, const QString& owner)
{
    // The session is taken once and both checked and stored, so the request cannot end up under a
    // session other than the one examined.
    const APIRequestSession session = m_network.requestSession();
    const std::optional<QString> now = m_owner();
    if (!now || *now != owner || owner.isEmpty())
        return false;
    if (!m_network.isCurrent(session))
        return false;
    if (session.scope.user && *session.scope.user != owner)
        return false;
    // The ids become path segments of the requests; a target built by hand is held to
    // the same rule as one read from a payload.
    if (!PushTarget076::validated(target.chatId, target.messageId))
        return false;

    // A chat already tracked never needs room. For a new one, the first chat in the map's order
    // that may be dropped gives way, together with its revision and status.
    if (!m_targets.count(target.chatId) && int(m_targets.size()) >= maxChats) {
        auto evictable = std::find_if(m_targets.begin(), m_targets.end(),
                                      [this](const auto& entry) { return isEvictable(entry.first); });
        if (evictable == m_targets.end()) {
            // A refusal is logged once per chat until the next reset(), so repeated pushes to a
            // busy model do not fill the log.
            if (!m_refusedLogged.contains(target.chatId)) {
                m_refusedLogged.insert(target.chatId);
                qCInfo(lcPushTargets) << "push target refused: every tracked chat is busy";
            }
            return false;
        }
        const QString evicted = evictable->first;
        m_targets.erase(evictable);
        m_revisions.erase(evicted);
        if (m_states.remove(evicted))
            Q_EMIT statesChanged();
    }

    std::optional<APIRequestSession> previous;
    // The old session has to be read before the next step overwrites the entry.
    if (const auto it = m_targets.find(target.chatId); it != m_targets.end())
        previous = it->second.session;
    // The new request has no generation yet, so drain() gives it the one read at its next run.
    m_targets[target.chatId] = Request{target, owner, session, std::nullopt};
    // A run already fetching exactly this target under the same session serves the repeat. If it
    // is after m1 and the new target names m2, the chat is queued and runs once more afterwards.
    const bool served = m_running && *m_running == target && previous && sameServing(*previous, session);
    if (!served)
        queue(target.chatId);
    // Started last because drain() begins working inside this call and has to find the target and
    // the queue complete.
    if (!m_worker)
        startWorker();
    return true;
}

bool PushTargetSyncModel076::isEvictable(const QString& chatId) const
{
    // A waiting or running chat has to stay, and so does one that is retryable or has a gap, as
    // reconnect() will want it again. Any other outcome, or none yet, lets the chat go.
    if (m_pending.contains(chatId) || (m_running && m_running->chatId == chatId))
        return false;
    const auto it = m_states.constFind(chatId);
    return it == m_states.constEnd() || (*it != Status::retryable && *it != Status::historyGap);
}

void PushTargetSyncModel076::queue(const QString& chatId)
{
    // A chat waits at most once and keeps its first place; asking again does not move it.
    if (!m_pending.contains(chatId))
        m_pending.append(chatId);
}

void PushTargetSyncModel076::reconnect()
{
    for (const auto& [chatId, request] : m_targets) {
        // Only these two outcomes are tried again on a new connection. A denied, unresolved or
        // invalid one stays until a new target, a message or an invalidation queues the chat.
        const auto it = m_states.constFind(chatId);
        if (it != m_states.constEnd() && (*it == Status::retryable || *it == Status::historyGap))
            queue(chatId);
    }
    if (!m_worker && !m_pending.isEmpty())
        startWorker();
}

void PushTargetSyncModel076::invalidate(const QString& chatId)
{
    if (!m_targets.count(chatId))
        return;
    // Raising the revision makes a run in progress stop at its next check, and the chat is queued
    // for a new one. That run also covers a pending "again" mark, which is therefore dropped.
    ++m_revisions[chatId];
    m_again.remove(chatId);
    queue(chatId);
    if (!m_worker)
        startWorker();
}

void PushTargetSyncModel076::messageArrived(const QString& chatId)
{
    if (!m_targets.count(chatId))
        return;
    // The run in progress goes on; what arrived meanwhile is fetched by one more run.
    if (m_running && m_running->chatId == chatId && !m_pending.contains(chatId)) {
        // Unlike invalidate(), this leaves the revision alone, so the current run may finish. Many
        // messages during one run leave one mark, hence one further run.
        m_again.insert(chatId);
        return;
    }
    queue(chatId);
    if (!m_worker)
        startWorker();
}

void PushTargetSyncModel076::reset()
{
    // Raised first, so a drain() that resumes later leaves the members of the new epoch alone,
    // including a worker started in the meantime.
    ++m_epoch;
    if (m_worker) {
        m_worker->cancel.cancel();
        // Finished here so that settle() need not wait until the cancelled worker has wound down.
        // The guard in drain() tests for this and does not finish it twice.
        if (!m_worker->done->future().isFinished())
            m_worker->done->finish();
        m_worker.reset();
    }
    m_running.reset();
    m_targets.clear();
    m_pending.clear();
    m_again.clear();
    m_revisions.clear();
    m_refusedLogged.clear();
    // The signal comes last, when all members are already empty; a listener may call receive()
    // again at once.
    if (!m_states.isEmpty()) {
        m_states.clear();
        Q_EMIT statesChanged();
    }
}

QCoro::Task<void> PushTargetSyncModel076::settle()
{
    QPointer<PushTargetSyncModel076> self(this);
    // A loop, because another worker may have been started by the time this coroutine resumes.
    while (self && self->m_worker) {
        QFuture<void> done = self->m_worker->done->future();
        co_await done;
    }
}

void PushTargetSyncModel076::setStatus(const QString& chatId, Status status)
{
    const auto it = m_states.constFind(chatId);
    // An unchanged status sends no signal, so listeners are not made to redraw for a repeat.
    if (it != m_states.constEnd() && *it == status)
        return;
    m_states.insert(chatId, status);
    Q_EMIT statesChanged();
}

void PushTargetSyncModel076::startWorker()
{
    Worker worker{CancelToken(), std::make_shared<QPromise<void>>()};
    worker.done->start();
    // Stored before drain() is called: it may reach its end without suspending, and then it clears
    // this member itself.
    m_worker = worker;
    // Runs up to its first await at once; the caller's state is complete by then.
    drain(QPointer<PushTargetSyncModel076>(this), m_epoch, worker.cancel, worker.done);
}

QCoro::Task<void> PushTargetSyncModel076::drain(QPointer<PushTargetSyncModel076> self, quint64 epoch,
                                                CancelToken cancel, std::shared_ptr<QPromise<void>> done)
{
    // Finishes the promise on whatever way the coroutine ends, an exception included. On the
    // normal way m_worker is cleared first, so settle() wakes to find no worker.
    struct Finish {
        std::shared_ptr<QPromise<void>> done;
        ~Finish()
        {
            if (!done->future().isFinished())
                done->finish();
        }
    } finish{done};

    while (self && self->m_epoch == epoch && !cancel.isCancelled() && !self->m_pending.isEmpty()) {
        // Taken out before the run, so a request arriving during the run can queue the chat again.
        const QString chatId = self->m_pending.takeFirst();
        const auto it = self->m_targets.find(chatId);
        if (it == self->m_targets.end())
            continue;
        Request request = it->second;
        if (self->m_owner() != std::optional<QString>(request.owner) || !self->m_network.isCurrent(request.session))
            continue;
        // The generation is read before each run and later goes along with the writes, which lets
        // the store tell a write of an earlier account state.
        auto reading = self->m_database.sessionGeneration();
        const qint64 generation = co_await std::move(reading);
        if (!self || self->m_epoch != epoch)
            break;
        // The entry is looked up anew because it may have been dropped or replaced during the
        // await. If the session changed, the receive() that replaced it has already queued the
        // chat again, so skipping loses nothing.
        const auto again = self->m_targets.find(chatId);
        if (again == self->m_targets.end() || !(again->second.session == request.session))
            continue;
        // The first run of a request takes the generation of now; later runs must find it.
        if (!again->second.generation)
            again->second.generation = generation;
        // None read (-1) matches none read: the store's account checks judge the write.
        if (*again->second.generation != generation)
            continue;
        // Takes the entry as it is now, with its generation and with a newer target that may have
        // come in under the same session.
        request = again->second;

        // From here until the run ends, receive() and messageArrived() can tell that this chat is
        // being served.
        self->m_running = request.target;
        auto running = run(self, chatId, request, epoch, cancel);
        co_await std::move(running);
        if (!self || self->m_epoch != epoch)
            break;
        self->m_running.reset();
        // Done after m_running is cleared, so what arrived during the run becomes an ordinary
        // waiting chat.
        if (self->m_again.remove(chatId))
            self->queue(chatId);
    }
    // A worker of an older epoch must not clear the member, which may by now belong to its
    // successor.
    if (self && self->m_epoch == epoch)
        self->m_worker.reset();
}

QCoro::Task<void> PushTargetSyncModel076::run(QPointer<PushTargetSyncModel076> self, QString chatId, Request request,
                                              quint64 epoch, CancelToken cancel)
{
    Run r;
    r.self = self;
    r.chatId = chatId;
    r.request = std::move(request);
    r.epoch = epoch;
    r.cancel = cancel;
    {
        const auto it = self->m_revisions.find(chatId);
        r.revision = it == self->m_revisions.end() ? 0 : it->second;
    }
    r.startedAt = self->m_clock.uptime();

    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block. The fetches below do the same.
    std::exception_ptr localFailure;
    try {
        if (!r.current())
            co_return;
        r.status(Status::loading);
        r.timing(Stage::routed, 0);
        if (!r.current())
            co_return;
        auto loading = r.self->m_database.loadMessages(chatId, localLimit);
        const std::vector<ChatMessage> stored = co_await std::move(loading);
        if (!r.current())
            co_return;
        r.timing(Stage::local, int(stored.size()));
        if (!r.current())
            co_return;
        auto readingBoundary = r.self->m_database.gapBoundary(chatId);
        r.floor = co_await std::move(readingBoundary);
        if (!r.current())
            co_return;
        // Without a recorded boundary the newest message from the server serves as floor: with
        // 10:00 and 10:05 stored and a local one at 10:06, it is 10:05.
        if (!r.floor) {
            for (const ChatMessage& m : stored) {
                if (!m.isLocal() && (!r.floor || m.createdAt > *r.floor))
                    r.floor = m.createdAt;
            }
        }
        auto readingGap = r.self->m_database.gapBoundary(chatId);
        // Kept apart from the floor, which by now may come from a message and so no longer tells
        // whether a gap was recorded.
        r.hadGap = (co_await std::move(readingGap)).has_value();
        if (!r.current())
            co_return;
    } catch (...) {
        localFailure = std::current_exception();
    }
    if (localFailure) {
        auto failing = fail(r, localFailure);
        co_await std::move(failing);
        co_return;
    }

    if (r.self->m_readiness && r.request.target.messageId) {
        // The helpers take the run by reference; it lives in this coroutine's frame, which waits
        // for them to end.
        auto single = fetchSingle(r);
        if (co_await std::move(single))
            co_return;
        if (!r.current())
            co_return;
    }
    auto pages = fetchPages(r);
    co_await std::move(pages);
}

// True when the run ended here; false to go on with the pages.
QCoro::Task<bool> PushTargetSyncModel076::fetchSingle(Run& r)
{
    // A failure of the fetch or of the write is judged the same way.
    std::exception_ptr error;
    ChatMessage message;
    bool stored = false;
    try {
        auto fetching = r.self->m_network.pushMessage076(r.chatId, *r.request.target.messageId, *r.self->m_readiness,
                                                         r.request.session, r.cancel);
        message = co_await std::move(fetching);
        if (!r.current())
            co_return true;
        // Pending saves are written out before this page, and the run is checked again since that
        // may take a while.
        auto flushing = r.self->m_database.flushPendingSaves();
        co_await std::move(flushing);
        if (!r.current())
            co_return true;
        r.timing(Stage::http, 1);
        if (!r.current())
            co_return true;
        // The floor goes along only if the message is newer than it. With a floor of 10:05, a
        // message of 10:20 passes 10:05 on, while one of 10:03 lies within known history and
        // passes none.
        const std::optional<Date> floor =
            r.floor && message.createdAt > *r.floor ? r.floor : std::optional<Date>();
        auto saving = r.self->m_database.savePushTargetPage076({message}, r.chatId, floor, *r.request.generation,
                                                               r.request.owner, r.commit());
        stored = co_await std::move(saving);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (!r.current())
            co_return true;
        // False sends the run on to the pages, with nothing published and the status still
        // loading.
        if (!endsSingleFetch(error))
            co_return false;
        auto failing = fail(r, error);
        co_await std::move(failing);
        co_return true;
    }
    // A write the store did not take is not announced: listeners hear only of messages that are in
    // the database.
    if (!stored || !r.current())
        co_return true;
    const std::vector<ChatMessage> one{message};
    Q_EMIT r.self->updates(r.chatId, one);
    if (!r.current())
        co_return true;
    Q_EMIT r.self->committedMedia090(one, r.request.session);
    if (!r.current())
        co_return true;
    r.timing(Stage::published, 1);
    if (!r.current())
        co_return true;
    r.timing(Stage::targetVerified, 1);
    if (!r.current())
        co_return true;
    // Read again after the write, which may itself have recorded a gap below the single message.
    auto reading = r.self->m_database.gapBoundary(r.chatId);
    const bool gap = (co_await std::move(reading)).has_value();
    if (!r.current())
        co_return true;
    r.status(gap ? Status::historyGap : Status::verified);
    r.timing(Stage::finished, 0);
    co_return true;
}

QCoro::Task<void> PushTargetSyncModel076::fetchPages(Run& r)
{
    std::optional<QString> cursor;
    int index = 0;
    // Without a message to look for, the search counts as done from the start and only the gap
    // decides about further pages.
    bool satisfied = !r.request.target.messageId;
    // Two separate facts: gapOpen decides whether to page on once the target is found, gapRemains
    // what the final status says.
    bool gapOpen = r.hadGap;
    bool gapRemains = r.hadGap;
    std::exception_ptr error;

    for (;;) {
        if (!r.current())
            co_return;
        std::vector<ChatMessage> page;
        try {
            auto fetching = r.self->m_network.pushPage076(r.chatId, cursor, r.request.session, r.cancel);
            page = co_await std::move(fetching);
        } catch (...) {
            error = std::current_exception();
            break;
        }
        if (!r.current())
            co_return;
        // A page asked for before a time may hold only older messages. One at or after the cursor
        // means the answer does not fit the question, and the run ends as invalidResponse.
        if (cursor) {
            if (const std::optional<Date> before = JSONValue::parseISODate(*cursor)) {
                if (std::any_of(page.begin(), page.end(), [&](const ChatMessage& m) { return m.createdAt >= *before; })) {
                    error = malformed();
                    break;
                }
            }
        }
        const int size = int(page.size());
        std::optional<Date> pageFloor;
        bool open = gapOpen;
        bool remains = gapRemains;
        // A full first page whose oldest message is still newer than the floor leaves unknown
        // history between them. With a floor of 10:05 and a page starting at 10:30, a gap is
        // opened at 10:05; a page reaching back to 10:05 opens none.
        if (index == 0 && size == pageSize && r.floor && *r.floor < page.front().createdAt) {
            pageFloor = r.floor;
            open = true;
            remains = true;
        }
        bool stored = false;
        try {
            auto flushing = r.self->m_database.flushPendingSaves();
            co_await std::move(flushing);
            if (!r.current())
                co_return;
            r.timing(Stage::http, size);
            if (!r.current())
                co_return;
            // Each page is stored and published before the next is fetched, so a run that stops
            // halfway keeps what it already has.
            auto saving = r.self->m_database.savePushTargetPage076(page, r.chatId, pageFloor, *r.request.generation,
                                                                   r.request.owner, r.commit());
            stored = co_await std::move(saving);
        } catch (...) {
            error = std::current_exception();
            break;
        }
        if (!stored)
            co_return;
        if (!r.current())
            co_return;
        Q_EMIT r.self->updates(r.chatId, page);
        if (!r.current())
            co_return;
        Q_EMIT r.self->committedMedia090(page, r.request.session);
        if (!r.current())
            co_return;
        r.timing(Stage::published, size);
        if (!r.current())
            co_return;

        bool more = false;
        if (satisfied) {
            // Once the target is found, a full page is followed by another only while a gap is
            // open; before that, any full page is. A short page ends the walk in both cases.
            more = size >= pageSize && open;
        } else if (std::any_of(page.begin(), page.end(),
                               [&](const ChatMessage& m) { return m.id == *r.request.target.messageId; })) {
            r.timing(Stage::targetVerified, 1);
            satisfied = true;
            more = size >= pageSize && open;
        } else {
            more = size >= pageSize;
        }
        if (satisfied) {
            if (more)
                remains = true;
            else
                remains = remains && size < pageSize;
        }
        if (!more) {
            gapRemains = remains;
            break;
        }
        // The first message of a page is its oldest and becomes the next cursor. It exists, since
        // only a full page gets this far.
        const QString next = ISODate::string(page.front().createdAt);
        // The same cursor twice would fetch the same page again without getting anywhere, so it is
        // treated as an invalid answer.
        if (cursor && next == *cursor) {
            error = malformed();
            break;
        }
        if (satisfied && r.floor && page.front().createdAt <= *r.floor) {
            gapRemains = remains;
            break;
        }
        // The index counts from 0, so the walk stops after maxPages pages even when more history
        // is there.
        if (index + 1 == maxPages) {
            gapRemains = remains;
            break;
        }
        gapOpen = open;
        gapRemains = remains;
        cursor = next;
        ++index;
    }

    if (error) {
        auto failing = fail(r, error);
        co_await std::move(failing);
        co_return;
    }
    if (!r.current())
        co_return;
    // An unfound target outranks a gap: with both, the chat is reported as targetUnresolved.
    r.status(!satisfied ? Status::targetUnresolved : gapRemains ? Status::historyGap : Status::verified);
    if (!r.current())
        co_return;
    r.timing(Stage::finished, 0);
}

QCoro::Task<void> PushTargetSyncModel076::fail(Run& r, std::exception_ptr error)
{
    // A run that is cancelled or outdated records nothing, so its late error cannot overwrite the
    // status of a newer run.
    if (!r.current())
        co_return;
    // The status decides what happens next: an error without an HTTP status, such as a lost
    // connection, becomes retryable and is picked up by reconnect(), while 401, 403, 404 and 502
    // are not.
    const std::optional<qint64> status = httpStatusOf(error);
    if (status == 401 || status == 403)
        r.status(Status::denied);
    else if (status == 404)
        r.status(Status::targetUnresolved);
    else if (status == 502)
        r.status(Status::invalidResponse);
    else
        r.status(Status::retryable);
    if (!r.current())
        co_return;
    r.timing(Stage::finished, 0);
}

} // namespace qelt
