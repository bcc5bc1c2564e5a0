/*
 * Presses a call button against ChatCallStarter with its ports replaced by lambdas over the plain
 * fields of Rig. A test writes a field to arrange a block, a refusal or a changed sign-in, then
 * runs start() with runTask and reads the outcome, the recorded calls and what FakeMedia was
 * asked. FakeMedia suspends on the event loop, so state can change between the press and the
 * answer. The lambdas read the fields when they run, so a field set after the rig is built still
 * counts.
 */
#include "CallHistory/ChatCallStarter.h"

#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace qelt;
using test::runTask;

namespace {

// Access answers after a turn of the event loop, as a system prompt would.
class FakeMedia final : public ChatCallMedia {
public:
    // Set as {microphone, camera}: the rows below expect {false, true} to lead to the camera pane.
    Refusals refused;
    // Read after the wait and after whileAsking, so a hook that changes it changes the answer.
    bool grant = true;
    std::vector<bool> asked;
    std::vector<ChatCallPrivacyPane> opened;
    // Runs while the starter is still waiting for access, which is the moment a sign-out has to be
    // simulated. Left empty it is skipped, since calling an empty std::function throws.
    std::function<void()> whileAsking;

    Refusals refusals(bool) const override { return refused; }
    QCoro::Task<bool> requestAccess(bool video) override
    {
        asked.push_back(video);
        QTimer timer;
        timer.setSingleShot(true);
        // The timer must be running before the co_await, as its timeout is what resumes the
        // coroutine. A zero interval fires on a later turn of the loop, so the caller really
        // suspends.
        timer.start(0);
        co_await timer;
        if (whileAsking)
            whileAsking();
        co_return grant;
    }
    void openSettings(ChatCallPrivacyPane pane) override { opened.push_back(pane); }
};

// One recorded startCall. The optionals are kept as passed, so a test can tell a missing direct
// flag from false.
struct Started {
    QString chatId;
    bool video;
    std::optional<QString> title;
    std::optional<bool> direct;
};

// The ports capture this, so a rig has to stay where it was built. The starter is declared last
// and therefore destroyed first, while the fields its ports read still exist.
struct Rig {
    Rig()
    {
        ChatCallStarter::Ports ports;
        // A session carries the revision of the moment it was taken. If that is 1 and a test
        // raises revision to 2, isCurrent compares 1 with 2 and the session is stale.
        ports.session = [this] {
            APIRequestSession s;
            s.authenticationRevision = revision;
            return s;
        };
        ports.isCurrent = [this](const APIRequestSession& s) { return s.authenticationRevision == revision; };
        // A missing peer compares unequal to "me", so a group is refused here by its chat id
        // alone.
        ports.listAllows = [](const QString& chatId, const std::optional<QString>& peer) {
            return chatId != QStringLiteral("vamo-feedback") && peer != QStringLiteral("me");
        };
        ports.isBlocked = [this](const QString& id) { return blocked.contains(id); };
        // Shared rather than moved in, so tests can still read asked and opened after the starter
        // has taken the ports.
        ports.media = media;
        ports.startCall = [this](const QString& chat, bool video, const std::optional<QString>& title,
                                 std::optional<bool> direct) {
            calls.push_back({chat, video, title, direct});
        };
        starter = std::make_unique<ChatCallStarter>(std::move(ports));
    }
    quint64 revision = 1;
    QSet<QString> blocked;
    std::shared_ptr<FakeMedia> media = std::make_shared<FakeMedia>();
    std::vector<Started> calls;
    std::unique_ptr<ChatCallStarter> starter;
};

ChatRoute route(QString chatId, std::optional<QString> peer, QString type = QStringLiteral("direct"))
{
    ChatRoute r;
    r.chatId = std::move(chatId);
    r.title = QStringLiteral("Сергей");
    r.peerId = std::move(peer);
    r.type = std::move(type);
    return r;
}

} // namespace

