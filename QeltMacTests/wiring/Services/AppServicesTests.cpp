/*
 * Runs the application's container against a local fake server and checks what it builds, the
 * order in which an account's services go on and off, and what remains once an account ends. Spies
 * in place of the neighbours write their effects as lines into one shared journal; a test notes
 * the journal's length, acts, and reads what came after it. The fixture's helpers go in a fixed
 * order: build(), then startSignedOut(), then signIn(). Later tests put a real root view, tray
 * icon or sheet over the same container. Work that finishes through the event loop is waited for
 * with eventually().
 */
#include "Services/AppServices.h"
#include "Services/ClientVersionRuntime.h"
#include <QtCore/QDirIterator>

#include "Account/LocalSettingsStore.h"
#include "Account/SettingsTexts.h"
#include "ChatVisuals/WallpaperSettings.h"
#include "Settings/ChatWallpaperChoice.h"
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QComboBox>
#include "Services/MediaViewerLink.h"
#include "Runtime/PublicImageLoader.h"
#include "Services/PublicImages.h"
#include "Media/MediaRatioStore.h"
#include <QtCore/QTemporaryDir>
#include "FeedParts/MacPublicImage.h"
#include "MediaCache/MediaAddress.h"
#include "MediaCache/MediaFiles.h"
#include "Services/MainStateLink.h"
#include "Services/PlaceholderServices.h"
#include "Services/RootWiring.h"
#include "Services/ProfileWiring.h"
#include "Profile/MyProfileSheet.h"
#include "Profile/PersonCardView.h"
#include "Contacts/ContactNamesStore.h"
#include "Contacts/MacContactsButton.h"
#include "Services/ChatSearchWiring.h"
#include "PaneNavigation/PaneScaffold.h"
#include "PaneNavigation/PaneStack.h"
#include "Relatives/ProfileRelativesPage.h"
#include "Relatives/RelativesTreeView.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"
#include "MainView/SectionRail.h"
#include "Login/TermsGateView.h"
#include "ViewKit/FormControls.h"
#include "Account/LegalTexts.h"
#include "ChatSearch/MacConversationPicker.h"
#include "ChatSearch/MacGlobalSearch.h"
#include "Services/AppTraySource.h"
#include "Harness/LogCapture.h"

#include "Account/AuthSession.h"
#include "Login/LoginView.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "Windows/MainWindow.h"
#include "Api/APIClient.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatInbox/ChatInboxPrefetch120.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/StoredTime.h"
#include "ChatInfo/ChatExportFile.h"
#include "Media/TempMedia.h"
#include "ChatAttachments/AttachmentFileOpener.h"
#include "Services/ImagePick.h"
#include "ChatAttachments/ChatGIFMedia116.h"
#include "Media/VoiceRecorder.h"
#include "Realtime/ConnectivityStatus.h"
#include "StoryMedia/StoryMediaContext114.h"
#include "Realtime/NetWatch.h"
#include "Realtime/SocketService.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/KeychainQueue.h"
#include "Secrets/TokenStore.h"
#include "Settings/UserDefaults.h"
#include "Shell/DesktopPrefs.h"
#include "Themes/ThemeController.h"

#include "Harness/TempHome.h"
#include "Harness/TextFit.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include "Eventually.h"
#include "../../foundation/Media/FakeVoiceInput.h"
#include "Harness/KitButtons.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QTimeZone>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QMimeData>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace qelt;
using namespace qelt::test;

namespace {

using Journal = std::shared_ptr<QStringList>;

// An account of none is written as a word, so that lines such as "voice.setAccount none" can be
// searched for in the journal.
QString idText(const std::optional<QString>& id)
{
    return id ? *id : QStringLiteral("none");
}

// A chat list the test fills by hand. The container owns it and makes a new one for each sign-in,
// so the fixture watches it through a QPointer that becomes null when the list is deleted.
class SpyChatList final : public ChatListPort {
public:
    explicit SpyChatList(Journal journal) : m_journal(std::move(journal)) {}
    void setMyIdSource(std::function<std::optional<QString>()> myId) override { m_myId = std::move(myId); }
    std::optional<QString> myId() const override { return m_myId ? m_myId() : std::nullopt; }
    void refreshSoon() override {}
    QMetaObject::Connection subscribeInboxAccepted120(QObject*, InboxAccepted) override { return {}; }
    QCoro::Task<void> start() override
    {
        *m_journal << QStringLiteral("chatList.start");
        // Noted inside start(), so a test can tell that the inbox was bound before the first load
        // and not merely by the time the test looks.
        inboxAtStart = inbox.data();
        co_return;
    }
    QCoro::Task<void> warmInbox() override
    {
        *m_journal << QStringLiteral("chatList.warmInbox");
        co_return;
    }
    QCoro::Task<void> refresh() override
    {
        *m_journal << QStringLiteral("chatList.refresh");
        co_return;
    }
    void reset() override { *m_journal << QStringLiteral("chatList.reset"); }
    void setAccountInbox120(ChatInboxSync120* bound) override { inbox = bound; }
    const std::vector<ChatSummary>& chats() const override { return listed; }
    std::optional<qint64> appBadgeCount() const override { return badge; }
    bool chatsLoaded() const override { return loaded; }
    // Announces the count even when it equals the last one, so dropping repeats is left to the
    // container. It does not touch `loaded` or `listed`; a test that needs them changed sets them
    // before it calls this.
    void publish(std::optional<qint64> count)
    {
        badge = count;
        Q_EMIT chatsChanged();
    }
    std::optional<qint64> badge;
    std::vector<ChatSummary> listed;
    bool loaded = true;
    // Becomes null by itself when the account's inbox is deleted. `inboxAtStart` beside it is a
    // plain pointer, meant for comparing addresses.
    QPointer<ChatInboxSync120> inbox;
    ChatInboxSync120* inboxAtStart = nullptr;

private:
    Journal m_journal;
    std::function<std::optional<QString>()> m_myId;
};

struct SpyDiscovery final : ChannelDiscoveryPort {
    Journal j;
    void refreshSoon() override { *j << QStringLiteral("discovery.refreshSoon"); }
};
struct SpySafety final : SafetyPort {
    Journal j;
    void wipe() override { *j << QStringLiteral("safety.wipe"); }
    QMetaObject::Connection subscribeIDs(QObject*, std::function<void(const QSet<QString>&)> handler) override
    {
        // Answers at once with an empty set and keeps no handler, so in these tests nobody is
        // blocked and the set does not change.
        handler({});
        return {};
    }
};
struct SpyCommunity final : CommunityPort {
    Journal j;
    void start() override { *j << QStringLiteral("community.start"); }
    void reset() override { *j << QStringLiteral("community.reset"); }
};
// One per sign-in; what it is told outlives it.
struct SpyVoice final : VoicePlayerPort {
    Journal j;
    // The slot is shared with the fixture, so the handler can still be called after this player
    // has been freed. That is how a test plays a mark that is heard after the sign-out.
    std::shared_ptr<std::function<void(const VoiceIdentity&)>> listened;
    std::shared_ptr<std::function<void()>> onSetAccount;
    // The deletion leaves a line of its own, which lets a test see that a player is silenced first
    // and freed later.
    ~SpyVoice() override { *j << QStringLiteral("voice.gone"); }
    void setAccount(std::optional<QString> id) override
    {
        *j << QStringLiteral("voice.setAccount ") + idText(id);
        // The shared pointer has to be set, as build() does; the function inside it may be empty.
        if (*onSetAccount)
            (*onSetAccount)();
    }
    QMetaObject::Connection subscribeListened(QObject*, std::function<void(const VoiceIdentity&)> handler) override
    {
        *listened = std::move(handler);
        return {};
    }
    void setMediaFiles(MediaFiles* files) override
    {
        *j << (files ? QStringLiteral("voice.files") : QStringLiteral("voice.files none"));
    }
    void setCallActive(std::function<bool()> active) override { callActive = std::move(active); }
    std::function<bool()> callActive;
};
struct SpyNotifier final : DesktopNotifierPort {
    Journal j;
    // Runs as the device is unregistered (the test's latch or note); none: nothing.
    std::function<QCoro::Task<void>()> unregistering;
    void attach(DesktopNotifierServices) override { *j << QStringLiteral("notifier.attach"); }
    QCoro::Task<void> unregisterPushDevice() override
    {
        *j << QStringLiteral("notifier.unregister");
        // Awaited, so whoever waits for the device to be unregistered is held for as long as the
        // test's coroutine runs.
        if (unregistering)
            co_await unregistering();
    }
    void registerForRemoteNotifications() override { *j << QStringLiteral("notifier.register"); }
};
struct SpyCalls final : CallCenterPort {
    Journal j;
    bool active = false;
    bool hasActiveCall() const override { return active; }
    void leaveAll() override { *j << QStringLiteral("calls.leaveAll"); }
    void closeAllWindows() override { *j << QStringLiteral("calls.closeAll"); }
};
struct SpyContacts final : ContactsPort {
    Journal j;
    // Clears itself when the store is deleted, so a null here after a sign-out means the store is
    // either unset or gone.
    QPointer<ContactNamesStore> store;
    void start() override { *j << QStringLiteral("contacts.start"); }
    void setStore(ContactNamesStore* given) override { store = given; }
    QCoro::Task<void> refresh(bool) override
    {
        *j << QStringLiteral("contacts.refresh");
        co_return;
    }
};
struct SpyRuntime final : RuntimeClientPort {
    Journal j;
    void setAccount(std::optional<QString> id) override { *j << QStringLiteral("runtime.setAccount ") + idText(id); }
    QCoro::Task<void> refreshFeatures() override
    {
        *j << QStringLiteral("runtime.refreshFeatures");
        co_return;
    }
    QCoro::Task<void> reportClientVersion() override
    {
        *j << QStringLiteral("runtime.reportClientVersion");
        co_return;
    }
};
struct SpyMainState final : MainStatePort {
    Journal j;
    void reset() override { *j << QStringLiteral("mainState.reset"); }
    void open(const ChatRoute& route) override { *j << QStringLiteral("mainState.open ") + route.chatId; }
};
struct SpyBadge final : LauncherBadgePort {
    Journal j;
    void setCount(qint64 count) override { *j << QStringLiteral("badge ") + QString::number(count); }
};
struct SpyDownloads final : MediaDownloadsPort {
    Journal j;
    void start() override { *j << QStringLiteral("downloads.start"); }
    // The flag is written as a number: "downloads.foreground 1" for the front and
    // "downloads.foreground 0" for the background.
    void setForeground(bool on) override { *j << QStringLiteral("downloads.foreground %1").arg(on); }
    void handleIncoming(const std::vector<ChatMessage>& messages, const APIRequestSession&) override
    {
        *j << QStringLiteral("downloads.incoming %1").arg(messages.size());
    }
};
struct SpyGifs final : GifCachePort {
    Journal j;
    void invalidate() override { *j << QStringLiteral("gifs.invalidate"); }
};

// The theme list, answered when the test says so.
struct HeldThemes final : ThemeAPI {
    Journal j;
    QPromise<void> release;
    // Starting the promise makes its future a running one, so an await on it lasts until the test
    // calls release.finish(). Once finished it stays finished, and later fetches go straight
    // through.
    HeldThemes() { release.start(); }
    QCoro::Task<QList<ServerTheme>> fetchThemes() override
    {
        *j << QStringLiteral("themes.fetch");
        QFuture<void> released = release.future();
        co_await released;
        co_return QList<ServerTheme>{};
    }
    QCoro::Task<void> applyTheme(QString) override { co_return; }
};

// A network path that never reports: the verdict rests on the socket and the probe.
struct QuietPath final : NetPathMonitor {
    void start(std::function<void(NetKind)>) override {}
};

// Fits the spies whose journal is a public field named `j`. The chat list takes its journal
// through its constructor and is made by hand.
template<typename T>
std::unique_ptr<T> spy(const Journal& j)
{
    auto s = std::make_unique<T>();
    s->j = j;
    return s;
}

// Holds what outlives one container: the server, the preferences, the keychain and the journal. A
// test can drop `services` and build again over them, which acts as a second run of the program on
// the same computer.
class AppServicesTest : public ::testing::Test {
protected:
    // Fills the options with spies and calls `adjust` last, so a test can replace any of them or
    // reset one to get the container's own service. A new container is constructed before the
    // assignment frees an older one; tests that build twice therefore reset `services` first, so
    // that the two do not overlap over the same files.
    void build(std::function<void(AppServices::Options&)> adjust = {})
    {
        AppServices::Options options;
        options.defaults = &defaults;
        options.keychain = &keychain;
        options.apiBaseURL = server.baseURL().toString().chopped(4); // without "/api"
        options.cacheRoot = std::optional<QString>(home.path() + QStringLiteral("/json-cache"));
        options.build = BuildInfo::from(QStringLiteral("2.4.1"), QStringLiteral("310"));
        options.net = &net;
        // Retries follow each other without a pause. The number of tries is unchanged, so a test
        // that uses them all up still ends quickly.
        options.retryPause = [](int) -> QCoro::Task<void> { co_return; };
        options.built = [this](const QString& name) { built << name; };
        auto& n = options.neighbours;
        // A factory, because each sign-in needs a new list. `listsLoaded` and `badgeAtStart` are
        // read when it runs, so a test may set them after build() but has to do so before signing
        // in.
        n.makeChatList = [this](ChatsAPI&, ChatStore&, SocketService&) {
            auto list = std::make_unique<SpyChatList>(journal);
            list->loaded = listsLoaded;
            list->badge = badgeAtStart;
            chatList = list.get();
            return list;
        };
        n.discovery = spy<SpyDiscovery>(journal);
        n.safety = spy<SpySafety>(journal);
        n.community = spy<SpyCommunity>(journal);
        n.makeVoicePlayer = [this]() -> std::unique_ptr<VoicePlayerPort> {
            auto voice = spy<SpyVoice>(journal);
            // Points at the latest player only. The container frees that player after the
            // sign-out, so the pointer is meant for use while the account is signed in.
            voice_ = voice.get();
            voice->listened = voiceListened;
            voice->onSetAccount = onVoiceAccount;
            ++voicesMade;
            return voice;
        };
        // The plain pointer is taken before ownership moves into the options. The contacts and the
        // call center below are handled the same way.
        auto notifierSpy = spy<SpyNotifier>(journal);
        notifier = notifierSpy.get();
        n.notifier = std::move(notifierSpy);
        auto contactsSpy = spy<SpyContacts>(journal);
        contacts = contactsSpy.get();
        n.contacts = std::move(contactsSpy);
        auto callSpy = spy<SpyCalls>(journal);
        calls = callSpy.get();
        n.callCenter = std::move(callSpy);
        n.runtime = spy<SpyRuntime>(journal);
        n.mainState = spy<SpyMainState>(journal);
        n.badge = spy<SpyBadge>(journal);
        n.mediaDownloads = spy<SpyDownloads>(journal);
        n.gifCache = spy<SpyGifs>(journal);
        if (adjust)
            adjust(options);
        services = std::make_unique<AppServices>(std::move(options));
    }

