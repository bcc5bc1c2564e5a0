#pragma once
// A voice message decoded whole into mono float samples at one rate, for the voice
// player. Blocking: run it on the voice decoder's worker.

#include <QtCore/QString>

#include <vector>

namespace qelt {

class SerialQueue;

struct DecodedVoice {
    static constexpr int sampleRate = 24'000;
    std::vector<float> samples;
    qint64 durationMs() const { return qint64(samples.size()) * 1000 / sampleRate; }
};

namespace VoiceDecoder {

// The first audio stream of the file, mixed down to mono and resampled. Throws
// std::runtime_error for a file that is no sound or cannot be read; a voice message
// longer than an hour is refused rather than held in memory.
DecodedVoice decode(const QString& path);

// The "voice-decode" worker.
SerialQueue& worker();

} // namespace VoiceDecoder

} // namespace qelt
