#pragma once
// How the desktop client names itself to the server: the version and build of the
// program, the "User-Agent" of every REST request, and the network manager that
// carries it.

#include <QtCore/QString>
#include "Runtime/RuntimePlatformNetworkManager.h"

#include <QtNetwork/QNetworkAccessManager>

#include <functional>
#include <optional>

namespace qelt {

struct BuildInfo {
    QString version; // "?" when unknown
    QString build;   // "?" when unknown

    // Empty texts become "?".
    static BuildInfo from(const QString& version, const QString& build);
};

namespace ClientIdentity {
// "QELT-Linux/<version> (<build>; Linux <major.minor.patch>)": the sessions page shows
// this text, so it names the desktop edition and the system it really runs on; the
// socket and the runtime reports keep the platform label "macos" the server knows.
// The patch number is written also when it is 0.
QString userAgent(const BuildInfo& info, const QString& systemVersion);
// The kernel's version as major.minor.patch, from QSysInfo.
QString systemVersion();
// The leading major[.minor[.patch]] of a kernel's version, the missing parts 0; "0.0.0"
// when it starts with no number.
QString systemVersion(QStringView kernel);
// The build as a decimal integer with an optional sign; 0 when it is not one.
qint64 runtimeBuild(const QString& build);
// "<cache root>/mac-runtime071"; without a cache root the same name in the user's
// own caches folder, never a fixed name in the shared temporary folder.
QString runtimeDirectory(const std::optional<QString>& cacheRoot);
} // namespace ClientIdentity

// The one network manager of the REST traffic: every request carries the
// User-Agent, nothing is answered from or stored in an HTTP cache, and the runtime
// reports are relabelled for this platform on their way out.
class ApiNetworkManager final : public RuntimePlatformNetworkManager {
    Q_OBJECT
public:
    // Answers a request in place of the network when it gives a reply (tests).
    using Intercept = std::function<QNetworkReply*(Operation op, const QNetworkRequest& request, QIODevice* body)>;

    ApiNetworkManager(QString userAgent, MacRuntimePlatform071 rules, QObject* parent = nullptr);
    const QString& userAgent() const { return m_userAgent; }
    void setIntercept(Intercept intercept) { m_intercept = std::move(intercept); }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* body) override;

private:
    QString m_userAgent;
    Intercept m_intercept;
};

} // namespace qelt
