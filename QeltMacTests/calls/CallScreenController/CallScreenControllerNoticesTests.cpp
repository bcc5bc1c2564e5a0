// What the call screen's controller floats over the call, on the virtual clock over a
// call whose values the test sets: the note that the own link is back, the joined and
// left notices (the leave's grace, the own link's trouble, the person's details), the
// notice clearance and the hint that hidden controls come back.

#include "CallScreenController/CallScreenController.h"

#include "CallEngine/CallEngineServerMember.h"
#include "CallEngine/FakeCallClock.h"
#include "CallMedia/CallScreenState.h"
#include "CallHistory/CallPeopleSource.h"
#include "CallScreen/CallScreenControls.h"
#include "CallWindows/FixedCallState.h"
#include "Settings/UserDefaults.h"
#include "Support/SharedTask.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <map>

using namespace qelt;
using namespace qelt::test;

namespace {

// People whose details come when the test lets them.
class GatedPeople final : public CallPeopleSource {
public:
    // One fetch still on its way. The coroutine waits on the gate and then returns the answer,
    // which stays empty until answer() fills it.
    struct Pending {
        SharedTask gate;
        std::optional<CallUI::Person> answer;
    };
    // A person listed here is found at once by both cached() and fetch(). Someone absent has to be
    // answered by hand, and answer() does not add them here, so cached() goes on finding nothing
    // for them.
    std::map<QString, CallUI::Person> known;
    // Keyed by user id, so a second fetch for the same unknown person takes over the entry and
    // answer() then reaches only that newer one.
    std::map<QString, std::shared_ptr<Pending>> pending;

    std::optional<QString> myAvatarUrl() override { return std::nullopt; }
    std::optional<CallUI::RoomInfo> room(const QString&) override { return std::nullopt; }
    std::optional<CallUI::Person> cached(const QString& userId) override
    {
        const auto found = known.find(userId);
        return found == known.end() ? std::nullopt : std::optional<CallUI::Person>(found->second);
    }
    QCoro::Task<std::optional<CallUI::Person>> fetch(QString userId) override
    {
        if (known.contains(userId))
            co_return known.at(userId);
        // Both the map and the waiting coroutine hold the slot, so it outlives whichever of them
        // lets go first, and the coroutine can still read the answer after the entry is replaced.
        auto slot = std::make_shared<Pending>();
        pending[userId] = slot;
        co_await slot->gate;
        co_return slot->answer;
    }
    // Needs a fetch for this user to have been made already: at() throws when nothing was asked
    // for them, which also shows that the controller did ask.
    void answer(const QString& userId, CallUI::Person person)
    {
        const auto slot = pending.at(userId);
        // The answer is stored before the gate opens, because finishing the gate may resume
        // fetch() straight away, and fetch() reads the answer as its next step.
        slot->answer = std::move(person);
        slot->gate.finish();
    }
};

// The name is built from the id, so that a notice about u4 can be checked to carry "Имя u4", the
// name from the call and not from the people book.
CallUI::Peer peer(const QString& id)
{
    CallUI::Peer p;
    p.id = id;
    p.name = QStringLiteral("Имя ") + id;
    return p;
}

// A group call in "g-1", answered, with u2 and u3 in it.
struct Notices {
    FixedCallState call;
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    std::shared_ptr<GatedPeople> people = std::make_shared<GatedPeople>();
    UserDefaults* defaults = nullptr;
    QList<std::optional<double>> clearances;
    // Declared after the call, the clock and the people it works with, so it is destroyed before
    // them.
    std::unique_ptr<CallScreenController> controller;
    // Every notice published, once each.
    QStringList told;

