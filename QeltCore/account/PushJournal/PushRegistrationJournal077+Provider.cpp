/*
 * Moves provider values that an authority has verified into the journal in three steps.
 * providerReadback takes a snapshot of the stored entry, reserveVerifiedProvider replaces the
 * entry if it still matches that snapshot, and readbackVerifiedProvider confirms that the
 * reservation is what the disk holds. Each step takes the authority's lock first and calls
 * locked() inside it, an order that new code must keep to avoid deadlock. The collection's ticket,
 * the evidence's receipt and authority.committed tie the steps together.
 */
#include "PushJournal/PushRegistrationJournal077.h"

#include <limits>

namespace qelt {

namespace {

using J = PushJournalError077;
using State = PushJournalState077;
using Status = PushJournalStatus077;
using Platform = InstallationSnapshot077::Platform;

[[noreturn]] void fail(J::Case value) { throw J(value); }

// The stored request of the entry; only ios providers are collected.
PushGenerationRequest077 storedRequest(const State::Entry& entry)
{
    PushGenerationRequest077 request = PushGenerationRequest077::decode(entry.body, entry.revision);
    if (request.provider.platform != Platform::ios)
        fail(J::Case::invalid);
    return request;
}

// Leaves out revision and platform, so two providers that differ only in revision compare as the
// same values.
PushProviderValues077 valuesOf(const PushGenerationProvider077& provider)
{
    return {provider.fcmToken, provider.apnsToken, provider.voipToken, provider.messageSound};
}

Status statusOf(State::Phase phase)
{
    switch (phase) {
    case State::Phase::pending: return Status::reserved;
    case State::Phase::accepted: return Status::accepted;
    case State::Phase::terminal:
    case State::Phase::cleared: return Status::operationTerminal;
    }
    return Status::operationTerminal;
}

// Domain and binding are not compared here; reserveVerifiedProvider checks them separately.
bool sameCollection(const PushProviderCollection077& a, const PushProviderCollection077& b)
{
    return a.authority == b.authority && a.fence == b.fence && a.ticket == b.ticket;
}

} // namespace

// The snapshot carries the owner and gate epoch, so reserveVerifiedProvider can reject one from
// another journal or from before a readiness change. A collection whose ticket is already read
// back or consumed throws domainChanged.
QCoro::Task<std::optional<PushProviderReadback077>> PushRegistrationJournal077::providerReadback(
    PushProviderCollection077 collection)
{
    if (!m_readiness)
        co_return std::nullopt;
    auto work = [this, c = std::move(collection), epoch = m_gateEpoch]() -> std::optional<PushProviderReadback077> {
        PushProviderAuthority077& authority = *c.authority;
        std::lock_guard held(authority.lock());
        const CancelToken none;
        authority.verifyCollection(c, none);
        if (c.ticket->readback || c.ticket->consumed)
            fail(J::Case::domainChanged);
        validateDomain(c.domain, c.binding);
        PushProviderReadback077 readback = locked([&](const QString& path) {
            const std::optional<State> state = m_disk.read(path);
            if (!state || state->domain != c.domain)
                fail(J::Case::domainChanged);
            authority.verifyCollection(c, none);
            // With no stored entry the candidate, revision and body stay empty, which the
            // reservation step later reads as a promise that there is still none.
            PushProviderReadback077 r{std::nullopt, std::nullopt, c.domain, c.binding, std::nullopt, c, this, epoch};
            if (state->entry) {
                const PushGenerationRequest077 request = storedRequest(*state->entry);
                r.candidate = valuesOf(request.provider);
                r.revision = state->entry->revision;
                r.body = state->entry->body;
            }
            return r;
        });
        authority.verifyCollection(c, none);
        // Set only after the last verification, so a readback that throws does not use up the
        // ticket.
        c.ticket->readback = true;
        return readback;
    };
    auto running = onWorker<std::optional<PushProviderReadback077>>(std::move(work));
    co_return co_await std::move(running);
}

// Works as a compare and swap: the write goes ahead only if the stored body and revision equal
// those in the readback. If the readback saw revision 4 and another reservation has since stored
// 5, it throws revisionConflict.
QCoro::Task<PushProviderReservationOutcome077> PushRegistrationJournal077::reserveVerifiedProvider(
    PushVerifiedProviderEvidence077 evidence, PushProviderReadback077 readback)
{
    using Outcome = PushProviderReservationOutcome077;
    if (!m_readiness)
        co_return Outcome{Outcome::Blocked{Status::disabled}};
    auto work = [this, e = std::move(evidence), rb = std::move(readback), epoch = m_gateEpoch, now = m_now]() -> Outcome {
        const PushProviderCollection077& c = e.collection;
        PushProviderAuthority077& authority = *c.authority;
        std::lock_guard held(authority.lock());
        const CancelToken none;
        authority.verifyCollection(c, none);
        if (!e.receipt || e.receipt->consumed)
            fail(J::Case::domainChanged);
        // Spent before the remaining checks, so the same evidence cannot be tried again after a
        // later failure or a Blocked answer.
        e.receipt->consumed = true;
        if (rb.owner != this || rb.gateEpoch != epoch || rb.domain != c.domain || rb.binding != c.binding
            || !sameCollection(rb.collection, c))
            fail(J::Case::domainChanged);
        validateDomain(c.domain, c.binding);
        // Run again around the disk work, so that evidence which stops being valid meanwhile is
        // caught by a throw.
        const auto check = [&] { authority.verifyCollection(c, none); };
        Outcome outcome = locked([&](const QString& path) -> Outcome {
            std::optional<State> state = m_disk.read(path);
            if (!state || state->domain != c.domain)
                fail(J::Case::domainChanged);
            check();
            const bool sameEntry = state->entry ? (rb.body == state->entry->body && rb.revision == state->entry->revision)
                                                : (!rb.body && !rb.revision);
            if (!sameEntry)
                fail(J::Case::revisionConflict);
            if (state->block == State::Block::terminal)
                return Outcome{Outcome::Blocked{Status::streamTerminal}};
            quint64 revision = 1;
            if (state->entry) {
                const PushGenerationRequest077 stored = storedRequest(*state->entry);
                // Unchanged values keep the stored revision and registration ID, and nothing is
                // written; the status tells how far that entry has come.
                if (valuesOf(stored.provider) == e.values) {
                    check();
                    return Outcome{PushVerifiedProviderReservation077{statusOf(state->entry->phase), stored.provider,
                                                                      stored.registrationID, e, this, epoch}};
                }
                // Adding 1 to the largest quint64 would wrap to 0 and make the new entry look
                // older than the one it replaces.
                if (state->entry->revision == std::numeric_limits<quint64>::max())
                    fail(J::Case::invalid);
                revision = state->entry->revision + 1;
            }
            if (state->nextSequence > PushGenerationRequest077::maxSequence)
                fail(J::Case::invalid);
            const PushGenerationProvider077 provider = PushGenerationProvider077::make(
                revision, Platform::ios, e.values.fcmToken, e.values.apnsToken, e.values.voipToken, e.values.messageSound);
            reserveNext(*state, c.domain.installationID, provider, checkedTime(now()));
            m_disk.write(*state, path, check);
            check();
            // reserveNext draws the registration ID and stores it only inside the encoded body, so
            // it is read back from there.
            const QString registrationID =
                PushGenerationRequest077::decode(state->entry->body, state->entry->revision).registrationID;
            return Outcome{PushVerifiedProviderReservation077{Status::reserved, provider, registrationID, e, this, epoch}};
        });
        // If this throws, the reservation is already on disk but committed is not set to this
        // receipt, and readbackVerifiedProvider will refuse it.
        authority.verifyCollection(c, none);
        // A reservation of unchanged values counts as committed too; a Blocked outcome leaves
        // committed as it was.
        if (std::holds_alternative<PushVerifiedProviderReservation077>(outcome.value))
            authority.committed = e.receipt;
        return outcome;
    };
    auto running = onWorker<Outcome>(std::move(work));
    co_return co_await std::move(running);
}

// Throws when the evidence, owner or epoch no longer stands, but returns nullopt when the entry
// has merely been replaced or removed.
QCoro::Task<std::optional<PushGenerationProvider077>> PushRegistrationJournal077::readbackVerifiedProvider(
    PushVerifiedProviderReservation077 reservation)
{
    if (!m_readiness)
        co_return std::nullopt;
    auto work = [this, r = std::move(reservation), epoch = m_gateEpoch]() -> std::optional<PushGenerationProvider077> {
        const PushProviderCollection077& c = r.evidence.collection;
        PushProviderAuthority077& authority = *c.authority;
        std::lock_guard held(authority.lock());
        const CancelToken none;
        // Requires the receipt to be the last one committed, so a later reservation through the
        // same authority makes earlier ones unusable. Checked before and after the disk read.
        const auto vouched = [&] {
            authority.verifyCollection(c, none);
            if (!authority.committed || authority.committed != r.evidence.receipt)
                fail(J::Case::domainChanged);
        };
        vouched();
        if (r.owner != this || r.gateEpoch != epoch)
            fail(J::Case::domainChanged);
        std::optional<PushGenerationProvider077> answer = locked([&](const QString& path) -> std::optional<PushGenerationProvider077> {
            const std::optional<State> state = m_disk.read(path);
            if (!state || state->domain != c.domain || !state->entry || state->entry->revision != r.provider.revision)
                return std::nullopt;
            const PushGenerationRequest077 request =
                PushGenerationRequest077::decode(state->entry->body, state->entry->revision);
            authority.verifyReservation(r, none);
            // The revision alone is not enough: after clearOwnedWork removes the file, numbering
            // can start at 1 again, while the registration ID is drawn afresh for each
            // reservation.
            if (request.registrationID == r.registrationID && request.provider == r.provider)
                return request.provider;
            return std::nullopt;
        });
        vouched();
        return answer;
    };
    auto running = onWorker<std::optional<PushGenerationProvider077>>(std::move(work));
    co_return co_await std::move(running);
}

} // namespace qelt