    // The signed-in account's outbox and write lane; none while nobody is signed in.
    ChatOutbox* outbox() const
    {
        // The scope is asked for again at each call instead of being remembered, because it exists
        // only while an account is signed in.
        AccountScope* account = services->accountScope();
        return account ? &account->outbox() : nullptr;
    }
    ChatPersistQueue* lane() const
    {
        AccountScope* account = services->accountScope();
        return account ? &account->lane() : nullptr;
    }
    // The signed-in account's recorder; none while nobody is.
    VoiceRecorder* recorder() const
    {
        AccountSession* account = services->account();
        return account ? &account->voiceRecorder() : nullptr;
    }

    // start() can end before the session has been read, so the wait for the status is what settles
    // it. It suits a container with no stored session; with one the status would become
    // authenticated and the wait would fail. The assertion ends this helper alone, not the test
    // that called it.
    void startSignedOut()
    {
        runTask(services->start());
        ASSERT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
    }

    // Returns login's own result. Work that the sign-in sets off, such as the list's load, may
    // still be running then, so tests that need the account fully up also wait for
    // "chatList.warmInbox".
    bool signIn()
    {
        return runTask(services->auth().login(QStringLiteral("alice"), QStringLiteral("alice-password")));
    }

    // Alice, who has accepted no rules yet, signed in on `view` shown at `size`: the
    // gate that covers it, or null when it never shows.
    TermsGateView* signInToTheRulesGate(RootView& view, QSize size)
    {
        // Sized and shown before the sign-in, because the gate is waited for with isVisible(),
        // which stays false for a child of a window that is not shown.
        view.resize(size);
        view.show();
        startSignedOut();
        if (!signIn() || !eventually([&] { return view.termsGate() && view.termsGate()->isVisible(); }))
            return nullptr;
        return view.termsGate();
    }

    // Counts the sockets as the server sees them, which is independent of what the client believes
    // about its own connection.
    int serverSockets()
    {
        return server.control("GET", QStringLiteral("/__test/sockets"))[QStringLiteral("sockets")].toArray().size();
    }

    // The journal from a remembered length on. The length has to be taken just before the action,
    // or lines of the setup would be counted with its effects.
    QStringList since(qsizetype from) const { return journal->mid(from); }

    // Whether the condition comes to hold within a second: longer than what the start asks
    // of the local server takes.
    static bool withinASecond(const std::function<bool()>& condition)
    {
        // The callers use this to show that something does not happen: a pass costs the whole
        // second, while a failure returns as soon as the condition holds. The loop runs for at
        // most 20 ms at a time, so timers and sockets go on working meanwhile.
        QDeadlineTimer deadline(std::chrono::seconds(1));
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    TempHome home;
    TestServer server;
    UserDefaults defaults{UserDefaults::inMemory};
    // Survives services.reset(), so a session stored by one container is found by the next one.
    InMemorySecureStore keychain;
    NetWatch net{std::make_unique<QuietPath>()};
    // Shared, so that a spy's coroutine which outlives its container still writes into a live
    // list.
    Journal journal = std::make_shared<QStringList>();
    QStringList built;
    // The signed-in account's list, made at its sign-in.
    QPointer<SpyChatList> chatList;
    // Whether each list made holds its chats from the start.
    bool listsLoaded = true;
    // The count of a list that holds the chats kept from the last run when it is made.
    std::optional<qint64> badgeAtStart;
    SpyCalls* calls = nullptr;
    SpyVoice* voice_ = nullptr;
    SpyContacts* contacts = nullptr;
    SpyNotifier* notifier = nullptr;
    // The latest voice player's listened handler, and what runs as any player is told its account.
    std::shared_ptr<std::function<void(const VoiceIdentity&)>> voiceListened =
        std::make_shared<std::function<void(const VoiceIdentity&)>>();
    std::shared_ptr<std::function<void()>> onVoiceAccount = std::make_shared<std::function<void()>>();
    int voicesMade = 0;
    // Declared last and therefore destroyed first, while the preferences, the keychain, the
    // network watch and the server it was given are still alive. A field that the container refers
    // to belongs above this one.
    std::unique_ptr<AppServices> services;
};

TEST_F(AppServicesTest, BuildsTheServicesInTheirOrderAndTheDatabaseOnesWhenOpened)
{
    build();
    // Compared exactly and in order, so a service added to the container has to be added here at
    // the place where it is constructed.
    const QStringList constructed{
        "settings", "localSettings", "tokens", "httpSession", "cache", "api", "socket", "presence", "net",
        "connectivity", "auth", "legal", "serverSettings", "sectionUnread", "chatsAPI", "discovery",
        "theme", "textScale", "safety", "peerPresence", "community"};
    EXPECT_EQ(built, constructed);
    EXPECT_EQ(services->chatStore(), nullptr);
    runTask(services->open());
    EXPECT_EQ(built.mid(constructed.size()),
              (QStringList{"chatStore", "delivery"}));
    ASSERT_NE(services->chatStore(), nullptr);
    EXPECT_FALSE(services->chatStore()->isInMemory());
    EXPECT_FALSE(services->databaseProblem());
    // Opening the database is not enough for an outbox: it belongs to an account's scope, and
    // nobody has signed in yet.
    EXPECT_EQ(outbox(), nullptr);
}

// The program makes the disk cache before the application, so that its files are read
// meanwhile: the container serves that cache, with what it read of the folder it was made
// over, the given one or the default one the container's own would take.
TEST_F(AppServicesTest, ADiskCacheMadeAheadIsTheOneTheContainerServes)
{
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "a given folder" : "the default folder");
        const std::optional<QString> folder =
            given ? std::optional<QString>(home.path() + QStringLiteral("/cache-ahead")) : JSONDiskCache::defaultRoot();
        ASSERT_TRUE(folder);
        // The key carries the round, "ahead-1" for the given folder and "ahead-0" for the default
        // one, so neither round can be satisfied by the other's entry.
        const QString key = QStringLiteral("ahead-%1").arg(given);
        {
            // Plays an earlier run of the program. Draining it before it goes makes sure the entry
            // is on disk when the cache made ahead reads the folder.
            JSONDiskCache earlier(folder, JSONDiskCache::maxFiles);
            earlier.writePublic(key, JSONValue::object({{QStringLiteral("kept"), true}}));
            earlier.drain();
        }
        std::unique_ptr<JSONDiskCache> ahead =
            given ? AppServices::makeDiskCache(std::optional<QString>(folder)) : AppServices::makeDiskCache();
        // Ownership is about to move into the options, so the address is kept to check that the
        // container serves this very object and not a second cache over the same folder.
        JSONDiskCache* made = ahead.get();
        services.reset();
        build([&](AppServices::Options& options) {
            options.cacheRoot = std::optional<QString>(folder);
            options.diskCache = std::move(ahead);
        });
        EXPECT_EQ(&services->cache(), made);
        // Drained before the key is looked up, so that work still queued in the cache cannot make
        // the entry look absent.
        services->cache().drain();
        const std::optional<JSONValue> read = services->cache().readPublic(key);
        ASSERT_TRUE(read);
        EXPECT_EQ((*read)[u"kept"].boolValue(), std::optional<bool>(true));
    }
}

// The container's own runtime client: the build it asks the features for is the build
// number read as a whole signed decimal (else 0), its upload records beside the JSON cache.
TEST_F(AppServicesTest, TheRuntimeClientTakesTheBuildAsAWholeDecimalAndKeepsItsRecordsBesideTheCache)
{
    struct Case {
        const char* build;
        qint64 asked;
    };
    // "310" and "+7" are whole signed decimals and give 310 and 7. The leading space in " 7" and
    // the letter in "31a" spoil the whole text, so both give 0 rather than the digits that could
    // be read.
    for (const Case& c : std::vector<Case>{{"310", 310}, {"+7", 7}, {" 7", 0}, {"31a", 0}}) {
        SCOPED_TRACE(c.build);
        build([&](AppServices::Options& options) {
            options.build = BuildInfo::from(QStringLiteral("2.4.1"), QString::fromLatin1(c.build));
            // With no spy given, the container makes its own client, which the cast below depends
            // on.
            options.neighbours.runtime = nullptr;
        });
        auto* runtime = dynamic_cast<ClientVersionRuntime*>(&services->runtime());
        ASSERT_TRUE(runtime && runtime->client());
        EXPECT_EQ(runtime->client()->build(), c.asked);
        EXPECT_EQ(runtime->client()->directory(), std::optional<QString>(home.path() + QStringLiteral("/json-cache/mac-runtime071")));
        services.reset();
    }
}

TEST_F(AppServicesTest, TheSettingsWindowsAppearancePageIsTheChatBackgroundBlockWhileTheContainerLives)
{
    build();
    // A copy of the hook, kept so that it can be called once more after its container has gone.
    const PageFactory hook = services->featureLinks().appearancePage;
    ASSERT_TRUE(hook);
    QWidget host;
    QWidget* page = pageOrPending(hook, SettingsTexts::appearance, &host);
    ASSERT_TRUE(page);
    auto* block = page->findChild<WallpaperSettings*>();
    ASSERT_TRUE(block);
    // The block edits the container's own settings.
    const int autumn = block->picker()->findData(int(ChatWallpaperChoice::autumnLandscape));
    block->picker()->setCurrentIndex(autumn);
    // Qt sends activated() for a choice made by the user and not for setCurrentIndex(), so the
    // test emits it to have the choice stored.
    Q_EMIT block->picker()->activated(autumn);
    EXPECT_EQ(services->localSettings().chatWallpaperChoice(), ChatWallpaperChoice::autumnLandscape);
    // A hook kept past its container makes no page over settings that are gone.
    services.reset();
    // The kept hook has to notice that the container is gone and answer null instead of building a
    // page over its settings.
    EXPECT_EQ(hook(&host), nullptr);
}

TEST_F(AppServicesTest, EachSignInHasItsOwnAccountScopeThatTheSignOutEnds)
{
    build();
    startSignedOut();
    EXPECT_EQ(services->accountScope(), nullptr);
    EXPECT_EQ(outbox(), nullptr);
    QStringList scopes;
    std::vector<AccountLifetime> lifetimes;
    // The second round shows that a sign-in after a sign-out builds the full set again, with
    // nothing carried over from the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Only what is built from here on is compared, so the same exact list serves both rounds
        // although `built` keeps growing.
        const auto from = built.size();
        ASSERT_TRUE(signIn());
        // The account's services are built at its sign-in, after everything they use.
        EXPECT_EQ(built.mid(from),
                  (QStringList{"chatList", "accountScope", "openChats", "lane", "inbox", "outbox", "appearanceSync",
                               "blockList", "installation", "contactNames", "feed", "statuses", "badges", "storyMedia",
                               "kinTree", "videoCards", "community", "channels"}));
        AccountScope* scope = services->accountScope();
        ASSERT_NE(scope, nullptr);
        EXPECT_EQ(scope->accountId(), std::optional<QString>(QStringLiteral("u1")));
        // The account's names store is the one the views name people through.
        EXPECT_EQ(contacts->store.data(), &scope->contactNames());
        EXPECT_EQ(scope->contactNames().owner(), std::optional<QString>(QStringLiteral("u1")));
        EXPECT_EQ(outbox(), &scope->outbox());
        // The list warms and fetches through the account's prefetch, a new one each
        // time, bound before its first load.
        ASSERT_NE(chatList->inbox.data(), nullptr);
        EXPECT_EQ(chatList->inbox.data(), &scope->inbox());
        // The address noted inside the list's start(): it proves the order, while the check before
        // it shows only that the inbox is bound by now.
        EXPECT_EQ(chatList->inboxAtStart, &scope->inbox());
        // A lifetime is a copy that can still be asked after its scope has been destroyed, and
        // that is how the end of the scope is checked below.
        lifetimes.push_back(scope->lifetime());
        ASSERT_TRUE(eventually([&] { return journal->contains("chatList.warmInbox"); }));
        // The fixture's own pointer moves to the new list at the next sign-in, so this round's
        // list is watched separately.
        const QPointer<SpyChatList> list = chatList;
        // The protected story media of the account, gone at once with its sign-in.
        const QPointer<StoryMediaContext114> storyMedia = &scope->storyMedia();
        runTask(services->signOut());
        EXPECT_TRUE(storyMedia.isNull());
        EXPECT_EQ(services->accountScope(), nullptr);
        EXPECT_EQ(outbox(), nullptr);
        EXPECT_EQ(services->chatList(), nullptr);
        EXPECT_FALSE(lifetimes.back().alive());
        EXPECT_EQ(contacts->store.data(), nullptr);
        // The list goes with its account, on the event loop's next turn.
        EXPECT_TRUE(!list || !list->inbox);
        // The sign-out puts the list's deletion off to the event loop. Until that turn the list
        // may still exist, but it must no longer hold the inbox, which went with the scope.
        EXPECT_TRUE(eventually([&] { return !list; }));
    }
}

// Every sign-in writes through the process's one lane; what the last account queued still
// runs after it signed out, without holding up the next sign-in.
TEST_F(AppServicesTest, WhatASignedOutAccountQueuedFinishesWithoutHoldingUpTheNext)
{
    build();
    startSignedOut();
    EXPECT_EQ(lane(), nullptr);
    ASSERT_TRUE(signIn());
    ASSERT_EQ(lane(), &ChatPersistQueue::shared());
    std::promise<void> release;
    // The job gets its own copy of this shared future, and the flag it sets is held by a shared
    // pointer. It touches nothing on the test's stack, so it may finish after the test has left
    // early.
    std::shared_future<void> released = release.get_future().share();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    lane()->run([released, ran] {
        // Bounded, so that a container that waited for it fails instead of hanging.
        if (released.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            *ran = true;
    });
    runTask(services->signOut());
    EXPECT_EQ(lane(), nullptr);
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return journal->count("chatList.warmInbox") == 2; }));
    // Still false after a full sign-out and a second sign-in, so neither of them waited for the
    // queued job.
    EXPECT_FALSE(*ran);
    EXPECT_EQ(lane(), &ChatPersistQueue::shared());
    release.set_value();
    EXPECT_TRUE(eventually([&] { return ran->load(); }));
}

