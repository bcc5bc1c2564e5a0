/*
 * Takes a stored push registration through one sending attempt and records how it ended.
 * beginAttempt charges the attempt to the state on disk and claims the journal file; readback and
 * markTransportStarted confirm that the attempt still stands, the second also noting that sending
 * has begun. complete then writes the outcome, while abandon only gives the claim back. complete
 * accepts a result only after markTransportStarted, because it looks for the attempt in both
 * process-wide tables.
 */
#include "PushJournal/PushRegistrationJournal077.h"

#include <QtCore/QHash>

#include <cmath>

namespace qelt {

namespace {

using J = PushJournalError077;
using State = PushJournalState077;
using Status = PushJournalStatus077;
using Completion = PushGenerationCompletion077;
using Code = PushGenerationErrorCode077;

[[noreturn]] void fail(J::Case value) { throw J(value); }

// Process-wide, under journalLock077: the attempt in flight per journal file, and
// the attempt whose transport has started sending.
QHash<QString, QString>& journalClaims077()
{
    static QHash<QString, QString> table;
    return table;
}

// An entry exists only beside a claim for the same path and attempt: markTransportStarted checks
// the claim first, and releaseJournalClaim077 removes both.
QHash<QString, QString>& journalTransportStarts077()
{
    static QHash<QString, QString> table;
    return table;
}

// True while the stored entry is the one the attempt was made from and still awaits an answer. The
// attempt ID tells two attempts at the same body apart, and reserveNext clears it, so a replaced
// entry fails here too. Blocks and the gate epoch are left to the callers.
bool attemptIsLive(const PushGenerationAttempt077& a, const State& state)
{
    return state.entry && state.domain == a.domain && state.entry->revision == a.request.provider.revision
           && state.entry->body == a.body && state.entry->attemptID == a.attemptID
           && state.entry->phase == State::Phase::pending;
}

// Seconds to wait after an attempt, chosen by how many came before it. With attemptsBefore 1, a
// jitter of 0.05 gives 1800 * 1.05 = 1890, and a jitter of 0.5 counts as 0.1 and gives 1980, both
// subject to State::maxRetryDelay.
double backoff(int attemptsBefore, double jitter)
{
    static constexpr double base[] = {900, 1800, 3600, 3600};
    // A jitter that is NaN, infinite, zero or negative leaves the base delay as it is, so jitter
    // can only lengthen the wait.
    const double factor = (std::isfinite(jitter) && jitter > 0) ? 1 + std::min(0.1, jitter) : 1;
    return std::min(base[std::clamp(attemptsBefore, 0, 3)] * factor, State::maxRetryDelay);
}

// Keeps deadlines within the range checkedTime accepts for the clock, so that each can still be
// reached.
double capped(double t)
{
    return std::min(t, distantFutureSeconds077);
}

} // namespace

// Acts only if the claim is still this attempt's, so a late release cannot free a newer attempt on
// the same file. It locks journalLock077 itself, and std::mutex is not recursive, so a thread
// already holding that lock must not call it.
void PushRegistrationJournal077::releaseJournalClaim077(const PushGenerationAttempt077& attempt)
{
    std::lock_guard guard(journalLock077());
    if (journalClaims077().value(attempt.path) == attempt.attemptID) {
        journalClaims077().remove(attempt.path);
        journalTransportStarts077().remove(attempt.path);
    }
}

// Takes no lock, so the caller must hold journalLock077; reconcile and clearOwnedWork ask from
// inside locked().
bool PushRegistrationJournal077::registrationInFlight077(const QString& path)
{
    return journalTransportStarts077().contains(path);
}

// Refusals come back as a Blocked status and write nothing, so edits made to the local state
// before one are dropped; a missing or foreign state throws domainChanged instead. The caller owes
// each admitted attempt a complete or an abandon, since until then this answers busy for the file.
QCoro::Task<PushGenerationAdmission077> PushRegistrationJournal077::beginAttempt(PushJournalDomain077 domain,
                                                                                 PushAcknowledgedBinding077 binding,
                                                                                 quint64 providerRevision,
                                                                                 bool isLaunch)
{
    using Admission = PushGenerationAdmission077;
    if (!m_readiness)
        co_return Admission{Admission::Blocked{Status::disabled}};
    // Readiness and epoch are copied at the call, so the work judges and stamps the attempt by
    // those values even if setReadiness runs before the worker gets to it.
    auto work = [this, d = std::move(domain), b = std::move(binding), providerRevision, isLaunch,
                 readiness = m_readiness, epoch = m_gateEpoch, now = m_now, jitter = m_jitter]() -> Admission {
        validateDomain(d, b);
        const double t = checkedTime(now());
        const auto blocked = [](Status status) { return Admission{Admission::Blocked{status}}; };
        return locked([&](const QString& path) -> Admission {
            std::optional<State> state = m_disk.read(path);
            if (!state || state->domain != d)
                fail(J::Case::domainChanged);
            // Claims are keyed by file, so another journal object on the same path in this process
            // is held off as well.
            if (journalClaims077().contains(path))
                return blocked(Status::busy);
            // Must precede the block checks: a changed configuration key lifts a suspension that
            // would otherwise refuse this call.
            refreshConfigurationKey(*state, readiness);
            if (state->block == State::Block::auth)
                return blocked(Status::authWait);
            if (state->block == State::Block::terminal)
                return blocked(Status::streamTerminal);
            if (state->block == State::Block::suspended) {
                // Short of a changed configuration key, a suspension ends only on a launch call at
                // or after suspendedUntil; an ordinary call is refused however late it comes.
                if (!isLaunch || t < state->suspendedUntil)
                    return blocked(Status::suspended);
                state->block.reset();
            }
            if (!state->entry)
                return blocked(Status::noReservation);
            State::Entry& entry = *state->entry;
            if (providerRevision != entry.revision)
                return blocked(Status::stale);
            if (entry.phase == State::Phase::terminal || entry.phase == State::Phase::cleared)
                return blocked(Status::operationTerminal);
            if (entry.phase == State::Phase::accepted)
                return blocked(Status::accepted);
            // The count covers 86400 seconds from the first attempt: with windowStart 1000 it is
            // cleared at t = 87400, not at 87399. dueAt is kept, so a wait still running carries
            // over into the new window.
            if (entry.windowStart && t - *entry.windowStart >= 86400) {
                entry.attempts = 0;
                entry.windowStart.reset();
                entry.attemptID.reset();
            }
            // Counts 0 to 3 pass and 4 waits for the window to end, which allows four attempts per
            // window. A time equal to the later deadline is admitted.
            if (entry.attempts > 3 || t < std::max(state->rateNotBefore, entry.dueAt))
                return blocked(Status::dueWait);

            const int before = entry.attempts;
            entry.attempts = before + 1;
            if (!entry.windowStart)
                entry.windowStart = t;
            // The count before this attempt picks the delay. A first attempt at t = 1000 without
            // jitter stores attempts 1, windowStart 1000 and, if State::maxRetryDelay is no lower,
            // a delay of 900 and dueAt 1900.
            const double delay = backoff(before, jitter());
            entry.dueAt = capped(t + delay);
            entry.retryDelay = delay;
            entry.attemptID = randomLowercaseUUID077();
            // Written before the claim is taken and before anything is sent. If the write throws,
            // no claim is left behind; if the process ends afterwards, the attempt still counts
            // and its dueAt still delays the next one.
            m_disk.write(*state, path);
            const PushGenerationRequest077 request = PushGenerationRequest077::decode(entry.body, entry.revision);
            journalClaims077().insert(path, *entry.attemptID);
            return Admission{PushGenerationAttempt077{d, b, request, entry.body, *entry.attemptID, entry.attempts, path,
                                                      epoch, this, delay, entry.dueAt}};
        });
    };
    auto running = onWorker<Admission>(std::move(work));
    co_return co_await std::move(running);
}

// The part of the check that needs no disk. It reads m_readiness and m_gateEpoch directly, so it
// runs in the calling coroutine and not in the worker lambda.
bool PushRegistrationJournal077::holdsAttempt(const PushGenerationAttempt077& attempt,
                                              const PushJournalDomain077& domain,
                                              const PushAcknowledgedBinding077& binding, quint64 providerRevision,
                                              const CancelToken& cancel) const
{
    return m_readiness && attempt.owner == this && !cancel.isCancelled() && attempt.gateEpoch == m_gateEpoch
           && attempt.domain == domain && attempt.binding == binding
           && providerRevision == attempt.request.provider.revision;
}

// Changes nothing, and its answer holds for that moment only, which is why markTransportStarted
// repeats the checks.
QCoro::Task<bool> PushRegistrationJournal077::readback(PushGenerationAttempt077 attempt, PushJournalDomain077 domain,
                                                       PushAcknowledgedBinding077 binding, quint64 providerRevision,
                                                       CancelToken cancel)
{
    if (!holdsAttempt(attempt, domain, binding, providerRevision, cancel))
        co_return false;
    auto work = [this, a = std::move(attempt)] {
        return locked([&](const QString& path) {
            if (path != a.path || journalClaims077().value(path) != a.attemptID)
                return false;
            const std::optional<State> state = m_disk.read(path);
            return state && state->domain == a.domain && !state->block && attemptIsLive(a, *state);
        });
    };
    auto running = onWorker<bool>(std::move(work));
    co_return co_await std::move(running);
}

// Checks and marks within one locked() call, so no other journal step can come between the two. It
// succeeds once per claim: a second call finds the mark and returns false, which keeps one attempt
// from being sent twice.
QCoro::Task<bool> PushRegistrationJournal077::markTransportStarted(PushGenerationAttempt077 attempt,
                                                                   PushJournalDomain077 domain,
                                                                   PushAcknowledgedBinding077 binding,
                                                                   quint64 providerRevision, CancelToken cancel)
{
    if (!holdsAttempt(attempt, domain, binding, providerRevision, cancel))
        co_return false;
    auto work = [this, a = std::move(attempt)] {
        return locked([&](const QString& path) {
            if (path != a.path || journalClaims077().value(path) != a.attemptID
                || journalTransportStarts077().contains(path))
                return false;
            const std::optional<State> state = m_disk.read(path);
            if (!state || state->domain != a.domain || state->block || !attemptIsLive(a, *state))
                return false;
            journalTransportStarts077().insert(path, a.attemptID);
            return true;
        });
    };
    auto running = onWorker<bool>(std::move(work));
    co_return co_await std::move(running);
}

// Leaves the disk alone: the count and dueAt from beginAttempt stay, so an abandoned attempt still
// uses up one of the window's four.
QCoro::Task<void> PushRegistrationJournal077::abandon(PushGenerationAttempt077 attempt)
{
    if (attempt.owner != this)
        co_return;
    auto work = [a = std::move(attempt)] { releaseJournalClaim077(a); };
    auto running = onWorker<void>(std::move(work));
    co_await std::move(running);
}

// Blocks and rate limits concern the whole stream and are recorded even if the attempt has been
// overtaken. Changes to the entry need the attempt to be live, and answers other than accepted,
// stale and disabled need it to be current.
QCoro::Task<PushJournalStatus077> PushRegistrationJournal077::complete(PushGenerationAttempt077 attempt,
                                                                       PushJournalDomain077 domain,
                                                                       PushAcknowledgedBinding077 binding,
                                                                       quint64 providerRevision,
                                                                       PushGenerationCompletion077 result,
                                                                       CancelToken cancel)
{
    if (attempt.owner != this)
        co_return Status::stale;
    auto work = [this, a = std::move(attempt), d = std::move(domain), b = std::move(binding), providerRevision,
                 result = std::move(result), cancel, enabled = isEnabled(), epoch = m_gateEpoch, now = m_now]() -> Status {
        // Frees the claim on every way out of the work, a throw included. It is declared outside
        // locked(), so its destructor runs after that call has ended and can take journalLock077
        // itself.
        struct Release {
            const PushGenerationAttempt077& attempt;
            ~Release() { releaseJournalClaim077(attempt); }
        } release{a};
        if (a.domain != d || a.binding != b)
            return Status::stale;
        return locked([&](const QString& path) -> Status {
            if (path != a.path || journalClaims077().value(path) != a.attemptID
                || journalTransportStarts077().value(path) != a.attemptID)
                return Status::stale;
            std::optional<State> state = m_disk.read(path);
            if (!state || state->domain != d)
                return Status::stale;
            const double t = checkedTime(now());
            // live asks whether the entry on disk is still this attempt's; current also asks
            // whether the caller still wants the result. A cancelled attempt can be live without
            // being current.
            const bool live = attemptIsLive(a, *state);
            const bool current = live && providerRevision == a.request.provider.revision && a.gateEpoch == epoch
                                 && enabled && !cancel.isCancelled();

            const auto* terminal = std::get_if<Completion::Terminal>(&result.value);
            if (std::holds_alternative<Completion::AuthWait>(result.value)) {
                state->block = State::Block::auth;
            } else if (std::holds_alternative<Completion::Suspended>(result.value)) {
                state->block = State::Block::suspended;
                state->suspendedUntil = std::max(state->suspendedUntil, capped(t + 86400));
            } else if (terminal) {
                const std::optional<Code> code = terminal->error.known;
                // A terminal error with no known code counts as ending the whole stream; known
                // codes outside this list end only the entry.
                const bool streamWide = !code || *code == Code::inactiveBinding || *code == Code::retiredRegistration
                                        || *code == Code::historyFull || *code == Code::streamRetired
                                        || *code == Code::streamInconsistent;
                if (streamWide)
                    state->block = State::Block::terminal;
                if (code && live)
                    state->entry->phase = State::Phase::terminal;
            } else if (const auto* limited = std::get_if<Completion::RateLimited>(&result.value)) {
                // Kept on the state and not on the entry, so reserving a newer provider does not
                // shed the limit. With t = 5000 and a retryDelay of 900 the result is at least
                // 5900.
                state->rateNotBefore = std::max({state->rateNotBefore, a.notBefore, capped(t + a.retryDelay),
                                                 retryAfterDeadline077(limited->retryAfter, t)});
            }

            // The server holds what it acknowledged even when the attempt stopped being
            // current (a sign-out, a cancelled caller, a readiness change while it travelled):
            // the proof is kept while the entry is still the attempt's, so that the
            // registration is retired rather than forgotten.
            const auto* acknowledged = std::get_if<Completion::Acknowledged>(&result.value);
            if (acknowledged && live && providerRevision == a.request.provider.revision) {
                // Comes before the proof is stored: if it throws, the file stays as it was and the
                // guard above still frees the claim.
                acknowledged->ack.checkMatches(a.request);
                state->proof = PushGenerationProof077{d, providerRevision, acknowledged->ack};
                state->entry->phase = State::Phase::accepted;
                m_disk.write(*state, path);
                return Status::accepted;
            }
            // Saves the blocks and limits set above, but gives the entry no new dueAt.
            if (!current) {
                m_disk.write(*state, path);
                return enabled ? Status::stale : Status::disabled;
            }
            Status answer = Status::retryWait;
            if (std::holds_alternative<Completion::AuthWait>(result.value)) {
                answer = Status::authWait;
            } else if (std::holds_alternative<Completion::Suspended>(result.value)) {
                answer = Status::suspended;
            } else if (terminal) {
                state->entry->phase = State::Phase::terminal;
                answer = state->block == State::Block::terminal ? Status::streamTerminal : Status::operationTerminal;
            } else if (const auto* failure = std::get_if<Completion::Failure>(&result.value);
                       failure && *failure == Completion::Failure::cancelled) {
                answer = Status::cancelled;
            } else {
                // Counts the delay from the end of the attempt: begun at 1000 with a delay of 900
                // and failed at 1200, the entry is due at 2100, not 1900. A cancelled send skips
                // this and keeps the earlier dueAt.
                state->entry->dueAt = std::max(state->entry->dueAt, capped(t + state->entry->retryDelay));
            }
            m_disk.write(*state, path);
            return answer;
        });
    };
    auto running = onWorker<Status>(std::move(work));
    co_return co_await std::move(running);
}

// Lifts an auth block and no other kind. The answer is retryWait whether or not there was one, and
// beginAttempt still applies the stored deadlines.
QCoro::Task<PushJournalStatus077> PushRegistrationJournal077::authenticationConfirmed(PushJournalDomain077 domain,
                                                                                      PushAcknowledgedBinding077 binding)
{
    if (!m_readiness)
        co_return Status::disabled;
    auto work = [this, d = std::move(domain), b = std::move(binding)] {
        validateDomain(d, b);
        return locked([&](const QString& path) {
            std::optional<State> state = m_disk.read(path);
            if (!state || state->domain != d)
                return Status::stale;
            if (state->block == State::Block::auth) {
                state->block.reset();
                m_disk.write(*state, path);
            }
            return Status::retryWait;
        });
    };
    auto running = onWorker<Status>(std::move(work));
    co_return co_await std::move(running);
}

} // namespace qelt
