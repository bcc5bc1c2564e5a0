#pragma once
// Writes a voice message as it is recorded: mono 16-bit PCM in, AAC in an M4A file out
// (24 kHz, about 32 kbit/s). The file is a new one of mode 0600; an existing file or a
// symbolic link at its path is never written through.
//
// Blocking: one encoder is used on one worker thread, never on the main thread.

#include <QtCore/QString>

#include <cstdint>
#include <memory>

namespace qelt {

class VoiceEncoding;

class VoiceEncoder {
public:
    static constexpr int sampleRate = 24'000;
    static constexpr int bitRate = 32'000;

    // Creates the file and starts the stream; `inputRate` is the PCM's sample rate,
    // converted to sampleRate. Throws std::runtime_error when it cannot.
    VoiceEncoder(const QString& path, int inputRate);
    // Unfinished, the file is closed as it stands; the caller removes it.
    ~VoiceEncoder();
    VoiceEncoder(const VoiceEncoder&) = delete;
    VoiceEncoder& operator=(const VoiceEncoder&) = delete;

    // Throws when the encoder or the disk fails.
    void write(const std::int16_t* samples, std::size_t count);
    // Flushes what is buffered and closes the file; throws when it cannot.
    void finish();
    // Input samples taken so far.
    std::int64_t samplesWritten() const;

private:
    std::unique_ptr<VoiceEncoding> d;
};

} // namespace qelt
