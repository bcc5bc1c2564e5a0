#pragma once
// One signed-in account: made when the account signs in and destroyed when it signs
// out or another account takes its place, with the services that hold that account's
// state: the open-chat registry, the inbox prefetch with
// its ports, the outbox, the appearance sync, the block list, the installation's
// binding to the account, the contact names and the rooms of its open chats (the feature stores of an
// account go here too). What it owns is destroyed with it after its lifetime has ended,
// its rooms first and then its services newest first, so a task started for the account
// that holds lifetime(), or one of its rooms, ends at its next resumption instead of
// re-checking the sign-in. Guards of a stored file or a server write (the database's account
// checks, the commit leases, the request session) stay with the services: a scope's end
// does not stop a write already on a worker.
//
// The process-wide services it uses (the chats API, the database, the chat list, the
// socket) must outlive it. Main thread only.

#include "Api/AccountLifetime.h"
#include "ChannelDiscovery/ChannelDiscoveryStore.h"
#include "ChannelsStore/ChannelsStore.h"
#include "ChatCompanions/ChatRoomDependencies.h"
#include "ChatCompanions/OpenChatRegistry.h"
#include "ChatCompanions/RunningGroupCalls.h"
#include "ChatInbox/ChatInboxAdapters120.h"
#include "ChatInbox/ChatInboxPorts120.h"
#include "ChatOutbox/ChatOutbox.h"
#include "ChatRoom/ChatRoomModel.h"
#include "CommunityServices/CommunityServices.h"
#include "Contacts/ContactNamesStore.h"
#include "FeedApi/FeedCacheRevision.h"
#include "FeedStore/FeedStore.h"
#include "PushJournal/InstallationServices.h"
#include "SafetyStores/BlockListStore.h"
#include "StatusesStore/StatusGroups.h"
#include "StatusesStore/StatusesStore.h"
#include "Stories/StoriesAPI114.h"
#include "StoryMedia/StoryMediaContext114.h"
#include "Support/AccountHeld.h"
#include "Themes/AppearanceSync.h"
#include "TreeStores/FamilySettingsStore.h"
#include "TreeStores/FormalTreeStore.h"
#include "TreeStores/KinTreeStore.h"
#include "VideoLinks/YouTubeCardCache113.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;
class ChatInboxPrefetch120;
class ChatOutboxListPort;
class ChatPersistQueue;
class ChatStore;
class ChatsAPI;
class PhoneBook;
class LocalSettingsStore;
struct StoryContacts114;
class SectionUnreadStore;
class SerialQueue;
class ServerSettingsStore;
class UserDefaults;
class SocketEventRouter;
class ThemeLocalStore;
class UserSettingsWriter;

class AccountScope final : public QObject {
    Q_OBJECT
public:
    // What the scope's services use of the process; all of it outlives the scope.
    struct Shared {
        Shared(ChatsAPI& api, ChatStore& store, ChatOutboxListPort& chatList, SocketEventRouter& events,
               std::shared_ptr<ThemeLocalStore> themeStore, UserSettingsWriter& settingsWriter)
            : api(api), store(store), chatList(chatList), events(events), themeStore(std::move(themeStore)),
              settingsWriter(settingsWriter)
        {
        }
        ChatsAPI& api;
        ChatStore& store;
        ChatOutboxListPort& chatList;
        // The socket's events, read once into their families.
        SocketEventRouter& events;
        // The device's theme store, shared with the pushes still in flight at sign-out.
        std::shared_ptr<ThemeLocalStore> themeStore;
        UserSettingsWriter& settingsWriter;
        // The installation's binding to the account over the chats API's client; none:
        // the scope makes none.
        std::optional<InstallationServices::Config> installation;
        // Where the block list keeps its copy ("blocked.json") and the worker that reads
        // and writes it; none: the list keeps no file.
        std::optional<QString> safetyDirectory;
        std::shared_ptr<SerialQueue> safetyDisk;
        // The device's phone book; none: one that is never readable.
        std::shared_ptr<PhoneBook> phoneBook;
        // The sections' unread counters the community pages mark seen; none: nothing is marked.
        SectionUnreadStore* sectionUnread = nullptr;
        // The server's settings (how long statuses live); none: statuses live a day.
        ServerSettingsStore* serverSettings = nullptr;
        // Where the seen statuses are kept per user; none: in memory only.
        UserDefaults* defaults = nullptr;
        // The device's preferences (the upcoming-events badge's window); none: 14 days.
        LocalSettingsStore* localSettings = nullptr;
        // Signals each later change of the sign-in's status or user; none: the story
        // media are reset only by their owner watch.
        StoryMediaResetSource storyMediaReset;
    };

