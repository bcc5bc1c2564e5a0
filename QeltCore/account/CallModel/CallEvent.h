#pragma once
// The call family of the socket's events, read once: every "call:*" event and the server's
// "ready", with the server's call event decoded for the kinds it reads. The call layer's
// stream also carries the link's own connection events under two kinds of their own; the
// router's call family itself never does (they are its connection family).

#include "CallModel/CallServerEvent.h"
#include "CallModel/CallSignal.h"
#include "Values/JSONFrame.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace qelt {

struct CallEvent {
    enum class Kind {
        // The link's "socket:connected" and "socket:disconnected", on the call layer's stream only.
        connected,
        disconnected,
        // The server's greeting after each connection: which call merge protocol it speaks.
        ready,
        peers,
        invited,
        peerJoined,
        signal,
        peerNet,
        peerLeft,
        declined,
        busy,
        inviteFailed,
        cancelled,
        ongoing,
        microphoneMuted,
        moderationResult,
        mergeOffer,
        mergeCommit,
        mergeResult,
        // Any other "call:*" event.
        other,
    };
    Kind kind = Kind::other;
    // "call:ongoing" and "call:cancelled": the payload's "chatId" as text, and whether an
    // ongoing call is a video one.
    std::optional<QString> chatId;
    bool video = false;
    // The server's event as decoded once (`Other` for the kinds it does not read).
    CallServerEvent server;
    // "call:signal": the peer's signal inside it, read once for every subscriber; absent
    // when the payload's "data" is no object.
    std::optional<CallSignal> signal;
    // Two members of an object payload of a kind that reads its payload (none and false
    // otherwise), which the call's checks and its journal read for every event: "callId"
    // when it is a non-empty text, and whether a "from" is there and not null.
    std::optional<QString> callId;
    bool fromGiven = false;

    // The event of that name read into the family; none for a name outside it.
    static std::optional<CallEvent> fromNameAndData(QStringView name, const JSONValue& data);
    // The same read straight from a parsed frame, for the kinds of a call's steady traffic
    // (a peer's signal and its network report) in their usual form; none for a name
    // outside the family and for anything else (the caller reads the data's value then),
    // so that one set of rules, fromNameAndData's, decides every other case.
    static std::optional<CallEvent> fromNameAndFrame(QStringView name, JSONFrameValue data);
    // The kind of a name of the family ("ready" and every "call:*" name); none for any other.
    static std::optional<Kind> kindOf(QStringView name);
    // `CallServerEvent::parse` for a name whose kind is already known.
    static CallServerEvent serverEventOf(std::optional<Kind> kind, QStringView name, const JSONValue& data);

    friend bool operator==(const CallEvent&, const CallEvent&) = default;
};

} // namespace qelt
