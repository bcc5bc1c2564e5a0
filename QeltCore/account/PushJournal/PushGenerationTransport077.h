#pragma once
// The carrier of push registration attempts to the server: one HTTP exchange per
// attempt the journal admits, its answer classified and handed back to the journal,
// and the retirement of an accepted registration. Before the exchange and between any
// two awaits it asks again whether the attempt still belongs to the current domain,
// binding, verified provider and readiness; what fails goes back to the journal
// unsent. An acknowledgement goes to the journal whatever moved meanwhile (the server
// holds it) and brings a cleanup capture only while the attempt still belongs. No
// queue, no retries: timing is the journal's.
//
// Main thread. A readiness change (the only state) raises the epoch, and every
// operation that began under the old one stops at its next check.

#include "Api/APIRequest.h"
#include "Api/APIResponse.h"
#include "Api/TaskContext.h"
#include "Push/InstallationAPI077.h"
#include "Push/InstallationSession077.h"
#include "Push/PushGenerationRecords077.h"
#include "PushJournal/PushJournalState077.h"

#include <QtCore/QString>
#include <QtCore/QUuid>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qelt {

class APIClient;
class PushRegistrationJournal077;

struct PushGenerationTransportReadiness077 {
    QString metadataGate;
    QString collectionGate;
    QString deliveryGate;
    QString generationGate;

    // Throws PushJournalError077 invalid when a gate is empty.
    static PushGenerationTransportReadiness077 make(QString metadataGate, QString collectionGate,
                                                    QString deliveryGate, QString generationGate);
    friend bool operator==(const PushGenerationTransportReadiness077&,
                           const PushGenerationTransportReadiness077&) = default;
};

// An accepted generation with the credentials it was sent with, bound to the
// transport that made it (adapter).
struct PushGenerationCleanupCapture077 {
    PushGenerationProof077 proof;
    PushGenerationCredentials077 credentials;
    QUuid adapter;
    friend bool operator==(const PushGenerationCleanupCapture077&, const PushGenerationCleanupCapture077&) = default;
};

struct PushGenerationTransportOutcome077 {
    // The exchange took place; the journal's new status, with a capture when accepted.
    struct Completed {
        PushJournalStatus077 status;
        std::optional<PushGenerationCleanupCapture077> cleanup;
        friend bool operator==(const Completed&, const Completed&) = default;
    };
    enum class Refusal { disabled, notAdmitted, storageFailure };
    std::variant<Completed, Refusal> value;

    const Completed* completed() const { return std::get_if<Completed>(&value); }
    friend bool operator==(const PushGenerationTransportOutcome077&, const PushGenerationTransportOutcome077&) = default;
};

enum class PushGenerationCleanupOutcome077 { disabled, notAdmitted, acknowledged, rejected, unavailable, cancelled };

class PushGenerationTransport077 : public std::enable_shared_from_this<PushGenerationTransport077> {
public:
    // Views of the current state; they never throw.
    struct Ports {
        std::function<QCoro::Task<std::optional<PushJournalDomain077>>()> currentDomain;
        std::function<QCoro::Task<std::optional<PushAcknowledgedBinding077>>(InstallationSession077)>
            acknowledgedBinding;
        std::function<QCoro::Task<std::optional<PushGenerationProvider077>>(InstallationSession077)> verifiedProvider;
    };
    // The bearer for a session (the expected one, or the current one when none).
    using Credentials =
        std::function<QCoro::Task<PushGenerationCredentials077>(std::optional<InstallationSession077>, TaskContext)>;
    // Sends one request with the credentials' bearer; the flag skips the request-session check.
    using Perform = std::function<QCoro::Task<APIResponse>(APIRequest, PushGenerationCredentials077,
                                                           bool ignoresSessionChange, TaskContext)>;

    static constexpr double requestTimeout = 5;
    static inline const QString path = QStringLiteral("/devices/installation-registration");

    static std::shared_ptr<PushGenerationTransport077> make(std::shared_ptr<PushRegistrationJournal077> journal,
                                                            Ports ports, Credentials credentials, Perform perform);
    // Credentials and perform bound to the client (InstallationAPI077); the client outlives the transport.
    static std::shared_ptr<PushGenerationTransport077> forClient(APIClient& client,
                                                                 std::shared_ptr<PushRegistrationJournal077> journal,
                                                                 Ports ports);

    // An equal value changes nothing; any other change raises the epoch.
    void setReadiness(std::optional<PushGenerationTransportReadiness077> readiness);
    bool isEnabled() const { return m_readiness.has_value(); }
    const std::optional<PushGenerationTransportReadiness077>& readiness() const { return m_readiness; }
    quint64 epoch() const { return m_epoch; }

    // Sends the attempt once; never throws. The cancel token stands for the calling task.
    QCoro::Task<PushGenerationTransportOutcome077> registerAttempt(PushGenerationAttempt077 attempt,
                                                                   CancelToken cancel = CancelToken());
    // A capture for a stored proof while it, the domain, the binding and the credentials
    // still belong together; none otherwise.
    QCoro::Task<std::optional<PushGenerationCleanupCapture077>> captureCleanup(PushGenerationProof077 proof,
                                                                                InstallationSession077 session,
                                                                                CancelToken cancel = CancelToken());
    // A capture for a proof the journal still holds from an earlier sign-in of the
    // session's own account (the server lets the account retire its registrations with
    // any of its bearers); none for another account's proof.
    QCoro::Task<std::optional<PushGenerationCleanupCapture077>> captureEarlier(PushGenerationProof077 proof,
                                                                                InstallationSession077 session,
                                                                                CancelToken cancel = CancelToken());
    // Deletes the registration with the captured bearer, also after a sign-out; never throws.
    QCoro::Task<PushGenerationCleanupOutcome077> retire(PushGenerationCleanupCapture077 capture,
                                                        CancelToken cancel = CancelToken());

    // The registration and retirement requests.
    static APIRequest registrationRequest(const QByteArray& body);
    static APIRequest retirementRequest(const QByteArray& body);
    // The completion of a registration exchange that threw.
    static PushGenerationCompletion077 completionOfFailure(std::exception_ptr error);

    const QUuid id;
    const std::shared_ptr<PushRegistrationJournal077> journal;
    const Ports ports;
    const Credentials credentials;
    const Perform perform;

private:
    PushGenerationTransport077(std::shared_ptr<PushRegistrationJournal077> journal, Ports ports,
                               Credentials credentials, Perform perform);

    bool isGateOpen(quint64 epoch, const CancelToken& cancel) const;
    QCoro::Task<bool> isAttemptCurrent(PushGenerationAttempt077 attempt, quint64 epoch, CancelToken cancel);
    // The steps of registerAttempt after the readiness check; none means: hand the attempt back.
    QCoro::Task<std::optional<PushGenerationTransportOutcome077>> exchange(PushGenerationAttempt077 attempt,
                                                                           quint64 epoch, CancelToken cancel);
    QCoro::Task<std::optional<PushGenerationCleanupCapture077>> capture(PushGenerationProof077 proof,
                                                                         InstallationSession077 session,
                                                                         quint64 epoch, CancelToken cancel);

    std::optional<PushGenerationTransportReadiness077> m_readiness;
    quint64 m_epoch = 0;
};

} // namespace qelt
