/*
 * Keeps short-lived samples of peers' presence and signals when the set of online peers changes.
 * Inputs such as session, activity, network, blocks, consumers and socket events alter the state
 * and then mostly run reconcile, which prunes, publishes and starts a worker when peers are due.
 * One worker at a time waits briefly, fetches a batch with limited concurrency and applies the
 * replies. A generation voids a whole batch and a revision a single peer's reply, so answers
 * overtaken by newer input are dropped. There are no locks, so calls belong on one thread.
 */
#include "ChatCompanions/PeerPresenceStore.h"

#include "Api/CancellableSleep.h"
#include "ChatCompanions/BlockListSource.h"
#include "ChatsApi/ChatsAPI.h"
#include "Realtime/NetWatch.h"
#include "Realtime/RealtimePorts.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QFuture>
#include <QCoro/QCoroFuture>

#include <algorithm>
#include <atomic>

namespace qelt {

namespace {

bool isBoolean(const JSONValue* value) { return value && value->kind() == JSONValue::Kind::Bool; }

} // namespace

// An absent sleep function falls back to cancellableSleep. Without automaticRefresh there is no
// timer and no settling delay, and fetching starts only through refresh.
PeerPresenceStore::PeerPresenceStore(Load load, std::function<Date()> now, bool automaticRefresh, Sleep sleep,
                                     QObject* parent)
    : QObject(parent)
    , m_load(std::move(load))
    , m_now(std::move(now))
    , m_automaticRefresh(automaticRefresh)
    , m_sleep(sleep ? std::move(sleep) : Sleep(&cancellableSleep))
{
}

PeerPresenceStore::~PeerPresenceStore()
{
    // The worker may still be suspended. It checks its QPointer after a wait before touching the
    // store, so the destructor only cancels and does not wait.
    if (m_worker)
        m_worker->cancel();
}

std::unique_ptr<PeerPresenceStore> PeerPresenceStore::make(ChatsAPI& api, PresenceSocket& socket,
                                                           SocketEventRouter& events, NetWatch& net,
                                                           BlockListSource& blocks)
{
    ChatsAPI* chats = &api;
    // The loader keeps a bare pointer, so the API object must outlive the fetches started with it.
    Load load = [chats](QString peerId, CancelToken cancel) -> QCoro::Task<std::optional<PeerPresence>> {
        TaskContext ctx(std::nullopt, std::move(cancel));
        auto fetching = chats->presence.freshPresence(std::move(peerId), std::move(ctx));
        co_return co_await std::move(fetching);
    };
    return make(std::move(load), &Date::now, socket, events, net, blocks);
}

std::unique_ptr<PeerPresenceStore> PeerPresenceStore::make(Load load, std::function<Date()> now,
                                                           PresenceSocket& socket, SocketEventRouter& events,
                                                           NetWatch& net, BlockListSource& blocks, Sleep sleep)
{
    auto store = std::make_unique<PeerPresenceStore>(std::move(load), std::move(now), true, std::move(sleep));
    PeerPresenceStore* self = store.get();
    // Both pointers are set before subscribing, because the callbacks below read them.
    self->m_net = &net;
    self->m_socket = &socket;
    // The connections end with the store (their context).
    net.subscribeKind(self, [self](std::optional<NetKind> kind) {
        // An unknown network kind counts as offline, and a known one still needs a connected
        // socket.
        self->networkVerdict(kind && *kind != NetKind::none && self->m_socket && self->m_socket->isConnected());
    });
    events.subscribeConnection(self, [self](const SocketEvent&, const ConnectionEvent& connection) {
        if (connection.kind == ConnectionEvent::Kind::disconnected) {
            if (self->m_networkAvailable)
                self->networkVerdict(false);
        } else if (connection.kind == ConnectionEvent::Kind::connected) {
            // A connected socket alone is not enough, so the network kind is read again here.
            self->networkVerdict(self->computeVerdict());
        }
    });
    events.subscribePresence(self, [self](const SocketEvent& event, const PresenceEvent&) { self->handle(event); });
    // Shares its handler with the presence subscription: handle goes by the event's name and
    // ignores chat events it has no branch for.
    events.subscribeChats(self, [self](const SocketEvent& event, const ChatEvent&) { self->handle(event); });
    blocks.subscribeIDs(self, [self](const QSet<QString>& ids) { self->setBlockedPeerIDs(ids); });
    return store;
}

bool PeerPresenceStore::computeVerdict() const
{
    const std::optional<NetKind> kind = m_net ? m_net->kind() : std::nullopt;
    return kind && *kind != NetKind::none && m_socket && m_socket->isConnected();
}

void PeerPresenceStore::networkVerdict(std::optional<bool> verdict)
{
    // A missing verdict changes nothing, and a repeated one must not wipe the samples.
    if (!verdict || *verdict == m_networkAvailable)
        return;
    m_networkAvailable = *verdict;
    // Samples go in both directions of the change, so coming back online starts from new fetches.
    resetPresence();
    reconcile();
}

// --- inputs ---

void PeerPresenceStore::setSession(std::optional<QString> userID)
{
    // An empty id means signed out, the same as none.
    if (userID && userID->isEmpty())
        userID.reset();
    if (userID == m_sessionID)
        return;
    m_sessionID = std::move(userID);
    // Nothing learned for the previous user may show for the next one.
    resetPresence();
    reconcile();
}

void PeerPresenceStore::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Only the work in flight is dropped. The samples stay, so a return while they are still fresh
    // shows them without waiting for a fetch; in between, the published set is empty.
    invalidateWork();
    reconcile();
}

