/*
 * Checks how CallSessionPlatform lets several calls share one audio, one sound and one VoIP port
 * by giving each call a box of its own. The tests use the boxes as ports and read from a common
 * log which requests came through to the fakes, in what order and for which room. Three pieces of
 * shared state decide that: foreground for tones and route choices, owners for the audio session,
 * and ports for the boxes that hear route reports. A box needs setActiveRoom before it can hold
 * the audio or report under a room.
 */
#include "CallEngine/CallSessionPorts.h"

#include "Harness/TestTask.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qelt;
using namespace qelt::test;

namespace {

using Log = std::shared_ptr<std::vector<QString>>;

// A real audio port whose session operations can be held open, to see the queue's order.
struct FakeAudio : CallAudioPort {
    Log log;
    std::optional<SharedTask> gate;
    bool failNext = false;

    // Logs the name with "begins" before the gate and the bare name at the end. Two steps that
    // overlapped would mix their pairs of lines, and a step that fails leaves only its first line.
    // text is kept as a pointer across the wait, so callers pass string literals.
    QCoro::Task<void> step(const char* text)
    {
        const QString name = QString::fromLatin1(text);
        log->push_back(name + QStringLiteral(" begins"));
        if (gate)
            co_await *gate;
        // The exchange clears the flag, so exactly one step fails. It is read after the gate,
        // which lets a test decide on the failure of a step that is already waiting.
        if (std::exchange(failNext, false))
            throw std::runtime_error("audio session refused");
        log->push_back(name);
    }
    void beginRouteUpdates() override { log->push_back(QStringLiteral("beginRouteUpdates")); }
    // This and devices answer without a log line, so they do not disturb the expected logs.
    QCoro::Task<std::optional<AudioRouteInfo>> currentRoute() override
    {
        co_return AudioRouteInfo{QStringLiteral("speaker"), false, false};
    }
    QCoro::Task<QList<CallAudioDevice>> devices() override { co_return QList<CallAudioDevice>{}; }
    QCoro::Task<bool> selectDevice(QString id) override
    {
        // Does not go through step: it writes a single line, ignores the gate and cannot be made
        // to fail.
        log->push_back(QStringLiteral("selectDevice ") + id);
        co_return true;
    }
    QCoro::Task<void> routeToBluetooth() override { co_await step("routeToBluetooth"); }
    QCoro::Task<void> activateSession() override { co_await step("activateSession"); }
    QCoro::Task<void> adoptSystemSession() override { co_await step("adoptSystemSession"); }
    QCoro::Task<void> routeToSpeaker(bool on) override
    {
        co_await step(on ? "routeToSpeaker 1" : "routeToSpeaker 0");
    }
    QCoro::Task<void> deactivateSession() override { co_await step("deactivateSession"); }
};

// Each tone is logged under its method's own name, which lets the table of tones below serve both
// as the calls to make and as the lines to expect.
struct FakeSound : CallSoundPort {
    Log log;
    void put(const char* name) { log->push_back(QString::fromLatin1(name)); }
    void startRingtone() override { put("startRingtone"); }
    void stopRingtone() override { put("stopRingtone"); }
    void startRingback() override { put("startRingback"); }
    void stopRingback() override { put("stopRingback"); }
    void startLostBeep() override { put("startLostBeep"); }
    void stopLostBeep() override { put("stopLostBeep"); }
    void hangupTone() override { put("hangupTone"); }
    void connectTone() override { put("connectTone"); }
    void busyTone() override { put("busyTone"); }
    void stopTones() override { put("stopTones"); }
};

// Forms that take a room log it after the name, and the forms without one log the bare name. A box
// that passed a request on without filling in its room would therefore show in the log.
struct FakeVoIP : VoIPPort {
    Log log;
    void put(QString line) { log->push_back(std::move(line)); }
    QCoro::Task<void> removeActiveRoom() override
    {
        put(QStringLiteral("removeActiveRoom"));
        co_return;
    }
    QCoro::Task<void> clearAcceptedCall() override
    {
        put(QStringLiteral("clearAcceptedCall"));
        co_return;
    }
    QCoro::Task<void> removeActiveRoom(QString room) override
    {
        put(QStringLiteral("removeActiveRoom ") + room);
        co_return;
    }
    QCoro::Task<void> clearAcceptedCall(QString room) override
    {
        put(QStringLiteral("clearAcceptedCall ") + room);
        co_return;
    }
    QCoro::Task<void> setActiveRoom(QString room) override
    {
        put(QStringLiteral("setActiveRoom ") + room);
        co_return;
    }
    QCoro::Task<void> finishRoom(QString room) override
    {
        put(QStringLiteral("finishRoom ") + room);
        co_return;
    }
    QCoro::Task<void> finishAllRooms() override
    {
        put(QStringLiteral("finishAllRooms"));
        co_return;
    }
    void callMuteChanged(bool muted, const QString& room) override
    {
        put(QStringLiteral("mute ") + (muted ? u'1' : u'0') + u' ' + room);
    }
    void callVideoChanged(bool video, const QString& room) override
    {
        put(QStringLiteral("video ") + (video ? u'1' : u'0') + u' ' + room);
    }
    // This and the two waiting-call methods log as well, although no test expects their lines: a
    // box that passed one of them on would break the check for an empty log.
    void callHoldChanged(bool, const QString&) override { put(QStringLiteral("hold")); }
    QCoro::Task<void> cancelWaitingCall(QString, QString) override
    {
        put(QStringLiteral("cancelWaitingCall"));
        co_return;
    }
    bool claimWaitingAnswer(const WaitingCall&, Date) override
    {
        put(QStringLiteral("claimWaitingAnswer"));
        return false;
    }
};

struct Platform {
    Log log = std::make_shared<std::vector<QString>>();
    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>();
    std::shared_ptr<FakeVoIP> voip = std::make_shared<FakeVoIP>();
    std::shared_ptr<CallSessionPlatform> shared;

