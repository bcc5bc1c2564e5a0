#pragma once
// What the service container drives of the neighbours that are not built yet, as
// ports. Each has a placeholder that does nothing (PlaceholderServices.h); a
// neighbour, once built, takes its place through AppServices::Neighbours.

#include "Api/AccountLifetime.h"
#include "CallsDesktop/CallCenterPort.h"
#include "ChatCompanions/BlockListSource.h"
#include "ChatList/ChatListPort.h"
#include "Chats/ChatMessage.h"
#include "Chats/ReportTarget.h"
#include "SafetyStores/SafetyTexts.h"
#include "Chats/VoicePlayback.h"
#include "MessageNotices/DesktopNotifierPort.h"
#include "Shell/LauncherBadge.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class AppServices;
class APIClient;
class AuthSession;
class AdminReportsStore;
class SocketEventRouter;
class AttachmentFileOpener;
class MediaViewerWindow;
class ChatPaneRoom;
class ContactNamesStore;
class FeedVoicePlayer;
class GlobalVoicePlayer;
class MediaFiles;
class NotificationCenterPort;
class PhoneBook;

// The signed-in account's channels fetched again (its scope's discovery store).
class ChannelDiscoveryPort {
public:
    virtual ~ChannelDiscoveryPort() = default;
    virtual void refreshSoon() = 0;
};

class DeliveryPort {
public:
    virtual ~DeliveryPort() = default;
    virtual void setMyIdSource(std::function<std::optional<QString>()> myId) = 0;
};

class BlockListStore;

// The safety centre: the signed-in account's block list as the process-wide services
// read it (peer presence hides those people, notifications and downloads skip them),
// and the wipe of what it keeps on the device.
class SafetyPort : public BlockListSource {
public:
    virtual void wipe() = 0;
    // The client complaints go through and the session whose user owns what is remembered.
    virtual void bind(APIClient&, AuthSession&, SocketEventRouter*) {}
    // The administrator's complaint queue; none before the centre is bound.
    virtual AdminReportsStore* adminReports() const { return nullptr; }
    // The signed-in account's scope: a complaint is remembered only while the scope it
    // was filed under lives.
    virtual void followAccount(AccountLifetime) {}
    // Files a complaint and remembers it once the server took it; else the Russian text.
    virtual QCoro::Task<std::optional<QString>> report(ReportTarget target, ReportReason reason,
                                                       std::optional<QString> comment)
    {
        Q_UNUSED(target);
        Q_UNUSED(reason);
        Q_UNUSED(comment);
        co_return SafetyTexts::offline;
    }
    // The user reported this message on this computer.
    virtual bool isReportedMessage(const QString&) const { return false; }
    // Content by this person is hidden: blocked, or reported as a person.
    virtual bool hidesAuthor(const std::optional<QString>&) const { return false; }
    // The item was reported, or its author is hidden.
    virtual bool hides(ReportTargetType, const QString&, const std::optional<QString>&) const { return false; }
    // A call from this person is refused: blocked (a report never refuses calls).
    virtual bool rejectsCall(const std::optional<QString>&) const { return false; }
    // The keys of what the user reported (`ReportKeys`), at once and then on every
    // change, like the block list. Nothing is reported unless the centre keeps reports.
    virtual QMetaObject::Connection subscribeReported(QObject* context,
                                                      std::function<void(const QSet<QString>&)> handler)
    {
        Q_UNUSED(context);
        handler({});
        return {};
    }
    // The signed-in account's block list, none once it has ended.
    virtual void setBlocks(BlockListStore*) {}
};

class CommunityServices;

// The signed-in account's community: its warm-ups at sign-in, and its container for the
// pages, none while signed out.
class CommunityPort {
public:
    virtual ~CommunityPort() = default;
    virtual void start() = 0;
    virtual void reset() = 0;
    virtual CommunityServices* current() const { return nullptr; }
};

class VoicePlayerPort {
public:
    virtual ~VoicePlayerPort() = default;
    virtual void setAccount(std::optional<QString> userId) = 0;
    // A call began: playback pauses.
    virtual void pause() {}
    // A recording starts: playback ends.
    virtual void stop() {}
    // Each voice message listened through, while the context lives.
    virtual QMetaObject::Connection subscribeListened(QObject* context,
                                                      std::function<void(const VoiceIdentity&)> handler) = 0;
    // What the voice bar follows; none without a player.
    virtual GlobalVoicePlayer* bar() { return nullptr; }
    // A chat pane's voice bubbles over the player, owned by the room; none without one.
    virtual FeedVoicePlayer* feedPlayer(const ChatRoute&, ChatPaneRoom&) { return nullptr; }
    // Where voice messages are read from; none stops what loads and reads nothing.
    virtual void setMediaFiles(MediaFiles*) {}
    // Whether a call holds the sound now; playback never sounds over it. The application
    // hands none.
    virtual void setCallActive(std::function<bool()>) {}
};

class ContactsPort {
public:
    virtual ~ContactsPort() = default;
    virtual void start() = 0;
    virtual QCoro::Task<void> refresh(bool force) = 0;
    // The signed-in account's names store, none at its end.
    virtual void setStore(ContactNamesStore*) {}
    // The phone book an account's names store reads; none: one that is never readable.
    virtual std::shared_ptr<PhoneBook> phoneBook() const { return nullptr; }
};

class RuntimeClientPort {
public:
    virtual ~RuntimeClientPort() = default;
    virtual void setAccount(std::optional<QString> accountId) = 0;
    virtual QCoro::Task<void> refreshFeatures() = 0;
    // Reports the client version, after the features.
    virtual QCoro::Task<void> reportClientVersion() = 0;
};

// The main window's state (open chat, section, visible order), process-wide.
class MainStatePort {
public:
    virtual ~MainStatePort() = default;
    virtual void reset() = 0;
    // Opens the chat in the chats section.
    virtual void open(const ChatRoute&) {}
    // The open chat's composer takes the keys.
    virtual void writeInOpenChat() {}
};

// The media viewer and the file opener the chat panes open attachments with; the
// program's root makes them after the container and attaches them to its link.
class MediaViewerPort {
public:
    virtual ~MediaViewerPort() = default;
    virtual void close() = 0;
    // None: the panes open no viewer, or no files.
    virtual MediaViewerWindow* viewer() const { return nullptr; }
    virtual AttachmentFileOpener* fileOpener() const { return nullptr; }
};

// The media auto-download binding, as the container drives it.
class MediaDownloadsPort {
public:
    virtual ~MediaDownloadsPort() = default;
    virtual void start() = 0;
    virtual void setForeground(bool foreground) = 0;
    // Messages just stored under that session (a chat's pages, the inbox prefetch's),
    // offered to automatic download.
    virtual void handleIncoming(const std::vector<ChatMessage>& messages, const APIRequestSession& session) = 0;
};

// The chat GIF cache, as the container drives it.
class GifCachePort {
public:
    virtual ~GifCachePort() = default;
    virtual void invalidate() = 0;
};

} // namespace qelt
