#pragma once
// A multimedia module for the players' and the camera's tests: its load runs on the
// module's worker, as the program's does, and is held there until the test lets it end,
// with a module of told fakes or with none. Each load writes down on which thread it ran.

#include "Shell/MultimediaModule.h"
#include "Shell/ProgramModule.h"

#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qelt::test {

// A media player that writes down what it is told and answers as a player does at once.
class ToldMediaPlayer final : public MediaPlayerPort {
public:
    explicit ToldMediaPlayer(QStringList& told) : m_told(told) {}

    void listen(Events events) override { m_events = std::move(events); }
    void setSource(const QUrl& source) override
    {
        m_told << QStringLiteral("source ") + source.fileName();
        m_state = State::stopped;
        m_position = 0;
        setStatus(source.isEmpty() ? Status::none : Status::loaded);
    }
    void play() override
    {
        m_told << QStringLiteral("play");
        setState(State::playing);
    }
    void pause() override
    {
        m_told << QStringLiteral("pause");
        setState(State::paused);
    }
    void stop() override
    {
        m_told << QStringLiteral("stop");
        m_position = 0;
        setState(State::stopped);
    }
    void setPosition(qint64 ms) override
    {
        m_told << QStringLiteral("position %1").arg(ms);
        m_position = ms;
        if (m_events.positionChanged)
            m_events.positionChanged(ms);
    }
    qint64 position() const override { return m_position; }
    qint64 duration() const override { return 4000; }
    State state() const override { return m_state; }
    Status status() const override { return m_status; }
    void setMuted(bool muted) override { m_told << (muted ? QStringLiteral("muted") : QStringLiteral("sound")); }
    void setFramesWanted(bool wanted) override
    {
        m_told << (wanted ? QStringLiteral("frames") : QStringLiteral("no frames"));
        m_framesWanted = wanted;
    }

    // Fails as a player does that cannot play its source: the error, then the media invalid.
    void fail(int error, const QString& text)
    {
        if (m_events.failed)
            m_events.failed(error, text);
        setStatus(Status::invalid);
    }

    // A frame as the module hands one over, when frames are wanted.
    void showFrame(const QImage& frame)
    {
        if (m_framesWanted && m_events.frame)
            m_events.frame(frame);
    }

private:
    void setState(State state)
    {
        if (state == m_state)
            return;
        m_state = state;
        if (m_events.stateChanged)
            m_events.stateChanged(state);
    }
    void setStatus(Status status)
    {
        if (status == m_status)
            return;
        m_status = status;
        if (m_events.statusChanged)
            m_events.statusChanged(status);
    }

    QStringList& m_told;
    Events m_events;
    State m_state = State::stopped;
    Status m_status = Status::none;
    qint64 m_position = 0;
    bool m_framesWanted = false;
};

// A sound that writes down what it plays and is ready at once.
class ToldSoundEffect final : public SoundEffectPort {
public:
    explicit ToldSoundEffect(QStringList& told) : m_told(told) {}

    void setSource(const QUrl& source) override { m_source = source; }
    QUrl source() const override { return m_source; }
    void setLoopCount(int) override {}
    void setOutput(const std::optional<QString>&) override {}
    void play() override { m_told << QStringLiteral("play ") + m_source.fileName(); }
    void stop() override {}
    bool isPlaying() const override { return false; }
    Status status() const override { return Status::ready; }

private:
    QStringList& m_told;
    QUrl m_source;
};

// A camera that writes down what it is told and is ready at once.
class ToldCamera final : public CameraPort {
public:
    ToldCamera(QStringList& told, bool present) : m_told(told), m_present(present) {}

    bool hasCamera() const override { return m_present; }
    void start(Events events) override
    {
        m_told << QStringLiteral("camera start");
        m_events = std::move(events);
        if (m_events.ready)
            m_events.ready();
    }
    void stop() override { m_told << QStringLiteral("camera stop"); }
    void takePhoto() override {}
    void startRecording(const QString&) override {}
    void stopRecording() override {}
    void switchCamera() override {}

private:
    QStringList& m_told;
    bool m_present;
    Events m_events;
};

class HeldMultimediaModule final : public MultimediaPorts {
public:
    // With `ports` false the load fails, as a missing module does.
    explicit HeldMultimediaModule(bool ports = true, bool camera = true)
        : m_camera(camera)
    {
        if (ports)
            m_loaded.ports = this;
        else
            m_loaded.error =
                QStringLiteral("не найден модуль мультимедиа libqelt-multimedia.so, переустановите приложение");
    }
    // Lets every load go and waits until they have left it.
    ~HeldMultimediaModule()
    {
        release();
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_ended == m_loads; });
    }
    HeldMultimediaModule(const HeldMultimediaModule&) = delete;
    HeldMultimediaModule& operator=(const HeldMultimediaModule&) = delete;

    // The load to give a player or a camera: asked on the worker, held until release().
    MultimediaModule::Loader loader()
    {
        return SharedModule<MultimediaModule::Loaded>::onWorker([this]() -> const MultimediaModule::Loaded& {
            ++m_loads;
            if (QThread::currentThread() == m_mainThread)
                ++m_loadsOnMainThread;
            std::unique_lock lock(m_mutex);
            // Bounded, so that a test that never lets it go fails instead of hanging.
            m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; });
            ++m_ended;
            m_changed.notify_all();
            return m_loaded;
        });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Waits until the answers of every load asked so far have come to the main thread, or
    // been dropped there for a context gone: each worker answers in order (sounds the
    // module's, players and cameras the backend's).
    bool settle()
    {
        QObject probe;
        int answered = 0;
        const auto load = SharedModule<MultimediaModule::Loaded>::onWorker(
            [this]() -> const MultimediaModule::Loaded& { return m_loaded; });
        for (SharedModule<MultimediaModule::Loaded>* module :
             {&MultimediaModule::module(), &MultimediaModule::withBackend()})
            module->whenLoaded(&probe, [&](const MultimediaModule::Loaded&) { ++answered; }, load);
        return QTest::qWaitFor([&] { return answered == 2; }, 10'000);
    }
    int loads() const { return m_loads; }
    int loadsOnMainThread() const { return m_loadsOnMainThread; }

    // Everything the module's players, sounds and cameras were told, in order.
    QStringList told;
    // The last player made.
    ToldMediaPlayer* player = nullptr;

    void loadBackend() override {}
    bool hasAudioInput() override { return false; }
    std::unique_ptr<SoundEffectPort> newSoundEffect() override { return std::make_unique<ToldSoundEffect>(told); }
    std::unique_ptr<AudioCapturePort> newAudioCapture() override { return nullptr; }
    std::unique_ptr<AudioPlaybackPort> newAudioPlayback() override { return nullptr; }
    std::unique_ptr<MediaPlayerPort> newMediaPlayer() override
    {
        auto made = std::make_unique<ToldMediaPlayer>(told);
        player = made.get();
        return made;
    }
    std::unique_ptr<CameraPort> newCamera() override { return std::make_unique<ToldCamera>(told, m_camera); }

private:
    QThread* const m_mainThread = QThread::currentThread();
    const bool m_camera;
    MultimediaModule::Loaded m_loaded;
    std::atomic<int> m_loads{0};
    std::atomic<int> m_loadsOnMainThread{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    int m_ended = 0;
};

} // namespace qelt::test
