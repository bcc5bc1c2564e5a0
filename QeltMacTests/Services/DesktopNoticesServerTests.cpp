// The desktop notices through the application's whole container: Alice signed in over
// the fake server, Boris on a client of his own, and a notification service of our
// own on the session bus.

#include "Notifications/NotificationPermission.h"
#include "Services/DesktopNotifier.h"

#include "ChatPaneServerFixture.h"
#include "../Notifications/FakeNotificationServer.h"
#include "../Notifications/FakePortalServer.h"

#include "ChatRoom/RoomDevice.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Follows a message from a second user's device through the fake server and the signed-in app to a
// fake desktop service, and the user's answer back the same way. The fixture builds both ends in
// its constructor, and its flag chooses whether the app talks to the notification service or to
// the portal. Tests send through boris, read what the chosen fake recorded, and call reply or
// invoke on it to act as the user. All waits run the event loop up to the shared patience limit.
constexpr auto patience = SignedInApp::patience;

class DesktopNoticesServerTest : public ::testing::Test {
protected:
    // The order matters: the chat and the fakes exist before the app, the permission answer is
    // stored before the notifier attaches, and the peer's device opens the chat after the app is
    // signed in and authorized. The parameter hides the member of the same name, hence
    // this->portal for the fake.
    explicit DesktopNoticesServerTest(bool portal = false)
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        QJsonObject{{"id", "c1"}, {"type", "direct"}, {"title", "Борис"}, {"members", QJsonArray{"u1", "u2"}},
                                    {"peerId", "u2"}});
        // Inline replies are among the declared abilities; the first test expects the notice to
        // offer that action.
        notices.capabilities = {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("inline-reply")};
        EXPECT_TRUE(notices.start());
        // Both fakes run in either mode, so a portal test can also check that the plain service
        // was shown nothing.
        EXPECT_TRUE(this->portal.start());
        app = std::make_unique<SignedInApp>(
            server->baseURL().toString().chopped(4), home.path(), [this, portal](AppServices::Options& options, MainState& state) {
                DesktopNotifier::Setup setup;
                setup.service = portal ? this->portal.service() : notices.service();
                setup.portal = portal;
                auto made = std::make_unique<DesktopNotifier>(state, [this] {
                    ++raised;
                    // The token is copied at the moment of the call, because the environment may
                    // be changed again before a test looks at it.
                    tokenAtRaise = qgetenv("XDG_ACTIVATION_TOKEN");
                }, std::move(setup));
                // The container's options take ownership below; this plain pointer stays for the
                // tests and is valid while app lives.
                notifier = made.get();
                options.neighbours.notifier = std::move(made);
            });
        // The user allowed notices on this computer before.
        app->defaults.set(NotificationPermission::answerKey, QStringLiteral("granted"));
        app->services->notifier().attach();
        EXPECT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        // No message is sent before the notifier knows it is authorized, so a notice cannot be
        // lost to a permission still being read.
        EXPECT_TRUE(waitUntil([&] { return notifier->permission() && notifier->permission()->authorized(); }, patience));
        boris = std::make_unique<RoomDevice>(*server, folder.filePath(QStringLiteral("b")), QStringLiteral("u2"),
                                             QStringLiteral("Борис"));
        boris->open(QStringLiteral("c1"), QStringLiteral("u1"));
    }
    ~DesktopNoticesServerTest() override
    {
        // The peer's device goes first, then the app, while the server and both fakes are still
        // there for their last calls.
        boris.reset();
        app.reset();
    }

    TempHome home;
    QTemporaryDir folder;
    std::unique_ptr<TestServer> server;
    // Both outlive the app, which closes its notices at the end.
    FakeNotificationServer notices;
    FakePortalServer portal;
    std::unique_ptr<SignedInApp> app;
    DesktopNotifier* notifier = nullptr;
    std::unique_ptr<RoomDevice> boris;
    // Counts the requests to bring the window forward, so a test can tell one raise from several.
    int raised = 0;
    QByteArray tokenAtRaise;
};

} // namespace

TEST_F(DesktopNoticesServerTest, AMessageFromAnotherUserRaisesOneNoticeAndAnInlineReplyReachesHim)
{
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Ты тут?")));
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty(); }, patience));
    // The wait above ends at the first notice. These 300 ms keep the event loop running so that a
    // duplicate would arrive before the count is checked.
    QTest::qWait(300);
    ASSERT_EQ(notices.shown.size(), 1u);
    // A copy, since the fake's list can grow while later events are handled.
    const FakeNotificationServer::Shown shown = notices.shown[0];
    EXPECT_EQ(shown.summary, QStringLiteral("Борис"));
    EXPECT_TRUE(shown.body.contains(QStringLiteral("Ты тут?"))) << shown.body.toStdString();
    EXPECT_TRUE(shown.actions.contains(QStringLiteral("inline-reply")));

    notices.reply(shown.id, QStringLiteral("иду"));
    ASSERT_TRUE(waitUntil([&] { return boris->accepted(QStringLiteral("иду")) != nullptr; }, patience));
    // The text was typed into the notice, but it must reach the chat as the signed-in user's own
    // message, u1.
    EXPECT_EQ(boris->accepted(QStringLiteral("иду"))->senderId, QStringLiteral("u1"));
    QTest::qWait(300);
    // Again after a pause: a reply sent twice would show here as 2.
    EXPECT_EQ(boris->count(QStringLiteral("иду")), 1);
}

