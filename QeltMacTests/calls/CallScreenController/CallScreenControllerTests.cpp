// One call window's controller over the coordinator's call state, with u1's coordinator
// and u2's engine on the rig's call server and the virtual clock: the screen's life, its
// closing and hang-up, errors, adding people and the menus' delayed actions.

#include "CallScreenController/CallScreenController.h"

#include "CallEngine/CallCoordinatorRig.h"
#include "CallMedia/CallScreenState.h"
#include "CallPorts/CallTexts.h"
#include "CallPorts/CallTiming.h"
#include "CallMedia/MainThreadResult.h"
#include "CallMedia/ScreenCastPortal.h"
#include "CallScreen/CallDevicesView.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/CallStageControls.h"
#include "CallWindows/FixedCallState.h"
#include "Harness/TestTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace qelt;
using namespace qelt::test;

namespace {

struct Screen {
    FakeCallServer server;
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    CoordinatorRig me{QStringLiteral("u1"), clock};
    EngineRig two{QStringLiteral("u2"), clock};
    // The state reads u1's coordinator, which is declared above it, and the controller below reads
    // the state; they are destroyed in the opposite order.
    CoordinatorCallState state{me.coordinator, CallScreenMedia{[] { return true; }, [](const QString&) {}}};
    // What the controller asked of its host, in order of the calls. Most tests compare the whole
    // list, so an extra close or message shows up as well.
    QStringList host;
    // What the invite sheet answers when it is opened; true unless a test changes it.
    bool invites = true;
    std::unique_ptr<CallScreenController> controller;

    // The adjust function runs after the default host functions are set, so it can replace any of
    // them before the controller gets its host.
    explicit Screen(CallUI::Route route = {QStringLiteral("dm-2"), QStringLiteral("u2 name"), false, false, true},
                    const std::function<void(CallScreenHost&)>& adjust = {})
    {
        server.attach(QStringLiteral("u1"), me);
        server.attach(QStringLiteral("u2"), two);
        // Both sides make their media peers already linked, so an answered call reaches talking
        // without a test reporting the link by hand.
        two.media->prepare = me.media->prepare = [](FakeCallPeer& p) { p.linked = true; };
        CallScreenHost h;
        h.showMessage = [this](const QString& text) { host << QStringLiteral("message ") + text; };
        h.close = [this] { host << QStringLiteral("close"); };
        h.presentInvite = [this]() -> QCoro::Task<bool> {
            host << QStringLiteral("invite");
            co_return invites;
        };
        h.endSystemCall = [this](const QString& room) { host << QStringLiteral("endSystemCall ") + room; };
        // Set but not written to the host list, so that the clearance does not disturb the lists
        // the tests compare.
        h.setNoticeClearance = [](std::optional<double>) {};
        if (adjust)
            adjust(h);
        controller = std::make_unique<CallScreenController>(state, route, h, clock);
    }

    // Lets the server and the queued change deliveries run, and the phases settle.
    void settle()
    {
        // One round is not enough, because a delivered message can cause a reply that needs
        // another delivery. The clock moves by the least time between phase changes, so that a
        // phase held back by that limit gets through.
        for (int i = 0; i < 5; ++i) {
            server.deliver();
            QCoreApplication::processEvents();
            clock->advance(CallTiming::phaseMinInterval);
        }
    }
    // Lets u2 accept the call u1 placed in dm-2 and settles it, so after start() alone a test may
    // call this at once and then expect the talk.
    void answer()
    {
        two.engine->acceptIncoming(QStringLiteral("dm-2"), false, QStringLiteral("u1 name"));
        settle();
    }
};

} // namespace

TEST(CallScreenController, StartJoinsOnceAndTheEndOfTheCallClosesTheWindowOnce)
{
    Screen s;
    s.controller->start();
    // A second start must change nothing: the call is joined already.
    s.controller->start();
    s.settle();
    EXPECT_TRUE(s.me.current().active());
    EXPECT_TRUE(s.me.current().screenOpen());
    s.answer();
    ASSERT_EQ(s.me.current().phase(), CallPhase::talking);
    EXPECT_TRUE(s.controller->wasActive());

    // The other side leaving ends a one-to-one call for u1 too. The controller has to notice that
    // from the call state, as nobody touches the window here.
    s.two.engine->leave();
    s.settle();
    EXPECT_FALSE(s.me.current().active());
    EXPECT_EQ(s.host, (QStringList{QStringLiteral("close")}));
    EXPECT_TRUE(s.controller->ending());

    s.controller->stop();
    s.controller->stop();
    // The two entries come from different moments: the close from the end of the call, the end of
    // the system call from the stop. Each stands once although stop() ran twice.
    EXPECT_EQ(s.host, (QStringList{QStringLiteral("close"), QStringLiteral("endSystemCall dm-2")}));
    EXPECT_FALSE(s.me.current().screenOpen());
}

