/*
 * Maps the WebRTC states and description types to texts and back, and hashes the session values. A
 * connection state has two texts: rawValue gives the short one that fromRawValue is paired with,
 * logName the long one for the log. The enum hashes in the header are built on rawValue, so
 * changing a text changes those hashes too.
 */
#include "CallModel/CallWebRTCValues.h"

#include "CallModel/CallHasher.h"

namespace qelt {

QString rawValue(CallConnectionState state)
{
    switch (state) {
    // The one case here whose text differs from its C++ name.
    case CallConnectionState::fresh: return QStringLiteral("new");
    case CallConnectionState::connecting: return QStringLiteral("connecting");
    case CallConnectionState::connected: return QStringLiteral("connected");
    case CallConnectionState::disconnected: return QStringLiteral("disconnected");
    case CallConnectionState::failed: return QStringLiteral("failed");
    case CallConnectionState::closed: return QStringLiteral("closed");
    }
    return {};
}

template <>
std::optional<CallConnectionState> fromRawValue<CallConnectionState>(QStringView raw)
{
    return caseWithRawValue<CallConnectionState>(raw);
}

// For the log only: failed gives "RTCPeerConnectionStateFailed" here but "failed" from rawValue,
// and fromRawValue is not the inverse of this text.
QString logName(CallConnectionState state)
{
    switch (state) {
    case CallConnectionState::fresh: return QStringLiteral("RTCPeerConnectionStateNew");
    case CallConnectionState::connecting: return QStringLiteral("RTCPeerConnectionStateConnecting");
    case CallConnectionState::connected: return QStringLiteral("RTCPeerConnectionStateConnected");
    case CallConnectionState::disconnected: return QStringLiteral("RTCPeerConnectionStateDisconnected");
    case CallConnectionState::failed: return QStringLiteral("RTCPeerConnectionStateFailed");
    case CallConnectionState::closed: return QStringLiteral("RTCPeerConnectionStateClosed");
    }
    return {};
}

QString rawValue(CallSignalingState state)
{
    switch (state) {
    case CallSignalingState::stable: return QStringLiteral("stable");
    // These texts follow the C++ case names. The W3C spelling is "have-local-offer", so a state
    // text from a browser API would not match this one.
    case CallSignalingState::haveLocalOffer: return QStringLiteral("haveLocalOffer");
    case CallSignalingState::haveLocalPrAnswer: return QStringLiteral("haveLocalPrAnswer");
    case CallSignalingState::haveRemoteOffer: return QStringLiteral("haveRemoteOffer");
    case CallSignalingState::haveRemotePrAnswer: return QStringLiteral("haveRemotePrAnswer");
    case CallSignalingState::closed: return QStringLiteral("closed");
    }
    return {};
}

template <>
std::optional<CallSignalingState> fromRawValue<CallSignalingState>(QStringView raw)
{
    return caseWithRawValue<CallSignalingState>(raw);
}

QString rawValue(CallSdpType type)
{
    // All four texts are also the W3C names of the description types.
    switch (type) {
    case CallSdpType::offer: return QStringLiteral("offer");
    case CallSdpType::pranswer: return QStringLiteral("pranswer");
    case CallSdpType::answer: return QStringLiteral("answer");
    case CallSdpType::rollback: return QStringLiteral("rollback");
    }
    return {};
}

template <>
std::optional<CallSdpType> fromRawValue<CallSdpType>(QStringView raw)
{
    return caseWithRawValue<CallSdpType>(raw);
}

std::size_t qHash(const CallSessionDescription& d, std::size_t seed)
{
    // The type goes in as its text, next to the same sdp that operator== compares, so equal
    // descriptions hash alike.
    return CallHasher(seed).add(rawValue(d.type)).add(d.sdp).value();
}

std::size_t qHash(const CallIceServer& s, std::size_t seed)
{
    // Takes in the credential as well, because operator== tells two servers apart by it even when
    // addresses and user name agree.
    return CallHasher(seed).add(s.urls).add(s.username).add(s.credential).value();
}

} // namespace qelt
