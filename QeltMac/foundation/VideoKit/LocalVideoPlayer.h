#pragma once
// A video file from the disk played in place (the send preview's picked video): the
// picture, letterboxed, with play or pause, the position and the time over its bottom. One
// player per file: showing the same file again keeps its player and its position, another
// file pauses the old player and gets a new one at its beginning. A video that cannot be
// played (no multimedia module, a broken file or pipeline) says why under the picture, in
// Russian, and offers no play. Main thread only.

#include "Shell/MultimediaModule.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class QLabel;
class QSlider;

namespace qelt {

class IconButton;
class MediaPlayer;
class VideoSurface;

class LocalVideoPlayer : public QWidget {
    Q_OBJECT
public:
    // `load` answers the multimedia module for each player (shared() unless a test gives another).
    explicit LocalVideoPlayer(QWidget* parent = nullptr, MultimediaModule::Loader load = {});
    ~LocalVideoPlayer() override;

    // Shows `url`; `autoplay` starts a newly installed player, never one that is kept.
    void setVideo(const QUrl& url, bool autoplay = false);
    // Pauses and lets the player go, so nothing sounds once the view is gone. Hiding the
    // view does the same; the next setVideo() installs a new player.
    void release();

    // Plays or pauses the current video, as its button does; nothing while it cannot play.
    void togglePlay();

    // The current player; null before the first video and after release().
    MediaPlayer* player() const;
    VideoSurface* surface() const { return m_surface; }
    // Why the video does not play; empty while it can.
    QString errorText() const;
    // The time shown beside the position: "0:05 / 1:20".
    static QString timeText(qint64 positionMs, qint64 durationMs);

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void install(const QUrl& url, bool autoplay);
    void refresh();

    const MultimediaModule::Loader m_load;
    VideoSurface* m_surface;
    QWidget* m_controls;
    IconButton* m_play;
    QSlider* m_seek;
    QLabel* m_time;
    QLabel* m_error;
    QPointer<MediaPlayer> m_player;
};

} // namespace qelt
