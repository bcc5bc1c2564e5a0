#pragma once
// The rules by which a picked video is judged and re-encoded for sending: whether it needs
// work under a byte limit, the frame size, frame rate and bit rates of the re-encoding.

#include <QtCore/QtGlobal>

#include <optional>
#include <utility>

namespace qelt::MediaRules {

inline constexpr qint64 videoBitrate720p = 2'000'000;
inline constexpr qint64 videoBitrateMin = 300'000;
inline constexpr qint64 videoBitrateMax = 4'500'000;
inline constexpr double videoMaxFPS = 30;
inline constexpr qint64 videoAudioBitrate = 96'000;

enum class VideoQuality { standard, low };
// The short side of the re-encoded picture: 720 for standard, 360 for low.
int shortSide(VideoQuality quality);

// What a probe read about a video file.
struct VideoInfo {
    std::optional<qint64> sizeBytes;
    qint64 width = 0;
    qint64 height = 0;
    std::optional<double> fps;
    std::optional<qint64> durationMs;
    bool isH264 = false;
    bool isMP4 = false;
    friend bool operator==(const VideoInfo&, const VideoInfo&) = default;
};

// 30 when the rate is missing, not finite or not positive; else at most 30.
double effectiveFPS(std::optional<double> fps);
// Bits per second for the picture: 2 Mbit/s at 1280 by 720 and 30 fps, by pixels and
// rate, within 300 kbit/s and 4.5 Mbit/s.
qint64 videoBitrate(qint64 width, qint64 height, std::optional<double> fps);
// Scaled so that the short side is at most `shortSide` (never enlarged), both sides even.
std::pair<qint64, qint64> videoOutputSize(qint64 width, qint64 height, int shortSide);
// The file's overall bit rate; the largest value for a duration that is not positive.
qint64 totalBitrate(qint64 sizeBytes, qint64 durationMs);
// Over the limit, or not already an H.264 MP4 of at most 720 lines, 31 fps and a bit rate
// near what the re-encoding would give. An unknown size never needs work.
bool needsCompression(const VideoInfo& info, qint64 limitBytes);

} // namespace qelt::MediaRules
