#pragma once
// The application's side of automatic media download: tells the download engine who
// owns the downloads (the signed-in user under the current request session), whether
// it may run (only while the program is active), the network it is on, which new
// messages to look at (without hidden authors or reported messages), and when queued
// work went stale. The engine itself decides what to fetch.

#include "Services/ServicePorts.h"

#include "Api/APIRequestSession.h"
#include "Chats/ChatMessage.h"
#include "MediaCache/MediaAutoDownloadEngine090.h"
#include "Realtime/NetKind.h"
#include "SocketRouting/RoutedEvent.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class AuthSession;
class NetWatch;
class SocketEventRouter;

// What the binding asks of the rest of the program.
struct MediaAutoDownloadInputs090 {
    std::function<APIRequestSession()> currentSession;
    std::function<bool(const APIRequestSession&)> isCurrent;
    std::function<bool()> signedIn;
    std::function<std::optional<QString>()> userId;
    std::function<bool(const QString& senderId)> hidesAuthor;
    std::function<bool(const QString& messageId)> isReportedMessage;
    std::function<bool()> applicationActive;
    // The sign-in's checks an owner carries.
    std::shared_ptr<const MediaAutoDownloadAuthority090::Access> access;
};

class AppMediaAutoDownload090 final : public QObject, public MediaDownloadsPort {
    Q_OBJECT
public:
    static constexpr std::size_t maxOffered = 64;

    AppMediaAutoDownload090(MediaAutoDownloadControl090& engine, MediaAutoDownloadInputs090 inputs,
                            QObject* parent = nullptr);

    // Once; later calls do nothing.
    void start() override;
    void setForeground(bool foreground) override;
    // The owner from the sign-in state when the scheduled turn runs; the latest wins.
    void refreshOwner();
    // Only the last `maxOffered` are looked at, so a long page costs no more than a short one.
    void handleIncoming(const std::vector<ChatMessage>& messages, const APIRequestSession& session) override;
    // Follows the connection, message and chat events of the router.
    void subscribe(SocketEventRouter& events);
    // One event as the router read it: a new message is taken as decoded there.
    void handleRouted(const RoutedEvent& routed);
    // Each value after the first (the block list, the reported-content list) drops queued work.
    void listsChanged();
    // Hidden authors (blocked, or reported as a person) and reported messages from the
    // safety centre's two lists, in place of the inputs'; a change of either drops queued work.
    void followSafety(SafetyPort& safety);
    void networkChanged(const MediaAutoDownloadContext090& context);
    // The network as the watcher tells it, with whether the link is paid for; the
    // engine hears the first value at once and each change after it.
    void followNetwork(NetWatch& net, std::function<bool()> metered);
    // A wired path (any other kind of link) counts as Wi-Fi; a tunnel selects no profile.
    // Roaming is never known here.
    static MediaAutoDownloadContext090 contextOf(std::optional<NetKind> kind, bool metered);

    bool isStarted() const { return m_started; }
    bool foreground() const { return m_foreground; }

private:
    bool sessionMatches(const APIRequestSession& session) const;

    MediaAutoDownloadControl090& m_engine;
    MediaAutoDownloadInputs090 m_in;
    bool m_started = false;
    bool m_foreground = false;
    quint64 m_ownerTurn = 0;
    QSet<QString> m_blocked;
    QSet<QString> m_reported;
};

// The container's port to the binding, which is made after it (with the media files):
// what the container asked before is handed on when it is attached.
class MediaDownloadsLink final : public MediaDownloadsPort {
public:
    void attach(AppMediaAutoDownload090* binding);
    void start() override;
    void setForeground(bool foreground) override;
    // Before the binding is attached nothing is offered: no owner could take it yet.
    void handleIncoming(const std::vector<ChatMessage>& messages, const APIRequestSession& session) override;

private:
    QPointer<AppMediaAutoDownload090> m_binding;
    bool m_started = false;
    std::optional<bool> m_foreground;
};

} // namespace qelt
