// The multimedia module: the program's ports over Qt Multimedia, and its one entry.

#include "Shell/MultimediaModule.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QIODevice>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioInput>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QAudioSink>
#include <QtMultimedia/QAudioSource>
#include <QtMultimedia/QCamera>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QImageCapture>
#include <QtMultimedia/QMediaCaptureSession>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QMediaFormat>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QMediaRecorder>
#include <QtMultimedia/QSoundEffect>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include <dlfcn.h>

#include <mutex>

namespace {

using namespace qelt;

class SoundEffect final : public SoundEffectPort {
public:
    SoundEffect()
    {
        QObject::connect(&m_effect, &QSoundEffect::statusChanged, &m_effect, [this] {
            if (statusChanged)
                statusChanged();
        });
    }
    void setSource(const QUrl& source) override { m_effect.setSource(source); }
    QUrl source() const override { return m_effect.source(); }
    void setLoopCount(int count) override { m_effect.setLoopCount(count <= 0 ? QSoundEffect::Infinite : count); }
    void setOutput(const std::optional<QString>& id) override
    {
        if (!id)
            return;
        for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
            if (QString::fromUtf8(device.id()) == *id)
                m_effect.setAudioDevice(device);
        }
    }
    void play() override { m_effect.play(); }
    void stop() override { m_effect.stop(); }
    bool isPlaying() const override { return m_effect.isPlaying(); }
    Status status() const override
    {
        switch (m_effect.status()) {
        case QSoundEffect::Null: return Status::none;
        case QSoundEffect::Loading: return Status::loading;
        case QSoundEffect::Ready: return Status::ready;
        case QSoundEffect::Error: return Status::error;
        }
        return Status::error;
    }

private:
    QSoundEffect m_effect;
};

class AudioCapture final : public AudioCapturePort {
public:
    ~AudioCapture() override { stop(); }

    std::optional<Format> start(int rate, std::function<void()> readable) override
    {
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return std::nullopt;
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) {
            format = device.preferredFormat();
            if (format.sampleFormat() != QAudioFormat::Int16 && format.sampleFormat() != QAudioFormat::Float)
                format.setSampleFormat(QAudioFormat::Int16);
        }
        m_source = std::make_unique<QAudioSource>(device, format);
        m_device = m_source->start();
        if (!m_device || m_source->error() != QAudio::NoError) {
            m_source.reset();
            m_device = nullptr;
            return std::nullopt;
        }
        QObject::connect(m_device, &QIODevice::readyRead, m_source.get(), std::move(readable));
        return Format{format.sampleRate(), std::max(1, format.channelCount()),
                      format.sampleFormat() == QAudioFormat::Float};
    }
    QByteArray readAll() override { return m_device ? m_device->readAll() : QByteArray(); }
    void stop() override
    {
        if (!m_source)
            return;
        if (m_device)
            m_device->disconnect(m_source.get());
        m_source->stop();
        m_source.reset();
        m_device = nullptr;
    }

private:
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_device = nullptr;
};

class AudioPlayback final : public AudioPlaybackPort {
public:
    ~AudioPlayback() override { stop(); }

    bool start(int rate, int bufferBytes, std::function<void(State)> stateChanged) override
    {
        stop();
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            m_error = QStringLiteral("no audio output");
            return false;
        }
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->setBufferSize(bufferBytes);
        QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_sink.get(),
                         [this, stateChanged = std::move(stateChanged)](QAudio::State state) {
                             if (m_sink && stateChanged)
                                 stateChanged(converted(state));
                         });
        m_device = m_sink->start();
        if (!m_device) {
            m_error = QStringLiteral("the audio output did not start: %1").arg(int(m_sink->error()));
            return false;
        }
        return true;
    }
    qint64 bytesFree() const override { return m_sink ? m_sink->bytesFree() : 0; }
    qint64 write(const QByteArray& bytes) override { return m_device ? m_device->write(bytes) : -1; }
    void suspend() override
    {
        if (m_sink)
            m_sink->suspend();
    }
    void stop() override
    {
        m_device = nullptr;
        if (!m_sink)
            return;
        auto sink = std::move(m_sink);
        sink->disconnect();
        sink->stop();
    }
    std::optional<QString> error() const override
    {
        if (m_sink && m_sink->error() != QAudio::NoError)
            return QStringLiteral("the audio output failed: %1").arg(int(m_sink->error()));
        return m_error;
    }

private:
    static State converted(QAudio::State state)
    {
        switch (state) {
        case QAudio::ActiveState: return State::active;
        case QAudio::SuspendedState: return State::suspended;
        case QAudio::StoppedState: return State::stopped;
        case QAudio::IdleState: return State::idle;
        }
        return State::stopped;
    }

    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_device = nullptr;
    std::optional<QString> m_error;
};