    Platform()
    {
        // All three fakes write to one log, so the order of requests across ports can be seen.
        // They use the pointer without checking it, so it is set before the platform gets them.
        audio->log = sound->log = voip->log = log;
        shared = CallSessionPlatform::create(audio, sound, voip);
    }
    // Hands over the lines and empties the log, so each check covers only what happened since the
    // last take. Calling it without using the result drops the lines of the setup.
    std::vector<QString> take() { return std::exchange(*log, {}); }
};

// Starts a task and tells when it has ended.
std::shared_ptr<bool> start(QCoro::Task<void> task)
{
    // Shared with the coroutine, because the task may end long after this function has returned.
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        // A task that throws counts as ended too; the test with the failing audio step relies on
        // that.
        try {
            co_await std::move(t);
        } catch (...) {
        }
        *d = true;
    }(std::move(task), done);
    return done;
}

std::vector<QString> lines(std::initializer_list<const char*> texts)
{
    std::vector<QString> out;
    for (const char* t : texts)
        out.push_back(QString::fromUtf8(t));
    return out;
}

} // namespace

TEST(CallSessionPortsTests, OnlyTheForegroundCallPlaysTones)
{
    Platform p;
    const auto a = p.shared->makeBox();
    const auto b = p.shared->makeBox();
    const std::vector<std::pair<const char*, void (CallSoundPort::*)()>> tones{
        {"startRingtone", &CallSoundPort::startRingtone}, {"stopRingtone", &CallSoundPort::stopRingtone},
        {"startRingback", &CallSoundPort::startRingback}, {"stopRingback", &CallSoundPort::stopRingback},
        {"startLostBeep", &CallSoundPort::startLostBeep}, {"stopLostBeep", &CallSoundPort::stopLostBeep},
        {"hangupTone", &CallSoundPort::hangupTone},       {"connectTone", &CallSoundPort::connectTone},
        {"busyTone", &CallSoundPort::busyTone},           {"stopTones", &CallSoundPort::stopTones}};
    for (const auto& [name, play] : tones) {
        // For each tone, a is silent with no foreground, b is silent while a is in front, and a
        // then plays. After the switch to b, a is silent again and b plays. That makes two lines,
        // one from each box, in the final check.
        p.shared->foreground.reset();
        (static_cast<CallSoundPort&>(*a).*play)();
        p.shared->foreground = a->id();
        (static_cast<CallSoundPort&>(*b).*play)();
        EXPECT_TRUE(p.take().empty()) << name;
        (static_cast<CallSoundPort&>(*a).*play)();
        p.shared->foreground = b->id();
        (static_cast<CallSoundPort&>(*a).*play)();
        (static_cast<CallSoundPort&>(*b).*play)();
        EXPECT_EQ(p.take(), lines({name, name})) << name;
    }

    // Route choices are the foreground call's too.
    EXPECT_FALSE(runTask(a->selectDevice(QStringLiteral("speaker"))));
    // The loop leaves b in the foreground, so what a asks for is dropped here: selectDevice
    // answers false, and these two requests finish without reaching the port.
    runTask(a->routeToBluetooth());
    runTask(a->routeToSpeaker(true));
    EXPECT_TRUE(p.take().empty());
    EXPECT_TRUE(runTask(b->selectDevice(QStringLiteral("speaker"))));
    runTask(b->routeToSpeaker(true));
    EXPECT_EQ(p.take(), lines({"selectDevice speaker", "routeToSpeaker 1 begins", "routeToSpeaker 1"}));
}

