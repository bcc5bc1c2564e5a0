/*
 * Plays decoded voice samples by rendering them at the wanted speed and pushing 16-bit sound into
 * a multimedia sink. play() prepares a stream and waits for the module, open() starts the sink,
 * and a timer then calls feed() to top it up. The sink's state reports drive the started and
 * finished signals, while a second timer reports the position. Ending a play goes through
 * teardown(), which also raises the revision that voids an open still waiting.
 */
#include "Media/VoiceOutput.h"

#include "Shell/ProgramModule.h"

#include <QtCore/QIODevice>
#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace qelt {

Q_LOGGING_CATEGORY(lcVoiceOutput, "ru.soluvan.qelt.voice-output")

// Written into the sink on the main thread as it has room: a write renders a few hops,
// well under a millisecond, while decoding stays on its worker. Written at once rather
// than pulled, the first sound goes out without waiting for the sink's first pull.
class SinkVoiceOutput::Stream {
public:
    Stream(std::shared_ptr<const std::vector<float>> samples, int rate)
        : tempo(std::move(samples), rate)
    {
    }
    VoiceTempo tempo;

    // Up to `maxBytes` of 16-bit samples; empty at the end.
    QByteArray next(qint64 maxBytes)
    {
        // Whole samples only: room for 5 bytes gives 2 samples, and room for 1 gives an empty
        // array, which ends this pass of feed().
        const qint64 count = maxBytes / qint64(sizeof(qint16));
        m_buffer.resize(std::size_t(std::max<qint64>(count, 0)));
        const qint64 got = count > 0 ? tempo.render(m_buffer.data(), count) : 0;
        QByteArray out(got * qint64(sizeof(qint16)), Qt::Uninitialized);
        auto* pcm = reinterpret_cast<qint16*>(out.data());
        // Without the clamp a sample beyond full scale would not fit in 16 bits. 0.5 becomes 16384
        // and -1 becomes -32767.
        for (qint64 i = 0; i < got; ++i)
            pcm[i] = qint16(std::lround(std::clamp(m_buffer[std::size_t(i)], -1.f, 1.f) * 32767.f));
        return out;
    }

private:
    std::vector<float> m_buffer;
};

SinkVoiceOutput::SinkVoiceOutput(QObject* parent, MultimediaModule::Loader load)
    : VoiceOutput(parent)
    , m_load(std::move(load))
{
    m_ticks.setInterval(100);
    connect(&m_ticks, &QTimer::timeout, this, &SinkVoiceOutput::tick);
    m_feed.setInterval(10);
    m_feed.setTimerType(Qt::PreciseTimer);
    connect(&m_feed, &QTimer::timeout, this, &SinkVoiceOutput::feed);
}

SinkVoiceOutput::~SinkVoiceOutput() { teardown(); }

void SinkVoiceOutput::teardown()
{
    ++m_playRevision;
    m_ticks.stop();
    m_feed.stop();
    m_pending.clear();
    // m_sink is null before stop() runs, so a state reported from within stop() is ignored by
    // stateChanged().
    if (m_sink)
        std::exchange(m_sink, nullptr)->stop();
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
    m_stream->tempo.seek(startMs * sampleRate / 1000);
    // Taken after teardown() has raised it; a later play, stop or early pause makes it differ, and
    // the loaded module is then ignored.
    const quint64 generation = m_playRevision;
    MultimediaModule::module().whenLoaded(this, [this, generation](const MultimediaModule::Loaded& module) {
        if (generation == m_playRevision)
            open(module);
    }, m_load);
}

void SinkVoiceOutput::open(const MultimediaModule::Loaded& module)
{
    if (!module.ports) {
        qCWarning(lcVoiceOutput) << "no audio output:" << module.error;
        teardown();
        Q_EMIT failed();
        return;
    }
    m_sink = module.ports->newAudioPlayback();
    // A fifth of a second of samples at two bytes each: at 24000 Hz, 4800 samples or 9600 bytes.
    if (!m_sink || !m_sink->start(m_rate, m_rate / 5 * 2 /* 200 ms */,
                                  [this](AudioPlaybackPort::State state) { stateChanged(state); })) {
        qCWarning(lcVoiceOutput) << "the audio output did not start:"
                                 << (m_sink ? m_sink->error().value_or(QString()) : QString());
        teardown();
        Q_EMIT failed();
        return;
    }
    feed();
    m_feed.start();
    m_ticks.start();
}

void SinkVoiceOutput::stateChanged(AudioPlaybackPort::State state)
{
    if (!m_sink)
        return;
    if (state == AudioPlaybackPort::State::active && !m_started) {
        m_started = true;
        // Idle alone is not the end, since a sink can also run dry between feeds; the stream and
        // m_pending must both be used up.
        Q_EMIT started();
    } else if (state == AudioPlaybackPort::State::idle && m_stream && m_stream->tempo.atEnd() && m_pending.isEmpty()) {
        // Read before teardown() drops the stream. The signals come after it, so a slot that
        // starts another play is not undone here.
        const qint64 end = qint64(m_stream->tempo.position()) * 1000 / m_rate;
        teardown();
        Q_EMIT progressed(end);
        Q_EMIT finished();
    } else if (state == AudioPlaybackPort::State::stopped && m_sink->error()) {
        qCWarning(lcVoiceOutput) << *m_sink->error();
        teardown();
        Q_EMIT failed();
    }
}

void SinkVoiceOutput::feed()
{
    if (!m_stream || !m_sink)
        return;
    qint64 room = m_sink->bytesFree();
    while (room > 0) {
        if (m_pending.isEmpty())
            m_pending = m_stream->next(room);
        if (m_pending.isEmpty())
            return; // the end: the sink goes idle once it has played what it holds
        const qint64 written = m_sink->write(m_pending);
        if (written <= 0)
            return;
        // The sink may take only part of a write; the rest stays at the front of m_pending for the
        // next round.
        m_pending.remove(0, written);
        room -= written;
    }
}

void SinkVoiceOutput::tick()
{
    if (m_stream && m_started)
        Q_EMIT progressed(m_stream->tempo.position() * 1000 / m_rate);
}

void SinkVoiceOutput::pause()
{
    if (m_sink)
        m_sink->suspend();
    else
        ++m_playRevision; // paused before the module came: nothing opens
    m_ticks.stop();
    m_feed.stop();
}

void SinkVoiceOutput::stop() { teardown(); }

void SinkVoiceOutput::setSpeed(double speed)
{
    if (m_stream)
        m_stream->tempo.setSpeed(speed);
}

void SinkVoiceOutput::seek(qint64 ms)
{
    if (!m_stream)
        return;
    m_stream->tempo.seek(ms * m_rate / 1000);
    // What was rendered from the old place and not yet written is dropped.
    m_pending.clear();
}

} // namespace qelt