// A computer without any microphone still joins, and the screen says why nobody hears
// the user; a list that could not be read says nothing.
TEST(CallScreenController, ACallStartedWithoutAnyMicrophoneSaysSo)
{
    struct Devices final : CallDeviceChoices {
        // Set by refresh(), so that the list counts as read only after the controller has asked
        // for it.
        bool asked = false;
        QList<Device> microphones;
        QList<Device> inputs() const override { return microphones; }
        QList<Device> outputs() const override { return {}; }
        QList<Device> cameras() const override { return {}; }
        QString inputId() const override { return {}; }
        QString outputId() const override { return {}; }
        std::optional<QString> cameraId() const override { return {}; }
        std::optional<QString> effectiveCameraId() const override { return {}; }
        void setInputId(const QString&) override {}
        void setOutputId(const QString&) override {}
        void setCameraId(const std::optional<QString>&) override {}
        void refresh() override { asked = true; }
        // Tells an empty list from one that could not be read. Only the first means that the
        // computer has no microphone; the second gives no ground for a message.
        bool listed() const override { return asked && readable; }
        bool readable = true;
    };
    const struct {
        const char* name;
        bool readable;
        QList<CallDeviceChoices::Device> microphones;
        bool told;
    } rows[] = {
        {"none at all", true, {}, true},
        {"one", true, {{QStringLiteral("mic"), QStringLiteral("Микрофон")}}, false},
        {"not readable", false, {}, false},
    };
    const QString told = QStringLiteral("message ") + CallScreenController::noMicrophoneText;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the screen, because the controller holds a pointer to it and must be
        // gone first.
        Devices devices;
        devices.readable = row.readable;
        devices.microphones = row.microphones;
        Screen s;
        s.controller->setDevices(&devices);
        s.controller->start();
        s.settle();
        ASSERT_TRUE(s.me.current().active());
        // Counted and not just looked for, so a message shown twice would not pass.
        EXPECT_EQ(s.host.count(told), row.told ? 1 : 0) << s.host.join(u'\n').toStdString();
        s.controller->stop();
    }
}

// The device lists are read anew as the screen starts, before it marks itself open and joins.
TEST(CallScreenController, StartListsTheDevicesAnewBeforeItJoins)
{
    struct Devices final : CallDeviceChoices {
        // One entry for each refresh, saying whether the screen was already marked open at that
        // moment. The order of the steps can be read from it afterwards.
        std::vector<bool> screenOpenAtRefresh;
        std::function<bool()> screenOpen;
        QList<Device> inputs() const override { return {}; }
        QList<Device> outputs() const override { return {}; }
        QList<Device> cameras() const override { return {}; }
        QString inputId() const override { return {}; }
        QString outputId() const override { return {}; }
        std::optional<QString> cameraId() const override { return {}; }
        std::optional<QString> effectiveCameraId() const override { return {}; }
        void setInputId(const QString&) override {}
        void setOutputId(const QString&) override {}
        void setCameraId(const std::optional<QString>&) override {}
        void refresh() override { screenOpenAtRefresh.push_back(screenOpen()); }
    } devices;
    Screen s;
    // Has to be set before start(), since refresh() calls it, and calling an empty std::function
    // throws.
    devices.screenOpen = [&s] { return s.me.current().screenOpen(); };
    s.controller->setDevices(&devices);
    s.controller->start();
    ASSERT_FALSE(devices.screenOpenAtRefresh.empty());
    EXPECT_FALSE(devices.screenOpenAtRefresh.front());
    // The count is remembered and not expected to be one: what matters is that the second start
    // adds no refresh.
    const std::size_t once = devices.screenOpenAtRefresh.size();
    s.controller->start();
    EXPECT_EQ(devices.screenOpenAtRefresh.size(), once);
    s.controller->stop();
}

