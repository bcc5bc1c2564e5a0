/*
 * Keeps one push registration state per journal file, tied to a login domain, and decides when
 * that state may be created, replaced or removed. reconcile must first store a state for the
 * domain; reserve then puts a pending entry into it, which the attempt methods send. Once the
 * server's acknowledgement has left a proof, cleanupAcknowledged clears it and so lets another
 * domain take the file. Disk work goes through onWorker and locked(), while setReadiness switches
 * the journal on or off and changes the epoch that outstanding attempts are checked against.
 */
#include "PushJournal/PushRegistrationJournal077.h"

#include "Support/PrivateFile.h"
#include "Push/StrictJSON077.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRegularExpression>

#include <cmath>

namespace qelt {

namespace {

using J = PushJournalError077;
using State = PushJournalState077;
using Status = PushJournalStatus077;

[[noreturn]] void fail(J::Case value) { throw J(value); }

// False for a missing state as well, so callers need no separate check for an absent file.
bool belongs(const std::optional<State>& state, const PushJournalDomain077& domain)
{
    return state && state->domain == domain;
}

// A registration the server may still hold: replacing the state would forget it.
bool holdsRegistration(const State& state)
{
    return state.proof || (state.entry && state.entry->phase == State::Phase::accepted);
}

// Only the FCM token is required; an absent APNs or VoIP token is accepted, but one that is
// present must be valid.
bool tokensValid(const PushGenerationProvider077& provider)
{
    return isValidProviderToken077(provider.fcmToken)
           && (!provider.apnsToken || isValidProviderToken077(*provider.apnsToken))
           && (!provider.voipToken || isValidProviderToken077(*provider.voipToken));
}

} // namespace

PushRegistrationJournal077::PushRegistrationJournal077(PushJournalDisk077 disk, Clock now, Clock jitter)
    : m_disk(std::move(disk))
    , m_now(std::move(now))
    , m_jitter(std::move(jitter))
    , m_worker(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.push-journal")))
{
}

// The work lambdas hold a raw this, so the journal must stay alive until its tasks have finished.
PushRegistrationJournal077::~PushRegistrationJournal077() = default;

// One mutex for the process and not one per journal, because the claim and transport tables it
// guards are shared by all journal objects.
std::mutex& PushRegistrationJournal077::journalLock077()
{
    static std::mutex lock;
    return lock;
}

// Each real change raises the epoch, so an attempt begun before it no longer passes holdsAttempt,
// even if the readiness is later set back to the old value. Setting an equal value leaves running
// attempts valid.
void PushRegistrationJournal077::setReadiness(std::optional<PushLinkageReadiness077> readiness)
{
    if (readiness == m_readiness)
        return;
    m_readiness = std::move(readiness);
    m_gateEpoch += 1;
}

// Reduces the readiness to a digest that can be stored and compared; no readiness gives no key.
std::optional<QString> PushRegistrationJournal077::configurationKey(
    const std::optional<PushLinkageReadiness077>& readiness)
{
    if (!readiness)
        return std::nullopt;
    const QByteArray owner = readiness->ownerWireReference.toUtf8();
    // The byte length in front keeps the two parts apart. Owner "a:b" with reference "c" gives
    // "3:a:b:c", and owner "a" with reference "b:c" gives "1:a:b:c"; without it both would hash
    // "a:b:c".
    const QByteArray text = QByteArray::number(owner.size()) + ':' + owner + ':' + readiness->acceptanceReference.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// Malformed fields throw corrupt, and a well-formed domain that does not belong to the binding
// throws domainChanged.
void PushRegistrationJournal077::validateDomain(const PushJournalDomain077& domain,
                                                const PushAcknowledgedBinding077& binding)
{
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    if (!matchesWholePattern077(domain.ownerHash, hex64) || !matchesWholePattern077(domain.bindingHash, hex64)
        || !matchesWholePattern077(domain.loginEpoch, uuid) || !matchesWholePattern077(domain.installationID, uuid))
        fail(J::Case::corrupt);
    // The login epoch is taken from the domain itself, so this does not test it against the
    // binding; a different epoch shows up when the domain is compared with the stored state.
    const PushJournalDomain077 derived =
        PushJournalDomain077::make(binding.session, domain.loginEpoch, binding.installationID);
    if (derived != domain)
        fail(J::Case::domainChanged);
}

double PushRegistrationJournal077::checkedTime(double now)
{
    // NaN fails neither range comparison, so the finite test is what catches it.
    if (!std::isfinite(now) || now < 0 || now > distantFutureSeconds077)
        fail(J::Case::invalid);
    return now;
}

// Replaces the entry in memory only; the caller must write the state. The attempt count and window
// start afresh, while the proof, block and rate limit of the state are kept. An attempt still out
// for the old entry stops being live.
void PushRegistrationJournal077::reserveNext(State& state, const QString& installationID,
                                             const PushGenerationProvider077& provider, double now)
{
    if (state.nextSequence > PushGenerationRequest077::maxSequence)
        fail(J::Case::invalid);
    const QString registrationID = randomLowercaseUUID077();
    // A first entry is due at once, and one that replaces another 30 seconds later: at now = 1000
    // it is due at 1030.
    const double due = state.entry ? std::min(now + 30, distantFutureSeconds077) : now;
    const PushGenerationRequest077 request =
        PushGenerationRequest077::make(installationID, registrationID, state.nextSequence, provider);
    state.entry = State::Entry{provider.revision, request.encoded(), State::Phase::pending, 0, std::nullopt, due,
                               std::nullopt, State::minRetryDelay};
    // At maxSequence the number is still used and the counter moves one past it, so the next
    // reservation is refused.
    state.nextSequence += 1;
}

// A changed key lifts a suspension but leaves auth and terminal blocks in place. The caller
// decides whether to write the result.
void PushRegistrationJournal077::refreshConfigurationKey(State& state, const std::optional<PushLinkageReadiness077>& readiness)
{
    const std::optional<QString> key = configurationKey(readiness);
    if (key == state.configurationKey)
        return;
    state.configurationKey = key;
    if (state.block == State::Block::suspended) {
        state.block.reset();
        // complete keeps the later of the old and new deadlines, so the old one has to be cleared
        // with the block.
        state.suspendedUntil = 0;
    }
}

// Makes the file belong to the given domain, or answers waitingDomain and leaves it untouched. A
// state already of this domain keeps its entry and proof.
QCoro::Task<PushJournalStatus077> PushRegistrationJournal077::reconcile(std::optional<PushJournalDomain077> domain,
                                                                        std::optional<PushAcknowledgedBinding077> binding)
{
    if (!m_readiness)
        co_return Status::disabled;
    if (!domain || !binding)
        co_return Status::waitingDomain;
    auto work = [this, d = *domain, b = *binding, readiness = m_readiness] {
        validateDomain(d, b);
        return locked([&](const QString& path) {
            std::optional<State> state = m_disk.read(path);
            // Same account, binding and installation under another login epoch: the old state is
            // left in place even if it holds no registration.
            if (state && state->domain.ownerHash == d.ownerHash && state->domain.bindingHash == d.bindingHash
                && state->domain.installationID == d.installationID && state->domain.loginEpoch != d.loginEpoch)
                return Status::waitingDomain;
            // Another account's registration that was not retired stays until it is, and so
            // does one still on its way, whose answer is recorded into this state.
            if (state && !belongs(state, d) && (holdsRegistration(*state) || registrationInFlight077(path)))
                return Status::waitingDomain;
            if (!belongs(state, d)) {
                // Starting from an empty state also drops the old domain's entry, block, deadlines
                // and sequence counter.
                state = State();
                state->domain = d;
            }
            refreshConfigurationKey(*state, readiness);
            m_disk.write(*state, path);
            return Status::noReservation;
        });
    };
    auto running = onWorker<Status>(std::move(work));
    co_return co_await std::move(running);
}

// Safe to repeat with the same provider. Against a stored revision 7, revision 6 is stale, 7 must
// carry the same provider and reports its phase, and 8 replaces the entry. Only the replacing case
// writes to disk.
QCoro::Task<PushJournalStatus077> PushRegistrationJournal077::reserve(PushJournalDomain077 domain,
                                                                      PushAcknowledgedBinding077 binding,
                                                                      PushGenerationProvider077 provider)
{
    if (!m_readiness)
        co_return Status::disabled;
    auto work = [this, d = std::move(domain), b = std::move(binding), p = std::move(provider),
                 readiness = m_readiness, now = m_now] {
        validateDomain(d, b);
        if (!tokensValid(p))
            fail(J::Case::invalid);
        const double t = checkedTime(now());
        return locked([&](const QString& path) {
            std::optional<State> state = m_disk.read(path);
            if (!belongs(state, d))
                fail(J::Case::domainChanged);
            refreshConfigurationKey(*state, readiness);
            if (state->block == State::Block::terminal)
                return Status::streamTerminal;
            if (const std::optional<State::Entry>& entry = state->entry) {
                if (p.revision < entry->revision)
                    return Status::stale;
                if (p.revision == entry->revision) {
                    const PushGenerationRequest077 stored = PushGenerationRequest077::decode(entry->body, entry->revision);
                    if (stored.provider != p)
                        fail(J::Case::revisionConflict);
                    // Reserving a finished revision again does not revive it; sending again takes
                    // a higher revision.
                    switch (entry->phase) {
                    case State::Phase::pending: return Status::reserved;
                    case State::Phase::accepted: return Status::accepted;
                    case State::Phase::terminal:
                    case State::Phase::cleared: return Status::operationTerminal;
                    }
                }
            }
            reserveNext(*state, d.installationID, p, t);
            m_disk.write(*state, path);
            return Status::reserved;
        });
    };
    auto running = onWorker<Status>(std::move(work));
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<PushGenerationProof077>> PushRegistrationJournal077::currentProof(PushJournalDomain077 domain)
{
    if (!m_readiness)
        co_return std::nullopt;
    auto work = [this, d = std::move(domain)] {
        return locked([&](const QString& path) -> std::optional<PushGenerationProof077> {
            const std::optional<State> state = m_disk.read(path);
            return belongs(state, d) ? state->proof : std::nullopt;
        });
    };
    auto running = onWorker<std::optional<PushGenerationProof077>>(std::move(work));
    co_return co_await std::move(running);
}

// Has no readiness check, so the stored state can be read while the journal is disabled;
// storedDomain and storedProof share this.
QCoro::Task<std::optional<PushJournalState077>> PushRegistrationJournal077::storedState()
{
    auto work = [this] { return locked([&](const QString& path) { return m_disk.read(path); }); };
    auto running = onWorker<std::optional<State>>(std::move(work));
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<PushJournalDomain077>> PushRegistrationJournal077::storedDomain()
{
    auto reading = storedState();
    const std::optional<State> state = co_await std::move(reading);
    co_return state ? std::optional(state->domain) : std::nullopt;
}

// Returns the proof whatever domain it belongs to, unlike currentProof, which also needs
// readiness.
QCoro::Task<std::optional<PushGenerationProof077>> PushRegistrationJournal077::storedProof()
{
    auto reading = storedState();
    const std::optional<State> state = co_await std::move(reading);
    co_return state ? state->proof : std::nullopt;
}

// Forgets the proof once its registration has been retired. The whole proof must equal the stored
// one, so a late call cannot erase a newer one. Afterwards this registration no longer makes
// reconcile hold the file for its domain.
QCoro::Task<bool> PushRegistrationJournal077::cleanupAcknowledged(PushGenerationProof077 proof)
{
    if (!m_readiness)
        co_return false;
    auto work = [this, proof = std::move(proof)] {
        return locked([&](const QString& path) {
            std::optional<State> state = m_disk.read(path);
            if (!state || state->domain != proof.domain || state->proof != proof)
                return false;
            state->proof.reset();
            if (state->entry) {
                const PushGenerationRequest077 request =
                    PushGenerationRequest077::decode(state->entry->body, state->entry->revision);
                // A newer entry may have been reserved since the proof was stored; its
                // registration ID differs and its phase is left alone.
                if (request.registrationID == proof.ack.registrationID)
                    state->entry->phase = State::Phase::cleared;
            }
            m_disk.write(*state, path);
            return true;
        });
    };
    auto running = onWorker<bool>(std::move(work));
    co_return co_await std::move(running);
}

// Removes the whole file, a stored proof included, and works without readiness. An attempt that is
// claimed but not yet sending does not prevent it; markTransportStarted then finds no state and
// returns false.
QCoro::Task<bool> PushRegistrationJournal077::clearOwnedWork(PushJournalDomain077 domain)
{
    auto work = [this, d = std::move(domain)] {
        return locked([&](const QString& path) {
            // A registration on its way is recorded here when it is answered.
            if (!belongs(m_disk.read(path), d) || registrationInFlight077(path))
                return false;
            PrivateFile::remove(path);
            return true;
        });
    };
    auto running = onWorker<bool>(std::move(work));
    co_return co_await std::move(running);
}

} // namespace qelt
