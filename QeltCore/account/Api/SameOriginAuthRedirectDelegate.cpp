/*
 * Decides what a redirected request may look like: its method, its body and whether it keeps its
 * Authorization value. The free functions are stateless, while the delegate remembers a departure
 * from the original origin and so must not be shared between exchanges.
 */
#include "Api/SameOriginAuthRedirectDelegate.h"

namespace qelt {

bool isSameOrigin(const QUrl& a, const QUrl& b)
{
    // Other schemes match nothing, not even themselves.
    const QString scheme = a.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        return false;
    const QString host = a.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return false;
    return b.scheme().toLower() == scheme && b.host(QUrl::FullyEncoded).toLower() == host
        && effectivePort(a) == effectivePort(b);
}

int effectivePort(const QUrl& url)
{
    if (url.port() >= 0)
        return url.port();
    return url.scheme().toLower() == u"https" ? 443 : 80;
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

RedirectedMethod redirectedMethod(int status, const QByteArray& method)
{
    // A PUT answered with 302 keeps its method and body; answered with 303 it becomes a GET.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST"))
        return {QByteArrayLiteral("GET"), false};
    return {method, true};
}

std::optional<QByteArray> SameOriginAuthRedirectDelegate::authorizationForRedirect(
    const QUrl& original, const std::optional<QByteArray>& originalAuthorization, const QUrl& answerURL,
    const QUrl& proposedURL)
{
    const bool staysHome = original.isValid() && answerURL.isValid() && isSameOrigin(original, answerURL)
        && proposedURL.isValid() && isSameOrigin(original, proposedURL);
    if (!staysHome) {
        // The mark is never cleared: after going from A to B and back to A, a later hop within A
        // still gets no token. An invalid address sets it too.
        m_crossedOrigin = true;
        return std::nullopt;
    }
    if (m_crossedOrigin)
        return std::nullopt;
    return originalAuthorization;
}

} // namespace qelt
