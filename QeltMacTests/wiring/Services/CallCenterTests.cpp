// The account's call center in the application's real container over the fake server:
// the bridge's answers, the incoming panel a call in one of the user's chats rings, the
// refused and the opened outgoing calls, and a sign-out during a call. The media are the
// call rig's fakes (peer connections that link once an answer is applied) on a virtual
// clock.

#include "ChatPaneServerFixture.h"

#include "CallWindows/CallReturnState.h"
#include "CallHistory/CallsLogStore.h"
#include "CallsLog/CallsLogView.h"
#include "CallsDesktop/CallCenter.h"
#include "Services/CallsWiring.h"
#include "CallsDesktop/AppCallWindows.h"
#include "CallsDesktop/MacCallBridge.h"
#include "Services/PlaceholderServices.h"

#include "Account/CurrentUserSource.h"
#include "AccountScope/AccountScope.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "SafetyStores/BlockListStore.h"
#include "CallEngine/CallEngineServerMember.h"
#include "CallPorts/CallTexts.h"
#include "CallPorts/CallTiming.h"
#include "CallScreen/CallChrome.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The signed-in account's calls; none while nobody is signed in.
CallCenter* accountCalls(AppServices& services)
{
    AccountSession* account = services.account();
    return account ? account->callCenter() : nullptr;
}

struct FixedUser final : CurrentUserSource {
    std::optional<User> current;
    std::optional<User> user() const override { return current; }
    void setUser(const User& user) override { current = user; }
};

class FixedChats final : public ChatListPort {
public:
    std::vector<ChatSummary> rows;
    void setMyIdSource(std::function<std::optional<QString>()>) override {}
    std::optional<QString> myId() const override { return std::nullopt; }
    void refreshSoon() override {}
    QMetaObject::Connection subscribeInboxAccepted120(QObject*, InboxAccepted) override { return {}; }
    QCoro::Task<void> start() override { co_return; }
    QCoro::Task<void> warmInbox() override { co_return; }
    QCoro::Task<void> refresh() override { co_return; }
    void reset() override {}
    const std::vector<ChatSummary>& chats() const override { return rows; }
    std::optional<qint64> appBadgeCount() const override { return std::nullopt; }
};

ChatSummary chat(const char* id, std::optional<QString> peer)
{
    ChatSummary row;
    row.id = QString::fromLatin1(id);
    row.peerId = std::move(peer);
    return row;
}

} // namespace

TEST(MacCallBridge, AnswersFromTheChatListAndTheSession)
{
    FixedChats chats;
    chats.rows = {chat("c1", QStringLiteral("u2")), chat("g1", std::nullopt),
                  chat("sys", QStringLiteral("vamo-system")), chat("fb", QStringLiteral("vamo-feedback"))};
    FixedUser me;
    MacCallBridge bridge(chats, me);
    QStringList opened;
    bridge.onOpenCallScreen = [&](const QString& room, bool, const QString&) { opened << room; };

    EXPECT_TRUE(bridge.isDirectRoom(QStringLiteral("c1")));
    EXPECT_FALSE(bridge.isDirectRoom(QStringLiteral("g1")));
    EXPECT_FALSE(bridge.isDirectRoom(QStringLiteral("nowhere")));
    EXPECT_EQ(bridge.callPeerID(QStringLiteral("vamo-system")), QStringLiteral("vamo-system")) << "with no chat of it";
    EXPECT_EQ(bridge.callPeerID(QStringLiteral("sys")), QStringLiteral("vamo-system"));
    EXPECT_EQ(bridge.callPeerID(QStringLiteral("c1")), QStringLiteral("u2"));
    EXPECT_EQ(bridge.callPeerID(QStringLiteral("g1")), std::nullopt);
    EXPECT_EQ(bridge.callPeerID(QStringLiteral("nowhere")), std::nullopt);
    EXPECT_EQ(bridge.myIdentity(), std::nullopt) << "signed out";
    EXPECT_TRUE(bridge.isMyIdentityID(std::nullopt));
    EXPECT_FALSE(bridge.isMyIdentityID(QStringLiteral("u1")));

    User user;
    user.id = QStringLiteral("u1");
    user.firstName = QStringLiteral("Алиса");
    me.current = user;
    ASSERT_TRUE(bridge.myIdentity());
    EXPECT_EQ(bridge.myIdentity()->id, QStringLiteral("u1"));
    EXPECT_EQ(bridge.myIdentity()->name, user.fullName());
    EXPECT_TRUE(bridge.isMyIdentityID(QStringLiteral("u1")));
    EXPECT_FALSE(bridge.isMyIdentityID(QStringLiteral("u2")));
    EXPECT_FALSE(bridge.isMyIdentityID(std::nullopt));

    for (const char* room : {"fb", "sys", "vamo-feedback", "vamo-system", "c1", "nowhere"})
        bridge.openCallScreen(QString::fromLatin1(room), false, QStringLiteral("Звонок"));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("c1"), QStringLiteral("nowhere")}));

    bridge.detach();
    EXPECT_EQ(bridge.myIdentity(), std::nullopt) << "an ended account answers nothing";
    EXPECT_TRUE(bridge.isMyIdentityID(std::nullopt));
    EXPECT_EQ(bridge.callPeerID(QStringLiteral("c1")), std::nullopt);
}