TEST_F(AppServicesTest, TheServicesAreSwitchedOnUnderTheScopeAndOffOnceItIsGone)
{
    build();
    const auto from = journal->size();
    startSignedOut();
    // A start with nobody signed in switches them off too, and makes no voice player.
    EXPECT_TRUE(since(from).contains("badge 0"));
    EXPECT_EQ(voicesMade, 0);
    QStringList seen;
    *onVoiceAccount = [&] {
        // Asked from within setAccount, so it records whether the scope existed at that very
        // moment: already there when the player is told u1, already gone when it is told none.
        seen << (services->accountScope() ? QStringLiteral("scope") : QStringLiteral("none"));
    };
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return journal->contains("chatList.warmInbox"); }));
    runTask(services->signOut());
    EXPECT_EQ(seen, (QStringList{"scope", "none"}));
}

TEST_F(AppServicesTest, AChatChosenInTheTrayMenuBringsTheWindowForwardAndOpensThatChat)
{
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return journal->contains("chatList.warmInbox"); }));
    ChatSummary first;
    first.id = QStringLiteral("c1");
    first.unread = 2;
    ChatSummary second;
    second.id = QStringLiteral("c2");
    second.title = QStringLiteral("Работа");
    second.unread = 3;
    // The list is filled without a signal, so the tray has to be refreshed by hand. The menu entry
    // is then looked up by its title and unread count, "Работа — 3" for the second chat.
    chatList->listed = {first, second};
    const auto trayHeld = makeTrayIcon(*services);
    TrayIcon& tray = *trayHeld;
    tray.refresh();
    int forward = 0;
    // The check sits inside the slot because it is about order: at the moment the window is asked
    // to come forward, the chat must not have been opened yet.
    QObject::connect(&tray, &TrayIcon::openRequested, [&] {
        EXPECT_FALSE(journal->contains("mainState.open c2")) << "the window comes forward first";
        ++forward;
    });
    QAction* chosen = nullptr;
    for (QAction* action : tray.menu()->actions())
        if (action->text() == QStringLiteral("Работа — 3"))
            chosen = action;
    ASSERT_NE(chosen, nullptr);
    chosen->trigger();
    EXPECT_EQ(forward, 1);
    EXPECT_EQ(journal->count("mainState.open c2"), 1);
    EXPECT_FALSE(journal->contains("mainState.open c1"));
}

TEST_F(AppServicesTest, EachAccountRecordsWithItsOwnRecorderAndARecordingGoesWithItsSignOut)
{
    build([](AppServices::Options& options) {
        // A factory, as each account's recorder needs an input of its own.
        options.voiceInput = [] { return std::make_unique<FakeVoiceInput>(); };
    });
    startSignedOut();
    EXPECT_EQ(recorder(), nullptr);
    ASSERT_TRUE(signIn());
    QPointer<VoiceRecorder> alices(recorder());
    ASSERT_TRUE(alices);
    const QString folder = home.path() + QStringLiteral("/outbox");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(runTask(alices->start(folder)), VoiceRecorder::StartResult::started);
    // The recorder works with its file on a worker. Draining that worker before the folder is
    // counted makes the count certain, and the same is done after the sign-out.
    VoiceRecorder::worker().drain();
    ASSERT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

    // The microphone stops with the account, and nothing of the recording is left.
    runTask(services->signOut());
    // The QPointer is null because the recorder itself has been deleted. The container answering
    // null would not show that on its own.
    EXPECT_FALSE(alices);
    EXPECT_EQ(recorder(), nullptr);
    VoiceRecorder::worker().drain();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    ASSERT_TRUE(signIn());
    ASSERT_NE(recorder(), nullptr);
    EXPECT_EQ(recorder()->state(), VoiceRecorder::State::idle);
}

TEST_F(AppServicesTest, EachAccountPlaysWithItsOwnVoicePlayerWhichOutlivesItsSignOutByATurn)
{
    build();
    startSignedOut();
    MediaFiles* const files = reinterpret_cast<MediaFiles*>(this); // never read by the spy
    // Given before anybody signs in. The container keeps it and hands it to each player it makes,
    // which is why "voice.files" appears a second time after the next sign-in without another call
    // here.
    services->setVoiceMediaFiles(files);
    EXPECT_FALSE(services->account());
    ASSERT_TRUE(signIn());
    ASSERT_EQ(voicesMade, 1);
    ASSERT_TRUE(services->account());
    EXPECT_EQ(journal->count("voice.files"), 1);

    const auto from = journal->size();
    // Started but not awaited. The journal lines read next are therefore what the sign-out does
    // before it first suspends.
    auto signingOut = services->signOut();
    // Stopped and cut off from the media files as the sign-out starts, freed on a later
    // turn: the retired page's panes still refer to it until then.
    EXPECT_TRUE(since(from).contains("voice.setAccount none")) << since(from).join(", ").toStdString();
    EXPECT_TRUE(since(from).contains("voice.files none"));
    EXPECT_FALSE(since(from).contains("voice.gone"));
    // Nobody reaches it through the container any more.
    EXPECT_FALSE(services->account());
    runTask(std::move(signingOut));
    EXPECT_TRUE(eventually([&] { return journal->contains("voice.gone"); }));

    ASSERT_TRUE(signIn());
    EXPECT_EQ(voicesMade, 2);
    EXPECT_EQ(journal->count("voice.files"), 2);
    // One line per sign-in, and each went to a different player, since two were made.
    EXPECT_EQ(journal->count("voice.setAccount u1"), 2);
}

TEST_F(AppServicesTest, TheVoicePlayerIsNotKeptSilentByACall)
{
    // The call center pauses voice as a call begins; a message the user then starts is
    // heard, so the player is handed no call gate of its own.
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(voice_);
    // An empty function: the player has nothing to ask about a call.
    EXPECT_FALSE(voice_->callActive);
}

TEST_F(AppServicesTest, AListLoadStillRunningAtTheSignOutGoesNoFurther)
{
    // The list's first load is held until the account has signed out.
    QPromise<void> release;
    release.start();
    // A list type of its own, because the spy's start() ends at once and this test needs one that
    // stays suspended across the sign-out.
    struct HeldList final : ChatListPort {
        Journal journal;
        QFuture<void> held;
        void setMyIdSource(std::function<std::optional<QString>()>) override {}
        std::optional<QString> myId() const override { return std::nullopt; }
        void refreshSoon() override {}
        QMetaObject::Connection subscribeInboxAccepted120(QObject*, InboxAccepted) override { return {}; }
        // Touches nothing of the list once resumed: the list goes with its account.
        QCoro::Task<void> start() override
        {
            // Copied into the coroutine's frame before the wait, since the members are gone by the
            // time it resumes.
            const Journal j = journal;
            *j << QStringLiteral("chatList.start");
            QFuture<void> waiting = held;
            co_await waiting;
            *j << QStringLiteral("chatList.started");
        }
        QCoro::Task<void> warmInbox() override
        {
            *journal << QStringLiteral("chatList.warmInbox");
            co_return;
        }
        QCoro::Task<void> refresh() override { co_return; }
        void reset() override { *journal << QStringLiteral("chatList.reset"); }
        const std::vector<ChatSummary>& chats() const override { return none; }
        const std::vector<ChatSummary> none;
        std::optional<qint64> appBadgeCount() const override { return std::nullopt; }
    };
    build([&](AppServices::Options& o) {
        o.neighbours.makeChatList = [&](ChatsAPI&, ChatStore&, SocketService&) {
            auto list = std::make_unique<HeldList>();
            list->journal = journal;
            list->held = release.future();
            return list;
        };
    });
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return journal->contains("chatList.start"); }));
    runTask(services->signOut());
    // Let go only after the sign-out has ended. The load then resumes and writes
    // "chatList.started", and the container's own coroutine must stop there instead of warming the
    // inbox of an account that left.
    release.finish();
    ASSERT_TRUE(eventually([&] { return journal->contains("chatList.started"); }));
    // One more turn of the loop, so that a warm-up following the load would have had its chance to
    // show.
    QCoreApplication::processEvents();
    EXPECT_FALSE(journal->contains("chatList.warmInbox")) << journal->join(", ").toStdString();
}

TEST_F(AppServicesTest, StartingWiresTheNeighboursInOrderBeforeTheSessionIsKnown)
{
    build();
    const auto from = journal->size();
    runTask(services->start());
    const QStringList effects = since(from);
    // Contacts, then the media downloads, then the runtime account (nobody yet).
    const QStringList order{"contacts.start", "downloads.start", "runtime.setAccount none"};
    for (qsizetype i = 0; i < order.size(); ++i) {
        // Checked before the positions are compared: indexOf() gives -1 for an absent line, and -1
        // would pass as earlier than the next one.
        ASSERT_TRUE(effects.contains(order[i])) << effects.join(", ").toStdString();
        if (i > 0) {
            EXPECT_LT(effects.indexOf(order[i - 1]), effects.indexOf(order[i]));
        }
    }
    // Nothing of a session before the bootstrap decides it.
    EXPECT_FALSE(effects.contains("chatList.start"));
    EXPECT_FALSE(effects.contains("notifier.register"));
    // The session is still being read when start() ends. Waiting for the verdict here keeps the
    // test from tearing the container down in the middle of it.
    ASSERT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
}

// Begun before start(): the database opens on its worker and the session is read, and
// start() goes on with both.
TEST_F(AppServicesTest, BegunEarlyTheDatabaseOpensAndTheSessionIsReadBeforeTheStart)
{
    build();
    services->beginStart();
    // build() sets no database folder, so the file is expected in the default one.
    const QString file = QDir(ChatStore::defaultDirectory()).filePath(ChatStore::fileName);
    EXPECT_TRUE(eventually([&] { return QFile::exists(file); }));
    // The file exists but the container is not open: the worker has opened the database ahead, and
    // it takes start() to hand the store over.
    EXPECT_FALSE(services->isOpen());
    startSignedOut();
    ASSERT_NE(services->chatStore(), nullptr);
    EXPECT_FALSE(services->chatStore()->isInMemory());
    // One store in all; start() took the one begun early and did not open a second.
    EXPECT_EQ(built.count(QStringLiteral("chatStore")), 1);
    ASSERT_TRUE(signIn());

    // Relaunched: the keychain locks right after the read begun early, which start() takes.
    services.reset();
    build();
    services->beginStart();
    // Queued behind the read that beginStart() began, and get() waits for it to run. That read
    // therefore still finds the keychain unlocked, while a second read made by start() would find
    // it locked and bring no session.
    KeychainQueue::start([this] { keychain.setLocked(true, true); }).get();
    runTask(services->start());
    ASSERT_TRUE(eventually([&] { return services->auth().status() != AuthSession::Status::unknown; }));
    // Unlocked again before the assertions, so that a failed one does not leave the keychain
    // locked.
    keychain.setLocked(false, false);
    ASSERT_EQ(services->auth().status(), AuthSession::Status::authenticated);
    EXPECT_EQ(services->auth().user()->id, QStringLiteral("u1"));
}

// Two programs of one test (two users) each keep their own database when given a
// folder; the default folder was taken instead and one user's sign-in wiped the other's.
TEST_F(AppServicesTest, AGivenDatabaseFolderIsTheOneOpenedEarlyOrLate)
{
    // The folder has to be respected on both roads, since beginStart() may open the database
    // before start() is called.
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "begun early" : "opened by start()");
        const QString folder = home.path() + (early ? QStringLiteral("/db-early") : QStringLiteral("/db-late"));
        services.reset();
        build([&](AppServices::Options& options) { options.databaseDirectory = folder; });
        if (early)
            services->beginStart();
        startSignedOut();
        ASSERT_NE(services->chatStore(), nullptr);
        EXPECT_FALSE(services->chatStore()->isInMemory());
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(ChatStore::fileName)));
        EXPECT_EQ(services->chatStore()->outbox().directory().toStdString(),
                  QDir(folder).filePath(ChatStore::outboxFolderName).toStdString());
        // Nothing may appear in the default folder. Checking the given folder alone would not show
        // a second database there.
        EXPECT_FALSE(QFile::exists(QDir(ChatStore::defaultDirectory()).filePath(ChatStore::fileName)));
    }
}

// A session restored at once needs the sign-in page only after a sign-out: it is not
// built while the main view is what shows.
TEST_F(AppServicesTest, ARestoredSessionLeavesTheSignInPageUnbuilt)
{
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    // The first run ends here with its session still stored. The keychain and the preferences
    // belong to the fixture, so the next build() restores it.
    services.reset();

    MainState state;
    build([&state](AppServices::Options& o) { o.neighbours.mainState = std::make_unique<MainStateLink>(state); });
    RootView view(RootWiring::services(*services, state));
    services->beginStart();
    // An empty job used as a fence: when it has run, the session read queued before it has run
    // too, and start() finds the answer ready.
    KeychainQueue::start([] {}).get();
    runTask(services->start());
    ASSERT_TRUE(eventually([&] { return view.page() == RootPage::main; }));
    // Two more turns, so that a sign-in page built later from the event loop would be seen by the
    // search below.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.findChild<LoginView*>(), nullptr);

    runTask(services->signOut());
    EXPECT_EQ(view.page(), RootPage::signIn);
    EXPECT_NE(view.findChild<LoginView*>(), nullptr);
}

