#include "Runtime/MacClientVersion068.h"

#include "Account/AuthSession.h"
#include "Api/APIClient.h"

#include <QtCore/QLoggingCategory>

#include <ctime>

Q_LOGGING_CATEGORY(lcClientVersion, "ru.soluvan.qelt.clientversion")

namespace qelt {

MacClientVersion068::MacClientVersion068(QString versionName, QString buildNumber, Uptime uptime)
    : m_versionName(std::move(versionName)), m_buildNumber(std::move(buildNumber)),
      m_uptime(uptime ? std::move(uptime) : Uptime(&MacClientVersion068::machineUptime))
{
}

double MacClientVersion068::machineUptime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QCoro::Task<void> MacClientVersion068::report(AuthSession& auth, APIClient& api)
{
    if (auth.status() != AuthSession::Status::authenticated)
        co_return;
    const std::optional<ClientVersion068> version = ClientVersion068::make(m_versionName, m_buildNumber);
    if (!version)
        co_return;
    const APIRequestSession session = api.requestSession();
    const std::optional<User> user = auth.user();
    // The client and the account disagree for a moment; a later trigger tries again.
    if (!user || session.scope.user != user->id)
        co_return;
    const QString key = version->versionName + u'/' + QString::number(version->versionCode);
    const double now = m_uptime();
    if (m_last && m_last->session == session && m_last->key == key && now - m_last->time < window)
        co_return;
    // Recorded before sending: the window counts from the attempt, and a second report
    // starting while this one is in flight stops above.
    m_last = Attempt{session, key, now};

    APIRequest request(HTTPMethod::Post, path, {},
                       APIRequest::Body::json(JSONValue::object({{QStringLiteral("platform"), QStringLiteral("macos")},
                                                                 {QStringLiteral("channel"), QStringLiteral("site")},
                                                                 {QStringLiteral("versionName"), version->versionName},
                                                                 {QStringLiteral("versionCode"), version->versionCode}})),
                       true, std::nullopt, 20);
    try {
        TaskContext ctx(session, CancelToken());
        co_await api.send(std::move(request), std::move(ctx));
    } catch (...) {
        qCDebug(lcClientVersion) << "client version report failed";
    }
}

} // namespace qelt
