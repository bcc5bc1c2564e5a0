/*
 * Drives the steps that take a call from opening to its first call:join message, at two depths.
 * JoinRig runs CallJoinSequence alone over fake ports, and its lambdas play the owner and write
 * what they are asked into one ordered list. EngineRig runs the same steps inside a whole engine,
 * where the tests read effects instead: the messages sent, the active flag and the last error. The
 * fakes answer at once, so the tests check results right after the starting call, without an event
 * loop. Knobs on a rig or its fakes therefore have to be set before the join starts.
 */
#include "CallEngine/CallEngineRig.h"
#include "CallEngine/CallJoinSequence.h"
#include "CallEngine/CallPartRig.h"
#include "CallPorts/CallTexts.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

// Room of the tests that go through EngineRig, where the callee is named beside it.
const QString kRoom = QStringLiteral("dm-1");
// Room of the JoinRig tests. One of the owner hooks returns the same id, so it turns up both in
// the join message and in the startOutgoing entry of the voip fake.
const QString kGroup = QStringLiteral("group-1");

// The steps over fake ports, with the owner's side written down: each hook asked, in order.
struct JoinRig : PartOwnerLog {
    // The ports get copies of these pointers, so the sequence and the test look at the same fakes:
    // a test can change an answer, such as media->access, after the rig is built and read the
    // recorded calls afterwards.
    std::shared_ptr<FakeCallSocket> socket = std::make_shared<FakeCallSocket>();
    std::shared_ptr<RigMedia> media = std::make_shared<RigMedia>();
    std::shared_ptr<RigAudio> audio = std::make_shared<RigAudio>();
    std::shared_ptr<RigVoIP> voip = std::make_shared<RigVoIP>();
    // Plays the owner's lifetime. The hook hands it out as shared_ptr<void>, so the number inside
    // has no meaning, only whether the pointer is set.
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    // The call moves on at this check of the join, counted from 1; none: it never does.
    std::optional<int> staleFrom;
    // Raised by the hook that tells the sequence whether its join is still current, so it also
    // shows how many times a run asked.
    int checks = 0;
    // The transmission is parked: the stream's capture waits suspended.
    bool parked = false;
    // The owner's answer about its video, read anew for a join message. It is separate from the
    // withVideo argument of start(): changing it between two joins changes the video field of the
    // second.
    bool video = false;
    // Holds owner hooks only. Calls on the audio and voip fakes are in those fakes' own lists and
    // do not show up here, so their place among the steps is not seen from this list.
    QStringList asked;
    // The flag is true when a camera was asked for and the stream had to do without it. It stays
    // false for a plain audio call, where nothing is missing, so such a call also logs "stream".
    std::vector<std::pair<std::shared_ptr<CallLocalStream>, bool>> streams;
    std::optional<QString> failed;
    std::shared_ptr<CallJoinSequence> join;
    // The join's generation the last event came with.
    std::optional<quint64> handedGeneration;

