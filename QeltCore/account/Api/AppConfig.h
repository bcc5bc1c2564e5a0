#pragma once
// The server endpoints of the core. The base address comes, in this order, from
// the QELT_API_BASE_URL environment variable, the "QeltAPIBaseURL" key of the
// device's preferences (UserDefaults), or the built-in default; it is read once.
// Tokens travel to it, so plain http is refused except to this machine: the API
// transport then fails every request, and baseURLRefusal() says why.

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QUrl>

#include <optional>

namespace qelt {

struct AppConfig {
    static inline const QString baseURLKey = QStringLiteral("QeltAPIBaseURL");
    static inline const QString baseURLEnvironmentVariable = QStringLiteral("QELT_API_BASE_URL");
    static inline const QString defaultAPIBaseURL = QStringLiteral("https://qelt.soluvan.ru");

    // Read once per process; never ends in "/".
    static QString apiBaseURL();
    // apiBaseURL + "/api".
    static QString apiPrefix();
    // The realtime service's address: the API base address (the socket lives at "/socket.io/").
    static QString socketURL();
    // The one rule for a media address the server sends: a server path ("/…" but not
    // "//…") follows apiBaseURL; an absolute address must be http or https with a host
    // and no user part (which would let "@other.host" pick the server); anything else
    // is none. Trimmed first; the scheme comes back in lower case.
    static std::optional<QString> mediaURL(const std::optional<QString>& path);
    static std::optional<QUrl> resolveMediaURL(QStringView address, QStringView baseURL);

    // True for https, and for plain http only to a loopback host (127.0.0.0/8, ::1,
    // "localhost"); false for any other address.
    static bool isAllowedBaseURL(const QString& value);
    // None while apiBaseURL is allowed; otherwise the text the app shows for it.
    // The refusal is logged once, when the address is first read.
    static std::optional<QString> baseURLRefusal();

    // The rule behind apiBaseURL: the first non-empty of the two, trailing "/" removed,
    // else the default.
    static QString resolveBaseURL(const std::optional<QString>& environment,
                                  const std::optional<QString>& preference);
};

// True when any Unicode scalar of the text is in general category Cc or Cf.
bool containsControlCharacters(QStringView text);

} // namespace qelt
