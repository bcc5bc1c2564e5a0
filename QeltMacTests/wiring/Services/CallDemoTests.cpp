// Two users of the fake server, each in the application's real container with the
// desktop call windows and the WebRTC media (on loopback, a tone for a microphone, the
// synthetic camera): one calls from the chat, the other's incoming panel rings, the answer
// connects them, the sound (and in a video call each side's camera) arrives, and the
// hang-up ends the call on both sides.

#include "ChatPaneServerFixture.h"

#include "../../calls/CallMedia/CallMediaHarness.h"

#include "CallsDesktop/CallCenter.h"
#include "CallsDesktop/AppCallWindows.h"

#include "CallEngine/CallEngineRig.h"
#include "CallMedia/CallScreenState.h"
#include "CallWindows/CallSnapshot.h"
#include "CallWindows/ToastPanel.h"
#include "CallScreen/CallControlsView.h"
#include "CallScreen/CallMoreMenu.h"
#include "CallScreen/MenuRow.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/CallScreenView.h"
#include "CallScreen/DirectPip.h"
#include "CallScreen/ParticipantStage.h"
#include "CallPorts/CallTiming.h"
#include "ChatsApi/ChatsAPI.h"
#include "Harness/AccessibleTree.h"

#include <QtCore/QJsonArray>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

struct CallingUser {
    TempHome home;
    std::shared_ptr<RigSound> sound = std::make_shared<RigSound>();
    AppCallWindows* presenter = nullptr;
    std::unique_ptr<SignedInApp> app;

    CallingUser(TestServer& server, std::shared_ptr<WebRTCMedia> media, std::shared_ptr<FakeCallClock> clock)
    {
        app = std::make_unique<SignedInApp>(
            server.baseURL().toString().chopped(4), home.path(),
            [this, media, clock](AppServices::Options& options, MainState&) {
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
                    auto made = std::make_unique<AppCallWindows>(
                        coordinator, std::move(deps),
                        CallScreenMedia::over(std::dynamic_pointer_cast<WebRTCMedia>(media)));
                    presenter = made.get();
                    return made;
                };
            });
    }
    CallCenter& center() const { return *app->services->account()->callCenter(); }
    CallEngine& call() const { return *center().coordinator().current(); }
};

QAbstractButton* shownButton(const QString& window, const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == window && w->isVisible())
            if (auto* b = w->findChild<QAbstractButton*>(name))
                return b;
    return nullptr;
}

// Alice calls Boris in their direct chat; Boris answers on his incoming panel.
struct DemoCall {
    Harness harness;
    std::unique_ptr<TestServer> server = TestServer::withSeed(TestServer::twoUsersSeed());
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    std::unique_ptr<CallingUser> alice, boris;
    int enginesTaken = 0;

