#pragma once
// Tells the server the client's version at most once per 900 seconds for one version
// and one unchanged owner session, through an injected send, and says what became of
// each report. Used on one thread: the throttle check and the record of the attempt
// happen with no wait between them, so of two overlapping identical reports one sends.

#include "Api/CancelToken.h"
#include "Push/ClientVersion068.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class APIClient;

class ClientVersionReporter068 {
public:
    static constexpr double interval = 900;

    enum class Outcome { sent, throttled, unknownVersion, unauthenticated, sessionChanged, failed };

    using CurrentSession = std::function<QCoro::Task<std::optional<ClientVersionSession068>>()>;
    using Send = std::function<QCoro::Task<void>(ClientVersion068, ClientVersionSession068)>;
    // Seconds on a clock of the owner's choosing; a monotonic one fits the window.
    using Clock = std::function<double()>;

    ClientVersionReporter068(CurrentSession currentSession, Send send, Clock now);
    ~ClientVersionReporter068();
    ClientVersionReporter068(const ClientVersionReporter068&) = delete;
    ClientVersionReporter068& operator=(const ClientVersionReporter068&) = delete;
    // Over the client's owner session and its client-version request; the client must
    // outlive the reporter.
    static std::unique_ptr<ClientVersionReporter068> forClient(APIClient& api, Clock now);

    // Never throws: a failed send answers failed, or sessionChanged when the owner
    // moved meanwhile. An attempt is remembered whatever its send gave.
    QCoro::Task<Outcome> report(std::optional<ClientVersion068> version, CancelToken cancel = {});

private:
    struct Attempt {
        ClientVersionSession068 session;
        ClientVersion068 version;
        double at = 0;
    };

    CurrentSession m_currentSession;
    Send m_send;
    Clock m_now;
    std::optional<Attempt> m_attempt;
    // A report still waiting when the reporter goes touches nothing of it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qelt
