#pragma once
// The one outgoing call being placed through a system-call service: its identifier,
// room, kind and title, and how far it has come. Every operation is a guarded step
// that applies only in the right state and otherwise changes nothing. The file keeps
// the ledger across restarts as "callkit_outgoing_v1.json".

#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace qelt {

struct OutgoingCallLedger {
    struct Call {
        QUuid uuid;
        QString room;
        bool video = false;
        QString title;
        bool started = false;
        bool connected = false;
        bool held = false;
        bool muted = false;

        JSONValue toJSON() const;
        static Call fromJSON(const JSONValue& json); // throws DecodingError
        friend bool operator==(const Call&, const Call&) = default;
    };

    std::optional<Call> call;

    bool request(const QUuid& uuid, const QString& room, bool video, const QString& title);
    bool start(const QUuid& uuid);
    bool connect(const QUuid& uuid);
    // The recorded call when its state changed.
    std::optional<QUuid> hold(bool held);
    std::optional<QUuid> mute(bool muted);
    std::optional<Call> end(const QUuid& uuid);

    JSONValue toJSON() const;
    static OutgoingCallLedger fromJSON(const JSONValue& json); // throws DecodingError

    friend bool operator==(const OutgoingCallLedger&, const OutgoingCallLedger&) = default;
};

struct OutgoingCallLedgerFile {
    static inline const QString fileName = QStringLiteral("callkit_outgoing_v1.json");

    QString url; // the file's path

    static OutgoingCallLedgerFile fromDirectory(const QString& directory);
    // A missing, unreadable or undecodable file gives a ledger without a call.
    OutgoingCallLedger load() const;
    // Atomic; a failure leaves the old file as it was and is not reported.
    void save(const OutgoingCallLedger& ledger) const;
};

} // namespace qelt