namespace {

// The shipped presenter, with what the call center asked of it written down.
class RecordingPresenter final : public CallWindowPresenter {
public:
    RecordingPresenter(CallCoordinator& coordinator, CallPresenterDependencies deps, QStringList& journal,
                       bool windows)
        : defaults(deps.defaults), m_journal(journal)
    {
        if (windows)
            desktop = std::make_unique<AppCallWindows>(
                coordinator, std::move(deps), CallScreenMedia{[] { return true; }, [](const QString&) {}});
    }
    void open(const CallUI::Route& route) override
    {
        m_journal << QStringLiteral("open %1 %2 %3").arg(route.roomId, route.title, route.incoming ? "in" : "out");
        if (desktop)
            desktop->open(route);
    }
    void showIncoming(const IncomingCallInfo& info) override
    {
        m_journal << QStringLiteral("incoming %1 %2 %3").arg(info.roomId, info.callId, info.callerName);
        if (desktop)
            desktop->showIncoming(info);
    }
    void closeAll() override
    {
        m_journal << QStringLiteral("closeAll");
        if (desktop)
            desktop->closeAll();
    }
    void showToast(const QString& text) override { m_journal << QStringLiteral("toast ") + text; }

    UserDefaults* defaults = nullptr;
    std::unique_ptr<AppCallWindows> desktop;

private:
    QStringList& m_journal;
};

// Alice in the real container with a call center over the rig's media; Boris a call
// engine of his own on the same server.
class CallCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("QELT_TEST_PING_INTERVAL_MS", "300");
        qputenv("QELT_TEST_PING_TIMEOUT_MS", "20000");
        server = TestServer::withSeed(seed);
        addChat("c1", "direct", "Борис", {"u1", "u2"}, QStringLiteral("u2"));
        addChat("c-fb", "direct", "Обратная связь", {"u1", "vamo-feedback"}, QStringLiteral("vamo-feedback"));
        app = std::make_unique<SignedInApp>(
            server->baseURL().toString().chopped(4), home.path(), [this](AppServices::Options& options, MainState&) {
                if (notifier)
                    options.neighbours.notifier = std::move(notifier);
                options.neighbours.callMedia = [this] {
                    CallCenterMedia media;
                    media.media = rig.media;
                    media.audio = rig.audio;
                    media.sound = rig.sound;
                    media.voip = rig.voip;
                    media.clock = clock;
                    media.log = [](const QString&) {};
                    return media;
                };
                options.neighbours.callWindows = [this](CallCoordinator& coordinator, CallPresenterDependencies deps,
                                                        const std::shared_ptr<CallMediaPort>&) {
                    handedNotices = deps.notices;
                    auto presenter = std::make_unique<RecordingPresenter>(coordinator, std::move(deps), journal,
                                                                          withWindows);
                    presenter_ = presenter.get();
                    return presenter;
                };
            });
        if (holdFirstFrame)
            app->services->firstFrame().hold();
        ASSERT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        ASSERT_TRUE(accountCalls(*app->services));
        ASSERT_TRUE(waitUntil([&] {
        int listed = 0;
        for (const ChatSummary& row : app->services->chatList()->chats())
            listed += (row.id == QStringLiteral("c1") || row.id == QStringLiteral("c-fb")) && row.peerId ? 1 : 0;
        return listed == 2;
    }, SignedInApp::patience));
        boris = std::make_unique<ServerMember>(*server, QStringLiteral("u2"), clock);
        ASSERT_TRUE(waitConnected(*boris->client.service));
    }

    void addChat(const char* id, const char* type, const char* title, const QStringList& members,
                 const QString& peer)
    {
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        QJsonObject{{"id", id}, {"type", type}, {"title", QString::fromUtf8(title)},
                                    {"members", QJsonArray::fromStringList(members)}, {"peerId", peer}});
    }

    CallCenter& center() { return *accountCalls(*app->services); }

    QByteArray seed = TestServer::twoUsersSeed();
    // The window's first frame held from before the sign-in until the test opens it.
    bool holdFirstFrame = false;
    TempHome home;
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    RigPorts rig{QStringLiteral("u1"), clock, false};
    QStringList journal;
    bool withWindows = false;
    // Taken by the services when set before the sign-in.
    std::unique_ptr<DesktopNotifierPort> notifier;
    NotificationCenterPort* handedNotices = nullptr;
    RecordingPresenter* presenter_ = nullptr;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<SignedInApp> app;
    std::unique_ptr<ServerMember> boris;
};

} // namespace

