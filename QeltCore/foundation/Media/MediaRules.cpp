/*
 * Works out formats, sizes and bit rates for photos and videos as pure functions of their
 * arguments. Sizes and rates are computed in double and brought back to 64-bit integers through
 * one saturating conversion. The decision whether a video must be compressed builds on the others:
 * it compares the file's own bit rate with the rate its output size and frame rate would get.
 */
#include "Media/MediaRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt {

namespace {

constexpr qint64 maxInt = std::numeric_limits<qint64>::max();

// A double as a 64-bit integer, saturating instead of overflowing (NaN gives 0).
qint64 saturated(double value)
{
    if (std::isnan(value))
        return 0;
    // This is 2 to the power 63, the first double above the integer range; converting it or more
    // directly would be undefined behaviour.
    if (value >= 9.2233720368547758e18)
        return maxInt;
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// Halves away from zero.
qint64 rounded(double value)
{
    return saturated(std::round(value));
}

} // namespace

MediaRules::PhotoFormat MediaRules::photoFormat(bool hasAlpha, bool canEncodeWebP)
{
    // WebP carries transparency itself, so alpha matters only without it; JPEG has none, hence
    // PNG.
    if (canEncodeWebP)
        return PhotoFormat::webp;
    return hasAlpha ? PhotoFormat::png : PhotoFormat::jpeg;
}

double MediaRules::photoQuality(PhotoFormat format, bool hd)
{
    // HD overrides the format. Otherwise PNG gets the JPEG value.
    if (hd)
        return photoHDQuality;
    return format == PhotoFormat::webp ? photoWebPQuality : photoJPEGQuality;
}

std::pair<qint64, qint64> MediaRules::fitLongSide(qint64 width, qint64 height, qint64 maxSide)
{
    // Nothing to scale by: the size comes back as it is, with negative sides as 0.
    if (maxSide <= 0 || height <= 0 || width <= 0)
        return {std::max<qint64>(width, 0), std::max<qint64>(height, 0)};
    const bool wide = width >= height;
    const qint64 longSide = wide ? width : height;
    if (maxSide >= longSide)
        return {width, height};
    const double scale = double(maxSide) / double(longSide);
    // The longer side is set exactly and only the other one is rounded. With maxSide 1600, 4000 by
    // 3000 becomes 1600 by 1200, and 10000 by 2 becomes 1600 by 1 instead of 0.
    if (wide)
        return {maxSide, std::max<qint64>(rounded(double(height) * scale), 1)};
    return {std::max<qint64>(rounded(double(width) * scale), 1), maxSide};
}

bool MediaRules::isGIF(const QByteArray& data)
{
    // The start shared by GIF87a and GIF89a; shorter data gives false.
    return data.startsWith("GIF8");
}

std::optional<double> MediaRules::bubbleRatio(std::optional<qint64> width, std::optional<qint64> height)
{
    if (!width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    // 3000 by 1000 is 3 and becomes 2.5; 1080 by 1920 stays 0.5625.
    return std::clamp(double(*width) / double(*height), minBubbleRatio, maxBubbleRatio);
}

double MediaRules::effectiveFPS(std::optional<double> fps)
{
    if (!fps || !std::isfinite(*fps) || *fps <= 0)
        return videoMaxFPS;
    return std::min(*fps, videoMaxFPS);
}

bool MediaRules::shouldDropFrames(std::optional<double> fps)
{
    // Leaves a margin over 30, so 30.5 passes untouched. An unknown rate gives false.
    return fps && std::isfinite(*fps) && *fps > 31;
}

qint64 MediaRules::videoBitrate(qint64 width, qint64 height, std::optional<double> fps)
{
    const double w = width > 0 ? double(width) : 1;
    const double h = height >= 1 ? double(height) : 1;
    const double f = effectiveFPS(fps);
    // Proportional to pixels and frames, with 921,600 being 1280 by 720. At 30 frames, 640 by 360
    // gets 500,000; 320 by 180 would get 125,000 and is raised to 300,000.
    const double rate = (f / 30) * (h * w * double(videoBitrate720p) / 921'600);
    return std::clamp<qint64>(saturated(rate), 300'000, 4'500'000);
}

std::pair<qint64, qint64> MediaRules::videoOutputSize(qint64 width, qint64 height, qint64 shortSide)
{
    if (width < 1 || height < 1)
        return {std::max<qint64>(width, 0), std::max<qint64>(height, 0)};
    const qint64 m = std::min(width, height);
    // Never above 1, so a small video is not enlarged.
    const double scale = shortSide < m ? double(shortSide) / double(m) : 1;
    const auto even = [&](qint64 side) {
        // Halving, rounding and doubling makes the side even: 1920 by 1080 at 720 gives 1280 by
        // 720. An odd side kept at scale 1 goes up by one, 853 to 854.
        const qint64 half = rounded(double(side) * scale * 0.5);
        return std::max<qint64>(half > maxInt / 2 ? maxInt - 1 : 2 * half, 2);
    };
    return {even(width), even(height)};
}

qint64 MediaRules::totalBitrate(qint64 sizeBytes, qint64 durationMs)
{
    // An unknown length counts as the highest rate, above any budget.
    if (durationMs <= 0)
        return maxInt;
    // Bytes to bits and milliseconds to seconds: 10,000,000 bytes over 20,000 ms are 4,000,000
    // bits per second.
    return saturated(double(sizeBytes) * 8 * 1000 / double(durationMs));
}

bool MediaRules::needsCompression(const VideoInfo& info, qint64 limitBytes)
{
    // Nothing is known of a file whose size is unknown; the caller decides for it.
    if (!info.sizeBytes)
        return false;
    if (*info.sizeBytes > limitBytes)
        return true;
    // From here on, a property that is unknown or unsuitable is enough to compress; the rate is
    // compared last, when size and length are known to be usable.
    if (info.width <= 0 || info.height <= 0)
        return true;
    if (!info.durationMs || *info.durationMs <= 0)
        return true;
    if (!info.isH264)
        return true;
    if (std::min(info.width, info.height) > 720)
        return true;
    if (!info.isMP4)
        return true;
    if (shouldDropFrames(info.fps))
        return true;
    const auto [w, h] = videoOutputSize(info.width, info.height, 720);
    // Allows 15 percent over the target: 1280 by 720 at 30 frames gives 2,096,000 with sound, so
    // up to 2,410,400 passes.
    const double budget = double(videoBitrate(w, h, info.fps) + videoAudioBitrate) * 1.15;
    return double(totalBitrate(*info.sizeBytes, *info.durationMs)) > budget;
}

QString rawValue(MediaRules::PhotoFormat value)
{
    switch (value) {
    case MediaRules::PhotoFormat::webp: return QStringLiteral("webp");
    case MediaRules::PhotoFormat::jpeg: return QStringLiteral("jpeg");
    case MediaRules::PhotoFormat::png: return QStringLiteral("png");
    }
    return {};
}

QString fileExtension(MediaRules::PhotoFormat value)
{
    // Only JPEG differs: its extension is "jpg" while its MIME type keeps "jpeg".
    return value == MediaRules::PhotoFormat::jpeg ? QStringLiteral("jpg") : rawValue(value);
}

QString mimeType(MediaRules::PhotoFormat value)
{
    return QStringLiteral("image/") + rawValue(value);
}

QString rawValue(MediaRules::VideoQuality value)
{
    return value == MediaRules::VideoQuality::standard ? QStringLiteral("standard") : QStringLiteral("low");
}

qint64 shortSide(MediaRules::VideoQuality value)
{
    return value == MediaRules::VideoQuality::standard ? 720 : 360;
}

template <>
std::optional<MediaRules::PhotoFormat> fromRawValue<MediaRules::PhotoFormat>(QStringView raw)
{
    return caseWithRawValue<MediaRules::PhotoFormat>(raw);
}

template <>
std::optional<MediaRules::VideoQuality> fromRawValue<MediaRules::VideoQuality>(QStringView raw)
{
    return caseWithRawValue<MediaRules::VideoQuality>(raw);
}

} // namespace qelt
