#pragma once
// Tells the server which version of this client the signed-in account runs: one
// POST "/app/client-version" per account session and version within 900 s of
// machine uptime. Silent in every outcome. Main thread only.

#include "Api/APIRequestSession.h"
#include "Push/ClientVersion068.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qelt {

class APIClient;
class AuthSession;

class MacClientVersion068 {
public:
    // Seconds the machine has been awake; sleep and wall-clock changes do not move it.
    using Uptime = std::function<double()>;

    static constexpr double window = 900;
    static inline const QString path = QStringLiteral("/app/client-version");

    // Without an uptime source the monotonic clock is read.
    explicit MacClientVersion068(QString versionName, QString buildNumber, Uptime uptime = {});

    // Never throws; every refusal and failure ends without a word.
    QCoro::Task<void> report(AuthSession& auth, APIClient& api);

    static double machineUptime();

private:
    struct Attempt {
        APIRequestSession session;
        QString key;
        double time = 0;
    };

    QString m_versionName;
    QString m_buildNumber;
    Uptime m_uptime;
    std::optional<Attempt> m_last;
};

} // namespace qelt