// The database opens before the keychain answers about the stored session: the
// waiting page shows until the answer, and the sign-in page is built only when it
// brings no session.
TEST_F(AppServicesTest, TheSignInPageWaitsForTheKeychainsAnswerWhenTheDatabaseOpensFirst)
{
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "a stored session" : "no stored session");
        services.reset();
        if (stored) {
            build();
            startSignedOut();
            ASSERT_TRUE(signIn());
            services.reset();
        }
        MainState state;
        build([&state](AppServices::Options& o) { o.neighbours.mainState = std::make_unique<MainStateLink>(state); });
        RootView view(RootWiring::services(*services, state));
        std::vector<RootPage> shown;
        // The page shown at construction comes before this connection and is not recorded. The
        // list holds the changes alone.
        QObject::connect(&view, &RootView::pageChanged, &view, [&](RootPage page) { shown.push_back(page); });

        // The keychain thread is held, so the session's read waits behind it.
        std::promise<void> answer;
        // Let go also when an assertion leaves early.
        std::unique_ptr<std::promise<void>, void (*)(std::promise<void>*)> release(
            &answer, [](std::promise<void>* held) { held->set_value(); });
        // Blocks the keychain's thread until the promise is set. It has to be queued before
        // beginStart(), or the session's read would get ahead of it.
        KeychainQueue::start([held = answer.get_future().share()] { held.wait(); });
        services->beginStart();
        // Ends although the keychain is still held, so start() waits for the database and not for
        // the stored session.
        runTask(services->start());
        ASSERT_TRUE(services->isOpen());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(services->auth().status(), AuthSession::Status::unknown);
        EXPECT_EQ(view.page(), RootPage::waiting);
        EXPECT_EQ(view.findChild<LoginView*>(), nullptr) << "built before the keychain answered";
        EXPECT_EQ(view.findChild<KitSpinner*>(), nullptr) << "the waiting page's spinner made before it showed";
        view.show();
        // The spinner is made as the page is shown. Just before view.show() it did not exist, and
        // now it is there, visible and turning.
        const KitSpinner* busy = view.findChild<KitSpinner*>();
        ASSERT_TRUE(busy);
        EXPECT_TRUE(busy->isVisible()) << "the spinner is not in the page's first frame";
        EXPECT_TRUE(busy->isSpinning());

        // Frees the keychain's thread, and the read waiting behind it can answer.
        release.reset();
        const RootPage expected = stored ? RootPage::main : RootPage::signIn;
        ASSERT_TRUE(eventually([&] { return view.page() == expected; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(view.findChild<LoginView*>() != nullptr, !stored);
        // One change in all. With a stored session the view goes straight from waiting to main and
        // does not pass through the sign-in page.
        EXPECT_EQ(shown, std::vector<RootPage>{expected});
    }
}

TEST_F(AppServicesTest, ClientIdentityReachesTheServerOnEveryRequestAndTheSocket)
{
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    const QJsonArray logins = server.requests(QStringLiteral("/api/auth/login"));
    ASSERT_FALSE(logins.isEmpty());
    // The login is the request looked at, so the client's identity is already sent before there is
    // an account.
    const QString agent = logins[0].toObject()["headers"].toObject()["user-agent"].toString();
    EXPECT_TRUE(agent.startsWith(QStringLiteral("QELT-Linux/2.4.1 (310; Linux "))) << agent.toStdString();
    ASSERT_TRUE(eventually([&] { return serverSockets() == 1; }));
    // The socket carries the identity in its auth object, which the test server keeps for each
    // connection. The version and the build are the ones set in build().
    const QJsonObject auth = server.control("GET", QStringLiteral("/__test/sockets"))["sockets"].toArray()[0]
                                 .toObject()["auth"].toObject();
    EXPECT_EQ(auth["client"].toObject()["platform"].toString(), QStringLiteral("macos"));
    EXPECT_EQ(auth["client"].toObject()["version"].toString(), QStringLiteral("2.4.1"));
    EXPECT_EQ(auth["client"].toObject()["build"].toString(), QStringLiteral("310"));
}

TEST_F(AppServicesTest, SignInSwitchesTheServicesOnAndConnectsTheSocket)
{
    build();
    startSignedOut();
    // Taken after the signed-out start, because that start also writes lines as it switches the
    // services off.
    const auto from = journal->size();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return journal->contains("chatList.warmInbox"); }));
    const QStringList effects = since(from);
    // chatList.start runs in its own task; the rest keep the handler's order.
    EXPECT_TRUE(effects.contains("voice.setAccount u1")) << effects.join(", ").toStdString();
    EXPECT_LT(effects.indexOf("voice.setAccount u1"), effects.indexOf("discovery.refreshSoon"));
    EXPECT_LT(effects.indexOf("discovery.refreshSoon"), effects.indexOf("community.start"));
    EXPECT_LT(effects.indexOf("chatList.start"), effects.indexOf("chatList.warmInbox"));
    // Remote notifications are asked for after the services, once.
    EXPECT_LT(effects.indexOf("community.start"), effects.indexOf("notifier.register"));
    // Remote notifications may be asked for by more than one part of the sign-in, and the journal
    // has to show a single request.
    EXPECT_EQ(effects.count("notifier.register"), 1);
    EXPECT_TRUE(effects.contains("runtime.setAccount u1"));
    EXPECT_TRUE(eventually([&] { return journal->contains("runtime.reportClientVersion"); }));
    EXPECT_TRUE(services->connectivity().socketExpected());
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
    EXPECT_EQ(serverSockets(), 1);
    EXPECT_FALSE(services->realtimeProblem());
}

TEST_F(AppServicesTest, SignOutResetsTheServicesAndTheMainWindowStateWithNoWindow)
{
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
    // A count and an active call give the sign-out something to undo, the badge that goes back to
    // 0 and the call that has to be left.
    chatList->publish(3);
    calls->active = true;
    const auto from = journal->size();
    runTask(services->signOut());
    ASSERT_EQ(services->auth().status(), AuthSession::Status::unauthenticated);
    const QStringList effects = since(from);
    for (const char* expected : {"gifs.invalidate", "calls.leaveAll", "calls.closeAll", "voice.setAccount none",
                                 "chatList.reset", "community.reset",
                                 "mainState.reset", "badge 0", "safety.wipe", "runtime.setAccount none"})
        EXPECT_TRUE(effects.contains(expected)) << expected << " in " << effects.join(", ").toStdString();
    // The call is left before its windows are closed.
    EXPECT_LT(effects.indexOf("calls.leaveAll"), effects.indexOf("calls.closeAll"));
    EXPECT_EQ(effects.count("notifier.unregister"), 1);
    EXPECT_FALSE(services->connectivity().socketExpected());
    EXPECT_FALSE(services->socket().isConnected());
    // The server learns of the closed connection in its own time, so its count is waited for,
    // while the client's side is checked at once.
    EXPECT_TRUE(eventually([&] { return serverSockets() == 0; }));
}

// The one sign-out's steps, in order: the account's list and scope end, then the calls and
// the services that follow the account, the
// device is unregistered while the tokens are still stored, the tokens go, the account's
// copy is wiped, and only then is the session signed out.
TEST_F(AppServicesTest, TheSignOutEndsTheAccountThenUnregistersThenForgetsTheTokensThenWipes)
{
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    calls->active = true;
    // Added to a step's line at the moment it runs, so the exact list at the end also shows
    // whether the tokens were still stored then.
    const auto tokensNow = [&] {
        return services->tokens().accessToken() ? QStringLiteral(" with tokens") : QStringLiteral(" without tokens");
    };
    // The unregistering request needs the tokens, so this line is expected to end in " with
    // tokens", and the wipe's in " without tokens".
    notifier->unregistering = [&]() -> QCoro::Task<void> {
        *journal << QStringLiteral("unregistered") + tokensNow();
        co_return;
    };
    QObject::connect(services.get(), &AppServices::wipingLocalData, services.get(),
                     [&] { *journal << QStringLiteral("wiping") + tokensNow(); });
    QObject::connect(&services->auth(), &AuthSession::statusChanged, services.get(), [&](AuthSession::Status status) {
        if (status == AuthSession::Status::unauthenticated)
            *journal << QStringLiteral("signed out");
    });
    const auto from = journal->size();
    runTask(services->signOut());
    QStringList steps;
    // Both forms of a token-dependent step are let through. A step that runs with the wrong token
    // state then shows up as a different line instead of being filtered away.
    for (const QString& step : since(from))
        if (QStringList{"calls.leaveAll", "chatList.reset", "community.reset", "unregistered with tokens",
                        "unregistered without tokens", "wiping with tokens", "wiping without tokens", "safety.wipe",
                        "signed out"}
                .contains(step))
            steps << step;
    EXPECT_EQ(steps, (QStringList{"chatList.reset", "calls.leaveAll", "community.reset", "unregistered with tokens",
                                  "wiping without tokens", "safety.wipe", "signed out"}));
}

// "Выйти" pressed twice, or the rules gate's while the hub's runs: one sign-out, and the
// second ends only once the first has.
TEST_F(AppServicesTest, ASecondSignOutWhileOneRunsIsTheSameSignOut)
{
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    bool release = false;
    notifier->unregistering = [&]() -> QCoro::Task<void> {
        // Asks a plain flag every 5 ms, which keeps the first sign-out suspended inside the
        // unregistering until the test lets it go.
        while (!release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    };
    const auto from = journal->size();
    auto first = services->signOut();
    // The second sign-out is to begin while the first is in the middle, so the test waits until
    // the first has reached the notifier.
    ASSERT_TRUE(eventually([&] { return since(from).contains("notifier.unregister"); }));
    bool secondEnded = false;
    // The pointers are parameters, not captures: parameters are copied into the coroutine's frame,
    // while the captures of this temporary lambda would be gone after the first suspension.
    auto second = [](AppServices* services, bool* ended) -> QCoro::Task<void> {
        co_await services->signOut();
        *ended = true;
    }(services.get(), &secondEnded);
    QCoreApplication::processEvents();
    EXPECT_FALSE(secondEnded) << "the second sign-out ended before the first";
    release = true;
    // The second is run to its end first. As it waits for the sign-out they share, the status must
    // already be signed out when it returns.
    runTask(std::move(second));
    EXPECT_EQ(services->auth().status(), AuthSession::Status::unauthenticated);
    runTask(std::move(first));
    const QStringList effects = since(from);
    EXPECT_EQ(effects.count("notifier.unregister"), 1);
    EXPECT_EQ(effects.count("safety.wipe"), 1);
    EXPECT_EQ(effects.count("community.reset"), 1);

    // Over: the next sign-in's sign-out runs again.
    ASSERT_TRUE(signIn());
    const auto next = journal->size();
    // The shared sign-out is forgotten once it is over. If it were kept, this call would return at
    // once and unregister nothing.
    runTask(services->signOut());
    EXPECT_EQ(since(next).count("notifier.unregister"), 1);
    EXPECT_EQ(services->auth().status(), AuthSession::Status::unauthenticated);
}

// The server ends the sign-in (refresh refused): the account takes the sign-out's first
// step exactly as the user's sign-out does, before the tokens go, and nothing is
// unregistered or wiped.
TEST_F(AppServicesTest, ASignInTheServerEndsTakesTheSignOutsPath)
{
    build();
    startSignedOut();
    // Runs one way of ending an account and returns the journal's lines from it. The runtime
    // client's lines are left out of the comparison.
    const auto firstStep = [&](std::function<void()> end) {
        const auto from = journal->size();
        end();
        EXPECT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
        QStringList steps = since(from);
        steps.removeIf([](const QString& step) { return step.startsWith(QLatin1String("runtime.")); });
        return steps;
    };
    ASSERT_TRUE(signIn());
    const QStringList byTheUser = firstStep([&] { runTask(services->signOut()); });
    ASSERT_TRUE(signIn());
    // Stays empty unless accountEnding is sent, so the check below proves both that the signal
    // came and that the tokens were still stored at that moment.
    std::optional<bool> tokensAtTheEnd;
    QObject::connect(services.get(), &AppServices::accountEnding, services.get(),
                     [&] { tokensAtTheEnd = services->tokens().accessToken().has_value(); });
    const QStringList byTheServer = firstStep([&] {
        // The refresh token is revoked first and the access tokens expire after it. The next
        // request is then refused, and the attempt to renew the token is refused as well, which
        // ends the sign-in.
        server.control("POST", QStringLiteral("/__test/revoke-refresh"),
                       QJsonObject{{QStringLiteral("token"), *services->tokens().refreshToken()}});
        server.expireTokensOf(QStringLiteral("u1"));
        try {
            // This request is expected to fail, and how it fails is not checked. It serves to make
            // the client discover that its sign-in is over.
            runTask(services->api().get(QStringLiteral("/users/me")));
        } catch (...) {
        }
    });
    EXPECT_EQ(tokensAtTheEnd, std::optional<bool>(true)) << "the account ended after its tokens had gone";
    // The user's own sign-out serves as the measure. What the server's ending must do is that list
    // without the unregistering and the wipe, in the same order.
    QStringList expected = byTheUser;
    expected.removeAll(QStringLiteral("notifier.unregister"));
    expected.removeAll(QStringLiteral("safety.wipe"));
    EXPECT_EQ(byTheServer, expected);
    EXPECT_FALSE(byTheServer.contains("safety.wipe"));
    EXPECT_EQ(services->auth().endNotice(), std::optional<SessionEnd>(SessionEnd::expired));
}

// A deleted account ends as the session tells it, and its copy goes from this computer.
TEST_F(AppServicesTest, ADeletedAccountEndsAndIsWiped)
{
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    const auto from = journal->size();
    const AuthSession::DeleteAccountOutcome outcome = runTask(services->deleteAccount());
    EXPECT_EQ(outcome, AuthSession::DeleteAccountOutcome::deleted());
    EXPECT_EQ(services->auth().status(), AuthSession::Status::unauthenticated);
    // The scope ends here as it does at a sign-out, although the request was to delete the
    // account.
    EXPECT_EQ(services->accountScope(), nullptr);
    const QStringList effects = since(from);
    EXPECT_EQ(effects.count("community.reset"), 1);
    EXPECT_EQ(effects.count("safety.wipe"), 1);
}

TEST_F(AppServicesTest, AListenedVoiceMessageIsMarkedOnlyForTheSignedInAccount)
{
    build();
    startSignedOut();
    const QString path = QStringLiteral("/api/chats/c1/messages/%1/listened");
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(*voiceListened);
    // A copy of the handler the container gave to the player, so it can be called whatever becomes
    // of the slot later.
    const auto listened = *voiceListened;
    struct Case {
        const char* name;
        const char* account;
        const char* message;
    };
    // The other account's mark goes first. When v1 has reached the server, a request for v2 would
    // have been sent before it, so its absence is not just a matter of having looked too early.
    for (const Case& c : {Case{"another account", "u2", "v2"}, Case{"the signed-in account", "u1", "v1"}}) {
        SCOPED_TRACE(c.name);
        listened({QString::fromLatin1(c.account), QStringLiteral("c1"), QString::fromLatin1(c.message), QString()});
    }
    ASSERT_TRUE(eventually([&] { return !server.requests(path.arg("v1")).isEmpty(); }));
    EXPECT_EQ(server.requests(path.arg("v1"))[0].toObject()["method"].toString(), QStringLiteral("POST"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests(path.arg("v2")).isEmpty());
    // A mark heard only after the account has signed out stays unsent.
    runTask(services->signOut());
    // Called as u1, the account that has just left. Comparing the id with a remembered one would
    // let it through, so the container has to look at who is signed in now.
    listened({QStringLiteral("u1"), QStringLiteral("c1"), QStringLiteral("after"), QString()});
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests(path.arg("after")).isEmpty());
}

TEST_F(AppServicesTest, TheSectionCountersAreRefreshedAfterTheThemeListAtSignIn)
{
    HeldThemes* themes = nullptr;
    build([&](AppServices::Options& o) {
        auto held = spy<HeldThemes>(journal);
        // Kept to release the fetch later, since the object itself moves into the options.
        themes = held.get();
        o.neighbours.themeAPI = std::move(held);
    });
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return journal->contains("themes.fetch"); }));
    const QString counters = QStringLiteral("/api/reads/unread");
    // Held while the list is on its way.
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
    // The connected socket shows that the sign-in has moved on, and the counters are still not
    // asked for because the theme list has not come.
    EXPECT_TRUE(server.requests(counters).isEmpty());
    themes->release.finish();
    EXPECT_TRUE(eventually([&] { return !server.requests(counters).isEmpty(); }));
}

