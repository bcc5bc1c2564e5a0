/*
 * Turns the state written for a voice message into MPRIS properties and signals, and the desktop's
 * calls into actions for a handler. install() adds a handler and triggers the export; write()
 * replaces the current info, compares what the desktop saw before and after, and announces the
 * difference. Calls arrive at the player adaptor, which passes them to command() with seek targets
 * converted from microseconds to seconds. Both directions share the one stored info, so relative
 * seeks start from the elapsed time last written.
 */
#include "Media/MprisNowPlaying.h"

#include "Shell/AppNames.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <unistd.h>

#include <cmath>

namespace qelt {

MprisNowPlaying& MprisNowPlaying::shared()
{
    // Goes with the application; a player ending after it gets a fresh one that is on no bus.
    static QPointer<MprisNowPlaying> mpris;
    if (!mpris)
        mpris = new MprisNowPlaying(QCoreApplication::instance());
    return *mpris;
}

MprisNowPlaying::MprisNowPlaying(QObject* parent) : QObject(parent)
{
    // Both adaptors become children of this object: ExportAdaptors publishes them from there, and
    // write() finds the player one with findChild.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisNowPlaying::~MprisNowPlaying()
{
    if (!m_exported)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(objectPath);
    if (!m_service.isEmpty())
        bus.unregisterService(m_service);
}

void MprisNowPlaying::ensureExported()
{
    if (m_exported)
        return;
    // Marks the attempt, not its success: after a failure later handlers do not try again, and
    // serviceName() stays empty.
    m_exported = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes on the bus before the name, so a client that sees the name appear already
    // finds the player there.
    if (!bus.isConnected() || !bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return;
    // A second process of the application takes the instance name the MPRIS spec gives.
    for (const QString& name : {serviceBase, serviceBase + QStringLiteral(".instance") + QString::number(::getpid())}) {
        if (bus.registerService(name)) {
            m_service = name;
            return;
        }
    }
}

// Routes form a stack with unique ids, so they may be removed in any order: with 1, 2 and 3
// installed, removing 3 gives the commands back to 2. The returned function does nothing once this
// object is gone.
std::function<void()> MprisNowPlaying::install(VoiceNowPlayingPorts069::Handler handler)
{
    ensureExported();
    const int id = m_nextRoute++;
    m_routes.push_back({id, std::move(handler)});
    QPointer<MprisNowPlaying> self(this);
    return [self, id] {
        if (self)
            std::erase_if(self->m_routes, [id](const Route& r) { return r.id == id; });
    };
}

void MprisNowPlaying::write(const std::optional<VoiceNowPlayingInfo>& info)
{
    // Reads the state at the moment of the call, so it has to run once before m_info changes and
    // once after.
    const auto shown = [this] {
        return QVariantMap{{QStringLiteral("PlaybackStatus"), playbackStatus()},
                           {QStringLiteral("Rate"), rate()},
                           {QStringLiteral("Metadata"), metadata()},
                           {QStringLiteral("CanPlay"), hasItem()},
                           {QStringLiteral("CanPause"), hasItem()},
                           {QStringLiteral("CanSeek"), canSeek()}};
    };
    const QVariantMap before = shown();
    bool seeked = false;
    if (!info) {
        // The next info then counts as another track, while infos without a none between them
        // share a number: info, info, none, info gives tracks 1, 1, 2.
        m_newTrack = true;
        m_info.reset();
    } else {
        if (m_newTrack) {
            ++m_track;
            m_newTrack = false;
        }
        // The position moves on by itself; only a jump is told.
        seeked = m_info && std::abs(m_info->elapsedSeconds - info->elapsedSeconds) > 1.0;
        // Stored only after the comparison with the previous elapsed time: 10.0 then 10.8 is no
        // jump, 10.0 then 12.0 is one.
        m_info = info;
    }
    // The state is kept even before the export, so the first client to ask reads current values.
    if (!m_exported)
        return;
    const QVariantMap after = shown();
    QVariantMap changed;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    if (!changed.isEmpty())
        propertiesChanged(changed);
    if (seeked)
        if (auto* player = findChild<MprisPlayerAdaptor*>())
            Q_EMIT player->Seeked(positionMicroseconds());
}

// Sent by hand because QtDBus does not emit this signal for adaptor properties. The empty last
// list means no property is invalidated without its new value.
void MprisNowPlaying::propertiesChanged(const QVariantMap& changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

QString MprisNowPlaying::playbackStatus() const
{
    if (!m_info)
        return QStringLiteral("Stopped");
    return m_info->rate > 0 ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QDBusObjectPath MprisNowPlaying::trackId() const
{
    return QDBusObjectPath(QStringLiteral("/ru/soluvan/qelt/voice/%1").arg(m_track));
}

QVariantMap MprisNowPlaying::metadata() const
{
    if (!m_info)
        return {{QStringLiteral("mpris:trackid"),
                 QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
    QVariantMap map{{QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())},
                    {QStringLiteral("xesam:title"), m_info->title},
                    {QStringLiteral("xesam:album"), m_info->album}};
    if (m_info->artist)
        map.insert(QStringLiteral("xesam:artist"), QStringList{*m_info->artist});
    // MPRIS counts in microseconds: 2.5 seconds become 2500000. Without a duration the key is left
    // out and canSeek() is false.
    if (m_info->durationSeconds)
        map.insert(QStringLiteral("mpris:length"), qlonglong(*m_info->durationSeconds * 1e6));
    return map;
}

// The chosen speed, not the current one, so a pause changes PlaybackStatus and leaves Rate alone.
double MprisNowPlaying::rate() const { return m_info ? m_info->defaultRate : 1.0; }

qlonglong MprisNowPlaying::positionMicroseconds() const
{
    return m_info ? qlonglong(std::max(0.0, m_info->elapsedSeconds) * 1e6) : 0;
}

void MprisNowPlaying::command(const VoiceRemoteAction069& action, const QDBusMessage& call)
{
    // Copied: a handler may unroute itself while it runs.
    const VoiceNowPlayingPorts069::Handler handler = m_routes.empty() ? nullptr : m_routes.back().handler;
    if (handler && handler(action))
        return;
    // Stops QtDBus from adding its own empty reply when the slot returns; otherwise the caller
    // would be answered twice.
    call.setDelayedReply(true);
    QDBusConnection::sessionBus().send(call.createErrorReply(failedError, QStringLiteral("Команда не выполнена")));
}

QString MprisRootAdaptor::identity() const { return AppNames::shown; }

void MprisPlayerAdaptor::Play(const QDBusMessage& call) { m_owner->command({VoiceRemoteAction069::Kind::play}, call); }
void MprisPlayerAdaptor::Pause(const QDBusMessage& call) { m_owner->command({VoiceRemoteAction069::Kind::pause}, call); }
void MprisPlayerAdaptor::PlayPause(const QDBusMessage& call)
{
    m_owner->command({VoiceRemoteAction069::Kind::toggle}, call);
}
void MprisPlayerAdaptor::Stop(const QDBusMessage& call) { m_owner->command({VoiceRemoteAction069::Kind::stop}, call); }

void MprisPlayerAdaptor::Seek(qlonglong offset, const QDBusMessage& call)
{
    // The offset is relative and may be negative: at 5 seconds, an offset of -10000000 gives 0.
    // The upper end is not limited here.
    const double seconds = std::max(0.0, double(m_owner->positionMicroseconds() + offset) / 1e6);
    m_owner->command({VoiceRemoteAction069::Kind::seek, seconds}, call);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position, const QDBusMessage& call)
{
    // A position meant for an earlier message is no command for this one.
    if (track != m_owner->trackId() || position < 0) {
        call.setDelayedReply(true);
        QDBusConnection::sessionBus().send(
            call.createErrorReply(MprisNowPlaying::failedError, QStringLiteral("Команда не выполнена")));
        return;
    }
    m_owner->command({VoiceRemoteAction069::Kind::seek, double(position) / 1e6}, call);
}

} // namespace qelt
