#pragma once
// The desktop's media controls for voice messages: an MPRIS2 player on the session
// bus ("org.mpris.MediaPlayer2.qelt", or that name with ".instance<pid>" when another
// process of the application holds it), exported on the first handler routed to it.
// Its commands go to the handler routed last; a command that handler refuses, or one
// that comes with none routed, is answered with an error. Main thread.

#include "Media/VoiceNowPlaying069.h"

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusAbstractAdaptor>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>

#include <vector>

namespace qelt {

class MprisNowPlaying final : public QObject {
    Q_OBJECT
public:
    static inline const QString serviceBase = QStringLiteral("org.mpris.MediaPlayer2.qelt");
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString failedError = QStringLiteral("org.mpris.MediaPlayer2.qelt.Failed");

    static MprisNowPlaying& shared();
    explicit MprisNowPlaying(QObject* parent = nullptr);
    ~MprisNowPlaying() override;

    // The bus name held; empty before the first handler, or without a session bus.
    const QString& serviceName() const { return m_service; }

    void write(const std::optional<VoiceNowPlayingInfo>& info);
    std::function<void()> install(VoiceNowPlayingPorts069::Handler handler);

    // What the adaptors answer.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double rate() const;
    qlonglong positionMicroseconds() const;
    bool hasItem() const { return m_info.has_value(); }
    bool canSeek() const { return m_info && m_info->durationSeconds.has_value(); }
    QDBusObjectPath trackId() const;
    // Carries out the command, or answers the call with an error.
    void command(const VoiceRemoteAction069& action, const QDBusMessage& call);

private:
    void ensureExported();
    void propertiesChanged(const QVariantMap& changed);

    std::optional<VoiceNowPlayingInfo> m_info;
    struct Route {
        int id = 0;
        VoiceNowPlayingPorts069::Handler handler;
    };
    std::vector<Route> m_routes;
    int m_nextRoute = 1;
    qint64 m_track = 0;
    bool m_newTrack = true;
    bool m_exported = false;
    QString m_service;
};

// org.mpris.MediaPlayer2
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisNowPlaying* parent) : QDBusAbstractAdaptor(parent) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const { return QStringLiteral("qelt"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }
public Q_SLOTS:
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ hasItem)
    Q_PROPERTY(bool CanPause READ hasItem)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(MprisNowPlaying* parent) : QDBusAbstractAdaptor(parent), m_owner(parent) {}
    QString playbackStatus() const { return m_owner->playbackStatus(); }
    double rate() const { return m_owner->rate(); }
    QVariantMap metadata() const { return m_owner->metadata(); }
    double volume() const { return 1.0; }
    qlonglong position() const { return m_owner->positionMicroseconds(); }
    double minimumRate() const { return 1.0; }
    double maximumRate() const { return 2.0; }
    bool no() const { return false; }
    bool yes() const { return true; }
    bool hasItem() const { return m_owner->hasItem(); }
    bool canSeek() const { return m_owner->canSeek(); }
public Q_SLOTS:
    void Play(const QDBusMessage& call);
    void Pause(const QDBusMessage& call);
    void PlayPause(const QDBusMessage& call);
    void Stop(const QDBusMessage& call);
    void Next() {}
    void Previous() {}
    void Seek(qlonglong offset, const QDBusMessage& call);
    void SetPosition(const QDBusObjectPath& track, qlonglong position, const QDBusMessage& call);
    void OpenUri(const QString&) {}
Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MprisNowPlaying* m_owner;
};

} // namespace qelt