TEST_F(AppServicesTest, TheServersThemeEventsReachTheThemeController)
{
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
    const ThemeController& theme = services->theme();
    const int before = theme.themeListRevision();
    // An unrelated event goes first. The revision is expected to grow by one for the updated theme
    // and by one more for the deleted one.
    server.emitEvent(QStringLiteral("chat:updated"), {QJsonObject{{"id", "c1"}}});
    server.emitEvent(QStringLiteral("theme:updated"), {QJsonObject{{"id", "t1"}, {"name", "Небо"}}});
    ASSERT_TRUE(eventually([&] { return theme.themeListRevision() == before + 1; }));
    server.emitEvent(QStringLiteral("theme:deleted"), {QJsonObject{{"id", "t1"}}});
    ASSERT_TRUE(eventually([&] { return theme.themeListRevision() == before + 2; }));
}

TEST_F(AppServicesTest, WithoutStandInsItReportsTheClientVersionAndKeepsItsOwnGifCache)
{
    build([](AppServices::Options& options) {
        // Resetting the spies that build() put in makes the container create its own services, so
        // here the version report goes to the test server.
        options.neighbours.runtime.reset();
        options.neighbours.gifCache.reset();
    });
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return !server.requests(QStringLiteral("/api/app/client-version")).isEmpty(); }));
    ChatGIFMedia116& gifs = services->gifMedia();
    EXPECT_EQ(&services->gifMedia(), &gifs);
    // Taken while signed in. The same session is asked about again after the sign-out, when the
    // cache, which itself lives on, must no longer accept it.
    const APIRequestSession session = services->api().requestSession();
    EXPECT_TRUE(gifs.current(session));
    runTask(services->signOut());
    EXPECT_FALSE(gifs.current(session));
}

// The container's road of public pictures is found by what it is, whatever else of that
// name the container holds.
TEST_F(AppServicesTest, ThePublicPicturesLoaderIsOneAndNoOtherChildIsTakenForIt)
{
    build();
    // A decoy with the same object name directly under the container. A lookup by name alone could
    // return it.
    auto* other = new QObject(services.get());
    other->setObjectName(QStringLiteral("publicImages"));
    PublicImageLoader& loader = publicImages(*services);
    EXPECT_EQ(&publicImages(*services), &loader);
    ASSERT_TRUE(loader.parent());
    // The loader sits under a holder of its own, and that holder is the container's child. The
    // loader therefore still goes with the container.
    EXPECT_NE(loader.parent(), other);
    EXPECT_EQ(loader.parent()->parent(), services.get());
    EXPECT_TRUE(qobject_cast<PublicImageLoader*>(&loader));
}

// Leaving the front writes the remembered ratios out at once, not after their delay;
// coming to the front writes nothing.
TEST_F(AppServicesTest, LeavingTheFrontWritesThePicturesRatiosOut)
{
    build();
    publicImages(*services);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ratios.txt"));
    // With a delay of an hour the store's own timer cannot write the file during the test, so
    // whatever appears comes from leaving the front.
    MediaRatioStore ratios(path, MediaRatioStore::defaultMaxEntries, std::chrono::hours(1));
    installImagePipeline(*services, ratios);
    ratios.set(1.5, QStringLiteral("https://qelt.example/a.jpg"));

    // The application's signal is emitted by hand. The 100 ms afterwards give a write the time to
    // show before the test says there was none.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QTest::qWait(100);
    EXPECT_FALSE(QFile::exists(path));

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }, 5000));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One line per picture: the ratio with four decimals, a tab and the address, so 1.5 is written
    // as 1.5000.
    EXPECT_EQ(file.readAll(), QByteArray("1.5000\thttps://qelt.example/a.jpg\n"));
    // Dropped here while `ratios` is still alive. The fixture would free the container only after
    // the test's locals have gone.
    services.reset();
}

// Media files that answer every address with one file, once released.
struct HeldMediaFiles final : MediaFiles {
    QString path;
    int asked = 0;
    QTimer gate;

    HeldMediaFiles()
    {
        gate.setSingleShot(true);
        // The hour stands for a fetch that does not end by itself. release() starts the timer
        // again with no delay, and the coroutines waiting for it resume on the loop's next turn.
        gate.start(std::chrono::hours(1));
    }
    void release() { gate.start(0); }

    std::optional<QUrl> address(const QString& text) const override
    {
        return MediaAddress::resolve(text, QUrl(QStringLiteral("https://qelt.example")), {});
    }
    QCoro::Task<QString> file(QUrl) override
    {
        // Counted before the wait, so a test can see how many fetches are held at the gate.
        ++asked;
        co_await qCoro(gate).waitForTimeout();
        co_return QString(path);
    }
    QCoro::Task<std::optional<QString>> cachedFile(QUrl) override { co_return std::nullopt; }
    QCoro::Task<QImage> image(QUrl, int) override { co_return QImage(); }
    QCoro::Task<QImage> localImage(QString, int) override { co_return QImage(); }
    QCoro::Task<bool> store(QString, QUrl) override { co_return false; }
    void prefetch(QUrl) override {}
};

// A save, a copy into Downloads and a file opened, each still fetching when its account
// signs out, write and open nothing once the file comes; the next account's save writes.
TEST_F(AppServicesTest, TheMediaActionsOfAnAccountThatSignedOutWriteNothing)
{
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    HeldMediaFiles files;
    files.path = home.path() + QStringLiteral("/fetched.pdf");
    {
        QFile fetched(files.path);
        ASSERT_TRUE(fetched.open(QIODevice::WriteOnly));
        fetched.write("the file");
    }
    const QString chosen = home.path() + QStringLiteral("/saved.pdf");
    const QString downloadsFolder = home.path() + QStringLiteral("/Downloads");
    const QString receivedFolder = home.path() + QStringLiteral("/received");
    QStringList shown;
    MediaDownloads::Hooks downloadHooks;
    downloadHooks.ask = [chosen](QPointer<QWidget>, QString) -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(chosen);
    };
    downloadHooks.reveal = [&shown](QString file) -> QCoro::Task<bool> {
        shown << file;
        co_return true;
    };
    downloadHooks.downloadsFolder = downloadsFolder;
    MediaDownloads downloads(files, nullptr, downloadHooks, QTimeZone::utc());
    AttachmentFileOpener::Hooks openerHooks;
    openerHooks.confirm = [](QString) -> QCoro::Task<bool> { co_return true; };
    openerHooks.launch = [&shown](const QUrl& file) {
        shown << file.toLocalFile();
        return true;
    };
    AttachmentFileOpener opener(files, openerHooks, receivedFolder);
    // Ties the two media helpers to the container's accounts. Without it they would know nothing
    // of a sign-out, as they were made from the media files alone.
    endMediaWithEachAccount(*services, nullptr, &downloads, &opener);

    ViewerItem item;
    item.id = QStringLiteral("/uploads/a.pdf");
    item.attachment.url = item.id;
    item.attachment.name = QStringLiteral("a.pdf");
    ChatMessage message;
    message.id = QStringLiteral("m1");
    item.message = message;
    auto saving = downloads.saveAs(item, {});
    auto copying = downloads.showInFolder(item);
    QStringList toasts;
    auto opening = opener.open(message, item.attachment, [&toasts](QString text) { toasts << text; });
    // The save, the copy and the opening have each asked for their file and are held at the gate,
    // so the sign-out below meets all three in the middle.
    ASSERT_TRUE(eventually([&] { return files.asked == 3; }));

    runTask(services->signOut());
    files.release();
    // The two downloads answer true and the opening answers false, though none of them has
    // written. The answers alone do not tell, which is why the folders, the opened files and the
    // toasts are checked.
    EXPECT_TRUE(runTask(std::move(saving)));
    EXPECT_TRUE(runTask(std::move(copying)));
    EXPECT_FALSE(runTask(std::move(opening)));
    EXPECT_FALSE(QFileInfo::exists(chosen));
    // Not even the folder may be made, so the account's end has to be noticed before the
    // destination is prepared.
    EXPECT_FALSE(QFileInfo::exists(downloadsFolder));
    EXPECT_FALSE(QFileInfo::exists(receivedFolder));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u", ").toStdString();
    EXPECT_TRUE(toasts.isEmpty());

    ASSERT_TRUE(signIn());
    files.release();
    // The same object works again for the next account. A sign-out ends the actions in progress
    // and does not switch the helper off.
    EXPECT_TRUE(runTask(downloads.saveAs(item, {})));
    EXPECT_TRUE(QFileInfo::exists(chosen));
}

TEST_F(AppServicesTest, TheBadgeFollowsNewCountsOnly)
{
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return journal->contains("chatList.warmInbox"); }));
    const auto from = journal->size();
    // Four announcements give two lines. A count of none writes nothing, not even a 0, the first 2
    // is written, the repeated 2 is dropped and 5 is written.
    chatList->publish(std::nullopt);
    chatList->publish(2);
    chatList->publish(2);
    chatList->publish(5);
    EXPECT_EQ(since(from), (QStringList{"badge 2", "badge 5"}));
}

TEST_F(AppServicesTest, ASecondStartWiresNothingTwice)
{
    build();
    startSignedOut();
    // A second start on a container that already runs. Had it connected anything again, the
    // sign-in that follows would write its lines twice.
    runTask(services->start());
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return journal->contains("chatList.warmInbox"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(journal->count("downloads.start"), 1);
    EXPECT_EQ(journal->count("chatList.start"), 1);
    EXPECT_EQ(journal->count("voice.setAccount u1"), 1);
    EXPECT_EQ(journal->count("runtime.setAccount u1"), 1);
}

TEST_F(AppServicesTest, AMissingTokenAtSignInIsReadAgainAndReportedWhenItStaysMissing)
{
    struct Case {
        const char* name;
        int missingReads; // before the token is found; more than the tries: never
        bool connects;
    };
    for (const Case& c : {Case{"found at once", 0, true}, Case{"found on the last try", 2, true},
                          Case{"never found", 99, false}}) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        // A variable of the round and not the case itself, because the test later sets it to 0 to
        // let the token be found.
        int missing = c.missingReads;
        build([&](AppServices::Options& o) {
            o.readAccessToken = [&]() -> QCoro::Task<std::optional<QString>> {
                ++reads;
                if (reads <= missing)
                    co_return std::nullopt;
                co_return keychain.read(QStringLiteral("access_token"));
            };
        });
        startSignedOut();
        ASSERT_TRUE(signIn());
        ASSERT_TRUE(eventually([&] { return services->socket().isConnected() || services->realtimeProblem(); }));
        EXPECT_EQ(services->socket().isConnected(), c.connects);
        EXPECT_EQ(bool(services->realtimeProblem()), !c.connects);
        // The last read is the one that finds the token, or the last allowed try. No missed reads
        // give 1, two give 3, and 99 is cut to tokenReadAttempts.
        EXPECT_EQ(reads, std::min(c.missingReads + 1, AppServices::tokenReadAttempts));
        if (!c.connects) {
            // Activation reads the token again instead of leaving the socket dead.
            reads = 0;
            missing = 0;
            services->setAppIsActive(true);
            services->didBecomeActive();
            ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
            EXPECT_FALSE(services->realtimeProblem());
        }
        // The keychain is shared by the rounds, so the account is signed out before the container
        // goes. Otherwise the next round would start with a stored session and startSignedOut()
        // would fail.
        runTask(services->signOut());
        services.reset();
    }
}

TEST_F(AppServicesTest, AFailedWipeIsTriedAgainReportedAndRepeatedAtTheNextSignIn)
{
    int clears = 0;
    bool clearWorks = false;
    build([&](AppServices::Options& o) {
        o.clearDatabase = [&](ChatStore&) -> QCoro::Task<bool> {
            ++clears;
            co_return clearWorks;
        };
    });
    startSignedOut();
    ASSERT_TRUE(signIn());
    runTask(services->signOut());
    // The sign-out uses up its tries and still ends with the user signed out; the failure is
    // reported through wipeProblem() instead of holding the sign-out back.
    EXPECT_EQ(clears, AppServices::wipeAttempts);
    ASSERT_TRUE(services->wipeProblem());

    clearWorks = true;
    const auto from = journal->size();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return journal->mid(from).contains("chatList.start"); }));
    // Exactly one more clearing, and it has run by the time the new list starts. The next
    // account's first load thus does not come before the old data is gone.
    EXPECT_EQ(clears, AppServices::wipeAttempts + 1);
    EXPECT_FALSE(services->wipeProblem());
}

TEST_F(AppServicesTest, AWipeThatFailsOnceIsTriedAgainAndNotReported)
{
    int clears = 0;
    build([&](AppServices::Options& o) {
        // Fails on the first call and works from the second on, so the count of 2 shows that the
        // tries stop at the first success.
        o.clearDatabase = [&](ChatStore&) -> QCoro::Task<bool> { co_return ++clears > 1; };
    });
    startSignedOut();
    ASSERT_TRUE(signIn());
    runTask(services->signOut());
    EXPECT_EQ(clears, 2);
    EXPECT_FALSE(services->wipeProblem());
}