    // The hooks capture this rig's address, so a rig has to stay where it was built. Ports are
    // taken as an argument only so that a test can supply the two session ports.
    explicit JoinRig(CallJoinSequence::Ports ports = {})
    {
        // These four overwrite whatever the caller passed, which is why callers write nullptr for
        // them. Session ports that were not given stay empty.
        ports.socket = socket;
        ports.media = media;
        ports.audio = audio;
        ports.voip = voip;
        // The hooks are bound by position alone. Several have the same shape, for example publish,
        // joining and entered, so swapping two of them still compiles and shows only as a wrong
        // entry in asked.
        join = CallJoinSequence::create(
            std::move(ports),
            {[this]() -> std::shared_ptr<void> { return owner; },
             [this](quint64 generation) {
                 // Counted before the comparison, so staleFrom = 1 already fails the first check.
                 // From that number on the answer stays no, so a sequence that went on regardless
                 // would raise the count further.
                 ++checks;
                 // The generation has to match as well, so close() makes older steps stale even
                 // with staleFrom unset. The join is reached through the rig at the time of the
                 // call, since the field is still null while create() runs.
                 return !(staleFrom && checks >= *staleFrom) && generation == join->generation();
             },
             [this](const QString& error) {
                 asked << QStringLiteral("fail");
                 failed = error;
             },
             [this](const QString& line) { lines << line; }, [this](int delta) { inFlight += delta; },
             [this](std::function<QCoro::Task<void>()> step) {
                 // Written before the step starts, so whatever the step itself asks of the owner
                 // comes after its "platform" entry.
                 asked << QStringLiteral("platform");
                 return SharedTask::run(runStep(std::move(step)));
             },
             [] { return std::optional<QString>(kGroup); }, [this] { return video; },
             [this](std::shared_ptr<CallLocalStream> stream, bool voiceOnly) {
                 asked << (voiceOnly ? QStringLiteral("stream without video") : QStringLiteral("stream"));
                 streams.emplace_back(std::move(stream), voiceOnly);
                 // The answer decides about the capture: with true the sequence suspends it on the
                 // stream it has just handed over.
                 return parked;
             },
             [this] {
                 asked << QStringLiteral("readRoute");
                 // The value comes back to the owner through the next hook, so a correct run shows
                 // "routeRead bt" and a lost answer would show "routeRead no bt".
                 return answer(true);
             },
             [this](bool bluetooth) { asked << (bluetooth ? QStringLiteral("routeRead bt") : QStringLiteral("routeRead no bt")); },
             [this] {
                 asked << QStringLiteral("listDevices");
                 return nothing();
             },
             [this] {
                 asked << QStringLiteral("setRoute");
                 return SharedTask::finished();
             },
             [this] { asked << QStringLiteral("publish"); },
             [this](quint64 generation, const SocketEvent& event, const CallEvent&) {
                 asked << QStringLiteral("receive ") + event.name;
                 handedGeneration = generation;
             },
             [this] { asked << QStringLiteral("joining"); }, [this] { asked << QStringLiteral("entered"); },
             [this](quint64) { asked << QStringLiteral("camera"); }});
    }

    // Takes the step by value, so the coroutine's frame keeps the function and its captures alive
    // while the step is suspended. With a reference, they could be gone before it resumes.
    static QCoro::Task<void> runStep(std::function<QCoro::Task<void>()> step) { co_await step(); }
    // QCoro tasks start eagerly, so the value is ready before the caller awaits it and the
    // sequence does not pause here.
    static QCoro::Task<bool> answer(bool value) { co_return value; }
    static QCoro::Task<void> nothing() { co_return; }

    // Opens the join for account u1 before starting it, with the same initiator flag in both
    // calls. The false is ownAudioSession: the session then depends on whether the system manages
    // the call. The returned task may be dropped, as most callers do.
    SharedTask outgoing(bool withVideo = false)
    {
        join->open(QStringLiteral("u1"), true);
        return join->start(kGroup, withVideo, QStringLiteral("Я"), true, false, QStringLiteral("Маша"));
    }
    std::size_t joinsSent() const { return socket->sentNamed(QStringLiteral("call:join")).size(); }
};

// The first "platform" goes with the start of the system call, the second with the audio session.
// The last three entries come after the last check, so a join that is still current at check 9
// runs them all. Other tests compare against prefixes of this list, so a new step also moves their
// counts.
const QStringList kOutgoingSteps{QStringLiteral("platform"), QStringLiteral("stream"), QStringLiteral("platform"),
                                 QStringLiteral("readRoute"), QStringLiteral("routeRead bt"),
                                 QStringLiteral("listDevices"), QStringLiteral("setRoute"), QStringLiteral("publish"),
                                 QStringLiteral("joining"), QStringLiteral("entered")};

} // namespace