TEST_F(DesktopNoticesServerTest, AClickRaisesTheWindowWithTheDesktopsTokenAndOpensTheChat)
{
    // The environment belongs to the whole process. Clearing it first means that a token seen at
    // the raise was put there by this click.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Открой")));
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty(); }, patience));
    notices.invoke(notices.shown[0].id, QStringLiteral("default"), QStringLiteral("wl-token-7"));
    ASSERT_TRUE(waitUntil([&] { return app->state.openChat().has_value(); }, patience));
    EXPECT_EQ(app->state.openChat()->chatId, QStringLiteral("c1"));
    EXPECT_EQ(raised, 1);
    // The token must already be in the environment when the window is raised; setting it
    // afterwards would leave tokenAtRaise empty.
    EXPECT_EQ(tokenAtRaise, QByteArray("wl-token-7"));
    qunsetenv("XDG_ACTIVATION_TOKEN");
    // Opening the chat withdraws its notice.
    EXPECT_TRUE(waitUntil([&] { return notices.open().empty(); }, patience));
}

TEST_F(DesktopNoticesServerTest, AGroupsNoticeIsTitledFromTheListOfTheAccountSignedInNow)
{
    server->control("POST", QStringLiteral("/api/__chats/chat"),
                    QJsonObject{{"id", "c2"}, {"type", "group"}, {"title", "Семья"}, {"members", QJsonArray{"u1", "u2"}}});
    // The group is in the list of the next sign-in, which the notices take their chats from.
    runTask(app->services->auth().logout());
    // The defaults still hold the permission answer from the fixture, so it is not given again for
    // this second sign-in.
    ASSERT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    ASSERT_TRUE(waitUntil([&] {
        // There may be no list yet while the account is being signed in; that counts as not ready,
        // and the wait goes on.
        ChatListPort* list = app->services->chatList();
        if (!list)
            return false;
        // Kept in a local so that begin and end belong to the same vector.
        const std::vector<ChatSummary> chats = list->chats();
        return std::any_of(chats.begin(), chats.end(), [](const ChatSummary& c) { return c.id == "c2"; });
    }, patience));
    // Moves the peer's device from c1 to the group, so the next text is sent to c2.
    boris->open(QStringLiteral("c2"), QStringLiteral("u1"));
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Ужин в семь")));
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty(); }, patience));
    const FakeNotificationServer::Shown shown = notices.shown.back();
    EXPECT_EQ(shown.summary, QStringLiteral("Семья"));
    // A group's title does not say who wrote, so the body starts with the sender's name.
    EXPECT_TRUE(shown.body.startsWith(QStringLiteral("Борис: "))) << shown.body.toStdString();
}

// Her sign-out closes her notices; the next account signed in here is shown none of them.
TEST_F(DesktopNoticesServerTest, ASignOutClosesTheAccountsNoticesAndTheNextAccountIsShownNoneOfThem)
{
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Только для Алисы")));
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty(); }, patience));
    // The id is noted before the sign-out, to look for this very notice among the closed ones.
    const uint hers = notices.shown.back().id;
    // Goes through the container's own signOut, not the session's logout used in the group test.
    runTask(app->services->signOut());
    EXPECT_TRUE(waitUntil([&] {
        return std::find(notices.closedIds.begin(), notices.closedIds.end(), hers) != notices.closedIds.end();
    }, patience));
    // The baseline for the next account: the list keeps closed notices too, so the check compares
    // sizes and does not expect it to be empty.
    const size_t shown = notices.shown.size();
    ASSERT_TRUE(app->signIn(QStringLiteral("boris"), QStringLiteral("boris-password")));
    // A filled chat list shows that the second account has loaded its data; the pause after it
    // leaves time for a stray notice to appear.
    ASSERT_TRUE(waitUntil([&] { return app->services->chatList() && !app->services->chatList()->chats().empty(); },
                          patience));
    QTest::qWait(300);
    EXPECT_EQ(notices.shown.size(), shown) << "a notice of hers was shown to him";
}

// Inside a sandbox the portal shows the notices; "Отметить прочитанным" marks the
// chat read on the server.
class DesktopNoticesPortalTest : public DesktopNoticesServerTest {
protected:
    // The flag makes the shared fixture point the notifier at the portal fake; the server, the
    // accounts and the peer's device are set up as in the other tests.
    DesktopNoticesPortalTest() : DesktopNoticesServerTest(true) {}
};

TEST_F(DesktopNoticesPortalTest, AMessageShowsThroughThePortalAndItsReadMarkReachesTheServer)
{
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Прочитай")));
    ASSERT_TRUE(waitUntil([&] { return !portal.shown.empty(); }, patience));
    QTest::qWait(300);
    ASSERT_EQ(portal.shown.size(), 1u);
    // The notice must take one way out: shown by the portal, it may not appear on the plain
    // service as well.
    EXPECT_TRUE(notices.shown.empty());
    const FakePortalServer::Shown shown = portal.shown[0];
    EXPECT_EQ(shown.notification.value(QStringLiteral("title")).toString(), QStringLiteral("Борис"));
    // The target carries the chat's id, which is how an action on the notice can name its chat.
    EXPECT_EQ(shown.notification.value(QStringLiteral("default-action-target")).toString(), QStringLiteral("c1"));

    // Read requests may have been made before this point, so the test counts them first and
    // expects exactly one more.
    const qsizetype before = server->requests(QStringLiteral("/api/chats/c1/read")).size();
    portal.invoke(shown.id, QStringLiteral("app.mark-read"), QStringLiteral("c1"));
    ASSERT_TRUE(waitUntil([&] { return server->requests(QStringLiteral("/api/chats/c1/read")).size() == before + 1; },
                          patience));
    // Its notice goes with the read mark.
    EXPECT_TRUE(waitUntil([&] { return portal.removed.contains(shown.id); }, patience));
}
