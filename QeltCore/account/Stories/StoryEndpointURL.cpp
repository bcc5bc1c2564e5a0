#include "Stories/StoryEndpointURL.h"

#include "Stories/StoryMediaTransport114.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <mutex>

namespace qelt {

namespace {

bool isLoopback(const QString& host)
{
    return host == u"127.0.0.1" || host == u"::1" || host == u"[::1]" || host == u"localhost";
}

} // namespace

QUrl makeEndpointURL(const QUrl& base, const QString& path, const QMap<QString, QString>& query)
{
    const auto refuse = [] { return StoryMediaTransport114::Failure(StoryMediaTransport114::Failure::Case::invalidOrigin); };
    if (!base.isValid() || !base.userName().isEmpty() || !base.password().isEmpty() || base.hasQuery()
        || base.hasFragment())
        throw refuse();
    const QString basePath = base.path(QUrl::FullyEncoded);
    if (basePath != u"/api" && basePath != u"/api/")
        throw refuse();
    const QString host = base.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        throw refuse();
    const QString scheme = base.scheme().toLower();
    if (scheme != u"https" && !(scheme == u"http" && isLoopback(host)))
        throw refuse();

    QUrl url;
    url.setScheme(scheme);
    url.setHost(base.host(QUrl::FullyEncoded), QUrl::StrictMode);
    url.setPort(base.port());
    // The path's own percent-encoding stays as given.
    url.setPath(path, QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QByteArray encoded;
        for (auto it = query.cbegin(); it != query.cend(); ++it) { // QMap: ascending by name
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    if (!url.isValid())
        throw refuse();
    return url;
}

bool wholeMatch(QStringView text, const QString& pattern)
{
    // Compiled once per pattern: the readers ask the same few patterns for every item.
    static std::mutex lock;
    static QHash<QString, QRegularExpression> compiled;
    QRegularExpression expression;
    {
        std::lock_guard guard(lock);
        auto found = compiled.find(pattern);
        if (found == compiled.end()) {
            QRegularExpression made(QStringLiteral("\\A(?:") + pattern + QStringLiteral(")\\z"));
            made.optimize();
            found = compiled.insert(pattern, made);
        }
        expression = *found;
    }
    return expression.isValid() && expression.match(text).hasMatch();
}

} // namespace qelt
