/*
 * Plays decoded voice samples through the default audio output at a chosen speed. The sink pulls
 * from a Stream, whose VoiceTempo renders floats that are turned into 16-bit samples, so speed
 * changes and seeks act on the tempo while the sink keeps running. play() starts over with a fresh
 * stream and sink; the sink's state changes then drive started, finished and failed, and a timer
 * drives progressed.
 */
#include "Media/VoiceOutput.h"

#include <QtCore/QIODevice>
#include <QtCore/QLoggingCategory>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioSink>
#include <QtMultimedia/QMediaDevices>

#include <algorithm>
#include <cmath>

namespace qelt {

Q_LOGGING_CATEGORY(lcVoiceOutput, "ru.soluvan.qelt.voice-output")

// Pulled by the sink on the main thread; a pull renders a few hops, well under a
// millisecond, while decoding stays on its worker.
class SinkVoiceOutput::Stream final : public QIODevice {
public:
    Stream(std::shared_ptr<const std::vector<float>> samples, int rate)
        : tempo(std::move(samples), rate)
    {
    }
    VoiceTempo tempo;

    bool isSequential() const override { return true; }
    // The 4096 is nominal, not a measure of the sound left: what matters is that it is above zero
    // until the tempo reaches its end.
    qint64 bytesAvailable() const override { return tempo.atEnd() ? 0 : 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = maxSize / qint64(sizeof(qint16));
        m_buffer.resize(std::size_t(count));
        // May render fewer samples than asked for; only those are converted and reported, so a
        // request for 4096 bytes asks for 2048 samples and 500 rendered ones return 1000.
        const qint64 got = tempo.render(m_buffer.data(), count);
        auto* out = reinterpret_cast<qint16*>(data);
        for (qint64 i = 0; i < got; ++i)
            out[i] = qint16(std::lround(std::clamp(m_buffer[std::size_t(i)], -1.f, 1.f) * 32767.f));
        return got * qint64(sizeof(qint16));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::vector<float> m_buffer;
};

SinkVoiceOutput::SinkVoiceOutput(QObject* parent)
    : VoiceOutput(parent)
{
    m_ticks.setInterval(100);
    connect(&m_ticks, &QTimer::timeout, this, &SinkVoiceOutput::tick);
}

SinkVoiceOutput::~SinkVoiceOutput() { teardown(); }

void SinkVoiceOutput::teardown()
{
    m_ticks.stop();
    if (m_sink) {
        // Disconnected first, so that the state change caused by stop() does not come back into
        // the handler set up in play(). The sink goes before the stream it reads from.
        m_sink->disconnect(this);
        m_sink->stop();
    }
    m_sink.reset();
    m_stream.reset();
    m_started = false;
}

void SinkVoiceOutput::play(std::shared_ptr<const std::vector<float>> samples, int sampleRate, qint64 startMs,
                           double speed)
{
    teardown();
    m_rate = sampleRate;
    m_stream = std::make_unique<Stream>(std::move(samples), sampleRate);
    m_stream->tempo.setSpeed(speed);
    // Milliseconds to samples: 1500 ms at 24000 Hz is sample 36000.
    m_stream->tempo.seek(startMs * sampleRate / 1000);
    m_stream->open(QIODevice::ReadOnly);

    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        qCWarning(lcVoiceOutput) << "no audio output";
        teardown();
        Q_EMIT failed();
        return;
    }
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->setBufferSize(sampleRate / 5 * 2); // 200 ms
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (!m_sink)
            return;
        if (state == QAudio::ActiveState && !m_started) {
            m_started = true;
            // An idle sink may merely have run dry for a moment, so only idle together with the
            // tempo's end counts as finished. The position is read before teardown() frees the
            // stream, and the signals follow it, so listeners find the playback already closed.
            Q_EMIT started();
        } else if (state == QAudio::IdleState && m_stream && m_stream->tempo.atEnd()) {
            const qint64 end = qint64(m_stream->tempo.position()) * 1000 / m_rate;
            teardown();
            Q_EMIT progressed(end);
            Q_EMIT finished();
        } else if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
            qCWarning(lcVoiceOutput) << "the audio output failed:" << m_sink->error();
            teardown();
            Q_EMIT failed();
        }
    });
    m_sink->start(m_stream.get());
    m_ticks.start();
}

void SinkVoiceOutput::tick()
{
    // Silent until the sink has first become active, so no progress is told before started.
    if (m_stream && m_started)
        Q_EMIT progressed(m_stream->tempo.position() * 1000 / m_rate);
}

void SinkVoiceOutput::pause()
{
    // Sink and stream are kept, so setSpeed() and seek() still reach a paused playback; play()
    // discards both and begins at the start it is given.
    if (m_sink)
        m_sink->suspend();
    m_ticks.stop();
}

void SinkVoiceOutput::stop() { teardown(); }

void SinkVoiceOutput::setSpeed(double speed)
{
    if (m_stream)
        m_stream->tempo.setSpeed(speed);
}

void SinkVoiceOutput::seek(qint64 ms)
{
    // Without a stream the request is dropped, not remembered for the next play().
    if (m_stream)
        m_stream->tempo.seek(ms * m_rate / 1000);
}

} // namespace qelt
