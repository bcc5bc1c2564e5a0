#pragma once
// The one error of the REST layer, and the Russian text the user sees for it.
// A cancelled request ends with CancellationError (Support/Error.h), never with this.

#include "Support/Error.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>
#include <variant>

namespace qelt {

class APIError final : public Error {
public:
    // The server answered and the client refuses the status; body is null when not JSON.
    struct Http {
        qint64 status;
        JSONValue body;
        friend bool operator==(const Http&, const Http&) = default;
    };
    // No usable HTTP answer: a URL-loading error code and a log text.
    struct Transport {
        qint64 code;
        QString description;
        friend bool operator==(const Transport&, const Transport&) = default;
    };
    struct KeychainLocked {
        friend bool operator==(const KeychainLocked&, const KeychainLocked&) = default;
    };
    // A successful answer whose non-empty body is not JSON.
    struct Undecodable {
        qint64 status;
        QString description;
        friend bool operator==(const Undecodable&, const Undecodable&) = default;
    };
    using Case = std::variant<Http, Transport, KeychainLocked, Undecodable>;

    explicit APIError(Case value) : m_value(std::move(value)) {}
    static APIError http(qint64 status, JSONValue body) { return APIError(Http{status, std::move(body)}); }
    static APIError transport(qint64 code, QString description) { return APIError(Transport{code, std::move(description)}); }
    static APIError keychainLocked() { return APIError(KeychainLocked{}); }
    static APIError undecodable(qint64 status, QString description)
    {
        return APIError(Undecodable{status, std::move(description)});
    }

    const Case& value() const { return m_value; }
    template<typename C> const C* as() const { return std::get_if<C>(&m_value); }

    std::optional<qint64> status() const;
    bool isUnauthorized() const;
    bool hasResponse() const;
    // The server's own "message" when it sent one, the unreadable-answer text for
    // an undecodable answer, else the fixed network text.
    QString userMessage() const;

    QString description() const override;

    friend bool operator==(const APIError& a, const APIError& b) { return a.m_value == b.m_value; }

private:
    Case m_value;
};

// Codes of the URL-loading errors that the transport reports.
namespace URLErrorCode {
inline constexpr qint64 unknown = -1;
inline constexpr qint64 cancelled = -999;
inline constexpr qint64 badURL = -1000;
inline constexpr qint64 timedOut = -1001;
inline constexpr qint64 unsupportedURL = -1002;
inline constexpr qint64 cannotFindHost = -1003;
inline constexpr qint64 cannotConnectToHost = -1004;
inline constexpr qint64 networkConnectionLost = -1005;
inline constexpr qint64 httpTooManyRedirects = -1007;
inline constexpr qint64 resourceUnavailable = -1008;
inline constexpr qint64 notConnectedToInternet = -1009;
inline constexpr qint64 badServerResponse = -1011;
inline constexpr qint64 fileDoesNotExist = -1100;
inline constexpr qint64 noPermissionsToReadFile = -1102;
inline constexpr qint64 dataLengthExceedsMaximum = -1103;
inline constexpr qint64 secureConnectionFailed = -1200;
// Plain http to a host that is not this machine, or a redirect from https to http.
inline constexpr qint64 requiresSecureConnection = -1022;
} // namespace URLErrorCode

} // namespace qelt
