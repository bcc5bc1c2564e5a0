#pragma once
// One measurement of a peer connection, as the link measurement hands it to the engine.

#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <array>
#include <optional>

namespace qelt {

// How the voice of one peer connection travels.
enum class VoicePath { unknown, direct, relay };

template <>
inline constexpr std::array<VoicePath, 3> allCases<VoicePath>{VoicePath::unknown, VoicePath::direct, VoicePath::relay};
QString rawValue(VoicePath path);
template <>
std::optional<VoicePath> fromRawValue<VoicePath>(QStringView raw);

struct LinkProbe {
    std::optional<double> loss;  // fraction of voice packets lost, 0 to 1
    std::optional<double> rttMs; // round-trip time
    VoicePath path = VoicePath::unknown;
    std::optional<bool> voiceArriving;
    bool strained = false;
    friend bool operator==(const LinkProbe&, const LinkProbe&) = default;
};

} // namespace qelt
