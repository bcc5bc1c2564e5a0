#include "AccountScope/AccountScope.h"

#include "Account/ProfileAPI.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatInbox/ChatInboxPrefetch120.h"
#include "Channels/ChannelsAPI.h"
#include "ChatsApi/ChatsAPI.h"
#include "Contacts/PhoneBook.h"
#include "FeedApi/FeedAPI.h"
#include "StatusesStore/StoryDevicePhoneBook114.h"
#include "StoryMedia/StoryMediaContext114.h"
#include "Settings/UserDefaults.h"
#include "Statuses/StatusRules.h"
#include "Support/AppPaths.h"
#include "Support/SerialQueue.h"

#include <QtCore/QDir>

namespace qelt {

namespace {

// Without a port of its own the book is denied and never read.
struct UnreadablePhoneBook final : PhoneBook {
    QCoro::Task<PhoneBookAccess> requestAccess() override { co_return PhoneBookAccess::denied; }
    QCoro::Task<QStringList> phoneNumbers() override { co_return QStringList(); }
};

// The account as the feed knows it: its id; its other fields are not the feed's.
class ScopeUser final : public CurrentUserSource {
public:
    explicit ScopeUser(std::optional<QString> id)
    {
        if (id) {
            User user;
            user.id = *id;
            m_user = user;
        }
    }
    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override { m_user = user; }

private:
    std::optional<User> m_user;
};

void note(const std::function<void(const QString&)>& built, const QString& name)
{
    if (built)
        built(name);
}

} // namespace

AccountScope::AccountScope(std::optional<QString> accountId, Shared shared, std::function<bool()> isAuthenticated,
                           ChatOutboxTiming outboxTiming, std::function<void(const QString&)> built, QObject* parent)
    : QObject(parent)
    , m_accountId(std::move(accountId))
    , m_runningCalls(std::make_unique<RunningGroupCalls>(&shared.events))
    , m_lane(&ChatPersistQueue::shared())
    , m_inboxNetwork(shared.api.frame.api(), shared.api)
    , m_inboxDatabase(shared.store, *m_lane)
{
    note(built, QStringLiteral("accountScope"));
    note(built, QStringLiteral("openChats"));
    note(built, QStringLiteral("lane"));
    ChatOutboxListPort* list = &shared.chatList;
    m_inbox = std::make_unique<ChatInboxPrefetch120>(m_inboxNetwork, m_inboxDatabase, m_inboxClock,
                                                     [list] { return list->myId(); });
    note(built, QStringLiteral("inbox"));
    m_outbox = std::make_unique<ChatOutbox>(shared.api, shared.store, shared.chatList, shared.events, m_registry,
                                            std::move(isAuthenticated), std::move(outboxTiming));
    OpenChatRegistry* registry = &m_registry;
    m_outbox->isChatOpen = [registry](const QString& chatId) { return registry->isOpen(chatId); };
    note(built, QStringLiteral("outbox"));
    m_appearanceSync = std::make_unique<AppearanceSync>(
        shared.themeStore, AppearanceSync::writerSave(shared.settingsWriter), m_accountId);
    note(built, QStringLiteral("appearanceSync"));
    m_blocks = std::make_unique<BlockListStore>(SafetyAPI(shared.api.frame.api()), &shared.events,
                                                shared.safetyDirectory, shared.safetyDisk);
    // Read from the file, then fetched; what is still on its way when the store goes is dropped.
    m_blocks->open(m_accountId);
    note(built, QStringLiteral("blockList"));
    if (shared.installation) {
        m_installation = InstallationServices::make(shared.api.frame.api(), std::move(*shared.installation));
        if (m_installation)
            note(built, QStringLiteral("installation"));
    }
    APIClient* client = &shared.api.frame.api();
    std::shared_ptr<PhoneBook> book =
        shared.phoneBook ? std::move(shared.phoneBook) : std::make_shared<UnreadablePhoneBook>();
    // Contacts-only stories are told from the same phone book.
    const std::shared_ptr<PhoneBook> storyBook = book;
    m_contactNames = std::make_unique<ContactNamesStore>(
        std::move(book), client->cache(), [client](QStringList phones) -> QCoro::Task<std::vector<ContactMatch>> {
            // Under the request session of the sign-in it was asked in.
            return ProfileAPI{*client}.matchContacts<ContactMatch>(std::move(phones));
        });
    m_contactNames->setUser(m_accountId);
    // The desktop keeps no contact alias store (the aliases a phone writes for its
    // owner), so the store's aliases stay empty, bound to this sign-in's cache scope.
    m_contactNames->applyAliasSnapshot080(std::nullopt, false, std::nullopt, m_accountId);
    note(built, QStringLiteral("contactNames"));
    m_user = std::make_unique<ScopeUser>(m_accountId);
    m_events = &shared.events;
    m_feedClient = client;
    m_feedRevisions = std::make_shared<FeedCacheRevision>();
    m_feed = std::make_unique<FeedStore>(std::nullopt, feedAPI(), shared.events, *m_user);
    note(built, QStringLiteral("feed"));
    m_stories = std::make_unique<StoriesAPI114>(*client);
    m_storyContacts = std::make_unique<StoryContacts114>(makeStoryContacts114(*client, *m_stories, storyBook));
    m_statuses = std::make_unique<StatusesStore>(StatusesAPI(*client), shared.serverSettings, *m_user, m_stories.get(),
                                                 m_storyContacts->source.get(), StatusesStore::Clock(), &shared.events);
    note(built, QStringLiteral("statuses"));
    if (!shared.defaults)
        m_memoryDefaults = std::make_unique<UserDefaults>(UserDefaults::inMemory);
    m_seen = std::make_unique<StatusSeenBook>(shared.defaults ? *shared.defaults : *m_memoryDefaults);
    m_seen->switchUser(m_accountId);
    m_badges = std::make_unique<SocialBadges>();
    const std::optional<QString> badgeUser = m_accountId;
    m_badges->bind(m_statuses.get(), m_seen.get(),
                   [client] { return StatusesAPI(*client).savedFeed(StatusRules::feedPageSize); },
                   [badgeUser] { return badgeUser; });
    note(built, QStringLiteral("badges"));
    StoryMediaResetSource storyReset;
    if (shared.storyMediaReset) {
        // Emptying the cache clears the rings too; those of the user still signed in are
        // read again, so a reload of the same profile leaves them shown.
        storyReset = [source = std::move(shared.storyMediaReset), statuses = QPointer<StatusesStore>(m_statuses.get()),
                      account = lifetime()](QObject* receiver, std::function<void()> action) {
            source(receiver, [action = std::move(action), statuses, account] {
                action();
                if (!statuses || !account.alive())
                    return;
                [](AccountLifetime account, StatusesStore* statuses) -> QCoro::Task<void> {
                    auto refreshing = account.guard(statuses->refreshAvatarStories115());
                    co_await std::move(refreshing);
                }(account, statuses.data());
            });
        };
    }
    m_storyMedia = StoryMediaContext114::make(*client, storyReset);
    // The rings follow what the cache drops and the originals it saw shown.
    m_storyMedia->cache115().bind(m_statuses.get());
    note(built, QStringLiteral("storyMedia"));
    m_kinTree = std::make_unique<KinTreeStore>(shared.settingsWriter);
    note(built, QStringLiteral("kinTree"));
    m_videoDisk = std::make_shared<SerialQueue>(QStringLiteral("video-cards"), SerialQueue::Priority::utility);
    m_videoCards = std::make_unique<YouTubeCardCache113>(
        m_accountId.value_or(QString()), QDir(AppPaths::cachesDirectory()).filePath(YouTubeCardCache113::filePrefix),
        [] { return Date::now(); }, 5,
        [](YouTubeLink113 link, CancelToken cancel) { return YouTubeMetadata113::fetch(std::move(link), std::move(cancel)); },
        m_videoDisk);
    note(built, QStringLiteral("videoCards"));
    m_community = std::make_unique<CommunityServices>(*client, &shared.events, shared.sectionUnread, nullptr,
                                                      shared.localSettings, lifetime());
    note(built, QStringLiteral("community"));
    m_channelDiscovery = std::make_unique<ChannelDiscoveryStore>(ChannelsAPI(*client), &shared.events, m_accountId);
    // A channel opened from the catalog may outlive the scope by a turn, in its pane.
    m_channels = std::make_unique<ChannelsStore>(
        ChannelsAPI(*client), feedAPI(), &shared.events,
        [discovery = QPointer<ChannelDiscoveryStore>(m_channelDiscovery.get())] {
            if (discovery)
                discovery->refreshSoon();
        });
    note(built, QStringLiteral("channels"));
}

std::unique_ptr<FormalTreeStore> AccountScope::formalTreeStore(const QString& familyId) const
{
    return std::make_unique<FormalTreeStore>(m_community->context(), TreeAPI(m_community->api()), familyId);
}

AccountScope::~AccountScope()
{
    // Tasks that resume from here on see the account gone, even those the services'
    // destruction wakes.
    m_alive.end();
    // The rooms first, each closed as its pane would close it: they use the registry
    // and the lane.
    for (const QPointer<ChatRoomModel>& room : std::exchange(m_rooms, {})) {
        if (room)
            room->close();
        delete room.data();
    }
    // The channels opened from the catalog go quiet; answers on the way are dropped.
    if (m_channels)
        m_channels->reset();
    m_channels.reset();
    m_channelDiscovery.reset();
    // Its stores stop and their answers on the way are dropped.
    m_community.reset();
    // The protected story media first, while the store its viewers read is still there.
    m_storyMedia.reset();
    // The rings go first, then the viewed set is saved empty, then the rest of the statuses.
    m_badges.reset();
    if (m_seen)
        m_seen->switchUser(std::nullopt);
    m_seen.reset();
    if (m_statuses)
        m_statuses->reset();
    m_statuses.reset();
    m_stories.reset();
    // Cards still being fetched end with none; the feed's threads end with it.
    m_videoCards.reset();
    for (const QPointer<FeedStore>& store : std::exchange(m_familyFeeds, {})) {
        if (store)
            store->reset();
        delete store.data();
    }
    m_kinTree.reset();
    if (m_feed)
        m_feed->reset();
    m_feed.reset();
    // Forgets the account's names; a refresh still running writes nothing.
    if (m_contactNames)
        m_contactNames->reset();
    m_contactNames.reset();
    // Its tasks still running send and write nothing more for this account.
    if (m_installation)
        m_installation->end();
    m_installation.reset();
    m_blocks.reset();
    m_appearanceSync.reset();
    m_outbox.reset();
    // Cancels its jobs; they end without writing. What the account handed to the lane
    // still runs there, each write under its own guard.
    m_inbox.reset();
}

AccountHeld<FeedStore> AccountScope::makeFamilyFeed(const QString& familyId)
{
    auto* store = new FeedStore(familyId, feedAPI(), *m_events, *m_user);
    std::erase_if(m_familyFeeds, [](const QPointer<FeedStore>& gone) { return gone.isNull(); });
    m_familyFeeds.emplace_back(store);
    return AccountHeld<FeedStore>(store);
}

AccountHeld<ChatRoomModel> AccountScope::openRoom(ChatRoute route, ChatRoomDependencies deps)
{
    deps.registry = &m_registry;
    deps.runningCalls = m_runningCalls.get();
    auto* room = new ChatRoomModel(std::move(route), std::move(deps), *m_lane);
    std::erase_if(m_rooms, [](const QPointer<ChatRoomModel>& gone) { return gone.isNull(); });
    m_rooms.emplace_back(room);
    return AccountHeld<ChatRoomModel>(room);
}

std::vector<ChatRoomModel*> AccountScope::rooms() const
{
    std::vector<ChatRoomModel*> alive;
    for (const QPointer<ChatRoomModel>& room : m_rooms) {
        if (room)
            alive.push_back(room.data());
    }
    return alive;
}

} // namespace qelt
