// The desktop notices through the application's whole container: Alice signed in over
// the fake server, Boris on a client of his own, and a notification service of our
// own on the session bus.

#include "Notifications/NotificationPermission.h"
#include "MessageNotices/DesktopNotifier.h"

#include "ChatPaneServerFixture.h"
#include "../../account/Notifications/FakeNotificationServer.h"
#include "../../account/Notifications/FakePortalServer.h"

#include "ChatRoom/RoomDevice.h"
#include "Harness/DemoServer.h"

#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr auto patience = SignedInApp::patience;

// The unread count of the signed-in list's row of the chat; -1 without one.
qint64 unreadOf(AppServices& services, const QString& chatId)
{
    // No list gives the same -1 as a list without the row, so a caller can wait for `>= 0` to know
    // that the row has been loaded, even with nothing unread in it.
    ChatListPort* list = services.chatList();
    if (!list)
        return -1;
    for (const ChatSummary& chat : list->chats()) {
        if (chat.id == chatId)
            return chat.unread;
    }
    return -1;
}

// One REST call to the demo server as another member's client makes it.
QJsonObject demoCall(const QString& base, const QByteArray& method, const QString& path, const QString& token,
                     const QJsonObject& body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(base + QStringLiteral("/api") + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = manager.sendCustomRequest(request, method, QJsonDocument(body).toJson());
    // The request is asynchronous, so a local loop turns it into a blocking call. QNetworkReply
    // emits finished after an error too, so a failed request also ends the wait.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // An answer that is not a JSON object becomes an empty object. A value read from it is then an
    // empty string, which is what the caller's check of the token catches.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return answer;
}

// The first-run question as the window shows it, when one is up.
QMessageBox* shownQuestion()
{
    // Looks the box up afresh among the top-level widgets instead of keeping a pointer, since a
    // box that was answered may be deleted. Hidden boxes and boxes with another text are passed
    // over, so null means that the question is not on the screen.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()
            && box->text() == NotificationPermission::promptTitle)
            return box;
    }
    return nullptr;
}