// The backend hands each frame to the main thread and waits there for it: a handover that takes
// more than 300 ms fails the whole pipeline ("Internal data stream error"), and the video or the
// camera stops at its first frame. The first picture made of a frame sets up Qt's converter (an
// OpenGL context under X11), which on a busy machine took longer than that. So frames are made
// into pictures on a thread of their own and shown a turn later: only the newest waits, one not
// yet made gives way to the next.
class FramePictures {
public:
    // `show` is called on the main thread, while `context` lives and this does.
    FramePictures(QObject* context, std::function<void(const QImage&)> show)
        : m_shared(std::make_shared<Shared>())
    {
        m_shared->context = context;
        m_shared->show = std::move(show);
    }
    ~FramePictures() { end(); }
    FramePictures(const FramePictures&) = delete;
    FramePictures& operator=(const FramePictures&) = delete;

    // Before the context goes: under the lock, so that a picture made meanwhile finds none to
    // be shown in.
    void end()
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->context = nullptr;
        m_shared->waiting = {};
    }

    void take(const QVideoFrame& frame)
    {
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->context)
            return;
        m_shared->waiting = frame;
        if (std::exchange(m_shared->queued, true))
            return;
        QMetaObject::invokeMethod(worker(), [shared = m_shared] { make(shared); }, Qt::QueuedConnection);
    }

private:
    struct Shared {
        std::mutex mutex;
        QVideoFrame waiting;
        bool queued = false;
        QObject* context = nullptr;
        std::function<void(const QImage&)> show;
    };

    static void make(const std::shared_ptr<Shared>& shared)
    {
        QVideoFrame frame;
        {
            std::lock_guard lock(shared->mutex);
            frame = std::exchange(shared->waiting, {});
            shared->queued = false;
        }
        if (!frame.isValid())
            return;
        QImage picture = frame.toImage();
        frame = {};
        std::lock_guard lock(shared->mutex);
        if (!shared->context || picture.isNull())
            return;
        QMetaObject::invokeMethod(
            shared->context,
            [shared, picture = std::move(picture)] {
                if (shared->show)
                    shared->show(picture);
            },
            Qt::QueuedConnection);
    }

    // One thread for every player's and camera's pictures, so that Qt's converter is set up once; it ends
    // when the application's loop does.
    static QObject* worker()
    {
        static QObject* const made = [] {
            auto* thread = new QThread;
            thread->setObjectName(QStringLiteral("qelt-frame-pictures"));
            thread->start();
            auto* onThread = new QObject;
            onThread->moveToThread(thread);
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, thread, [thread] {
                thread->quit();
                thread->wait();
            });
            return onThread;
        }();
        return made;
    }

    std::shared_ptr<Shared> m_shared;
};

// The Qt player with its outputs, apart from its port: one let go while its decoder still works
// through the file outlives the port until it is done. Taken down mid-load (its pipeline set to
// NULL while it prerolls) or while its decoder drained the last frames of a short file, the
// decoder's threads now and then crashed in GStreamer. Muted meanwhile, and nobody hears from
// it; the application's end takes any left.
class PlayerCore final : public QObject {
public:
    PlayerCore() { player.setAudioOutput(&audio); }

    // Ends now, or once the decoder is done (at the latest after `patience`).
    void end()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || !decoding()) {
            delete this;
            return;
        }
        setParent(app);
        audio.setMuted(true);
        QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus) {
            if (!decoding())
                deleteLater();
            else
                playOut();
        });
        playOut();
        QTimer::singleShot(patience, this, [this] { deleteLater(); });
        static const bool atQuit = [] {
            qAddPostRoutine(&endHeld);
            return true;
        }();
        Q_UNUSED(atQuit);
        std::erase_if(held(), [](const QPointer<PlayerCore>& gone) { return gone.isNull(); });
        held().emplace_back(this);
    }

    static constexpr std::chrono::seconds patience{5};
    QMediaPlayer player{this};
    QAudioOutput audio{this};
    QVideoSink sink{this};

