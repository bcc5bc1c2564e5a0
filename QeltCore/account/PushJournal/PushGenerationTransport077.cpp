/*
 * Carries a push registration attempt through credentials, journal and HTTP, and later deletes the
 * registration it produced. registerAttempt notes the epoch and runs exchange, which alternates
 * checks of the live state with journal readbacks, marks the attempt as started, sends it and
 * records the result; an attempt that yields no outcome is abandoned in the journal.
 * captureCleanup and captureEarlier pair a proof with credentials, and retire spends that pair.
 * The coroutines share m_readiness and m_epoch, which can change during an await, so a check made
 * before one says nothing about the state after it.
 */
#include "PushJournal/PushGenerationTransport077.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Api/APIErrorCases.h"
#include "PushJournal/PushRegistrationJournal077.h"
#include "Support/Error.h"

namespace qelt {

namespace {

using Outcome = PushGenerationTransportOutcome077;
using Refusal = PushGenerationTransportOutcome077::Refusal;
using Failure = PushGenerationCompletion077::Failure;

TaskContext contextOf(const CancelToken& cancel) { return TaskContext(std::nullopt, cancel); }

} // namespace

PushGenerationTransportReadiness077 PushGenerationTransportReadiness077::make(QString metadataGate,
                                                                              QString collectionGate,
                                                                              QString deliveryGate,
                                                                              QString generationGate)
{
    // Emptiness is the whole test: a gate holding a single space passes. The exact text still
    // matters, because setReadiness compares the gates to decide whether the epoch moves.
    if (metadataGate.isEmpty() || collectionGate.isEmpty() || deliveryGate.isEmpty() || generationGate.isEmpty())
        throw PushJournalError077(PushJournalError077::Case::invalid);
    return {std::move(metadataGate), std::move(collectionGate), std::move(deliveryGate), std::move(generationGate)};
}

// Draws a fresh id for each transport. Captures are stamped with it and retire compares it, so a
// capture taken by one transport is refused by another even when both share a journal.
PushGenerationTransport077::PushGenerationTransport077(std::shared_ptr<PushRegistrationJournal077> journal,
                                                       Ports ports, Credentials credentials, Perform perform)
    : id(QUuid::createUuid()), journal(std::move(journal)), ports(std::move(ports)),
      credentials(std::move(credentials)), perform(std::move(perform))
{
}

std::shared_ptr<PushGenerationTransport077> PushGenerationTransport077::make(
    std::shared_ptr<PushRegistrationJournal077> journal, Ports ports, Credentials credentials, Perform perform)
{
    // The constructor is private and out of reach for std::make_shared, hence the plain new. A
    // shared_ptr must own the object from the start, since the public coroutines call
    // shared_from_this.
    return std::shared_ptr<PushGenerationTransport077>(
        new PushGenerationTransport077(std::move(journal), std::move(ports), std::move(credentials), std::move(perform)));
}

std::shared_ptr<PushGenerationTransport077> PushGenerationTransport077::forClient(
    APIClient& client, std::shared_ptr<PushRegistrationJournal077> journal, Ports ports)
{
    // Both closures copy this plain pointer and take no share in the client's lifetime.
    APIClient* api = &client;
    return make(
        std::move(journal), std::move(ports),
        [api](std::optional<InstallationSession077> expected, TaskContext ctx) {
            return InstallationAPI077(*api).pushCredentials(std::move(expected), std::move(ctx));
        },
        [api](APIRequest request, PushGenerationCredentials077 credentials, bool ignoresSessionChange,
              TaskContext ctx) {
            return InstallationAPI077(*api).pushPerform(std::move(request), std::move(credentials),
                                                        ignoresSessionChange, std::move(ctx));
        });
}

void PushGenerationTransport077::setReadiness(std::optional<PushGenerationTransportReadiness077> readiness)
{
    if (readiness == m_readiness)
        return;
    // The epoch counts changes, so returning to an earlier value does not revive old work. From
    // epoch 0, setting A gives 1, clearing gives 2 and setting A again gives 3; an operation that
    // began at 1 still finds its gate closed.
    m_readiness = std::move(readiness);
    ++m_epoch;
}

APIRequest PushGenerationTransport077::registrationRequest(const QByteArray& body)
{
    return APIRequest(HTTPMethod::Post, path, {}, APIRequest::Body::data(body, QStringLiteral("application/json")),
                      true, std::nullopt, requestTimeout);
}

// Differs from registrationRequest in the HTTP method alone; path, content type and timeout are
// shared.
APIRequest PushGenerationTransport077::retirementRequest(const QByteArray& body)
{
    return APIRequest(HTTPMethod::Delete, path, {}, APIRequest::Body::data(body, QStringLiteral("application/json")),
                      true, std::nullopt, requestTimeout);
}

PushGenerationCompletion077 PushGenerationTransport077::completionOfFailure(std::exception_ptr error)
{
    // Asked first, so an abort that arrives as an APIError is reported as cancelled and not as a
    // network failure.
    if (isCancellationOrAbort(error))
        return {Failure::cancelled};
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        // An APIError of another kind, a transport error with another code and a foreign exception
        // all fall through to networkFailure.
        const auto* transport = e.as<APIError::Transport>();
        if (transport && transport->code == URLErrorCode::timedOut)
            return {Failure::timeout};
    } catch (...) {
    }
    return {Failure::networkFailure};
}