TEST(CallJoinSequenceTests, AnOutgoingCallRunsItsStepsInOrderToTheFirstJoin)
{
    JoinRig rig;
    // Set as well as the withVideo argument below: the argument decides about the stream, while
    // the video field of the join message follows the owner's answer.
    rig.video = true;
    const SharedTask done = rig.outgoing(true);
    EXPECT_TRUE(done.isDone());
    // Compared as a whole list, so a missing, added or repeated step fails just like a wrong
    // order.
    EXPECT_EQ(rig.asked, kOutgoingSteps);
    EXPECT_EQ(rig.voip->calls.filter(QStringLiteral("startOutgoing")), QStringList{QStringLiteral("startOutgoing group-1")});
    EXPECT_TRUE(rig.audio->calls.contains(QStringLiteral("activateSession"))) << "the call's own audio session";
    ASSERT_EQ(rig.streams.size(), 1u);
    EXPECT_FALSE(rig.streams[0].second);
    const auto joins = rig.socket->sentNamed(QStringLiteral("call:join"));
    ASSERT_EQ(joins.size(), 1u);
    // The whole object is compared, so a field added to the message fails here too, not only a
    // wrong value.
    EXPECT_EQ(joins[0].data, JSONValue::object({{"room", kGroup}, {"name", "Я"}, {"video", true}, {"initiator", true},
                                                {"conferenceControls", 1}}));
    EXPECT_EQ(rig.join->name(), QStringLiteral("Я"));
    EXPECT_TRUE(rig.join->systemCallUUID());
    // The hook adds the deltas it is given, so zero means that each piece of work reported as
    // begun was also reported as ended.
    EXPECT_EQ(rig.inFlight, 0);

    // The socket's call events reach the owner with the generation of the join they came
    // for: the current one, and after a close an older one, which the owner drops.
    const JSONValue left = JSONValue::object({{"room", kGroup}, {"userId", "u2"}});
    rig.socket->push(QStringLiteral("call:peer-left"), left);
    EXPECT_EQ(rig.asked.last(), QStringLiteral("receive call:peer-left"));
    EXPECT_EQ(rig.handedGeneration, rig.join->generation());
    // Closing raises the generation, so a number handed out before it compares lower than the
    // current one. That comparison is all the owner needs to tell an old event from a new one.
    rig.join->close();
    rig.socket->push(QStringLiteral("call:peer-left"), left);
    ASSERT_TRUE(rig.handedGeneration);
    EXPECT_LT(*rig.handedGeneration, rig.join->generation()) << "an event of a closed join";

    // A repeated join names the room and the name again, as the owner's video now says.
    rig.video = false;
    // The argument becomes the initiator field. Room and name are not passed again: the sequence
    // kept them from start().
    rig.join->sendJoin(false);
    ASSERT_EQ(rig.joinsSent(), 2u);
    EXPECT_EQ(rig.socket->sentNamed(QStringLiteral("call:join"))[1].data,
              JSONValue::object({{"room", kGroup}, {"name", "Я"}, {"video", false}, {"initiator", false},
                                 {"conferenceControls", 1}}));
    // Hands the system call over and leaves the sequence without one, so that two places cannot
    // both go on to use the same uuid.
    const CallJoinSequence::SystemCall system = rig.join->takeSystemCall();
    EXPECT_TRUE(system.uuid);
    EXPECT_FALSE(rig.join->systemCallUUID()) << "taken once";
}

