/*
 * Records microphone sound into a file while metering it for the live bar and the final waveform.
 * The main thread counts and measures each chunk in take(), then queues it for a worker that owns
 * the encoder. start() opens the file there, stop() closes it behind the queued writes, and
 * cancel() deletes it. Each recording's data is a shared Take that queued jobs keep alive, and a
 * token raised at every start and end makes stale meter readings drop out.
 */
#include "Media/VoiceRecorder.h"

#include "Media/VoiceEncoder.h"
#include "Media/WorkerJob.h"
#include "Support/SerialQueue.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace qelt {

// One recording: the main thread counts and measures its samples, the worker owns the
// encoder. `failed` is the only field both sides touch.
struct VoiceRecorder::Take {
    QString path;
    int rate = 0;
    // Created, used and destroyed in worker jobs, so it needs no lock.
    std::unique_ptr<VoiceEncoder> encoder;
    std::atomic<bool> failed = false;
    // Counted on arrival, before encoding; the meter's clock and the final duration derive from
    // it, so pauses add nothing.
    qint64 samples = 0;
    // The samples since the last meter reading.
    double meterSquares = 0;
    qint64 meterFill = 0;
};

namespace {

// Lets a coroutine await a job on the voice worker. The job runs behind those already submitted,
// an order that opening, writing and closing rely on.
template<typename T>
QCoro::Task<T> onVoiceWorker(std::function<T()> job)
{
    return awaitWorkerJob<T>([](std::function<void()> run) { VoiceRecorder::worker().submit(std::move(run)); },
                             std::move(job));
}

} // namespace

SerialQueue& VoiceRecorder::worker()
{
    // One queue serves all recorders in the process.
    static SerialQueue queue(QStringLiteral("voice-recorder"));
    return queue;
}

VoiceRecorder& VoiceRecorder::shared()
{
    // Never deleted, so its destructor does not run at exit.
    static VoiceRecorder* recorder = new VoiceRecorder(std::make_unique<SystemVoiceAudioInput>());
    return *recorder;
}

VoiceRecorder::VoiceRecorder(std::unique_ptr<VoiceAudioInput> input, QObject* parent)
    : QObject(parent)
    , m_input(std::move(input))
{
    connect(m_input.get(), &VoiceAudioInput::samples, this, &VoiceRecorder::take);
}

VoiceRecorder::~VoiceRecorder()
{
    if (!m_take)
        return;
    // m_take is still set here, so the last chunks queue their writes ahead of the removal job
    // below.
    endInput();
    std::shared_ptr<Take> take = std::move(m_take);
    worker().submit([take] {
        take->encoder.reset();
        QFile::remove(take->path);
    });
}

QString VoiceRecorder::fileName(qint64 msSince1970)
{
    return QStringLiteral("voice_%1.m4a").arg(msSince1970);
}

qint64 VoiceRecorder::maxDurationMs() const
{
    // 95 % of the limit in bits, over the bit rate. A limit of 1,000,000 bytes gives 7,600,000
    // bits, which at 32000 bit/s last 237,500 ms.
    return qint64(double(m_limitBytes) * 0.95 * 8.0 * 1000.0 / double(VoiceEncoder::bitRate));
}

double VoiceRecorder::meterLevel(double decibels)
{
    // A NaN would pass through both clamps unchanged and end up in the waveform.
    if (std::isnan(decibels))
        return 0;
    const double db = std::clamp(decibels, -160.0, 0.0);
    return std::clamp((db + 45.0) / 45.0, 0.0, 1.0);
}

void VoiceRecorder::meter(double decibels, double seconds, qint64 token)
{
    // Sound that arrives while starting or finishing is still encoded, but it gives no level.
    if (token != m_token || m_state != State::recording)
        return;
    const double level = meterLevel(decibels);
    // m_amplitudes keeps the whole recording for the waveform in stop(), while m_levels is cut to
    // the newest levelsKept.
    m_amplitudes.push_back(level);
    m_levels.push_back(level);
    if (m_levels.size() > std::size_t(levelsKept))
        m_levels.erase(m_levels.begin(), m_levels.end() - levelsKept);
    // A hair over, so that 1.08 s read as 1079.999... still counts as 1080 ms.
    const qint64 ms = qint64(std::floor(seconds * 1000.0 + 1e-6));
    // With a reading every 120 ms this stays 0 up to 960, becomes 1080 at the next one and holds
    // until 2040.
    if (ms / 1000 != m_elapsedMs / 1000)
        m_elapsedMs = ms;
    Q_EMIT levelsChanged();
    // Signalled once per recording; resetMeter() arms it again. Nothing stops here, so ending the
    // recording is up to the receiver.
    if (!m_limitSignalled && ms >= maxDurationMs()) {
        m_limitSignalled = true;
        Q_EMIT limitReached();
    }
}

