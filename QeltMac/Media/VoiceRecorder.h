#pragma once
// A voice recorder: the microphone, the recording file and its waveform. Each signed-in
// account has one, which its session owns and every chat of the account records with. A recording is written while it runs (AAC in M4A on the voice worker) into
// the folder it is started in, as "voice_<milliseconds since 1970>.m4a". Main thread
// only; nothing here waits for the disk or the encoder on the main thread.

#include "Media/VoiceAudioInput.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class SerialQueue;

struct VoiceRecording {
    QUrl url;
    qint64 durationMs = 0;
    // Levels from 0 to 1, at most waveformSamples of them, oldest first.
    std::vector<double> waveform;
    friend bool operator==(const VoiceRecording&, const VoiceRecording&) = default;
};

class VoiceRecorder final : public QObject {
    Q_OBJECT
public:
    enum class State { idle, starting, recording, paused, finishing };
    enum class StartResult { started, denied, busy, cancelled, failed };
    struct StopResult {
        enum class Kind { recorded, tooShort, notRecording, failed };
        Kind kind = Kind::notRecording;
        std::optional<VoiceRecording> recording;
    };

    // A recording this long or shorter is no message: its file is deleted.
    static constexpr qint64 shortestMs = 800;
    static constexpr int waveformSamples = 60;
    // One level of the waveform per window of this length.
    static constexpr int windowMs = 50;

    // Created on first use over the system's default audio input, for chats shown
    // without an account's recorder.
    static VoiceRecorder& shared();
    explicit VoiceRecorder(std::unique_ptr<VoiceAudioInput> input, QObject* parent = nullptr);
    // A recording still running is dropped and its file deleted.
    ~VoiceRecorder() override;

    State state() const { return m_state; }
    // The loudness of the latest chunk, 0 (silence) to 1, for the level meter.
    double level() const { return m_level; }
    qint64 elapsedMs() const;

    // Busy unless idle; denied without a microphone; cancelled when cancel() came while
    // starting; failed when the file or the input could not be started.
    QCoro::Task<StartResult> start(QString folder);
    QCoro::Task<StopResult> stop();
    // Ends a recording without a message: one still starting is marked, a running or
    // paused one is stopped and its file deleted. Nothing when idle.
    QCoro::Task<void> cancel();
    // A pause stops the microphone and the clock; the file stays open, so a resumed
    // recording goes on in the same file as one continuous sound. Pause acts only while
    // recording; resume only while paused, and answers whether it records again (the
    // microphone may be gone, or now deliver another rate): otherwise it stays paused.
    void pause();
    bool resume();

    // The loudest level of each of `count` equal shares of `levels` (all of them when
    // fewer), rounded to three decimals.
    static std::vector<double> reduceWaveform(const std::vector<double>& levels, int count);
    // The path of a recording started at `msSince1970` in `folder`.
    static QString fileName(qint64 msSince1970);

    // The worker that encodes and writes recordings.
    static SerialQueue& worker();

Q_SIGNALS:
    void stateChanged();
    // Each chunk taken: the level and the elapsed time moved.
    void levelChanged();

private:
    struct Take;
    void setState(State state);
    void take(const QByteArray& pcm);
    void endInput();
    QCoro::Task<void> discard(std::shared_ptr<Take> take);

    std::unique_ptr<VoiceAudioInput> m_input;
    State m_state = State::idle;
    bool m_cancelRequested = false;
    double m_level = 0;
    std::shared_ptr<Take> m_take;
};

} // namespace qelt
