#pragma once
// The video of one status played under its playback gate: ready, failure and end go to
// the gate, play and pause follow its shouldPlay, its rewind returns to the start. The
// picture goes to a video surface (never a native video widget, which the viewer's
// controls could not cover); whether it plays and how much of it has played are
// published for the viewer. Main thread only.
//
// A subclass made with the plain QObject constructor is only the media view's port to a
// player (tests and screenshots give their own).

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <optional>

namespace qelt {

class MediaPlayer;
class ScreenSaverInhibitor;
class StatusPlaybackGate;

class MacStatusVideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Plays `url` (none fails the gate at once) for the gate, which it follows until
    // stop(); the display is kept awake through `awake` (may be null) while it plays.
    MacStatusVideoPlayer(StatusPlaybackGate* gate, std::optional<QUrl> url, bool muted,
                         ScreenSaverInhibitor* awake = nullptr, QObject* parent = nullptr);
    ~MacStatusVideoPlayer() override;

    // Null for a player made without an address.
    virtual MediaPlayer* player() const { return m_player; }
    bool isPlaying() const { return m_isPlaying; }
    double progress() const { return m_progress; }
    bool muted() const { return m_muted; }
    bool isStopped() const { return m_stopped; }

    // A repeated value changes nothing.
    void setMuted(bool muted);
    // For good: the gate is stopped and nothing that happens later is heard. Safe twice.
    void stop();

    // Where a replay starts again from the beginning: this close to the end, in ms.
    static constexpr qint64 endSlackMs = 100;
    static constexpr int progressIntervalMs = 50;

Q_SIGNALS:
    void isPlayingChanged(bool playing);
    void progressChanged(double progress);
    void mutedChanged(bool muted);

private:
    void statusChanged();
    void decide(bool shouldPlay);
    void setPlaying(bool playing);
    void setProgress(double progress);
    void sample();

    QPointer<StatusPlaybackGate> m_gate;
    MediaPlayer* m_player = nullptr;
    QPointer<ScreenSaverInhibitor> m_awake;
    QTimer m_progressTimer;
    bool m_isPlaying = false;
    double m_progress = 0;
    bool m_muted = false;
    bool m_readyReported = false;
    bool m_stopped = false;
    bool m_ended = false;
};

} // namespace qelt