    // With null the hint counter is given no store. Passing the same UserDefaults to several
    // fixtures in turn lets the count of shown hints carry over from one screen to the next.
    explicit Notices(UserDefaults* hints = nullptr) : defaults(hints)
    {
        call.values.roomId = QStringLiteral("g-1");
        call.values.direct = false;
        // A start of the talk is what makes the call count as answered. A test that wants a
        // ringing call resets this value.
        call.values.talkStartedAt = Date::fromMilliseconds(1'700'000'000'000);
        call.values.peers = {peer(QStringLiteral("u2")), peer(QStringLiteral("u3"))};
        // An empty Person is still a known one, so a join of u2 to u5 has nothing to wait for and
        // is told at once. Ids outside this list, such as u6, make the notice wait for the
        // details.
        for (const char* id : {"u2", "u3", "u4", "u5"})
            people->known[QString::fromLatin1(id)] = CallUI::Person{};
        CallScreenHost host;
        host.people = people;
        // Repeated heights and the empty value are kept as they come, so a test can check the
        // exact sequence that reached the host. The lambdas hold this, so the fixture must stay
        // where it was built.
        host.setNoticeClearance = [this](std::optional<double> height) { clearances << height; };
        host.hintCounter = CallUI::Chrome::HintCounter{defaults};
        controller = std::make_unique<CallScreenController>(
            call, CallUI::Route{QStringLiteral("g-1"), QStringLiteral("Семья"), false, false, false}, host, clock);
        // A screen reader would keep the controls on screen for good, so it is switched off before
        // start() to let the hiding timer work whatever the machine running the tests has enabled.
        controller->setScreenReader([] { return false; });
        // The signal also comes for changes that have nothing to do with notices, so the id
        // decides: a notice that is still shown when the signal repeats is not written down again.
        QObject::connect(controller.get(), &CallScreenController::changed, [this] {
            const auto& shown = controller->peerNotice();
            if (shown && shown->id != lastTold) {
                lastTold = shown->id;
                told << notice();
            }
        });
        controller->start();
        // The first set seen is the baseline.
        changed();
    }
    // Zero stands for no notice told yet, which relies on real notices having other ids.
    qint64 lastTold = 0;
    // Setting call.values alone tells the controller nothing. This sends the signal and then runs
    // the event loop, so that reactions queued by the signal are done when it returns.
    void changed()
    {
        call.changed();
        QCoreApplication::processEvents();
    }
    // Replaces the whole set with fresh peers and delivers it as one change, so someone absent
    // from the list has left and someone new in it has joined.
    void setPeers(QStringList ids)
    {
        call.values.peers.clear();
        for (const QString& id : ids)
            call.values.peers << peer(id);
        changed();
    }
    // "joined u4", "left u3" or "none".
    QString notice() const
    {
        // Reads what is on screen now, while told keeps the history. A notice that came and
        // expired gives "none" here and is still found in told.
        const auto& shown = controller->peerNotice();
        if (!shown)
            return QStringLiteral("none");
        return (shown->joined ? QStringLiteral("joined ") : QStringLiteral("left ")) + shown->userId;
    }
};

const QString u2 = QStringLiteral("u2");
const QString u3 = QStringLiteral("u3");
const QString u4 = QStringLiteral("u4");
const QString u5 = QStringLiteral("u5");

} // namespace