void VoiceRecorder::resetMeter()
{
    m_amplitudes.clear();
    m_levels.clear();
    m_elapsedMs = 0;
    m_limitSignalled = false;
    Q_EMIT levelsChanged();
}

void VoiceRecorder::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void VoiceRecorder::take(const QByteArray& pcm)
{
    // Finishing is accepted because stop() sets that state before it drains the input. Paused is
    // not, so chunks that come then are dropped.
    if (!m_take || (m_state != State::starting && m_state != State::recording && m_state != State::finishing))
        return;
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    if (count == 0)
        return;
    // At 48000 Hz this is 5760 samples. The lower bound of 1 matters for tiny rates, where the
    // division gives 0 and no window would ever fill.
    Take& take = *m_take;
    // A reading every meterMs of recorded sound: paused time yields none.
    const qint64 window = std::max<qint64>(1, qint64(take.rate) * meterMs / 1000);
    for (qsizetype i = 0; i < count; ++i) {
        const double v = samples[i] / 32768.0;
        take.meterSquares += v * v;
        ++take.samples;
        if (++take.meterFill == window) {
            const double power = take.meterSquares / double(window);
            take.meterSquares = 0;
            take.meterFill = 0;
            // Silence has no finite logarithm, so it gets the floor that meterLevel() clamps to. A
            // steady amplitude of 0.5 has power 0.25, about -6 dB, and so a level near 0.87.
            const double db = power > 0 ? 10.0 * std::log10(power) : -160.0;
            meter(db, double(take.samples) / take.rate, m_token);
            // A slot called from meter() may have stopped or cancelled the recording. That empties
            // m_take, and `take` must not be used any more.
            if (!m_take)
                return;
        }
    }
    std::shared_ptr<Take> shared = m_take;
    worker().submit([shared, pcm] {
        // No encoder means that opening failed. After one failed write the later chunks are
        // skipped, and stop() reports the failure.
        if (!shared->encoder || shared->failed)
            return;
        try {
            shared->encoder->write(reinterpret_cast<const std::int16_t*>(pcm.constData()), std::size_t(pcm.size() / 2));
        } catch (const std::exception&) {
            shared->failed = true;
        }
    });
}

// Call it before emptying m_take: chunks delivered during the stop pass through take(), which
// drops them without one.
void VoiceRecorder::endInput()
{
    // What the input still holds arrives before it stops.
    m_input->stop();
}

QCoro::Task<void> VoiceRecorder::discard(std::shared_ptr<Take> take)
{
    std::function<bool()> job = [take] {
        // The encoder goes first, which closes the file before it is removed.
        take->encoder.reset();
        QFile::remove(take->path);
        return true;
    };
    auto removing = onVoiceWorker(std::move(job));
    co_await std::move(removing);
}

QCoro::Task<VoiceRecorder::StartResult> VoiceRecorder::start(QString folder)
{
    if (m_state != State::idle)
        co_return StartResult::busy;
    // The recorder may be deleted during any co_await below, so members are touched only after
    // `self` is checked again.
    QPointer<VoiceRecorder> self(this);
    m_cancelRequested = false;
    setState(State::starting);

    auto asking = m_input->requestAccess();
    const VoiceAudioInput::Access access = co_await std::move(asking);
    if (!self)
        co_return StartResult::cancelled;
    // A refusal is told as one even when a cancel came meanwhile: the user must learn
    // that the microphone is closed to the app.
    if (access == VoiceAudioInput::Access::denied) {
        setState(State::idle);
        co_return StartResult::permissionDenied;
    }
    if (m_cancelRequested) {
        setState(State::idle);
        co_return StartResult::cancelled;
    }
    if (m_beforeRecording)
        m_beforeRecording();
    // The rate is read once the input runs. Requiring it to be positive protects the divisions by
    // Take::rate in take() and stop().
    if (!m_input->start() || m_input->sampleRate() <= 0) {
        m_input->stop();
        setState(State::idle);
        co_return StartResult::failed;
    }

    ++m_token;
    const qint64 token = m_token;
    resetMeter();
    m_startedAtMs = QDateTime::currentMSecsSinceEpoch();
    auto take = std::make_shared<Take>();
    take->path = QDir(folder).filePath(fileName(m_startedAtMs));
    take->rate = m_input->sampleRate();
    // From here take() accepts chunks although the state is still starting, so sound that comes
    // while the file is being opened is kept.
    m_take = take;
    // Queued ahead of the first chunk, which the worker writes after it.
    std::function<bool()> open = [take, folder] {
        try {
            // Only a folder created here is made private to the user; an existing one keeps its
            // mode.
            if (!QDir(folder).exists()) {
                if (!QDir().mkpath(folder))
                    return false;
                ::chmod(QFile::encodeName(folder).constData(), 0700);
            }
            take->encoder = std::make_unique<VoiceEncoder>(take->path, take->rate);
            return true;
        } catch (const std::exception&) {
            take->failed = true;
            return false;
        }
    };
    auto opening = onVoiceWorker(std::move(open));
    const bool opened = co_await std::move(opening);
    if (!self)
        co_return StartResult::cancelled;
    // A cancel during the opening shows up here as m_cancelRequested. The local `take` keeps the
    // recording alive for discard() after m_take is reset.
    if (!opened || m_cancelRequested || token != m_token) {
        endInput();
        m_take.reset();
        if (opened) {
            auto removing = discard(take);
            co_await std::move(removing);
        }
        if (self)
            setState(State::idle);
        co_return opened ? StartResult::cancelled : StartResult::failed;
    }
    setState(State::recording);
    co_return StartResult::started;
}

