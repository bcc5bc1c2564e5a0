/*
 * Issues collections and turns them into evidence, recognising each step by the identity of shared
 * objects. After setReadiness and establish, captureCollection hands out the present fence with a
 * new ticket; verifiedEvidence spends that ticket once it is marked as read back, and
 * verifyReservation matches the evidence's receipt against committed. Replacing the fence outdates
 * everything issued under it at once, with no list of issued objects to keep.
 */
#include "PushJournal/PushProviderAuthority077.h"

namespace qelt {

namespace {

using J = PushJournalError077;

[[noreturn]] void changed() { throw J(J::Case::domainChanged); }

} // namespace

PushProviderValues077 PushProviderValues077::make(QString fcmToken, std::optional<QString> apnsToken,
                                                  std::optional<QString> voipToken,
                                                  std::optional<MessageSoundChoice> messageSound)
{
    if (!isValidProviderToken077(fcmToken) || (apnsToken && !isValidProviderToken077(*apnsToken))
        || (voipToken && !isValidProviderToken077(*voipToken)))
        throw J(J::Case::invalid);
    return {std::move(fcmToken), std::move(apnsToken), std::move(voipToken), messageSound};
}

std::shared_ptr<PushProviderAuthority077> PushProviderAuthority077::make()
{
    return std::shared_ptr<PushProviderAuthority077>(new PushProviderAuthority077());
}

// The caller holds the lock. Readiness is left alone, but domain and binding go, so establish must
// run again before anything can be collected. Older collections still own the previous fence, so
// its address cannot be reused for the new one and pass as current.
void PushProviderAuthority077::invalidateLocked()
{
    m_domain.reset();
    m_binding.reset();
    m_fence = std::make_shared<PushProviderFence077>();
    committed.reset();
}

void PushProviderAuthority077::setReadiness(std::optional<PushGenerationTransportReadiness077> readiness)
{
    std::lock_guard guard(m_lock);
    if (readiness == m_readiness)
        return;
    m_readiness = std::move(readiness);
    invalidateLocked();
}

void PushProviderAuthority077::invalidate()
{
    std::lock_guard guard(m_lock);
    invalidateLocked();
}

void PushProviderAuthority077::establish(const PushJournalDomain077& domain, const PushAcknowledgedBinding077& binding)
{
    std::lock_guard guard(m_lock);
    if (!m_readiness)
        return;
    // Only the login epoch is taken from the given domain; the rest is derived from the binding,
    // so a domain belonging to another session or installation does not match.
    const PushJournalDomain077 derived =
        PushJournalDomain077::make(binding.session, domain.loginEpoch, binding.installationID);
    if (derived != domain)
        changed();
    // Repeating the established pair keeps the fence, and collections in progress stay valid.
    if (m_domain == domain && m_binding == binding)
        return;
    invalidateLocked();
    m_domain = domain;
    m_binding = binding;
}

void PushProviderAuthority077::sourceDidChange()
{
    std::lock_guard guard(m_lock);
    if (!m_readiness || !m_domain)
        return;
    // Domain and binding stay, so a new collection can be captured straight away without another
    // establish.
    m_fence = std::make_shared<PushProviderFence077>();
    committed.reset();
}

std::optional<PushProviderCollection077> PushProviderAuthority077::captureCollection(const CancelToken& cancel)
{
    std::lock_guard guard(m_lock);
    if (!m_readiness || !m_domain || !m_binding || cancel.isCancelled())
        return std::nullopt;
    // Collections captured under one state share the fence but each has its own ticket, so using
    // one does not use up another.
    return PushProviderCollection077{shared_from_this(), m_fence, std::make_shared<PushProviderFence077>(), *m_domain,
                                     *m_binding};
}

void PushProviderAuthority077::verifyCollection(const PushProviderCollection077& c, const CancelToken& cancel) const
{
    // Fences are compared as pointers, so a copied collection passes as well as the first one.
    // Takes no lock itself.
    if (!m_readiness || cancel.isCancelled() || c.authority.get() != this || c.fence != m_fence || m_domain != c.domain
        || m_binding != c.binding)
        changed();
}

PushVerifiedProviderEvidence077 PushProviderAuthority077::verifiedEvidence(const PushProviderCollection077& c,
                                                                           PushProviderValues077 values,
                                                                           const CancelToken& cancel)
{
    std::lock_guard guard(m_lock);
    verifyCollection(c, cancel);
    if (!c.ticket || !c.ticket->readback || c.ticket->consumed)
        changed();
    // Set only after the checks, so a refused call leaves the ticket usable. Copies of the
    // collection share it, and a second call with any of them throws.
    c.ticket->consumed = true;
    return {c, std::make_shared<PushProviderFence077>(), std::move(values)};
}

void PushProviderAuthority077::verifyReservation(const PushVerifiedProviderReservation077& r,
                                                 const CancelToken& cancel) const
{
    verifyCollection(r.evidence.collection, cancel);
    // The empty case is tested separately, because an empty receipt would otherwise equal an empty
    // committed.
    if (!committed || committed != r.evidence.receipt)
        changed();
}

} // namespace qelt
