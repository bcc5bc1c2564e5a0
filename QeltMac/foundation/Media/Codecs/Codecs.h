#pragma once
// The codec module's work over FFmpeg, behind the table of Media/CodecModule.h. Each blocks.

#include "Media/CodecModule.h"

namespace qelt::Codecs {

// Creates the file and starts the stream (see VoiceEncoder); throws std::runtime_error.
std::unique_ptr<VoiceEncoding> newVoiceEncoder(const QString& path, int inputRate);
// See VoiceDecoder::decode.
DecodedVoice decodeVoice(const QString& path);
// See VideoTranscoder::transcode; stops when `cancelled` is set and keeps `fraction` current.
bool transcodeVideo(const QString& input, const QString& output, MediaRules::VideoQuality quality,
                    const std::atomic<bool>& cancelled, std::atomic<double>& fraction);
// See VideoTranscoder::probe and VideoTranscoder::posterFrame.
std::optional<MediaRules::VideoInfo> probeVideo(const QString& path);
// See VideoTranscoder::isPlayable.
bool isPlayableVideo(const QString& path);
QImage posterFrame(const QString& path, int side);

} // namespace qelt::Codecs
