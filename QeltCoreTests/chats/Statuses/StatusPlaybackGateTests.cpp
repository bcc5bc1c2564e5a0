/*
 * Checks the rules by which a status starts, pauses, counts as viewed and finishes, in virtual
 * time, so that a minute passes at once. A test builds a rig around one status item, brings the
 * gate to the shown state, reports its media ready, then advances the clock and reads back the
 * callbacks as an ordered list of strings. Since that list keeps the order of the calls, it can
 * show that a view is counted before the finish. The tests near the end cover the press helper,
 * which tells a tap from a hold, and the bounds of a photo's time.
 */
#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StatusRules.h"

#include "CallEngine/FakeCallClock.h"

#include <gtest/gtest.h>

using namespace qelt;
using qelt::test::FakeCallClock;

namespace {

// The virtual clock, with a reading that the test may move back without firing anything.
class ShiftableClock final : public CallClock {
public:
    // Holds virtual time and the pending timers. Tests advance it directly, and its pending count
    // shows whether the gate left a timer behind.
    FakeCallClock timers;
    // Microseconds added to the reading of now() alone. Timers are scheduled on the unshifted
    // clock, so changing this neither fires nor delays them.
    qint64 shift = 0;
    Date now() const override { return Date::fromMicroseconds(timers.now().microsecondsSinceEpoch + shift); }
    std::shared_ptr<CallTimer> after(double s, QObject* c, std::function<void()> a) override
    {
        // The deadline is set by the inner clock, so a timer of 5 s fires after 5 s of advancing
        // whatever the shift is.
        return timers.after(s, c, std::move(a));
    }
    std::shared_ptr<CallTimer> every(double s, QObject* c, std::function<void()> a) override
    {
        return timers.every(s, c, std::move(a));
    }
};

// Owns the gate together with what its callbacks write to. The callbacks capture the rig's
// address, so a rig must stay where it was built. The gate is declared last and is therefore
// destroyed first, while the clock, the counter and the event list still exist.
struct Rig {
    std::shared_ptr<ShiftableClock> clock = std::make_shared<ShiftableClock>();
    int photoSeconds = 5;
    // Counts the calls for the photo's length, which shows whether a resumed photo used its
    // remaining time or asked anew.
    int asked = 0;
    QStringList events;
    std::unique_ptr<StatusPlaybackGate> gate;

