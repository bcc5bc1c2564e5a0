/*
 * Records a voice message as a state machine that leaves idle in start() and returns there after
 * stop(), cancel() or a failed start. The main thread receives chunks in take(), counts them and
 * measures loudness, then queues them on one serial worker, which opens, feeds, finishes and
 * deletes the file in that order. A Take is shared by both sides, so queued work can outlive the
 * recorder; the coroutines check a QPointer after waiting, before they change the state.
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
    std::unique_ptr<VoiceEncoder> encoder;
    std::atomic<bool> failed = false;
    // Samples taken so far; both the clock and the final duration are derived from it.
    qint64 samples = 0;
    std::vector<double> windows;
    // The loudest sample of the unfinished waveform window, and below it how many samples that
    // window holds; both carry over from chunk to chunk.
    double windowPeak = 0;
    qint64 windowFill = 0;
};

namespace {

template<typename T>
QCoro::Task<T> onVoiceWorker(std::function<T()> job)
{
    return awaitWorkerJob<T>([](std::function<void()> run) { VoiceRecorder::worker().submit(std::move(run)); },
                             std::move(job));
}

// Loudness in decibels below full scale mapped to 0..1 over the last 50 dB.
double meterLevel(double rms)
{
    // The logarithm of zero is minus infinity, so silence is answered first. An rms of 0.1 is -20
    // dB and gives 30 / 50 = 0.6; 0.001 is -60 dB and is clamped to 0.
    if (rms <= 0)
        return 0;
    const double db = 20.0 * std::log10(rms);
    return std::clamp((db + 50.0) / 50.0, 0.0, 1.0);
}

} // namespace

SerialQueue& VoiceRecorder::worker()
{
    static SerialQueue queue(QStringLiteral("voice-recorder"));
    return queue;
}

VoiceRecorder& VoiceRecorder::shared()
{
    // Never deleted, so its destructor does not run at the application's end.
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
    endInput();
    // The job holds the take itself, because the recorder is gone by the time it runs. Chunks
    // queued earlier are written first, then the encoder lets go of the file before it is removed.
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

qint64 VoiceRecorder::elapsedMs() const
{
    // Counts sound rather than wall time, so it stands still during a pause: 36000 samples at
    // 24000 Hz are 1500 ms.
    return m_take && m_take->rate > 0 ? m_take->samples * 1000 / m_take->rate : 0;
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
    // Chunks count while starting, because the input runs before the file is open, and while
    // finishing, because stop() changes the state before it drains the input.
    if (!m_take || (m_state != State::starting && m_state != State::recording && m_state != State::finishing))
        return;
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    if (count == 0)
        return;
    Take& take = *m_take;
    // At 24000 Hz a window is 24000 * 50 / 1000 = 1200 samples; the lower bound of 1 keeps a very
    // low rate from giving a window that never fills.
    const qint64 window = std::max<qint64>(1, qint64(take.rate) * windowMs / 1000);
    double squares = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double v = samples[i] / 32768.0;
        squares += v * v;
        take.windowPeak = std::max(take.windowPeak, std::abs(v));
        if (++take.windowFill == window) {
            take.windows.push_back(take.windowPeak);
            take.windowPeak = 0;
            take.windowFill = 0;
        }
    }
    take.samples += count;
    m_level = meterLevel(std::sqrt(squares / double(count)));
    Q_EMIT levelChanged();
    std::shared_ptr<Take> shared = m_take;
    worker().submit([shared, pcm] {
        // After a failed opening or write the remaining chunks are skipped; the failure surfaces
        // when stop() asks the worker to finish.
        if (!shared->encoder || shared->failed)
            return;
        try {
            shared->encoder->write(reinterpret_cast<const std::int16_t*>(pcm.constData()), std::size_t(pcm.size() / 2));
        } catch (const std::exception&) {
            shared->failed = true;
        }
    });
}

// Has to run while m_take is set and the state still accepts chunks, as stopping the input
// delivers its last samples through take(), which would otherwise drop them.
void VoiceRecorder::endInput()
{
    // What the input still holds arrives before it stops.
    m_input->stop();
    if (m_level != 0) {
        m_level = 0;
        Q_EMIT levelChanged();
    }
}

QCoro::Task<void> VoiceRecorder::discard(std::shared_ptr<Take> take)
{
    std::function<bool()> job = [take] {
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
    // The recorder may be destroyed during any wait below, so members are touched only after this
    // pointer has been checked.
    QPointer<VoiceRecorder> self(this);
    // cancel() only sets this flag while starting; it is looked at after each of the two waits,
    // for access and for the file.
    m_cancelRequested = false;
    setState(State::starting);

    auto asking = m_input->requestAccess();
    const VoiceAudioInput::Access access = co_await std::move(asking);
    if (!self)
        co_return StartResult::cancelled;
    if (m_cancelRequested) {
        setState(State::idle);
        co_return StartResult::cancelled;
    }
    if (access == VoiceAudioInput::Access::denied) {
        setState(State::idle);
        co_return StartResult::denied;
    }
    // The input starts before the file is opened because the encoder needs the rate, which is
    // known only now.
    if (!m_input->start() || m_input->sampleRate() <= 0) {
        m_input->stop();
        setState(State::idle);
        co_return StartResult::failed;
    }

    auto take = std::make_shared<Take>();
    take->path = QDir(folder).filePath(fileName(QDateTime::currentMSecsSinceEpoch()));
    take->rate = m_input->sampleRate();
    // Set before waiting for the file, so sound arriving meanwhile is counted and queued behind
    // the opening job.
    m_take = take;
    // Queued ahead of the first chunk, which the worker writes after it.
    std::function<bool()> open = [take, folder] {
        try {
            // Only a folder created here is made private to the user; an existing one keeps its
            // permissions.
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
    // The state stays at starting until the file is gone, so another start() in between answers
    // busy.
    if (!opened || m_cancelRequested) {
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
    // The encoder was opened for the take's rate; samples at another rate in the same file would
    // play at the wrong speed and pitch.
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
    // Set first, so that a second stop() or a cancel() during the waits returns at once.
    setState(State::finishing);
    endInput();
    std::shared_ptr<Take> take = std::exchange(m_take, nullptr);
    // The last, partly filled window still counts as a level; without it a sound shorter than 50
    // ms would have no waveform at all.
    if (take->windowFill > 0)
        take->windows.push_back(take->windowPeak);
    const qint64 durationMs = take->samples * 1000 / take->rate;

    // Queued behind the chunks still waiting, so the file is finished only after they are written.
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
    // Exactly 800 ms is still too short, 801 ms is kept. A failed write is reported as failed even
    // when the recording was short as well.
    if (!written || durationMs <= shortestMs) {
        auto removing = discard(take);
        co_await std::move(removing);
        out.kind = written ? StopResult::Kind::tooShort : StopResult::Kind::failed;
    } else {
        out.kind = StopResult::Kind::recorded;
        out.recording = VoiceRecording{QUrl::fromLocalFile(take->path), durationMs,
                                       reduceWaveform(take->windows, waveformSamples)};
    }
    if (self)
        setState(State::idle);
    co_return out;
}

QCoro::Task<void> VoiceRecorder::cancel()
{
    switch (m_state) {
    case State::idle:
    case State::finishing:
        co_return;
    case State::starting:
        // start() is still waiting and owns the cleanup, so it is only told to give up; this
        // returns before that has happened.
        m_cancelRequested = true;
        co_return;
    case State::recording:
    case State::paused:
        break;
    }
    QPointer<VoiceRecorder> self(this);
    setState(State::finishing);
    endInput();
    std::shared_ptr<Take> take = std::exchange(m_take, nullptr);
    if (take) {
        auto removing = discard(take);
        co_await std::move(removing);
    }
    if (self)
        setState(State::idle);
}

std::vector<double> VoiceRecorder::reduceWaveform(const std::vector<double>& levels, int count)
{
    if (count <= 0 || levels.empty())
        return {};
    const std::size_t n = std::min(levels.size(), std::size_t(count));
    std::vector<double> out(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // Integer bounds cover the levels without gaps or overlaps: 100 levels in 60 shares give
        // share 0 level 0, share 1 levels 1 and 2, and share 59 levels 98 and 99.
        const std::size_t from = i * levels.size() / n;
        const std::size_t to = std::max(from + 1, (i + 1) * levels.size() / n);
        double peak = 0;
        // Levels that are not finite are skipped; a share with nothing else comes out as 0.
        for (std::size_t j = from; j < to; ++j)
            if (std::isfinite(levels[j]))
                peak = std::max(peak, std::clamp(levels[j], 0.0, 1.0));
        out[i] = std::round(peak * 1000) / 1000;
    }
    return out;
}

} // namespace qelt