TEST_F(CallCenterTest, ACallInOneOfTheUsersChatsRingsTheIncomingPanelUntilItIsCancelled)
{
    boris->engine->join(QStringLiteral("c1"), false, QStringLiteral("Борис"), QStringLiteral("u2"),
                        QStringLiteral("Алиса"), true, true, false, QStringLiteral("u1"));
    ASSERT_TRUE(waitUntil([&] { return journal.contains(QStringLiteral("incoming c1 call-c1 Борис")); }))
        << journal.join(u'\n').toStdString();
    EXPECT_FALSE(center().gate().wasCancelled(QStringLiteral("call-c1")));

    boris->engine->leave();
    ASSERT_TRUE(waitUntil([&] { return center().gate().wasCancelled(QStringLiteral("call-c1")); }));
    EXPECT_EQ(journal.filter(QStringLiteral("incoming")).size(), 1);
    // The call windows keep their frame and hint count in the device's preferences.
    EXPECT_EQ(presenter_->defaults, &app->services->defaults());
}

// A blocked person's call reaches the user neither from the server nor past it: the server
// rings nobody who blocked the caller, and an announcement that still comes rings nothing.
TEST_F(CallCenterTest, SomeoneTheUserBlockedRingsNothingAndRingsAgainOnceUnblocked)
{
    BlockListStore& blocks = app->services->accountScope()->blocks();
    ASSERT_EQ(runTask(blocks.block(BlockedUser{QStringLiteral("u2"), QStringLiteral("Борис"), std::nullopt})),
              std::nullopt);
    const auto ring = [&](const char* by, const char* callId) {
        server->control("POST", QStringLiteral("/__test/chatlist/emit"),
                        QJsonObject{{"userId", "u1"}, {"event", "call:ongoing"},
                                    {"data", QJsonObject{{"chatId", "c1"}, {"by", by}, {"name", "Кто-то"},
                                                         {"video", false}, {"callId", callId}, {"waiting", false}}}});
    };
    ring("u2", "call-x1");
    boris->engine->join(QStringLiteral("c1"), false, QStringLiteral("Борис"), QStringLiteral("u2"),
                        QStringLiteral("Алиса"), true, true, false, QStringLiteral("u1"));
    // Someone not blocked, after both: once he rings, whatever came before was handled.
    ring("u7", "call-x2");
    ASSERT_TRUE(waitUntil([&] { return journal.contains(QStringLiteral("incoming c1 call-x2 Кто-то")); }))
        << journal.join(u'\n').toStdString();
    EXPECT_EQ(journal.filter(QStringLiteral("incoming")), QStringList{QStringLiteral("incoming c1 call-x2 Кто-то")});
    boris->engine->leave();

    ASSERT_EQ(runTask(blocks.unblock(QStringLiteral("u2"))), std::nullopt);
    boris->engine->join(QStringLiteral("c1"), false, QStringLiteral("Борис"), QStringLiteral("u2"),
                        QStringLiteral("Алиса"), true, true, false, QStringLiteral("u1"));
    ASSERT_TRUE(waitUntil([&] { return journal.filter(QStringLiteral("incoming c1 call-c1")).size() == 1; }))
        << journal.join(u'\n').toStdString();
    boris->engine->leave();
}