void PeerPresenceStore::setNetworkAvailable(bool available) { networkVerdict(available); }

void PeerPresenceStore::setBlockedPeerIDs(QSet<QString> ids)
{
    // Becomes the union less the ids in both sets, that is, those newly blocked or unblocked. From
    // {a, b} to {b, c} it is {a, c}.
    QSet<QString> changed = m_blocked;
    changed.unite(ids);
    changed.subtract(m_blocked & ids);
    m_blocked = std::move(ids);
    if (!changed.isEmpty()) {
        invalidateWork();
        for (const QString& id : std::as_const(changed)) {
            m_observations.remove(id);
            // Without an attempt on record, an unblocked peer is due at once instead of waiting
            // out the refresh interval.
            m_attempts.remove(id);
            m_revisions.insert(id, QUuid::createUuid());
        }
    }
    reconcile();
}

void PeerPresenceStore::track(QSet<QString> ids, QUuid consumer)
{
    ids.remove(QString());
    // Replaces what this consumer named before. A peer stays tracked until no consumer names it.
    m_consumers.insert(consumer, std::move(ids));
    rebuildPeers();
    reconcile();
}

void PeerPresenceStore::untrack(QUuid consumer)
{
    m_consumers.remove(consumer);
    rebuildPeers();
    reconcile();
}

void PeerPresenceStore::rebuildPeers()
{
    QSet<QString> peers;
    for (const QSet<QString>& ids : std::as_const(m_consumers))
        peers.unite(ids);
    // A consumer that adds only peers already tracked leaves the set as it is, and the running
    // batch goes on.
    if (peers == m_peers)
        return;
    m_peers = std::move(peers);
    invalidateWork();
}

void PeerPresenceStore::handle(const SocketEvent& event)
{
    if (event.name == QLatin1StringView("user:block-updated")) {
        // The event's data is not read, so it is not known whom the change concerns and all
        // samples are dropped.
        resetPresence();
        reconcile();
    } else if (event.name == ChatPresence::event) {
        handlePresence(event);
    }
}

void PeerPresenceStore::handlePresence(const SocketEvent& event)
{
    // Being inactive is no reason to skip the event: the sample is still updated, and publish
    // holds the result back.
    if (!m_sessionID || !m_networkAvailable)
        return;
    const JSONValue* user = event.data.find(u"userId");
    const std::optional<QString> peer = user ? user->stringValue() : std::nullopt;
    if (!peer || peer->isEmpty())
        return;
    // An untracked peer matters only while it has a sample or is part of the running batch;
    // ignoring the rest keeps m_revisions from growing with unrelated ids.
    if (!m_peers.contains(*peer) && !m_observations.contains(*peer) && !m_batchIDs.contains(*peer))
        return;
    const JSONValue* hidden = event.data.find(u"hidden");
    const JSONValue* blockedByMe = event.data.find(u"blockedByMe");
    const bool hiddenTrue = hidden && hidden->isTrue();
    const bool blockedTrue = blockedByMe && blockedByMe->isTrue();
    const JSONValue* online = event.data.find(u"online");
    // Needs a real boolean; a missing value or one of another type goes on to the flag check
    // further down.
    if (isBoolean(online)) {
        m_revisions.insert(*peer, QUuid::createUuid()); // a fetch in flight is not applied
        // An event changes an existing sample but does not create one. It leaves verifiedAt alone
        // too, so freshness still counts from the last fetch.
        const auto it = m_observations.find(*peer);
        if (it != m_observations.end()) {
            PeerPresence& p = it->presence;
            p.online = online->isTrue();
            // An event only raises a flag; lifting one waits for a verified fetch.
            if (hiddenTrue)
                p.hidden = true;
            if (blockedTrue)
                p.blockedByMe = true;
            const JSONValue* lastSeen = event.data.find(u"lastSeenAt");
            // Another kind or an unreadable date keeps the old time. The kind test also ensures
            // there is a string to dereference.
            if (lastSeen && lastSeen->kind() == JSONValue::Kind::String) {
                if (const std::optional<Date> at = JSONValue::parseISODate(*lastSeen->stringValue()))
                    p.lastSeenAt = at;
            }
        }
        publish();
        return;
    }
    // Without a usable online value a raised flag discards the sample, so the peer stops counting
    // as online until a later fetch.
    if (hiddenTrue || blockedTrue) {
        m_revisions.insert(*peer, QUuid::createUuid());
        m_observations.remove(*peer);
        publish();
    }
}

