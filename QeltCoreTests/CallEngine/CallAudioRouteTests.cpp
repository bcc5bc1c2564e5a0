// The call's audio route: its rules alone, and the engine carrying its commands to the
// audio port and the port's lists and reports back into it.

#include "CallEngine/CallAudioRoute.h"

#include "CallEngine/CallEngineRig.h"
#include "CallPorts/CallTiming.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

const QString kRoom = QStringLiteral("dm-1");

// Joins as the calling side of a voice call. Whatever the port should report at the start has to
// be set on rig.audio before this, because the engine reads it while joining.
void joinOutgoing(EngineRig& rig)
{
    rig.engine->join(kRoom, false, std::nullopt, std::nullopt, QStringLiteral("Маша"), true, std::nullopt, false,
                     QStringLiteral("u2"));
}

// The name is made from the id, so a check on "port:bt1 name" shows both that a name was returned
// and which device it came from.
CallAudioDevice device(const char* id, const char* type, bool selected)
{
    return CallAudioDevice{QString::fromLatin1(id), QString::fromLatin1(id) + QStringLiteral(" name"),
                           QString::fromLatin1(type), selected};
}

// Turns seconds into the microseconds Date holds: at(10) is 10,000,000. The tests of the route
// pass their own moments, so nothing waits.
Date at(double seconds)
{
    return Date{qint64(seconds * 1e6)};
}

} // namespace

TEST(CallAudioRouteTests, TheShownRouteIsTheMarkedDeviceElseTheFlags)
{
    // Each row sets up either a list or one flag, and expects the type, the label and whether the
    // sound is at the ear.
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
        CallAudioRoute route;
        route.takeListed(row.listed);
        // No command is given when both flags are false, so those rows check the untouched state
        // or the list's own mark.
        if (row.speaker || row.bluetooth)
            route.command(row.speaker, row.bluetooth, at(0));
        EXPECT_EQ(route.type(), row.type);
        EXPECT_EQ(route.label(), row.label);
        EXPECT_EQ(route.atEar(), row.atEar);
    }
}

TEST(CallAudioRouteTests, AListOrAReportChangesTheRouteOnlyWhenWhatIsShownChanges)
{
    CallAudioRoute route;
    // The mark starts on the earpiece, which an empty route also shows; taking the list still
    // counts as a change.
    const QList<CallAudioDevice> listed{device("receiver", "receiver", true), device("speaker", "speaker", false),
                                        device("port:bt1", "bluetooth", false)};
    EXPECT_FALSE(route.takeListed({})) << "an empty list keeps what there is";
    EXPECT_TRUE(route.takeListed(listed));
    EXPECT_TRUE(route.btAvailable());
    EXPECT_FALSE(route.needPicker()) << "one headset";
    EXPECT_FALSE(route.takeListed(listed)) << "the same list again";

    // A command marks the list's first device of its kind; the port's own mark then wins.
    route.command(true, false, at(10));
    // The list had marked the earpiece, so the command has moved the mark before the port confirms
    // anything.
    EXPECT_TRUE(route.selected()->isSpeaker());
    // Settling starts with the command at 10 and ends at exactly 10 + routeSettle, where it is
    // already false.
    EXPECT_TRUE(route.settling(at(11)));
    EXPECT_FALSE(route.settling(at(10 + CallTiming::routeSettle)));
    // takeListed gets no time and so accepts a list even while the route is settling. Holding
    // lists back in that span is the engine's part, checked further below.
    EXPECT_TRUE(route.takeListed(listed)) << "the port still has the earpiece";
    EXPECT_FALSE(route.speakerOn());

    // The earpiece is already shown, so this report changes nothing and gives false; the Bluetooth
    // one after it does change the route.
    EXPECT_FALSE(route.reported(AudioRouteInfo{QStringLiteral("receiver"), false, true}));
    EXPECT_TRUE(route.reported(AudioRouteInfo{QStringLiteral("bt"), true, true}));
    EXPECT_TRUE(route.bluetoothOn());

    // Picking returns the device's name and remembers its id until a command or forget replaces
    // it.
    EXPECT_EQ(route.picked(QStringLiteral("port:bt1")), QStringLiteral("port:bt1 name"));
    EXPECT_EQ(route.pickedDeviceId(), QStringLiteral("port:bt1"));
    route.command(false, false, at(20));
    EXPECT_FALSE(route.pickedDeviceId()) << "a route word replaces a picked device";

    // Everything goes, the list included, and the route is back at the earpiece it starts with.
    route.forget();
    EXPECT_TRUE(route.devices().isEmpty());
    EXPECT_EQ(route.type(), QStringLiteral("receiver"));
}