    DemoCall()
    {
        qputenv("QELT_TEST_PING_INTERVAL_MS", "300");
        qputenv("QELT_TEST_PING_TIMEOUT_MS", "20000");
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        QJsonObject{{"id", "c1"}, {"type", "direct"}, {"title", "Борис"},
                                    {"members", QJsonArray{"u1", "u2"}}, {"peerId", "u2"}});
        // As the desktop's media: the engine is taken at the first use.
        const auto media = [this] {
            return WebRTCMedia::madeAtFirstUse([this] {
                ++enginesTaken;
                return harness.engine;
            });
        };
        alice = std::make_unique<CallingUser>(*server, media(), clock);
        boris = std::make_unique<CallingUser>(*server, media(), clock);
    }

    ::testing::AssertionResult signIn()
    {
        if (!alice->app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")) ||
            !boris->app->signIn(QStringLiteral("boris"), QStringLiteral("boris-password")))
            return ::testing::AssertionFailure() << "a sign-in failed";
        if (!waitUntil([&] {
                for (const ChatSummary& row : alice->app->services->chatList()->chats())
                    if (row.id == QStringLiteral("c1"))
                        return true;
                return false;
            }, SignedInApp::patience))
            return ::testing::AssertionFailure() << "the chat did not come";
        return ::testing::AssertionSuccess();
    }

    // The chat's call button, and the panel's answer (with video in a video call).
    ::testing::AssertionResult ringAndAnswer(bool video)
    {
        alice->center().startCall(QStringLiteral("c1"), video, std::nullopt, true);
        if (!alice->presenter || !alice->presenter->callWindow())
            return ::testing::AssertionFailure() << "the caller's call window did not open";
        if (!waitUntil([&] { return boris->presenter && boris->presenter->incoming().model(); },
                       SignedInApp::patience))
            return ::testing::AssertionFailure() << "the callee's panel did not come";
        const IncomingCallModel& ringing = *boris->presenter->incoming().model();
        EXPECT_TRUE(ringing.ringing());
        EXPECT_EQ(ringing.info().roomId, QStringLiteral("c1"));
        EXPECT_EQ(ringing.info().callerName, QStringLiteral("Алиса"));
        EXPECT_EQ(ringing.info().video, video);
        EXPECT_TRUE(boris->sound->calls.contains(QStringLiteral("startRingtone")));
        QAbstractButton* accept = shownButton(QStringLiteral("incomingCallPanel"), QStringLiteral("accept"));
        if (!accept)
            return ::testing::AssertionFailure() << "the panel has no answer button";
        accept->click();
        if (!boris->presenter->callWindow())
            return ::testing::AssertionFailure() << "the callee's call window did not open";
        if (!waitUntil([&] {
                clock->advance(0.05);
                return alice->call().phase() == CallPhase::talking && boris->call().phase() == CallPhase::talking;
            }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure()
                << "phases " << int(alice->call().phase()) << " " << int(boris->call().phase());
        return ::testing::AssertionSuccess();
    }

    // The end button of Alice's bar ends the call on both sides and the windows go.
    void hangUp()
    {
        QPointer<CallWindow> aliceWindow = alice->presenter->callWindow();
        QPointer<CallWindow> borisWindow = boris->presenter->callWindow();
        aliceWindow->findChild<CallScreenView*>()->stage()->controlBar()->button(CallControlsView::end)->click();
        EXPECT_TRUE(waitUntil([&] {
            clock->advance(0.05);
            return !alice->call().active() && !boris->call().active();
        }, SignedInApp::patience)) << "the call did not end on both sides: " << alice->call().active()
                                   << boris->call().active();
        // A window closed from the test's own click is freed only by a running event loop.
        EXPECT_TRUE(waitUntil([&] {
            return (!aliceWindow || !aliceWindow->isVisible()) && (!borisWindow || !borisWindow->isVisible());
        })) << "the call windows stay";
    }
};

// Whether the picture shows the synthetic camera's bright half a quarter in from its
// right side (the left when mirrored): light grey, where the call background and the
// avatar's purple disc are neither.
bool showsCamera(QWidget& picture, bool mirrored = false)
{
    const QImage shot = picture.grab().toImage();
    const QRgb pixel = shot.pixel(mirrored ? shot.width() / 4 : shot.width() * 3 / 4, shot.height() / 2);
    return qGray(pixel) > 150 && std::abs(qRed(pixel) - qBlue(pixel)) < 24;
}

} // namespace

TEST(CallDemo, TwoUsersCallRingAnswerTalkAndHangUp)
{
    DemoCall demo;
    ASSERT_TRUE(demo.signIn());
    ASSERT_TRUE(demo.ringAndAnswer(false));
    CallingUser& alice = *demo.alice;
    CallingUser& boris = *demo.boris;
    demo.harness.heardPeak = 0;
    ASSERT_TRUE(waitUntil([&] { return demo.harness.heardPeak > 2000; })) << "peak " << demo.harness.heardPeak;
    EXPECT_TRUE(boris.sound->calls.contains(QStringLiteral("stopRingtone")));

    // Each side's screen shows the other, and its control bar drives the call.
    auto* aliceScreen = alice.presenter->callWindow()->findChild<CallScreenView*>();
    auto* borisScreen = boris.presenter->callWindow()->findChild<CallScreenView*>();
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
    EXPECT_TRUE(waitUntil([&] { return aliceBar->button(CallControlsView::microphone)->isChecked(); }));
    demo.hangUp();
}

TEST(CallDemo, ASignInMakesNoCallMediaTheFirstCallDoes)
{
    DemoCall demo;
    ASSERT_TRUE(demo.signIn());
    EXPECT_EQ(demo.enginesTaken, 0);
    ASSERT_TRUE(demo.ringAndAnswer(false));
    EXPECT_EQ(demo.enginesTaken, 2);
    demo.hangUp();
}

TEST(CallDemo, AVideoCallShowsEachSideTheOthersCameraAndItsOwnInTheWindow)
{
    DemoCall demo;
    ASSERT_TRUE(demo.signIn());
    ASSERT_TRUE(demo.ringAndAnswer(true));
    for (CallingUser* side : {demo.alice.get(), demo.boris.get()}) {
        SCOPED_TRACE(side == demo.alice.get() ? "Alice" : "Boris");
        CallWindow* window = side->presenter->callWindow();
        auto* main = window->findChild<DirectMainPicture*>();
        auto* stage = window->findChild<ParticipantStage*>();
        ASSERT_TRUE(main && stage);
        EXPECT_TRUE(waitUntil([&] {
            demo.clock->advance(0.05);
            return main->showsVideo() && showsCamera(*main);
        }, SignedInApp::patience)) << "the other side's camera in the main picture";
        // The answering side's camera starts only after the answer: as patient as the rest.
        // (Its list may not hold the chat yet when it answers: the one-to-one layout comes
        // when the list does.)
        EXPECT_TRUE(waitUntil([&] { return stage->pip() && showsCamera(*stage->pip(), true); }, SignedInApp::patience))
            << "the own camera, mirrored, in the window";
    }

    // Boris's camera goes off: Alice's main picture shows his avatar, and back.
    auto* aliceMain = demo.alice->presenter->callWindow()->findChild<DirectMainPicture*>();
    CallControlsView* borisBar =
        demo.boris->presenter->callWindow()->findChild<CallScreenView*>()->stage()->controlBar();
    borisBar->button(CallControlsView::camera)->click();
    EXPECT_TRUE(waitUntil([&] {
        demo.clock->advance(0.05);
        return !aliceMain->showsVideo();
    }, SignedInApp::patience)) << "the avatar in place of the camera that went off";
    EXPECT_FALSE(showsCamera(*aliceMain));
    borisBar->button(CallControlsView::camera)->click();
    EXPECT_TRUE(waitUntil([&] {
        demo.clock->advance(0.05);
        return aliceMain->showsVideo() && showsCamera(*aliceMain);
    }, SignedInApp::patience)) << "the camera back";
    demo.hangUp();
}