// After every await the steps go on only while the join is the call's current one: a
// stale step asks nothing more, sends no join, and stops a stream nobody took.
TEST(CallJoinSequenceTests, AStepWhoseJoinMovedOnGoesNoFurther)
{
    // staleAt is the number of the first check that fails and stepsRun the length of the prefix of
    // kOutgoingSteps asked by then. streamStopped is looked at only where a stream was made, from
    // check 5 on.
    struct Case {
        const char* name;
        int staleAt;
        qsizetype stepsRun;
        bool streamStopped;
    };
    // Check 5 falls between the making of the stream and its handover: asked still holds one
    // entry, so nobody else has the stream and the sequence has to stop it. At check 6 the owner
    // already took it and it is left running. Between checks 7 and 8 stepsRun grows by two,
    // because handing on the route that was read involves no await.
    const std::vector<Case> cases{
        {"at the start", 1, 0, false},
        {"after the media access", 2, 0, false},
        {"after the platform's earlier steps", 3, 1, false},
        {"after the system call's start", 4, 1, false},
        {"after the local stream", 5, 1, true},
        {"after the audio session", 6, 3, false},
        {"after the route's reading", 7, 4, false},
        {"after the devices' listing", 8, 6, false},
        {"after the route is set", 9, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JoinRig rig;
        rig.staleFrom = c.staleAt;
        rig.outgoing();
        // For the first two cases this is mid(0, 0), an empty list: a join that went stale that
        // early must not have asked its owner for anything.
        EXPECT_EQ(rig.asked, kOutgoingSteps.mid(0, c.stepsRun));
        EXPECT_EQ(rig.checks, c.staleAt) << "no check after the stale one";
        EXPECT_EQ(rig.joinsSent(), 0u);
        // A stale join ends silently. Reporting a failure here would put an error on whatever call
        // came after it.
        EXPECT_FALSE(rig.failed);
        EXPECT_EQ(rig.inFlight, 0);
        // The stream is made between checks 4 and 5, so the earlier cases have none and the later
        // ones have exactly one.
        ASSERT_EQ(rig.media->streams.size(), c.staleAt >= 5 ? 1u : 0u);
        if (!rig.media->streams.empty()) {
            EXPECT_EQ(rig.media->streams[0]->stopped, c.streamStopped);
        }
    }
    // Ties the table above to the code: a further await with its own check changes this count, and
    // then needs a case of its own and new staleAt numbers after it.
    JoinRig whole;
    whole.outgoing();
    EXPECT_EQ(whole.checks, 9) << "every await is checked";
}

TEST(CallJoinSequenceTests, RefusalsAndFailuresEndTheCallWithTheirText)
{
    // An empty error means that the call goes on and its join is sent. An empty logged text means
    // that no log line is looked for.
    struct Case {
        const char* name;
        std::function<void(JoinRig&)> prepare;
        std::optional<QString> error;
        QString logged;
    };
    // Each row spoils one answer and leaves the others good. The first three end the call before a
    // stream reaches the owner; a missing camera alone does not, because the microphone still
    // works.
    const std::vector<Case> cases{
        {"access refused", [](JoinRig& r) { r.media->access = false; }, CallTexts::noPermissions,
         QStringLiteral("join прерван: нет прав на микрофон/камеру")},
        {"the system refuses the call", [](JoinRig& r) { r.voip->start = OutgoingCallStart::failed; },
         CallTexts::startFailed, QString()},
        {"no microphone", [](JoinRig& r) { r.media->microphoneWorks = false; },
         CallTexts::deviceFailed(QStringLiteral("микрофон занят")),
         QStringLiteral("join прерван: нет доступа к устройству — микрофон занят")},
        {"no camera: the microphone alone", [](JoinRig& r) { r.media->cameraWorks = false; }, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JoinRig rig;
        c.prepare(rig);
        // Video is asked for in every row, otherwise a broken camera would make no difference.
        rig.outgoing(true);
        EXPECT_EQ(rig.failed, c.error);
        EXPECT_EQ(rig.joinsSent(), c.error ? 0u : 1u);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(rig.logged(c.logged));
        }
        if (c.error) {
            // Last in the list means that no further step was asked for after the failure.
            EXPECT_EQ(rig.asked.last(), QStringLiteral("fail"));
            EXPECT_TRUE(rig.streams.empty());
        } else {
            ASSERT_EQ(rig.streams.size(), 1u);
            EXPECT_TRUE(rig.streams[0].second) << "without the camera asked";
        }
        EXPECT_EQ(rig.inFlight, 0);
    }
}

// The call's own audio session, or the one the system opened for it; a parked call's
// capture waits suspended before either.
TEST(CallJoinSequenceTests, TheAudioSessionIsTheCallsOwnUnlessTheSystemRunsIt)
{
    // start is the system's answer to an outgoing call. For an answered call the system is not
    // asked, so its value there has no effect.
    struct Case {
        const char* name;
        bool initiator;
        bool ownAudioSession;
        OutgoingCallStart start;
        QString session;
    };
    const QString own = QStringLiteral("activateSession");
    const QString adopted = QStringLiteral("adoptSystemSession");
    // For an outgoing call the system's answer chooses: managed adopts its session, unmanaged
    // activates the call's own. For an answered call ownAudioSession chooses, and without it the
    // system's session is adopted.
    const std::vector<Case> cases{
        {"an outgoing call the system leaves to the app", true, false, OutgoingCallStart::unmanaged, own},
        {"an outgoing call the system manages", true, false, OutgoingCallStart::managed, adopted},
        {"an answered call", false, false, OutgoingCallStart::unmanaged, adopted},
        {"an answered call with a session of its own", false, true, OutgoingCallStart::unmanaged, own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JoinRig rig;
        rig.voip->start = c.start;
        rig.parked = true;
        rig.join->open(QStringLiteral("u1"), c.initiator);
        rig.join->start(kGroup, false, std::nullopt, c.initiator, c.ownAudioSession, QStringLiteral("Маша"));
        EXPECT_TRUE(rig.audio->calls.contains(c.session));
        EXPECT_FALSE(rig.audio->calls.contains(c.session == own ? adopted : own));
        EXPECT_EQ(rig.voip->calls.filter(QStringLiteral("startOutgoing")).size(), c.initiator ? 1 : 0);
        ASSERT_EQ(rig.media->streams.size(), 1u);
        // Exactly one suspension and no release after it, so the capture is still held when the
        // join goes out. Being parked does not keep the join from being sent.
        EXPECT_EQ(rig.media->streams[0]->captureSuspensions, QList<bool>{true});
        EXPECT_EQ(rig.joinsSent(), 1u);
    }
}

// Three setups are compared: no session port, a port that only makes a session, and one with a
// compare port beside it.
TEST(CallJoinSequenceTests, TheJoinsSessionIsCurrentWhileTheSignInIsTheSame)
{
    APIRequestSession signedIn;
    signedIn.scope.user = QStringLiteral("u1");
    // Shared with the lambdas below, so changing it after open() plays a new sign-in, while the
    // join still has the session it was opened with.
    auto madeNow = std::make_shared<APIRequestSession>(signedIn);

    JoinRig portless;
    EXPECT_TRUE(portless.join->sessionCurrent()) << "without a session port every join is current";

    // The fifth port makes a session and the empty sixth one is the comparison, so the join has to
    // make a session for the check and compare it with the one from open().
    JoinRig made({nullptr, nullptr, nullptr, nullptr, [madeNow] { return *madeNow; }, {}});
    EXPECT_FALSE(made.join->sessionCurrent()) << "not opened yet";
    made.join->open(QStringLiteral("u1"), false);
    EXPECT_TRUE(made.join->sessionCurrent());
    madeNow->authenticationRevision = 7;
    EXPECT_FALSE(made.join->sessionCurrent()) << "signed in again";

    bool answer = true;
    // madeNow still carries the changed revision, but the answer comes from the compare port
    // alone. It is captured by reference, so the test can turn it around on the same join.
    JoinRig compared({nullptr, nullptr, nullptr, nullptr, [madeNow] { return *madeNow; },
                      [&answer](const APIRequestSession&) { return answer; }});
    compared.join->open(QStringLiteral("u1"), false);
    EXPECT_TRUE(compared.join->sessionCurrent()) << "the compare port's answer, not a new session";
    answer = false;
    EXPECT_FALSE(compared.join->sessionCurrent());
    EXPECT_EQ(compared.join->accountId(), QStringLiteral("u1"));
}

// The steps as the call runs them.
TEST(CallJoinSequenceTests, JoinOutcomes)
{
    // sentVideo is read only when joinSent is true. error is the beginning of the expected text,
    // not all of it.
    struct Row {
        const char* name;
        std::function<void(EngineRig&)> prepare;
        bool video;
        QString callee;
        bool joinSent;
        bool sentVideo;
        std::optional<QString> error;
        bool active;
    };
    // The camera row asks for video but sends video false, since the message says what the call
    // really has. The system account row differs from the failures: no join, no call and no error
    // either.
    const std::vector<Row> rows{
        {"a plain audio call", [](EngineRig&) {}, false, QStringLiteral("u2"), true, false, std::nullopt, true},
        {"access refused", [](EngineRig& r) { r.media->access = false; }, false, QStringLiteral("u2"), false, false,
         QStringLiteral("Нет доступа"), false},
        {"no camera: audio only", [](EngineRig& r) { r.media->cameraWorks = false; }, true, QStringLiteral("u2"), true,
         false, std::nullopt, true},
        {"no microphone either", [](EngineRig& r) { r.media->microphoneWorks = false; }, true, QStringLiteral("u2"),
         false, false, QStringLiteral("Не удалось включить микрофон/камеру: микрофон занят"), false},
        {"the system refuses the call", [](EngineRig& r) { r.voip->start = OutgoingCallStart::failed; }, false,
         QStringLiteral("u2"), false, false, QStringLiteral("Не удалось начать звонок. Попробуйте ещё раз."), false},
        {"the system account is never called", [](EngineRig&) {}, false, QStringLiteral("vamo-system"), false, false,
         std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(QStringLiteral("u1"));
        row.prepare(rig);
        rig.engine->join(kRoom, row.video, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, false,
                         row.callee);
        const auto joins = rig.socket->sentNamed(QStringLiteral("call:join"));
        ASSERT_EQ(joins.size(), row.joinSent ? 1u : 0u);
        if (row.joinSent) {
            EXPECT_EQ(joins[0].data, JSONValue::object({{"room", kRoom}, {"name", "u1 name"}, {"video", row.sentVideo},
                                                        {"initiator", true}, {"conferenceControls", 1}}));
        }
        EXPECT_EQ(rig.engine->active(), row.active);
        if (row.error) {
            // value_or turns a missing error into an empty string, so the row fails as a plain
            // mismatch instead of reading an empty optional.
            EXPECT_TRUE(rig.engine->lastError().value_or(QString()).startsWith(*row.error));
        } else {
            EXPECT_FALSE(rig.engine->lastError());
        }
        // The row with the system account is left out because no call began there, so there is no
        // failed end to report.
        if (!row.active && row.callee != u"vamo-system") {
            EXPECT_EQ(rig.engine->systemEndReason(), CallSystemEndReason::failed);
        }
        EXPECT_EQ(rig.engine->inFlight(), 0);
    }
}

// Every event checks the join's session: through the compare-only port where there is one,
// else against a session made anew.
TEST(CallJoinSequenceTests, AnotherSessionEndsTheCallThroughEitherSessionPort)
{
    struct Row {
        const char* name;
        bool compares;
        bool otherUser; // else a new sign-in of the same user
    };
    const std::vector<Row> rows{
        {"compare port, another user", true, true},
        {"compare port, signed in again", true, false},
        {"made session, another user", false, true},
        {"made session, signed in again", false, false},
    };
    // The same message is pushed before and after the session changes, so the session is the only
    // thing that can make the outcomes differ.
    const JSONValue report = JSONValue::object({{"room", kRoom}, {"userId", "u2"}, {"online", true}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(QStringLiteral("u1"), nullptr, true, nullptr, row.compares);
        rig.engine->join(kRoom, false, std::nullopt, std::nullopt, QStringLiteral("Маша"), true, std::nullopt, false,
                         QStringLiteral("u2"));
        rig.roster(kRoom);
        rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kRoom}, {"userId", "u2"}}));
        // The control step: with the session unchanged the event must pass, which shows that the
        // call's end below does not come from the event itself.
        rig.push(QStringLiteral("call:peer-net"), report);
        ASSERT_TRUE(rig.engine->active()) << "the same session goes on";
        if (row.otherUser)
            rig.session->scope.user = QStringLiteral("u7");
        else
            rig.session->authenticationRevision = 7;
        // Emptied so that the last check sees only what the next event causes. The call ends
        // without sending anything, not even a leave.
        rig.socket->sent.clear();
        rig.push(QStringLiteral("call:peer-net"), report);
        EXPECT_FALSE(rig.engine->active());
        EXPECT_TRUE(rig.socket->sent.empty());
    }
}

