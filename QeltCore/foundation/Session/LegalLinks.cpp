/*
 * Builds the built-in legal links from the API base address and filters addresses by scheme before
 * they are opened. openableOr() tests each link on its own, so one bad link does not displace the
 * other two.
 */
#include "Session/LegalLinks.h"

namespace qelt {

namespace {

QString joined(const QUrl& base, const char* path)
{
    QString text = base.toString();
    // Base slashes are dropped so that "/legal/terms" does not follow a second one.
    while (text.endsWith(u'/'))
        text.chop(1);
    return text + QLatin1String(path);
}

} // namespace

LegalLinks LegalLinks::fallback(const QUrl& apiBaseURL)
{
    return {joined(apiBaseURL, "/legal/terms"), joined(apiBaseURL, "/legal/privacy"),
            joined(apiBaseURL, "/legal/support")};
}

std::optional<QUrl> LegalLinks::openable(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host, so its path, the recipient, is checked.
    if (scheme == u"mailto")
        return url.path().isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return url;
    return std::nullopt;
}

LegalLinks LegalLinks::openableOr(const LegalLinks& fallback) const
{
    const auto pick = [](const QString& link, const QString& other) { return openable(link) ? link : other; };
    return {pick(terms, fallback.terms), pick(privacy, fallback.privacy), pick(support, fallback.support)};
}

} // namespace qelt