    // accountId is the signed-in user's id, none while the session has not named it.
    // isAuthenticated is the outbox's own check of the session before each server
    // write; it outlives the scope. built is told the scope's name, then each of its
    // services' as it is made (tests).
    AccountScope(std::optional<QString> accountId, Shared shared, std::function<bool()> isAuthenticated,
                 ChatOutboxTiming outboxTiming = {}, std::function<void(const QString&)> built = {},
                 QObject* parent = nullptr);
    // Ends the lifetime first, then destroys the services.
    ~AccountScope() override;

    const std::optional<QString>& accountId() const { return m_accountId; }
    AccountLifetime lifetime() const { return m_alive.lifetime(); }

    // Which chats of this account are open on screen; a chat opened under an earlier
    // sign-in is not open here.
    OpenChatRegistry& registry() { return m_registry; }
    // The group calls ringing in this account's chats now, for the chats opened meanwhile.
    RunningGroupCalls& runningCalls() const { return *m_runningCalls; }
    // The process's one ordered lane of database writes, which the account's open chats
    // hand their saves to and its inbox prefetch waits for. What the account handed in
    // still runs after the scope's end, each write under its generation guard.
    ChatPersistQueue& lane() const { return *m_lane; }
    // The account's inbox prefetch; the chat list hands its warm-ups and message
    // targets to it while the scope lives.
    ChatInboxPrefetch120& inbox() const { return *m_inbox; }
    ChatOutbox& outbox() const { return *m_outbox; }
    // The account's appearance in its server-side settings.
    AppearanceSync& appearanceSync() const { return *m_appearanceSync; }
    // The people this account blocked; opened for the account when the scope is made.
    BlockListStore& blocks() const { return *m_blocks; }
    // The installation's report, login epoch and push registration of this account;
    // null when the scope was made without them. Ended with the scope.
    InstallationServices* installation() const { return m_installation.get(); }
    // Hands the installation to a sign-out that retires its registration while the
    // tokens are still stored; the scope's end then leaves it to that sign-out.
    std::shared_ptr<InstallationServices> takeInstallation() { return std::move(m_installation); }
    // The names under which this account knows people (phone book, contact aliases);
    // bound to the account when the scope is made, reset at its end.
    ContactNamesStore& contactNames() const { return *m_contactNames; }
    // The feed of all the account's families, following the feed's live events from its
    // making; its pane starts it.
    FeedStore& feed() const { return *m_feed; }
    // A new feed of one of the account's families, lent to the pane that shows it: gone
    // when the pane lets go of it, or reset and dropped before the all-families feed at
    // the scope's end, whichever comes first.
    AccountHeld<FeedStore> makeFamilyFeed(const QString& familyId);
    // A feed client over the account's registry of remembered answers, which the feeds and
    // the channels share, so that an invalidation in one holds in every other.
    FeedAPI feedAPI() const { return FeedAPI(*m_feedClient, m_feedRevisions); }
    // The cards of the video links this account's chats show, with the account as their
    // fixed owner, so no view can get another account's cards. The sign-out clears it
    // (its file goes); the end of the program keeps the file.
    YouTubeCardCache113& videoCards() const { return *m_videoCards; }
    // The account's community stores and the makers of the others; ended with the scope,
    // so its stores go quiet with the sign-in.
    CommunityServices& community() const { return *m_community; }
    // The account's statuses and the story rings of every avatar; reset first at the scope's end.
    StatusesStore& statuses() const { return *m_statuses; }
    // The statuses this device has shown to the account, and the rail's count of people
    // with unseen statuses.
    StatusSeenBook& seenStatuses() const { return *m_seen; }
    SocialBadges& badges() const { return *m_badges; }
    // What the viewer's protected story loaders share for this account; ended first of the
    // statuses, so that its loaders and cached media go with the sign-in.
    StoryMediaContext114& storyMedia() const { return *m_storyMedia; }
    // The account's kin tree and family tree preferences, written through the process's
    // one settings writer.
    KinTreeStore& kinTree() const { return *m_kinTree; }
    // A new settings store of one family's tree page over the kin tree store.
    std::shared_ptr<FamilySettingsStore> familySettingsStore(const QString& familyId) const
    {
        return std::make_shared<FamilySettingsStore>(*m_kinTree, familyId);
    }
    // The account's channels: its own (the chat list's rows, their actions, the catalog
    // search), and the catalog's list with the channels opened from it. Made for the
    // account, so that no view can get another account's.
    ChannelDiscoveryStore& channelDiscovery() const { return *m_channelDiscovery; }
    ChannelsStore& channels() const { return *m_channels; }
    // A new store of one family's formal tree over the account's community context.
    std::unique_ptr<FormalTreeStore> formalTreeStore(const QString& familyId) const;

