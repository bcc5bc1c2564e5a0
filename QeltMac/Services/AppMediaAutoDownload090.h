#pragma once
// The application's side of automatic media download: tells the download engine who
// owns the downloads (the signed-in user under the current request session), whether
// it may run (only while the program is active), the network it is on, which new
// messages to look at (without hidden authors or reported messages), and when queued
// work went stale. The engine itself decides what to fetch.

#include "Services/ServicePorts.h"

#include "Api/APIRequestSession.h"
#include "Chats/ChatMessage.h"
#include "Media/MediaAutoDownload090.h"
#include "SocketRouting/RoutedEvent.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;
class AuthSession;
class SocketEventRouter;

// Who the downloads belong to: built only for a non-empty user id that is the
// session's own, while that session is current.
struct MediaAutoDownloadAuthority090 {
    QString owner;
    APIRequestSession session;
    static std::optional<MediaAutoDownloadAuthority090> make(const QString& owner, const APIRequestSession& session,
                                                             bool sessionIsCurrent);
    friend bool operator==(const MediaAutoDownloadAuthority090&, const MediaAutoDownloadAuthority090&) = default;
};

// The download engine (not built yet), as this binding drives it.
class MediaAutoDownloadEngine090 {
public:
    virtual ~MediaAutoDownloadEngine090() = default;
    virtual void updateContext(const MediaAutoDownloadContext090& context) = 0;
    virtual void setOwner(std::optional<MediaAutoDownloadAuthority090> owner) = 0;
    virtual void setExecutionAllowed(bool allowed) = 0;
    virtual void cancelPending() = 0;
    virtual void enqueue(const std::vector<ChatMessage>& messages, const APIRequestSession& session) = 0;
};

// What the binding asks of the rest of the program.
struct MediaAutoDownloadInputs090 {
    std::function<APIRequestSession()> currentSession;
    std::function<bool(const APIRequestSession&)> isCurrent;
    std::function<bool()> signedIn;
    std::function<std::optional<QString>()> userId;
    std::function<bool(const QString& senderId)> hidesAuthor;
    std::function<bool(const QString& messageId)> isReportedMessage;
    std::function<bool()> applicationActive;
};

class AppMediaAutoDownload090 final : public QObject, public MediaDownloadsPort {
    Q_OBJECT
public:
    static constexpr std::size_t maxOffered = 64;

    AppMediaAutoDownload090(MediaAutoDownloadEngine090& engine, MediaAutoDownloadInputs090 inputs,
                            QObject* parent = nullptr);

    // Once; later calls do nothing.
    void start() override;
    void setForeground(bool foreground) override;
    // The owner from the sign-in state when the scheduled turn runs; the latest wins.
    void refreshOwner();
    void handleIncoming(std::vector<ChatMessage> messages, const APIRequestSession& session);
    // Follows the connection, message and chat events of the router.
    void subscribe(SocketEventRouter& events);
    // One event as the router read it: a new message is taken as decoded there.
    void handleRouted(const RoutedEvent& routed);
    // Each value after the first (the block list, the reported-content list) drops queued work.
    void listsChanged();
    void networkChanged(const MediaAutoDownloadContext090& context);

    bool isStarted() const { return m_started; }
    bool foreground() const { return m_foreground; }

private:
    bool sessionMatches(const APIRequestSession& session) const;

    MediaAutoDownloadEngine090& m_engine;
    MediaAutoDownloadInputs090 m_in;
    bool m_started = false;
    bool m_foreground = false;
    quint64 m_ownerTurn = 0;
};

} // namespace qelt
