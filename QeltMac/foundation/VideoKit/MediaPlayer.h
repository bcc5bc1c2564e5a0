#pragma once
// A video or sound file played for a view: the multimedia module's player behind a QObject
// with QMediaPlayer's states, statuses and signals, its picture handed to a video sink.
// The first source set loads the module on its worker; meanwhile the player answers what
// it was asked (the source loading, the state and position asked) and hands it all to
// the module's player, in order, once that is there. Without the module the source fails,
// with the module's reason as a resourceError. Main thread only.

#include "Shell/MultimediaModule.h"
#include "VideoKit/VideoSink.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <memory>
#include <optional>

namespace qelt {

class MediaPlayer : public QObject {
    Q_OBJECT
public:
    enum PlaybackState { StoppedState, PlayingState, PausedState };
    Q_ENUM(PlaybackState)
    enum MediaStatus {
        NoMedia,
        LoadingMedia,
        LoadedMedia,
        StalledMedia,
        BufferingMedia,
        BufferedMedia,
        EndOfMedia,
        InvalidMedia
    };
    Q_ENUM(MediaStatus)
    // QMediaPlayer's errors.
    enum Error { NoError, ResourceError, FormatError, NetworkError, AccessDeniedError };
    Q_ENUM(Error)

    // `load` answers the module (shared() unless a test gives another).
    explicit MediaPlayer(QObject* parent = nullptr, MultimediaModule::Loader load = {});
    ~MediaPlayer() override;

    void setSource(const QUrl& source);
    const QUrl& source() const { return m_source; }
    void play();
    void pause();
    void stop();
    void setPosition(qint64 ms);
    qint64 position() const;
    qint64 duration() const;
    PlaybackState playbackState() const;
    MediaStatus mediaStatus() const;
    Error error() const { return m_error; }
    const QString& errorString() const { return m_errorString; }
    void setMuted(bool muted);
    bool isMuted() const { return m_muted; }
    // Whether a source found no module to play it.
    bool moduleMissing() const { return m_module == Module::missing; }
    // None stops the frames.
    void setVideoSink(VideoSink* sink);
    VideoSink* videoSink() const { return m_sink; }

Q_SIGNALS:
    void playbackStateChanged(qelt::MediaPlayer::PlaybackState state);
    void mediaStatusChanged(qelt::MediaPlayer::MediaStatus status);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void errorOccurred(qelt::MediaPlayer::Error error, const QString& text);

private:
    enum class Module { unasked, loading, here, missing };
    // Loads the module for the first source; arrive() takes its answer.
    void ask();
    void arrive(const MultimediaModule::Loaded& module);
    // The module's player (when there is one) told what was asked meanwhile.
    void takeAsked();
    void failLater(const QUrl& source);
    void fail(Error error, const QString& text);
    // Each change told once, whoever made it: this player while the module loads or the
    // module's player.
    void showState(PlaybackState state);
    void showStatus(MediaStatus status);

    const MultimediaModule::Loader m_load;
    Module m_module = Module::unasked;
    std::unique_ptr<MediaPlayerPort> m_port;
    QString m_missing;
    QUrl m_source;
    // Asked while the module loads: the state is the one shown meanwhile.
    std::optional<qint64> m_askedPosition;
    PlaybackState m_shownState = StoppedState;
    MediaStatus m_shownStatus = NoMedia;
    QPointer<VideoSink> m_sink;
    bool m_muted = false;
    Error m_error = NoError;
    QString m_errorString;
};

} // namespace qelt