// A user's click comes while the event loop runs, and what it deletes goes at once.
void clickInEventLoop(QAbstractButton* button)
{
    QEventLoop loop;
    // The button is the timer's context object: if it is destroyed before the timer fires, the
    // click is dropped instead of reaching a dead pointer.
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    // The loop runs its 300 ms out even when the click is handled at once, so deletions the click
    // posts are carried out before the return. Callers must not touch the button or its box
    // afterwards.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

// Finds a button by its exact label. Null means that no button has the label or that the one found
// is not a QPushButton; the tests assert on it before they click.
QPushButton* buttonOf(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* b : box.buttons()) {
        if (b->text() == text)
            return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

// Brings up the fake server, both fake notification services, Alice's signed-in application and
// Boris's separate client, so a test body can start with a message from Boris. The two flags
// choose which service the notifier talks to and whether the permission question was answered
// beforehand; the derived fixtures differ just in these.
class DesktopNoticesServerTest : public ::testing::Test {
protected:
    // `answered`: the user allowed notices on this computer before; otherwise the
    // first sign-in asks, over `window`.
    explicit DesktopNoticesServerTest(bool portal = false, bool answered = true)
    {
        // The direct chat is put on the server before Alice signs in, so her first list load
        // already has the row "c1" that the unread counts are read from.
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        QJsonObject{{"id", "c1"}, {"type", "direct"}, {"title", "Борис"}, {"members", QJsonArray{"u1", "u2"}},
                                    {"peerId", "u2"}});
        notices.capabilities = {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("inline-reply")};
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return from the function
        // and cannot be used in a constructor. Both fakes start whichever one the notifier is
        // given, so the portal test can check that nothing went to the other.
        EXPECT_TRUE(notices.start());
        EXPECT_TRUE(this->portal.start());
        // chopped(4) takes the last four characters, the length of "/api", off the server's base
        // URL; the demo test hands over its base as it is.
        app = std::make_unique<SignedInApp>(
            server->baseURL().toString().chopped(4), home.path(), [this, portal, answered](AppServices::Options& options, MainState& state) {
                DesktopNotifier::Setup setup;
                // The parameter `portal` hides the member of the same name, hence `this->portal`
                // for the fake service.
                setup.service = portal ? this->portal.service() : notices.service();
                setup.portal = portal;
                // With a stored answer the prompt stays unset. Without one it asks over the
                // fixture's window, which therefore has to live as long as the notifier can ask.
                if (!answered)
                    setup.prompt = [this] { return DesktopNotifier::askInWindow(&window); };
                // Stands in for raising the main window. The activation token is copied here
                // because the test wants its value at the moment of the raise, not what the
                // environment holds later.
                auto made = std::make_unique<DesktopNotifier>(state, [this] {
                    ++raised;
                    tokenAtRaise = qgetenv("XDG_ACTIVATION_TOKEN");
                }, std::move(setup));
                // The plain pointer is taken before the move, which hands ownership to the options
                // and leaves `made` empty.
                notifier = made.get();
                options.neighbours.notifier = std::move(made);
            });
        // Stored before the notifier is attached and before the sign-in, so the answer is already
        // there when the permission is looked up. The first-run fixture leaves the key unset.
        if (answered)
            app->defaults.set(NotificationPermission::answerKey, QStringLiteral("granted"));
        window.show();
        app->services->attachNotifier();
        EXPECT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        if (answered) {
            // The permission may not exist yet, so the pointer is tested before it is asked. The
            // first-run fixture skips this wait, since its permission depends on a click that the
            // test makes later.
            EXPECT_TRUE(waitUntil([&] { return notifier->permission() && notifier->permission()->authorized(); }, patience));
        }
        // Boris keeps his data in a folder of his own, apart from Alice's home. His chat with her
        // is opened here because the tests send from `boris->room` straight away.
        boris = std::make_unique<RoomDevice>(*server, folder.filePath(QStringLiteral("b")), QStringLiteral("u2"),
                                             QStringLiteral("Борис"));
        boris->open(QStringLiteral("c1"), QStringLiteral("u1"));
    }
    ~DesktopNoticesServerTest() override
    {
        // Both clients are taken down in the body, while the server, the fakes and the window
        // still exist. Left to member order, `tokenAtRaise` would be destroyed before the app,
        // although the raise callback held by the app's notifier writes to it.
        boris.reset();
        app.reset();
    }

    TempHome home;
    QTemporaryDir folder;
    QWidget window;
    std::unique_ptr<TestServer> server;
    // Both outlive the app, which closes its notices at the end.
    FakeNotificationServer notices;
    FakePortalServer portal;
    std::unique_ptr<SignedInApp> app;
    // Not owned: the notifier was moved into the application's options, so this must not be used
    // once `app` is reset.
    DesktopNotifier* notifier = nullptr;
    std::unique_ptr<RoomDevice> boris;
    // Written by the raise callback: how often the window was asked to come forward, and the token
    // found in the environment at the last of these.
    int raised = 0;
    QByteArray tokenAtRaise;
};

} // namespace

// Nobody answered yet: the first sign-in asks.
class DesktopNoticesFirstRunTest : public DesktopNoticesServerTest {
protected:
    DesktopNoticesFirstRunTest() : DesktopNoticesServerTest(false, false) {}
};

TEST_F(DesktopNoticesFirstRunTest, AllowingInTheFirstRunQuestionTurnsNoticesOn)
{
    ASSERT_TRUE(waitUntil([] { return shownQuestion() != nullptr; }, patience));
    QPushButton* allow = buttonOf(*shownQuestion(), NotificationPermission::allowButton);
    ASSERT_TRUE(allow);
    // Nothing after this line uses `allow`, since the click may delete the box along with its
    // buttons.
    clickInEventLoop(allow);

    // The answer takes effect asynchronously, so the test waits for it before Boris writes; a
    // message sent earlier could arrive while notices are still off.
    ASSERT_TRUE(waitUntil([&] { return notifier->permission()->authorized(); }, patience));
    // The settings page says nothing is wrong.
    EXPECT_EQ(notifier->permission()->problem(), std::nullopt);
    EXPECT_EQ(app->defaults.string(NotificationPermission::answerKey), QStringLiteral("granted"));
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Видно?")));
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty(); }, patience));
    EXPECT_TRUE(notices.shown[0].body.contains(QStringLiteral("Видно?")));
}

