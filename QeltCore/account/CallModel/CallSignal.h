#pragma once
// The peer-to-peer negotiation that travels as the "data" of "call:signal", the ICE
// candidate inside it, and the bodies of every call event the client sends.

#include "Values/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstddef>
#include <optional>
#include <variant>

namespace qelt {

struct CallIceCandidate {
    // The candidate line as UTF-8: read from the event's bytes and handed to the media
    // layer, which takes it so, without a UTF-16 text in between.
    std::optional<QByteArray> candidate;
    std::optional<QString> sdpMid;
    std::optional<qint64> sdpMLineIndex;

    // Absent unless the value is an object (an empty one gives a candidate of absent fields).
    static std::optional<CallIceCandidate> fromJSON(const JSONValue* json);
    // Always the three keys; an absent field is written as null.
    JSONValue json() const;

    friend bool operator==(const CallIceCandidate&, const CallIceCandidate&) = default;
};
std::size_t qHash(const CallIceCandidate& candidate, std::size_t seed = 0);

struct CallSignal {
    struct Offer {
        std::optional<QString> sdp;
        friend bool operator==(const Offer&, const Offer&) = default;
    };
    struct Answer {
        std::optional<QString> sdp;
        friend bool operator==(const Answer&, const Answer&) = default;
    };
    struct Candidate {
        std::optional<CallIceCandidate> candidate;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };
    struct Media {
        bool muted = false;
        bool cameraOff = false;
        bool screenSharing = false;
        friend bool operator==(const Media&, const Media&) = default;
    };
    struct Netstate {
        bool recovering = false;
        friend bool operator==(const Netstate&, const Netstate&) = default;
    };
    struct Hold {
        bool on = false;
        friend bool operator==(const Hold&, const Hold&) = default;
    };
    struct NeedOffer {
        bool ice = false;
        friend bool operator==(const NeedOffer&, const NeedOffer&) = default;
    };
    // Any other signal, with its "type" text when it had one.
    struct Unknown {
        std::optional<QString> type;
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    using Value = std::variant<Offer, Answer, Candidate, Media, Netstate, Hold, NeedOffer, Unknown>;

    Value value = Unknown{};

    // Never fails: anything malformed becomes `unknown` or carries absent or false fields.
    static CallSignal parse(const JSONValue& data);

    static JSONValue offerData(const QString& sdp);
    static JSONValue answerData(const QString& sdp);
    static JSONValue candidateData(const CallIceCandidate& candidate);
    // The camera-off flag travels as "camOff".
    static JSONValue mediaData(bool muted, bool cameraOff, bool screenSharing);
    static JSONValue netstateData(bool recovering);
    static JSONValue holdData(bool on);
    static JSONValue needOfferData(bool ice);

    friend bool operator==(const CallSignal&, const CallSignal&) = default;
};

// Bodies of the events the client sends; each a JSON object holding exactly its keys.
struct CallOutgoing {
    // "call:join"; "conferenceControls" is the integer 1 when asked for, absent otherwise.
    static JSONValue join(const QString& room, const std::optional<QString>& name, bool video, bool initiator,
                          bool conferenceControls = false);
    // "call:leave"
    static JSONValue leave(const std::optional<QString>& room);
    // "call:signal"
    static JSONValue signal(const std::optional<QString>& room, const QString& to, const JSONValue& data);
    // "call:accepted"
    static JSONValue accepted(const QString& room);
    // "call:invite-users"
    static JSONValue invite(const QString& room, const QList<QString>& userIds, const QString& name, bool video);
    // "call:decline"; a decline by time-out carries no reason, an empty call id is left out.
    static JSONValue decline(const QString& room, bool byHand, const std::optional<QString>& callId);
};

} // namespace qelt
