/*
 * Rings an IncomingCallModel against an Owner that counts or records its outside effects: messages
 * sent, call ids marked, ringtone starts and stops, refreshes and closes. A test builds the model
 * with make(), calls observe() to begin ringing, then ends the call by a button, the clock, a
 * socket event or a push, and compares the records. The handlers the model subscribes are kept in
 * socket and pushes, so a test delivers an event by calling them. Time moves only through the fake
 * clock.
 */
#include "CallHistory/IncomingCallModel.h"

#include "CallEngine/FakeCallClock.h"
#include "Values/JSONValue.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

// The owner's side: what the model sent, marked and called.
struct Owner : QObject {
    // Shared with the model through its actions, so advancing it here runs the model's own
    // time-out.
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    QStringList sent;
    QStringList marked;
    int rings = 0, silences = 0, refreshes = 0, closes = 0;
    std::optional<IncomingCallInfo> accepted;
    // The answer to wasCancelled whatever the key; set it before observe().
    bool cancelledBefore = false;
    std::function<void(const CallEvent&)> socket;
    std::function<void(const QString&)> pushes;
    // Declared last so that it is destroyed first: ending a subscription writes to socket or
    // pushes, which must still exist then.
    std::unique_ptr<IncomingCallModel> model;

    IncomingCallActions actions()
    {
        IncomingCallActions a;
        // Name and payload are joined into one string, so a comparison also covers extra keys and
        // the order in which they are encoded.
        a.emit = [this](const QString& name, const JSONValue& payload) {
            sent << name + u' ' + QString::fromUtf8(payload.encoded());
        };
        a.startRingtone = [this] { ++rings; };
        a.stopRingtone = [this] { ++silences; };
        // The handler is cleared when context is destroyed. Merely disconnecting the returned
        // connection would leave socket set, so the "still subscribed" check asks the model to end
        // its context.
        a.callEvents = [this](QObject* context, std::function<void(const CallEvent&)> handler) {
            socket = handler;
            return connect(context, &QObject::destroyed, [this] { socket = nullptr; });
        };
        a.pushCancels = [this](QObject* context, std::function<void(const QString&)> handler) {
            pushes = handler;
            return connect(context, &QObject::destroyed, [this] { pushes = nullptr; });
        };
        a.wasCancelled = [this](const QString&) { return cancelledBefore; };
        a.markCancelled = [this](const QString& key) { marked << key; };
        a.refreshMissed = [this] { ++refreshes; };
        a.clock = clock;
        return a;
    }

    // Leaves out observe(), so a test can act on a model that has not rung yet. An empty callId
    // makes a call known by its room alone.
    IncomingCallModel& make(bool video = false, QString callId = QStringLiteral("call-7"))
    {
        model = std::make_unique<IncomingCallModel>(
            IncomingCallInfo::make(QStringLiteral("room-1"), callId, QStringLiteral("Борис"), video,
                                   QStringLiteral("u2")),
            std::nullopt, actions(), [this](const IncomingCallInfo& info) { accepted = info; }, [this] { ++closes; });
        return *model;
    }

    // Does nothing when the name and JSON give no CallEvent, or when the model no longer listens.
    void event(const char* name, const char* json)
    {
        // Read as the router reads it.
        const auto call = CallEvent::fromNameAndData(QString::fromUtf8(name), JSONValue::fromData(QByteArray(json)));
        if (socket && call)
            socket(*call);
    }
};

// The effects expected from one ending. After accept closes stays 0, because the call is handed
// over through the accept callback instead of the close one.
struct WayOut {
    const char* name;
    std::function<void(Owner&)> act;
    QStringList sent;
    bool marked;
    int refreshes;
    bool accepted;
    int closes;
};

} // namespace

TEST(IncomingCallModel, EachWayOutEndsOnceWithItsOwnEffects)
{
    // Both endings send call:decline, but only the button gives a reason; the time-out sends the
    // room alone.
    const QString byTimeout = QStringLiteral(R"(call:decline {"room":"room-1"})");
    const QString byHand = QStringLiteral(R"(call:decline {"reason":"declined","room":"room-1"})");
    // Only the two buttons mark the call id. Endings that come from outside send nothing back, and
    // every ending except accept refreshes the missed calls.
    const std::vector<WayOut> table = {
        {"accept", [](Owner& o) { o.model->accept(); }, {}, true, 0, true, 0},
        {"decline", [](Owner& o) { o.model->decline(); }, {byHand}, true, 1, false, 1},
        {"no answer", [](Owner& o) { o.clock->advance(45); }, {byTimeout}, false, 1, false, 1},
        {"cancelled in the room, the same call id",
         [](Owner& o) { o.event("call:cancelled", R"({"roomId":"room-1","callId":"call-7"})"); }, {}, false, 1, false, 1},
        {"cancelled in the room, no call id",
         [](Owner& o) { o.event("call:cancelled", R"({"roomId":"room-1"})"); }, {}, false, 1, false, 1},
        {"cancelled without a room", [](Owner& o) { o.event("call:cancelled", "{}"); }, {}, false, 1, false, 1},
        {"empty push cancellation", [](Owner& o) { o.pushes(QString()); }, {}, false, 1, false, 1},
    };
    for (const WayOut& row : table) {
        SCOPED_TRACE(row.name);
        Owner owner;
        owner.make().observe();
        ASSERT_EQ(owner.rings, 1);
        row.act(owner);
        // Every later way out does nothing, and the time-out is gone.
        owner.model->decline();
        owner.model->accept();
        // Goes well past the 45 seconds after which an unanswered call ends, so a time-out still
        // armed would add a second decline to sent.
        owner.clock->advance(60);
        EXPECT_EQ(owner.sent, row.sent);
        EXPECT_EQ(owner.marked, row.marked ? QStringList{QStringLiteral("call-7")} : QStringList{});
        EXPECT_EQ(owner.refreshes, row.refreshes);
        EXPECT_EQ(owner.accepted.has_value(), row.accepted);
        EXPECT_EQ(owner.closes, row.closes);
        // One stop for the one start, although several ways out were tried after the first.
        EXPECT_EQ(owner.silences, 1);
        EXPECT_FALSE(owner.model->ringing());
        EXPECT_FALSE(owner.socket) << "still subscribed";
    }
}