TEST_F(DesktopNoticesFirstRunTest, NotNowLeavesNoticesOffAndAsksNoMore)
{
    ASSERT_TRUE(waitUntil([] { return shownQuestion() != nullptr; }, patience));
    QPushButton* later = buttonOf(*shownQuestion(), NotificationPermission::laterButton);
    ASSERT_TRUE(later);
    clickInEventLoop(later);
    ASSERT_TRUE(waitUntil([] { return shownQuestion() == nullptr; }, patience));
    // That something does not happen cannot be waited for as a condition, so this test lets fixed
    // times pass: here for a late change of the permission, and below for a notice or a second
    // question.
    QTest::qWait(200);
    EXPECT_FALSE(notifier->permission()->authorized());
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Не видно")));
    QTest::qWait(500);
    EXPECT_TRUE(notices.shown.empty());
    // The next sign-in does not ask again.
    runTask(app->services->signOut());
    // The same application signs in again with the same defaults, so this checks that the refusal
    // was remembered beyond the session in which it was given.
    ASSERT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    QTest::qWait(300);
    EXPECT_EQ(shownQuestion(), nullptr);
}

TEST_F(DesktopNoticesServerTest, AMessageFromAnotherUserRaisesOneNoticeAndAnInlineReplyReachesHim)
{
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Ты тут?")));
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty(); }, patience));
    // The wait above ends with the first notice. The extra 300 ms give a duplicate time to arrive,
    // so that the size check can catch it.
    QTest::qWait(300);
    ASSERT_EQ(notices.shown.size(), 1u);
    // A copy, so that it stays valid if `shown` grows while the reply is being handled.
    const FakeNotificationServer::Shown shown = notices.shown[0];
    EXPECT_EQ(shown.summary, QStringLiteral("Борис"));
    EXPECT_TRUE(shown.body.contains(QStringLiteral("Ты тут?"))) << shown.body.toStdString();
    EXPECT_TRUE(shown.actions.contains(QStringLiteral("inline-reply")));

    notices.reply(shown.id, QStringLiteral("иду"));
    ASSERT_TRUE(waitUntil([&] { return boris->accepted(QStringLiteral("иду")) != nullptr; }, patience));
    // The sender "u1" shows that the reply went out under Alice's account and did not come from
    // Boris's own client.
    EXPECT_EQ(boris->accepted(QStringLiteral("иду"))->senderId, QStringLiteral("u1"));
    QTest::qWait(300);
    EXPECT_EQ(boris->count(QStringLiteral("иду")), 1);
}

TEST_F(DesktopNoticesServerTest, ReadFromANoticeClearsTheRowAndTheBadgeAtOnceAndOnTheServer)
{
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Прочитай")));
    // The notice and the row's count are both awaited. Without the count having reached 1, the
    // later wait for 0 could succeed on a row that had not yet been raised.
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty() && unreadOf(*app->services, "c1") == 1; }, patience));
    // Read requests may have been made before the action, so the test compares with this number: 0
    // before means 1 is expected, 2 before means 3.
    const qsizetype before = server->requests(QStringLiteral("/api/chats/c1/read")).size();
    // A missing badge becomes -1 and fails the next check. With a badge of 1, the expected value
    // after the read is an optional holding 0, so a badge that vanished would not pass for it.
    const qint64 badge = app->services->chatList()->appBadgeCount().value_or(-1);
    ASSERT_GE(badge, 1);
    notices.invoke(notices.shown[0].id, NotificationCenterPort::markReadAction);
    // Here before the server answers: the row and the badge.
    ASSERT_TRUE(waitUntil([&] { return unreadOf(*app->services, "c1") == 0; }, patience));
    EXPECT_EQ(app->services->chatList()->appBadgeCount(), std::optional<qint64>(badge - 1));
    ASSERT_TRUE(waitUntil([&] { return server->requests(QStringLiteral("/api/chats/c1/read")).size() == before + 1; },
                          patience));
    EXPECT_TRUE(waitUntil([&] { return notices.open().empty(); }, patience));
    // The list's next look at the server keeps it read.
    runTask(app->services->chatList()->refresh());
    EXPECT_EQ(unreadOf(*app->services, "c1"), 0);
}

