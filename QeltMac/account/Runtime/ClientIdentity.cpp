#include "Runtime/ClientIdentity.h"

#include "Support/AppPaths.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QSysInfo>
#include <QtNetwork/QNetworkRequest>

namespace qelt {

BuildInfo BuildInfo::from(const QString& version, const QString& build)
{
    return {version.trimmed().isEmpty() ? QStringLiteral("?") : version,
            build.trimmed().isEmpty() ? QStringLiteral("?") : build};
}

QString ClientIdentity::userAgent(const BuildInfo& info, const QString& systemVersion)
{
    return QStringLiteral("QELT-Linux/%1 (%2; Linux %3)").arg(info.version, info.build, systemVersion);
}

QString ClientIdentity::systemVersion()
{
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto match = numbers.match(QSysInfo::kernelVersion());
    if (!match.hasMatch())
        return QStringLiteral("0.0.0");
    auto part = [&match](int i) { return match.captured(i).isEmpty() ? QStringLiteral("0") : match.captured(i); };
    return QStringLiteral("%1.%2.%3").arg(part(1), part(2), part(3));
}

qint64 ClientIdentity::runtimeBuild(const QString& build)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?\\d+$"));
    if (!decimal.match(build).hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = build.toLongLong(&ok);
    return ok ? value : 0;
}

QString ClientIdentity::runtimeDirectory(const std::optional<QString>& cacheRoot)
{
    const QString name = QStringLiteral("mac-runtime071");
    if (cacheRoot && !cacheRoot->isEmpty())
        return QDir(*cacheRoot).filePath(name);
    return QDir(AppPaths::cachesDirectory()).filePath(name);
}

ApiNetworkManager::ApiNetworkManager(QString userAgent, MacRuntimePlatform071 rules, QObject* parent)
    : RuntimePlatformNetworkManager(std::move(rules), parent), m_userAgent(std::move(userAgent))
{
    setCache(nullptr);
}

QNetworkReply* ApiNetworkManager::createRequest(Operation op, const QNetworkRequest& request, QIODevice* body)
{
    QNetworkRequest marked(request);
    marked.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    marked.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    marked.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (m_intercept)
        if (QNetworkReply* reply = m_intercept(op, marked, body))
            return reply;
    return RuntimePlatformNetworkManager::createRequest(op, marked, body);
}

} // namespace qelt