TEST(CallScreenControllerNotices, TheRestoredBannerFollowsTheOwnLinkOnlyInAnAnsweredCall)
{
    // The values of a lost link change together and go out as one signal, so the controller does
    // not see a half-set state such as trouble without its cause. Switching it off puts the phase
    // to talking.
    const auto trouble = [](Notices& s, bool on) {
        s.call.values.netTrouble = on;
        s.call.values.netBannerText = on ? std::optional<QString>(QStringLiteral("Нет интернета на вашем компьютере"))
                                         : std::nullopt;
        s.call.values.netTroubleCause = on ? NetTroubleCause::noNetwork : NetTroubleCause::unknown;
        s.call.values.phase = on ? CallPhase::netLost : CallPhase::talking;
        s.changed();
    };
    // A banner about trouble is a banner too, so its presence alone proves nothing; the kind held
    // in the variant has to be looked at.
    const auto isRestored = [](const Notices& s) {
        const auto banner = s.controller->banner();
        return banner && std::holds_alternative<CallUI::ScreenModel::Banner::Restored>(banner->value);
    };
    {
        SCOPED_TRACE("ringing");
        Notices s;
        s.call.values.talkStartedAt.reset();
        trouble(s, true);
        EXPECT_EQ(s.controller->banner(), CallUI::ScreenModel::Banner::trouble(NetTroubleCause::noNetwork));
        trouble(s, false);
        EXPECT_FALSE(s.controller->banner()) << "recovered before the answer: nothing to tell";
    }
    {
        SCOPED_TRACE("talking");
        Notices s;
        trouble(s, true);
        trouble(s, false);
        EXPECT_TRUE(isRestored(s));
        EXPECT_TRUE(s.controller->chromeVisible());
        // The two steps stand on both sides of the limit: 2.9 s is still inside the 3 s of the
        // note, and 2.9 + 0.2 = 3.1 s is past it.
        s.clock->advance(2.9);
        EXPECT_TRUE(isRestored(s));
        EXPECT_TRUE(s.controller->chromeVisible()) << "a banner keeps the controls";
        s.clock->advance(0.2);
        EXPECT_FALSE(s.controller->banner()) << "gone after 3 s";
        // The 4 s of the controls start only when the banner goes. It went 3 s after the link came
        // back, so they are due at 7 s, and the clock stands at 3.1 + 4.1 = 7.2 s.
        s.clock->advance(4.1);
        EXPECT_FALSE(s.controller->chromeVisible()) << "then the controls may hide again";
    }
    {
        SCOPED_TRACE("trouble again");
        Notices s;
        trouble(s, true);
        trouble(s, false);
        // The note has 2 s left when the trouble returns, so its timer is still pending and has to
        // be cancelled together with the note.
        s.clock->advance(1);
        trouble(s, true);
        EXPECT_EQ(s.controller->banner(), CallUI::ScreenModel::Banner::trouble(NetTroubleCause::noNetwork))
            << "the restored note goes at once";
        s.call.values.phase = CallPhase::recovering;
        s.changed();
        // The first note's timer would have run out 2 s from here. Five seconds pass that moment,
        // so a timer left alive would have shown its effect.
        s.clock->advance(5);
        EXPECT_FALSE(isRestored(s)) << "the cancelled timer brings nothing back";
    }
}

TEST(CallScreenControllerNotices, AJoinIsToldAtOnceAndALeaveAfterItsGrace)
{
    Notices s;
    s.setPeers({u2, u3, u4});
    EXPECT_EQ(s.notice(), QStringLiteral("joined u4"));
    EXPECT_EQ(s.controller->peerNotice()->name, QStringLiteral("Имя u4"));
    s.clock->advance(2.9);
    EXPECT_EQ(s.notice(), QStringLiteral("joined u4"));
    s.clock->advance(0.2);
    EXPECT_EQ(s.notice(), QStringLiteral("none")) << "shown for 3 s";

    // u3 is missing from the set. The two steps below bracket the grace of 4 s: nothing at 3.9 s,
    // the notice at 4.1 s.
    s.setPeers({u2, u4});
    s.clock->advance(3.9);
    EXPECT_EQ(s.notice(), QStringLiteral("none")) << "a leave waits for its grace";
    s.clock->advance(0.2);
    EXPECT_EQ(s.notice(), QStringLiteral("left u3"));
    // The views read it, and close it, through their port.
    EXPECT_EQ(s.controller->screenControls().peerNotice(), s.controller->peerNotice());
    s.controller->screenControls().dismissNotice();
    EXPECT_EQ(s.notice(), QStringLiteral("none"));
    EXPECT_EQ(s.told.join(u',').toStdString(), "joined u4,left u3");
}