TEST(IncomingCallModel, EventsOfOtherRoomsAndKindsLeaveItRinging)
{
    Owner owner;
    owner.make().observe();
    // The call id is the model's own, but the room is not, and the room has to match. The next
    // event has the right room and the wrong kind.
    owner.event("call:cancelled", R"({"chatId":"room-2","callId":"call-7"})");
    owner.event("call:ongoing", R"({"chatId":"room-1"})");
    owner.pushes(QStringLiteral("room-2"));
    EXPECT_TRUE(owner.model->ringing());
    EXPECT_FALSE(owner.model->closed());
    EXPECT_EQ(owner.closes, 0);
}

TEST(IncomingCallModel, ALateCancelOfAnEarlierCallInTheRoomLeavesTheNewCallRinging)
{
    Owner owner;
    owner.make().observe();
    // The room matches, but call-6 is not call-7. A cancel that arrives late must not end the call
    // that followed it.
    owner.event("call:cancelled", R"({"roomId":"room-1","callId":"call-6"})");
    EXPECT_TRUE(owner.model->ringing());
    EXPECT_EQ(owner.closes, 0);

    // Without a call id of its own the call matches by its room alone.
    Owner bare;
    bare.make(false, QString()).observe();
    bare.event("call:cancelled", R"({"roomId":"room-1","callId":"call-6"})");
    EXPECT_EQ(bare.closes, 1);
}

TEST(IncomingCallModel, ACallAnsweredAMomentAgoClosesAtOnceWithoutRinging)
{
    Owner owner;
    owner.cancelledBefore = true;
    owner.make().observe();
    EXPECT_EQ(owner.rings, 0);
    // No ringtone was started, so none may be stopped; the missed calls are refreshed all the
    // same.
    EXPECT_EQ(owner.silences, 0);
    EXPECT_EQ(owner.refreshes, 1);
    EXPECT_EQ(owner.closes, 1);
    // A time-out armed in spite of the early close would send its decline within these 60 seconds.
    owner.clock->advance(60);
    EXPECT_TRUE(owner.sent.isEmpty());
}

TEST(IncomingCallModel, AnsweringWithoutVideoTurnsOnlyTheVideoOff)
{
    Owner video;
    video.make(true).observe();
    video.model->acceptWithoutVideo();
    ASSERT_TRUE(video.accepted);
    EXPECT_EQ(video.accepted->roomId, QStringLiteral("room-1"));
    EXPECT_EQ(video.accepted->callId, QStringLiteral("call-7"));
    EXPECT_EQ(video.accepted->callerName, QStringLiteral("Борис"));
    EXPECT_FALSE(video.accepted->video);

    Owner audio;
    audio.make(false).observe();
    audio.model->acceptWithoutVideo();
    // Compares the whole info, so answering an audio call this way must change nothing in it.
    EXPECT_EQ(audio.accepted, audio.model->info());
}

TEST(IncomingCallModel, AnOwnerThatFreesTheModelInItsCallbackIsSafe)
{
    Owner owner;
    // Used here just to obtain a filled-in info; the model under test replaces this one, with a
    // callback that frees it.
    owner.make();
    IncomingCallModel* model = owner.model.get();
    auto actions = owner.actions();
    owner.model = std::make_unique<IncomingCallModel>(
        model->info(), std::nullopt, actions,
        [&owner](const IncomingCallInfo& info) {
            // Destroys the model while its accept() is still on the stack, then reads info.
            // accept() must therefore hold both the callback and the info outside the model, and
            // touch no member once the callback returns.
            owner.model.reset();
            owner.accepted = info; // the info outlives the model
        },
        [] {});
    owner.model->observe();
    owner.model->accept();
    EXPECT_FALSE(owner.model);
    ASSERT_TRUE(owner.accepted);
    EXPECT_EQ(owner.accepted->callerName, QStringLiteral("Борис"));
}

TEST(IncomingCallModel, StoppingAModelThatNeverRangStaysSilent)
{
    Owner owner;
    owner.make();
    // Neither an explicit stop nor the destructor may silence a ringtone this model did not start.
    owner.model->stop();
    owner.model.reset();
    EXPECT_EQ(owner.silences, 0);
}