// Has no await, so on the main thread readiness and epoch cannot change between this answer and
// the caller's next suspension. That is why the callers repeat it right after an await.
bool PushGenerationTransport077::isGateOpen(quint64 epoch, const CancelToken& cancel) const
{
    return m_readiness && m_epoch == epoch && !cancel.isCancelled();
}

// Compares the attempt with what the ports report now. An empty answer counts as a mismatch,
// because it is compared with a filled optional.
QCoro::Task<bool> PushGenerationTransport077::isAttemptCurrent(PushGenerationAttempt077 attempt, quint64 epoch,
                                                               CancelToken cancel)
{
    // Each answer is fetched again: the state may have moved while this waited.
    if (!isGateOpen(epoch, cancel))
        co_return false;
    auto domain = ports.currentDomain();
    if (co_await std::move(domain) != std::optional(attempt.domain) || !isGateOpen(epoch, cancel))
        co_return false;
    auto binding = ports.acknowledgedBinding(attempt.binding.session);
    if (co_await std::move(binding) != std::optional(attempt.binding) || !isGateOpen(epoch, cancel))
        co_return false;
    auto provider = ports.verifiedProvider(attempt.binding.session);
    if (co_await std::move(provider) != std::optional(attempt.request.provider) || !isGateOpen(epoch, cancel))
        co_return false;
    // The domain is read a second time because the binding and the provider arrived over two
    // further awaits. Without it, an account change in between would go unseen and the answers
    // would not belong to the same sign-in.
    auto again = ports.currentDomain();
    if (co_await std::move(again) != std::optional(attempt.domain))
        co_return false;
    co_return isGateOpen(epoch, cancel);
}

QCoro::Task<PushGenerationTransportOutcome077> PushGenerationTransport077::registerAttempt(
    PushGenerationAttempt077 attempt, CancelToken cancel)
{
    // Keeps the transport alive across the awaits, even if the caller drops its last reference
    // meanwhile.
    const std::shared_ptr<PushGenerationTransport077> self = shared_from_this();
    if (!m_readiness)
        co_return Outcome{Refusal::disabled};
    const quint64 epoch = m_epoch;
    std::optional<Outcome> outcome;
    Refusal refusal = Refusal::notAdmitted;
    try {
        auto exchanging = exchange(attempt, epoch, cancel);
        outcome = co_await std::move(exchanging);
    } catch (const PushJournalError077&) {
        // A journal error that escapes exchange is told apart from the rest, including the
        // storageFailure it throws around complete and currentProof. A failed credential fetch
        // before sending lands in the branch below instead.
        refusal = Refusal::storageFailure;
    } catch (...) {
        refusal = Refusal::notAdmitted;
    }
    if (outcome)
        co_return *outcome;
    // Reached when exchange gave no outcome, by refusal or by exception. An error from abandon is
    // swallowed: the refusal already describes the result, and the caller expects no exception.
    try {
        auto abandoning = journal->abandon(attempt);
        co_await std::move(abandoning);
    } catch (...) {
    }
    co_return Outcome{refusal};
}

