/*
 * Offers a media player whose real work is done by a port from a module loaded on demand. The
 * first source that is not empty creates the port; until then, or if the module is unavailable,
 * the controls do nothing and the getters answer with resting values. Afterwards calls go to the
 * port, and its events come back as this object's signals, or as frames to the sink.
 */
#include "VideoKit/MediaPlayer.h"

#include "VideoKit/VideoSink.h"

#include <QtCore/QTimer>

namespace qelt {

MediaPlayer::MediaPlayer(QObject* parent, MultimediaModule::Loader load)
    : QObject(parent)
    , m_load(std::move(load))
{
}

MediaPlayer::~MediaPlayer()
{
    // The listeners capture `this`, so they are removed before the members go, lest an event from
    // the closing port reach a half-destroyed object.
    if (m_port)
        m_port->listen({});
}

MediaPlayerPort* MediaPlayer::port()
{
    // The attempt is made once. A failure is remembered too, so later sources are reported as
    // failed without loading again.
    if (m_tried)
        return m_port.get();
    m_tried = true;
    const MultimediaModule::Loaded& module = MultimediaModule::get(m_load);
    m_missing = module.error;
    if (!module.ports || !(m_port = module.ports->newMediaPlayer()))
        return nullptr;
    MediaPlayerPort::Events events;
    // States, statuses and errors are converted by number, so these enums must keep the same
    // values as the port's.
    events.stateChanged = [this](MediaPlayerPort::State state) { Q_EMIT playbackStateChanged(PlaybackState(state)); };
    events.statusChanged = [this](MediaPlayerPort::Status status) { Q_EMIT mediaStatusChanged(MediaStatus(status)); };
    events.positionChanged = [this](qint64 ms) { Q_EMIT positionChanged(ms); };
    events.durationChanged = [this](qint64 ms) { Q_EMIT durationChanged(ms); };
    events.failed = [this](int error, const QString& text) { fail(Error(error), text); };
    events.frame = [this](const QImage& frame) {
        if (m_sink)
            m_sink->setVideoFrame(frame);
    };
    m_port->listen(std::move(events));
    // Catches up on what was set before the port existed; setMuted() and setVideoSink() could only
    // store it then.
    m_port->setMuted(m_muted);
    m_port->setFramesWanted(m_sink != nullptr);
    return m_port.get();
}

void MediaPlayer::fail(Error error, const QString& text)
{
    // Stored before the signal, so that a slot asking for the error already finds the new one.
    m_error = error;
    m_errorString = text;
    Q_EMIT errorOccurred(error, text);
}

void MediaPlayer::setSource(const QUrl& source)
{
    m_source = source;
    m_error = NoError;
    m_errorString.clear();
    // Clearing the source does not load the module; a port that exists is told so that it can let
    // go of the old media.
    if (source.isEmpty()) {
        if (m_port)
            m_port->setSource(source);
        return;
    }
    if (MediaPlayerPort* player = port()) {
        player->setSource(source);
        return;
    }
    // As a player reports a source it cannot open: a turn later, the media invalid.
    QTimer::singleShot(0, this, [this, source] {
        // Another source may have been set during that turn, and this failure would then be
        // reported against the wrong one.
        if (m_source != source)
            return;
        fail(ResourceError, m_missing);
        Q_EMIT mediaStatusChanged(InvalidMedia);
    });
}

void MediaPlayer::play()
{
    // A call made before there is a port is dropped, not remembered for later.
    if (m_port && !m_source.isEmpty())
        m_port->play();
}

void MediaPlayer::pause()
{
    if (m_port)
        m_port->pause();
}

void MediaPlayer::stop()
{
    if (m_port)
        m_port->stop();
}

void MediaPlayer::setPosition(qint64 ms)
{
    if (m_port)
        m_port->setPosition(ms);
}

qint64 MediaPlayer::position() const { return m_port ? m_port->position() : 0; }

qint64 MediaPlayer::duration() const { return m_port ? m_port->duration() : 0; }

MediaPlayer::PlaybackState MediaPlayer::playbackState() const
{
    return m_port ? PlaybackState(m_port->state()) : StoppedState;
}

MediaPlayer::MediaStatus MediaPlayer::mediaStatus() const
{
    if (m_port)
        return MediaStatus(m_port->status());
    // Without a port, any source counts as invalid, which matches the status setSource() reports a
    // turn later.
    return m_source.isEmpty() ? NoMedia : InvalidMedia;
}

void MediaPlayer::setMuted(bool muted)
{
    m_muted = muted;
    if (m_port)
        m_port->setMuted(muted);
}

void MediaPlayer::setVideoSink(VideoSink* sink)
{
    m_sink = sink;
    // Without a sink the port is told that no frames are wanted, as nobody would receive them.
    if (m_port)
        m_port->setFramesWanted(sink != nullptr);
}

} // namespace qelt
