#pragma once
// The call family of the socket's events, read once: every "call:*" event and the server's
// "ready", with the server's call event decoded for the kinds it reads. The call layer's
// stream also carries the link's own connection events under two kinds of their own; the
// router's call family itself never does (they are its connection family).

#include "CallModel/CallServerEvent.h"
#include "CallModel/CallSignal.h"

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

    // The event of that name read into the family; none for a name outside it.
    static std::optional<CallEvent> fromNameAndData(QStringView name, const JSONValue& data);
    // The kind of a name of the family ("ready" and every "call:*" name); none for any other.
    static std::optional<Kind> kindOf(QStringView name);
    // `CallServerEvent::parse` for a name whose kind is already known.
    static CallServerEvent serverEventOf(std::optional<Kind> kind, QStringView name, const JSONValue& data);

    friend bool operator==(const CallEvent&, const CallEvent&) = default;
};

} // namespace qelt
