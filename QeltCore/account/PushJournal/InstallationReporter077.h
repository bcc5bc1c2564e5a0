#pragma once
// Keeps the server informed of what this installation is, for the signed-in
// session: numbers every report, hands at most one per session at a time to its
// transport, spaces attempts out (15 minutes between attempts of one version, four
// per 24-hour window, doubling back-off), obeys the server's blocks and rate
// limits, and hands out the acknowledged binding push registration needs.
//
// A main-thread object: its operations are coroutines that do not interleave
// except where they wait for the session source or the transport, and every
// container call runs on the reporter's own worker under installationLock, so the
// main thread never waits on the disk. Each wait is followed by a check of the
// change counter, the session, the requests in flight and the cancellation.

#include "Api/CancelToken.h"
#include "Push/InstallationRequest077.h"
#include "PushJournal/AsyncGate.h"
#include "PushJournal/InstallationContainer077.h"
#include "Support/SerialQueue.h"

#include <QtCore/QList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

struct InstallationReadiness077 {
    QString serverLiveReference;
    QString acceptanceReference;

    // Throws InstallationValidation077 value when either reference is empty.
    static InstallationReadiness077 fromReferences(QString serverLiveReference, QString acceptanceReference);
    // SHA-256 of the purpose label, the length-prefixed live reference and the
    // acceptance reference, as 64 lower-case hexadecimal digits.
    QString configurationKey() const;

    friend bool operator==(const InstallationReadiness077&, const InstallationReadiness077&) = default;
};

class InstallationReporter077 {
public:
    static constexpr double interval = 900;
    static constexpr double debounce = 30;
    static constexpr double day = 86400;
    // A stored due time further ahead than this was written under a clock that has
    // since gone back (no rule sets one beyond the longest back-off, about an hour);
    // it reads as now on adoption.
    static constexpr double maxHoldBack = 8 * day;

    enum class Outcome {
        disabled,
        queued,
        acknowledged,
        throttled,
        busy,
        unauthenticated,
        sessionChanged,
        authConfirmationRequired,
        identityReviewRequired,
        suspended,
        retryScheduled,
        cancelled,
        storageFailure,
        superseded,
    };

    using SessionSource = std::function<QCoro::Task<std::optional<InstallationSession077>>()>;
    using Transport = std::function<QCoro::Task<InstallationTransportResult077>(InstallationRequest077)>;
    using Clock = std::function<double()>;

    InstallationReporter077(std::shared_ptr<InstallationContainer077> container, SessionSource currentSession,
                            Transport transport, Clock now, Clock jitter);
    ~InstallationReporter077();
    InstallationReporter077(const InstallationReporter077&) = delete;
    InstallationReporter077& operator=(const InstallationReporter077&) = delete;

    bool isEnabled() const { return m_readiness.has_value(); }

    // Container and validation failures are thrown to the caller.
    QCoro::Task<void> setReadiness(std::optional<InstallationReadiness077> readiness);
    QCoro::Task<void> setSession(std::optional<InstallationSession077> session);
    QCoro::Task<Outcome> queue(InstallationSnapshot077 snapshot, InstallationSession077 session);
    QCoro::Task<void> authenticationConfirmed(InstallationSession077 session);
    // Never throws.
    QCoro::Task<Outcome> foreground(InstallationSession077 session, bool isLaunch, CancelToken cancel = {});
    std::optional<InstallationACK077> acknowledged(const InstallationSession077& session) const;
    // The binding when the acknowledgement is fresh and the stored state agrees with
    // memory; none otherwise, never an error.
    QCoro::Task<std::optional<PushAcknowledgedBinding077>> pushAcknowledgedBinding(InstallationSession077 session,
                                                                                  CancelToken cancel = {});

    // What the reporter remembers, for tests and diagnostics.
    const std::optional<InstallationReportState077>& state() const { return m_state; }
    quint64 epoch() const { return m_epoch; }

    // The back-off of the given attempt (900, 1800, 3600 s) spread by the jitter,
    // which counts only within 0 ... 0.1 and not at all when it is not finite.
    static double retryDelay(int attempts, double jitter);
    // Seconds a 429 answer holds reports back: whole seconds, or an exact HTTP date
    // (its distance from now, at least 0); 900 for anything else.
    static double retryAfterDelay(const std::optional<QString>& header, double now);

private:
    // Runs the container work on the worker with installationLock held; its result
    // or its exception comes back here.
    template<typename F>
    auto onDisk(F work) -> QCoro::Task<std::invoke_result_t<F&, const InstallationContainer077&>>;

    QCoro::Task<void> adopt(std::optional<InstallationSession077> session);
    QCoro::Task<void> reconcileConfiguration();
    QCoro::Task<void> persistState();
    // Waits for the session source; true with the gate held when the session is
    // still the adopted one under the same epoch and the reporter is enabled.
    QCoro::Task<bool> confirmCurrentSession(const InstallationSession077& session, quint64 epoch,
                                            AsyncGate::Lease& lease);
    QCoro::Task<Outcome> attempt(InstallationSession077 session, bool isLaunch, CancelToken cancel);
    void leaveFlight(const InstallationSession077& session);

    std::shared_ptr<InstallationContainer077> m_container;
    SessionSource m_currentSession;
    Transport m_transport;
    Clock m_now;
    Clock m_jitter;

    std::optional<InstallationReadiness077> m_readiness;
    std::optional<InstallationSession077> m_session;
    std::optional<InstallationReportState077> m_state;
    bool m_reconciled = false;
    quint64 m_epoch = 0;
    QList<InstallationSession077> m_inFlight;

    AsyncGate m_gate;
    std::unique_ptr<SerialQueue> m_disk;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

QString rawValue(InstallationReporter077::Outcome value);

} // namespace qelt
