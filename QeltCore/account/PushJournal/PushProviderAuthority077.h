#pragma once
// Decides whether provider values a collector has just read may become a provider
// reservation of the registration journal. It holds the state under which
// collecting is allowed (the transport readiness, the journal domain and the
// acknowledged binding) and a fence renewed whenever that state or the token
// source changes; every collection, evidence and reservation carries references
// to its objects, so any step begun under an older state is refused with
// domainChanged. Each one-shot step can be taken only once.
//
// Its lock is recursive and held only for field work here; the journal's provider
// operations hold it around their file work, so callers that may meet them call
// the authority from a worker, not from the main thread.

#include "Api/CancelToken.h"
#include "Push/PushGenerationRecords077.h"
#include "PushJournal/PushGenerationTransport077.h"
#include "PushJournal/PushJournalState077.h"

#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace qelt {

struct PushProviderValues077 {
    QString fcmToken;
    std::optional<QString> apnsToken;
    std::optional<QString> voipToken;
    std::optional<MessageSoundChoice> messageSound;

    // Throws PushJournalError077 invalid for a token that breaks the token rule.
    static PushProviderValues077 make(QString fcmToken, std::optional<QString> apnsToken,
                                      std::optional<QString> voipToken, std::optional<MessageSoundChoice> messageSound);
    friend bool operator==(const PushProviderValues077&, const PushProviderValues077&) = default;
};

// Compared by identity: the authority's fence, a collection's ticket, an evidence's receipt.
struct PushProviderFence077 {
    bool readback = false;
    bool consumed = false;
};
using PushProviderFenceRef077 = std::shared_ptr<PushProviderFence077>;

class PushProviderAuthority077;

struct PushProviderCollection077 {
    std::shared_ptr<PushProviderAuthority077> authority;
    PushProviderFenceRef077 fence;
    PushProviderFenceRef077 ticket;
    PushJournalDomain077 domain;
    PushAcknowledgedBinding077 binding;
};

struct PushProviderReadback077 {
    std::optional<PushProviderValues077> candidate;
    std::optional<quint64> revision;
    PushJournalDomain077 domain;
    PushAcknowledgedBinding077 binding;
    std::optional<QByteArray> body;
    PushProviderCollection077 collection;
    const void* owner = nullptr;
    quint64 gateEpoch = 0;
};

struct PushVerifiedProviderEvidence077 {
    PushProviderCollection077 collection;
    PushProviderFenceRef077 receipt;
    PushProviderValues077 values;
};

struct PushVerifiedProviderReservation077 {
    PushJournalStatus077 status = PushJournalStatus077::reserved;
    PushGenerationProvider077 provider;
    QString registrationID;
    PushVerifiedProviderEvidence077 evidence;
    const void* owner = nullptr;
    quint64 gateEpoch = 0;
};

struct PushProviderReservationOutcome077 {
    struct Blocked {
        PushJournalStatus077 status;
    };
    std::variant<Blocked, PushVerifiedProviderReservation077> value;
};

class PushProviderAuthority077 : public std::enable_shared_from_this<PushProviderAuthority077> {
public:
    static std::shared_ptr<PushProviderAuthority077> make();

    // Any change invalidates everything issued before.
    void setReadiness(std::optional<PushGenerationTransportReadiness077> readiness);
    void invalidate();
    // Ignored without readiness. Throws PushJournalError077 invalid for an epoch or
    // installation that is no lower-case v4 UUID, domainChanged for a domain that does
    // not derive from the binding; a failure changes nothing.
    void establish(const PushJournalDomain077& domain, const PushAcknowledgedBinding077& binding);
    void sourceDidChange();

    std::optional<PushProviderCollection077> captureCollection(const CancelToken& cancel = CancelToken());
    // Throws domainChanged unless the collection is current and read back, and not yet used.
    PushVerifiedProviderEvidence077 verifiedEvidence(const PushProviderCollection077& collection,
                                                     PushProviderValues077 values,
                                                     const CancelToken& cancel = CancelToken());

    // The journal's checks, made with the lock held; domainChanged on any failure.
    void verifyCollection(const PushProviderCollection077& collection, const CancelToken& cancel) const;
    void verifyReservation(const PushVerifiedProviderReservation077& reservation, const CancelToken& cancel) const;

    // The journal holds it around each of its provider operations.
    std::recursive_mutex& lock() const { return m_lock; }
    // Under lock(): the receipt of the last verified reservation.
    PushProviderFenceRef077 committed;

private:
    PushProviderAuthority077() = default;
    void invalidateLocked();

    mutable std::recursive_mutex m_lock;
    std::optional<PushGenerationTransportReadiness077> m_readiness;
    std::optional<PushJournalDomain077> m_domain;
    std::optional<PushAcknowledgedBinding077> m_binding;
    PushProviderFenceRef077 m_fence = std::make_shared<PushProviderFence077>();
};

} // namespace qelt