    // A room of one of this account's chats over deps, with the account's open-chat
    // registry, running calls and the write lane. The holder may let it go first (a pane that closes);
    // otherwise the scope destroys it first thing at its end, so that the room's tasks end
    // at their next resumption and its views find it gone.
    AccountHeld<ChatRoomModel> openRoom(ChatRoute route, ChatRoomDependencies deps);
    // The rooms made here that are still there.
    std::vector<ChatRoomModel*> rooms() const;

private:
    std::optional<QString> m_accountId;
    AccountLifetime::Owner m_alive;
    // Declared in the order they are made: each after what it uses.
    OpenChatRegistry m_registry;
    std::unique_ptr<RunningGroupCalls> m_runningCalls;
    ChatPersistQueue* m_lane;
    SystemInboxClock120 m_inboxClock;
    APIClientInboxNetwork120 m_inboxNetwork;
    ChatStoreInboxDatabase120 m_inboxDatabase;
    std::unique_ptr<ChatInboxPrefetch120> m_inbox;
    std::unique_ptr<ChatOutbox> m_outbox;
    std::unique_ptr<AppearanceSync> m_appearanceSync;
    std::unique_ptr<BlockListStore> m_blocks;
    std::shared_ptr<InstallationServices> m_installation;
    std::unique_ptr<ContactNamesStore> m_contactNames;
    std::unique_ptr<CurrentUserSource> m_user;
    std::unique_ptr<FeedStore> m_feed;
    std::vector<QPointer<FeedStore>> m_familyFeeds;
    SocketEventRouter* m_events = nullptr;
    APIClient* m_feedClient = nullptr;
    std::shared_ptr<FeedCacheRevision> m_feedRevisions;
    std::unique_ptr<StoriesAPI114> m_stories;
    std::unique_ptr<StoryContacts114> m_storyContacts;
    std::unique_ptr<StatusesStore> m_statuses;
    std::unique_ptr<UserDefaults> m_memoryDefaults;
    std::unique_ptr<StatusSeenBook> m_seen;
    std::unique_ptr<SocialBadges> m_badges;
    std::unique_ptr<StoryMediaContext114> m_storyMedia;
    std::unique_ptr<KinTreeStore> m_kinTree;
    std::shared_ptr<SerialQueue> m_videoDisk;
    std::unique_ptr<YouTubeCardCache113> m_videoCards;
    std::unique_ptr<CommunityServices> m_community;
    std::unique_ptr<ChannelDiscoveryStore> m_channelDiscovery;
    std::unique_ptr<ChannelsStore> m_channels;
    std::vector<QPointer<ChatRoomModel>> m_rooms;
};

} // namespace qelt