private:
    // Loading, or loaded with no more than the decoder takes in at once left to play: the
    // decoder then holds the file's end and drains it as the paused sink lets it.
    bool decoding() const
    {
        switch (player.mediaStatus()) {
        case QMediaPlayer::LoadingMedia: return true;
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
            return player.duration() > 0 && player.duration() - player.position() <= shortRest.count();
        default: return false;
        }
    }
    // A loaded file's short rest is played to its end, so that the drain finishes.
    void playOut()
    {
        if (player.mediaStatus() != QMediaPlayer::LoadingMedia && player.playbackState() != QMediaPlayer::PlayingState)
            player.play();
    }
    static constexpr std::chrono::milliseconds shortRest{2000};
    static std::vector<QPointer<PlayerCore>>& held()
    {
        static std::vector<QPointer<PlayerCore>> cores;
        return cores;
    }
    // While the application object is still whole: the decoders still at work finish first,
    // as at any other end, within the patience.
    static void endHeld()
    {
        const QDeadlineTimer deadline(patience);
        const auto working = [] {
            return std::any_of(held().begin(), held().end(), [](const QPointer<PlayerCore>& core) {
                return core && core->decoding();
            });
        };
        while (working() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (const QPointer<PlayerCore>& core : std::exchange(held(), {}))
            delete core.data();
    }
};

class MediaPlayer final : public MediaPlayerPort {
public:
    MediaPlayer()
    {
        QMediaPlayer* player = &m_core->player;
        QObject* context = m_context.get();
        QObject::connect(player, &QMediaPlayer::playbackStateChanged, context, [this](QMediaPlayer::PlaybackState state) {
            if (m_events.stateChanged)
                m_events.stateChanged(State(state));
        });
        QObject::connect(player, &QMediaPlayer::mediaStatusChanged, context, [this](QMediaPlayer::MediaStatus status) {
            if (m_events.statusChanged)
                m_events.statusChanged(Status(status));
        });
        QObject::connect(player, &QMediaPlayer::positionChanged, context, [this](qint64 ms) {
            if (m_events.positionChanged)
                m_events.positionChanged(ms);
        });
        QObject::connect(player, &QMediaPlayer::durationChanged, context, [this](qint64 ms) {
            if (m_events.durationChanged)
                m_events.durationChanged(ms);
        });
        QObject::connect(player, &QMediaPlayer::errorOccurred, context,
                         [this](QMediaPlayer::Error error, const QString& text) {
                             if (m_events.failed)
                                 m_events.failed(int(error), text);
                         });
        // Sent from the backend's streaming thread, taken on this one; the picture comes later.
        QObject::connect(&m_core->sink, &QVideoSink::videoFrameChanged, context, [this](const QVideoFrame& frame) {
            if (m_framesWanted && frame.isValid() && m_events.frame)
                m_pictures.take(frame);
        });
    }
    ~MediaPlayer() override
    {
        // The connections and the frames on their way go with their context.
        m_pictures.end();
        m_context.reset();
        m_core.release()->end();
    }

    void listen(Events events) override { m_events = std::move(events); }
    void setSource(const QUrl& source) override { m_core->player.setSource(source); }
    void play() override { m_core->player.play(); }
    void pause() override { m_core->player.pause(); }
    void stop() override { m_core->player.stop(); }
    void setPosition(qint64 ms) override { m_core->player.setPosition(ms); }
    qint64 position() const override { return m_core->player.position(); }
    qint64 duration() const override { return m_core->player.duration(); }
    State state() const override { return State(m_core->player.playbackState()); }
    Status status() const override { return Status(m_core->player.mediaStatus()); }
    void setMuted(bool muted) override { m_core->audio.setMuted(muted); }
    void setFramesWanted(bool wanted) override
    {
        m_framesWanted = wanted;
        // The sink, once there, stays for the player's life: the backend swaps it for its own
        // by stopping it, which is the same end mid-load. Frames not wanted go unconverted.
        if (wanted && !m_sinkAttached) {
            m_sinkAttached = true;
            m_core->player.setVideoSink(&m_core->sink);
        }
    }

private:
    std::unique_ptr<PlayerCore> m_core = std::make_unique<PlayerCore>();
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    Events m_events;
    bool m_framesWanted = false;
    FramePictures m_pictures{m_context.get(), [this](const QImage& picture) {
                                 if (m_framesWanted && m_events.frame)
                                     m_events.frame(picture);
                             }};
    bool m_sinkAttached = false;
};

static_assert(int(QMediaPlayer::StoppedState) == int(MediaPlayerPort::State::stopped)
              && int(QMediaPlayer::PlayingState) == int(MediaPlayerPort::State::playing)
              && int(QMediaPlayer::PausedState) == int(MediaPlayerPort::State::paused));
static_assert(int(QMediaPlayer::NoMedia) == int(MediaPlayerPort::Status::none)
              && int(QMediaPlayer::BufferedMedia) == int(MediaPlayerPort::Status::buffered)
              && int(QMediaPlayer::EndOfMedia) == int(MediaPlayerPort::Status::end)
              && int(QMediaPlayer::InvalidMedia) == int(MediaPlayerPort::Status::invalid));

