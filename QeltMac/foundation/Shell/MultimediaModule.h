#pragma once
// Qt Multimedia is a module of its own, libqelt-multimedia.so, which the program loads at
// the first sound, voice message, video or camera: linked in, it and PulseAudio, libsndfile
// and its codecs were loaded and searched by every symbol lookup at each start. The module
// makes the plain ports below over Qt Multimedia; the program's players, sounds, voice and
// camera are written over them. A module that is missing, does not load or is of another
// version leaves each of them with a Russian error instead of media. Ports live and call
// back on the main thread.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

template <typename Loaded>
class SharedModule;

// A short sound (QSoundEffect).
class SoundEffectPort {
public:
    enum class Status { none, loading, ready, error };
    virtual ~SoundEffectPort() = default;
    virtual void setSource(const QUrl& source) = 0;
    virtual QUrl source() const = 0;
    // Zero or less: forever.
    virtual void setLoopCount(int count) = 0;
    // The output of that id; none, or an id not present: the system's.
    virtual void setOutput(const std::optional<QString>& id) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual Status status() const = 0;
    std::function<void()> statusChanged;
};

// The default audio input, read as it fills.
class AudioCapturePort {
public:
    struct Format {
        int rate = 0;
        int channels = 1;
        bool isFloat = false;
    };
    virtual ~AudioCapturePort() = default;
    // Opens the default input asking for mono 16-bit at `rate`, else the device's own format
    // (16-bit or float); none when it cannot. `readable` is called when samples wait.
    virtual std::optional<Format> start(int rate, std::function<void()> readable) = 0;
    virtual QByteArray readAll() = 0;
    virtual void stop() = 0;
};

// The default audio output, written as it has room (QAudioSink, pushed).
class AudioPlaybackPort {
public:
    enum class State { active, suspended, stopped, idle };
    virtual ~AudioPlaybackPort() = default;
    // Mono 16-bit at `rate` with a buffer of `bufferBytes`; false when there is no output
    // or it does not start (then `error()` tells why).
    virtual bool start(int rate, int bufferBytes, std::function<void(State)> stateChanged) = 0;
    virtual qint64 bytesFree() const = 0;
    virtual qint64 write(const QByteArray& bytes) = 0;
    virtual void suspend() = 0;
    virtual void stop() = 0;
    // None while all is well.
    virtual std::optional<QString> error() const = 0;
};

// A video or sound file played (QMediaPlayer with its audio output), its frames handed over
// as pictures.
class MediaPlayerPort {
public:
    // As QMediaPlayer numbers them.
    enum class State { stopped, playing, paused };
    enum class Status { none, loading, loaded, stalled, buffering, buffered, end, invalid };
    struct Events {
        std::function<void(State)> stateChanged;
        std::function<void(Status)> statusChanged;
        std::function<void(qint64)> positionChanged;
        std::function<void(qint64)> durationChanged;
        // A Qt error number (QMediaPlayer::Error) and its text.
        std::function<void(int, const QString&)> failed;
        std::function<void(const QImage&)> frame;
    };
    virtual ~MediaPlayerPort() = default;
    virtual void listen(Events events) = 0;
    virtual void setSource(const QUrl& source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual State state() const = 0;
    virtual Status status() const = 0;
    virtual void setMuted(bool muted) = 0;
    // Frames are converted and handed over only while wanted.
    virtual void setFramesWanted(bool wanted) = 0;
};

// The camera a switch moves to among the listed ids: the first that is not the current one
// (with none current, the first); -1 when there is no other, so a lone camera stays as it is.
inline int nextCameraIndex(const QList<QByteArray>& ids, const std::optional<QByteArray>& current)
{
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (!current || ids[i] != *current)
            return int(i);
    return -1;
}

// The computer's cameras with a still capture and a recorder (QMediaCaptureSession).
class CameraPort {
public:
    struct Events {
        std::function<void()> ready;
        std::function<void(const QImage&)> photoTaken;
        std::function<void(const QString& path)> recorded;
        // A text for the user, in Russian.
        std::function<void(const QString&)> failed;
        std::function<void(const QImage&)> frame;
    };
    virtual ~CameraPort() = default;
    virtual bool hasCamera() const = 0;
    virtual void start(Events events) = 0;
    virtual void stop() = 0;
    virtual void takePhoto() = 0;
    virtual void startRecording(const QString& path) = 0;
    virtual void stopRecording() = 0;
    virtual void switchCamera() = 0;
};

// What the module gives the program: its one entry.
class MultimediaPorts {
public:
    // Loads Qt Multimedia's backend, which players and cameras are made over and sounds, the
    // microphone and the voice output are not. Blocks (GStreamer and its libraries, the first
    // time its registry): for a worker.
    virtual void loadBackend() = 0;
    virtual bool hasAudioInput() = 0;
    virtual std::unique_ptr<SoundEffectPort> newSoundEffect() = 0;
    virtual std::unique_ptr<AudioCapturePort> newAudioCapture() = 0;
    virtual std::unique_ptr<AudioPlaybackPort> newAudioPlayback() = 0;
    virtual std::unique_ptr<MediaPlayerPort> newMediaPlayer() = 0;
    virtual std::unique_ptr<CameraPort> newCamera() = 0;

protected:
    ~MultimediaPorts() = default;
};

// The module's one symbol. Its version comes first and stays first, so that a module of
// any version can be asked it before anything else of it is used.
struct MultimediaModuleSymbol {
    int version;
    MultimediaPorts* (*entry)();
};

namespace MultimediaModule {

// Raised whenever the types above change: a module built against others is refused.
inline constexpr int version = 2;
inline constexpr char fileName[] = "libqelt-multimedia.so";
inline constexpr char symbolName[] = "qelt_multimedia_module";

struct Loaded {
    // None when it could not be had; then `error` tells why, in Russian.
    MultimediaPorts* ports = nullptr;
    QString error;
};
// As SharedModule<Loaded>::Loader (Shell/ProgramModule.h), which the module itself does not include.
using Loader = std::function<const Loaded&()>;

// The module of that file name. A module once loaded stays: its code runs until the
// program ends.
Loaded load(const char* file = fileName);
// The program's module, loaded once for the process on its worker.
SharedModule<Loaded>& module();
// The same with Qt Multimedia's backend loaded, for players and cameras: after module(), on a
// worker of its own, so that a sound never waits for the backend.
SharedModule<Loaded>& withBackend();

} // namespace MultimediaModule

} // namespace qelt
