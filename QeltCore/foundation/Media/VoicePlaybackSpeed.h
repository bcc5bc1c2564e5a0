#pragma once
// The voice-message playback speed; its raw value is the playback rate.

#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

// `doubleSpeed` is the case named "double" elsewhere (a C++ keyword).
enum class VoicePlaybackSpeed { normal, oneAndHalf, doubleSpeed };

template <>
inline constexpr std::array<VoicePlaybackSpeed, 3> allCases<VoicePlaybackSpeed>{
    VoicePlaybackSpeed::normal, VoicePlaybackSpeed::oneAndHalf, VoicePlaybackSpeed::doubleSpeed};

constexpr double rawValue(VoicePlaybackSpeed value)
{
    switch (value) {
    case VoicePlaybackSpeed::normal: return 1.0;
    case VoicePlaybackSpeed::oneAndHalf: return 1.5;
    case VoicePlaybackSpeed::doubleSpeed: return 2.0;
    }
    return 1.0;
}

template <class E>
std::optional<E> fromRawValue(double raw);

// Exactly 1.0, 1.5 or 2.0; any other rate gives nothing.
template <>
inline std::optional<VoicePlaybackSpeed> fromRawValue<VoicePlaybackSpeed>(double raw)
{
    for (VoicePlaybackSpeed value : allCases<VoicePlaybackSpeed>) {
        if (raw == rawValue(value))
            return value;
    }
    return std::nullopt;
}

// "1×", "1,5×" (a comma and the multiplication sign), "2×".
inline QString title(VoicePlaybackSpeed speed)
{
    switch (speed) {
    case VoicePlaybackSpeed::normal: break;
    case VoicePlaybackSpeed::oneAndHalf: return QStringLiteral("1,5×");
    case VoicePlaybackSpeed::doubleSpeed: return QStringLiteral("2×");
    }
    return QStringLiteral("1×");
}

// normal → 1.5 → 2 → normal.
constexpr VoicePlaybackSpeed nextSpeed(VoicePlaybackSpeed speed)
{
    switch (speed) {
    case VoicePlaybackSpeed::normal: return VoicePlaybackSpeed::oneAndHalf;
    case VoicePlaybackSpeed::oneAndHalf: return VoicePlaybackSpeed::doubleSpeed;
    case VoicePlaybackSpeed::doubleSpeed: break;
    }
    return VoicePlaybackSpeed::normal;
}

} // namespace qelt
