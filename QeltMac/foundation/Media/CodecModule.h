#pragma once
// The media work that needs FFmpeg: voice encoding and decoding, video transcoding, probing
// and poster frames. It lives in a module of its own (Media/Codecs), which the program loads
// on first use: linked in, FFmpeg and the eighty libraries it needs were loaded, and searched
// by every symbol lookup, at each start, although most sessions never touch a codec.
// Both sides are built from one tree by one compiler; the module is never unloaded.

#include "Media/MediaRules.h"
#include "Media/VoiceDecoder.h"

#include <QtCore/QString>
#include <QtGui/QImage>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qelt {

// A video the transcoder could not read or write.
struct VideoCodecError : std::runtime_error {
    enum class Failure { noVideoTrack, cannotRead, cannotWrite };
    Failure failure;
    VideoCodecError(Failure failure, const char* what) : std::runtime_error(what), failure(failure) {}
};

// One voice message being written (see VoiceEncoder).
class VoiceEncoding {
public:
    virtual ~VoiceEncoding() = default;
    virtual void write(const std::int16_t* samples, std::size_t count) = 0;
    virtual void finish() = 0;
    virtual std::int64_t samplesWritten() const = 0;
};

// What the module does; each entry blocks and belongs on a worker.
struct CodecModule {
    // Raised whenever this table changes, so that a module of another build is refused.
    static constexpr int version = 2;
    int builtVersion = 0;
    std::unique_ptr<VoiceEncoding> (*newVoiceEncoder)(const QString& path, int inputRate) = nullptr;
    DecodedVoice (*decodeVoice)(const QString& path) = nullptr;
    bool (*transcodeVideo)(const QString& input, const QString& output, MediaRules::VideoQuality quality,
                           const std::atomic<bool>& cancelled, std::atomic<double>& fraction) = nullptr;
    std::optional<MediaRules::VideoInfo> (*probeVideo)(const QString& path) = nullptr;
    bool (*isPlayableVideo)(const QString& path) = nullptr;
    QImage (*posterFrame)(const QString& path, int side) = nullptr;

    // The module, loaded by the first call from any thread: beside the program, in the build
    // tree's program folder, or in the installed lib/qelt. Throws std::runtime_error when
    // it cannot be loaded; the next call tries again.
    static const CodecModule& get();
};

} // namespace qelt
