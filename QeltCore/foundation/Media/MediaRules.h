/*
 * Declares the limits as compile-time constants, the functions that apply them, and the text forms
 * of the two enums. The functions take plain numbers or a VideoInfo filled in by the caller and
 * keep no state between calls. Each enum also has a list of its cases and a parser from text, both
 * as template specializations.
 */
#pragma once
// The one table of encoding limits for outgoing photos, videos and voice messages and
// of the shape of media bubbles. Stateless: safe from any thread.

#include "Values/EnumCases.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <optional>
#include <utility>

namespace qelt {

struct MediaRules {
    static constexpr qint64 photoMaxSide = 1600;
    static constexpr qint64 photoHDMaxSide = 3840;
    static constexpr double photoWebPQuality = 0.8;
    static constexpr double photoJPEGQuality = 0.75;
    static constexpr double photoHDQuality = 0.9;
    // Width over height: from twice as tall as wide to two and a half times as wide as tall.
    static constexpr double minBubbleRatio = 0.5;
    static constexpr double maxBubbleRatio = 2.5;
    // Bits per second for 1280 by 720 at 30 frames; videoBitrate scales from it.
    static constexpr qint64 videoBitrate720p = 2'000'000;
    // Both the cap and the value assumed when the frame rate is unknown.
    static constexpr double videoMaxFPS = 30;
    // Bits per second, added to the video's rate when needsCompression sets its budget.
    static constexpr qint64 videoAudioBitrate = 96'000;
    static constexpr qint64 voiceBitRate = 32'000;
    static constexpr double voiceSampleRate = 24'000;
    static constexpr qint64 voiceChannels = 1;

    enum class PhotoFormat { webp, jpeg, png };
    enum class VideoQuality { standard, low };
    // Ordered from the larger output to the smaller: shortSide gives 720, then 360.
    static constexpr std::array<VideoQuality, 2> videoPasses{VideoQuality::standard, VideoQuality::low};

    // An empty optional, or a side of 0, means unknown. Without sizeBytes needsCompression answers
    // false whatever the rest says; with it, the other defaults lead to true.
    struct VideoInfo {
        std::optional<qint64> sizeBytes;
        qint64 width = 0;
        qint64 height = 0;
        std::optional<double> fps;
        std::optional<qint64> durationMs;
        bool isH264 = false;
        bool isMP4 = false;
        bool operator==(const VideoInfo&) const = default;
    };

    static PhotoFormat photoFormat(bool hasAlpha, bool canEncodeWebP);
    static double photoQuality(PhotoFormat format, bool hd);
    // Scaled so that the longer side is at most maxSide; never enlarged, no side below 1.
    static std::pair<qint64, qint64> fitLongSide(qint64 width, qint64 height, qint64 maxSide);
    static bool isGIF(const QByteArray& data);
    static std::optional<double> bubbleRatio(std::optional<qint64> width, std::optional<qint64> height);
    static qint64 videoBitrate(qint64 width, qint64 height, std::optional<double> fps);
    static double effectiveFPS(std::optional<double> fps);
    static bool shouldDropFrames(std::optional<double> fps);
    // Even sides, the shorter one at most shortSide.
    static std::pair<qint64, qint64> videoOutputSize(qint64 width, qint64 height, qint64 shortSide);
    static qint64 totalBitrate(qint64 sizeBytes, qint64 durationMs);
    static bool needsCompression(const VideoInfo& info, qint64 limitBytes);
};

QString rawValue(MediaRules::PhotoFormat value);
QString fileExtension(MediaRules::PhotoFormat value);
QString mimeType(MediaRules::PhotoFormat value);
QString rawValue(MediaRules::VideoQuality value);
qint64 shortSide(MediaRules::VideoQuality value);

// A new format must be added here, with the array's size, and to the switch in rawValue, which
// gives an empty text for a value it does not list.
template <>
inline constexpr std::array<MediaRules::PhotoFormat, 3> allCases<MediaRules::PhotoFormat>{
    MediaRules::PhotoFormat::webp, MediaRules::PhotoFormat::jpeg, MediaRules::PhotoFormat::png};
template <>
inline constexpr std::array<MediaRules::VideoQuality, 2> allCases<MediaRules::VideoQuality>{
    MediaRules::VideoQuality::standard, MediaRules::VideoQuality::low};

// Declared here so that every user of the header links to the definitions in the source file
// instead of instantiating the general template.
template <>
std::optional<MediaRules::PhotoFormat> fromRawValue<MediaRules::PhotoFormat>(QStringView raw);
template <>
std::optional<MediaRules::VideoQuality> fromRawValue<MediaRules::VideoQuality>(QStringView raw);

} // namespace qelt