// A call that ends while the calls section is open is in its list without «Обновить».
TEST_F(CallCenterTest, AMissedCallShowsInTheOpenCallsLogAsItEnds)
{
    CallsLogView log(CallsWiring::logLinks(*app->services, app->state));
    log.show();
    ASSERT_TRUE(waitUntil([&] { return !log.store().loading(); }));
    ASSERT_TRUE(log.store().items().empty());

    boris->engine->join(QStringLiteral("c1"), false, QStringLiteral("Борис"), QStringLiteral("u2"),
                        QStringLiteral("Алиса"), true, true, false, QStringLiteral("u1"));
    ASSERT_TRUE(waitUntil([&] { return journal.contains(QStringLiteral("incoming c1 call-c1 Борис")); }));
    boris->engine->leave();
    ASSERT_TRUE(waitUntil([&] { return log.store().items().size() == 1; }));
    EXPECT_TRUE(log.store().items().front().isMissedIncoming());
}

namespace {

class CallCenterFirstFrameTest : public CallCenterTest {
protected:
    CallCenterFirstFrameTest() { holdFirstFrame = true; }
    qsizetype missedAsks() { return server->requests(QStringLiteral("/api/calls/missed")).size(); }
};

} // namespace

// The sign-in's ask for the missed calls and the rail's wait for the first frame, and go
// as one once it is out; after it each ask goes at once. The socket, which connects once
// the frame is out, asks for its own.
TEST_F(CallCenterFirstFrameTest, TheMissedCallsAreAskedOnceAfterTheFirstFrame)
{
    center().refreshMissed();
    QTest::qWait(50);
    EXPECT_EQ(missedAsks(), 0);
    EXPECT_FALSE(app->services->socket().isConnected());
    app->services->firstFrame().open();
    ASSERT_TRUE(waitConnected(app->services->socket()));
    ASSERT_TRUE(waitUntil([&] { return missedAsks() == 2; }));
    QTest::qWait(50);
    EXPECT_EQ(missedAsks(), 2) << "the frame's one and the connection's";
    center().refreshMissed();
    ASSERT_TRUE(waitUntil([&] { return missedAsks() == 3; }));
    QTest::qWait(50);
    EXPECT_EQ(missedAsks(), 3);
}

