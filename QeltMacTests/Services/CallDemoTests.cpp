// Two users of the fake server, each in the application's real container with the
// desktop call windows and the WebRTC media (on loopback, a tone for a microphone):
// one calls from the chat, the other's incoming panel rings, the answer connects them,
// the sound arrives, and the hang-up ends the call on both sides.

#include "ChatPaneServerFixture.h"

#include "../CallMedia/CallMediaHarness.h"

#include "Services/CallCenter.h"
#include "Services/AppCallWindows.h"

#include "CallEngine/CallEngineRig.h"
#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallControlsView.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/CallScreenView.h"
#include "CallPorts/CallTiming.h"

#include <QtCore/QJsonArray>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// One side of the call. The callbacks handed to the application capture `this`, so the object has
// to stay at its address as long as the application lives.
struct CallingUser {
    TempHome home;
    std::shared_ptr<RigSound> sound = std::make_shared<RigSound>();
    // Not owned: it points into the application's own presenter and stays null until the container
    // asks for the call windows.
    AppCallWindows* presenter = nullptr;
    // Declared last and so destroyed first, while the home folder and the sound its callbacks use
    // still exist.
    std::unique_ptr<SignedInApp> app;

    CallingUser(TestServer& server, std::shared_ptr<WebRTCMedia> media, std::shared_ptr<FakeCallClock> clock)
    {
        app = std::make_unique<SignedInApp>(
            server.baseURL().toString().chopped(4), home.path(),
            [this, media, clock](AppServices::Options& options, MainState&) {
                // The media and the clock are shared pointers held by value, so they last as long
                // as this factory. The sound is the member itself, which lets the test read the
                // recorded calls later.
                options.neighbours.callMedia = [this, media, clock] {
                    CallCenterMedia ports;
                    ports.media = media;
                    ports.audio = std::make_shared<RigAudio>();
                    ports.sound = sound;
                    ports.voip = std::make_shared<RigVoIP>();
                    ports.clock = clock;
                    ports.log = [](const QString&) {};
                    return ports;
                };
                options.neighbours.callWindows = [this](CallCoordinator& coordinator, CallPresenterDependencies deps,
                                                        const std::shared_ptr<CallMediaPort>& media)
                    -> std::unique_ptr<CallWindowPresenter> {
                    // The container hands over the media as its port, but the screens need the
                    // concrete type. The cast finds it because the ports above were filled with a
                    // WebRTCMedia.
                    auto made = std::make_unique<AppCallWindows>(
                        coordinator, std::move(deps),
                        CallScreenMedia::over(std::dynamic_pointer_cast<WebRTCMedia>(media)));
                    // The address is taken before ownership leaves with the return.
                    presenter = made.get();
                    return made;
                };
            });
    }
    // Neither accessor checks its pointers: center() needs a signed-in account, and call() also
    // needs a current engine in the coordinator.
    CallCenter& center() const { return *app->services->accountCallCenter(); }
    CallEngine& call() const { return *center().coordinator().current(); }
};

// Both users live in one QApplication, so the search goes by the window's object name and skips
// hidden windows. It returns null if no visible window of that name has the button.
QAbstractButton* shownButton(const QString& window, const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == window && w->isVisible())
            if (auto* b = w->findChild<QAbstractButton*>(name))
                return b;
    return nullptr;
}

} // namespace

