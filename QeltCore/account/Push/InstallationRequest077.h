#pragma once
// One installation metadata report handed to the API client, and what became of it.

#include "Push/InstallationSession077.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>
#include <variant>

namespace qelt {

struct InstallationRequest077 {
    static inline const QString path = QStringLiteral("/app/installation-metadata");

    InstallationSession077 session;
    // The encoded report (InstallationPayload077::encoded()).
    QByteArray body;
    qint64 sequence = 0;
    double timeout = 5; // seconds

    friend bool operator==(const InstallationRequest077&, const InstallationRequest077&) = default;
};

struct InstallationTransportResult077 {
    // The server answered; the body is kept only for 200 with a valid acknowledgement.
    struct Http {
        qint64 status = 0;
        QByteArray body;
        std::optional<QString> retryAfter;
        friend bool operator==(const Http&, const Http&) = default;
    };
    struct NetworkFailure {
        friend bool operator==(const NetworkFailure&, const NetworkFailure&) = default;
    };
    // Nothing usable was exchanged.
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    std::variant<Http, NetworkFailure, Cancelled> value = Cancelled{};

    static InstallationTransportResult077 http(qint64 status, QByteArray body, std::optional<QString> retryAfter)
    {
        return {Http{status, std::move(body), std::move(retryAfter)}};
    }
    static InstallationTransportResult077 networkFailure() { return {NetworkFailure{}}; }
    static InstallationTransportResult077 cancelled() { return {Cancelled{}}; }

    template<typename C> const C* as() const { return std::get_if<C>(&value); }
    friend bool operator==(const InstallationTransportResult077&, const InstallationTransportResult077&) = default;
};

} // namespace qelt