QCoro::Task<std::optional<PushGenerationTransportOutcome077>> PushGenerationTransport077::exchange(
    PushGenerationAttempt077 attempt, quint64 epoch, CancelToken cancel)
{
    using Platform = InstallationSnapshot077::Platform;
    const quint64 revision = attempt.request.provider.revision;
    // Other platforms are turned away before any port, credential or journal call.
    if (attempt.request.provider.platform != Platform::ios)
        co_return std::nullopt;
    auto current = [&] { return isAttemptCurrent(attempt, epoch, cancel); };
    if (!co_await current())
        co_return std::nullopt;
    auto first = credentials(attempt.binding.session, contextOf(cancel));
    // c1 serves for comparison alone. The fetch was itself an await, so the full check is repeated
    // after it.
    const PushGenerationCredentials077 c1 = co_await std::move(first);
    if (c1.session != attempt.binding.session || !co_await current())
        co_return std::nullopt;
    // The first of two readbacks. Each follows a credential fetch and a full check, so the journal
    // is asked about an attempt that has just been found current.
    auto readback = journal->readback(attempt, attempt.domain, attempt.binding, revision, cancel);
    if (!co_await std::move(readback) || !isGateOpen(epoch, cancel))
        co_return std::nullopt;
    // Fetched anew because the readback suspended and the sign-in may have moved. c2 is what the
    // request is sent with and what a cleanup capture keeps.
    auto second = credentials(attempt.binding.session, contextOf(cancel));
    const PushGenerationCredentials077 c2 = co_await std::move(second);
    if (c2.session != c1.session || !co_await current())
        co_return std::nullopt;
    auto again = journal->readback(attempt, attempt.domain, attempt.binding, revision, cancel);
    if (!co_await std::move(again) || !isGateOpen(epoch, cancel))
        co_return std::nullopt;
    // Must come before perform, so that the journal knows of the request before the server can see
    // it. If the gate closes during this await, nothing is sent and registerAttempt abandons the
    // attempt.
    auto starting = journal->markTransportStarted(attempt, attempt.domain, attempt.binding, revision, cancel);
    if (!co_await std::move(starting) || !isGateOpen(epoch, cancel))
        co_return std::nullopt;

    // From here on the attempt is the server's to answer: every outcome goes to the journal.
    PushGenerationCompletion077 result{Failure::networkFailure};
    try {
        // The client refuses to send once its request session is no longer c2's.
        auto sending = perform(registrationRequest(attempt.body), c2, false, contextOf(cancel));
        const APIResponse answer = co_await std::move(sending);
        // Stands inside the try as well, so a throw while reading the reply still becomes a
        // completion for the started attempt.
        result = PushGenerationCompletion077::fromReply(int(answer.status()), answer.data(), answer.retryAfter(),
                                                        attempt.request);
    } catch (...) {
        result = completionOfFailure(std::current_exception());
    }
    // An acknowledgement is what the server now holds, whatever moved meanwhile: it goes to
    // the journal as it is, so that the registration is retired later rather than forgotten.
    // Only a sign-in that still holds may take a cleanup capture with its credentials.
    bool held = true;
    if (std::holds_alternative<PushGenerationCompletion077::Acknowledged>(result.value)) {
        held = co_await current();
        bool confirmed = false;
        try {
            auto third = credentials(attempt.binding.session, contextOf(cancel));
            // The credentials returned here are dropped; what counts is that the fetch succeeds. A
            // throw leaves confirmed false, which costs the capture but not the acknowledgement.
            co_await std::move(third);
            confirmed = true;
        } catch (...) {
        }
        // The chain stops at the first false, so the second full check runs just when the first
        // one and the fetch succeeded. The result decides about the capture and does not touch
        // what is recorded.
        held = held && confirmed && co_await current() && m_readiness && m_epoch == epoch;
    }
    // owner is compared as an address. An attempt issued by another journal ends as stale, and
    // complete is not called on this one.
    if (attempt.owner != journal.get())
        co_return Outcome{Outcome::Completed{PushJournalStatus077::stale, std::nullopt}};
    PushJournalStatus077 status = PushJournalStatus077::stale;
    try {
        auto completing = journal->complete(attempt, attempt.domain, attempt.binding, revision, result, cancel);
        status = co_await std::move(completing);
    } catch (...) {
        // Whatever the type of the error, it becomes storageFailure, so registerAttempt does not
        // report notAdmitted for an attempt whose request has already been tried.
        throw PushJournalError077(PushJournalError077::Case::storageFailure);
    }
    std::optional<PushGenerationCleanupCapture077> cleanup;
    if (status == PushJournalStatus077::accepted) {
        // The capture is built from the proof as the journal now stores it, not from the reply.
        // The registrationID is compared because that proof could belong to a different
        // registration; then the outcome is still accepted, but without a capture.
        std::optional<PushGenerationProof077> proof;
        try {
            auto reading = journal->currentProof(attempt.domain);
            proof = co_await std::move(reading);
        } catch (...) {
            throw PushJournalError077(PushJournalError077::Case::storageFailure);
        }
        if (held && proof && proof->ack.registrationID == attempt.request.registrationID)
            cleanup = PushGenerationCleanupCapture077{*proof, c2, id};
    }
    co_return Outcome{Outcome::Completed{status, std::move(cleanup)}};
}