// After "Выйти" nothing the account wrote or was sent can be read back from this
// computer's folders: not from the database's free pages or its log, not a picture
// waiting to be sent, a file opened from a chat or an exported chat.
TEST_F(AppServicesTest, AfterTheSignOutNoTextOrFileOfTheAccountIsLeftInItsFolders)
{
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    ChatStore* store = services->chatStore();
    ASSERT_NE(store, nullptr);
    ASSERT_FALSE(store->isInMemory());
    // The rows below are written straight into the store, so the store is first prepared for an
    // account.
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("alice"))));
    const QByteArray text("hello from alice ");
    for (int i = 0; i < 200; ++i) {
        ChatMessage m;
        m.id = QStringLiteral("m%1").arg(i);
        m.chatId = QStringLiteral("c1");
        m.senderId = QStringLiteral("alice");
        m.createdAt = *StoredTime::from1970(1'700'000'000 + i);
        m.status = ChatMessage::Status::sent;
        // The rows share one beginning, which is what the search looks for, and end in their
        // number, so that they differ from one another.
        m.text = QString::fromUtf8(text) + QString::number(i);
        runTask(store->messageRows().upsert(m));
    }
    const QByteArray picture = QByteArray("\x89PNG pasted by alice ").repeated(64);
    // Makes the folders on the way as well. The assertions inside end this lambda only, not the
    // test.
    const auto put = [&](const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put(tempMediaDirectory() + QStringLiteral("/pasted_1.png"), picture);
    put(tempMediaDirectory() + QStringLiteral("/5D1B/photo.png"), picture);
    put(AttachmentFileOpener::defaultFolder() + QStringLiteral("/0a1b2c/report.pdf"), picture);
    put(ChatExportFile::folder() + QStringLiteral("/chat.txt"), text + "0");
    // The files cover the places where an account leaves copies: pasted and nested temporary
    // media, a file opened from a chat, an exported chat and a crest.
    put(CrestImage::temporaryFolder() + QStringLiteral("/crest-1.jpg"), picture);
    const auto holding = [&](const QByteArray& needle) {
        QStringList found;
        // Hidden and system files are included, so the search also covers a database log or a file
        // in a hidden folder. It starts at the home folder and not at the known places.
        QDirIterator files(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                found << file.fileName().mid(home.path().size());
        }
        return found;
    };
    // Looked for before the sign-out as well. Without this the empty result afterwards could mean
    // that the text had not reached the disk at all.
    ASSERT_FALSE(holding(text).isEmpty());

    runTask(services->signOut());
    // Compared as one joined string, so a failure names the files that still hold the text.
    EXPECT_EQ(holding(text).join(u' ').toStdString(), "");
    EXPECT_EQ(holding(picture).join(u' ').toStdString(), "");
    EXPECT_FALSE(services->wipeProblem());
    // The folders themselves stay for the next account.
    EXPECT_TRUE(QFileInfo(tempMediaPath()).isDir());
}

TEST_F(AppServicesTest, AWipeThatIsNoLongerWantedTouchesNothing)
{
    int clears = 0;
    build([&](AppServices::Options& o) {
        o.clearDatabase = [&](ChatStore&) -> QCoro::Task<bool> {
            ++clears;
            co_return true;
        };
    });
    runTask(services->open());
    const auto from = journal->size();
    // The condition says no from the start. The wipe has to ask it before its first step, as
    // neither a clearing nor a line in the journal may follow.
    runTask(services->wipeLocalData([] { return false; }));
    EXPECT_EQ(clears, 0);
    EXPECT_TRUE(since(from).isEmpty());
}

TEST_F(AppServicesTest, ADatabaseThatCannotBeOpenedIsToldAndLeftAsItWas)
{
    // A file where the data folder should be: the database cannot be made there.
    const QString folder = home.dataHome() + QStringLiteral("/qelt");
    QDir().mkpath(home.dataHome());
    // A plain file with the name of the folder makes creating the folder fail without any change
    // of permissions.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("kept");
    blocker.close();

    build();
    startSignedOut();
    ASSERT_NE(services->chatStore(), nullptr);
    // The container still has a store, one kept in memory, so the rest of the program works
    // without asking whether a database exists.
    EXPECT_TRUE(services->chatStore()->isInMemory());
    ASSERT_TRUE(services->databaseProblem());
    EXPECT_TRUE(services->databaseProblem()->contains(QStringLiteral("до закрытия программы")));
    QFile again(folder);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The file in the way is left byte for byte; the container must not delete or replace it to
    // make room.
    EXPECT_EQ(again.readAll(), QByteArray("kept"));
    EXPECT_FALSE(services->chatStore()->outbox().directory().startsWith(QDir::tempPath() + QStringLiteral("/chat_outbox")));
    // The session still works on the stand-in.
    ASSERT_TRUE(signIn());
}

TEST_F(AppServicesTest, ARefusedOrUnreadableAddressIsShownInsteadOfStarting)
{
    // The first address can be parsed but is refused, the second is not an address at all. Both
    // have to end in a start problem.
    for (const char* address : {"http://example.com", "not an address"}) {
        SCOPED_TRACE(address);
        build([&](AppServices::Options& o) { o.apiBaseURL = QString::fromLatin1(address); });
        ASSERT_TRUE(services->startProblem());
        runTask(services->start());
        // Still unknown after start(), so the session was not even read. The server saw no request
        // either.
        EXPECT_EQ(services->auth().status(), AuthSession::Status::unknown);
        EXPECT_TRUE(server.requests().isEmpty());
        services.reset();
    }
}

// The refused address is quoted as written: markup in it is not rendered.
TEST_F(AppServicesTest, TheStartProblemShowsTheRefusedAddressAsWritten)
{
    MainState state;
    build([&state](AppServices::Options& o) {
        o.apiBaseURL = QStringLiteral("http://<b>example</b>.com");
        o.neighbours.mainState = std::make_unique<MainStateLink>(state);
    });
    ASSERT_TRUE(services->startProblem());
    RootView view(RootWiring::services(*services, state));
    ASSERT_EQ(view.page(), RootPage::startProblem);
    auto* page = view.findChild<QWidget*>(QStringLiteral("startProblemPage"));
    ASSERT_NE(page, nullptr);
    auto* label = page->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QStringLiteral("http://<b>example</b>.com"))) << label->text().toStdString();
    // The label must be plain text. With Qt's automatic detection the tags in the address could be
    // taken for markup and disappear from what the user reads.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(AppServicesTest, ActivationAndWakeWhileSignedOutLeaveTheSocketAndListAlone)
{
    build();
    startSignedOut();
    const auto from = journal->size();
    services->setAppIsActive(true);
    services->didBecomeActive();
    services->handleWake();
    QCoreApplication::processEvents();
    const QStringList effects = since(from);
    // The front and the features concern the program and not an account, so they are handled while
    // signed out. The list and the socket need an account and stay untouched.
    EXPECT_TRUE(effects.contains("downloads.foreground 1"));
    EXPECT_TRUE(effects.contains("runtime.refreshFeatures"));
    EXPECT_FALSE(effects.contains("chatList.refresh"));
    EXPECT_FALSE(effects.contains("chatList.warmInbox"));
    EXPECT_EQ(serverSockets(), 0);

    services->didResignActive();
    EXPECT_FALSE(services->appIsActive());
    // Resigning ends with the downloads being told that the window is in the background, which is
    // why the journal's last line is enough.
    EXPECT_EQ(journal->last(), QStringLiteral("downloads.foreground 0"));
}

TEST_F(AppServicesTest, WakeWhileSignedInRefreshesTheList)
{
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
    const auto from = journal->size();
    services->handleWake();
    // The refresh is looked for in the journal from the wake on, so one made during the sign-in
    // cannot satisfy it.
    EXPECT_TRUE(eventually([&] { return journal->mid(from).contains("chatList.refresh"); }));
}

TEST_F(AppServicesTest, TheRootViewShowsTheLoginViewSignedOutAndTheMainViewSignedIn)
{
    MainState state;
    build([&state](AppServices::Options& o) { o.neighbours.mainState = std::make_unique<MainStateLink>(state); });
    RootView view(RootWiring::services(*services, state));
    EXPECT_EQ(view.page(), RootPage::waiting);
    startSignedOut();
    ASSERT_EQ(view.page(), RootPage::signIn);
    auto* login = view.findChild<LoginView*>();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(view.findChild<MainView*>(), nullptr);
    PasswordLoginForm* form = login->passwordForm();
    ASSERT_NE(form, nullptr);

    form->identifier()->setText(QStringLiteral("alice"));
    form->password()->setText(QStringLiteral("wrong-password"));
    form->submit();
    // Both conditions are needed: the error tells that the attempt was refused, and the end of
    // loading that the form may be sent again.
    ASSERT_TRUE(eventually([&] { return !services->auth().loading() && services->auth().error().has_value(); }));
    EXPECT_EQ(view.page(), RootPage::signIn);

    form->password()->setText(QStringLiteral("alice-password"));
    form->submit();
    // Watched from before the page changes, since the old sign-in view may be deleted at any turn
    // of the loop after that.
    const QPointer<LoginView> signedInFrom(login);
    ASSERT_TRUE(eventually([&] { return view.page() == RootPage::main; }));
    auto* main = view.findChild<MainView*>();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisibleTo(&view));
    EXPECT_FALSE(signedInFrom && signedInFrom->isVisibleTo(&view));

    // The container's reset reaches the window's state on sign-out; the form is empty again.
    state.setSection(MainState::Section::settings);
    runTask(services->signOut());
    EXPECT_EQ(view.page(), RootPage::signIn);
    EXPECT_EQ(state.section(), MainState::Section::chats);
    // The new page, not the one signed in from, which may still wait for its deletion.
    login = nullptr;
    for (LoginView* candidate : view.findChildren<LoginView*>()) {
        if (candidate != signedInFrom.data())
            login = candidate;
    }
    ASSERT_NE(login, nullptr);
    ASSERT_NE(login->passwordForm(), nullptr);
    EXPECT_TRUE(login->passwordForm()->password()->text().isEmpty());
}

// The window shows with its first page: the sign-in at once, the main page once its
// list holds the chats; each waiter runs once.
TEST_F(AppServicesTest, TheFirstPageIsReadyWithTheSignInOrWithTheChatListsChats)
{
    MainState state;
    build([&state](AppServices::Options& o) { o.neighbours.mainState = std::make_unique<MainStateLink>(state); });
    RootView view(RootWiring::services(*services, state));
    int signInReady = 0;
    // With an hour as the longest wait the time limit cannot run the waiter, so it is the page
    // itself that does.
    view.whenPageReady(std::chrono::hours(1), [&] { ++signInReady; });
    QCoreApplication::processEvents();
    EXPECT_EQ(signInReady, 0) << "nothing to show on the waiting page";
    startSignedOut();
    ASSERT_EQ(view.page(), RootPage::signIn);
    EXPECT_EQ(signInReady, 1);

    int mainReady = 0;
    std::optional<bool> loadedAtMain;
    bool loadedWhenReady = false;
    // Connected before the sign-in and acting only on the first main page, so the waiter is
    // registered in the very moment the page appears, when the list is still empty.
    QObject::connect(&view, &RootView::pageChanged, &view, [&](RootPage page) {
        if (page != RootPage::main || loadedAtMain)
            return;
        loadedAtMain = services->chatList()->chatsLoaded();
        view.whenPageReady(std::chrono::hours(1), [&] {
            ++mainReady;
            loadedWhenReady = services->chatList() && services->chatList()->chatsLoaded();
        });
    });
    // Read by the fixture's factory when the list is made, and therefore set before the sign-in.
    listsLoaded = false;
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return view.page() == RootPage::main; }));
    ASSERT_TRUE(loadedAtMain.has_value());
    EXPECT_FALSE(*loadedAtMain);
    QCoreApplication::processEvents();
    EXPECT_EQ(mainReady, 0) << "the main page has no chats yet";
    // A change is announced while `loaded` is still false. The waiter must look at the list's
    // state and not take any signal for the arrival of the chats.
    chatList->publish(std::nullopt);
    EXPECT_EQ(mainReady, 0) << "a change that brings no chats";
    chatList->loaded = true;
    chatList->publish(std::nullopt);
    EXPECT_EQ(mainReady, 1);
    EXPECT_TRUE(loadedWhenReady);
    runTask(services->signOut());
    QCoreApplication::processEvents();
    // Neither the sign-out nor the sign-in page that comes back runs a waiter again.
    EXPECT_EQ(mainReady, 1);
    EXPECT_EQ(signInReady, 1);
}

// The main page of a signed-in start is put together once, for the width the window gives
// it: in a wide window, as the list beside the chat, not as the list alone first and then
// moved beside the chat a moment later.
TEST_F(AppServicesTest, TheMainPageIsBuiltOnceForTheWidthOfTheWindowItShowsIn)
{
    MainState state;
    build([&state](AppServices::Options& o) { o.neighbours.mainState = std::make_unique<MainStateLink>(state); });
    // As the application's window holds it.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new RootView(RootWiring::services(*services, state), &window);
    column->addWidget(view);
    // The size is set before the sign-in, as the main view chooses its layout by the width it is
    // given when it is made.
    window.resize(MainWindow::kDefaultSize);
    // What the main view puts into itself, from its making on.
    struct Added final : QObject {
        std::vector<QPointer<QObject>> widgets;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Qt sends ChildAdded while the child may still be under construction, so only
            // isWidgetType() is asked of it here, and what it really is gets compared later.
            if (event->type() == QEvent::ChildAdded && qobject_cast<MainView*>(watched))
                if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
                    widgets.emplace_back(child);
            return false;
        }
    } added;
    // Installed on the application, because the main view does not exist yet and what it adds from
    // its construction on has to be seen.
    QCoreApplication::instance()->installEventFilter(&added);
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return view->page() == RootPage::main; }));
    auto* main = view->findChild<MainView*>();
    ASSERT_NE(main, nullptr);
    const SectionRail* rail = main->rail();
    window.show();
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&added);
    ASSERT_TRUE(main->isVisible());
    ASSERT_NE(main->splitter(), nullptr);
    // Its rail and the divider beside it, then the content: the split, in it the list.
    std::vector<QObject*> content;
    for (const QPointer<QObject>& widget : added.widgets)
        if (widget != rail && widget->objectName() != u"railDivider")
            content.push_back(widget.data());
    // Exactly one widget besides the rail and its divider. Had the list been built alone first and
    // moved later, it would have been added to the main view as well and the count would be 2.
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content.front(), main->splitter());
    EXPECT_EQ(main->chatList()->parentWidget(), main->splitter());
    EXPECT_GE(main->chatList()->width(), MainView::kListMin);
}

// A sign-in that is not read in time shows the waiting page after the longest wait.
TEST_F(AppServicesTest, TheFirstPageIsReadyAfterTheLongestWaitWhileStillWaiting)
{
    MainState state;
    build([&state](AppServices::Options& o) { o.neighbours.mainState = std::make_unique<MainStateLink>(state); });
    RootView view(RootWiring::services(*services, state));
    int ready = 0;
    // A wait of zero runs out at the loop's next turn, so the waiter runs while the page is still
    // the waiting one.
    view.whenPageReady(std::chrono::milliseconds(0), [&] { ++ready; });
    ASSERT_TRUE(eventually([&] { return ready > 0; }));
    EXPECT_EQ(view.page(), RootPage::waiting);
    startSignedOut();
    // The sign-in page appears later, but the waiter was already used up by the time limit.
    EXPECT_EQ(ready, 1);
}

