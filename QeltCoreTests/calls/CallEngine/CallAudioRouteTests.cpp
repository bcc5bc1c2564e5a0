// The call's audio route: its rules, its commands and the port's lists and reports over
// fake ports and a written-down owner, and the same through a call's engine.

#include "CallEngine/CallAudioRoute.h"

#include "CallEngine/CallEngineRig.h"
#include "CallEngine/CallPartRig.h"
#include "CallPorts/CallTiming.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The tests that go through a whole engine join this room; the ones on RouteRig have no room at
// all.
const QString kRoom = QStringLiteral("dm-1");

// Joins as a voice call, which starts at the earpiece. The cycle test asserts that start before it
// sets its own, and the device list test relies on it too.
void joinOutgoing(EngineRig& rig)
{
    rig.engine->join(kRoom, false, std::nullopt, std::nullopt, QStringLiteral("Маша"), true, std::nullopt, false,
                     QStringLiteral("u2"));
}

// The name is built from the id, so a test can tell which of the two it got back: "port:bt1" is
// listed as "port:bt1 name", and that is what picked() returns for it.
CallAudioDevice device(const char* id, const char* type, bool selected)
{
    return CallAudioDevice{QString::fromLatin1(id), QString::fromLatin1(id) + QStringLiteral(" name"),
                           QString::fromLatin1(type), selected};
}

// Date counts whole microseconds, so at(10) is 10000000. Whole seconds stay exact, which the check
// one microsecond before the end of settling needs.
Date at(double seconds)
{
    return Date{qint64(seconds * 1e6)};
}

// The route over a fake audio port, with the owner's side written down. Platform steps run
// at once, unless held: then they wait in order until released.
struct RouteRig : PartOwnerLog {
    std::shared_ptr<RigAudio> audio = std::make_shared<RigAudio>();
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    // Handed to the route as an opaque pointer. It stays set for the rig's whole life, so these
    // tests run with an owner that is still there.
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    // The route reads this and the generation through callbacks, so a test can change either one
    // while a step waits and the route sees the new value when it goes on.
    bool running = true;
    quint64 generation = 1;
    int publishes = 0;
    // Looked at only when a step is queued. A step queued earlier gets no gate from a later
    // change.
    bool holdSteps = false;
    // One gate for each step queued while steps are held, in the order they were queued.
    std::vector<SharedTask> held;
    // The step queued last, empty until the first one. Each new step waits for it, which is what
    // keeps the steps in order.
    std::optional<SharedTask> tail;
    std::shared_ptr<CallAudioRoute> route;

    RouteRig()
    {
        // The callbacks are matched by position. The running check and the idle check both take
        // nothing and return bool, so swapping them would still compile. They all capture this, so
        // the rig must stay where it was built while the route can call back.
        route = CallAudioRoute::create(
            {audio, clock},
            {[this]() -> std::shared_ptr<void> { return owner; }, [this] { return running; },
             [this] { return generation; },
             [this](std::function<QCoro::Task<void>()> step) {
                 // The gate in held and the copy given to the step share one state, so finishing
                 // the first in release() lets the second go on.
                 std::optional<SharedTask> gate;
                 if (holdSteps)
                     gate = held.emplace_back();
                 // The step gets the tail as it was before it, by value. The new task becomes the
                 // tail afterwards, so a step waits for the one ahead of it and not for itself.
                 SharedTask task = SharedTask::run(runStep(tail, gate, std::move(step)));
                 tail = task;
                 return task;
             },
             [this] { return !tail || tail->isDone(); }, [this](SharedTask step) { tail = std::move(step); },
             [this](int delta) { inFlight += delta; }, [this](std::function<QCoro::Task<void>()> job) { track(job); },
             [this] { ++publishes; }, [this](const QString& line) { lines << line; }});
    }

