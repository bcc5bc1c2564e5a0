/*
 * Stands in front of the module's player (m_port) and keeps answering while that is being loaded.
 * The first non-empty source takes m_module from unasked to loading, and arrive() ends it at here
 * or missing. Until then calls are recorded in the source, the asked position, the shown state and
 * the mute flag, and takeAsked() replays them; afterwards they go straight to m_port, whose events
 * come back as signals. With the module missing, a non-empty source fails through failLater().
 */
#include "VideoKit/MediaPlayer.h"

#include "Shell/ProgramModule.h"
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
    // The events hold a bare this, so they are taken off before the members they use are
    // destroyed.
    if (m_port)
        m_port->listen({});
}

void MediaPlayer::ask()
{
    // Set before the request, because arrive() may run inside whenLoaded() and its here or missing
    // must not be overwritten.
    m_module = Module::loading;
    // Not after this player has gone: the guard is the player itself.
    MultimediaModule::withBackend().whenLoaded(this, [this](const MultimediaModule::Loaded& module) { arrive(module); }, m_load);
}

void MediaPlayer::arrive(const MultimediaModule::Loaded& module)
{
    m_missing = module.error;
    if (module.ports)
        m_port = module.ports->newMediaPlayer();
    // No module and a module that yields no player end the same way; a play asked meanwhile is
    // taken back to stopped.
    if (!m_port) {
        m_module = Module::missing;
        m_askedPosition.reset();
        showState(StoppedState);
        if (!m_source.isEmpty())
            failLater(m_source);
        return;
    }
    m_module = Module::here;
    MediaPlayerPort::Events events;
    // States, statuses and errors are converted by number, so the enums here must keep the same
    // values as the port's.
    events.stateChanged = [this](MediaPlayerPort::State state) { showState(PlaybackState(state)); };
    events.statusChanged = [this](MediaPlayerPort::Status status) { showStatus(MediaStatus(status)); };
    events.positionChanged = [this](qint64 ms) { Q_EMIT positionChanged(ms); };
    events.durationChanged = [this](qint64 ms) { Q_EMIT durationChanged(ms); };
    events.failed = [this](int error, const QString& text) { fail(Error(error), text); };
    events.frame = [this](const QImage& frame) {
        if (m_sink)
            m_sink->setVideoFrame(frame);
    };
    m_port->listen(std::move(events));
    takeAsked();
}

void MediaPlayer::takeAsked()
{
    m_port->setMuted(m_muted);
    m_port->setFramesWanted(m_sink != nullptr);
    if (!m_source.isEmpty()) {
        // Source, then position, then play or pause: the position and state asked belong to this
        // source.
        m_port->setSource(m_source);
        if (m_askedPosition)
            m_port->setPosition(*m_askedPosition);
        // What this player shows meanwhile is what was asked.
        if (m_shownState == PlayingState)
            m_port->play();
        else if (m_shownState == PausedState)
            m_port->pause();
    }
    m_askedPosition.reset();
    // What this player said meanwhile gives way to what the module's player says.
    showState(PlaybackState(m_port->state()));
    showStatus(MediaStatus(m_port->status()));
}

void MediaPlayer::showState(PlaybackState state)
{
    if (state == m_shownState)
        return;
    m_shownState = state;
    Q_EMIT playbackStateChanged(state);
}

void MediaPlayer::showStatus(MediaStatus status)
{
    if (status == m_shownStatus)
        return;
    m_shownStatus = status;
    Q_EMIT mediaStatusChanged(status);
}

void MediaPlayer::fail(Error error, const QString& text)
{
    // Stored before the signal, so a slot that reads error(), as LocalVideoPlayer::refresh() does,
    // sees the failure.
    m_error = error;
    m_errorString = text;
    Q_EMIT errorOccurred(error, text);
}

void MediaPlayer::failLater(const QUrl& source)
{
    // As a player reports a source it cannot open: a turn later, the media invalid.
    QTimer::singleShot(0, this, [this, source] {
        // A different source set in the meantime has made this failure stale.
        if (m_source != source)
            return;
        fail(ResourceError, m_missing);
        // Set and emitted directly because showStatus() would stay silent for a second failing
        // source, the status being InvalidMedia already.
        m_shownStatus = InvalidMedia;
        Q_EMIT mediaStatusChanged(InvalidMedia);
    });
}

void MediaPlayer::setSource(const QUrl& source)
{
    // As a player keeps its state for the source it has.
    const bool same = source == m_source;
    // Stored before ask(), since arrive() may read it before ask() returns.
    m_source = source;
    m_error = NoError;
    m_errorString.clear();
    if (m_module == Module::unasked) {
        if (source.isEmpty())
            return;
        // The answer takes the source: at once when the module is there already.
        ask();
        // arrive() has then already passed the source on or queued its failure; going on would do
        // it twice.
        if (m_module != Module::loading)
            return;
    }
    switch (m_module) {
    case Module::here:
        m_port->setSource(source);
        return;
    case Module::missing:
        if (!source.isEmpty())
            failLater(source);
        return;
    case Module::unasked:
    case Module::loading:
        break;
    }
    // Setting the same source again while loading keeps the asked state and position.
    if (same)
        return;
    // As a player takes a new source: stopped, at its beginning, loading it.
    m_askedPosition.reset();
    showState(StoppedState);
    showStatus(source.isEmpty() ? NoMedia : LoadingMedia);
}

void MediaPlayer::play()
{
    if (m_source.isEmpty())
        return;
    if (m_port) {
        m_port->play();
    } else if (m_module == Module::loading) {
        showState(PlayingState);
    }
}

void MediaPlayer::pause()
{
    if (m_port) {
        m_port->pause();
    } else if (m_module == Module::loading && !m_source.isEmpty()) {
        showState(PausedState);
    }
}

void MediaPlayer::stop()
{
    if (m_port) {
        m_port->stop();
    } else if (m_module == Module::loading) {
        m_askedPosition.reset();
        showState(StoppedState);
    }
}

void MediaPlayer::setPosition(qint64 ms)
{
    if (m_port) {
        m_port->setPosition(ms);
    } else if (m_module == Module::loading && !m_source.isEmpty()) {
        const qint64 before = position();
        m_askedPosition = ms;
        // Compared with what position() answered before, so asking for 5000 twice signals once.
        if (ms != before)
            Q_EMIT positionChanged(ms);
    }
}

qint64 MediaPlayer::position() const
{
    if (m_port)
        return m_port->position();
    return m_askedPosition.value_or(0);
}

qint64 MediaPlayer::duration() const { return m_port ? m_port->duration() : 0; }

MediaPlayer::PlaybackState MediaPlayer::playbackState() const
{
    // Without the module's player, what this one showed: what was asked while it loads, stopped otherwise.
    return m_port ? PlaybackState(m_port->state()) : m_shownState;
}

MediaPlayer::MediaStatus MediaPlayer::mediaStatus() const
{
    if (m_port)
        return MediaStatus(m_port->status());
    if (m_source.isEmpty())
        return NoMedia;
    // A non-empty source has left unasked behind, so without a port only loading or missing gets
    // here. InvalidMedia is thus answered a turn before its signal.
    return m_module == Module::loading ? LoadingMedia : InvalidMedia;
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
    if (m_port)
        m_port->setFramesWanted(sink != nullptr);
}

} // namespace qelt
