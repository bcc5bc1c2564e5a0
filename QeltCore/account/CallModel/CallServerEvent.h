#pragma once
// The call events the server pushes, read into typed values. Decoding never fails and
// never drops an event: an unknown name becomes `Other`, malformed keys take their
// defaults, malformed list elements are skipped one by one (with a log line naming the
// event, never its data).

#include "Values/JSONFrame.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

// A participant who is in the room.
struct CallPeerInfo {
    QString userId;
    std::optional<QString> name;
    std::optional<QString> avatarUrl;
    friend bool operator==(const CallPeerInfo&, const CallPeerInfo&) = default;
};

// A person invited into the call, with the state of the invitation.
struct InvitedPeer {
    QString id;
    QString name;
    std::optional<QString> avatarUrl;
    // Decoded within 0 to 45000 ms: the server's longer times are cut to the most an invitation rings.
    std::optional<qint64> remainingMs;
    // Greater than 0 when present.
    std::optional<qint64> inviteRevision;
    bool declined = false;
    bool noAnswer = false;

    static constexpr qint64 maxRemainingMs = 45000;

    // "Отказался", "Не ответил" or "Ожидаем ответа…".
    QString statusText() const;
    bool isWaiting() const { return !declined && !noAnswer; }
    // Each given argument replaces its field; an absent revision keeps the old one.
    InvitedPeer copyWith(std::optional<bool> declined, std::optional<bool> noAnswer,
                         std::optional<qint64> inviteRevision) const;

    friend bool operator==(const InvitedPeer&, const InvitedPeer&) = default;
};
std::size_t qHash(const InvitedPeer& peer, std::size_t seed = 0);

struct CallServerEvent {
    // "call:peers": the server's answer to the client's entry into the room.
    struct Peers {
        std::optional<QString> room;
        std::vector<CallPeerInfo> peers;
        std::vector<InvitedPeer> pending;
        bool denied = false;
        bool full = false;
        bool mine = false;
        bool pick = false;
        friend bool operator==(const Peers&, const Peers&) = default;
    };
    struct Invited { // "call:invited"
        std::optional<QString> room;
        std::vector<InvitedPeer> peers;
        friend bool operator==(const Invited&, const Invited&) = default;
    };
    struct PeerJoined { // "call:peer-joined"
        std::optional<QString> room;
        std::optional<QString> userId;
        std::optional<QString> name;
        friend bool operator==(const PeerJoined&, const PeerJoined&) = default;
    };
    struct Signal { // "call:signal"
        std::optional<QString> room;
        std::optional<QString> from;
        // Only an object; read from the frame when the event was (CallEvent holds the signal read).
        std::optional<JSONFrameData> data;
        friend bool operator==(const Signal&, const Signal&) = default;
    };
    struct PeerNet { // "call:peer-net"
        std::optional<QString> room;
        QString userId;
        bool online = false;
        std::optional<QString> name;
        friend bool operator==(const PeerNet&, const PeerNet&) = default;
    };
    struct PeerLeft { // "call:peer-left"
        std::optional<QString> room;
        std::optional<QString> userId;
        friend bool operator==(const PeerLeft&, const PeerLeft&) = default;
    };
    struct Declined { // "call:declined"
        std::optional<QString> room;
        QString by;
        friend bool operator==(const Declined&, const Declined&) = default;
    };
    struct Busy { // "call:busy"
        std::optional<QString> room;
        std::vector<QString> names;
        bool all = false;
        friend bool operator==(const Busy&, const Busy&) = default;
    };
    struct InviteFailed { // "call:invite-failed"
        std::optional<QString> room;
        QString reason;
        friend bool operator==(const InviteFailed&, const InviteFailed&) = default;
    };
    struct Cancelled { // "call:cancelled"
        std::optional<QString> roomId;
        std::optional<QString> callId;
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    struct Ongoing { // "call:ongoing"
        std::optional<QString> chatId;
        std::optional<QString> by;
        std::optional<QString> name;
        bool video = false;
        std::optional<QString> callId;
        bool waiting = false;
        friend bool operator==(const Ongoing&, const Ongoing&) = default;
    };
    struct Other { // any other name; the payload is not read
        QString name;
        friend bool operator==(const Other&, const Other&) = default;
    };
    using Value = std::variant<Peers, Invited, PeerJoined, Signal, PeerNet, PeerLeft, Declined, Busy, InviteFailed,
                               Cancelled, Ongoing, Other>;

    Value value = Other{};

    static CallServerEvent parse(QStringView name, const JSONValue& data);
    // The invited people of "call:invited" and "call:peers"; anything but an array gives none.
    static std::vector<InvitedPeer> invitedFrom(const JSONValue* json);

    // The room of the cases from `Peers` to `InviteFailed`; absent for the others. Refers
    // into the event.
    const std::optional<QString>& room() const;

    friend bool operator==(const CallServerEvent&, const CallServerEvent&) = default;
};

} // namespace qelt
