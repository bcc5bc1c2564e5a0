#pragma once
// The core's own copies of the WebRTC engine's values that cross the peer connection
// port: connection and signalling states, session descriptions and ICE servers. The
// media layer converts between these and the engine's.

#include "Values/EnumCases.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <array>
#include <cstddef>
#include <optional>

namespace qelt {

// `fresh` is the case whose raw value is "new" (a C++ keyword).
enum class CallConnectionState { fresh, connecting, connected, disconnected, failed, closed };

template <>
inline constexpr std::array<CallConnectionState, 6> allCases<CallConnectionState>{
    CallConnectionState::fresh,        CallConnectionState::connecting, CallConnectionState::connected,
    CallConnectionState::disconnected, CallConnectionState::failed,     CallConnectionState::closed};
QString rawValue(CallConnectionState state);
template <>
std::optional<CallConnectionState> fromRawValue<CallConnectionState>(QStringView raw);
// The engine's own name of the state, as the call log writes it.
QString logName(CallConnectionState state);

enum class CallSignalingState { stable, haveLocalOffer, haveLocalPrAnswer, haveRemoteOffer, haveRemotePrAnswer, closed };

template <>
inline constexpr std::array<CallSignalingState, 6> allCases<CallSignalingState>{
    CallSignalingState::stable,          CallSignalingState::haveLocalOffer,     CallSignalingState::haveLocalPrAnswer,
    CallSignalingState::haveRemoteOffer, CallSignalingState::haveRemotePrAnswer, CallSignalingState::closed};
QString rawValue(CallSignalingState state);
template <>
std::optional<CallSignalingState> fromRawValue<CallSignalingState>(QStringView raw);

enum class CallSdpType { offer, pranswer, answer, rollback };

template <>
inline constexpr std::array<CallSdpType, 4> allCases<CallSdpType>{CallSdpType::offer, CallSdpType::pranswer,
                                                                  CallSdpType::answer, CallSdpType::rollback};
QString rawValue(CallSdpType type);
template <>
std::optional<CallSdpType> fromRawValue<CallSdpType>(QStringView raw);

inline std::size_t qHash(CallConnectionState v, std::size_t seed = 0) { return qHash(rawValue(v), seed); }
inline std::size_t qHash(CallSignalingState v, std::size_t seed = 0) { return qHash(rawValue(v), seed); }
inline std::size_t qHash(CallSdpType v, std::size_t seed = 0) { return qHash(rawValue(v), seed); }

struct CallSessionDescription {
    CallSdpType type = CallSdpType::offer;
    QString sdp;

    static inline const CallSessionDescription& rollback()
    {
        static const CallSessionDescription value{CallSdpType::rollback, QString()};
        return value;
    }

    friend bool operator==(const CallSessionDescription&, const CallSessionDescription&) = default;
};
std::size_t qHash(const CallSessionDescription& description, std::size_t seed = 0);

// One STUN or TURN server; the order of its addresses counts.
struct CallIceServer {
    QList<QString> urls;
    std::optional<QString> username;
    std::optional<QString> credential;

    friend bool operator==(const CallIceServer&, const CallIceServer&) = default;
};
std::size_t qHash(const CallIceServer& server, std::size_t seed = 0);

} // namespace qelt
