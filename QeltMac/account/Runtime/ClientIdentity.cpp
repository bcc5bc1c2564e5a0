#include "Runtime/ClientIdentity.h"

#include "Support/AppPaths.h"

#include <QtCore/QDir>
#include <QtCore/QSysInfo>
#include <QtNetwork/QNetworkRequest>

#include <algorithm>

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
    return systemVersion(QSysInfo::kernelVersion());
}

// Read by hand: a regular expression's compiling is a start's work the window's thread
// waited for.
QString ClientIdentity::systemVersion(QStringView kernel)
{
    auto digits = [](QStringView text, qsizetype from) {
        qsizetype end = from;
        while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
            ++end;
        return end - from;
    };
    QStringList parts;
    qsizetype at = 0;
    const qsizetype first = digits(kernel, 0);
    if (first == 0)
        return QStringLiteral("0.0.0");
    parts << kernel.first(first).toString();
    at = first;
    for (int i = 0; i < 2; ++i) {
        const qsizetype n = at < kernel.size() && kernel[at] == u'.' ? digits(kernel, at + 1) : 0;
        if (n == 0) {
            parts << QStringLiteral("0");
            continue;
        }
        parts << kernel.sliced(at + 1, n).toString();
        at += 1 + n;
    }
    return parts.join(u'.');
}

qint64 ClientIdentity::runtimeBuild(const QString& build)
{
    // A sign, then digits to the end: nothing else, not even a trailing line break.
    QStringView text(build);
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        text = text.sliced(1);
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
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