TEST_F(CallCenterTest, OutgoingCallsAreRefusedForTheFeedbackAccountAndTitledAfterTheChat)
{
    struct Row {
        const char* chat;
        std::optional<QString> title;
        std::optional<QString> opened;
    };
    const std::vector<Row> table = {
        {"c-fb", std::nullopt, std::nullopt},
        // The feedback and system accounts by their own ids, with no chat of them listed.
        {"vamo-feedback", QStringLiteral("Обратная связь"), std::nullopt},
        {"vamo-system", QStringLiteral("Вамо"), std::nullopt},
        {"c1", std::nullopt, QStringLiteral("open c1 Борис out")},
        {"c1", QStringLiteral("Боря"), QStringLiteral("open c1 Боря out")},
        {"nowhere", QStringLiteral("Гости"), QStringLiteral("open nowhere Гости out")},
        {"nowhere", std::nullopt, QStringLiteral("open nowhere Звонок out")},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.chat);
        journal.clear();
        center().startCall(QString::fromLatin1(row.chat), false, row.title, std::nullopt);
        EXPECT_EQ(journal, row.opened ? QStringList{*row.opened} : QStringList{});
    }
}

TEST_F(CallCenterTest, AnsweringThePanelConnectsBothAndASignOutEndsTheCallAndItsWindow)
{
    withWindows = true;
    // A new sign-in builds a new call center with the windows.
    runTask(app->services->signOut());
    ASSERT_TRUE(waitUntil([&] { return !accountCalls(*app->services); }));
    ASSERT_TRUE(runTask(app->services->auth().login(QStringLiteral("alice"), QStringLiteral("alice-password"))));
    ASSERT_TRUE(waitUntil([&] { return accountCalls(*app->services) && app->services->socket().isConnected(); },
                          SignedInApp::patience));
    ASSERT_TRUE(presenter_ && presenter_->desktop);

    boris->engine->join(QStringLiteral("c1"), false, QStringLiteral("Борис"), QStringLiteral("u2"),
                        QStringLiteral("Алиса"), true, true, false, QStringLiteral("u1"));
    ASSERT_TRUE(waitUntil([&] { return presenter_->desktop->incoming().model() != nullptr; }));
    IncomingCallModel& model = *presenter_->desktop->incoming().model();
    EXPECT_TRUE(model.ringing());
    EXPECT_EQ(rig.sound->calls.count(QStringLiteral("startRingtone")), 1);
    QAbstractButton* accept = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("incomingCallPanel") && w->isVisible())
            accept = w->findChild<QAbstractButton*>(QStringLiteral("accept"));
    ASSERT_TRUE(accept) << "the panel shows";
    // The panel takes the keys, on none of its buttons: Tab reaches them, a key typed for
    // another window at that moment presses none.
    EXPECT_FALSE(accept->window()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(accept->window()->focusWidget(), accept->parentWidget());
    accept->click();

    CallEngine& alice = *center().coordinator().current();
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(0.1);
        return alice.phase() == CallPhase::talking && boris->engine->phase() == CallPhase::talking;
    })) << "phases " << int(alice.phase()) << " " << int(boris->engine->phase());
    ASSERT_TRUE(presenter_->desktop->callWindow() && presenter_->desktop->callWindow()->isVisible())
        << "the call window opened";
    EXPECT_FALSE(presenter_->desktop->incoming().model()) << "the panel went";
    QPointer<CallWindow> window = presenter_->desktop->callWindow();
    // The process's running call, which the return bar and the call menu follow, is this account's.
    EXPECT_TRUE(waitUntil([&] { return app->services->callReturnState().active(); }));

    journal.clear();
    runTask(app->services->signOut());
    EXPECT_EQ(journal, QStringList{QStringLiteral("closeAll")});
    EXPECT_TRUE(!window || !window->isVisible()) << "the call window closed";
    EXPECT_TRUE(waitUntil([&] { return !boris->engine->active(); })) << "the peer saw the call end";
    EXPECT_TRUE(waitUntil([&] { return !app->services->callReturnState().active(); }));
}