TEST(CallSessionPortsTests, CallAudioStopsOnlyWhenNoCallHoldsIt)
{
    Platform p;
    const auto a = p.shared->makeBox();
    const auto b = p.shared->makeBox();
    const auto roomless = p.shared->makeBox();

    runTask(roomless->activateSession()); // a call without a room holds nothing
    EXPECT_TRUE(p.take().empty());
    EXPECT_TRUE(p.shared->owners.isEmpty());

    // With a room set, activating makes the box an owner; the roomless box above shows that
    // activating alone does not.
    runTask(a->setActiveRoom(QStringLiteral("r1")));
    runTask(b->setActiveRoom(QStringLiteral("r2")));
    runTask(a->activateSession());
    // Taking over a session the system has already started counts as holding the audio, just like
    // activating one.
    runTask(b->adoptSystemSession());
    EXPECT_EQ(p.shared->owners, (QSet<QUuid>{a->id(), b->id()}));
    p.take();

    // While b still holds the audio, neither of a's requests reaches the real ports. When b lets
    // go as the last owner, both pass, and the session is stopped once for the two calls.
    runTask(a->deactivateSession());
    runTask(a->finishAllRooms());
    EXPECT_TRUE(p.take().empty());
    runTask(b->deactivateSession());
    runTask(b->finishAllRooms());
    EXPECT_EQ(p.take(), lines({"deactivateSession begins", "deactivateSession", "finishAllRooms"}));
}

TEST(CallSessionPortsTests, AudioSessionStepsRunOneAtATimeAcrossCalls)
{
    Platform p;
    const auto a = p.shared->makeBox();
    const auto b = p.shared->makeBox();
    runTask(a->setActiveRoom(QStringLiteral("r1")));
    // Puts b in front so that its speaker request is let through. The session steps of a are
    // expected to run although a is in the background.
    p.shared->foreground = b->id();
    p.take();

    SharedTask gate;
    p.audio->gate = gate;
    const auto first = start(a->activateSession());
    const auto second = start(b->routeToSpeaker(false));
    const auto third = start(a->deactivateSession());
    // Only the first step has begun: the other two wait in the queue and have not even written
    // their first line, although they come from different boxes.
    EXPECT_EQ(p.take(), lines({"activateSession begins"}));
    EXPECT_FALSE(*first || *second || *third);

    // Affects only the steps still to come; the first one already waits on the shared state behind
    // gate and is released by finish.
    p.audio->gate.reset();
    p.audio->failNext = true; // the first step fails: the ones behind it still run
    // The rest of the queue runs before finish returns, so the failure has to be arranged first.
    // The failed step adds no line here: its "begins" was taken earlier, and it throws before the
    // second line.
    gate.finish();
    EXPECT_TRUE(*first && *second && *third);
    EXPECT_EQ(p.take(), lines({"routeToSpeaker 0 begins", "routeToSpeaker 0", "deactivateSession begins",
                               "deactivateSession"}));
}