// --- queries ---

bool PeerPresenceStore::isFresh(const Observation& observation) const
{
    return isFreshAt(observation, m_now().microsecondsSinceEpoch);
}

bool PeerPresenceStore::isFreshAt(const Observation& observation, qint64 now)
{
    // A negative age means the clock was set back; the sample then counts as stale, since it could
    // otherwise pass as fresh for too long.
    const qint64 age = now - observation.verifiedAt.microsecondsSinceEpoch;
    return age >= 0 && age < freshness.count();
}

bool PeerPresenceStore::isOnline(const std::optional<QString>& peerID) const
{
    return peerID && isOnlineAt(*peerID, m_now().microsecondsSinceEpoch);
}

bool PeerPresenceStore::isOnlineAt(const QString& peerID, qint64 now) const
{
    // A sample may outlast its tracking, so the peer must still be tracked now to count as online.
    if (!m_sessionID || !m_active || !m_networkAvailable || m_peers.isEmpty() || !m_peers.contains(peerID)
        || m_blocked.contains(peerID))
        return false;
    const auto it = m_observations.constFind(peerID);
    if (it == m_observations.constEnd() || !isFreshAt(*it, now))
        return false;
    return it->presence.online && !it->presence.hidden && it->presence.blockedByMe != true;
}

std::optional<PeerPresence> PeerPresenceStore::verifiedHeaderPresence(const QString& peerID,
                                                                     const QString& owner) const
{
    // The owner must be the signed-in user, so a header belonging to another account gets nothing.
    // Unlike isOnline, this does not require the peer to be tracked.
    if (!m_sessionID || *m_sessionID != owner || !m_active || !m_networkAvailable || m_blocked.contains(peerID))
        return std::nullopt;
    const auto it = m_observations.constFind(peerID);
    if (it == m_observations.constEnd() || it->presence.blockedByMe == true || !isFresh(*it))
        return std::nullopt;
    // A copy, so that masking a hidden peer's fields leaves the stored sample as it is. The caller
    // still gets a value with the hidden flag set.
    PeerPresence presence = it->presence;
    if (presence.hidden) {
        presence.lastSeenAt.reset();
        presence.online = false;
    }
    return presence;
}

// The raw sample, without regard to session, blocks or freshness.
std::optional<PeerPresenceStore::Observation> PeerPresenceStore::observation(const QString& peerID) const
{
    const auto it = m_observations.constFind(peerID);
    if (it == m_observations.constEnd())
        return std::nullopt;
    return *it;
}

// --- housekeeping ---

bool PeerPresenceStore::running() const
{
    return m_sessionID && m_active && m_networkAvailable && !m_peers.isEmpty();
}

void PeerPresenceStore::invalidateWork()
{
    // A batch that is already waiting compares its generation on return and drops its replies.
    m_generation = QUuid::createUuid();
    if (m_worker)
        m_worker->cancel(); // its handle stays until the worker's own cleanup
    // The batch cut off here brought no answers. Its peers lose their attempt time, or they would
    // wait a full refresh interval before the next try.
    for (const QString& id : std::as_const(m_batchIDs))
        m_attempts.remove(id);
}

