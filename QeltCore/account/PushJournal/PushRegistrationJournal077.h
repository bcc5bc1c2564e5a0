#pragma once
// The durable record of how this installation's push provider tokens are
// registered with the server for one journal domain (owner, binding, login epoch,
// installation): the stream's sequence counter, at most one reserved request with
// its exact body, the proof of the last accepted registration until its cleanup is
// confirmed, and the stream's brakes.
//
// A main-thread object whose operations run one at a time on its own worker, under
// the process-wide journal lock, and are awaited. Every failure that is not the
// journal's own reaches the caller as storageFailure.

#include "Support/AwaitOnWorker.h"
#include "PushJournal/PushJournalState077.h"
#include "PushJournal/PushProviderAuthority077.h"
#include "PushJournal/PushLinkageReadiness077.h"
#include "Support/SerialQueue.h"

#include "Api/CancelToken.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qelt {

class PushRegistrationJournal077 {
public:
    using Clock = std::function<double()>;

    PushRegistrationJournal077(PushJournalDisk077 disk, Clock now, Clock jitter);
    ~PushRegistrationJournal077();
    PushRegistrationJournal077(const PushRegistrationJournal077&) = delete;
    PushRegistrationJournal077& operator=(const PushRegistrationJournal077&) = delete;

    bool isEnabled() const { return m_readiness.has_value(); }
    quint64 gateEpoch() const { return m_gateEpoch; }
    // A different value (not an equal one) advances the gate epoch.
    void setReadiness(std::optional<PushLinkageReadiness077> readiness);

    // Sets the journal up for the domain: keeps a state of it, waits while only the
    // login epoch differs or while a state of another owner, binding or installation
    // still holds an accepted registration, and replaces such a state otherwise.
    QCoro::Task<PushJournalStatus077> reconcile(std::optional<PushJournalDomain077> domain,
                                                std::optional<PushAcknowledgedBinding077> binding);
    QCoro::Task<PushJournalStatus077> reserve(PushJournalDomain077 domain, PushAcknowledgedBinding077 binding,
                                              PushGenerationProvider077 provider);
    QCoro::Task<std::optional<PushGenerationProof077>> currentProof(PushJournalDomain077 domain);
    // What the file holds, whichever domain it belongs to (the owner retires and clears
    // an earlier one); none without a file. They run while disabled too.
    QCoro::Task<std::optional<PushJournalDomain077>> storedDomain();
    QCoro::Task<std::optional<PushGenerationProof077>> storedProof();
    // True when the stored proof was exactly this one and is now gone.
    QCoro::Task<bool> cleanupAcknowledged(PushGenerationProof077 proof);
    // Deletes the journal file when it belongs to the domain; runs while disabled too.
    QCoro::Task<bool> clearOwnedWork(PushJournalDomain077 domain);

    // The file's hooks, for fault injection in tests; set them before any operation.
    PushJournalDisk077& disk() { return m_disk; }

    static std::mutex& journalLock077();
    // SHA-256 of the length-prefixed owner wire reference and the acceptance
    // reference; none without readiness.
    static std::optional<QString> configurationKey(const std::optional<PushLinkageReadiness077>& readiness);
    // Throws corrupt for a malformed domain, domainChanged unless it derives from the binding.
    static void validateDomain(const PushJournalDomain077& domain, const PushAcknowledgedBinding077& binding);
    // The time, or invalid unless it is finite, not negative and not beyond the far future.
    static double checkedTime(double now);