TEST(CallScreenControllerNotices, WhatTellsNoNews)
{
    // Each case brings about a change in the set of people that must not become a notice, either
    // at once or when the timers run out later.
    struct Case {
        const char* name;
        std::function<void(Notices&)> run;
    };
    const Case cases[] = {
        {"back within the grace",
         [](Notices& s) {
             s.setPeers({u2});
             s.clock->advance(3);
             // u3 returns 3 s into the 4 s grace. The pending leave is dropped, and the return is
             // no join either, as nobody was told that u3 had gone.
             s.setPeers({u2, u3});
         }},
        {"gone while the own link was down, and back",
         [](Notices& s) {
             s.setPeers({u2});
             s.call.values.phase = CallPhase::recovering;
             s.changed();
             // The grace runs out while the own link is recovering, when an absent peer proves
             // nothing about that peer. The later return must then stay silent as well.
             s.clock->advance(4.1);
             s.call.values.phase = CallPhase::talking;
             s.changed();
             s.setPeers({u2, u3});
         }},
        {"named by the server as there, linked after its answer",
         [](Notices& s) {
             s.call.values.active = false;
             s.changed();
             s.call.values.active = true;
             s.call.values.peers.clear();
             // The call starts anew with no linked peers, but the server's answer already names u2
             // and u3. They count as present from the beginning, so their links coming up one
             // after the other are not joins.
             s.call.values.admittedWith = {u2, u3};
             s.changed();
             s.setPeers({u3});
             s.setPeers({u3, u2});
         }},
        {"a leave as the call ends",
         [](Notices& s) {
             s.setPeers({u2});
             s.call.values.active = false;
             s.changed();
         }},
        {"a leave after the screen stopped",
         [](Notices& s) {
             s.setPeers({u2});
             // The grace of u2 is still running here, so the stop has to drop the pending leave.
             s.controller->stop();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Notices s;
        c.run(s);
        // Longer than the 4 s grace, the 1.5 s wait for details and the 3 s of display together,
        // so any timer left over from the case has fired by now.
        s.clock->advance(10);
        // The history is checked and not notice(), which would read "none" for a notice that had
        // already come and gone.
        EXPECT_EQ(s.told.join(u',').toStdString(), "");
    }
}

TEST(CallScreenControllerNotices, ANewerNoticeReplacesTheShownOneAndKeepsItsOwnThreeSeconds)
{
    Notices s;
    s.setPeers({u2, u3, u4});
    // The id is copied, because the next join replaces the notice it belongs to.
    const qint64 first = s.controller->peerNotice()->id;
    s.clock->advance(1);
    s.setPeers({u2, u3, u4, u5});
    EXPECT_EQ(s.notice(), QStringLiteral("joined u5"));
    EXPECT_GT(s.controller->peerNotice()->id, first);
    // The clock is at 3.5 s. The first notice's timer was due at 3 s; the second began at 1 s and
    // lasts until 4 s, so the last step, to 4.1 s, ends it.
    s.clock->advance(2.5);
    EXPECT_EQ(s.notice(), QStringLiteral("joined u5")) << "the first notice's timer leaves the second alone";
    s.clock->advance(0.6);
    EXPECT_EQ(s.notice(), QStringLiteral("none"));
}

TEST(CallScreenControllerNotices, AJoinWaitsForThePersonsDetailsAtMostAMoment)
{
    const QString u6 = QStringLiteral("u6");
    const QString u7 = QStringLiteral("u7");
    Notices s;
    // u6 is not in the known people, so the controller's fetch stops at its gate and the join is
    // held back.
    s.setPeers({u2, u3, u6});
    EXPECT_EQ(s.notice(), QStringLiteral("none")) << "the details are on their way";
    s.clock->advance(0.5);
    // No events are processed before the check, so the notice has to be published within this very
    // call, as the fetch resumes.
    s.people->answer(u6, CallUI::Person{QStringLiteral("https://cdn.example/u6.jpg"), true});
    EXPECT_EQ(s.notice(), QStringLiteral("joined u6")) << "told as soon as they came";
    EXPECT_EQ(s.controller->peerNotice()->female, std::optional<bool>(true));
    EXPECT_EQ(s.controller->peerNotice()->avatarUrl, std::optional<QString>(QStringLiteral("https://cdn.example/u6.jpg")));
    // Clears the notice about u6, so that the "none" expected below speaks only about u7.
    s.controller->dismissNotice();

    s.setPeers({u2, u3, u6, u7});
    // The wait for u7 is limited to 1.5 s: at 1.4 s the join is still held, at 1.6 s it is told
    // without the details.
    s.clock->advance(1.4);
    EXPECT_EQ(s.notice(), QStringLiteral("none"));
    s.clock->advance(0.2);
    EXPECT_EQ(s.notice(), QStringLiteral("joined u7")) << "told with what is known after 1.5 s";
    EXPECT_EQ(s.controller->peerNotice()->female, std::nullopt);
    // Details that come later still reach the shown notice.
    s.people->answer(u7, CallUI::Person{std::nullopt, false});
    EXPECT_EQ(s.controller->peerNotice()->female, std::optional<bool>(false));
}

TEST(CallScreenControllerNotices, TheNoticeClearanceReachesTheHostOncePerHeightAndNoneAtTheStop)
{
    Notices s;
    int changes = 0;
    QObject::connect(&s.controller->screenControls(), &CallScreenControls::changed, [&] { ++changes; });
    // Three reports give two entries: the second 120 equals the last height and is dropped. The
    // 160 comes through the views' port and ends up in the same host function.
    s.controller->setNoticeClearance(120);
    s.controller->setNoticeClearance(120);
    s.controller->screenControls().reportBottomInset(160);
    EXPECT_EQ(s.clearances, (QList<std::optional<double>>{120.0, 160.0}));
    s.controller->stop();
    // The stop has already sent the empty value, which takes the clearance back. A height that
    // comes later must not set it again for a window that is going away.
    s.controller->setNoticeClearance(90);
    EXPECT_EQ(s.clearances, (QList<std::optional<double>>{120.0, 160.0, std::nullopt}));
    EXPECT_EQ(changes, 0) << "the clearance is the host's, the views' values are unchanged";
}

TEST(CallScreenControllerNotices, TheHintIsRaisedOnTheFirstTwoHidesEverAndNeverAgain)
{
    // One store outlives both screens, so the count of hints belongs to the user and not to a
    // screen.
    UserDefaults defaults(UserDefaults::inMemory);
    QList<bool> hints;
    for (int screen = 0; screen < 2; ++screen) {
        Notices s(&defaults);
        for (int hide = 0; hide < 2; ++hide) {
            s.clock->advance(4.1);
            ASSERT_FALSE(s.controller->chromeVisible());
            hints << s.controller->hintVisible();
            // Brings the controls back and starts their 4 s again, so that the next round can hide
            // them once more.
            s.controller->userActivity();
        }
    }
    // Both hints are used up by the two hides on the first screen, and the second screen, with a
    // fresh controller over the same store, gets none.
    EXPECT_EQ(hints, (QList<bool>{true, true, false, false}));
}

TEST(CallScreenControllerNotices, ClosingAnOverlayOrStartingVideoLetsTheControlsHideFourSecondsLater)
{
    {
        SCOPED_TRACE("overlays");
        Notices s;
        s.controller->setMoreOpen(true);
        s.controller->setParticipantId(u2);
        s.controller->setSourcePickerOpen(true);
        s.clock->advance(10);
        EXPECT_TRUE(s.controller->chromeVisible());
        s.controller->setMoreOpen(false);
        s.controller->setParticipantId(std::nullopt);
        s.clock->advance(10);
        EXPECT_TRUE(s.controller->chromeVisible()) << "the source picker is still open";
        // Only the last overlay to close starts the 4 s, however long ago the others were closed;
        // hence 3.9 s still shows the controls and 4.1 s does not.
        s.controller->setSourcePickerOpen(false);
        s.clock->advance(3.9);
        EXPECT_TRUE(s.controller->chromeVisible());
        s.clock->advance(0.2);
        EXPECT_FALSE(s.controller->chromeVisible());
    }
    {
        SCOPED_TRACE("one-to-one video");
        Notices s;
        s.call.values.direct = true;
        s.setPeers({u2});
        s.clock->advance(10);
        EXPECT_TRUE(s.controller->chromeVisible()) << "a one-to-one voice call keeps its controls";
        // The other person's picture turns the voice call into a video call, which allows hiding.
        // The 4 s count from this change and not from the last activity long before it.
        s.call.values.remoteVideo = {u2};
        s.changed();
        s.clock->advance(3.9);
        EXPECT_TRUE(s.controller->chromeVisible());
        s.clock->advance(0.2);
        EXPECT_FALSE(s.controller->chromeVisible());
    }
}

TEST(CallScreenControllerNotices, OverTheFakeServerALeaveIsToldAfterItsGraceAndTheReturnAsAJoin)
{
    qputenv("QELT_TEST_PING_INTERVAL_MS", "300");
    qputenv("QELT_TEST_PING_TIMEOUT_MS", "20000");
    const auto server = TestServer::withSeed(TestServer::threeUsersSeed());
    const auto clock = std::make_shared<FakeCallClock>();
    std::vector<std::unique_ptr<ServerMember>> members;
    for (const char* id : {"u1", "u2", "u3"})
        members.push_back(std::make_unique<ServerMember>(*server, QString::fromLatin1(id), clock));
    for (const auto& m : members)
        ASSERT_TRUE(waitConnected(*m->client.service));
    const QString room = QStringLiteral("group-5");
    const auto join = [&](int i) {
        members[std::size_t(i)]->engine->join(room, false, std::nullopt, std::nullopt, std::nullopt, false, false,
                                              false, std::nullopt);
    };
    // u2 and u3 are admitted one after the other before the controller starts, so that u1 finds
    // both already in the room.
    for (int i : {1, 2}) {
        join(i);
        ASSERT_TRUE(waitUntil([&] { return members[std::size_t(i)]->engine->admittedOnce(); }));
    }

    CallEngine& mine = *members[0]->engine;
    EngineCallState state(members[0]->engine, CallScreenMedia{[] { return true; }, [](const QString&) {}});
    CallScreenController controller(state, CallUI::Route{room, QStringLiteral("Семья"), false, false, false},
                                    CallScreenHost{}, clock);
    controller.setScreenReader([] { return false; });
    QStringList told;
    qint64 last = 0;
    QObject::connect(&controller, &CallScreenController::changed, [&] {
        const auto& shown = controller.peerNotice();
        if (shown && shown->id != last) {
            last = shown->id;
            told << (shown->joined ? QStringLiteral("joined ") : QStringLiteral("left ")) + shown->userId;
        }
    });
    // Nothing here calls join() for u1: starting the controller is what brings the own engine into
    // the room.
    controller.start();
    ASSERT_TRUE(waitUntil([&] {
        // The wait itself runs in real time, while the timers run on the virtual clock, so each
        // turn of the loop has to move that clock on by hand.
        clock->advance(0.1);
        return mine.peers().size() == 2 && mine.phase() == CallPhase::talking;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(told.join(u',').toStdString(), "") << "those already in the call are no news";

    members[2]->engine->leave();
    // The clock is left alone in this wait, unlike the one above. Otherwise the grace could run
    // out before the check that nothing has been told yet.
    ASSERT_TRUE(waitUntil([&] { return mine.peers().size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(told.join(u',').toStdString(), "") << "not before the grace";
    clock->advance(CallUI::Chrome::leaveGrace + 0.1);
    EXPECT_EQ(told.join(u',').toStdString(), "left u3");

    join(2);
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(0.1);
        return told.size() == 2;
    })) << told.join(u',').toStdString();
    EXPECT_EQ(told.join(u',').toStdString(), "left u3,joined u3");
    EXPECT_EQ(controller.peerNotice()->name, QStringLiteral("u3 name"));
    controller.stop();
}
