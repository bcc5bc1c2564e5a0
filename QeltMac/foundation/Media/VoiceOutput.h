#pragma once
// Where the voice player's sound goes: decoded samples in, at a speed that keeps the
// pitch, with reports of the first sound, the position and the end. The application's
// output plays to the system's default sink; tests use a fake one.

#include "Media/VoiceTempo.h"
#include "Shell/MultimediaModule.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <memory>
#include <vector>


namespace qelt {

class VoiceOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Replaces what played and starts at `startMs` of the samples.
    virtual void play(std::shared_ptr<const std::vector<float>> samples, int sampleRate, qint64 startMs,
                      double speed) = 0;
    // Keeps the samples and the position.
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setSpeed(double speed) = 0;
    virtual void seek(qint64 ms) = 0;

Q_SIGNALS:
    void started();
    // Milliseconds of the message, whatever the speed.
    void progressed(qint64 positionMs);
    void finished();
    void failed();
};

// The system's default output through the multimedia module, which the first play loads on a
// worker; without it each play fails.
class SinkVoiceOutput final : public VoiceOutput {
    Q_OBJECT
public:
    // `load` answers the module (shared() unless a test gives another).
    explicit SinkVoiceOutput(QObject* parent = nullptr, MultimediaModule::Loader load = {});
    ~SinkVoiceOutput() override;

    void play(std::shared_ptr<const std::vector<float>> samples, int sampleRate, qint64 startMs,
              double speed) override;
    void pause() override;
    void stop() override;
    void setSpeed(double speed) override;
    void seek(qint64 ms) override;

private:
    class Stream;
    void open(const MultimediaModule::Loaded& module);
    void stateChanged(AudioPlaybackPort::State state);
    void tick();
    void feed();
    void teardown();

    const MultimediaModule::Loader m_load;
    std::unique_ptr<AudioPlaybackPort> m_sink;
    std::unique_ptr<Stream> m_stream;
    // Counts plays and teardowns: a module that comes after either opens nothing.
    quint64 m_playRevision = 0;
    QByteArray m_pending;          // rendered and not yet taken by the sink
    QTimer m_ticks;
    QTimer m_feed;
    int m_rate = 0;
    bool m_started = false;
};

} // namespace qelt