TEST_F(DesktopNoticesServerTest, AnInlineReplyGoesOutTrimmedAndMarksTheChatRead)
{
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Когда будешь?")));
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty() && unreadOf(*app->services, "c1") == 1; }, patience));
    const qsizetype before = server->requests(QStringLiteral("/api/chats/c1/read")).size();
    // The reply carries two leading spaces and a newline, while the lookup on Boris's side is for
    // the bare text, so it is found as expected when the trimming was done before sending.
    notices.reply(notices.shown[0].id, QStringLiteral("  через час\n"));
    ASSERT_TRUE(waitUntil([&] { return boris->accepted(QStringLiteral("через час")) != nullptr; }, patience));
    ASSERT_TRUE(waitUntil([&] { return server->requests(QStringLiteral("/api/chats/c1/read")).size() > before; },
                          patience));
    EXPECT_TRUE(waitUntil([&] { return unreadOf(*app->services, "c1") == 0; }, patience));
    EXPECT_TRUE(waitUntil([&] { return notices.open().empty(); }, patience));
}

TEST_F(DesktopNoticesServerTest, AClickRaisesTheWindowWithTheDesktopsTokenAndOpensTheChat)
{
    // Clears a token inherited from the session that runs the tests, so the one seen at the raise
    // can come just from the click. It is cleared again below, because the environment is shared
    // with later tests in this process.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Открой")));
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty(); }, patience));
    notices.invoke(notices.shown[0].id, QStringLiteral("default"), QStringLiteral("wl-token-7"));
    ASSERT_TRUE(waitUntil([&] { return app->state.openChat().has_value(); }, patience));
    EXPECT_EQ(app->state.openChat()->chatId, QStringLiteral("c1"));
    EXPECT_EQ(raised, 1);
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
    runTask(app->services->signOut());
    ASSERT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    ASSERT_TRUE(waitUntil([&] {
        // The list can be absent just after a sign-in, so null counts as "not yet". The rows are
        // held in a local vector so that begin and end belong to the same container.
        ChatListPort* list = app->services->chatList();
        if (!list)
            return false;
        const std::vector<ChatSummary> chats = list->chats();
        return std::any_of(chats.begin(), chats.end(), [](const ChatSummary& c) { return c.id == "c2"; });
    }, patience));
    boris->open(QStringLiteral("c2"), QStringLiteral("u1"));
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Ужин в семь")));
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty(); }, patience));
    const FakeNotificationServer::Shown shown = notices.shown.back();
    EXPECT_EQ(shown.summary, QStringLiteral("Семья"));
    // A group's title is the chat's name, so the sender moves into the body, as in "Борис: Ужин в
    // семь". In the direct chat the summary itself is "Борис".
    EXPECT_TRUE(shown.body.startsWith(QStringLiteral("Борис: "))) << shown.body.toStdString();
}