// However the call ends (the peer gone from the room, a link that never came back, the
// user's own hang-up), the window closes once; only an error of the end is shown first.
TEST(CallScreenController, ACallThatEndsClosesItsWindowOnceAndShowsOnlyAnError)
{
    struct Row {
        const char* name;
        std::function<void(Screen&)> end;
        // The exact list expected from the host, so both the order of the message and the close
        // and the single close are checked.
        QStringList host;
    };
    const std::vector<Row> rows{
        {"the peer is gone from the room",
         [](Screen& s) {
             // The event goes straight to u1, while u2's engine knows nothing of it, so this is
             // the server's word alone ending the call.
             s.me.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", "dm-2"}, {"userId", "u2"}}));
         },
         {QStringLiteral("close")}},
        {"the link never came back",
         [](Screen& s) {
             // Silencing u2 comes first, so that it cannot help to repair the link that is
             // reported lost in the next step.
             s.server.silence(QStringLiteral("u2"), true);
             s.me.media->made.back()->reportState(CallConnectionState::disconnected);
             // The clock passes the time after which a call without any live link is given up.
             // This is an end by error, so the message must come before the close.
             s.clock->advance(CallTiming::allDeadLimit + 2);
         },
         {QStringLiteral("message ") + CallTexts::connectionLost, QStringLiteral("close")}},
        {"the user hangs up", [](Screen& s) { SharedTask::run(s.controller->hangUp()); },
         {QStringLiteral("close")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Screen s;
        s.controller->start();
        s.answer();
        ASSERT_EQ(s.me.current().phase(), CallPhase::talking);
        row.end(s);
        s.settle();
        EXPECT_FALSE(s.me.current().active());
        EXPECT_EQ(s.host, row.host);
    }
}

TEST(CallScreenController, AFailedJoinShowsItsErrorOnceAndClosesOnce)
{
    Screen s;
    // The join fails on this side before any talk. The window was opened for the call, so it has
    // to go, but only after the reason has been shown.
    s.me.media->microphoneWorks = false;
    s.controller->start();
    s.settle();
    ASSERT_FALSE(s.me.current().active());
    ASSERT_TRUE(s.state.lastError());
    // Compared with the error the state keeps, so the host gets that same text and nothing else
    // between it and the close.
    EXPECT_EQ(s.host, (QStringList{QStringLiteral("message ") + *s.state.lastError(), QStringLiteral("close")}));
    EXPECT_TRUE(s.controller->ending());
}

TEST(CallScreenController, ClosingARingingCallHangsUpOnceAndATalkingOneIsOnlyMinimised)
{
    {
        Screen ringing;
        ringing.controller->start();
        ringing.settle();
        ASSERT_FALSE(ringing.state.canMinimize());
        // A ringing call cannot be minimised, so closing its screen means leaving it. The second
        // call comes while the first is being carried out and must not ask for another close.
        ringing.controller->closeScreen();
        ringing.controller->closeScreen();
        ringing.settle();
        EXPECT_FALSE(ringing.me.current().active()) << "the call left";
        EXPECT_EQ(ringing.host, QStringList{QStringLiteral("close")});
    }
    {
        Screen talking;
        talking.controller->start();
        talking.answer();
        ASSERT_TRUE(talking.state.canMinimize());
        talking.controller->closeScreen();
        talking.settle();
        EXPECT_TRUE(talking.me.current().active()) << "the call goes on without its window";
        // The screen is no longer open although the call is, which is the state a minimised call
        // rests in.
        EXPECT_FALSE(talking.me.current().screenOpen());
        // The stop that follows the window's close must not end the system call here, because the
        // call itself goes on. Compare the first test, where the call is over and the stop does
        // end it.
        talking.controller->stop();
        EXPECT_EQ(talking.host, QStringList{QStringLiteral("close")}) << "no system call ended";
    }
}

// The window's close ends the controller with the host it was given, as the presenter's
// does: the chat, the direct chat or the profile still opens, by the host's own hand.
TEST(CallScreenController, LeavingTheScreenForAChatOrAProfileRunsAfterTheWindowEndedTheController)
{
    const struct {
        const char* what;
        std::function<void(CallScreenController&)> leave;
        const char* opened;
    } ways[] = {
        {"the chat of the call", [](CallScreenController& c) { c.openChat(); }, "openChat dm-2 u2 name"},
        {"a participant's direct chat",
         [](CallScreenController& c) {
             c.writeTo(QStringLiteral("u2"), QStringLiteral("u2 name"));
             // The request made from the participant's menu is only remembered. It runs when the
             // menu reports that it has gone, so both steps are needed here, unlike with the chat
             // of the call.
             c.participantMenuDismissed();
         },
         "writeTo u2 u2 name"},
        {"a participant's profile",
         [](CallScreenController& c) {
             c.showProfile(QStringLiteral("u2"));
             c.participantMenuDismissed();
         },
         "showProfile u2"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // Whether the host's functions still live when they run: they go with the controller.
        struct Alive {
            std::shared_ptr<bool> flag;
            ~Alive()
            {
                if (flag)
                    *flag = false;
            }
        };
        const auto alive = std::make_shared<bool>(true);
        QStringList* host = nullptr;
        std::unique_ptr<CallScreenController>* controller = nullptr;
        const auto adjust = [&](CallScreenHost& h) {
            // Once adjust returns, only the lambdas below keep this object, so its lifetime is
            // that of the host functions and of whoever has copied them.
            auto owned = std::make_shared<Alive>();
            owned->flag = alive;
            // Takes host by reference, because the pointer is filled in only after the screen is
            // built. The flag is taken by value, as it must still be readable when the functions
            // are gone.
            const auto said = [&host, alive](const QString& text) {
                *host << (*alive ? text : text + QStringLiteral(" after the host ended"));
            };
            h.close = [&] {
                *host << QStringLiteral("close");
                // Destroys the controller from within the call it is making to its host. Whatever
                // is opened next can therefore not be read from the controller's members any more
                // and has to be held outside them.
                controller->reset();
            };
            h.openChat = [said, owned](const QString& room, const QString& title) {
                said(QStringLiteral("openChat ") + room + u' ' + title);
            };
            h.writeTo = [said, owned](const QString& user, const QString& name) {
                said(QStringLiteral("writeTo ") + user + u' ' + name);
            };
            h.showProfile = [said, owned](const QString& user) { said(QStringLiteral("showProfile ") + user); };
        };
        Screen s({QStringLiteral("dm-2"), QStringLiteral("u2 name"), false, false, true}, adjust);
        // These pointers can be set only now, since the host functions were made while the screen
        // was being constructed. None of the functions that use them may run before this.
        host = &s.host;
        controller = &s.controller;
        s.controller->start();
        s.answer();
        ASSERT_TRUE(s.state.canMinimize());
        // Drops what was logged while the call was set up, so the list below holds only the steps
        // of leaving.
        s.host.clear();
        way.leave(*s.controller);
        EXPECT_FALSE(s.controller) << "the window's close ended the controller";
        // The window closes first and the chat or profile opens after it. A call made after the
        // functions were destroyed would carry an extra ending and not match.
        EXPECT_EQ(s.host, (QStringList{QStringLiteral("close"), QString::fromUtf8(way.opened)}));
    }
}

TEST(CallScreenController, AHangUpAfterTheStopLeavesWithoutClosing)
{
    Screen s;
    s.controller->start();
    s.answer();
    s.controller->stop();
    // After the stop the window is no longer the controller's to close, but the hang-up still has
    // to take the user out of the call.
    SharedTask::run(s.controller->hangUp());
    s.settle();
    EXPECT_FALSE(s.me.current().active());
    EXPECT_FALSE(s.host.contains(QStringLiteral("close")));
}

TEST(CallScreenController, HoldWaitsForTheAnswer)
{
    Screen s;
    s.controller->start();
    s.settle();
    // Pressed while ringing it does nothing, and it is not kept for later either: a remembered
    // hold would be undone by the second press below, and the call would not end up on hold.
    s.controller->toggleHold();
    s.settle();
    EXPECT_FALSE(s.state.onHold()) << "not answered yet";
    s.answer();
    s.controller->toggleHold();
    s.settle();
    EXPECT_TRUE(s.state.onHold());
}

TEST(CallScreenController, AddingPeopleOpensTheInviteSheetWhileTheRoomHasPlace)
{
    Screen s;
    s.controller->start();
    s.answer();
    ASSERT_GT(s.state.freeSlots(), 0);
    bool invited = false;
    // The controller and the result are passed as parameters and not captured. The lambda is a
    // temporary that dies at the end of the statement, while references passed as parameters stay
    // usable in the coroutine's own frame.
    SharedTask::run([](CallScreenController& c, bool& out) -> QCoro::Task<void> {
        out = co_await c.addParticipant();
    }(*s.controller, invited));
    // The answer of the host's sheet travels back through addParticipant(), so the true set in
    // invites arrives here.
    EXPECT_TRUE(invited);
    EXPECT_TRUE(s.host.contains(QStringLiteral("invite")));
}

TEST(CallScreenController, AnActionOfTheOverflowMenuRunsAMomentAfterItClosed)
{
    Screen s;
    s.controller->start();
    int ran = 0;
    s.controller->setMoreOpen(true);
    // The action is kept and not run on the spot, which the zero below shows. It comes after the
    // delay, once the menu has had time to go.
    s.controller->closeMore([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    s.clock->advance(CallScreenController::afterMoreDelay);
    EXPECT_EQ(ran, 1);
    s.controller->setMoreOpen(true);
    // Closing this way passes no action. The count stays at one, so the action from the first
    // closing was used up and is not run again.
    s.controller->setMoreOpen(false);
    s.clock->advance(1);
    EXPECT_EQ(ran, 1) << "closed without an action";
}

namespace {

// A controller over a call whose values the test sets, with sources it lists itself.
struct ShareScreen {
    FixedCallState call;
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    QStringList host;
    std::vector<ScreenSource> listed;
    // Atomic, because the sources are listed on a worker thread while the test reads the count on
    // the main one.
    std::atomic<int> listings = 0;
    // When set, the listing waits for it on the worker.
    std::shared_future<void> gate;
    std::unique_ptr<CallScreenController> controller;

    ShareScreen()
    {
        call.values.talkStartedAt = Date::fromMilliseconds(1000000);
        CallScreenHost h;
        // Logged without a prefix, unlike in Screen, so a message is compared with the bare text
        // constant.
        h.showMessage = [this](const QString& text) { host << text; };
        h.close = [this] { host << QStringLiteral("close"); };
        controller = std::make_unique<CallScreenController>(call, CallUI::Route{QStringLiteral("dm-1"), QStringLiteral("Оля"), false, false, true},
                                                            h, clock);
        // Runs on the worker and reads listed without a lock, so a test may change that list only
        // while no listing is running.
        controller->setLoadSources([this] {
            ++listings;
            if (gate.valid())
                gate.wait();
            return listed;
        });
    }

    // The same number can be given to a display and to a window, so the kind has to be looked at
    // together with it. The title repeats the id.
    static ScreenSource source(const char* id, ScreenShareTarget::Kind kind, int64_t nativeId)
    {
        ScreenSource s;
        s.id = id;
        s.kind = kind;
        s.title = id;
        s.target.kind = kind;
        s.target.sourceId = nativeId;
        return s;
    }
};

} // namespace

TEST(CallScreenControllerShare, TheShareAsksForNothingWhereTheCallCannotShow)
{
    struct Case {
        const char* name;
        std::function<void(FixedCallState::Values&)> set;
        QStringList host;
    };
    const Case cases[] = {
        {"not active", [](FixedCallState::Values& v) { v.active = false; }, {}},
        {"before the talk with nobody there", [](FixedCallState::Values& v) { v.talkStartedAt.reset(); }, {}},
        {"on hold", [](FixedCallState::Values& v) { v.onHold = true; }, {CallScreenController::shareOnHoldText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShareScreen s;
        // A source is there to be shown, so that the missing picker cannot be explained by an
        // empty list.
        s.listed = {ShareScreen::source("d1", ScreenShareTarget::Kind::display, 1)};
        c.set(s.call.values);
        s.controller->toggleScreenShare();
        QCoreApplication::processEvents();
        // Nothing was listed at all: the call is checked before the worker is asked. Only the hold
        // gets a message; the other two cases are silent.
        EXPECT_EQ(s.listings.load(), 0);
        EXPECT_FALSE(s.controller->sourcePickerOpen());
        EXPECT_EQ(s.host, c.host);
    }
}

TEST(CallScreenControllerShare, TheSourcesComeFromAWorkerWithoutTheOwnCallWindows)
{
    ShareScreen s;
    // Number 77 is the call's own window. The display below has the same number on purpose and
    // must stay, since only windows are compared with this list.
    s.controller->setOwnWindowNumbers([] { return QList<quintptr>{77}; });
    s.listed = {ShareScreen::source("d1", ScreenShareTarget::Kind::display, 77),
                ShareScreen::source("w77", ScreenShareTarget::Kind::window, 77),
                ShareScreen::source("w78", ScreenShareTarget::Kind::window, 78)};
    // A second ask while listing lists once (the listing is held, as a fast one would be done already).
    std::promise<void> release;
    // Set before the first press, so the worker stops at the gate and the second press surely
    // meets a listing that is still running.
    s.gate = release.get_future().share();
    s.controller->toggleScreenShare();
    s.controller->toggleScreenShare();
    release.set_value();
    // The list comes back from the worker through the event loop, so the picker opens some time
    // after the gate does and has to be waited for.
    ASSERT_TRUE(test::waitUntil([&] { return s.controller->sourcePickerOpen(); }));
    EXPECT_EQ(s.listings.load(), 1);
    QStringList ids;
    for (const ScreenSource& source : s.controller->screenControls().sources())
        ids << QString::fromStdString(source.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("d1"), QStringLiteral("w78")}));

    // Nothing left to show says so, and opens nothing.
    s.controller->setSourcePickerOpen(false);
    // The first listing is finished, so the list may be changed. The gate stays open once
    // released, and the new listing passes it without waiting.
    s.listed = {ShareScreen::source("w77", ScreenShareTarget::Kind::window, 77)};
    s.controller->toggleScreenShare();
    ASSERT_TRUE(test::waitUntil([&] { return !s.host.isEmpty(); }));
    EXPECT_EQ(s.host, QStringList{CallScreenController::nothingToShareText});
    EXPECT_FALSE(s.controller->sourcePickerOpen());
}

TEST(CallScreenControllerShare, AChosenSourceClosesThePickerAndAFailedShareSaysSo)
{
    ShareScreen s;
    s.controller->setSourcePickerOpen(true);
    s.controller->chooseSource(ShareScreen::source("w9", ScreenShareTarget::Kind::window, 9));
    // The picker closes at once, without waiting for the share to start or fail.
    EXPECT_FALSE(s.controller->sourcePickerOpen());
    ASSERT_TRUE(test::waitUntil([&] { return !s.controller->shareStarting(); }));
    // The fake call notes the request and does not start a share, which is the failure that the
    // message on the next line reports.
    EXPECT_EQ(s.call.actions, QStringList{QStringLiteral("startScreenShare")});
    EXPECT_EQ(s.host, QStringList{CallScreenController::shareFailedText});
    // A running share stops with the same button, the camera left as it was.
    s.call.values.screenSharing = true;
    s.controller->toggleScreenShare();
    EXPECT_EQ(s.call.actions.last(), QStringLiteral("stopScreenShare 0"));
}

TEST(CallScreenControllerShare, TheSystemPickersAnswerSharesItsStreamOrSaysWhyNot)
{
    using Outcome = ScreenCastPick::Outcome;
    struct Case {
        const char* name;
        Outcome outcome;
        bool shares;
        // Whether the sheet about a denied share opens. A refusal and a missing answer open it;
        // closing the picker is the user's own choice and needs no explanation.
        bool deniedSheet;
        QStringList host;
    };
    const Case cases[] = {
        {"granted", Outcome::granted, true, false, {CallScreenController::shareFailedText}},
        {"closed by the user", Outcome::cancelled, false, false, {}},
        {"refused", Outcome::refused, false, true, {}},
        {"never answered", Outcome::noAnswer, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShareScreen s;
        // Watches the session without keeping it alive, so the end of the test can tell whether
        // somebody still holds it.
        std::weak_ptr<ScreenCastSession> granted;
        int picks = 0;
        s.controller->setPickSystemSource([&]() -> QCoro::Task<ScreenCastPick> {
            ++picks;
            ScreenCastPick pick;
            pick.outcome = c.outcome;
            if (c.outcome == Outcome::granted) {
                // A bus that is not connected: closing the session sends nothing.
                pick.session = std::make_shared<ScreenCastSession>(
                    QDBusConnection(QStringLiteral("none")), QStringLiteral("org.example.None"),
                    QStringLiteral("/org/freedesktop/portal/desktop/session/1_2/s"));
                granted = pick.session;
            }
            co_return pick;
        });
        s.controller->setSourcePickerOpen(true);
        // This source stands for the system's own picker. Choosing it asks the function set above
        // for a stream and does not share anything directly.
        s.controller->chooseSource(systemPickerSource());
        EXPECT_FALSE(s.controller->sourcePickerOpen());
        ASSERT_TRUE(test::waitUntil([&] { return !s.controller->shareStarting(); }));
        EXPECT_EQ(picks, 1);
        EXPECT_EQ(s.controller->shareDeniedOpen(), c.deniedSheet);
        // The granted case shows an error too, because the fake call does not start the share. The
        // pick itself succeeded, as the recorded action and its portal target below show.
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.call.actions.contains(QStringLiteral("startScreenShare")), c.shares);
        if (c.shares) {
            EXPECT_TRUE(s.call.lastShareTarget.portal != nullptr);
            EXPECT_EQ(s.call.lastShareTarget.title, "экран");
            // The share failed: nothing keeps the portal's session open.
            s.call.lastShareTarget = {};
            EXPECT_TRUE(granted.expired());
        }
    }
}

TEST(CallScreenControllerShare, AStoppedScreenOpensNoSheetForALatePortalAnswer)
{
    ShareScreen s;
    // Made only when the picker is asked for, so its having a value proves that the request was
    // made, and the test decides when the answer comes.
    std::optional<MainThreadResult<ScreenCastPick>> answer;
    s.controller->setPickSystemSource([&]() -> QCoro::Task<ScreenCastPick> {
        answer.emplace();
        co_return co_await *answer;
    });
    int cancels = 0;
    s.controller->setCancelSystemPick([&] { ++cancels; });
    s.controller->chooseSource(systemPickerSource());
    ASSERT_TRUE(answer.has_value());
    s.controller->stop();
    // The picker still up is given up with the screen.
    EXPECT_EQ(cancels, 1);
    ScreenCastPick refused;
    // A refusal is the answer that would open the sheet on a running screen, which makes it the
    // one to try on a stopped one.
    refused.outcome = ScreenCastPick::Outcome::refused;
    answer->resolve(refused);
    // Waiting for this flag makes sure that the late answer was taken in and the start was
    // finished before the sheet is checked.
    ASSERT_TRUE(test::waitUntil([&] { return !s.controller->shareStarting(); }));
    EXPECT_FALSE(s.controller->shareDeniedOpen());
    EXPECT_TRUE(s.call.actions.filter(QStringLiteral("startScreenShare")).isEmpty());
}

TEST(CallScreenControllerShare, TheDeviceMenuListsTheDevicesAnewWhenItOpens)
{
    struct Devices final : CallDeviceChoices {
        int refreshes = 0;
        QList<Device> inputs() const override { return {}; }
        QList<Device> outputs() const override { return {}; }
        QList<Device> cameras() const override { return {}; }
        QString inputId() const override { return {}; }
        QString outputId() const override { return {}; }
        std::optional<QString> cameraId() const override { return {}; }
        std::optional<QString> effectiveCameraId() const override { return {}; }
        void setInputId(const QString&) override {}
        void setOutputId(const QString&) override {}
        void setCameraId(const std::optional<QString>&) override {}
        void refresh() override { ++refreshes; }
    } devices;
    ShareScreen s;
    s.controller->setDevices(&devices);
    int changes = 0;
    QObject::connect(&s.controller->screenControls(), &CallScreenControls::changed, [&] { ++changes; });
    // Opening the menu does two things, one refresh of the lists and one change for the views, and
    // the counts show that neither happens twice.
    s.controller->openDevicePicker();
    EXPECT_EQ(devices.refreshes, 1);
    EXPECT_TRUE(s.controller->screenControls().devicePickerOpen());
    EXPECT_EQ(changes, 1);
    s.controller->screenControls().setDiagramOpen(true);
    EXPECT_TRUE(s.controller->diagramOpen());
    EXPECT_EQ(changes, 2);
    // The link strip's press flips it: closed again, then open.
    s.controller->screenControls().toggleDiagram();
    EXPECT_FALSE(s.controller->diagramOpen());
    s.controller->toggleDiagram();
    EXPECT_TRUE(s.controller->screenControls().diagramOpen());
    // The picker, the diagram set open and the two flips make four, one change for each step, no
    // matter whether it came through the port or the controller.
    EXPECT_EQ(changes, 4);
}

TEST(CallScreenControllerShare, TheBottomInsetReachesTheToastsOncePerChangeAndNotWhileEnding)
{
    ShareScreen s;
    QList<std::optional<double>> clearances;
    CallScreenHost h;
    // The only host function set here, so the calls made in this test reach nothing else.
    h.setNoticeClearance = [&](std::optional<double> value) { clearances << value; };
    CallScreenController controller(s.call, CallUI::Route{QStringLiteral("dm-1"), QStringLiteral("Оля"), false, false, true}, h, s.clock);
    controller.reportBottomInset(128);
    // The same height again is not passed on, so three reports give two entries.
    controller.reportBottomInset(128);
    controller.reportBottomInset(196);
    EXPECT_EQ(clearances, (QList<std::optional<double>>{128.0, 196.0}));
    SharedTask::run(controller.hangUp());
    // The screen is ending after the hang-up, so this new height is dropped although it differs
    // from the last one, and the number of entries stays at two.
    controller.reportBottomInset(92);
    EXPECT_EQ(clearances.size(), 2);
}

TEST(CallScreenControllerChrome, TheControlsHideFourSecondsAfterTheLastActivityWhereTheCallAllowsIt)
{
    ShareScreen s;
    // A group, because a one-to-one voice call keeps its controls and the timer would have nothing
    // to hide.
    s.call.values.direct = false;
    s.controller->setScreenReader([] { return false; });
    s.controller->start();
    EXPECT_TRUE(s.controller->chromeVisible());
    s.clock->advance(3.9);
    EXPECT_TRUE(s.controller->chromeVisible());
    // Activity re-arms the timer, but not more often than every 0.3 s.
    s.controller->userActivity();
    s.clock->advance(3.9);
    EXPECT_TRUE(s.controller->chromeVisible());
    s.clock->advance(0.2);
    EXPECT_FALSE(s.controller->chromeVisible());
    // Activity while hidden brings them back, and they hide again after 4 s.
    s.controller->userActivity();
    EXPECT_TRUE(s.controller->chromeVisible());
    s.clock->advance(0.1);
    // This comes at 8.1 s, only 0.1 s after the timer was armed, so the hiding stays due at 12.0
    // s. The clock then stops at 12.05 s; had the timer been armed again, it would be due at 12.1
    // s and the controls still visible.
    s.controller->userActivity();
    s.clock->advance(3.95);
    EXPECT_FALSE(s.controller->chromeVisible()) << "activity within 0.3 s of arming does not re-arm";
}

TEST(CallScreenControllerChrome, WhatForbidsHidingKeepsTheControlsOrBringsThemBack)
{
    struct Case {
        const char* name;
        std::function<void(ShareScreen&)> set;
    };
    const Case cases[] = {
        {"not answered", [](ShareScreen& s) { s.call.values.talkStartedAt.reset(); }},
        {"one-to-one without video", [](ShareScreen& s) { s.call.values.direct = true; }},
        {"on hold", [](ShareScreen& s) { s.call.values.onHold = true; }},
        {"a waiting call", [](ShareScreen& s) { s.call.values.waitingCall = WaitingCall{}; }},
        {"the more menu", [](ShareScreen& s) { s.controller->setMoreOpen(true); }},
        {"the device menu", [](ShareScreen& s) { s.controller->setDevicePickerOpen(true); }},
        {"the link diagram", [](ShareScreen& s) { s.controller->setDiagramOpen(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ShareScreen s;
            s.call.values.direct = false;
            s.controller->setScreenReader([] { return false; });
            // Here the obstacle is there before the start, so neither the timer nor a click may
            // hide the controls.
            c.set(s);
            s.controller->start();
            s.clock->advance(10);
            EXPECT_TRUE(s.controller->chromeVisible());
            s.controller->hideChromeNow();
            EXPECT_TRUE(s.controller->chromeVisible()) << "a click does not hide them either";
        }
        ShareScreen s;
        s.call.values.direct = false;
        s.controller->setScreenReader([] { return false; });
        s.controller->start();
        // Now the other order: the controls are hidden first, and the obstacle that comes
        // afterwards has to bring them back.
        s.controller->hideChromeNow();
        ASSERT_FALSE(s.controller->chromeVisible());
        c.set(s);
        // The cases that only set values of the call send no signal of their own, so one is sent
        // for them here. For the menus it does no harm.
        s.call.changed();
        QCoreApplication::processEvents();
        EXPECT_TRUE(s.controller->chromeVisible()) << "shown again as soon as hiding is forbidden";
    }
}

TEST(CallScreenControllerChrome, AScreenReaderKeepsTheControlsAndAOneToOneVideoCallHidesThem)
{
    ShareScreen reading;
    reading.call.values.direct = false;
    // Someone listening to the screen needs the controls to stay reachable, so the timer does not
    // hide them even in an answered group call.
    reading.controller->setScreenReader([] { return true; });
    reading.controller->start();
    reading.clock->advance(10);
    EXPECT_TRUE(reading.controller->chromeVisible());

    ShareScreen video;
    // The own camera is enough to make this one-to-one call a video call, which is the difference
    // from the voice call that keeps its controls.
    video.call.values.hasLocalVideo = true;
    video.controller->setScreenReader([] { return false; });
    video.controller->start();
    ASSERT_TRUE(video.controller->isDirectOneToOne());
    video.clock->advance(4.1);
    EXPECT_FALSE(video.controller->chromeVisible());
    EXPECT_TRUE(video.controller->hintVisible()) << "the first hides raise the hint";
}

TEST(CallScreenController, TheStagePortFollowsTheOneToOneCallAndKeepsTheScreensViewState)
{
    Screen s;
    s.controller->start();
    // Taken through the base type, the narrower port that the stage uses. It is the same object
    // that the other views get.
    CallStageControls& stage = s.controller->screenControls();
    EXPECT_EQ(&stage, &s.controller->screenControls()) << "made once";
    s.settle();
    EXPECT_TRUE(stage.isDirectOneToOne());
    // The layout is one-to-one from the route already, while the chat needs somebody joined or a
    // talk that has begun.
    EXPECT_FALSE(stage.canOpenChat()) << "nobody joined and no talk yet";
    s.answer();
    ASSERT_EQ(s.state.phase(), CallPhase::talking);
    EXPECT_TRUE(stage.canOpenChat());
    EXPECT_FALSE(stage.directShowsVideo()) << "a voice call";
    const auto tiles = stage.tiles();
    // The own tile comes first and the other person's after it, also in a one-to-one call.
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_TRUE(tiles[0].isLocal());
    EXPECT_EQ(tiles[1].id, QStringLiteral("u2"));
    EXPECT_EQ(stage.screenTitle(), QStringLiteral("u2 name"));

    int changes = 0;
    QObject::connect(&stage, &CallStageControls::changed, [&] { ++changes; });
    stage.setPipSwapped(true);
    stage.setPipSwapped(true);
    stage.setDiagramOpen(true);
    EXPECT_TRUE(stage.pipSwapped());
    EXPECT_TRUE(stage.diagramOpen());
    EXPECT_EQ(changes, 2) << "a change each, none for the same value";

    // Full screen from the sheet: the sheet closes first, the focus comes once it has gone.
    stage.setParticipantId(QStringLiteral("u2"));
    stage.showFullscreen(QStringLiteral("u2"));
    // The sheet's person is cleared at once and the focus only remembered, so the full screen does
    // not open while the sheet is still on its way out.
    EXPECT_FALSE(stage.participantId());
    EXPECT_FALSE(stage.focusedId());
    // The views call this when the sheet has gone, and the remembered focus is set then.
    stage.runAfterParticipant();
    EXPECT_EQ(stage.focusedId(), std::optional<QString>(QStringLiteral("u2")));
    stage.runAfterParticipant();
    EXPECT_EQ(stage.focusedId(), std::optional<QString>(QStringLiteral("u2"))) << "run once";
}

TEST(CallScreenController, TheStagePortOffersNoModerationInAOneToOneCallAndReportsARefusal)
{
    Screen s;
    s.controller->start();
    s.answer();
    CallStageControls& stage = s.controller->screenControls();
    EXPECT_TRUE(stage.moderationActions(QStringLiteral("u2")).isEmpty());
    // Starts as true, so the false expected below can only have come from moderate() itself.
    std::optional<bool> done = true;
    // As with the invite above, the port and the result go in as parameters, because the lambda
    // itself does not outlive the statement.
    SharedTask::run([](CallStageControls& c, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await c.moderate(CallModerationAction116::muteMicrophone, QStringLiteral("u2"));
    }(stage, done));
    s.settle();
    EXPECT_EQ(done, std::optional<bool>(false));
    // The toast ends in the host's showMessage, hence the prefix in the line that is looked for.
    stage.showToast(QStringLiteral("Не удалось выполнить действие"));
    EXPECT_TRUE(s.host.contains(QStringLiteral("message Не удалось выполнить действие")));
}
