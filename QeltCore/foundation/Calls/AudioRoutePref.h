#pragma once
// The preferred audio route of a call. Kept apart from LocalSettings so the call
// engine's settings port can name it without the settings.

#include "Values/EnumCases.h"

#include <QtCore/QString>

namespace qelt {

// `automatic` is the case whose raw value is "auto" (a C++ keyword).
enum class AudioRoutePref { automatic, receiver, speaker, bluetooth };

template <>
inline constexpr std::array<AudioRoutePref, 4> allCases<AudioRoutePref>{
    AudioRoutePref::automatic, AudioRoutePref::receiver, AudioRoutePref::speaker, AudioRoutePref::bluetooth};

inline QString rawValue(AudioRoutePref value)
{
    switch (value) {
    case AudioRoutePref::automatic: return QStringLiteral("auto");
    case AudioRoutePref::receiver: return QStringLiteral("receiver");
    case AudioRoutePref::speaker: return QStringLiteral("speaker");
    case AudioRoutePref::bluetooth: return QStringLiteral("bluetooth");
    }
    return QStringLiteral("auto");
}

inline QString title(AudioRoutePref value)
{
    switch (value) {
    case AudioRoutePref::automatic: return QStringLiteral("Как обычно");
    case AudioRoutePref::receiver: return QStringLiteral("Разговорный динамик");
    case AudioRoutePref::speaker: return QStringLiteral("Громкая связь");
    case AudioRoutePref::bluetooth: return QStringLiteral("Bluetooth-гарнитура");
    }
    return {};
}

template <>
inline std::optional<AudioRoutePref> fromRawValue<AudioRoutePref>(QStringView raw)
{
    for (AudioRoutePref value : allCases<AudioRoutePref>) {
        if (raw == rawValue(value))
            return value;
    }
    return std::nullopt;
}

} // namespace qelt
