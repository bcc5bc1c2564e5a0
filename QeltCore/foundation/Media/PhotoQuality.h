#pragma once
// The two quality presets of an encoded photo: its longest side and the encoder's
// compression quality, both from the media rules.

#include "Media/MediaRules.h"

namespace qelt {

enum class PhotoQuality { standard, hd };

template <>
inline constexpr std::array<PhotoQuality, 2> allCases<PhotoQuality>{PhotoQuality::standard, PhotoQuality::hd};

constexpr PhotoQuality photoQualityOf(bool hd)
{
    return hd ? PhotoQuality::hd : PhotoQuality::standard;
}

// The longest side the encoded photo may have; it is scaled down to it, never up.
constexpr qint64 maxSide(PhotoQuality quality)
{
    return quality == PhotoQuality::hd ? MediaRules::photoHDMaxSide : MediaRules::photoMaxSide;
}

inline double quality(PhotoQuality preset, MediaRules::PhotoFormat format)
{
    return MediaRules::photoQuality(format, preset == PhotoQuality::hd);
}

} // namespace qelt