TEST(CallEngineTests, TheAudioRouteCyclesThroughWhatThereIs)
{
    struct Row {
        const char* name;
        // Brings the engine from the start of the call to the route the row begins at; the first
        // row is there already.
        std::function<void(CallEngine&)> from;
        bool bluetoothThere;
        QString next;
    };
    // The cycle runs earpiece, loudspeaker, headset, earpiece, and leaves out the headset when
    // there is none. That is why the loudspeaker has two rows.
    const std::vector<Row> rows{
        {"earpiece", [](CallEngine&) {}, false, QStringLiteral("speaker")},
        {"loudspeaker, no headset", [](CallEngine& e) { e.setSpeaker(true); }, false, QStringLiteral("receiver")},
        {"loudspeaker, a headset", [](CallEngine& e) { e.setSpeaker(true); }, true, QStringLiteral("bluetooth")},
        {"headset", [](CallEngine& e) { e.setBluetooth(); }, true, QStringLiteral("receiver")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new rig for each row, so no route or settling time carries over from the row before.
        EngineRig rig(QStringLiteral("u1"));
        // The report keeps the earpiece in use and only says that a headset is there. It must be
        // in place before the join.
        if (row.bluetoothThere)
            rig.audio->route = AudioRouteInfo{QStringLiteral("receiver"), false, true};
        joinOutgoing(rig);
        ASSERT_EQ(rig.engine->audioRoute().type(), QStringLiteral("receiver")) << "a voice call starts at the ear";
        row.from(*rig.engine);
        rig.engine->cycleAudioRoute();
        EXPECT_EQ(rig.engine->audioRoute().type(), row.next);
    }
}

TEST(CallEngineTests, AudioDevicesFollowThePortAndTheUsersChoice)
{
    EngineRig rig(QStringLiteral("u1"));
    auto device = [](const char* id, const char* type, bool selected) {
        return CallAudioDevice{QString::fromLatin1(id), QString::fromLatin1(id) + QStringLiteral(" name"),
                               QString::fromLatin1(type), selected};
    };
    // The port marks the first headset as in use, yet the checks after the join expect the
    // earpiece: the start of a voice call overrides the port's mark.
    rig.audio->devices = {device("receiver", "receiver", false), device("speaker", "speaker", false),
                          device("port:bt1", "bluetooth", true), device("port:bt2", "bluetooth", false)};
    joinOutgoing(rig);
    EXPECT_TRUE(rig.engine->audioRoute().needPicker()) << "two headsets";
    EXPECT_TRUE(rig.engine->audioRoute().btAvailable());
    EXPECT_EQ(rig.engine->audioRoute().label(), QStringLiteral("В ухо")) << "the start of a voice call takes the earpiece";
    EXPECT_TRUE(rig.engine->audioRoute().selected()->isReceiver());

    // A device by id, which the port takes.
    rig.audio->acceptsDevice = true;
    bool done = false;
    // The result is read on the next line, so the selection has to finish before startDetached
    // returns. The lambda is a temporary that lives only to the end of this statement, so a
    // coroutine still waiting after it could no longer use its captures.
    startDetached([&]() -> QCoro::Task<void> { done = co_await rig.engine->selectAudioDevice(QStringLiteral("port:bt2")); });
    EXPECT_TRUE(done);
    EXPECT_TRUE(rig.engine->audioRoute().bluetoothOn());
    EXPECT_EQ(rig.engine->audioRoute().selected()->id, QStringLiteral("port:bt2"));
    EXPECT_EQ(rig.engine->audioRoute().label(), QStringLiteral("Bluetooth"));
    // An id missing from the list is still sent to the port. Its kind is unknown, so neither the
    // Bluetooth nor the loudspeaker flag is set.
    startDetached([&]() -> QCoro::Task<void> { done = co_await rig.engine->selectAudioDevice(QStringLiteral("port:car")); });
    EXPECT_TRUE(rig.logged(QStringLiteral("звук направлен в «port:car»"))) << "a device the list does not know";
    EXPECT_FALSE(rig.engine->audioRoute().bluetoothOn());
    EXPECT_FALSE(rig.engine->audioRoute().speakerOn());
    // An empty id is refused and the answer is false, which also means the true expected next must
    // come from the next call.
    startDetached([&]() -> QCoro::Task<void> { done = co_await rig.engine->selectAudioDevice(QString()); });
    EXPECT_FALSE(done);
    // "wired" is a route word, not an id, and is accepted although the list has no wired device.
    startDetached([&]() -> QCoro::Task<void> { done = co_await rig.engine->selectAudioDevice(QStringLiteral("wired")); });
    EXPECT_TRUE(done);
    EXPECT_FALSE(rig.engine->audioRoute().speakerOn()) << "wired headphones take the earpiece's route";

    // The list is not read while the port settles a command.
    rig.engine->setSpeaker(true);
    // The count is taken after the command, so the comparison shows only whether the refresh asked
    // the port.
    const int listed = rig.audio->listed;
    startDetached([&]() -> QCoro::Task<void> { co_await rig.engine->refreshAudioDevices(); });
    EXPECT_EQ(rig.audio->listed, listed);
    rig.clock->advance(CallTiming::routeSettle);
    EXPECT_GT(rig.audio->listed, listed) << "the phase ticks poll the list again";

    // A report of Bluetooth taking the sound ends the loudspeaker.
    rig.audio->devices.clear();
    rig.engine->setSpeaker(true);
    rig.audio->onRouteChanged(AudioRouteInfo{QStringLiteral("bt"), true, true});
    EXPECT_TRUE(rig.engine->audioRoute().bluetoothOn());
    EXPECT_FALSE(rig.engine->audioRoute().speakerOn());
}

// The phase ticks' device poll asks the port at once when nothing else is queued; an answer
// that takes its time still keeps the later route commands behind it.
TEST(CallEngineTests, ADeviceListUnderWayHoldsTheRouteCommandsBehindIt)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    // Lets the settling time that follows the join run out; until then the port's list is not
    // read.
    rig.clock->advance(CallTiming::routeSettle);
    const int listed = rig.audio->listed;
    // Taken as a baseline rather than assumed to be zero, since the call may have work of its own
    // under way.
    const qint64 running = rig.engine->inFlight();
    SharedTask gate;
    // The port's next list waits on this gate. The local handle and the port's copy share one
    // state, so finishing the local one releases the waiting list.
    rig.audio->listGate = gate;
    rig.clock->advance(CallTiming::audioPollTicks * CallTiming::tick);
    // The port counts a list when it is asked, not when it answers, so the poll shows here
    // although it is still held.
    ASSERT_EQ(rig.audio->listed, listed + 1);
    EXPECT_GT(rig.engine->inFlight(), running) << "the poll runs until the port answers";

    rig.engine->setSpeaker(true);
    EXPECT_FALSE(rig.audio->calls.contains(QStringLiteral("speaker 1"))) << "the command waits for the list";
    // Takes the gate away for later lists only; the one under way keeps waiting until finish is
    // called, so the order of these two lines lets nothing new get stuck.
    rig.audio->listGate.reset();
    gate.finish();
    // Finishing the gate completes the poll, and the queued command reaches the port within the
    // same call, with no clock step needed.
    EXPECT_TRUE(rig.audio->calls.contains(QStringLiteral("speaker 1")));
    // Back at the baseline: neither the poll nor the command is left running.
    EXPECT_EQ(rig.engine->inFlight(), running);
}

