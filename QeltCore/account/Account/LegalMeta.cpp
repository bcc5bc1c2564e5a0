/*
 * Parses the service's legal metadata and decides, by comparing trimmed texts, whether the terms
 * must be accepted and whether an account deletion is confirmed. Nothing here makes a request:
 * LegalStore passes in the server's JSON, first the metadata and then the profile, and acts on the
 * result.
 */
#include "Account/LegalMeta.h"

#include "Values/JSONMembers.h"
#include "Values/Trimming.h"

#include <QtCore/QLocale>

namespace qelt {

namespace {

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

// Each link falls back on its own, so an answer with only "terms" keeps the built-in privacy and
// support addresses. The version is kept untrimmed, even when empty, because TermsRules::required
// trims it and takes an empty one as nothing to accept.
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
    // Tests for a difference, not for a newer version: accepted "2" against current "1" asks
    // again, " 2 " against "2" does not.
    return trimmed(*accepted) != now;
}

bool DeleteAccountRules::canSubmit(const QString& text)
{
    // A fixed locale keeps the result independent of the computer's settings: " удалить " becomes
    // "УДАЛИТЬ" and passes.
    static const QLocale russian(QStringLiteral("ru_RU"));
    return russian.toUpper(trimmed(text)) == confirmWord;
}

} // namespace qelt
