#pragma once
// The addresses of the service's legal texts and support page, and which of them may be
// handed to the system to open.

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

} // namespace qelt