// The rail's avatar opens the own profile; a photo changed there shows in the rail.
TEST_F(AppServicesTest, TheRailOpensTheProfileWhoseNewPhotoShowsInTheRail)
{
    MainState state;
    build([&state](AppServices::Options& o) { o.neighbours.mainState = std::make_unique<MainStateLink>(state); });
    RootView view(RootWiring::services(*services, state));
    view.resize(900, 700);
    view.show();
    ProfileRouter& router = services->profileRouter();
    // The context is made through a lambda when the sheet needs it, because at this point nobody
    // is signed in yet.
    MyProfileSheetHost host(view, router, [&] { return ProfileWiring::context(*services, state); });
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return view.page() == RootPage::main; }));
    auto* main = view.findChild<MainView*>();
    ASSERT_NE(main, nullptr);
    QAbstractButton* avatar = main->rail()->avatarButton();
    EXPECT_TRUE(avatar->isEnabled());
    EXPECT_EQ(avatar->toolTip(), QStringLiteral("Профиль"));
    // Looks the avatar up again at each call, since the rail may have replaced it. Both an avatar
    // without a photo and no avatar at all read as none.
    const auto railPhoto = [&] {
        auto* shown = avatar->findChild<UserAvatar*>();
        return shown ? shown->input().url : std::nullopt;
    };
    EXPECT_EQ(railPhoto(), std::nullopt);

    avatar->click();
    ASSERT_TRUE(host.sheet());
    MyProfileView* page = host.sheet()->root();
    EXPECT_EQ(page->loginLabel()->text(), QStringLiteral("@alice"));

    const QString picture = home.path() + QStringLiteral("/face.png");
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    ASSERT_TRUE(image.save(picture, "PNG"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(picture)});
    // The drop is handed to the page directly, with the picture as a file address, so no drag has
    // to be simulated. It leads to the same cropping step that is confirmed below.
    page->handleDrop(data);
    ASSERT_TRUE(eventually([&] { return page->cropSheet() != nullptr; }));
    page->cropSheet()->doneButton()->click();
    ASSERT_TRUE(eventually([&] { return page->toast()->message() == QStringLiteral("Фото профиля обновлено"); }));
    ASSERT_TRUE(railPhoto());
    // The address comes from the server's answer to the upload, so the rail shows the stored
    // picture and not the local file.
    EXPECT_TRUE(railPhoto()->startsWith(QStringLiteral("/uploads/avatars/u1-")));
    EXPECT_EQ(page->picker()->avatar()->input().url, railPhoto());

    // "Фамилии и древо" leaves the sheet for the main window's section.
    page->rows()[2]->click();
    // The row leads out of the profile: the sheet closes and the main window changes its section.
    EXPECT_FALSE(router.isOpen());
    EXPECT_EQ(state.section(), MainState::Section::families);
}

// "Семья и родные" opens the relatives page of the user's own person over the account's tree.
TEST_F(AppServicesTest, TheProfilesFamilyRowOpensTheRelativesPageOfTheOwnPerson)
{
    MainState state;
    build([&state](AppServices::Options& o) { o.neighbours.mainState = std::make_unique<MainStateLink>(state); });
    RootView view(RootWiring::services(*services, state));
    view.resize(900, 700);
    view.show();
    ProfileRouter& router = services->profileRouter();
    MyProfileSheetHost host(view, router, [&] { return ProfileWiring::context(*services, state); });
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return view.page() == RootPage::main; }));
    router.setOpen(true);
    ASSERT_TRUE(host.sheet());
    // Opened from the sheet itself and not by a click on the row, so this test is about the page
    // and not about the row's place in the list.
    host.sheet()->open(ProfileScreen::relatives);
    auto* page = qobject_cast<ProfileRelativesPage*>(host.sheet()->currentPage());
    ASSERT_TRUE(page);
    auto* relatives = qobject_cast<RelativesTreeView*>(page->stack()->page());
    ASSERT_TRUE(relatives);
    EXPECT_EQ(relatives->shows(), RelativesTreeView::Shows::person);
    EXPECT_TRUE(relatives->focus()->isEgo);
    EXPECT_EQ(relatives->title(), QStringLiteral("Моя семья"));
    EXPECT_TRUE(relatives->button(QStringLiteral("Добавить отца")));
    // No close of the page's own: Escape is the sheet's back, to the profile.
    EXPECT_EQ(relatives->scaffold()->closeButton(), nullptr);
    // Sent to the sheet and not to the page. It has to go one step back, leaving the sheet and the
    // router open.
    QTest::keyClick(host.sheet(), Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return host.sheet() && host.sheet()->currentPage() != page; }));
    ASSERT_TRUE(host.sheet());
    EXPECT_TRUE(router.isOpen());
}

TEST_F(AppServicesTest, TheRulesGateCoversTheMainViewUntilTheRulesAreAccepted)
{
    MainState state;
    build();
    RootView view(RootWiring::services(*services, state));
    // The seeded user has accepted no rules yet.
    ASSERT_NE(signInToTheRulesGate(view, QSize(900, 700)), nullptr);
    EXPECT_EQ(view.page(), RootPage::main);
    TermsGateView* gate = view.termsGate();
    EXPECT_EQ(test::systemStyledButtons(*gate), QStringList{});
    // The gate fills its parent completely, so nothing of the main view below can be clicked past
    // it.
    EXPECT_EQ(gate->geometry(), gate->parentWidget()->rect());
    // A sheet of at most 560 square with the five points of the rules.
    EXPECT_EQ(gate->sheet()->size(), QSize(TermsGateView::kSheetSide, TermsGateView::kSheetSide));
    ASSERT_EQ(gate->pointLabels().size(), 5u);
    EXPECT_EQ(gate->pointLabels()[4]->text(), LegalTexts::rulesPoints[4].text);
    // The points' symbols are set in the 17-point size font, in a column at least 24 wide.
    ASSERT_EQ(gate->pointSymbols().size(), 5u);
    const double scaleBefore = ViewTheme::current().textScale();
    struct ScaleCase {
        double scale;
        double glyph;
        int width;
    };
    // At a scale of 1.5 the symbol's font is 17 * 1.5 = 25.5 points and the column grows to 30. At
    // 0.85 it is 14.45 points, but the column stays at its least width of 24.
    for (const ScaleCase& c : {ScaleCase{1.0, KitIcons::boxFor(17), 24}, ScaleCase{1.5, KitIcons::boxFor(25.5), 30},
                               ScaleCase{0.85, KitIcons::boxFor(17 * 0.85), 24}}) {
        ViewTheme::current().setTextScale(c.scale);
        for (const SymbolMark* symbol : gate->pointSymbols()) {
            EXPECT_DOUBLE_EQ(symbol->glyphSide(), c.glyph) << c.scale;
            EXPECT_EQ(symbol->width(), c.width) << c.scale;
            EXPECT_EQ(symbol->weight(), KitIcons::Weight::medium);
        }
    }
    // The theme is shared by the whole process, so the scale is put back for the tests that
    // follow.
    ViewTheme::current().setTextScale(scaleBefore);

    // A refusal is shown and the gate stays.
    server.force(QStringLiteral("/api/users/me/accept-terms"), TestServer::Answer(500, R"({"message":"сбой"})"));
    gate->acceptButton()->click();
    ASSERT_TRUE(eventually([&] { return gate->errorLabel()->isVisible(); }));
    EXPECT_TRUE(gate->isVisible());
    EXPECT_TRUE(gate->acceptButton()->isEnabled());

    gate->acceptButton()->click();
    ASSERT_TRUE(eventually([&] { return !gate->isVisible(); }));
    const QJsonArray accepted = server.requests(QStringLiteral("/api/users/me/accept-terms"));
    // Two requests, the refused one and the accepted one. The gate neither repeats a refused
    // request by itself nor remembers it as accepted.
    ASSERT_EQ(accepted.size(), 2);
    EXPECT_EQ(server.control("GET", QStringLiteral("/api/__profile/users/u1"))["termsAcceptedVersion"].toString(),
              QStringLiteral("2024-05"));
    EXPECT_EQ(view.page(), RootPage::main);
}

// Its "Выйти" is the application's one sign-out: the account ends on the click.
TEST_F(AppServicesTest, TheRulesGateSignsOutThroughTheApplicationsSignOut)
{
    MainState state;
    build();
    RootView view(RootWiring::services(*services, state));
    ASSERT_NE(signInToTheRulesGate(view, QSize(900, 700)), nullptr);
    QPushButton* out = view.termsGate()->signOutButton();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->text(), QStringLiteral("Выйти"));
    // A quiet link under the one filled button.
    ASSERT_NE(qobject_cast<TextButton*>(out), nullptr);
    EXPECT_EQ(qobject_cast<TextButton*>(out)->look(), TextButtonLook::quiet);
    // Taken before the click, since after it there is no scope left to ask.
    const AccountLifetime account = services->accountScope()->lifetime();
    QPointer<TermsGateView> gate = view.termsGate();
    // Escape closes nothing: the gate has only its two ways out.
    QTest::keyClick(gate.data(), Qt::Key_Escape);
    EXPECT_TRUE(gate->isVisible());
    out->click();
    // Checked with no turn of the event loop in between, so the account has to end within the
    // click itself and not in a later step.
    EXPECT_FALSE(account.alive()) << "the account outlived the click";
    // Until the signed-in page goes with it, the gate says so and takes no acceptance.
    if (gate) {
        EXPECT_EQ(out->text(), QStringLiteral("Выходим…"));
        EXPECT_FALSE(out->isEnabled());
        EXPECT_FALSE(gate->acceptButton()->isEnabled());
    }
    // The list is out of reach at once, while the session's status changes only when the rest of
    // the sign-out has run, which is waited for next.
    EXPECT_EQ(services->chatList(), nullptr);
    ASSERT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
    EXPECT_TRUE(eventually([&] { return view.page() == RootPage::signIn; }));
    EXPECT_EQ(view.termsGate(), nullptr);
}

TEST_F(AppServicesTest, TheRulesGateShowsItsWholeTextFromTheWindowsMinimumWidthUp)
{
    MainState state;
    build();
    RootView view(RootWiring::services(*services, state));
    ASSERT_NE(signInToTheRulesGate(view, MainWindow::kMinimumSize), nullptr);
    TermsGateView* gate = view.termsGate();
    // A long refusal is put on the gate first, so that the error's text is measured with the
    // others at each width.
    server.force(QStringLiteral("/api/users/me/accept-terms"),
                 TestServer::Answer(500, R"({"message":"Не удалось сохранить согласие с правилами, попробуйте ещё раз позже"})"));
    gate->acceptButton()->click();
    ASSERT_TRUE(eventually([&] { return gate->errorLabel()->isVisible(); }));

    // From the window's minimum width up to 1400, at its minimum height. Each text that is cut off
    // is reported on its own, so one run lists them all.
    for (const ClippedText& clipped :
         clippedAcrossWidths(view, MainWindow::kMinimumSize.width(), 1400, MainWindow::kMinimumSize.height()))
        ADD_FAILURE() << clipped.describe();
}

// The links to the full texts stand side by side and break only where a line cannot
// hold them: on the full sheet each is one line, read without guessing its end.
TEST_F(AppServicesTest, TheRulesGatesLinksShareOneLineOnTheFullSheet)
{
    MainState state;
    build();
    RootView view(RootWiring::services(*services, state));
    ASSERT_NE(signInToTheRulesGate(view, QSize(900, 700)), nullptr);
    TermsGateView* gate = view.termsGate();
    ASSERT_EQ(gate->sheet()->size(), QSize(TermsGateView::kSheetSide, TermsGateView::kSheetSide));
    QCoreApplication::processEvents();
    for (QLabel* link : {gate->termsLink(), gate->privacyLink()}) {
        SCOPED_TRACE(link->text().toStdString());
        const QFontMetrics metrics(link->font());
        // Less than two line spacings high means that the text stands on one line; a wrapped link
        // would be at least that high.
        EXPECT_LT(link->height(), 2 * metrics.lineSpacing());
        // The label's text is HTML, so it is turned into plain text before it is measured.
        // Otherwise the tags would count towards the width.
        EXPECT_GE(link->width(), metrics.horizontalAdvance(QTextDocumentFragment::fromHtml(link->text()).toPlainText()));
    }
    EXPECT_EQ(gate->privacyLink()->y(), gate->termsLink()->y());
    // QRect's right() is the last pixel inside the rectangle, so adding 1 gives the first one
    // after the link, and 16 is the gap between the two links.
    EXPECT_EQ(gate->privacyLink()->x(), gate->termsLink()->geometry().right() + 1 + 16);
}

// The two ways out and a refusal follow the rules in the one scroll, in that order, and
// scrolling to the end brings them whole into sight at every size.
TEST_F(AppServicesTest, TheRulesGatesWaysOutScrollWithTheRules)
{
    MainState state;
    build();
    RootView view(RootWiring::services(*services, state));
    ASSERT_NE(signInToTheRulesGate(view, QSize(900, 700)), nullptr);
    TermsGateView* gate = view.termsGate();
    auto* scroll = gate->sheet()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(gate->signOutButton(), nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{gate->acceptButton(), gate->signOutButton(), gate->errorLabel()})
        EXPECT_TRUE(scroll->widget()->isAncestorOf(w)) << w->objectName().toStdString();
    // A widget partly scrolled out of sight is still visible to Qt. Comparing its visible region
    // with its full rectangle is what shows that none of it is cut off.
    const auto whole = [](QWidget* w) { return w->isVisible() && w->visibleRegion() == QRegion(w->rect()); };
    // The refused round has to come second, because the error stays on the gate once it has been
    // shown.
    for (const bool refused : {false, true}) {
        if (refused) {
            server.force(QStringLiteral("/api/users/me/accept-terms"), TestServer::Answer(500, R"({"message":"сбой"})"));
            gate->acceptButton()->click();
            ASSERT_TRUE(eventually([&] { return gate->errorLabel()->isVisible(); }));
        }
        for (const QSize size : {MainWindow::kMinimumSize, QSize(900, 700), QSize(1400, 1000)}) {
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString()
                         + (refused ? " refused" : ""));
            view.resize(size);
            QCoreApplication::processEvents();
            // The events are processed before this so that the layout has settled: the end of the
            // scroll range depends on the new size.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            EXPECT_GT(gate->acceptButton()->y(), gate->privacyLink()->geometry().bottom());
            EXPECT_GT(gate->signOutButton()->y(), gate->acceptButton()->geometry().bottom());
            EXPECT_TRUE(whole(gate->acceptButton()));
            EXPECT_TRUE(whole(gate->signOutButton()));
            if (refused) {
                // The refusal stands between the links and the accept button, and is thus in sight
                // together with the button it belongs to.
                EXPECT_LT(gate->errorLabel()->geometry().bottom(), gate->acceptButton()->y());
                EXPECT_GT(gate->errorLabel()->y(), gate->privacyLink()->geometry().bottom());
                EXPECT_TRUE(whole(gate->errorLabel()));
            }
        }
    }
}

