#pragma once
// A voice recorder: the microphone, the recording file and its waveform. Each signed-in
// account has one, which its session owns and every chat of the account records with. A recording is written while it runs (AAC in M4A on the voice worker) into
// the folder it is started in, as "voice_<milliseconds since 1970>.m4a". Main thread
// only; nothing here waits for the disk or the encoder on the main thread.

#include "Media/VoiceAudioInput.h"

#include "Chats/AttachmentLimit.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class SerialQueue;

struct VoiceRecording {
    QUrl url;
    qint64 durationMs = 0;
    // Levels from 0 to 1, at most waveformSamples of them, oldest first; empty when no
    // meter level was taken.
    std::vector<double> waveform;
    friend bool operator==(const VoiceRecording&, const VoiceRecording&) = default;
};

class VoiceRecorder final : public QObject {
    Q_OBJECT
public:
    enum class State { idle, starting, recording, paused, finishing };
    enum class StartResult { started, permissionDenied, busy, cancelled, failed };
    struct StopResult {
        enum class Kind { recorded, tooShort, notRecording, failed };
        Kind kind = Kind::notRecording;
        std::optional<VoiceRecording> recording;
    };

    // A recording this long or shorter is no message: its file is deleted.
    static constexpr qint64 shortestMs = 800;
    static constexpr int waveformSamples = 40;
    // One meter level per this much recorded sound.
    static constexpr int meterMs = 120;
    // The live levels kept for the recording bar.
    static constexpr int levelsKept = 48;
    // What a chat may send; a recording stops at 95 % of it.
    static constexpr qint64 sendLimitBytes = standardAttachmentLimitBytes;

    // Created on first use over the system's default audio input, for chats shown
    // without an account's recorder.
    static VoiceRecorder& shared();
    explicit VoiceRecorder(std::unique_ptr<VoiceAudioInput> input, QObject* parent = nullptr);
    // A recording still running is dropped and its file deleted.
    ~VoiceRecorder() override;

    State state() const { return m_state; }
    // Why the microphone did not start, in Russian, when its input knows; else empty.
    QString inputFailure() const { return m_input->failure(); }
    // The last levelsKept meter levels, 0 (-45 dB and below) to 1 (full scale), oldest first.
    const std::vector<double>& levels() const { return m_levels; }
    // The recorded time, moved on only when its whole second changes; 0 when idle.
    qint64 elapsedMs() const { return m_elapsedMs; }
    // The longest recording, from the send limit at the encoder's bit rate.
    qint64 maxDurationMs() const;
    // Run when a start has the microphone, before it records: the account's voice
    // message stops, so it is never recorded.
    void setBeforeRecording(std::function<void()> hook) { m_beforeRecording = std::move(hook); }
    // Tests make the limit small.
    void setSendLimitBytes(qint64 bytes) { m_limitBytes = bytes; }

    // Busy unless idle; permissionDenied without a microphone; cancelled when cancel() came while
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

    // At most `count` values: all of them when fewer, else the largest of each share
    // floor(len / count * i) up to floor(len / count * (i + 1)), not below 0.
    static std::vector<double> downsample(const std::vector<double>& levels, int count);
    // Average power in decibels to a meter level: -45 dB and below 0, 0 dB and above 1.
    static double meterLevel(double decibels);
    // One meter reading of the recording started with `token`, `seconds` into it;
    // dropped for another recording or while not recording.
    void meter(double decibels, double seconds, qint64 token);
    qint64 token() const { return m_token; }
    // The path of a recording started at `msSince1970` in `folder`.
    static QString fileName(qint64 msSince1970);

    // The worker that encodes and writes recordings.
    static SerialQueue& worker();

Q_SIGNALS:
    void stateChanged();
    // A meter reading: the levels moved, and the elapsed time when its second changed.
    void levelsChanged();
    // The recording reached the longest one; the chat sends it.
    void limitReached();

private:
    struct Take;
    void setState(State state);
    void take(const QByteArray& pcm);
    void endInput();
    QCoro::Task<void> discard(std::shared_ptr<Take> take);

    void resetMeter();

    std::unique_ptr<VoiceAudioInput> m_input;
    State m_state = State::idle;
    bool m_cancelRequested = false;
    std::vector<double> m_levels;
    std::vector<double> m_amplitudes;
    qint64 m_elapsedMs = 0;
    qint64 m_token = 0;
    qint64 m_limitBytes = sendLimitBytes;
    bool m_limitSignalled = false;
    qint64 m_startedAtMs = 0;
    std::function<void()> m_beforeRecording;
    std::shared_ptr<Take> m_take;
};

} // namespace qelt