// A video call started while the port says the application is in the background, or
// without a camera, makes its stream without one.
TEST(CallJoinSequenceTests, AVideoCallStartsItsCameraOnlyWhenTheMediaPortAllows)
{
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        const auto media = std::make_shared<ForegroundRigMedia>();
        media->cameraAvailable = allowed;
        EngineRig rig(QStringLiteral("u1"), nullptr, true, media);
        rig.engine->join(kRoom, true, std::nullopt, std::nullopt, std::nullopt, true, true, false, QStringLiteral("u2"));
        ASSERT_EQ(media->streamsAsked.size(), 1u);
        // The entry is the video flag the engine asked the stream with, so it has to equal what
        // the port allowed.
        EXPECT_EQ(media->streamsAsked[0], allowed);
    }
}

// A camera the media port held back at the start is asked for once the call is in its
// room; one the stream already has is not asked for again.
TEST(CallJoinSequenceTests, AVideoCallWhoseCameraWasHeldBackTurnsItOnOnceInTheRoom)
{
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        const auto media = std::make_shared<ForegroundRigMedia>();
        media->applicationActive = allowed;
        EngineRig rig(QStringLiteral("u1"), nullptr, true, media);
        rig.engine->join(kRoom, true, std::nullopt, std::nullopt, std::nullopt, true, true, false, QStringLiteral("u2"));
        ASSERT_EQ(media->streams.size(), 1u);
        EXPECT_EQ(rig.socket->sentNamed(QStringLiteral("call:join")).size(), 1u);
        // With the camera held back there is one ask and one start on the existing stream, and no
        // second join is sent. With it allowed both counts stay at zero, because the stream
        // already came with video.
        EXPECT_EQ(media->cameraAsks, allowed ? 0 : 1);
        EXPECT_EQ(media->streams[0]->videoStarts, allowed ? 0 : 1);
        EXPECT_TRUE(rig.engine->hasLocalVideo());
        EXPECT_TRUE(rig.engine->isVideo());
    }
}