TEST(CallDemo, TheMoreMenuPutsAPictureOfTheCallIntoItsChat)
{
    DemoCall demo;
    ASSERT_TRUE(demo.signIn());
    ASSERT_TRUE(demo.ringAndAnswer(false));
    hideToastPanel();
    CallControlsView* bar =
        demo.alice->presenter->callWindow()->findChild<CallScreenView*>()->stage()->controlBar();
    bar->button(CallControlsView::more)->click();
    CallMoreMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = window->findChild<CallMoreMenu*>(); found && found->isVisible())
                menu = found;
        return menu != nullptr;
    })) << "the more menu did not open";
    menu->row(CallMoreMenu::snapshotToChat)->click();

    EXPECT_TRUE(waitUntil([&] {
        const FloatingPanel* toast = currentToastPanel();
        const QLabel* label = toast && toast->isVisible() ? toast->findChild<QLabel*>() : nullptr;
        return label && label->text() == CallSnapshots::queuedText;
    }, SignedInApp::patience)) << "the caller is told the picture is queued";
    // The server holds it as a picture from the caller in their chat, for the other side.
    const auto pictures = [&] {
        int found = 0;
        const std::vector<ChatMessage> page =
            runTask(demo.boris->app->services->chatsAPI().messages.messages(QStringLiteral("c1")));
        for (const ChatMessage& message : page)
            for (const Attachment& attachment : message.attachments)
                found += message.senderId == QStringLiteral("u1") && attachment.kind == QStringLiteral("image") &&
                         attachment.name.value_or(QString()).endsWith(QStringLiteral(".png"));
        return found;
    };
    EXPECT_EQ(pictures(), 1);
    hideToastPanel();
    demo.hangUp();
}

TEST(CallDemo, AScreenReaderReadsEveryControlOfBothCallWindows)
{
    DemoCall demo;
    ASSERT_TRUE(demo.signIn());
    ASSERT_TRUE(demo.ringAndAnswer(false));
    for (CallingUser* side : {demo.alice.get(), demo.boris.get()}) {
        CallWindow* window = side->presenter->callWindow();
        ASSERT_TRUE(window);
        expectReadable(window);
    }
    demo.hangUp();
}

// Boris signs out in the middle of a call: his call leaves and its window closes as the
// sign-out starts, the call ends for Alice, and the account signed in next in his program
// finds no call and no call window of his.
TEST(CallDemo, ASignOutInACallEndsItAndTheNextAccountInThatProgramHasNone)
{
    DemoCall demo;
    ASSERT_TRUE(demo.signIn());
    ASSERT_TRUE(demo.ringAndAnswer(false));
    CallingUser& boris = *demo.boris;
    QPointer<CallCenter> his(&boris.center());
    QPointer<CallWindow> window = boris.presenter->callWindow();
    ASSERT_TRUE(window);

    auto signingOut = boris.app->services->signOut();
    EXPECT_FALSE(his) << "his calls outlived the start of his sign-out";
    EXPECT_TRUE(!window || !window->isVisible()) << "his call window stays";
    boris.presenter = nullptr;
    runTask(std::move(signingOut));
    EXPECT_TRUE(waitUntil([&] {
        demo.clock->advance(0.05);
        const std::shared_ptr<CallEngine> call = demo.alice->center().coordinator().current();
        return !call || !call->active();
    }, SignedInApp::patience)) << "the call goes on for Alice";

    ASSERT_TRUE(boris.app->signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    ASSERT_NE(boris.app->services->account(), nullptr);
    ASSERT_NE(boris.app->services->account()->callCenter(), nullptr);
    EXPECT_FALSE(boris.center().hasActiveCall());
    const std::shared_ptr<CallEngine> now = boris.center().coordinator().current();
    EXPECT_TRUE(!now || !now->active()) << "a call is active in the new account";
    EXPECT_FALSE(boris.presenter && boris.presenter->callWindow() && boris.presenter->callWindow()->isVisible());
}