const QString startFailedText = QStringLiteral("Не удалось включить камеру. Закройте окно и попробуйте снова.");

// The default camera (then the next one on a switch), a still-image capture and a recorder
// into a QuickTime file, with the default microphone when there is one.
class Camera final : public CameraPort {
public:
    ~Camera() override
    {
        m_events = {};
        stop();
    }

    bool hasCamera() const override { return !QMediaDevices::videoInputs().isEmpty(); }

    void start(Events events) override
    {
        m_events = std::move(events);
        if (!hasCamera()) {
            fail(startFailedText);
            return;
        }
        // The pictures end before the owner they are shown in.
        m_pictures.reset();
        m_session.reset();
        m_camera = nullptr;
        m_owner = std::make_unique<QObject>();
        m_pictures = std::make_unique<FramePictures>(m_owner.get(), [this](const QImage& picture) {
            if (m_events.frame)
                m_events.frame(picture);
        });
        m_session = std::make_unique<QMediaCaptureSession>();
        m_images = new QImageCapture(m_owner.get());
        m_recorder = new QMediaRecorder(m_owner.get());
        m_sink = new QVideoSink(m_owner.get());
        m_session->setImageCapture(m_images);
        m_session->setRecorder(m_recorder);
        m_session->setVideoSink(m_sink);
        if (!QMediaDevices::audioInputs().isEmpty()) {
            m_microphone = new QAudioInput(m_owner.get());
            m_session->setAudioInput(m_microphone);
        }
        QObject* owner = m_owner.get();
        // Sent from the backend's streaming thread, taken on this one; the picture comes later.
        QObject::connect(m_sink, &QVideoSink::videoFrameChanged, owner, [this](const QVideoFrame& frame) {
            if (frame.isValid() && m_events.frame && m_pictures)
                m_pictures->take(frame);
        });
        QObject::connect(m_images, &QImageCapture::imageCaptured, owner, [this](int, const QImage& image) {
            if (m_events.photoTaken)
                m_events.photoTaken(image);
        });
        QObject::connect(m_images, &QImageCapture::errorOccurred, owner,
                         [this](int, QImageCapture::Error, const QString&) {
                             fail(QStringLiteral("Не удалось включить камеру: снимок не получился."));
                         });
        QObject::connect(m_recorder, &QMediaRecorder::recorderStateChanged, owner,
                         [this](QMediaRecorder::RecorderState state) {
                             if (state == QMediaRecorder::StoppedState && !m_recording.isEmpty() && m_events.recorded)
                                 m_events.recorded(std::exchange(m_recording, QString()));
                         });
        // The recorder reports every error of the session's pipeline, the preview's as well as a
        // recording's, and one failure as several elements' errors: told once, as what the user was doing.
        QObject::connect(m_recorder, &QMediaRecorder::errorOccurred, owner, [this](QMediaRecorder::Error, const QString&) {
            const bool recording = !std::exchange(m_recording, QString()).isEmpty();
            failOnce(recording ? QStringLiteral("Не удалось записать видео.") : startFailedText);
        });
        // The desktop's default camera first, as the system would pick it.
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        const auto preferred = std::find(cameras.begin(), cameras.end(), QMediaDevices::defaultVideoInput());
        useCamera(preferred == cameras.end() ? 0 : int(preferred - cameras.begin()));
    }

    void stop() override
    {
        if (m_recorder)
            m_recorder->stop();
        if (m_camera)
            m_camera->stop();
        m_session.reset();
    }

    void takePhoto() override
    {
        if (m_images && m_images->isReadyForCapture())
            m_images->capture();
    }

    void startRecording(const QString& path) override
    {
        if (!m_recorder)
            return;
        QMediaFormat format(QMediaFormat::QuickTime);
        format.setVideoCodec(QMediaFormat::VideoCodec::H264);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder->setMediaFormat(format);
        m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
        m_recording = path;
        m_failed = false;
        m_recorder->record();
    }

    void stopRecording() override
    {
        if (m_recorder)
            m_recorder->stop();
    }

    void switchCamera() override
    {
        QList<QByteArray> ids;
        for (const QCameraDevice& camera : QMediaDevices::videoInputs())
            ids << camera.id();
        const std::optional<QByteArray> current =
            m_camera ? std::optional<QByteArray>(m_camera->cameraDevice().id()) : std::nullopt;
        if (const int next = nextCameraIndex(ids, current); next >= 0)
            useCamera(next);
    }

private:
    void fail(const QString& text)
    {
        if (m_events.failed)
            m_events.failed(text);
    }
    // A failure of the camera's pipeline, whoever reports it: told once.
    void failOnce(const QString& text)
    {
        if (!std::exchange(m_failed, true))
            fail(text);
    }