QCoro::Task<std::optional<PushGenerationCleanupCapture077>> PushGenerationTransport077::captureCleanup(
    PushGenerationProof077 proof, InstallationSession077 session, CancelToken cancel)
{
    const std::shared_ptr<PushGenerationTransport077> self = shared_from_this();
    if (!m_readiness || cancel.isCancelled())
        co_return std::nullopt;
    try {
        auto capturing = capture(std::move(proof), std::move(session), m_epoch, cancel);
        // Awaited inside the try, so a throw from the credentials or from
        // PushJournalDomain077::make turns into an empty result here.
        co_return co_await std::move(capturing);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Asks for domain, binding and credentials, then the stored proof, then the first three again. A
// change of account or binding while the proof was being read therefore shows up in the second
// round.
QCoro::Task<std::optional<PushGenerationCleanupCapture077>> PushGenerationTransport077::capture(
    PushGenerationProof077 proof, InstallationSession077 session, quint64 epoch, CancelToken cancel)
{
    auto domain = ports.currentDomain();
    if (co_await std::move(domain) != std::optional(proof.domain) || !isGateOpen(epoch, cancel))
        co_return std::nullopt;
    auto binding = ports.acknowledgedBinding(session);
    const std::optional<PushAcknowledgedBinding077> b = co_await std::move(binding);
    if (!b || b->session != session || !isGateOpen(epoch, cancel))
        co_return std::nullopt;
    // Throws for a malformed epoch or installation: no capture.
    if (PushJournalDomain077::make(session, proof.domain.loginEpoch, b->installationID) != proof.domain)
        co_return std::nullopt;
    // c1 goes into the capture; the later fetch merely has to succeed.
    auto first = credentials(session, contextOf(cancel));
    const PushGenerationCredentials077 c1 = co_await std::move(first);
    if (c1.session != b->session || !isGateOpen(epoch, cancel))
        co_return std::nullopt;
    std::optional<PushGenerationProof077> stored;
    try {
        auto reading = journal->currentProof(proof.domain);
        stored = co_await std::move(reading);
    } catch (...) {
    }
    // A failed read leaves stored empty, which differs from the filled optional, so an unreadable
    // journal gives no capture.
    if (stored != std::optional(proof) || !isGateOpen(epoch, cancel))
        co_return std::nullopt;
    auto again = ports.currentDomain();
    if (co_await std::move(again) != std::optional(proof.domain) || !isGateOpen(epoch, cancel))
        co_return std::nullopt;
    auto rebinding = ports.acknowledgedBinding(session);
    if (co_await std::move(rebinding) != b || !isGateOpen(epoch, cancel))
        co_return std::nullopt;
    auto still = credentials(session, contextOf(cancel));
    co_await std::move(still);
    if (!isGateOpen(epoch, cancel))
        co_return std::nullopt;
    co_return PushGenerationCleanupCapture077{std::move(proof), c1, id};
}

QCoro::Task<std::optional<PushGenerationCleanupCapture077>> PushGenerationTransport077::captureEarlier(
    PushGenerationProof077 proof, InstallationSession077 session, CancelToken cancel)
{
    const std::shared_ptr<PushGenerationTransport077> self = shared_from_this();
    const quint64 epoch = m_epoch;
    if (!m_readiness || cancel.isCancelled())
        co_return std::nullopt;
    try {
        // The domain is rebuilt with the proof's own loginEpoch and installationID, and ownerHash
        // alone is compared. A different bindingHash is accepted, which lets through a proof that
        // capture would turn away.
        const PushJournalDomain077 own =
            PushJournalDomain077::make(session, proof.domain.loginEpoch, proof.domain.installationID);
        if (own.ownerHash != proof.domain.ownerHash)
            co_return std::nullopt;
        // storedProof takes no domain, unlike the currentProof used by capture, and the ports are
        // not asked: the proof may belong to a sign-in that is no longer current.
        auto reading = journal->storedProof();
        if (co_await std::move(reading) != std::optional(proof) || !isGateOpen(epoch, cancel))
            co_return std::nullopt;
        auto taking = credentials(session, contextOf(cancel));
        PushGenerationCredentials077 c = co_await std::move(taking);
        if (c.session != session || !isGateOpen(epoch, cancel))
            co_return std::nullopt;
        co_return PushGenerationCleanupCapture077{std::move(proof), std::move(c), id};
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<PushGenerationCleanupOutcome077> PushGenerationTransport077::retire(PushGenerationCleanupCapture077 capture,
                                                                                CancelToken cancel)
{
    using O = PushGenerationCleanupOutcome077;
    const std::shared_ptr<PushGenerationTransport077> self = shared_from_this();
    // Readiness is examined once, on entry, and no epoch is kept, so a later change does not stop
    // a retirement already under way.
    if (!m_readiness)
        co_return O::disabled;
    if (capture.adapter != id || cancel.isCancelled())
        co_return O::notAdmitted;
    QByteArray body;
    try {
        body = PushGenerationCleanupDTO077::body(capture.proof.ack.registrationID);
    } catch (...) {
        co_return isCancellationOrAbort(std::current_exception()) ? O::cancelled : O::unavailable;
    }
    std::optional<APIResponse> answer;
    O failed = O::unavailable;
    try {
        // Sent with the captured bearer even when the client's sign-in has moved on:
        // the registration of the account that left is what goes.
        auto sending = perform(retirementRequest(body), capture.credentials, true, contextOf(cancel));
        answer = co_await std::move(sending);
    } catch (...) {
        failed = isCancellationOrAbort(std::current_exception()) ? O::cancelled : O::unavailable;
    }
    if (!answer)
        co_return failed;
    // A cancel that lands during the request wins over the reply: even a 200 is reported as
    // cancelled, and the journal is not told of the deletion.
    if (cancel.isCancelled())
        co_return O::cancelled;
    // Status and body must both be right. A 200 whose body fails validateACK is rejected just as a
    // 404 is.
    bool valid = answer->status() == 200;
    if (valid) {
        try {
            PushGenerationCleanupDTO077::validateACK(answer->data());
        } catch (...) {
            valid = false;
        }
    }
    if (!valid)
        co_return O::rejected;
    // acknowledged needs the journal's record as well as the server's reply. If recording throws,
    // resetting answer makes the last line return failed, although the server has already
    // confirmed the deletion.
    try {
        auto recording = journal->cleanupAcknowledged(capture.proof);
        co_await std::move(recording);
    } catch (...) {
        failed = isCancellationOrAbort(std::current_exception()) ? O::cancelled : O::unavailable;
        answer.reset();
    }
    co_return answer ? O::acknowledged : failed;
}

} // namespace qelt