TEST(CallSessionPortsTests, SystemCallReportsGoUnderTheBoxesOwnRoom)
{
    Platform p;
    const auto box = p.shared->makeBox();
    // Name lookup and default arguments follow the static type, so through this reference the
    // calls that leave out the room use the interface's own forms.
    VoIPPort& port = *box;
    port.callMuteChanged(true);
    port.callVideoChanged(true, QStringLiteral("r1"));
    runTask(port.clearAcceptedCall());
    runTask(port.removeActiveRoom(QStringLiteral("r1")));
    EXPECT_TRUE(p.take().empty()); // no room yet: nothing to report under

    runTask(port.setActiveRoom(QStringLiteral("r1")));
    // The box's room replaces the one passed in, so this is logged as "mute 1 r1". finishRoom
    // below is different: it keeps the room it is given, and r9 goes through as it is.
    port.callMuteChanged(true, QStringLiteral("other"));
    port.callVideoChanged(false);
    runTask(port.clearAcceptedCall(QStringLiteral("other")));
    runTask(port.finishRoom(QStringLiteral("r9")));
    // Reports r1 and then forgets it. The second removeActiveRoom finds no room and adds no line,
    // which is why the expected list has just one.
    runTask(port.removeActiveRoom());
    EXPECT_FALSE(box->room());
    runTask(port.removeActiveRoom());
    EXPECT_EQ(p.take(), lines({"setActiveRoom r1", "mute 1 r1", "video 0 r1", "clearAcceptedCall r1", "finishRoom r9",
                               "removeActiveRoom r1"}));

    // Waiting calls and hold reports are the coordinator's to tell the real port.
    const WaitingCall call{QStringLiteral("r2"), QStringLiteral("c"), QStringLiteral("Оля"), {}, {}, false};
    port.callHoldChanged(true, QStringLiteral("r1"));
    runTask(port.cancelWaitingCall(QStringLiteral("r2"), QStringLiteral("c")));
    // The fake would answer false, so true is the box's own answer. The date passed to
    // retainWaitingCall likewise comes back unchanged, 5 for 5, without a call to the port.
    EXPECT_TRUE(port.claimWaitingAnswer(call, Date::fromMilliseconds(5)));
    EXPECT_EQ(port.retainWaitingCall(call, Date::fromMilliseconds(5)), Date::fromMilliseconds(5));
    EXPECT_TRUE(p.take().empty());
}

TEST(CallSessionPortsTests, RouteReportsReachEveryLiveBox)
{
    Platform p;
    auto a = p.shared->makeBox();
    auto b = p.shared->makeBox();
    auto gone = p.shared->makeBox();
    const auto silent = p.shared->makeBox(); // no handler
    std::vector<QString> heard;
    gone->onRouteChanged = [&](const AudioRouteInfo&) { heard.push_back(QStringLiteral("gone")); };
    // Destroying the box is enough to stop its reports, so the platform must not keep boxes alive
    // by itself.
    gone.reset();
    // A handler that ends the other call and forgets it while the report is handed out.
    a->onRouteChanged = [&](const AudioRouteInfo& r) {
        heard.push_back(QStringLiteral("a ") + r.route);
        // Empties the list of boxes and drops b in the middle of a report. The code handing it out
        // can therefore neither walk ports directly nor count on b still being there, and it must
        // not keep b alive either, or b would be heard after a.
        p.shared->ports.clear();
        b.reset();
    };
    b->onRouteChanged = [&](const AudioRouteInfo& r) { heard.push_back(QStringLiteral("b ") + r.route); };
    p.audio->onRouteChanged(AudioRouteInfo{QStringLiteral("bluetooth"), true, true});
    // Whichever of the two comes first, b hears it only before a freed it.
    const std::vector<QString> aFirst{QStringLiteral("a bluetooth")};
    const std::vector<QString> bFirst{QStringLiteral("b bluetooth"), QStringLiteral("a bluetooth")};
    EXPECT_TRUE(heard == aFirst || heard == bFirst) << heard.size();

    // Once the platform is gone, the real port's handler does nothing.
    p.shared.reset();
    a.reset();
    // The fake port is still held by p and is called here without a check, so the handler left on
    // it has to stay callable after the platform has been released.
    p.audio->onRouteChanged(AudioRouteInfo{});
}