TEST(ChatCallStarter, WhichChatsCanBeCalled)
{
    Rig rig;
    struct Case {
        const char* name;
        ChatRoute route;
        bool callable;
    };
    // Neither this route nor the next is refused by listAllows, so their refusal has to come from
    // the route's own fields.
    ChatRoute readOnly = route(QStringLiteral("news"), std::nullopt, QStringLiteral("channel"));
    readOnly.readOnly = true;
    ChatRoute service = route(QStringLiteral("svc"), std::nullopt, QStringLiteral("group"));
    service.systemKey = QStringLiteral("rules");
    // The last two rows are refused through the listAllows port. The system account passes that
    // port, so callable() must recognise its peer id without help.
    const std::vector<Case> cases{
        {"a private chat", route(QStringLiteral("dm"), QStringLiteral("d2")), true},
        {"a group", route(QStringLiteral("family"), std::nullopt, QStringLiteral("group")), true},
        {"read-only", readOnly, false},
        {"a system key", service, false},
        {"the system account", route(QStringLiteral("dm-sys"), QStringLiteral("vamo-system")), false},
        {"the feedback chat", route(QStringLiteral("vamo-feedback"), std::nullopt, QStringLiteral("group")), false},
        {"the user's own chat", route(QStringLiteral("self"), QStringLiteral("me")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rig.starter->callable(c.route), c.callable) << c.name;
}

TEST(ChatCallStarter, AGrantedPressStartsOneCallWithTheRoutesFlagsAfterTheHook)
{
    Rig rig;
    std::vector<QString> order;
    ChatCallRequest request = ChatCallRequest::fromRoute(route(QStringLiteral("family"), std::nullopt,
                                                               QStringLiteral("group")),
                                                         true, true);
    // The order is checked inside the hook: a call recorded before it ran would make calls
    // non-empty here. The size check after the run proves the hook ran, and just once.
    request.beforeStart = [&] {
        order.push_back(QStringLiteral("hook"));
        EXPECT_TRUE(rig.calls.empty());
    };
    EXPECT_EQ(runTask(rig.starter->start(request)), ChatCallOutcome::started);
    ASSERT_EQ(rig.calls.size(), 1u);
    EXPECT_EQ(order.size(), 1u);
    EXPECT_EQ(rig.calls[0].chatId, QStringLiteral("family"));
    EXPECT_TRUE(rig.calls[0].video);
    // A group opened from its route passes no direct flag at all, while the private chat below
    // passes true.
    EXPECT_EQ(rig.calls[0].direct, std::nullopt);
    // Compared before the second press, which asks again without video and would add a false.
    EXPECT_EQ(rig.media->asked, std::vector<bool>{true});

    EXPECT_EQ(runTask(rig.starter->start(ChatCallRequest::fromRoute(route(QStringLiteral("dm"), QStringLiteral("d2")),
                                                                    false, false))),
              ChatCallOutcome::started);
    ASSERT_EQ(rig.calls.size(), 2u);
    EXPECT_EQ(rig.calls[1].direct, std::optional<bool>(true));
    EXPECT_EQ(rig.calls[1].title, std::optional<QString>(QStringLiteral("Сергей")));
}

TEST(ChatCallStarter, AnInfoTileCallIsOneToOneExactlyForADirectChat)
{
    struct Case {
        const char* type;
        std::optional<QString> peer;
        bool direct;
    };
    // The type decides, compared exactly; a peer alone does not make a call one-to-one.
    const std::vector<Case> table = {
        {"direct", QStringLiteral("d2"), true},
        {"Direct", QStringLiteral("d2"), false},
        {"private", QStringLiteral("d2"), false},
        {"group", std::nullopt, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.type);
        // A new rig for each row keeps calls[0] the call of that row.
        Rig rig;
        const ChatCallRequest request =
            ChatCallRequest::fromInfoRoute(route(QStringLiteral("chat"), c.peer, QString::fromLatin1(c.type)), true);
        // Two separate rules meet here: group follows the missing peer, direct follows the type.
        // The "private" row has a peer, so group is false, yet direct is false as well.
        EXPECT_EQ(request.group, !c.peer);
        EXPECT_EQ(runTask(rig.starter->start(request)), ChatCallOutcome::started);
        ASSERT_EQ(rig.calls.size(), 1u);
        EXPECT_EQ(rig.calls[0].direct, std::optional<bool>(c.direct));
        EXPECT_TRUE(rig.calls[0].video);
    }
}

TEST(ChatCallStarter, RefusalsEndWithoutACall)
{
    struct Case {
        const char* name;
        // May be empty when the row needs no setup; the loop tests it before calling.
        std::function<void(Rig&)> arrange;
        ChatCallRequest request;
        ChatCallOutcome outcome;
        std::vector<ChatCallPrivacyPane> opened;
    };
    const ChatRoute dm = route(QStringLiteral("dm"), QStringLiteral("d2"));
    // Filled field by field instead of through fromRoute, as a call log entry has no route. The
    // same chat and peer as dm, so the different settings behaviour comes from how the request was
    // made.
    ChatCallRequest fromLog;
    fromLog.chatId = QStringLiteral("dm");
    fromLog.peerId = QStringLiteral("d2");
    // Declining the prompt now and having refused earlier are different cases: both end in
    // noPermission, but the first leaves opened empty. In the sign-out row access is granted, so
    // signInChanged can only come from checking the session again after the wait.
    const std::vector<Case> cases{
        {"a blocked peer", [](Rig& r) { r.blocked.insert(QStringLiteral("d2")); },
         ChatCallRequest::fromRoute(dm, false, false), ChatCallOutcome::blocked, {}},
        {"the feedback chat", {}, ChatCallRequest::fromRoute(route(QStringLiteral("vamo-feedback"), std::nullopt,
                                                                   QStringLiteral("group")),
                                                             false, true),
         ChatCallOutcome::notCallable, {}},
        {"the prompt declined now", [](Rig& r) { r.media->grant = false; }, ChatCallRequest::fromRoute(dm, true, false),
         ChatCallOutcome::noPermission, {}},
        {"the microphone refused before",
         [](Rig& r) {
             r.media->grant = false;
             // With both refused a video press opens a single pane, and the microphone goes first.
             r.media->refused = {true, true};
         },
         ChatCallRequest::fromRoute(dm, true, false), ChatCallOutcome::noPermission,
         {ChatCallPrivacyPane::microphone}},
        {"only the camera refused before",
         [](Rig& r) {
             r.media->grant = false;
             r.media->refused = {false, true};
         },
         ChatCallRequest::fromRoute(dm, true, false), ChatCallOutcome::noPermission, {ChatCallPrivacyPane::camera}},
        {"the calls pane opens no settings",
         [](Rig& r) {
             r.media->grant = false;
             // The microphone was refused before, which opens a pane for a route's request but not
             // for this one.
             r.media->refused = {true, false};
         },
         fromLog, ChatCallOutcome::noPermission, {}},
        {"a sign-out while asked", [](Rig& r) { r.media->whileAsking = [&r] { ++r.revision; }; },
         ChatCallRequest::fromRoute(dm, false, false), ChatCallOutcome::signInChanged, {}},
    };
    for (const Case& c : cases) {
        Rig rig;
        if (c.arrange)
            c.arrange(rig);
        bool hooked = false;
        // The row is const, so the hook goes on a copy.
        ChatCallRequest request = c.request;
        request.beforeStart = [&] { hooked = true; };
        EXPECT_EQ(runTask(rig.starter->start(request)), c.outcome) << c.name;
        EXPECT_TRUE(rig.calls.empty()) << c.name;
        // The hook belongs to a call that is about to start, so no refusal may reach it, not even
        // one found after the wait for access.
        EXPECT_FALSE(hooked) << c.name;
        EXPECT_EQ(rig.media->opened, c.opened) << c.name;
    }
}

// Presses are not merged: a second press while the first still waits for the media asks on
// its own, and each granted one goes to the call center, which opens or raises the one window.
TEST(ChatCallStarter, ASecondPressWhileTheFirstWaitsIsItsOwnRequest)
{
    Rig rig;
    const ChatCallRequest press = ChatCallRequest::fromRoute(route(QStringLiteral("dm"), QStringLiteral("d2")), false, false);
    // A QCoro task starts running at once, so the first press is already waiting for access when
    // the second is made. The loop that runTask turns for the second may also finish the first,
    // whose result is collected afterwards.
    QCoro::Task<ChatCallOutcome> first = rig.starter->start(press);
    EXPECT_EQ(runTask(rig.starter->start(press)), ChatCallOutcome::started);
    EXPECT_EQ(runTask(std::move(first)), ChatCallOutcome::started);
    ASSERT_EQ(rig.calls.size(), 2u);
    EXPECT_EQ(rig.calls[0].chatId, rig.calls[1].chatId);
}
