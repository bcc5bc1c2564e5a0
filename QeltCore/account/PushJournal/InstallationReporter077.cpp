/*
 * Keeps one persisted report state per adopted session and moves it forward through queueing,
 * sending and the server's answer. A snapshot given to queue becomes a numbered pending report;
 * foreground checks blocks and due times, saves the counted attempt, sends it and folds the answer
 * back into the state. The operations that change the state enter m_gate first and save through
 * onDisk, which does the file work on the worker. The gate is let go while the session source or
 * the transport is awaited, so m_epoch, the session and the pending report are compared again
 * afterwards. Nothing can be queued or sent until both setReadiness and setSession have succeeded.
 */
#include "PushJournal/InstallationReporter077.h"

#include "Api/HTTPDate.h"
#include "Push/PushGenerationRecords077.h"
#include "Support/AwaitOnWorker.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRegularExpression>

#include <cmath>

namespace qelt {

namespace {

using V = InstallationValidation077;
using State = InstallationReportState077;
using Outcome = InstallationReporter077::Outcome;

// Part of the hashed text of configurationKey, so changing it gives every stored state a new
// configuration. The assertion counts 27 characters without the terminating zero.
constexpr char readinessLabel[] = "QeltInstallationReadiness1:";
static_assert(sizeof(readinessLabel) - 1 == 27);
constexpr double requestTimeout = 5;

// Only the app version decides whether a changed snapshot may go out at once.
bool appVersionChanged(const std::optional<InstallationSnapshot077>& from, const InstallationSnapshot077& to)
{
    // Without an earlier attempted snapshot the answer is true, so a state whose
    // lastAttemptSnapshot was cleared lets the next queued snapshot go out without the debounce.
    return !from || from->versionName != to.versionName || from->versionCode != to.versionCode;
}

// A new report of the snapshot under the state's next sequence; throws the payload's errors.
void issue(State& state, const InstallationSnapshot077& snapshot, double now)
{
    // The body is encoded once and kept, so every retry of this report sends the same bytes under
    // the same sequence. Encoding comes before the first assignment: when it throws, the state has
    // not been touched and no sequence number is used up.
    const QByteArray body = InstallationPayload077::make(state.installationID, state.nextSequence, snapshot).encoded();
    state.pending = State::Pending{body, state.nextSequence, snapshot, 0, std::nullopt};
    state.nextSequence += 1;
    state.dueAt = now;
}

// Statuses that come from something between us and the server (a redirecting
// portal, a proxy asking for its credentials), not from the server: retried.
bool isIntermediaryAnswer(qint64 status)
{
    return (status >= 300 && status < 400) || status == 407;
}

} // namespace

InstallationReadiness077 InstallationReadiness077::fromReferences(QString serverLiveReference,
                                                                  QString acceptanceReference)
{
    if (serverLiveReference.isEmpty() || acceptanceReference.isEmpty())
        throw V(V::Case::value);
    return {std::move(serverLiveReference), std::move(acceptanceReference)};
}

QString InstallationReadiness077::configurationKey() const
{
    // The length, in UTF-8 bytes, keeps different pairs apart: live "a:b" with acceptance "c"
    // gives "3:a:b:c", while "a" with "b:c" gives "1:a:b:c". Without it both would hash the same
    // text.
    const QByteArray live = serverLiveReference.toUtf8();
    QByteArray text = readinessLabel;
    text += QByteArray::number(live.size()) + ':' + live + ':' + acceptanceReference.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

InstallationReporter077::InstallationReporter077(std::shared_ptr<InstallationContainer077> container,
                                                 SessionSource currentSession, Transport transport, Clock now,
                                                 Clock jitter)
    : m_container(std::move(container))
    , m_currentSession(std::move(currentSession))
    , m_transport(std::move(transport))
    , m_now(std::move(now))
    , m_jitter(std::move(jitter))
    , m_disk(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.installation-reporter")))
{
}

// Coroutines that waited outside the gate hold their own copy of this flag and look at it before
// touching any member, because the reporter may be gone when they resume.
InstallationReporter077::~InstallationReporter077()
{
    *m_alive = false;
}

template<typename F>
auto InstallationReporter077::onDisk(F work) -> QCoro::Task<std::invoke_result_t<F&, const InstallationContainer077&>>
{
    // The work owns a reference to the container, so it can finish even if the reporter is
    // destroyed meanwhile. The lock is taken inside the worker's job, so waiting for another
    // container's file work does not hold up the calling thread.
    auto bound = [container = m_container, work = std::move(work)]() mutable {
        std::lock_guard guard(InstallationContainer077::installationLock());
        return work(*container);
    };
    auto running = awaitOnWorker(*m_disk, std::move(bound));
    co_return co_await std::move(running);
}

double InstallationReporter077::retryDelay(int attempts, double jitter)
{
    // Attempts 1, 2 and 3 give exponents 0, 1 and 2, and later ones stay at 2. Attempt 2 with
    // jitter 0.05 waits 900 * 2 * 1.05 = 1890 seconds. Negative jitter is clamped to 0, so the
    // delay is never shorter than its base.
    const int exponent = std::min(std::max(attempts - 1, 0), 2);
    const double base = interval * double(1 << exponent);
    const double factor = std::isfinite(jitter) ? 1 + std::clamp(jitter, 0.0, 0.1) : 1;
    return base * factor;
}

double InstallationReporter077::retryAfterDelay(const std::optional<QString>& header, double now)
{
    if (!header)
        return interval;
    const QString& h = *header;
    // Anchored with \z because $ would also match before a trailing newline. Signs, blanks and
    // decimal points do not match and are tried as a date instead.
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]+\\z"));
    if (digits.match(h).hasMatch()) {
        bool ok = false;
        const double seconds = h.toDouble(&ok);
        // A run of digits too long for a double fails here, is no date either, and so ends at the
        // plain interval.
        if (ok && std::isfinite(seconds))
            return seconds;
    }
    // Exact HTTP dates only: a day name that does not fit its date, or any other
    // looseness, falls back to the plain interval.
    if (const std::optional<qint64> date = exactHTTPDateSeconds(h))
        return std::max(double(*date) - now, 0.0);
    return interval;
}

QCoro::Task<void> InstallationReporter077::persistState()
{
    if (!m_state)
        co_return;
    // The worker gets its own copy of the state, so it never reads m_state from another thread.
    // Callers change m_state before this, so when the save throws, memory is already ahead of the
    // file.
    auto saving = onDisk([state = *m_state](const InstallationContainer077& c) { c.saveReportState(state); });
    co_await std::move(saving);
}

QCoro::Task<void> InstallationReporter077::reconcileConfiguration()
{
    // Does nothing until both readiness and state are there, which lets setReadiness and
    // setSession come in either order: the later one does the work. Callers hold the gate.
    if (!m_readiness || !m_state)
        co_return;
    const QString key = m_readiness->configurationKey();
    if (m_state->configurationKey == key)
        co_return;
    m_state->configurationKey = key;
    // A new configuration lifts this block alone; the auth and identity blocks stay.
    if (m_state->block == State::Block::unsupported) {
        m_state->block.reset();
        m_state->unsupportedUntil = 0;
    }
    co_await persistState();
}

QCoro::Task<void> InstallationReporter077::setReadiness(std::optional<InstallationReadiness077> readiness)
{
    AsyncGate::Lease lease = co_await m_gate.enter();
    // An equal readiness leaves the epoch as it is, so a running attempt is not thrown away. A
    // real change raises it, and an attempt waiting outside the gate then ends as sessionChanged.
    if (readiness == m_readiness)
        co_return;
    m_readiness = std::move(readiness);
    m_epoch += 1;
    co_await reconcileConfiguration();
}

QCoro::Task<void> InstallationReporter077::setSession(std::optional<InstallationSession077> session)
{
    AsyncGate::Lease lease = co_await m_gate.enter();
    co_await adopt(std::move(session));
}

QCoro::Task<void> InstallationReporter077::adopt(std::optional<InstallationSession077> s)
{
    // The shortcut needs a loaded state. After a failed load m_state is empty, so giving the same
    // session again repeats the load.
    if (m_reconciled && s && s == m_session && m_state)
        co_return;
    const std::optional<InstallationSession077> previous = m_session;
    m_reconciled = true;
    // Epoch, session and the emptied state are set before any disk work. If that work throws, the
    // state of the earlier session can no longer be used, and queue and foreground refuse until an
    // adoption succeeds.
    m_epoch += 1;
    m_session = s;
    m_state.reset();
    if (!s) {
        // Signing out deletes the report state; the installation identifier is left in place for
        // the next session.
        auto removing = onDisk([](const InstallationContainer077& c) { c.removeReportState(); });
        co_await std::move(removing);
        co_return;
    }
    const bool keyChanged = previous && previous->bindingKey != s->bindingKey;
    const QString key = s->bindingKey;
    // Removal, identifier and load run as one job under one hold of the lock, so no other
    // container's work can come between them. A state that does not carry both the identifier and
    // the binding key is removed and a fresh one takes its place.
    auto loading = onDisk([keyChanged, key](const InstallationContainer077& c) {
        if (keyChanged)
            c.removeReportState();
        const QString id = c.loadOrCreateInstallationID();
        std::optional<State> loaded = c.loadReportState(id, key);
        if (loaded && loaded->installationID == id && loaded->bindingKey == key)
            return std::pair(id, loaded);
        c.removeReportState();
        return std::pair(id, std::optional<State>());
    });
    auto [id, loaded] = co_await std::move(loading);
    State state = loaded ? std::move(*loaded) : State::fresh(id, key);
    // Another session with the same binding key keeps the sequence, the blocks and the time
    // limits, but not the reports or the acknowledgement of the earlier one. After a restart there
    // is no previous session, so a stored pending report is taken up again with its body and
    // attempt count.
    if (loaded && previous) {
        state.latest.reset();
        state.pending.reset();
        state.ack.reset();
        state.lastAttemptSnapshot.reset();
    }
    if (loaded) {
        // A clock that was set far ahead and then corrected must not hold reports
        // back for as long as it was wrong.
        const double t = m_now();
        // With a finite clock, a due time more than 8 days ahead becomes now, while an unsupported
        // block is shortened to one day from now, the longest that an answer can set.
        if (std::isfinite(t)) {
            if (state.dueAt > t + maxHoldBack)
                state.dueAt = t;
            if (state.unsupportedUntil > t + day)
                state.unsupportedUntil = t + day;
        }
    }
    m_state = std::move(state);
    co_await reconcileConfiguration();
    // Saved even when the configuration key did not change, since a fresh state or the fields
    // cleared above would otherwise exist in memory alone.
    co_await persistState();
}

QCoro::Task<Outcome> InstallationReporter077::queue(InstallationSnapshot077 n, InstallationSession077 s)
{
    AsyncGate::Lease lease = co_await m_gate.enter();
    if (!m_readiness)
        co_return Outcome::disabled;
    if (!m_session || *m_session != s || !m_state)
        co_return Outcome::sessionChanged;
    n.validate();
    // Queueing the same snapshot again neither uses a sequence number nor moves the due time.
    if (m_state->latest == n)
        co_return Outcome::queued;
    const double t = m_now();
    if (!std::isfinite(t))
        throw V(V::Case::value);
    // Built on a copy, so an encoding error thrown by issue leaves m_state whole. The new report
    // replaces any pending one; if that one is in flight, its answer is later found superseded.
    State copy = *m_state;
    issue(copy, n, t);
    copy.latest = n;
    // With a last attempt at 1000 and the same version, a snapshot queued at 1100 is due at
    // max(1130, 1900) = 1900, and one queued at 2000 is due at 2030. A first report or a new
    // version is due at once, though blocks and rateNotBefore still hold it.
    if (!copy.lastAttempt || appVersionChanged(copy.lastAttemptSnapshot, n))
        copy.dueAt = t;
    else
        copy.dueAt = std::max(t + debounce, *copy.lastAttempt + interval);
    m_state = std::move(copy);
    co_await persistState();
    co_return Outcome::queued;
}

QCoro::Task<void> InstallationReporter077::authenticationConfirmed(InstallationSession077 s)
{
    AsyncGate::Lease lease = co_await m_gate.enter();
    if (!m_session || *m_session != s || !m_state || m_state->block != State::Block::auth)
        co_return;
    // The pending report and its due time stay, so the next foreground resends the same body once
    // the back-off has passed.
    m_state->block.reset();
    co_await persistState();
}

std::optional<InstallationACK077> InstallationReporter077::acknowledged(const InstallationSession077& s) const
{
    // Freshness is not looked at here; pushAcknowledgedBinding does that.
    if (!m_readiness || !m_session || *m_session != s || !m_state)
        return std::nullopt;
    return m_state->ack;
}

QCoro::Task<bool> InstallationReporter077::confirmCurrentSession(const InstallationSession077& s, quint64 e,
                                                                 AsyncGate::Lease& lease)
{
    // The gate is let go because the session source may take long; the epoch passed in shows on
    // return whether anything changed meanwhile. The lease is held again on return, except when
    // the reporter is gone.
    lease.release();
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = m_currentSession();
    std::optional<InstallationSession077> current;
    try {
        current = co_await std::move(asking);
    } catch (...) {
        // A failing session source reads as no session, which the adoption below treats as a
        // sign-out.
        current.reset();
    }
    if (!*alive)
        co_return false;
    lease = co_await m_gate.enter();
    if (m_epoch != e || !m_session || *m_session != s)
        co_return false;
    if (!current || *current != s) {
        try {
            // The session source is the authority: a different answer is adopted at once, which
            // also raises the epoch. The caller's attempt ends either way.
            co_await adopt(current);
        } catch (...) {
            m_state.reset();
        }
        co_return false;
    }
    co_return m_readiness.has_value();
}

void InstallationReporter077::leaveFlight(const InstallationSession077& session)
{
    m_inFlight.removeOne(session);
}

QCoro::Task<Outcome> InstallationReporter077::foreground(InstallationSession077 session, bool isLaunch,
                                                         CancelToken cancel)
{
    // Whatever attempt throws is reported as storageFailure, which keeps the promise that
    // foreground does not throw.
    try {
        auto running = attempt(std::move(session), isLaunch, std::move(cancel));
        co_return co_await std::move(running);
    } catch (...) {
        co_return Outcome::storageFailure;
    }
}

QCoro::Task<Outcome> InstallationReporter077::attempt(InstallationSession077 s, bool isLaunch, CancelToken cancel)
{
    AsyncGate::Lease lease = co_await m_gate.enter();
    if (!m_readiness)
        co_return Outcome::disabled;
    if (!m_session)
        co_return Outcome::unauthenticated;
    if (*m_session != s)
        co_return Outcome::sessionChanged;
    if (m_inFlight.contains(s))
        co_return Outcome::busy;
    const quint64 e = m_epoch;
    if (!co_await confirmCurrentSession(s, e, lease))
        co_return Outcome::sessionChanged;
    // Asked again because the gate was open during the confirmation, and another attempt for the
    // session may have taken off in that time.
    if (m_inFlight.contains(s))
        co_return Outcome::busy;
    if (cancel.isCancelled())
        co_return Outcome::cancelled;
    if (!m_state)
        co_return Outcome::storageFailure;
    const double t1 = m_now();
    if (!std::isfinite(t1))
        co_return Outcome::storageFailure;

    // All decisions are made on a copy. An early return drops it, so an unsupported block cleared
    // below comes back unless the attempt really goes out.
    State w = *m_state;
    if (w.block == State::Block::auth)
        co_return Outcome::authConfirmationRequired;
    if (w.block == State::Block::identity)
        co_return Outcome::identityReviewRequired;
    if (w.block == State::Block::unsupported) {
        // Ends only on a launch, and not before the stored time.
        if (!isLaunch || t1 < w.unsupportedUntil)
            co_return Outcome::suspended;
        w.block.reset();
    }
    try {
        // Once its attempts are used up, a report waits until a day after its first one: started
        // at 0, it is held until 86400. The same snapshot then goes out as a new report with a new
        // sequence and a zero count.
        if (w.pending && w.pending->attempts >= State::maxAttempts) {
            if (!w.pending->windowStart || t1 < *w.pending->windowStart + day)
                co_return Outcome::throttled;
            issue(w, InstallationSnapshot077(w.pending->snapshot), t1);
        }
        if (!w.pending) {
            if (!w.latest)
                co_return Outcome::throttled;
            // Nothing is pending, as after an acknowledgement, so the latest snapshot is reported
            // anew once 900 seconds have passed since the last attempt.
            if (w.lastAttempt && t1 < *w.lastAttempt + interval)
                co_return Outcome::throttled;
            issue(w, InstallationSnapshot077(*w.latest), t1);
        }
    } catch (...) {
        co_return Outcome::storageFailure;
    }
    // A report issued just above is due now, so for it only rateNotBefore can still hold things
    // back.
    if (t1 < std::max(w.dueAt, w.rateNotBefore))
        co_return Outcome::throttled;

    State::Pending& pending = *w.pending;
    // The attempt is counted and its back-off saved before anything is sent. A crash during the
    // request therefore cannot lead to uncounted or immediate resends, and a failed save means
    // that nothing is sent.
    pending.attempts += 1;
    if (!pending.windowStart)
        pending.windowStart = t1;
    w.lastAttempt = t1;
    w.lastAttemptSnapshot = pending.snapshot;
    const double d = retryDelay(pending.attempts, m_jitter());
    w.dueAt = t1 + d;
    m_state = w;
    try {
        co_await persistState();
    } catch (...) {
        co_return Outcome::storageFailure;
    }

    // Entered while the gate is still held, so the next attempt for this session finds it and
    // answers busy.
    m_inFlight.append(s);
    InstallationRequest077 request{s, w.pending->body, w.pending->sequence, requestTimeout};
    lease.release();
    const std::shared_ptr<bool> alive = m_alive;
    InstallationTransportResult077 result = InstallationTransportResult077::cancelled();
    try {
        auto sending = m_transport(request);
        result = co_await std::move(sending);
    } catch (...) {
        result = InstallationTransportResult077::networkFailure();
    }
    if (!*alive)
        co_return Outcome::cancelled;
    lease = co_await m_gate.enter();
    // Whatever happens from here on, the session leaves the flight.
    struct Flight {
        // Declared after the lease and so destroyed before it: on a normal return the session
        // leaves the list while the gate is still held. The flag covers a reporter destroyed
        // during the second confirmation.
        InstallationReporter077* reporter;
        InstallationSession077 session;
        std::shared_ptr<bool> alive;
        ~Flight()
        {
            if (*alive)
                reporter->leaveFlight(session);
        }
    } flight{this, s, alive};

    if (!co_await confirmCurrentSession(s, e, lease))
        co_return Outcome::sessionChanged;
    // A queue call during the request may have put another report in place. The answer belongs to
    // the old one and is dropped, so it cannot acknowledge or block the new one.
    if (!m_state || !m_state->pending || m_state->pending->sequence != request.sequence
        || m_state->pending->body != request.body)
        co_return Outcome::superseded;
    const double t2 = m_now();
    if (!std::isfinite(t2))
        co_return Outcome::storageFailure;

    State next = *m_state;
    // The back-off is counted again from the answer: sent at 1000 with a delay of 900 and answered
    // at 1003, the report is due at 1903, not 1900.
    next.dueAt = std::max(next.dueAt, ((t1 + d) - t1) + t2);
    Outcome outcome = Outcome::retryScheduled;
    if (result.as<InstallationTransportResult077::Cancelled>()) {
        outcome = Outcome::cancelled;
    } else if (result.as<InstallationTransportResult077::NetworkFailure>()) {
        outcome = Outcome::retryScheduled;
    } else if (const auto* http = result.as<InstallationTransportResult077::Http>()) {
        const qint64 status = http->status;
        if (status == 200) {
            try {
                // Decoding checks the answer against the sequence sent. If it throws, the pending
                // report is still there and is retried. On success the back-off gives way to the
                // plain interval from the time of sending.
                next.ack = InstallationACK077::decode(http->body, request.sequence);
                next.pending.reset();
                next.dueAt = t1 + interval;
                outcome = Outcome::acknowledged;
            } catch (...) {
                outcome = Outcome::retryScheduled;
            }
        } else if (status == 400 || status == 409) {
            next.pending.reset();
            next.latest.reset();
            next.ack.reset();
            next.lastAttemptSnapshot.reset();
            next.block = State::Block::identity;
            outcome = Outcome::identityReviewRequired;
        } else if (status == 401 || status == 403) {
            // The pending report is kept, to be sent again after authenticationConfirmed.
            next.block = State::Block::auth;
            outcome = Outcome::authConfirmationRequired;
        } else if (status == 404 || status == 405 || status == 422) {
            next.block = State::Block::unsupported;
            next.unsupportedUntil = t2 + day;
            outcome = Outcome::suspended;
        } else if (status == 408 || (status >= 500 && status <= 599) || isIntermediaryAnswer(status)) {
            outcome = Outcome::retryScheduled;
        } else if (status == 429) {
            // The server's wish holds, but no time of ours lies past the distant future.
            next.rateNotBefore = std::min(std::max(next.dueAt, t2 + retryAfterDelay(http->retryAfter, t2)),
                                          distantFutureSeconds077);
            // The server's wait can lengthen the back-off but not shorten it. With a due time of
            // 1903 and an answer at 1003, a wait of 30 gives 1903 and a wait of 3600 gives 4603.
            outcome = Outcome::retryScheduled;
        } else {
            // Any other status, even a 204, ends here. The stored acknowledgement stays, but the
            // block keeps pushAcknowledgedBinding from using it.
            next.pending.reset();
            next.latest.reset();
            next.block = State::Block::identity;
            outcome = Outcome::identityReviewRequired;
        }
    }
    // Memory takes the result even if the save fails. pushAcknowledgedBinding compares memory with
    // the file, so an acknowledgement that was not stored is not handed out.
    m_state = std::move(next);
    try {
        co_await persistState();
    } catch (...) {
        co_return Outcome::storageFailure;
    }
    co_return outcome;
}

QCoro::Task<std::optional<PushAcknowledgedBinding077>> InstallationReporter077::pushAcknowledgedBinding(
    InstallationSession077 s, CancelToken cancel)
{
    try {
        AsyncGate::Lease lease = co_await m_gate.enter();
        if (!m_readiness || !m_session || *m_session != s || cancel.isCancelled())
            co_return std::nullopt;
        const quint64 e = m_epoch;
        lease.release();
        const std::shared_ptr<bool> alive = m_alive;
        auto asking = m_currentSession();
        const std::optional<InstallationSession077> current = co_await std::move(asking);
        // Unlike confirmCurrentSession, a differing session is not adopted here; the caller just
        // gets no binding.
        if (!*alive || !current || *current != s)
            co_return std::nullopt;
        lease = co_await m_gate.enter();
        if (m_epoch != e || !m_readiness || !m_session || *m_session != s || cancel.isCancelled())
            co_return std::nullopt;
        if (!m_state || m_state->block || !m_state->ack)
            co_return std::nullopt;
        const double t = m_now();
        const InstallationACK077 ack = *m_state->ack;
        const double reported = double(ack.metadataReportedAt.microsecondsSinceEpoch) / 1e6;
        const double fresh = double(ack.freshUntil.microsecondsSinceEpoch) / 1e6;
        // The acknowledgement holds from its report time up to, but not including, freshUntil. A
        // clock set back before the report time also gives no binding.
        if (!std::isfinite(t) || t < reported || t >= fresh)
            co_return std::nullopt;
        const State memory = *m_state;
        // Reads without side effects: no identifier is created, and without expected texts no file
        // of another identity is deleted. The gate stays held, so memory cannot change during the
        // read.
        auto reading = onDisk([](const InstallationContainer077& c) {
            std::optional<QString> id = c.storedInstallationID();
            std::optional<State> stored;
            if (id)
                stored = c.loadReportState(std::nullopt, std::nullopt);
            return std::pair(id, stored);
        });
        const auto [id, stored] = co_await std::move(reading);
        if (!id || *id != memory.installationID || !stored || stored->installationID != *id
            || stored->bindingKey != s.bindingKey || stored->configurationKey != memory.configurationKey
            || stored->block || stored->ack != memory.ack || !InstallationPayload077::validID(*id))
            co_return std::nullopt;
        co_return PushAcknowledgedBinding077{s, *id};
    } catch (...) {
        co_return std::nullopt;
    }
}

QString rawValue(InstallationReporter077::Outcome value)
{
    // Indexed by the enumerator's value, so the order must follow Outcome exactly; a new outcome
    // needs its name at the same place.
    static const char* const names[] = {"disabled",
                                        "queued",
                                        "acknowledged",
                                        "throttled",
                                        "busy",
                                        "unauthenticated",
                                        "sessionChanged",
                                        "authConfirmationRequired",
                                        "identityReviewRequired",
                                        "suspended",
                                        "retryScheduled",
                                        "cancelled",
                                        "storageFailure",
                                        "superseded"};
    return QString::fromLatin1(names[int(value)]);
}

} // namespace qelt
