/*
 * Plays one video as its gate directs and reports back what the player does. Player events arrive
 * through queued connections and become videoReady(), videoFailed() or videoReachedEnd() on the
 * gate; the gate's shouldPlayChanged comes back to decide(), which plays or pauses. The published
 * playing state follows the player's own report, not the order given, and setPlaying() ties the
 * progress timer and the screen saver inhibitor to it. After stop() the m_stopped flag turns late
 * events away.
 */
#include "MediaViewer/MacStatusVideoPlayer.h"

#include "Shell/ScreenSaverInhibitor.h"
#include "Statuses/StatusPlaybackGate.h"
#include "VideoKit/MediaPlayer.h"


#include <algorithm>

namespace qelt {

MacStatusVideoPlayer::MacStatusVideoPlayer(StatusPlaybackGate* gate, std::optional<QUrl> url, bool muted,
                                           ScreenSaverInhibitor* awake, QObject* parent)
    : QObject(parent), m_gate(gate), m_awake(awake), m_muted(muted)
{
    m_progressTimer.setInterval(progressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &MacStatusVideoPlayer::sample);
    // Without a usable address the gate hears of the failure inside the constructor and m_player
    // stays null, which is why the other methods test it.
    if (!url || url->isEmpty() || !url->isValid()) {
        if (m_gate)
            m_gate->videoFailed();
        return;
    }
    m_player = new MediaPlayer(this);
    m_player->setMuted(muted);
    // Changes come back one turn later, as the platform player reports them.
    connect(m_player, &MediaPlayer::mediaStatusChanged, this, &MacStatusVideoPlayer::statusChanged,
            Qt::QueuedConnection);
    connect(m_player, &MediaPlayer::errorOccurred, this,
            [this] {
                if (!m_stopped && m_gate)
                    m_gate->videoFailed();
            },
            Qt::QueuedConnection);
    // Once the end is reached, statusChanged() has already published the pause; state reports are
    // then ignored until a replay or a rewind clears m_ended.
    connect(m_player, &MediaPlayer::playbackStateChanged, this,
            [this](MediaPlayer::PlaybackState state) {
                if (!m_stopped && !m_ended)
                    setPlaying(state == MediaPlayer::PlayingState);
            },
            Qt::QueuedConnection);
    m_player->setSource(*url);
    if (m_gate) {
        connect(m_gate, &StatusPlaybackGate::shouldPlayChanged, this, &MacStatusVideoPlayer::decide);
        // The gate keeps this callback and may outlive the player, so it holds a guarded pointer.
        QPointer<MacStatusVideoPlayer> self(this);
        m_gate->onRewind = [self] {
            if (!self || !self->m_player)
                return;
            self->m_player->pause();
            self->m_player->setPosition(0);
            self->m_ended = false;
            self->setProgress(0);
        };
    }
}

MacStatusVideoPlayer::~MacStatusVideoPlayer()
{
    // For a player destroyed without stop(); after stop() m_isPlaying is false and nothing is
    // released twice.
    if (m_awake && m_isPlaying)
        m_awake->setInhibited(false);
}

void MacStatusVideoPlayer::setMuted(bool muted)
{
    if (m_muted == muted)
        return;
    m_muted = muted;
    if (m_player)
        m_player->setMuted(muted);
    Q_EMIT mutedChanged(muted);
}

void MacStatusVideoPlayer::statusChanged()
{
    if (m_stopped || !m_player || !m_gate)
        return;
    switch (m_player->mediaStatus()) {
    case MediaPlayer::InvalidMedia:
        m_gate->videoFailed();
        break;
    case MediaPlayer::LoadedMedia:
    case MediaPlayer::BufferedMedia:
        if (!m_readyReported) {
            // Loaded and buffered may both be reported, but the gate hears of readiness once. The
            // flag is set before the call, so a gate that answers at once with shouldPlay gets
            // past the check in decide().
            m_readyReported = true;
            m_gate->videoReady();
        }
        break;
    case MediaPlayer::EndOfMedia:
        m_ended = true;
        setPlaying(false);
        // The last timer sample may fall short of the end, so the full value is set here.
        setProgress(1.0);
        m_gate->videoReachedEnd();
        break;
    default:
        break;
    }
}

void MacStatusVideoPlayer::decide(bool shouldPlay)
{
    if (m_stopped || !m_player)
        return;
    if (!shouldPlay) {
        m_player->pause();
        return;
    }
    // An order to play before readiness is dropped, not remembered; playback needs an order that
    // comes after it.
    if (!m_readyReported)
        return;
    const qint64 duration = m_player->duration();
    // With a duration of 10000 ms, a position of 9900 or more starts again from 0, while 9899
    // resumes where it is. An unknown duration leaves only m_ended to decide.
    if (m_ended || (duration > 0 && m_player->position() >= duration - endSlackMs)) {
        m_player->setPosition(0);
        m_ended = false;
    }
    m_player->play();
}

void MacStatusVideoPlayer::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    if (playing)
        m_progressTimer.start();
    else
        m_progressTimer.stop();
    if (m_awake)
        m_awake->setInhibited(playing);
    Q_EMIT isPlayingChanged(playing);
}

void MacStatusVideoPlayer::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged(progress);
}

void MacStatusVideoPlayer::sample()
{
    if (m_stopped || !m_player)
        return;
    const qint64 duration = m_player->duration();
    // No duration is known yet, and dividing by it would give no usable share. Otherwise 2500 of
    // 10000 ms gives 0.25.
    if (duration <= 0)
        return;
    setProgress(std::clamp(double(m_player->position()) / double(duration), 0.0, 1.0));
}

void MacStatusVideoPlayer::stop()
{
    if (m_stopped)
        return;
    // Set before the gate is stopped, so anything that calls back into this object during the
    // steps below returns early.
    m_stopped = true;
    if (m_gate) {
        disconnect(m_gate, nullptr, this, nullptr);
        m_gate->stop();
    }
    m_progressTimer.stop();
    if (m_player) {
        m_player->pause();
        // Disconnected before the source is cleared, so that clearing it is not reported to the
        // gate as a change of status.
        disconnect(m_player, nullptr, this, nullptr);
        m_player->setSource(QUrl());
    }
    // The player's own pause report is cut off by now, so the end of playing is published here.
    if (m_isPlaying) {
        m_isPlaying = false;
        if (m_awake)
            m_awake->setInhibited(false);
        Q_EMIT isPlayingChanged(false);
    }
}

} // namespace qelt