// A call joined before the list held its chat (an answer right after the sign-in) starts
// as a group call; when the list brings the chat as one-to-one, so is the call.
TEST_F(CallCenterTest, ACallWhoseChatTheListBringsLaterTurnsOneToOne)
{
    center().coordinator().call(QStringLiteral("c9"), false, QStringLiteral("Борис"));
    CallEngine& alice = *center().coordinator().current();
    ASSERT_TRUE(waitUntil([&] { return alice.active(); }));
    ASSERT_FALSE(alice.direct()) << "the list does not know the chat yet";

    addChat("c9", "direct", "Борис", {"u1", "u2"}, QStringLiteral("u2"));
    runTask(app->services->chatList()->refresh());
    EXPECT_TRUE(waitUntil([&] { return alice.direct(); })) << "the list's chat is one-to-one";
    EXPECT_TRUE(alice.active());
}

// A chat the device keeps but the list does not show: the list's own answer, read from the
// device, makes the call one-to-one without the list bringing the chat.
TEST_F(CallCenterTest, ACallWhoseChatOnlyTheDeviceKeepsTurnsOneToOne)
{
    std::vector<ChatSummary> kept = app->services->chatList()->chats();
    ChatSummary stored;
    stored.id = QStringLiteral("c7");
    stored.type = QStringLiteral("direct");
    stored.title = QStringLiteral("Борис");
    stored.peerId = QStringLiteral("u2");
    kept.push_back(stored);
    runTask(app->services->chatStore()->chatRows().saveChats(kept));
    const auto listed = [&] {
        for (const ChatSummary& row : app->services->chatList()->chats())
            if (row.id == u"c7")
                return true;
        return false;
    };
    ASSERT_FALSE(listed());

    center().coordinator().call(QStringLiteral("c7"), false, QStringLiteral("Борис"));
    CallEngine& alice = *center().coordinator().current();
    ASSERT_TRUE(waitUntil([&] { return alice.active(); }));
    EXPECT_TRUE(waitUntil([&] { return alice.direct(); })) << "the device's row is one-to-one";
    EXPECT_FALSE(listed());
}

namespace {

struct SilentNotices final : NotificationCenterPort {
    bool available() const override { return true; }
    QCoro::Task<bool> post(DesktopNotice) override { co_return true; }
    void withdraw(const QStringList&) override {}
    void withdrawAll() override {}
    std::vector<DeliveredNotice> delivered() const override { return {}; }
};

// A notifier whose notice service the test knows.
struct NoticesNotifier final : DesktopNotifierPort {
    void attach(DesktopNotifierServices) override {}
    QCoro::Task<void> unregisterPushDevice() override { co_return; }
    void registerForRemoteNotifications() override {}
    NotificationCenterPort* notificationCenter() const override { return &centre; }
    mutable SilentNotices centre;
};

// Alice with Vera too, with whom she has no chat yet.
class CallCenterThreeTest : public CallCenterTest {
protected:
    CallCenterThreeTest() { seed = TestServer::threeUsersSeed(); }
};

} // namespace

// The call's chat opened from its screen gives the composer the keys, the chat new or open.
TEST_F(CallCenterThreeTest, TheCallsChatOpenedFromItsScreenAsksForTheComposer)
{
    std::vector<std::pair<MainState::Request, std::optional<QString>>> asked;
    QObject::connect(&app->state, &MainState::requested, [&](MainState::Request r) {
        asked.push_back({r, app->state.openChat() ? std::optional<QString>(app->state.openChat()->chatId) : std::nullopt});
    });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "a chat not open" : "the chat open already");
        asked.clear();
        center().openChat(QStringLiteral("c1"), QStringLiteral("Борис"));
        ASSERT_TRUE(app->state.openChat());
        EXPECT_EQ(app->state.openChat()->chatId, QStringLiteral("c1"));
        // Asked once the chat is the open one.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, MainState::Request::writeInChat);
        EXPECT_EQ(asked[0].second, std::optional<QString>(QStringLiteral("c1")));
    }
}

