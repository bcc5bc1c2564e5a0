#pragma once
// The legal metadata of the service: the current version of the rules, the
// addresses of the full texts (`LegalLinks`), the operator; and the rules of
// accepting the terms and of confirming an account deletion.

#include "Session/LegalLinks.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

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