    void useCamera(int index)
    {
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (cameras.isEmpty() || !m_session)
            return;
        m_index = index % int(cameras.size());
        delete m_camera;
        m_camera = new QCamera(cameras[m_index], m_owner.get());
        QObject::connect(m_camera, &QCamera::activeChanged, m_camera, [this](bool active) {
            if (active && m_events.ready)
                m_events.ready();
        });
        QObject::connect(m_camera, &QCamera::errorOccurred, m_camera, [this](QCamera::Error error, const QString&) {
            if (error != QCamera::NoError)
                failOnce(startFailedText);
        });
        m_failed = false;
        m_session->setCamera(m_camera);
        m_camera->start();
    }

    Events m_events;
    // Parent of the capture's objects, which go with it; declared before the session,
    // which they outlive.
    std::unique_ptr<QObject> m_owner;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QCamera* m_camera = nullptr;
    QImageCapture* m_images = nullptr;
    QMediaRecorder* m_recorder = nullptr;
    QAudioInput* m_microphone = nullptr;
    QVideoSink* m_sink = nullptr;
    // Of the sink's frames, shown in the owner; ended before the owner goes.
    std::unique_ptr<FramePictures> m_pictures;
    int m_index = 0;
    QString m_recording;
    // The pipeline's failure has been told: until a camera or a recording starts again.
    bool m_failed = false;
};

// Qt Multimedia's backend (in Qt 6.4 on Linux, the GStreamer plugin with GStreamer and its
// libraries) loads at the first player, output or camera list, and GStreamer's element plugins
// at the first player's pipeline: made here, on the program's worker before its first player or
// camera, the main thread's first player maps nothing. Where it lives is checked: under GStreamer neither Qt's
// integration, its formats nor its camera list is a QObject, and GStreamer's device monitor
// watches from the default main context whichever thread makes it. Another backend named by
// QT_MEDIA_BACKEND is left to its first use: FFmpeg's camera list is a QObject with a file
// watcher, which needs a thread with an event loop.
void loadQtBackend()
{
    const QByteArray backend = qgetenv("QT_MEDIA_BACKEND");
    if (!backend.isEmpty() && backend != "gstreamer")
        return;
    // Answered by the backend's format list: Qt loads its integration for it.
    QMediaFormat().supportedFileFormats(QMediaFormat::Decode);

    // The GStreamer the backend loaded, if it did; its elements are plain GObjects, made and
    // dropped on any thread.
    void* gstreamer = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!gstreamer)
        return;
    using Make = void* (*)(const char*, const char*);
    using Ref = void* (*)(void*);
    using Unref = void (*)(void*);
    const auto make = reinterpret_cast<Make>(dlsym(gstreamer, "gst_element_factory_make"));
    const auto sink = reinterpret_cast<Ref>(dlsym(gstreamer, "gst_object_ref_sink"));
    const auto unref = reinterpret_cast<Unref>(dlsym(gstreamer, "gst_object_unref"));
    if (make && sink && unref) {
        // One of each plugin a player's decoding, its picture and its sound are made of.
        for (const char* element : {"uridecodebin", "queue", "videoconvert", "videoscale", "audioconvert",
                                    "audioresample", "volume", "autoaudiosink"})
            if (void* made = make(element, nullptr))
                unref(sink(made));
    }
    dlclose(gstreamer);
}

class Ports final : public MultimediaPorts {
public:
    void loadBackend() override
    {
        static std::once_flag once;
        std::call_once(once, loadQtBackend);
    }
    bool hasAudioInput() override { return !QMediaDevices::defaultAudioInput().isNull(); }
    std::unique_ptr<SoundEffectPort> newSoundEffect() override { return std::make_unique<SoundEffect>(); }
    std::unique_ptr<AudioCapturePort> newAudioCapture() override { return std::make_unique<AudioCapture>(); }
    std::unique_ptr<AudioPlaybackPort> newAudioPlayback() override { return std::make_unique<AudioPlayback>(); }
    std::unique_ptr<MediaPlayerPort> newMediaPlayer() override { return std::make_unique<MediaPlayer>(); }
    std::unique_ptr<CameraPort> newCamera() override { return std::make_unique<Camera>(); }
};

MultimediaPorts* entry()
{
    static Ports made;
    return &made;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const qelt::MultimediaModuleSymbol qelt_multimedia_module{
    qelt::MultimediaModule::version, &entry};