    // The parameters are taken by value because a coroutine keeps them in its own frame: the
    // queueing callback returns long before a held step runs.
    static QCoro::Task<void> runStep(std::optional<SharedTask> previous, std::optional<SharedTask> gate,
                                     std::function<QCoro::Task<void>()> step)
    {
        // The step ahead comes first and the own gate second, so a step whose gate opens early
        // still cannot overtake the queue.
        if (previous)
            co_await *previous;
        if (gate)
            co_await *gate;
        co_await step();
    }
    void release()
    {
        // Cleared before any gate opens, so that a step queued by the code resumed below runs
        // without a gate.
        holdSteps = false;
        // Finishing a gate resumes its step right here, and that code can queue more steps. The
        // loop therefore walks a list of its own and not the member.
        const std::vector<SharedTask> gates = std::exchange(held, {});
        for (const SharedTask& gate : gates)
            gate.finish();
    }
};

} // namespace

// The first three rows list nothing, so the flags alone decide. The wired row is the telling one:
// no flag stands for wired headphones, so its type and label can only come from the marked device.
TEST(CallAudioRouteTests, TheShownRouteIsTheMarkedDeviceElseTheFlags)
{
    struct Row {
        const char* name;
        QList<CallAudioDevice> listed;
        bool speaker, bluetooth;
        QString type, label;
        bool atEar;
    };
    const std::vector<Row> rows{
        {"nothing listed", {}, false, false, QStringLiteral("receiver"), QStringLiteral("В ухо"), true},
        {"the loudspeaker's flag", {}, true, false, QStringLiteral("speaker"), QStringLiteral("Динамик"), false},
        {"the headset's flag", {}, false, true, QStringLiteral("bluetooth"), QStringLiteral("Bluetooth"), false},
        {"wired headphones marked", {device("receiver", "receiver", false), device("port:w", "wired", true)}, false,
         false, QStringLiteral("wired"), QStringLiteral("Наушники"), false},
        {"the earpiece marked", {device("receiver", "receiver", true), device("speaker", "speaker", false)}, false,
         false, QStringLiteral("receiver"), QStringLiteral("В ухо"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RouteRig rig;
        CallAudioRoute& route = *rig.route;
        route.takeListed(row.listed);
        // A command with both flags off is a choice as well, of the earpiece. It is left out for
        // the rows without a flag, which must show what the list alone gives.
        if (row.speaker || row.bluetooth)
            route.command(row.speaker, row.bluetooth, at(0));
        EXPECT_EQ(route.audioRouteType(), row.type);
        EXPECT_EQ(route.audioRouteLabel(), row.label);
        EXPECT_EQ(route.atEar(), row.atEar);
    }
}

// takeListed() and reported() return whether the shown route changed. The same arguments can
// therefore give false at one point and true at another, depending on what a command did in
// between.
TEST(CallAudioRouteTests, AListOrAReportChangesTheRouteOnlyWhenWhatIsShownChanges)
{
    RouteRig rig;
    CallAudioRoute& route = *rig.route;
    const QList<CallAudioDevice> listed{device("receiver", "receiver", true), device("speaker", "speaker", false),
                                        device("port:bt1", "bluetooth", false)};
    EXPECT_FALSE(route.takeListed({})) << "an empty list keeps what there is";
    EXPECT_TRUE(route.takeListed(listed));
    EXPECT_TRUE(route.btAvailable());
    EXPECT_FALSE(route.needAudioDevicePicker()) << "one headset";
    EXPECT_FALSE(route.takeListed(listed)) << "the same list again";

    // A command marks the list's first device of its kind; the port's own mark then wins.
    route.command(true, false, at(10));
    EXPECT_TRUE(route.selectedAudioDevice()->isSpeaker());
    EXPECT_TRUE(route.settling(at(11)));
    // The settling time includes its start and excludes its end. For the command at 10 s it still
    // runs one microsecond before 10 s plus routeSettle and is over exactly then.
    EXPECT_TRUE(route.settling(Date{at(10 + CallTiming::routeSettle).microsecondsSinceEpoch - 1}));
    EXPECT_FALSE(route.settling(at(10 + CallTiming::routeSettle)));
    // The very list that changed nothing above changes the route now, because the command had
    // moved the mark to the loudspeaker in between.
    EXPECT_TRUE(route.takeListed(listed)) << "the port still has the earpiece";
    EXPECT_FALSE(route.speakerOn());

    // The earpiece is shown already and the headset is known from the list, so this report brings
    // nothing new.
    EXPECT_FALSE(route.reported(AudioRouteInfo{QStringLiteral("receiver"), false, true}));
    EXPECT_TRUE(route.reported(AudioRouteInfo{QStringLiteral("bt"), true, true}));
    EXPECT_TRUE(route.bluetoothOn());

    // Picking by id returns the listed name, while the id is what the route remembers, to tell the
    // port again later.
    EXPECT_EQ(route.picked(QStringLiteral("port:bt1")), QStringLiteral("port:bt1 name"));
    EXPECT_EQ(route.pickedDeviceId(), QStringLiteral("port:bt1"));
    route.command(false, false, at(20));
    EXPECT_FALSE(route.pickedDeviceId()) << "a route word replaces a picked device";

    route.forget();
    EXPECT_TRUE(route.audioDevices().isEmpty());
    EXPECT_EQ(route.audioRouteType(), QStringLiteral("receiver"));
}

// An explicit choice outranks the kind of call: the earpiece row has video and a headset and still
// sends "speaker 0". Only the automatic setting, and Bluetooth without a headset, look at whether
// the call has video.
TEST(CallAudioRouteTests, TheSettingsPickTheRouteACallStartsOn)
{
    struct Row {
        const char* name;
        AudioRoutePref pref;
        bool video, bluetoothThere;
        QString portCall, type;
    };
    const std::vector<Row> rows{
        {"automatic, a voice call", AudioRoutePref::automatic, false, false, QStringLiteral("speaker 0"),
         QStringLiteral("receiver")},
        {"automatic, a video call", AudioRoutePref::automatic, true, false, QStringLiteral("speaker 1"),
         QStringLiteral("speaker")},
        {"the earpiece, a video call", AudioRoutePref::receiver, true, true, QStringLiteral("speaker 0"),
         QStringLiteral("receiver")},
        {"the loudspeaker, a voice call", AudioRoutePref::speaker, false, true, QStringLiteral("speaker 1"),
         QStringLiteral("speaker")},
        {"Bluetooth, a headset there", AudioRoutePref::bluetooth, false, true, QStringLiteral("bluetooth"),
         QStringLiteral("bluetooth")},
        {"Bluetooth, none there, a video call", AudioRoutePref::bluetooth, true, false, QStringLiteral("speaker 1"),
         QStringLiteral("speaker")},
        {"Bluetooth, none there, a voice call", AudioRoutePref::bluetooth, false, false, QStringLiteral("speaker 0"),
         QStringLiteral("receiver")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RouteRig rig;
        // follow() comes before start() because it brings in whether a headset is there, which the
        // Bluetooth rows depend on. It also makes the port's first call, which mid(1) skips below.
        rig.route->follow(row.bluetoothThere);
        EXPECT_EQ(rig.audio->calls, QStringList{QStringLiteral("beginRouteUpdates")});
        const SharedTask done = rig.route->start(row.pref, row.video);
        EXPECT_TRUE(done.isDone());
        EXPECT_EQ(rig.audio->calls.mid(1), QStringList{row.portCall});
        EXPECT_EQ(rig.route->audioRouteType(), row.type);
        // The count covers follow() as well, which publishes nothing of its own.
        EXPECT_EQ(rig.publishes, 2) << "on the command, and once the port has it";
    }
}

// The route read at a call's start waits its turn in the platform queue; a leave or a
// later join meanwhile keeps its Bluetooth flag out.
TEST(CallAudioRouteTests, ARouteReadForAnEarlierJoinIsNotTakenIn)
{
    RouteRig rig;
    rig.audio->route = AudioRouteInfo{QStringLiteral("bt"), true, true};
    // Empty means that the read has not answered yet, which is not the same as the answer false.
    std::optional<bool> there;
    rig.holdSteps = true;
    startDetached([&]() -> QCoro::Task<void> { there = co_await rig.route->readAudioRoute(); });
    EXPECT_FALSE(there);
    // The read was queued under generation 1 and runs under generation 2. Its answer still tells
    // that a headset exists, but the route's own flag must not change.
    rig.generation = 2;
    rig.release();
    ASSERT_TRUE(there);
    EXPECT_TRUE(*there) << "a headset is there all the same";
    EXPECT_FALSE(rig.route->bluetoothOn());

    // Emptied so that the next assertion cannot pass on the earlier answer.
    there.reset();
    startDetached([&]() -> QCoro::Task<void> { there = co_await rig.route->readAudioRoute(); });
    ASSERT_TRUE(there);
    EXPECT_TRUE(rig.route->bluetoothOn()) << "the current join's read";

    rig.audio->route.reset();
    // The variable still holds true from the read before, so false can only be this read's answer.
    startDetached([&]() -> QCoro::Task<void> { there = co_await rig.route->readAudioRoute(); });
    EXPECT_EQ(there, false) << "a port that tells no route";
}

TEST(CallAudioRouteTests, ThePortsReportsCountWhileTheCallRunsAndEachReadsTheListAgain)
{
    RouteRig rig;
    // Following is what puts the route's handler on the port; the reports below are sent by
    // calling that handler directly.
    rig.route->follow(false);
    rig.audio->deviceList = {device("receiver", "receiver", false), device("port:bt1", "bluetooth", true)};
    // The reads are counted from here, so the check asks for exactly one more, the one that the
    // report sets off.
    const int listed = rig.audio->listed;
    rig.audio->onRouteChanged(AudioRouteInfo{QStringLiteral("bt"), true, true});
    EXPECT_TRUE(rig.route->bluetoothOn());
    EXPECT_TRUE(rig.route->btAvailable());
    EXPECT_EQ(rig.audio->listed, listed + 1);
    EXPECT_EQ(rig.route->audioDevices().size(), 2);
    EXPECT_EQ(rig.publishes, 2) << "the report, then the list";
    // The read of the list raised the count and lowered it again when done. An unbalanced count
    // would make the call look busy for good.
    EXPECT_EQ(rig.inFlight, 0);

    // A call that ended takes neither a report nor a list.
    rig.running = false;
    rig.audio->onRouteChanged(AudioRouteInfo{QStringLiteral("receiver"), false, false});
    // Asked for directly, the list is refused as well once the call has ended: the port's read
    // count stays where it was.
    startDetached([&]() -> QCoro::Task<void> { co_await rig.route->refreshAudioDevices(); });
    EXPECT_TRUE(rig.route->bluetoothOn());
    EXPECT_EQ(rig.audio->listed, listed + 1);
    EXPECT_EQ(rig.publishes, 2);

    // Unfollowing empties the port's handler, so a report after it has nothing to call.
    rig.route->unfollow();
    EXPECT_FALSE(rig.audio->onRouteChanged);
}

// Once a link comes up the port is told the current choice again: the route word, or the
// device picked by id, after which the list is read again.
TEST(CallAudioRouteTests, ALinkThatComesUpHearsTheCurrentChoiceAgain)
{
    RouteRig rig;
    rig.route->setBluetooth();
    rig.audio->calls.clear();
    rig.route->reapplyAudioRoute();
    EXPECT_EQ(rig.audio->calls, QStringList{QStringLiteral("bluetooth")});

    // The fake port takes a device by id only with this set. The list marks the wired device, so
    // the read after the pick agrees with it.
    rig.audio->acceptsDevice = true;
    rig.audio->deviceList = {device("receiver", "receiver", false), device("port:w", "wired", true)};
    bool done = false;
    startDetached([&]() -> QCoro::Task<void> { done = co_await rig.route->selectAudioDevice(QStringLiteral("port:w")); });
    ASSERT_TRUE(done);
    EXPECT_EQ(rig.route->pickedDeviceId(), QStringLiteral("port:w"));
    // The list is not read while the port settles a command, so the pick's settling time has to
    // pass before the extra read can show.
    rig.clock->advance(CallTiming::routeSettle);
    rig.audio->calls.clear();
    const int listed = rig.audio->listed;
    rig.route->reapplyAudioRoute();
    // A picked device is told again by its id alone, with no route word next to it.
    EXPECT_EQ(rig.audio->calls, QStringList{QStringLiteral("select port:w")});
    EXPECT_EQ(rig.audio->listed, listed + 1);
    EXPECT_EQ(rig.route->audioRouteType(), QStringLiteral("wired"));
    EXPECT_EQ(rig.inFlight, 0);
}

// The order is earpiece, loudspeaker, headset, earpiece. Without a headset the loudspeaker goes
// straight back to the earpiece.
TEST(CallAudioRouteTests, TheRouteCyclesThroughWhatThereIs)
{
    struct Row {
        const char* name;
        std::function<void(CallEngine&)> from;
        bool bluetoothThere;
        QString next;
    };
    const std::vector<Row> rows{
        {"earpiece", [](CallEngine&) {}, false, QStringLiteral("speaker")},
        {"loudspeaker, no headset", [](CallEngine& e) { e.audioRoute().setSpeaker(true); }, false, QStringLiteral("receiver")},
        {"loudspeaker, a headset", [](CallEngine& e) { e.audioRoute().setSpeaker(true); }, true, QStringLiteral("bluetooth")},
        {"headset", [](CallEngine& e) { e.audioRoute().setBluetooth(); }, true, QStringLiteral("receiver")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(QStringLiteral("u1"));
        // Set before the join, because the route is read at the call's start. The sound is not on
        // the headset yet; only its presence is reported.
        if (row.bluetoothThere)
            rig.audio->route = AudioRouteInfo{QStringLiteral("receiver"), false, true};
        joinOutgoing(rig);
        ASSERT_EQ(rig.engine->audioRoute().audioRouteType(), QStringLiteral("receiver")) << "a voice call starts at the ear";
        row.from(*rig.engine);
        rig.engine->audioRoute().cycleAudioRoute();
        EXPECT_EQ(rig.engine->audioRoute().audioRouteType(), row.next);
    }
}

TEST(CallAudioRouteTests, AudioDevicesFollowThePortAndTheUsersChoice)
{
    EngineRig rig(QStringLiteral("u1"));
    auto device = [](const char* id, const char* type, bool selected) {
        return CallAudioDevice{QString::fromLatin1(id), QString::fromLatin1(id) + QStringLiteral(" name"),
                               QString::fromLatin1(type), selected};
    };
    // The port marks the first headset itself, so the earpiece shown after the join can only come
    // from the start of the call.
    rig.audio->deviceList = {device("receiver", "receiver", false), device("speaker", "speaker", false),
                          device("port:bt1", "bluetooth", true), device("port:bt2", "bluetooth", false)};
    joinOutgoing(rig);
    EXPECT_TRUE(rig.engine->audioRoute().needAudioDevicePicker()) << "two headsets";
    EXPECT_TRUE(rig.engine->audioRoute().btAvailable());
    EXPECT_EQ(rig.engine->audioRoute().audioRouteLabel(), QStringLiteral("В ухо")) << "the start of a voice call takes the earpiece";
    EXPECT_TRUE(rig.engine->audioRoute().selectedAudioDevice()->isReceiver());

    // A device by id, which the port takes.
    rig.audio->acceptsDevice = true;
    bool done = false;
    startDetached([&]() -> QCoro::Task<void> { done = co_await rig.engine->audioRoute().selectAudioDevice(QStringLiteral("port:bt2")); });
    EXPECT_TRUE(done);
    EXPECT_TRUE(rig.engine->audioRoute().bluetoothOn());
    EXPECT_EQ(rig.engine->audioRoute().selectedAudioDevice()->id, QStringLiteral("port:bt2"));
    EXPECT_EQ(rig.engine->audioRoute().audioRouteLabel(), QStringLiteral("Bluetooth"));
    // Without an entry in the list there is no name to show, so the log line gives the id. Both
    // flags end up off, although the headset picked just before had Bluetooth on.
    startDetached([&]() -> QCoro::Task<void> { done = co_await rig.engine->audioRoute().selectAudioDevice(QStringLiteral("port:car")); });
    EXPECT_TRUE(rig.logged(QStringLiteral("звук направлен в «port:car»"))) << "a device the list does not know";
    EXPECT_FALSE(rig.engine->audioRoute().bluetoothOn());
    EXPECT_FALSE(rig.engine->audioRoute().speakerOn());
    startDetached([&]() -> QCoro::Task<void> { done = co_await rig.engine->audioRoute().selectAudioDevice(QString()); });
    EXPECT_FALSE(done);
    startDetached([&]() -> QCoro::Task<void> { done = co_await rig.engine->audioRoute().selectAudioDevice(QStringLiteral("wired")); });
    EXPECT_TRUE(done);
    EXPECT_FALSE(rig.engine->audioRoute().speakerOn()) << "wired headphones take the earpiece's route";

    // The list is not read while the port settles a command.
    rig.engine->audioRoute().setSpeaker(true);
    // Counted after the command, so that only a read during the settling time could raise it.
    const int listed = rig.audio->listed;
    startDetached([&]() -> QCoro::Task<void> { co_await rig.engine->audioRoute().refreshAudioDevices(); });
    EXPECT_EQ(rig.audio->listed, listed);
    rig.clock->advance(CallTiming::routeSettle);
    EXPECT_GT(rig.audio->listed, listed) << "the phase ticks poll the list again";

    // A report of Bluetooth taking the sound ends the loudspeaker.
    rig.audio->deviceList.clear();
    rig.engine->audioRoute().setSpeaker(true);
    rig.audio->onRouteChanged(AudioRouteInfo{QStringLiteral("bt"), true, true});
    EXPECT_TRUE(rig.engine->audioRoute().bluetoothOn());
    EXPECT_FALSE(rig.engine->audioRoute().speakerOn());
}

// The phase ticks' device poll asks the port at once when nothing else is queued; an answer
// that takes its time still keeps the later route commands behind it.
TEST(CallAudioRouteTests, ADeviceListUnderWayHoldsTheRouteCommandsBehindIt)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    // Lets the start command settle first; until then the ticks would not read the list.
    rig.clock->advance(CallTiming::routeSettle);
    const int listed = rig.audio->listed;
    // The engine may have other work running, so the count is compared with this value and not
    // with zero.
    const qint64 running = rig.engine->inFlight();
    SharedTask gate;
    // The port's next answer waits for this gate, so the poll stays open for as long as the test
    // needs.
    rig.audio->listGate = gate;
    rig.clock->advance(CallTiming::audioPollTicks * CallTiming::tick);
    ASSERT_EQ(rig.audio->listed, listed + 1);
    EXPECT_GT(rig.engine->inFlight(), running) << "the poll runs until the port answers";

    rig.engine->audioRoute().setSpeaker(true);
    EXPECT_FALSE(rig.audio->calls.contains(QStringLiteral("speaker 1"))) << "the command waits for the list";
    rig.audio->listGate.reset();
    // The poll awaits a copy of the same shared task. Finishing it here ends the poll, and the
    // loudspeaker command queued behind it reaches the port.
    gate.finish();
    EXPECT_TRUE(rig.audio->calls.contains(QStringLiteral("speaker 1")));
    EXPECT_EQ(rig.engine->inFlight(), running);
}