    // Reads back what the journal stores for the provider, once per collection.
    QCoro::Task<std::optional<PushProviderReadback077>> providerReadback(PushProviderCollection077 collection);
    // Confirms the stored reservation for the verified values, or reserves the next
    // provider revision; the authority commits the evidence's receipt when verified.
    QCoro::Task<PushProviderReservationOutcome077> reserveVerifiedProvider(PushVerifiedProviderEvidence077 evidence,
                                                                           PushProviderReadback077 readback);
    // Admits at most one attempt per journal file, four per 24-hour window, each
    // after its back-off; the due time is written before anything is sent.
    QCoro::Task<PushGenerationAdmission077> beginAttempt(PushJournalDomain077 domain, PushAcknowledgedBinding077 binding,
                                                         quint64 providerRevision, bool isLaunch);
    // Whether the attempt is still the live one; nothing is written.
    QCoro::Task<bool> readback(PushGenerationAttempt077 attempt, PushJournalDomain077 domain,
                               PushAcknowledgedBinding077 binding, quint64 providerRevision,
                               CancelToken cancel = CancelToken());
    // True once per attempt, when it is still live: the transport may send.
    QCoro::Task<bool> markTransportStarted(PushGenerationAttempt077 attempt, PushJournalDomain077 domain,
                                           PushAcknowledgedBinding077 binding, quint64 providerRevision,
                                           CancelToken cancel = CancelToken());
    // Releases the attempt's claim; no file access.
    QCoro::Task<void> abandon(PushGenerationAttempt077 attempt);
    // Records the server's answer; the claim is released whatever happens.
    QCoro::Task<PushJournalStatus077> complete(PushGenerationAttempt077 attempt, PushJournalDomain077 domain,
                                               PushAcknowledgedBinding077 binding, quint64 providerRevision,
                                               PushGenerationCompletion077 result, CancelToken cancel = CancelToken());
    QCoro::Task<PushJournalStatus077> authenticationConfirmed(PushJournalDomain077 domain,
                                                              PushAcknowledgedBinding077 binding);
    // Under journalLock077: drops the attempt's claim and transport start when they are its own.
    static void releaseJournalClaim077(const PushGenerationAttempt077& attempt);
    // The caller holds journalLock077: an attempt on the file has been sent and not yet
    // completed, so the server may hold a registration the file does not show yet.
    static bool registrationInFlight077(const QString& path);

    // The stored provider while the authority still holds the reservation committed.
    QCoro::Task<std::optional<PushGenerationProvider077>> readbackVerifiedProvider(
        PushVerifiedProviderReservation077 reservation);

private:
    QCoro::Task<std::optional<PushJournalState077>> storedState();
    // The guard of readback and markTransportStarted: enabled, this journal's attempt
    // under the same gate epoch, domain, binding and revision, not cancelled.
    bool holdsAttempt(const PushGenerationAttempt077& attempt, const PushJournalDomain077& domain,
                      const PushAcknowledgedBinding077& binding, quint64 providerRevision,
                      const CancelToken& cancel) const;
    // A changed readiness lifts a suspension; the caller writes.
    static void refreshConfigurationKey(PushJournalState077& state,
                                        const std::optional<PushLinkageReadiness077>& readiness);
    // A new pending entry of the provider under the next sequence, with a new
    // registration identifier, due now (or 30 s on when it replaces an entry).
    static void reserveNext(PushJournalState077& state, const QString& installationID,
                            const PushGenerationProvider077& provider, double now);

    // On the journal's worker; every failure that is not the journal's own becomes storageFailure.
    template<typename R, typename F>
    QCoro::Task<R> onWorker(F work)
    {
        auto mapped = [work = std::move(work)]() mutable -> R {
            try {
                return work();
            } catch (const PushJournalError077&) {
                throw;
            } catch (...) {
                throw PushJournalError077(PushJournalError077::Case::storageFailure);
            }
        };
        auto running = awaitOnWorker(*m_worker, std::move(mapped));
        co_return co_await std::move(running);
    }
    // Under the journal lock, with the file's location.
    template<typename F>
    auto locked(F step) const
    {
        std::lock_guard guard(journalLock077());
        return step(m_disk.fileURL());
    }

    PushJournalDisk077 m_disk;
    Clock m_now;
    Clock m_jitter;
    std::optional<PushLinkageReadiness077> m_readiness;
    quint64 m_gateEpoch = 0;
    std::unique_ptr<SerialQueue> m_worker;
};

} // namespace qelt