void PeerPresenceStore::resetPresence()
{
    invalidateWork();
    m_observations.clear();
    m_attempts.clear();
    // This also rejects replies under way: a missing revision reads as a null id, which matches
    // none that was created.
    m_revisions.clear();
    publish();
}

void PeerPresenceStore::prune()
{
    const qint64 now = m_now().microsecondsSinceEpoch;
    // Comes first, because the two loops below keep entries by whether a sample is left.
    for (auto it = m_observations.begin(); it != m_observations.end();)
        it = isFreshAt(*it, now) ? std::next(it) : m_observations.erase(it);
    for (auto it = m_attempts.begin(); it != m_attempts.end();)
        it = (m_peers.contains(it.key()) || m_observations.contains(it.key())) ? std::next(it) : m_attempts.erase(it);
    // Revisions of the running batch are kept, or its replies would find nothing to match.
    for (auto it = m_revisions.begin(); it != m_revisions.end();)
        it = (m_peers.contains(it.key()) || m_observations.contains(it.key()) || m_batchIDs.contains(it.key()))
            ? std::next(it)
            : m_revisions.erase(it);
}

void PeerPresenceStore::publish()
{
    // One clock reading for the whole set.
    const qint64 now = m_now().microsecondsSinceEpoch;
    QSet<QString> online;
    if (m_sessionID && m_active && m_networkAvailable) {
        for (const QString& id : std::as_const(m_peers)) {
            if (isOnlineAt(id, now))
                online.insert(id);
        }
    }
    if (online == m_onlinePeerIDs)
        return;
    // Stored before the signal, so a receiver that asks the store sees the new set.
    m_onlinePeerIDs = std::move(online);
    Q_EMIT onlinePeerIDsChanged(m_onlinePeerIDs);
}