// The notices read the list's rows as they stand: a chat renamed in a list loaded since
// the last notice titles the next one, and the notices change nothing of the rows they read.
TEST_F(DesktopNoticesServerTest, ANoticeIsTitledFromTheListAsItStandsAfterItsNextLoad)
{
    // The id stays "c2" for both titles, so posting it a second time renames the chat instead of
    // adding another.
    const auto group = [](const char* title) {
        return QJsonObject{{"id", "c2"}, {"type", "group"}, {"title", title}, {"members", QJsonArray{"u1", "u2"}}};
    };
    // Looks the row up anew on each call, because a refresh may replace the rows and leave an old
    // pointer dangling. A missing row and a row without a title both give nullopt.
    const auto titleOf = [&]() -> std::optional<QString> {
        const ChatSummary* row = app->services->chatList()->chat(QStringLiteral("c2"));
        return row ? row->title : std::nullopt;
    };
    server->control("POST", QStringLiteral("/api/__chats/chat"), group("Семья"));
    // The control call changes the server alone; the refresh brings the new title into the list.
    // The check after it makes sure of this before the message is sent.
    runTask(app->services->chatList()->refresh());
    ASSERT_EQ(titleOf(), std::optional<QString>(QStringLiteral("Семья")));
    boris->open(QStringLiteral("c2"), QStringLiteral("u1"));
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Ужин в семь")));
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty(); }, patience));
    EXPECT_EQ(notices.shown.back().summary, QStringLiteral("Семья"));

    server->control("POST", QStringLiteral("/api/__chats/chat"), group("Семья Ивановых"));
    runTask(app->services->chatList()->refresh());
    ASSERT_EQ(titleOf(), std::optional<QString>(QStringLiteral("Семья Ивановых")));
    // The first notice is still in `shown`, so the wait has to be for growth: with 1 recorded, it
    // ends at 2. Waiting for "not empty" would end at once and read the old title.
    const size_t shown = notices.shown.size();
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Не опаздывайте")));
    ASSERT_TRUE(waitUntil([&] { return notices.shown.size() > shown; }, patience));
    EXPECT_EQ(notices.shown.back().summary, QStringLiteral("Семья Ивановых"));
    EXPECT_EQ(titleOf(), std::optional<QString>(QStringLiteral("Семья Ивановых")));
}

// A message that comes while the window's first frame is awaited is titled from the list
// all the same: the notices read the list before they show.
TEST_F(DesktopNoticesServerTest, ANoticeWhileTheFirstFrameIsAwaitedIsTitledFromTheList)
{
    server->control("POST", QStringLiteral("/api/__chats/chat"),
                    QJsonObject{{"id", "c2"}, {"type", "group"}, {"title", "Семья"}, {"members", QJsonArray{"u1", "u2"}}});
    // The fixture has already signed in, so the frame is held between this sign-out and the next
    // sign-in, to make the whole new session start without a first frame.
    runTask(app->services->signOut());
    app->services->firstFrame().hold();
    ASSERT_TRUE(app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    // The window's activation, which can come before its first frame, connects the socket.
    app->services->didBecomeActive();
    ASSERT_TRUE(waitUntil([&] { return app->services->socket().isConnected(); }, patience));
    ASSERT_TRUE(waitUntil([&] {
        ChatListPort* list = app->services->chatList();
        if (!list)
            return false;
        const std::vector<ChatSummary> chats = list->chats();
        return std::any_of(chats.begin(), chats.end(), [](const ChatSummary& c) { return c.id == "c2"; });
    }, patience));
    boris->open(QStringLiteral("c2"), QStringLiteral("u1"));
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Ужин в семь")));
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty(); }, patience));
    // Proves that the frame was still awaited when the notice came; had it opened meanwhile, the
    // title below would say nothing about this case.
    EXPECT_FALSE(app->services->firstFrame().isOpen());
    EXPECT_EQ(notices.shown.back().summary, QStringLiteral("Семья"));
}

// Her sign-out closes her notices; the next account signed in here is shown none of them.
TEST_F(DesktopNoticesServerTest, ASignOutClosesTheAccountsNoticesAndTheNextAccountIsShownNoneOfThem)
{
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Только для Алисы")));
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty(); }, patience));
    // Remembered before the sign-out, so the test can look for this very notice among the closed
    // ones.
    const uint hers = notices.shown.back().id;
    runTask(app->services->signOut());
    EXPECT_TRUE(waitUntil([&] {
        return std::find(notices.closedIds.begin(), notices.closedIds.end(), hers) != notices.closedIds.end();
    }, patience));
    const size_t shown = notices.shown.size();
    ASSERT_TRUE(app->signIn(QStringLiteral("boris"), QStringLiteral("boris-password")));
    // Boris is a member of "c1" too, so his list holds the chat the message was in. His rows have
    // to be loaded before the pause, or the test could end before a notice had its chance.
    ASSERT_TRUE(waitUntil([&] { return app->services->chatList() && !app->services->chatList()->chats().empty(); },
                          patience));
    QTest::qWait(300);
    EXPECT_EQ(notices.shown.size(), shown) << "a notice of hers was shown to him";
}

