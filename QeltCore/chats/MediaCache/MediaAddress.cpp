#include "MediaCache/MediaAddress.h"

#include "Api/AppConfig.h"
#include "Api/SecureAddress.h"
#include "Push/OrderedItems076.h"

namespace qelt::MediaAddress {

namespace {

int portOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

} // namespace

bool isServerOrigin(const QUrl& url, const QUrl& server)
{
    return url.isValid() && server.isValid() && !url.host().isEmpty()
           && url.scheme().compare(server.scheme(), Qt::CaseInsensitive) == 0
           && url.host().compare(server.host(), Qt::CaseInsensitive) == 0 && portOf(url) == portOf(server);
}

bool isAllowed(const QUrl& url, const QUrl& server, const QStringList& hosts)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http"))
        return isServerOrigin(url, server) && SecureAddress::isLoopbackHost(url.host());
    if (scheme != QLatin1String("https"))
        return false;
    if (isServerOrigin(url, server))
        return true;
    return portOf(url) == 443 && hosts.contains(url.host().toLower());
}

std::optional<QUrl> resolve(const QString& text, const QUrl& server, const QStringList& hosts)
{
    if (text.isEmpty() || text.size() > 4096 || containsControlCharacters(text))
        return std::nullopt;
    const QUrl given(text, QUrl::StrictMode);
    if (!given.isValid())
        return std::nullopt;
    QUrl url = given;
    if (given.isRelative()) {
        // Only a path from the root: "//host/..." would name another host.
        if (!text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1String("//")))
            return std::nullopt;
        url = server.resolved(given);
    }
    url.setFragment({});
    if (!isAllowed(url, server, hosts))
        return std::nullopt;
    return url;
}

std::optional<QUrl> resolve(const QString& text)
{
    return resolve(text, QUrl(AppConfig::apiBaseURL()), OrderedMediaURI076::allowedHosts());
}

} // namespace qelt::MediaAddress