// "Написать" from a call opens the direct chat with that person in the main window, one made
// on the way as one-to-one like one listed already; a person no chat can be had with is the
// call's toast, and the chat open stays.
TEST_F(CallCenterThreeTest, WritingToSomeoneFromACallOpensTheirDirectChatOrSaysWhyNot)
{
    struct Row {
        const char* user;
        const char* name;
        const char* chat; // none: refused
    };
    const std::vector<Row> table = {
        {"u2", "Борис", "c1"},
        {"u3", "Вера", nullptr},
        {"nobody", "Никто", nullptr},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.user);
        journal.clear();
        const std::optional<ChatRoute> before = app->state.openChat();
        center().writeTo(QString::fromLatin1(row.user), QString::fromUtf8(row.name));
        if (QByteArray(row.user) == "nobody") {
            ASSERT_TRUE(waitUntil([&] { return !journal.isEmpty(); }));
            EXPECT_EQ(journal, QStringList{CallUI::Chrome::chatFailed(QStringLiteral("Пользователь не найден"))
                                               .prepend(QStringLiteral("toast "))});
            EXPECT_EQ(app->state.openChat(), before);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return app->state.openChat() != before; }));
        const ChatRoute route = *app->state.openChat();
        if (row.chat) {
            EXPECT_EQ(route.chatId, QString::fromLatin1(row.chat));
        }
        EXPECT_EQ(route.type, QStringLiteral("direct"));
        EXPECT_EQ(route.peerId, std::optional<QString>(QString::fromLatin1(row.user)));
        EXPECT_TRUE(journal.isEmpty()) << journal.join(u'\n').toStdString();
    }
}

namespace {

class CallCenterNoticesTest : public CallCenterTest {
protected:
    void SetUp() override
    {
        auto made = std::make_unique<NoticesNotifier>();
        notices = &made->centre;
        notifier = std::move(made);
        CallCenterTest::SetUp();
    }

    // The services own it.
    NotificationCenterPort* notices = nullptr;
};

} // namespace

// A ringing call's notice goes out through the service the message notices use: the
// call windows are handed the notifier's own.
TEST_F(CallCenterNoticesTest, TheCallWindowsAreHandedTheNotifiersNoticeService)
{
    ASSERT_NE(notices, nullptr);
    EXPECT_EQ(handedNotices, notices);
}

namespace {

// The call center over a media port that also says whether capture may start now.
class CallCenterForegroundTest : public CallCenterTest {
protected:
    void SetUp() override
    {
        media->prepare = rig.media->prepare;
        rig.media = media;
        CallCenterTest::SetUp();
    }

    std::shared_ptr<ForegroundRigMedia> media = std::make_shared<ForegroundRigMedia>();
};

} // namespace

// A camera refused as blocked while the user was away comes on when the application is
// back in front, and only once the media port says capture may start.
TEST_F(CallCenterForegroundTest, ACameraBlockedInACallComesOnWhenTheApplicationReturnsToTheFront)
{
    media->camera = CallCameraAccess::blocked;
    center().coordinator().call(QStringLiteral("c1"), false, QStringLiteral("Борис"));
    CallEngine& alice = *center().coordinator().current();
    ASSERT_TRUE(waitUntil([&] { return alice.active() && !media->streams.empty(); }));
    alice.enableVideo();
    ASSERT_TRUE(waitUntil([&] { return alice.lastError() == CallTexts::noPermissions; }));
    ASSERT_EQ(media->cameraAsks, 1);

    media->camera = CallCameraAccess::granted;
    media->applicationActive = false;
    app->services->didBecomeActive();
    EXPECT_EQ(media->cameraAsks, 1) << "the port still says the application is away";
    EXPECT_FALSE(alice.hasLocalVideo());

    media->applicationActive = true;
    app->services->didBecomeActive();
    EXPECT_TRUE(waitUntil([&] { return alice.hasLocalVideo(); }));
    EXPECT_EQ(media->cameraAsks, 2);
}