// The common end of the inputs and also the timer's tick. In automatic mode a peer whose sample
// grows too old therefore goes offline at a tick, without any event.
void PeerPresenceStore::reconcile()
{
    prune();
    publish();
    if (running()) {
        if (!m_automaticRefresh)
            return;
        if (!m_timer) {
            m_timer = new QTimer(this);
            m_timer->setTimerType(Qt::PreciseTimer);
            m_timer->setInterval(tickInterval);
            connect(m_timer, &QTimer::timeout, this, &PeerPresenceStore::reconcile);
            m_timer->start();
        }
        startWorkerIfNeeded();
        return;
    }
    if (m_timer) {
        m_timer->stop();
        // Deleted later, because this can run inside the timer's own timeout.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

// --- the refresh worker ---

QStringList PeerPresenceStore::dueBatch() const
{
    const qint64 now = m_now().microsecondsSinceEpoch;
    QStringList due;
    for (const QString& id : std::as_const(m_peers)) {
        if (m_blocked.contains(id))
            continue;
        const auto it = m_attempts.constFind(id);
        // A peer never tried is due, and so is one whose attempt lies in the future after the
        // clock was set back. Attempts are noted when a batch starts, so a failed fetch waits as
        // long as a good one.
        const qint64 since = it == m_attempts.constEnd() ? 0 : now - it->microsecondsSinceEpoch;
        if (it == m_attempts.constEnd() || since < 0 || since >= refreshInterval.count())
            due << id;
    }
    // A set has no fixed order; sorting settles which peers a full batch takes.
    std::sort(due.begin(), due.end());
    return due;
}

bool PeerPresenceStore::startWorkerIfNeeded()
{
    // A cancelled worker still holds its place until its cleanup, which then calls reconcile to
    // start a successor.
    if (!running() || m_worker)
        return false;
    if (dueBatch().isEmpty())
        return false;
    const QUuid workerID = QUuid::createUuid();
    m_workerID = workerID;
    // The worker's fields are set before the call below: the coroutine runs at once up to its
    // first suspension and may even finish and clear them.
    m_worker = CancelToken();
    m_workerDone = std::make_shared<QPromise<void>>();
    m_workerDone->start();
    runWorker(QPointer<PeerPresenceStore>(this), m_generation, workerID, *m_worker, m_workerDone);
    return true;
}

QCoro::Task<void> PeerPresenceStore::runWorker(QPointer<PeerPresenceStore> self, QUuid generation, QUuid workerID,
                                               CancelToken cancel, std::shared_ptr<QPromise<void>> done)
{
    if (self && self->m_automaticRefresh) {
        // A burst of inputs (avatars scrolling into sight) becomes one batch.
        auto settling = self->m_sleep(settleDelay, cancel);
        co_await std::move(settling);
    }
    // Cancelling or a new generation during the delay skips the batch, but not the cleanup below.
    if (self && !cancel.isCancelled() && self->m_generation == generation) {
        auto batch = self->runBatch(generation, cancel);
        co_await std::move(batch);
    }
    if (self && self->m_workerID == workerID) {
        // Cleared before reconcile, which would otherwise see a worker in place and start none.
        self->m_worker.reset();
        self->m_workerID.reset();
        self->m_workerDone.reset();
        self->m_batchIDs.clear();
        self->reconcile(); // may start the next worker at once
    }
    // Runs even when the store is gone, so a waiting refresh resumes. The promise is this worker's
    // own copy, since m_workerDone may by now belong to the next one.
    done->finish();
}

QCoro::Task<void> PeerPresenceStore::runBatch(QUuid generation, CancelToken cancel)
{
    // The store can be destroyed during the await, so this pointer is checked before any member is
    // read again.
    QPointer<PeerPresenceStore> self(this);
    if (!running())
        co_return;
    QStringList batch = dueBatch();
    if (batch.size() > batchLimit)
        batch.erase(batch.begin() + batchLimit, batch.end());
    // Becomes verifiedAt of the samples: their age counts from the question, not the answer, so a
    // slow reply arrives already aged.
    const Date startedAt = m_now();
    std::vector<Reply> templates;
    templates.reserve(batch.size());
    for (const QString& id : std::as_const(batch)) {
        m_attempts.insert(id, startedAt);
        const QUuid revision = QUuid::createUuid();
        // An event or block change during the fetch puts another revision here, and the reply no
        // longer matches.
        m_revisions.insert(id, revision);
        templates.push_back(Reply{id, revision, startedAt, std::nullopt});
    }
    m_batchIDs = QSet<QString>(batch.begin(), batch.end());

    auto fetching = fetchAll(std::move(templates), cancel);
    const std::vector<Reply> replies = co_await std::move(fetching);
    if (!self)
        co_return;
    if (cancel.isCancelled() || !running() || m_generation != generation)
        co_return; // every reply dropped; the samples stay as they were
    for (const Reply& reply : replies) {
        if (!m_peers.contains(reply.id) || m_blocked.contains(reply.id) || m_revisions.value(reply.id) != reply.revision)
            continue;
        const qint64 age = m_now().microsecondsSinceEpoch - reply.startedAt.microsecondsSinceEpoch;
        // No presence, or a reply that took the whole freshness span, removes the old sample as
        // well, so the peer becomes unknown instead of keeping outdated data.
        if (reply.presence && age >= 0 && age < freshness.count())
            m_observations.insert(reply.id, Observation{*reply.presence, reply.startedAt});
        else
            m_observations.remove(reply.id);
    }
    publish();
}

QCoro::Task<std::vector<PeerPresenceStore::Reply>> PeerPresenceStore::fetchAll(std::vector<Reply> templates,
                                                                                  CancelToken cancel)
{
    // Shared by the children through a shared_ptr. `next` is the first template not yet started,
    // `inFlight` the number of children started and not ended.
    struct Pool {
        std::vector<Reply> templates;
        std::vector<Reply> results; // in completion order
        size_t next = 0;
        int inFlight = 0;
        QPromise<void> done;
    };
    auto pool = std::make_shared<Pool>();
    pool->templates = std::move(templates);
    pool->results.reserve(pool->templates.size());
    pool->done.start();
    // Without a child nobody would finish the promise.
    if (pool->templates.empty())
        co_return {};
    QFuture<void> finished = pool->done.future();
    QPointer<PeerPresenceStore> self(this);

    // Starts the child for the next template; each one, when it ends, starts the next
    // unless the worker was cancelled.
    auto launch = std::make_shared<std::function<void()>>();
    // Held weakly inside the function itself; a strong pointer would form a cycle and never be
    // freed.
    std::weak_ptr<std::function<void()>> weakLaunch = launch;
    *launch = [pool, cancel, self, weakLaunch] {
        // Taken and counted before the child runs, because it may end within the call.
        Reply reply = pool->templates[pool->next++];
        ++pool->inFlight;
        // Captures nothing and takes all it needs as parameters: those are copied into the
        // coroutine frame, while captures would die with the lambda.
        auto child = [](QPointer<PeerPresenceStore> store, Reply r, CancelToken token, std::shared_ptr<Pool> p,
                        std::weak_ptr<std::function<void()>> again) -> QCoro::Task<void> {
            if (store) {
                auto fetching = store->fetchOne(r.id, token);
                r.presence = co_await std::move(fetching);
            }
            p->results.push_back(std::move(r));
            --p->inFlight;
            const auto next = again.lock();
            if (!token.isCancelled() && store && next && p->next < p->templates.size())
                (*next)();
            else if (p->inFlight == 0 && !p->done.future().isFinished())
                p->done.finish();
        };
        child(self, std::move(reply), cancel, pool, weakLaunch);
    };
    // A child may end before the next one starts (an answer at hand) and start the
    // next itself, so the first ones are counted by what is in flight.
    while (pool->inFlight < maximumConcurrentRequests && pool->next < pool->templates.size()
           && !cancel.isCancelled())
        (*launch)();
    // Covers a cancellation before anything was launched; the await below would otherwise never
    // resume.
    if (pool->inFlight == 0 && !pool->done.future().isFinished())
        pool->done.finish();
    co_await finished;
    co_return std::move(pool->results);
}

QCoro::Task<std::optional<PeerPresence>> PeerPresenceStore::fetchOne(QString id, CancelToken cancel)
{
    // The fetch races its time-out; whichever ends first decides, and the other is
    // stopped. A failure, a time-out and a cancellation all give no presence.
    struct Race {
        QPromise<std::optional<PeerPresence>> answer;
        bool settled = false;
        void settle(std::optional<PeerPresence> presence)
        {
            // The loser of the race also arrives here and is ignored.
            if (settled)
                return;
            settled = true;
            answer.addResult(std::move(presence));
            answer.finish();
        }
    };
    auto race = std::make_shared<Race>();
    race->answer.start();
    QFuture<std::optional<PeerPresence>> decided = race->answer.future();
    // A token of its own lets the loser be stopped without cancelling the worker, whose
    // cancellation is forwarded to it.
    CancelToken own;
    CancelToken::Registration forward = cancel.onCancel([own] { own.cancel(); });

    // The load function comes by value, so that it lives in the frame as long as the task it
    // starts.
    auto fetch = [](Load load, QString peer, CancelToken token, std::shared_ptr<Race> r) -> QCoro::Task<void> {
        std::optional<PeerPresence> presence;
        try {
            auto loading = load(std::move(peer), token);
            presence = co_await std::move(loading);
        } catch (...) {
            presence.reset();
        }
        r->settle(std::move(presence));
    };
    auto timeout = [](Sleep sleep, CancelToken token, std::shared_ptr<Race> r) -> QCoro::Task<void> {
        auto sleeping = sleep(fetchTimeout, token);
        co_await std::move(sleeping);
        r->settle(std::nullopt);
    };
    // Neither task is awaited; both hold copies and shared state, so they may run on after this
    // coroutine has ended.
    fetch(m_load, std::move(id), own, race);
    timeout(m_sleep, own, race);
    co_await decided;
    own.cancel();
    co_return decided.result();
}

QCoro::Task<void> PeerPresenceStore::refresh()
{
    // A batch holds at most batchLimit peers: the peers due now that a batch left out
    // get batches of their own, so that the refresh still covers them all; peers this
    // refresh fetched already are not fetched twice. Bounded, should the clock misbehave.
    QPointer<PeerPresenceStore> self(this);
    const Date began = m_now();
    // Tells whether a due peer has not been tried since this refresh began.
    const auto leftOut = [this, began] {
        for (const QString& id : dueBatch()) {
            const auto it = m_attempts.constFind(id);
            if (it == m_attempts.constEnd() || *it < began)
                return true;
        }
        return false;
    };
    // With a limit of 50, for example, 120 peers allow 2 + 2 = 4 rounds: three batches and one
    // spent on a worker already under way.
    for (qsizetype rounds = m_peers.size() / batchLimit + 2; rounds > 0; --rounds) {
        const bool started = startWorkerIfNeeded();
        // Can be null although a worker was just started: one that ended without suspending has
        // cleared it.
        const std::shared_ptr<QPromise<void>> running = m_workerDone;
        if (!started && !running)
            co_return;
        if (running) {
            QFuture<void> done = running->future();
            co_await done;
        }
        // The pointer is tested first, because the other two checks read the store. The explicit
        // `this` is needed since the local above hides the method.
        if (!self || !this->running() || !leftOut())
            co_return;
    }
}

} // namespace qelt
