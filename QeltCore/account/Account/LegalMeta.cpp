#include "Account/LegalMeta.h"

#include "Values/JSONMembers.h"
#include "Values/Trimming.h"

#include <QtCore/QLocale>

namespace qelt {

namespace {

QString joined(const QUrl& base, const char* path)
{
    QString text = base.toString();
    while (text.endsWith(u'/'))
        text.chop(1);
    return text + QLatin1String(path);
}

std::optional<QString> nonEmptyTrimmed(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    const auto text = value->stringValue();
    if (!text)
        return std::nullopt;
    QString clean = trimmed(*text);
    if (clean.isEmpty())
        return std::nullopt;
    return clean;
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

std::optional<LegalMeta> LegalMeta::fromJSON(const JSONValue& json, const LegalLinks& fallback)
{
    if (!json.object())
        return std::nullopt;
    const JSONValue* version = json.find(u"termsVersion");
    const auto versionText = version ? version->stringValue() : std::nullopt;
    if (!versionText)
        return std::nullopt;

    const JSONValue& links = json[u"links"];
    const auto link = [&](QStringView key, const QString& otherwise) {
        if (auto text = nonEmptyTrimmed(links.find(key)))
            return *text;
        return otherwise;
    };

    LegalMeta meta;
    meta.termsVersion = *versionText;
    meta.links = {link(u"terms", fallback.terms), link(u"privacy", fallback.privacy),
                  link(u"support", fallback.support)};
    meta.operatorName = nonEmptyTrimmed(json.find(u"operatorName"));
    meta.contactEmail = nonEmptyTrimmed(json.find(u"contactEmail"));
    return meta;
}

std::optional<QString> TermsRules::acceptedVersion(const JSONValue& profile)
{
    const std::optional<QString> version = stringMember(profile, u"termsAcceptedVersion");
    if (!version)
        return std::nullopt;
    QString text = trimmed(*version);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool TermsRules::required(const std::optional<QString>& accepted, const QString& current)
{
    const QString now = trimmed(current);
    if (now.isEmpty())
        return false;
    if (!accepted)
        return true;
    return trimmed(*accepted) != now;
}

bool DeleteAccountRules::canSubmit(const QString& text)
{
    static const QLocale russian(QStringLiteral("ru_RU"));
    return russian.toUpper(trimmed(text)) == confirmWord;
}

} // namespace qelt