TEST(CallDemo, TwoUsersCallRingAnswerTalkAndHangUp)
{
    qputenv("QELT_TEST_PING_INTERVAL_MS", "300");
    qputenv("QELT_TEST_PING_TIMEOUT_MS", "20000");
    Harness harness;
    auto server = TestServer::withSeed(TestServer::twoUsersSeed());
    server->control("POST", QStringLiteral("/api/__chats/chat"),
                    QJsonObject{{"id", "c1"}, {"type", "direct"}, {"title", "Борис"},
                                {"members", QJsonArray{"u1", "u2"}}, {"peerId", "u2"}});
    // One clock for both sides, so a single advance moves the timers of caller and callee
    // together.
    const auto clock = std::make_shared<FakeCallClock>();
    // Both media run on the harness's one engine, so the two ends of the connection are in this
    // process.
    CallingUser alice(*server, std::make_shared<WebRTCMedia>(harness.engine), clock);
    CallingUser boris(*server, std::make_shared<WebRTCMedia>(harness.engine), clock);
    ASSERT_TRUE(alice.app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    ASSERT_TRUE(boris.app->signIn(QStringLiteral("boris"), QStringLiteral("boris-password")));
    // Signing in does not mean that the chats are loaded. The call starts from c1, so the test
    // waits until the caller's list has it.
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatSummary& row : alice.app->services->chatList()->chats())
            if (row.id == QStringLiteral("c1"))
                return true;
        return false;
    }, SignedInApp::patience));

    // The chat's call button.
    alice.app->services->callStarter().startCall(QStringLiteral("c1"), false, QString(), true);
    ASSERT_TRUE(alice.presenter && alice.presenter->callWindow()) << "the caller's call window opened";

    ASSERT_TRUE(waitUntil([&] { return boris.presenter && boris.presenter->incoming().model(); },
                          SignedInApp::patience)) << "the callee's panel did not come";
    // Read only before the answer below, as accepting may do away with the panel's model.
    const IncomingCallModel& ringing = *boris.presenter->incoming().model();
    EXPECT_TRUE(ringing.ringing());
    EXPECT_EQ(ringing.info().roomId, QStringLiteral("c1"));
    EXPECT_EQ(ringing.info().callerName, QStringLiteral("Алиса"));
    EXPECT_TRUE(boris.sound->calls.contains(QStringLiteral("startRingtone")));
    QAbstractButton* accept = shownButton(QStringLiteral("incomingCallPanel"), QStringLiteral("accept"));
    ASSERT_TRUE(accept);
    accept->click();
    ASSERT_TRUE(boris.presenter->callWindow()) << "the callee's call window opened";

    // The connection is made in real time, but the engines' timers follow the fake clock, which
    // stands still unless it is moved. Each poll therefore advances it by 0.05 s.
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(0.05);
        return alice.call().phase() == CallPhase::talking && boris.call().phase() == CallPhase::talking;
    }, std::chrono::seconds(30))) << "phases " << int(alice.call().phase()) << " " << int(boris.call().phase());
    // Cleared once both sides are talking, so that only sound heard from now on can pass the
    // threshold.
    harness.heardPeak = 0;
    ASSERT_TRUE(waitUntil([&] { return harness.heardPeak > 2000; })) << "peak " << harness.heardPeak;
    EXPECT_TRUE(boris.sound->calls.contains(QStringLiteral("stopRingtone")));

    // QPointer turns null when its window is deleted, so the last check can accept a window that
    // is freed as well as one merely hidden.
    QPointer<CallWindow> aliceWindow = alice.presenter->callWindow();
    QPointer<CallWindow> borisWindow = boris.presenter->callWindow();
    // Each side's screen shows the other, and its control bar drives the call.
    auto* aliceScreen = aliceWindow->findChild<CallScreenView*>();
    auto* borisScreen = borisWindow->findChild<CallScreenView*>();
    ASSERT_TRUE(aliceScreen && borisScreen);
    const auto names = [](const CallScreenView& screen) {
        QStringList ids;
        for (const auto& tile : screenTiles(screen.controls()))
            ids << tile.id;
        return ids;
    };
    EXPECT_TRUE(names(*aliceScreen).contains(QStringLiteral("u2"))) << names(*aliceScreen).join(u',').toStdString();
    EXPECT_TRUE(names(*borisScreen).contains(QStringLiteral("u1"))) << names(*borisScreen).join(u',').toStdString();
    CallControlsView* aliceBar = aliceScreen->stage()->controlBar();
    aliceBar->button(CallControlsView::microphone)->click();
    EXPECT_TRUE(alice.call().muted());
    // The engine is muted at once, but the button follows by a later update, so its state is
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return aliceBar->button(CallControlsView::microphone)->isChecked(); }));
    aliceBar->button(CallControlsView::end)->click();
    // The callee learns of the end through the server, so the wait is for both engines and the
    // clock keeps moving meanwhile.
    EXPECT_TRUE(waitUntil([&] {
        clock->advance(0.05);
        return !alice.call().active() && !boris.call().active();
    }, SignedInApp::patience)) << "the call did not end on both sides: " << alice.call().active() << boris.call().active();
    // A window closed from the test's own click is freed only by a running event loop.
    EXPECT_TRUE(waitUntil([&] {
        return (!aliceWindow || !aliceWindow->isVisible()) && (!borisWindow || !borisWindow->isVisible());
    })) << "the call windows stay";
}