// Inside a sandbox the portal shows the notices; "Отметить прочитанным" marks the
// chat read on the server.
class DesktopNoticesPortalTest : public DesktopNoticesServerTest {
protected:
    DesktopNoticesPortalTest() : DesktopNoticesServerTest(true) {}
};

TEST_F(DesktopNoticesPortalTest, AMessageShowsThroughThePortalAndItsReadMarkReachesTheServer)
{
    ASSERT_TRUE(boris->room->sendText(QStringLiteral("Прочитай")));
    ASSERT_TRUE(waitUntil([&] { return !portal.shown.empty(); }, patience));
    QTest::qWait(300);
    ASSERT_EQ(portal.shown.size(), 1u);
    EXPECT_TRUE(notices.shown.empty());
    const FakePortalServer::Shown shown = portal.shown[0];
    EXPECT_EQ(shown.notification.value(QStringLiteral("title")).toString(), QStringLiteral("Борис"));
    // The action's target is the chat's id, and the invocation below sends the same "c1" back,
    // which is how the read mark finds its chat.
    EXPECT_EQ(shown.notification.value(QStringLiteral("default-action-target")).toString(), QStringLiteral("c1"));

    const qsizetype before = server->requests(QStringLiteral("/api/chats/c1/read")).size();
    portal.invoke(shown.id, QStringLiteral("app.mark-read"), QStringLiteral("c1"));
    ASSERT_TRUE(waitUntil([&] { return server->requests(QStringLiteral("/api/chats/c1/read")).size() == before + 1; },
                          patience));
    // Its notice goes with the read mark.
    EXPECT_TRUE(waitUntil([&] { return portal.removed.contains(shown.id); }, patience));
}

// The demo's chats hold a history that was never announced: the first message after the
// sign-in is one notice, not one per message of the history.
TEST(DesktopNoticesDemo, TheFirstNewMessageAfterTheSignInIsOneNotice)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    FakeNotificationServer notices;
    notices.capabilities = {QStringLiteral("actions"), QStringLiteral("body")};
    ASSERT_TRUE(notices.start());
    DesktopNotifier* notifier = nullptr;
    auto app = std::make_unique<SignedInApp>(server.base(), home.path(), [&](AppServices::Options& options, MainState& state) {
        DesktopNotifier::Setup setup;
        setup.service = notices.service();
        setup.portal = false;
        auto made = std::make_unique<DesktopNotifier>(state, [] {}, std::move(setup));
        notifier = made.get();
        options.neighbours.notifier = std::move(made);
    });
    app->defaults.set(NotificationPermission::answerKey, QStringLiteral("granted"));
    app->services->attachNotifier();
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    // A count of 0 or more means that the row "dm-sergey" is loaded. Sending before that could mix
    // the new message with the history the list brings.
    ASSERT_TRUE(waitUntil([&] { return notifier->permission()->authorized() && unreadOf(*app->services, "dm-sergey") >= 0; },
                          patience));

    // Sergey gets a token of his own through plain REST, so his message is made outside the
    // application and reaches it as another member's would.
    const QString token = demoCall(server.base(), "POST", QStringLiteral("/auth/login"), {},
                                   QJsonObject{{"login", "sergey"}, {"password", "sergey-demo"}})
                              .value(QStringLiteral("accessToken"))
                              .toString();
    ASSERT_FALSE(token.isEmpty());
    demoCall(server.base(), "POST", QStringLiteral("/chats/dm-sergey/messages"), token,
             QJsonObject{{"text", "Ты где?"}});
    ASSERT_TRUE(waitUntil([&] { return !notices.shown.empty(); }, patience));
    // Gives notices for the history time to appear after the first one, so the count of exactly 1
    // covers them as well.
    QTest::qWait(500);
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_TRUE(notices.shown[0].body.contains(QStringLiteral("Ты где?"))) << notices.shown[0].body.toStdString();
    // The client goes before its server, so that stopping the server does not happen under a live
    // session; the stop's own result is then checked.
    app.reset();
    EXPECT_TRUE(server.stop());
}