TEST_F(AppServicesTest, TheMainViewOpensTheSearchSheetsOnTheWindowsRequestsAndClosesThemOnSignOut)
{
    MainState state;
    build([&state](AppServices::Options& o) { o.neighbours.mainState = std::make_unique<MainStateLink>(state); });
    RootView view(RootWiring::services(*services, state));
    view.show();
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return view.page() == RootPage::main; }));

    state.send(MainState::Request::focusSearch);
    // Looked for right after the request, with no wait, so the sheet has to open within send().
    QPointer<MacGlobalSearch> search = view.findChild<MacGlobalSearch*>();
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->isVisible());
    search->reject();
    // A person found there opens the application's card of that person.
    const ChatSearchContext context = ChatSearchWiring::context(*services, state, nullptr);
    ASSERT_TRUE(context.personCard);
    // Parent of the widgets the context makes here, so they are freed with it at the end of the
    // test.
    QWidget holder;
    EXPECT_TRUE(qobject_cast<PersonCardView*>(context.personCard(QStringLiteral("u2"), [] {}, &holder)));
    // The picker's phone-book block is the application's own.
    ASSERT_TRUE(context.contactsBlock);
    EXPECT_TRUE(qobject_cast<MacContactsButton*>(context.contactsBlock([](const QString&) {}, &holder)));
    state.send(MainState::Request::newChat);
    QPointer<MacConversationPicker> picker = view.findChild<MacConversationPicker*>();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());
    // Escape from its search field, where the keys are, closes it.
    QApplication::setActiveWindow(picker);
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(!picker || !picker->isVisible());
    // Opened a second time so that the sign-out below finds a picker to close.
    state.send(MainState::Request::newChat);
    picker = view.findChild<MacConversationPicker*>();
    ASSERT_TRUE(picker);

    runTask(services->signOut());
    EXPECT_TRUE(!picker || !picker->isVisible());
}

TEST_F(AppServicesTest, TheRootViewShowsTheProblemsTheServicesReport)
{
    build([](AppServices::Options& o) {
        // The token is not found at any try, so the sign-in succeeds but the container reports
        // that it has no live connection.
        o.readAccessToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    });
    MainState state;
    RootView view(RootWiring::services(*services, state));
    startSignedOut();
    EXPECT_TRUE(view.problemText().isEmpty());
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return services->realtimeProblem().has_value(); }));
    EXPECT_EQ(view.problemText(), *services->realtimeProblem());
    // isHidden() tells whether the label itself was hidden. isVisible() would be false here in any
    // case, because the view is not shown.
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("problems"))->isHidden());
}

TEST_F(AppServicesTest, TheTrayMenuFollowsTheSessionAndStaysOffWithoutATrayHost)
{
    build();
    // Held in an optional so that capturing can end in the middle of the test, before the sign-in.
    std::optional<test::LogCapture> log(std::in_place, "ru.soluvan.qelt.tray", true);
    const auto trayHeld = makeTrayIcon(*services);
    TrayIcon& tray = *trayHeld;
    EXPECT_FALSE(tray.isShown()); // off until the user turns it on
    EXPECT_TRUE(log->captured().empty());
    services->desktopPrefs().setMenuBarIcon(true);
    EXPECT_FALSE(tray.isShown()); // offscreen: no tray host
    // A desktop without a tray host is no fault, and changes no preference.
    EXPECT_EQ(log->of(QtDebugMsg).size(), 1u);
    EXPECT_EQ(log->captured().size(), 1u);
    // The user's choice is kept although the icon cannot be shown here.
    EXPECT_TRUE(services->desktopPrefs().menuBarIcon());
    log.reset();
    // Separators are left out, so the expected lists hold just the entries a user can read.
    auto titles = [&] {
        QStringList list;
        for (QAction* action : tray.menu()->actions())
            if (!action->isSeparator())
                list << action->text();
        return list;
    };
    EXPECT_EQ(titles(), (QStringList{"Открыть VAMO", "Выйти из VAMO"}));
    startSignedOut();
    ASSERT_TRUE(signIn());
    chatList->publish(2);
    // The count and the quiet mode appear with the account; the entries to open and to quit are
    // there in both states.
    EXPECT_EQ(titles(), (QStringList{"Непрочитанных: 2", "Открыть VAMO", "Не беспокоить", "Выйти из VAMO"}));
}

// The tray menu's count of unread messages as it reads; empty without one.
QString unreadEntry(TrayIcon& tray)
{
    for (QAction* action : tray.menu()->actions())
        if (action->text().startsWith(QStringLiteral("Непрочитанных")))
            return action->text();
    // An empty result means that there is no such entry, which is how the tests read "no unread
    // count shown".
    return QString();
}

// While the window paints its first frame the tray waits: it takes the list once the frame
// is out, and each change after that at once, in order.
TEST_F(AppServicesTest, TheTrayTakesTheListAfterTheFirstFrameAndEachLaterChangeAtOnce)
{
    build();
    const auto trayHeld = makeTrayIcon(*services);
    TrayIcon& tray = *trayHeld;
    auto unread = [&] { return unreadEntry(tray); };
    // Held before the start, since a sign-in finds out from the first frame whether it may act at
    // once.
    services->firstFrame().hold();
    startSignedOut();
    ASSERT_TRUE(signIn());
    chatList->publish(1);
    chatList->publish(2);
    EXPECT_EQ(unread(), QString());
    services->firstFrame().open();
    // Of the two changes made during the hold only the last value counts: 1 and 2 give a single
    // entry with 2. It is there as soon as open() returns.
    EXPECT_EQ(unread(), QStringLiteral("Непрочитанных: 2"));
    chatList->publish(3);
    EXPECT_EQ(unread(), QStringLiteral("Непрочитанных: 3"));
    chatList->publish(5);
    EXPECT_EQ(unread(), QStringLiteral("Непрочитанных: 5"));
}

// The sign-in's ask for the client's features waits for the first frame; the account is
// the runtime's at once.
TEST_F(AppServicesTest, TheSignInAsksForTheClientsFeaturesAfterTheFirstFrame)
{
    build();
    services->firstFrame().hold();
    startSignedOut();
    ASSERT_TRUE(signIn());
    // The list's warm-up shows that the sign-in's steps have run, so the features not being asked
    // for is due to the hold and not to looking too early.
    ASSERT_TRUE(eventually([&] { return journal->contains("chatList.warmInbox"); }));
    EXPECT_TRUE(journal->contains("runtime.setAccount u1"));
    EXPECT_FALSE(journal->contains("runtime.refreshFeatures"));
    services->firstFrame().open();
    EXPECT_TRUE(eventually([&] { return journal->contains("runtime.refreshFeatures"); }));
}

// The start asks for the rules' links once the window's first frame is out.
TEST_F(AppServicesTest, TheStartAsksForTheRulesLinksAfterTheFirstFrame)
{
    build();
    services->firstFrame().hold();
    startSignedOut();
    // The sign-in's round trip outlasts a request sent with the start.
    ASSERT_TRUE(signIn());
    // Nobody asked during the start or the sign-in. The request is put off and not dropped, as it
    // arrives once the frame is out.
    EXPECT_TRUE(server.requests(QStringLiteral("/api/legal/meta")).isEmpty());
    services->firstFrame().open();
    EXPECT_TRUE(eventually([&] { return !server.requests(QStringLiteral("/api/legal/meta")).isEmpty(); }));
}

// A start's list already holds the kept chats when its account starts: the tray takes
// them once the first frame is out, not while the window is about to paint it.
TEST_F(AppServicesTest, TheTrayTakesAListKeptFromTheLastRunAfterTheFirstFrame)
{
    build();
    // Set after build() and still in time, because the list that reads it is made at the sign-in.
    badgeAtStart = 4;
    const auto trayHeld = makeTrayIcon(*services);
    TrayIcon& tray = *trayHeld;
    auto unread = [&] { return unreadEntry(tray); };
    services->firstFrame().hold();
    startSignedOut();
    ASSERT_TRUE(signIn());
    // No change was announced in this test. The count was there from the list's making, so the
    // tray has to be held back from reading it and not only from following signals.
    EXPECT_EQ(unread(), QString());
    services->firstFrame().open();
    EXPECT_EQ(unread(), QStringLiteral("Непрочитанных: 4"));
}

// The user's channels are kept on disk and shown from there: while the window paints its
// first frame, the sign-in's fetch and the chat list's (as its pane shows) wait, and one
// fetch goes after the frame for all of them; after it each asks at once.
TEST_F(AppServicesTest, TheChannelsAreFetchedOnceAfterTheFirstFrameThenAtEachAsk)
{
    build();
    services->firstFrame().hold();
    startSignedOut();
    const auto from = journal->size();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return journal->contains("chatList.warmInbox"); }));
    services->refreshDiscoverySoon();
    services->refreshDiscoverySoon();
    // Three asks are waiting by now, the sign-in's and the two above, and the journal still shows
    // none of them.
    EXPECT_EQ(since(from).count("discovery.refreshSoon"), 0) << since(from).join(", ").toStdString();
    services->firstFrame().open();
    // The three are folded into one fetch. From here on an ask goes through directly, so the next
    // one makes it 2.
    EXPECT_EQ(since(from).count("discovery.refreshSoon"), 1);
    services->refreshDiscoverySoon();
    EXPECT_EQ(since(from).count("discovery.refreshSoon"), 2);
}

// The kept list is what the first frame shows: the sign-in's fetches of the rest (the
// themes, then the section counters; the client's features and version) go once the frame
// is out.
TEST_F(AppServicesTest, TheSignInsOtherFetchesGoAfterTheFirstFrame)
{
    HeldThemes* themes = nullptr;
    build([&](AppServices::Options& o) {
        auto held = spy<HeldThemes>(journal);
        themes = held.get();
        o.neighbours.themeAPI = std::move(held);
        // The container's own client is used, so the version report can be looked for among the
        // server's requests.
        o.neighbours.runtime.reset();
    });
    const QString version = QStringLiteral("/api/app/client-version");
    services->firstFrame().hold();
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return journal->contains("chatList.warmInbox"); }));
    EXPECT_FALSE(journal->contains("themes.fetch"));
    EXPECT_TRUE(server.requests(version).isEmpty());
    services->firstFrame().open();
    EXPECT_TRUE(eventually([&] { return journal->contains("themes.fetch"); }));
    EXPECT_TRUE(eventually([&] { return !server.requests(version).isEmpty(); }));
    // The section counters follow the theme list here too, so they come only after the held fetch
    // has been answered.
    themes->release.finish();
    EXPECT_TRUE(eventually([&] { return !server.requests(QStringLiteral("/api/reads/unread")).isEmpty(); }));
}

// The socket is no part of the kept list's first frame: it connects once the frame is out,
// not with the sign-in.
TEST_F(AppServicesTest, TheSocketConnectsOnceTheFirstFrameIsOut)
{
    build();
    services->firstFrame().hold();
    startSignedOut();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(eventually([&] { return journal->contains("chatList.warmInbox"); }));
    // Given a whole second, because a connection takes several round trips and an immediate look
    // would prove nothing.
    EXPECT_FALSE(withinASecond([&] { return services->socket().isConnected(); }));
    EXPECT_EQ(serverSockets(), 0);
    services->firstFrame().open();
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected(); }));
    EXPECT_EQ(serverSockets(), 1);
    EXPECT_FALSE(services->realtimeProblem());
}

// A start signed in with the stored user shows that user; the server's copy is asked for
// once the window's first frame is out.
TEST_F(AppServicesTest, ARestoredSignInAsksForTheServersUserAfterTheFirstFrame)
{
    const QString me = QStringLiteral("/api/users/me");
    build();
    startSignedOut();
    ASSERT_TRUE(signIn());
    services.reset();

    build();
    services->firstFrame().hold();
    // The server outlives the first container and remembers its requests, so the comparison starts
    // from their number and not from zero.
    const auto asked = server.requests(me).size();
    services->beginStart();
    // When this empty job has run, the session read begun by beginStart() has run as well, as both
    // go through the same queue.
    KeychainQueue::start([] {}).get();
    runTask(services->start());
    ASSERT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::authenticated; }));
    ASSERT_TRUE(services->auth().user());
    // The user is already known here, from what was stored and not from the server, whose copy is
    // asked for only after the frame.
    EXPECT_EQ(services->auth().user()->id, QStringLiteral("u1"));
    EXPECT_FALSE(withinASecond([&] { return server.requests(me).size() > asked; }));
    services->firstFrame().open();
    EXPECT_TRUE(eventually([&] { return server.requests(me).size() > asked; }));
}

// The connectivity probe's verdict is no part of the first frame: the sign-in's probe is
// sent once the frame is out.
TEST_F(AppServicesTest, TheConnectivityProbeGoesOnceTheFirstFrameIsOut)
{
    const QString probed = QStringLiteral("/api/app/version");
    build();
    services->firstFrame().hold();
    startSignedOut();
    ASSERT_TRUE(signIn());
    // The container already expects a socket, and only the probe waits. That is why the status
    // reads as connecting and not as a failure.
    ASSERT_TRUE(services->connectivity().socketExpected());
    EXPECT_FALSE(withinASecond([&] { return !server.requests(probed).isEmpty(); }));
    EXPECT_EQ(services->connectivity().status(), NetStatus::connecting);
    services->firstFrame().open();
    EXPECT_TRUE(eventually([&] { return !server.requests(probed).isEmpty(); }));
}

// Each sign-in has a list of its own: the badge and the tray follow the new one, and the
// one of the account that left is gone instead of counting for the next.
TEST_F(AppServicesTest, TheBadgeAndTheTrayFollowEachSignInsOwnList)
{
    build();
    const auto trayHeld = makeTrayIcon(*services);
    TrayIcon& tray = *trayHeld;
    auto unread = [&] { return unreadEntry(tray); };
    startSignedOut();
    ASSERT_TRUE(signIn());
    // A pointer of its own to the first list, because the fixture's moves on to the next
    // account's.
    const QPointer<SpyChatList> first = chatList;
    first->publish(2);
    EXPECT_EQ(unread(), QStringLiteral("Непрочитанных: 2"));
    runTask(services->signOut());
    ASSERT_TRUE(eventually([&] { return !first; }));
    // The entry goes with the account's list, so the 2 is not left standing for whoever signs in
    // next.
    EXPECT_EQ(unread(), QString());

    ASSERT_TRUE(signIn());
    ASSERT_TRUE(chatList);
    const auto from = journal->size();
    chatList->publish(4);
    EXPECT_EQ(unread(), QStringLiteral("Непрочитанных: 4"));
    // A single line: the new list's count arrives once, and nothing of the first list's is written
    // again.
    EXPECT_EQ(since(from), (QStringList{"badge 4"}));
}

} // namespace
