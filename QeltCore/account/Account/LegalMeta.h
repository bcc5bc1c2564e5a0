#pragma once
// The legal metadata of the service: the current version of the rules, the
// addresses of the full texts, the operator; and the rules of accepting the terms
// and of confirming an account deletion.

#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace qelt {

struct LegalLinks {
    QString terms;   // the user agreement
    QString privacy; // the privacy policy
    QString support; // the support page

    // The built-in links: the API base address followed by "/legal/terms",
    // "/legal/privacy" and "/legal/support".
    static LegalLinks fallback(const QUrl& apiBaseURL);
    // An address the system may be handed: a valid http, https or mailto one; none else
    // (a file, custom-scheme or script address from a wrong answer is never opened).
    static std::optional<QUrl> openable(const QString& address);
    // These links with each one that cannot be opened replaced by the fallback's.
    LegalLinks openableOr(const LegalLinks& fallback) const;

    friend bool operator==(const LegalLinks&, const LegalLinks&) = default;
};

struct LegalMeta {
    QString termsVersion;
    LegalLinks links;
    std::optional<QString> operatorName;
    std::optional<QString> contactEmail;

    // {"termsVersion", "links": {"terms", "privacy", "support"}, "operatorName",
    // "contactEmail"}; a link that is missing or empty takes the fallback's. None
    // unless an object with a "termsVersion" that reads as text.
    static std::optional<LegalMeta> fromJSON(const JSONValue& json, const LegalLinks& fallback);

    friend bool operator==(const LegalMeta&, const LegalMeta&) = default;
};

struct TermsRules {
    // The profile's top-level "termsAcceptedVersion", trimmed, when not empty.
    static std::optional<QString> acceptedVersion(const JSONValue& profile);
    // Both trimmed: false when the current version is empty; else true when nothing
    // was accepted or the texts differ (case counts).
    static bool required(const std::optional<QString>& accepted, const QString& current);
};

struct DeleteAccountRules {
    static inline const QString confirmWord = QStringLiteral("УДАЛИТЬ");
    // The text trimmed and upper-cased the Russian way equals the confirm word.
    static bool canSubmit(const QString& text);
};

} // namespace qelt
