#pragma once
// The installation reporter's memory between runs: the identity it reports for,
// the sequence counter, the last queued metadata, the report in flight, the
// server's last acknowledgement, and what holds the next report back. Stored as
// "report-state.json"; checked with validate() on every load and save.

#include "Push/InstallationPayload077.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace qelt {

struct InstallationReportState077 {
    // One more than the largest report sequence.
    static constexpr qint64 maxNextSequence = 9007199254740992;
    static constexpr int maxAttempts = 4;

    struct Pending {
        QByteArray body; // exactly what InstallationPayload077::encoded() gave
        qint64 sequence = 0;
        InstallationSnapshot077 snapshot;
        int attempts = 0;
        std::optional<double> windowStart;
        friend bool operator==(const Pending&, const Pending&) = default;
    };

    enum class Block { auth, identity, unsupported };

    // Times are seconds since 1970 on the reporter's clock; 0 holds nothing back.
    QString installationID;
    QString bindingKey;
    std::optional<QString> configurationKey;
    qint64 nextSequence = 1;
    std::optional<InstallationSnapshot077> latest;
    std::optional<Pending> pending;
    std::optional<InstallationACK077> ack;
    std::optional<double> lastAttempt;
    std::optional<InstallationSnapshot077> lastAttemptSnapshot;
    double dueAt = 0;
    double rateNotBefore = 0;
    std::optional<Block> block;
    double unsupportedUntil = 0;

    // The starting value for an identity with no stored state.
    static InstallationReportState077 fresh(QString installationID, QString bindingKey);

    // Throws InstallationValidation077 (value, or acknowledgment for an inconsistent
    // acknowledgement) or the payload decoder's own error for a pending body.
    void validate() const;

    // The stored JSON: compact, absent optionals left out. Reading takes any key order,
    // ignores unknown keys, reads a null optional as absent and throws DecodingError on
    // a missing or mistyped member, bad Base64 or an unknown case name. It does not
    // validate.
    QByteArray stored() const;
    static InstallationReportState077 fromStored(const QByteArray& bytes);

    friend bool operator==(const InstallationReportState077&, const InstallationReportState077&) = default;
};

QString rawValue(InstallationReportState077::Block value);

} // namespace qelt