void VoiceRecorder::pause()
{
    if (m_state != State::recording || !m_take)
        return;
    // What the microphone still holds is taken before the state changes; chunks after
    // it are not part of the recording.
    endInput();
    setState(State::paused);
}

bool VoiceRecorder::resume()
{
    if (m_state != State::paused || !m_take)
        return false;
    if (!m_input->start())
        return false;
    // The encoder was created for the first rate, so sound at another one cannot go on in the same
    // file. The state is still paused, and take() drops what arrives meanwhile.
    if (m_input->sampleRate() != m_take->rate) {
        m_input->stop();
        return false;
    }
    setState(State::recording);
    return true;
}

QCoro::Task<VoiceRecorder::StopResult> VoiceRecorder::stop()
{
    if ((m_state != State::recording && m_state != State::paused) || !m_take)
        co_return StopResult{};
    QPointer<VoiceRecorder> self(this);
    setState(State::finishing);
    ++m_token;
    endInput();
    // With m_take empty, the destructor no longer deletes this file if the recorder goes away
    // during the waits below.
    std::shared_ptr<Take> take = std::exchange(m_take, nullptr);
    const std::vector<double> waveform = downsample(m_amplitudes, waveformSamples);
    // The recorded sound's length; without a sample the wall clock's.
    const qint64 durationMs = take->samples > 0
        ? qint64(std::llround(double(take->samples) * 1000.0 / take->rate))
        : std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch() - m_startedAtMs);

    // Queued behind every write, so `failed` has its final value when it is read.
    std::function<bool()> closing = [take] {
        if (!take->encoder || take->failed)
            return false;
        try {
            take->encoder->finish();
            take->encoder.reset();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    auto finishing = onVoiceWorker(std::move(closing));
    const bool written = co_await std::move(finishing);
    StopResult out;
    // Exactly 800 ms is still too short and 801 is kept. A failed write is reported as failed
    // whatever the length.
    if (!written || durationMs <= shortestMs) {
        auto removing = discard(take);
        co_await std::move(removing);
        out.kind = written ? StopResult::Kind::tooShort : StopResult::Kind::failed;
    } else {
        out.kind = StopResult::Kind::recorded;
        out.recording = VoiceRecording{QUrl::fromLocalFile(take->path), durationMs, waveform};
    }
    // Only the reset needs the recorder; the result is returned even when it is gone.
    if (self) {
        resetMeter();
        setState(State::idle);
    }
    co_return out;
}

QCoro::Task<void> VoiceRecorder::cancel()
{
    switch (m_state) {
    case State::idle:
    case State::finishing:
        co_return;
    case State::starting:
        // start() owns the cleanup: it checks this flag after its waits, drops what it has opened
        // and returns to idle.
        m_cancelRequested = true;
        co_return;
    case State::recording:
    case State::paused:
        break;
    }
    QPointer<VoiceRecorder> self(this);
    setState(State::finishing);
    ++m_token;
    endInput();
    std::shared_ptr<Take> take = std::exchange(m_take, nullptr);
    if (take) {
        auto removing = discard(take);
        co_await std::move(removing);
    }
    if (self) {
        resetMeter();
        setState(State::idle);
    }
}

std::vector<double> VoiceRecorder::downsample(const std::vector<double>& levels, int count)
{
    if (levels.empty() || count <= 0)
        return {};
    if (levels.size() <= std::size_t(count))
        return levels;
    const double len = double(levels.size());
    std::vector<double> out(std::size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        // 100 levels into 40 shares make 2.5 each: the first covers 0 to 1, the second 2 to 4, the
        // third 5 to 6. The bounds on `end` keep a share from being empty or running past the
        // levels.
        const auto start = std::size_t(std::floor(len / count * i));
        const auto end = std::min(levels.size(), std::max(start + 1, std::size_t(std::floor(len / count * (i + 1)))));
        double peak = 0;
        for (std::size_t j = start; j < end; ++j)
            peak = std::max(peak, levels[j]);
        out[std::size_t(i)] = peak;
    }
    return out;
}

} // namespace qelt