    // By default the item belongs to someone else and must wait for its media. The item's id is
    // fixed, so the events read "local s1" and "viewed s1".
    explicit Rig(const QString& kind, bool mine = false, bool requiresMediaReady = true)
    {
        StatusItem item;
        item.id = QStringLiteral("s1");
        item.kind = kind;
        item.mine = mine;
        // The length is passed as a function and not as a number, so a test may set photoSeconds
        // after the rig is built, as long as it does so before the photo starts.
        gate = std::make_unique<StatusPlaybackGate>(
            item, [this] { ++asked; return photoSeconds; }, clock, requiresMediaReady);
        gate->onFinished = [this] { events << QStringLiteral("finished"); };
        gate->onLocallyViewed = [this](const QString& id) { events << QStringLiteral("local ") + id; };
        gate->onViewed = [this](const QString& id) { events << QStringLiteral("viewed ") + id; };
        gate->onRewind = [this] { events << QStringLiteral("rewind"); };
    }
    // The viewer's order: its state first, then the activation.
    void show()
    {
        gate->setForeground(true);
        gate->setCovered(false);
        gate->setTabVisible(true);
        gate->setActive(true);
    }
    // Moves the inner clock, which runs the timers that fall due on the way.
    void advance(double seconds) { clock->timers.advance(seconds); }
    bool finished() const { return events.contains(QStringLiteral("finished")); }
};

// A setting of zero or less means the default of 5 s, 1 is raised to 2, and 45 is cut to 30;
// values from 2 to 30 are used as given.
TEST(StatusPlaybackGate, PhotoTimeFollowsTheProviderWithinItsBounds)
{
    const struct { int provided; double shown; } cases[] = {
        {0, 5}, {-4, 5}, {1, 2}, {2, 2}, {3, 3}, {29, 29}, {30, 30}, {45, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provided);
        Rig rig(QStringLiteral("photo"));
        rig.photoSeconds = c.provided;
        rig.show();
        rig.gate->photoReady();
        EXPECT_TRUE(rig.gate->shouldPlay());
        // Steps to 0.01 s before the expected end and then 0.01 s past it. For the setting 45 that
        // is 29.99 s, still showing, and 30.01 s, finished.
        rig.advance(c.shown - 0.01);
        EXPECT_FALSE(rig.finished());
        rig.advance(0.02);
        EXPECT_TRUE(rig.finished());
        EXPECT_FALSE(rig.gate->shouldPlay());
        // One uninterrupted showing asks for the length once.
        EXPECT_EQ(rig.asked, 1);
    }
}

// Going to the background pauses the photo and keeps what is left of it. Of 5 s, 2 are used, the
// 60 s in the background cost nothing, and 3 remain: 2.99 s is short of the end and another 0.02 s
// passes it.
TEST(StatusPlaybackGate, BackgroundKeepsThePhotosRemainingTime)
{
    Rig rig(QStringLiteral("photo"));
    rig.show();
    rig.gate->photoReady();
    rig.advance(2);
    rig.gate->setForeground(false);
    EXPECT_FALSE(rig.gate->shouldPlay());
    rig.advance(60);
    EXPECT_FALSE(rig.finished());
    rig.gate->setForeground(true);
    rig.advance(2.99);
    EXPECT_FALSE(rig.finished());
    rig.advance(0.02);
    EXPECT_TRUE(rig.finished());
    // Still one request, so the second part ran on the stored remainder and not on a newly read
    // length.
    EXPECT_EQ(rig.asked, 1);
}

// Unlike the background, losing activity discards the progress. The 2 s already shown are
// forgotten, so the photo needs its whole 5 s again and the length is read a second time.
TEST(StatusPlaybackGate, DeactivationRewindsAndRestartsThePhotoFromItsFullTime)
{
    Rig rig(QStringLiteral("photo"));
    rig.show();
    rig.gate->photoReady();
    rig.advance(2);
    rig.gate->setActive(false);
    EXPECT_FALSE(rig.gate->shouldPlay());
    rig.gate->setActive(true);
    EXPECT_TRUE(rig.gate->shouldPlay());
    rig.advance(4.99);
    EXPECT_FALSE(rig.finished());
    rig.advance(0.02);
    EXPECT_TRUE(rig.finished());
    EXPECT_EQ(rig.asked, 2);
    // Leaving and returning gives one rewind in total, and the first activation in show() adds
    // none.
    EXPECT_EQ(rig.events.count(QStringLiteral("rewind")), 1);
}

// The time used is the difference of two clock readings, which turns negative when the clock is
// set back.
TEST(StatusPlaybackGate, AClockRunningBackwardsTakesNoTimeOff)
{
    Rig rig(QStringLiteral("photo"));
    rig.show();
    rig.gate->photoReady();
    // Ten seconds back, with no timer fired. Subtracting an elapsed time of -10 s from 5 s would
    // leave 15 s, and the photo would not finish at 5.01 s as expected below.
    rig.clock->shift = -10'000'000;
    rig.gate->setForeground(false);
    rig.gate->setForeground(true);
    rig.advance(4.99);
    EXPECT_FALSE(rig.finished());
    rig.advance(0.02);
    EXPECT_TRUE(rig.finished());
}

// A view needs about 1.5 s of play without a break, and a pause starts that count from zero. Here
// 1 s before the pause and 1 s after it make 2 s in total, yet nothing is counted until the second
// stretch itself reaches 1.51 s.
TEST(StatusPlaybackGate, OnlyUninterruptedPlayCountsTheViewAndOnlyOnce)
{
    Rig rig(QStringLiteral("video"));
    rig.show();
    rig.gate->videoReady();
    EXPECT_TRUE(rig.gate->shouldPlay());
    rig.advance(1);
    // The argument tells whether the video was playing when it was tapped: true pauses it, false
    // lets it play again.
    rig.gate->tap(true);
    EXPECT_FALSE(rig.gate->shouldPlay());
    rig.gate->tap(false);
    rig.advance(1);
    EXPECT_TRUE(rig.events.isEmpty());
    rig.advance(0.51);
    EXPECT_EQ(rig.events, (QStringList{QStringLiteral("local s1"), QStringLiteral("viewed s1")}));
    rig.gate->setActive(false);
    rig.gate->setActive(true);
    // Reactivation followed by 10 s of play would be enough for a second view, so the counts below
    // show that the gate remembers the first.
    rig.advance(10);
    EXPECT_EQ(rig.events.count(QStringLiteral("local s1")), 1);
    EXPECT_EQ(rig.events.count(QStringLiteral("viewed s1")), 1);
}

// The video ends at 1 s, before the usual counting time. Its end then counts as a full view, and
// both view events come ahead of the finish, because the finish handler may destroy the gate.
TEST(StatusPlaybackGate, AVideoEndingEarlyIsCountedBeforeItFinishes)
{
    Rig rig(QStringLiteral("video"));
    rig.show();
    rig.gate->videoReady();
    rig.advance(1);
    rig.gate->videoReachedEnd();
    EXPECT_EQ(rig.events, (QStringList{QStringLiteral("local s1"), QStringLiteral("viewed s1"), QStringLiteral("finished")}));
    EXPECT_FALSE(rig.gate->shouldPlay());
    // A finished gate refuses navigation, while a failed one still accepts it.
    EXPECT_FALSE(rig.gate->acceptsNavigation114());
}

// For an own item the local event is sent and the "viewed" one is withheld. Advancing by exactly
// 1.5 s is enough, so a timer fires at its deadline and not just after it.
TEST(StatusPlaybackGate, TheUsersOwnStatusIsCountedOnlyLocally)
{
    Rig rig(QStringLiteral("photo"), true);
    rig.show();
    rig.gate->photoReady();
    rig.advance(1.5);
    EXPECT_EQ(rig.events, QStringList{QStringLiteral("local s1")});
}

// Each case first brings a shown gate into some state and then gives it an input that does not
// fit: wrong for the kind of media, too early, or after a stop, a failure or the end. Neither the
// flags nor the events may change.
TEST(StatusPlaybackGate, LateOrMisdirectedInputsChangeNothing)
{
    struct Case {
        const char* name;
        const char* kind;
        std::function<void(StatusPlaybackGate&)> before;
        std::function<void(StatusPlaybackGate&)> input;
    };
    const auto nothing = [](StatusPlaybackGate&) {};
    const Case cases[] = {
        {"tap on a photo", "photo", [](StatusPlaybackGate& g) { g.photoReady(); }, [](StatusPlaybackGate& g) { g.tap(true); }},
        {"tap before the video is ready", "video", nothing, [](StatusPlaybackGate& g) { g.tap(true); }},
        {"tap during a hold", "video", [](StatusPlaybackGate& g) { g.videoReady(); g.beginHold(); },
         [](StatusPlaybackGate& g) { g.tap(false); }},
        {"hold after finishing", "video", [](StatusPlaybackGate& g) { g.videoReady(); g.videoReachedEnd(); },
         [](StatusPlaybackGate& g) { g.beginHold(); }},
        {"hold after stop", "photo", [](StatusPlaybackGate& g) { g.photoReady(); g.stop(); },
         [](StatusPlaybackGate& g) { g.beginHold(); }},
        {"photo hold on a video", "video", [](StatusPlaybackGate& g) { g.videoReady(); },
         [](StatusPlaybackGate& g) { g.beginPhotoHold(); }},
        {"ready after failure", "video", [](StatusPlaybackGate& g) { g.videoFailed(); },
         [](StatusPlaybackGate& g) { g.videoReady(); }},
        {"photo ready after failure", "photo", [](StatusPlaybackGate& g) { g.videoFailed(); },
         [](StatusPlaybackGate& g) { g.photoReady(); }},
        {"photo ready on a video", "video", nothing, [](StatusPlaybackGate& g) { g.photoReady(); }},
        {"video ready on a photo", "photo", nothing, [](StatusPlaybackGate& g) { g.videoReady(); }},
        {"ready after stop", "video", [](StatusPlaybackGate& g) { g.stop(); }, [](StatusPlaybackGate& g) { g.videoReady(); }},
        {"end of a paused video", "video", [](StatusPlaybackGate& g) { g.videoReady(); g.tap(true); },
         [](StatusPlaybackGate& g) { g.videoReachedEnd(); }},
        {"end of a photo", "photo", [](StatusPlaybackGate& g) { g.photoReady(); },
         [](StatusPlaybackGate& g) { g.videoReachedEnd(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(QString::fromLatin1(c.kind));
        rig.show();
        c.before(*rig.gate);
        // Reads six flags into one array, so a single comparison notices a change in any of them.
        const auto state = [&] {
            const auto& g = *rig.gate;
            return std::array{g.shouldPlay(), g.isHeld(), g.isPhotoHeld(), g.isReady(), g.hasFailed(), g.canPlay()};
        };
        const auto was = state();
        // Copied after the preparation, since that may already produce events: a video brought to
        // its end has by then sent two views and a finish.
        const QStringList events = rig.events;
        c.input(*rig.gate);
        EXPECT_EQ(state(), was);
        EXPECT_EQ(rig.events, events);
    }
}

// A hold freezes the remaining time just as the background does. After 1 s of play and 60 s of
// holding, 4 s are left, so the photo is still there at 3.99 s and gone at 4.01 s.
TEST(StatusPlaybackGate, HoldsPauseAndEndHoldClearsBothFlags)
{
    Rig rig(QStringLiteral("photo"));
    rig.show();
    rig.gate->photoReady();
    rig.advance(1);
    rig.gate->beginHold();
    EXPECT_TRUE(rig.gate->isHeld());
    EXPECT_TRUE(rig.gate->isPhotoHeld());
    EXPECT_FALSE(rig.gate->shouldPlay());
    rig.advance(60);
    EXPECT_TRUE(rig.events.isEmpty()); // neither counted nor finished while held
    rig.gate->endHold();
    EXPECT_FALSE(rig.gate->isHeld());
    EXPECT_FALSE(rig.gate->isPhotoHeld());
    EXPECT_TRUE(rig.gate->shouldPlay());
    rig.advance(3.99);
    EXPECT_FALSE(rig.finished());
    rig.advance(0.02);
    EXPECT_TRUE(rig.finished());

    // On a video the same hold sets the general flag but not the photo one, and only the general
    // release lets it go.
    Rig video(QStringLiteral("video"));
    video.show();
    video.gate->videoReady();
    video.gate->beginHold();
    EXPECT_TRUE(video.gate->isHeld());
    EXPECT_FALSE(video.gate->isPhotoHeld());
    EXPECT_FALSE(video.gate->shouldPlay());
    video.gate->endPhotoHold(); // the photo form does not release a video
    EXPECT_TRUE(video.gate->isHeld());
    video.gate->endHold();
    EXPECT_TRUE(video.gate->shouldPlay());
}

// Failure is final: activating the item again does not bring playback back. The same failure call
// serves photos too.
TEST(StatusPlaybackGate, FailureStopsTimersForGoodWithoutCallbacks)
{
    Rig rig(QStringLiteral("photo"));
    rig.show();
    rig.gate->photoReady();
    rig.advance(1);
    rig.gate->videoFailed();
    EXPECT_TRUE(rig.gate->hasFailed());
    EXPECT_FALSE(rig.gate->shouldPlay());
    EXPECT_FALSE(rig.gate->canPlay());
    EXPECT_TRUE(rig.gate->acceptsNavigation114()); // failure does not stop navigation
    // The finish timer of the photo must be cancelled at once, not merely ignored when it fires.
    EXPECT_EQ(rig.clock->timers.pending(), 0);
    rig.gate->setActive(false);
    rig.gate->setActive(true);
    rig.advance(60);
    // The rewind is still sent when activity changes, but the 60 s that follow add neither a view
    // nor a finish.
    EXPECT_EQ(rig.events, QStringList{QStringLiteral("rewind")});
}

// Sets the conditions one at a time instead of using show(). Foreground and covered are left alone
// at first, and the photo still plays, so a new gate starts in the foreground and uncovered.
TEST(StatusPlaybackGate, WaitsForMediaAndVisibilityBeforePlaying)
{
    Rig rig(QStringLiteral("photo"));
    rig.gate->photoReady();
    EXPECT_FALSE(rig.gate->shouldPlay()); // not active yet
    rig.gate->setActive(true);
    EXPECT_FALSE(rig.gate->shouldPlay()); // the pane is not visible
    rig.gate->setTabVisible(true);
    EXPECT_TRUE(rig.gate->shouldPlay());
    rig.gate->setCovered(true);
    EXPECT_FALSE(rig.gate->shouldPlay());
    rig.gate->setCovered(false);
    EXPECT_TRUE(rig.gate->shouldPlay());

    // Fully shown but never reported ready: time passes without a view or a finish.
    Rig unready(QStringLiteral("photo"));
    unready.show();
    EXPECT_FALSE(unready.gate->isReady());
    EXPECT_FALSE(unready.gate->shouldPlay());
    unready.advance(60);
    EXPECT_TRUE(unready.events.isEmpty());

    // With the media requirement switched off, a photo is ready from the start. A video does not
    // follow that switch and still waits for its own report, as the last rig shows.
    Rig preloaded(QStringLiteral("photo"), false, false);
    EXPECT_TRUE(preloaded.gate->isReady());
    preloaded.show();
    EXPECT_TRUE(preloaded.gate->shouldPlay());

    Rig video(QStringLiteral("video"), false, false);
    EXPECT_FALSE(video.gate->isReady());
}

// Repeating a state already set publishes nothing. The list gets true when the video is ready and
// false at the tap; covering the paused video leaves the result false, so there is no third entry.
TEST(StatusPlaybackGate, ShouldPlayIsPublishedOnlyOnRealChanges)
{
    Rig rig(QStringLiteral("video"));
    QList<bool> published;
    QObject::connect(rig.gate.get(), &StatusPlaybackGate::shouldPlayChanged, [&](bool v) { published << v; });
    rig.show();
    rig.gate->videoReady();
    rig.gate->setTabVisible(true);
    rig.gate->setCovered(false);
    rig.gate->setForeground(true);
    rig.gate->tap(true);
    rig.gate->setCovered(true);
    EXPECT_EQ(published, (QList<bool>{true, false}));
}

// Destroying the gate in the middle of a photo must take its timers with it. One left pending
// would later call into a gate that no longer exists.
TEST(StatusPlaybackGate, AReleasedGateRunsNoCallback)
{
    Rig rig(QStringLiteral("photo"));
    rig.show();
    rig.gate->photoReady();
    rig.gate.reset();
    rig.advance(60);
    EXPECT_TRUE(rig.events.isEmpty());
    EXPECT_EQ(rig.clock->timers.pending(), 0);
}

// The finish handler destroys the gate from inside the gate's own call, so the gate may not touch
// its members after that call. The view events are sent before it and are therefore still
// recorded.
TEST(StatusPlaybackGate, AFinishingCallbackMayReleaseTheGate)
{
    Rig rig(QStringLiteral("video"));
    rig.gate->onFinished = [&] { rig.gate.reset(); };
    rig.gate->onLocallyViewed = [&](const QString&) { rig.events << QStringLiteral("local"); };
    rig.show();
    rig.gate->videoReady();
    rig.gate->videoReachedEnd();
    EXPECT_EQ(rig.gate, nullptr);
    EXPECT_EQ(rig.events, (QStringList{QStringLiteral("local"), QStringLiteral("viewed s1")}));
}

// A press stores whether the video was playing when it began, and gives that back as the tap's
// state unless the press turned into a hold.
TEST(StatusMediaPress093, TellsATapFromAHold)
{
    StatusMediaPress093 press;
    EXPECT_FALSE(press.isPressing());
    press.begin(true);
    press.begin(false); // a second begin during the press keeps the first state
    EXPECT_TRUE(press.isPressing());
    EXPECT_EQ(press.tapPlayingState(), std::optional<bool>(true));
    press.end();
    EXPECT_FALSE(press.isPressing());
    EXPECT_EQ(press.tapPlayingState(), std::optional<bool>(true)); // still readable after the press

    // Recognizing a hold empties the tap state, and ending the press does not restore it. The next
    // begin does, with its own value.
    press.begin(false);
    press.recognizeHold();
    EXPECT_EQ(press.tapPlayingState(), std::nullopt);
    press.end();
    EXPECT_EQ(press.tapPlayingState(), std::nullopt);
    press.begin(false);
    EXPECT_EQ(press.tapPlayingState(), std::optional<bool>(false));
}

// The same bounds as in the playback test, checked on the rule itself and from both sides: 30 is
// kept, 31 is cut.
TEST(StatusRules, PhotoSecondsBounds)
{
    const std::pair<int, int> cases[] = {{-1, 5}, {0, 5}, {1, 2}, {2, 2}, {3, 3}, {30, 30}, {31, 30}};
    for (const auto& [s, shown] : cases)
        EXPECT_EQ(StatusRules::photoSeconds(s), shown) << s;
}

} // namespace
