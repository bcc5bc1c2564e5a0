/*
 * Drives the moderation of conference participants on two levels. Most tests run one moderator
 * over a rig whose plain fields answer its questions about the call, so a test changes a field and
 * then looks at the offered actions, the outcome or the counters. The last two run whole engines
 * over a fake server and push the server's messages by hand. An action goes the same way in both:
 * a right is granted, the request is sent, the coroutine waits, and a result or the end of the
 * call finishes it. The fakes do their work inside the call, so the checks follow without any
 * waiting.
 */
#include "CallEngine/CallCoordinatorRig.h"
#include "CallEngine/CallModerator116.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

const QString kGroup = QStringLiteral("group-1");
// The full set is compared as a whole, so a missing action fails a test just as an extra one does.
const QSet<CallModerationAction116> kBoth{CallModerationAction116::muteMicrophone,
                                          CallModerationAction116::removeParticipant};

// The part over one call's standing, with the owner's side written down.
struct ModeratorRig {
    // The socket and the clock stand above the moderator because members are initialised in
    // declaration order and create() below is given both.
    FakeCallClock clock;
    FakeCallSocket socket;
    // Starts with the conditions for moderation met, so that a case spoils one of them and nothing
    // else.
    CallModerator116::Standing standing{true,
                                        kGroup,
                                        QStringLiteral("call-1"),
                                        QStringLiteral("u1"),
                                        true,
                                        true,
                                        std::nullopt,
                                        true};
    bool conference = true;
    // Maps a user id to its record. An id without an entry gives a null pointer, which is how a
    // participant who is not in the call looks to the moderator.
    QHash<QString, std::shared_ptr<PeerConn>> records;
    quint64 generation = 1;
    // The join check needs both this flag and an equal generation number. Clearing the flag makes
    // a running action outdated without touching the number.
    bool joinCurrent = true;
    int publishes = 0;
    QStringList failures;
    int mutes = 0;
    // The callbacks read the fields through this each time they are called, so a change made by a
    // test counts from the next question on. They hold the rig's address, therefore a rig must
    // stay where it was built.
    std::shared_ptr<CallModerator116> moderator = CallModerator116::create(
        socket, clock, {},
        {[this] { return standing; }, [this] { return conference; },
         [this](const QString& id) { return records.value(id); }, [this] { return generation; },
         [this](quint64 asked) { return joinCurrent && asked == generation; }, [this] { ++publishes; },
         [this](const QString& text) { failures << text; }, [this] { ++mutes; }});

    // Only u2 and u3 get records: u1 is this side and u9 stands for a stranger. The connection
    // inside is null, since these tests look at the record and never at its connection.
    ModeratorRig()
    {
        for (const char* id : {"u2", "u3"})
            records.insert(QString::fromLatin1(id), std::make_shared<PeerConn>(QString::fromLatin1(id), nullptr));
    }
    // Hands over the rights as the server would word them. A later call with false replaces an
    // earlier grant, which the "right refused" case relies on.
    void grant(bool can = true)
    {
        const JSONValue rights = JSONValue::object({{"version", 1}, {"canModerate", can}});
        moderator->adoptRights(&rights);
    }
    // Starts an action; the outcome lands in the slot when the task ends.
    std::shared_ptr<std::optional<bool>> start(const QString& target,
                                               CallModerationAction116 action = CallModerationAction116::muteMicrophone)
    {
        // The slot is shared by the caller and the coroutine, so it lives as long as either needs
        // it. Empty means the action still waits, while false means it ended without success.
        auto out = std::make_shared<std::optional<bool>>();
        startDetached([this, out, target, action]() -> QCoro::Task<void> {
            QCoro::Task<bool> task = moderator->perform(action, target);
            *out = co_await std::move(task);
        });
        return out;
    }
    // The call and the target are fixed to call-1 and u2, so this result fits only an action
    // started on u2.
    JSONValue result(bool ok, std::optional<QString> reason = std::nullopt) const
    {
        JSONObject o{{"room", kGroup}, {"callId", "call-1"}, {"userId", "u2"}, {"action", "mute"}, {"ok", ok}};
        // setting() gives back a changed object and leaves the original alone, hence the
        // assignment.
        if (reason)
            o = o.setting(QStringLiteral("reason"), JSONValue(*reason));
        return JSONValue(o);
    }
};

} // namespace

TEST(CallModerator116Tests, ActionsAreOfferedOnlyOnAnotherParticipantOfAConferenceWithTheServersRight)
{
    struct Case {
        const char* name;
        std::function<void(ModeratorRig&)> change;
        // Target and offer have defaults so that a row names only what differs. Just the "granted"
        // row expects actions.
        QString target = QStringLiteral("u2");
        bool offered = false;
    };
    const std::vector<Case> cases{
        {"granted", [](ModeratorRig&) {}, QStringLiteral("u2"), true},
        {"oneself", [](ModeratorRig&) {}, QStringLiteral("u1")},
        {"not in the call", [](ModeratorRig&) {}, QStringLiteral("u9")},
        {"no conference", [](ModeratorRig& rig) { rig.conference = false; }},
        {"right refused", [](ModeratorRig& rig) { rig.grant(false); }},
        {"parked", [](ModeratorRig& rig) { rig.standing.transmissionAllowed = false; }},
        {"out of the room", [](ModeratorRig& rig) { rig.standing.inRoom = false; }},
        {"no server call", [](ModeratorRig& rig) { rig.standing.callId = QString(); }},
        {"another account", [](ModeratorRig& rig) { rig.standing.sameAccount = false; }},
        {"another session", [](ModeratorRig& rig) { rig.standing.sessionCurrent = false; }},
        // The right was granted for the call as it stood: another call id makes another context.
        {"another call", [](ModeratorRig& rig) { rig.standing.callId = QStringLiteral("call-2"); }},
        {"room lost", [](ModeratorRig& rig) { rig.moderator->reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModeratorRig rig;
        rig.grant();
        // The change comes after the grant on purpose: "right refused", "another call" and "room
        // lost" are about losing a right that was already there.
        c.change(rig);
        EXPECT_EQ(rig.moderator->actions(c.target), c.offered ? kBoth : QSet<CallModerationAction116>{});
        // The context depends on the standing alone, not on the right, the target or the
        // conference. With the right refused it still exists while no action is offered, and after
        // the change to call-2 it exists again but the grant made for call-1 no longer fits it.
        EXPECT_EQ(rig.moderator->context().has_value(), rig.standing.inRoom && rig.standing.transmissionAllowed
                                                            && rig.standing.sameAccount && rig.standing.sessionCurrent
                                                            && !rig.standing.callId->isEmpty());
    }
}

TEST(CallModerator116Tests, AnActionRunsAloneUntilItsResultAndARefusalShowsItsText)
{
    ModeratorRig rig;
    rig.grant();
    const auto first = rig.start(QStringLiteral("u2"));
    // The request is already in the socket when start() returns, because the coroutine runs up to
    // its first wait inside that call.
    ASSERT_EQ(rig.socket.sentNamed(QStringLiteral("call:moderate")).size(), 1u);
    EXPECT_TRUE(rig.moderator->requestRunning());
    EXPECT_EQ(rig.publishes, 1) << "the actions are gone while it runs";
    EXPECT_TRUE(rig.moderator->actions(QStringLiteral("u3")).isEmpty()) << "one action at a time";
    const auto second = rig.start(QStringLiteral("u3"));
    // The slot is an optional, and an empty one does not equal false. The check therefore also
    // proves that the second action has ended instead of queueing behind the first.
    EXPECT_EQ(*second, false);
    EXPECT_EQ(rig.socket.sentNamed(QStringLiteral("call:moderate")).size(), 1u);

    rig.moderator->takeResult(rig.result(true));
    EXPECT_EQ(*first, true);
    EXPECT_FALSE(rig.moderator->requestRunning());
    // One publish came from the start and one from the end of the first action. The second action,
    // turned away at once, added none.
    EXPECT_EQ(rig.publishes, 2);
    EXPECT_EQ(rig.moderator->actions(QStringLiteral("u3")), kBoth) << "the actions return";
    EXPECT_TRUE(rig.failures.isEmpty());

    const auto refused = rig.start(QStringLiteral("u2"));
    rig.moderator->takeResult(rig.result(false, QStringLiteral("protected_target")));
    EXPECT_EQ(*refused, false);
    // The owner gets a text for the user, not the server's reason code. The line says that this
    // participant cannot be managed.
    EXPECT_EQ(rig.failures, QStringList{QStringLiteral("Нельзя управлять этим участником.")});
    EXPECT_FALSE(rig.moderator->requestRunning());
}

// However the call moved while the server was asked, the outcome is false, no refusal is
// shown and the next action may run.
TEST(CallModerator116Tests, AnActionWhoseTargetLeftOrWhoseCallEndedMeanwhileComesToNothing)
{
    struct Case {
        const char* name;
        std::function<void(ModeratorRig&)> meanwhile;
    };
    const std::vector<Case> cases{
        {"the target left", [](ModeratorRig& rig) { rig.records.remove(QStringLiteral("u2")); }},
        {"the target came back", [](ModeratorRig& rig) {
             // The id is the same but the record is a new object, so the action is tied to the
             // record it started with and not to the user id.
             rig.records.insert(QStringLiteral("u2"), std::make_shared<PeerConn>(QStringLiteral("u2"), nullptr));
         }},
        {"the call ended", [](ModeratorRig& rig) { rig.joinCurrent = false; }},
        {"parked", [](ModeratorRig& rig) { rig.standing.transmissionAllowed = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModeratorRig rig;
        rig.grant();
        const auto outcome = rig.start(QStringLiteral("u2"));
        ASSERT_TRUE(rig.moderator->requestRunning());
        c.meanwhile(rig);
        // The reply is a refusal that would show its text if the action still counted, so an empty
        // failure list proves that it was dropped.
        rig.moderator->takeResult(rig.result(false, QStringLiteral("protected_target")));
        EXPECT_EQ(*outcome, false);
        EXPECT_TRUE(rig.failures.isEmpty());
        EXPECT_FALSE(rig.moderator->requestRunning());
    }

    // The room lost ends the wait at once.
    ModeratorRig lost;
    lost.grant();
    const auto outcome = lost.start(QStringLiteral("u2"));
    // No result is delivered here, so the reset alone has to wake the waiting coroutine and finish
    // it with false.
    lost.moderator->reset();
    EXPECT_EQ(*outcome, false);
    EXPECT_FALSE(lost.moderator->requestRunning());
    EXPECT_TRUE(lost.failures.isEmpty());
}

TEST(CallModerator116Tests, AModeratorsMuteCountsOnlyForThisCallAndThisUser)
{
    struct Case {
        const char* name;
        JSONObject data;
        bool inRoom = true;
        bool mutes = false;
    };
    // The base message fits the standing of the rig: its room, its call and its own user u1. Each
    // rejected row but "out of the room" changes one field of it.
    const JSONObject mute{{"room", kGroup}, {"callId", "call-1"}, {"userId", "u1"}, {"by", "u3"}};
    const std::vector<Case> cases{
        {"this call", mute, true, true},
        {"parked", mute, true, true},
        {"out of the room", mute, false, false},
        {"another room", mute.setting(QStringLiteral("room"), JSONValue("group-2"))},
        {"another call", mute.setting(QStringLiteral("callId"), JSONValue("call-0"))},
        {"another user", mute.setting(QStringLiteral("userId"), JSONValue("u2"))},
        {"nobody muted", mute.setting(QStringLiteral("by"), JSONValue(""))},
        {"a number for the moderator", mute.setting(QStringLiteral("by"), JSONValue(3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No right is granted here: being muted by someone else does not depend on what this side
        // may do.
        ModeratorRig rig;
        rig.standing.inRoom = c.inRoom;
        // A parked call takes the mute as well: it applies when the call sends again.
        rig.standing.transmissionAllowed = std::string_view(c.name) != "parked";
        // The "parked" row is recognised by its name just above. Renamed, it would turn into a
        // second copy of "this call" and check nothing new.
        rig.moderator->takeMute(JSONValue(c.data));
        EXPECT_EQ(rig.mutes, c.mutes ? 1 : 0);
    }
}

TEST(CallModerator116Tests, ModerationInAConference)
{
    FakeCallServer server;
    auto clock = std::make_shared<FakeCallClock>();
    EngineRig a(QStringLiteral("u1"), clock), b(QStringLiteral("u2"), clock), c(QStringLiteral("u3"), clock);
    for (auto [id, rig] : {std::pair{"u1", &a}, {"u2", &b}, {"u3", &c}}) {
        server.attach(QString::fromLatin1(id), *rig);
        // Marks each connection as linked while it is being made, so the hook has to be in place
        // before the first join.
        rig->media->prepare = [](FakeCallPeer& p) { p.linked = true; };
    }
    // Messages move only when deliver() is called. Delivering after each join lets the call settle
    // before the next participant enters, and u1 comes last, into a call that already has two.
    for (EngineRig* rig : {&b, &c, &a}) {
        rig->engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        server.deliver();
    }
    ASSERT_TRUE(a.engine->conferenceLatched116());
    const auto both = QSet<CallModerationAction116>{CallModerationAction116::muteMicrophone,
                                                    CallModerationAction116::removeParticipant};
    // The test grants nothing itself: the right reaches the engine through the messages of the
    // join.
    EXPECT_EQ(a.engine->moderationActions116(QStringLiteral("u2")), both);
    EXPECT_TRUE(a.engine->moderationActions116(QStringLiteral("u1")).isEmpty()) << "never on oneself";

    // The coroutine writes here by reference, so the variable has to outlive the action. The
    // result pushed below ends it in time.
    std::optional<bool> outcome;
    startDetached([&]() -> QCoro::Task<void> {
        QCoro::Task<bool> task = a.engine->moderate116(CallModerationAction116::muteMicrophone, QStringLiteral("u2"));
        outcome = co_await std::move(task);
    });
    EXPECT_TRUE(a.engine->moderationActions116(QStringLiteral("u3")).isEmpty()) << "one action at a time";
    a.push(QStringLiteral("call:moderation-result"),
           JSONValue::object({{"room", kGroup}, {"callId", "group-1-call"}, {"userId", "u2"}, {"action", "mute"},
                              {"ok", false}, {"reason", "protected_target"}}));
    EXPECT_EQ(outcome, false);
    // Inside the engine the refusal's text ends up as the last error.
    EXPECT_EQ(a.engine->lastError(), QStringLiteral("Нельзя управлять этим участником."));
    EXPECT_EQ(a.engine->moderationActions116(QStringLiteral("u3")), both) << "the actions return";

    // A moderator's mute aimed at u2 while it is on hold keeps the microphone off after the hold.
    b.engine->setHold(true);
    // A first round with an empty moderator id serves as a control: it shows that a hold alone
    // does not leave the microphone muted, so the mute after the second round comes from the
    // message.
    b.push(QStringLiteral("call:microphone-muted"),
           JSONValue::object({{"room", kGroup}, {"callId", "group-1-call"}, {"userId", "u2"}, {"by", ""}}));
    b.engine->setHold(false);
    EXPECT_FALSE(b.engine->muted()) << "without a moderator it is ignored";
    b.engine->setHold(true);
    b.push(QStringLiteral("call:microphone-muted"),
           JSONValue::object({{"room", kGroup}, {"callId", "group-1-call"}, {"userId", "u2"}, {"by", "u1"}}));
    b.engine->setHold(false);
    EXPECT_TRUE(b.engine->muted());

    // A socket reconnection forgets the grant.
    a.push(QStringLiteral("socket:connected"), JSONValue());
    EXPECT_TRUE(a.engine->moderationActions116(QStringLiteral("u2")).isEmpty());
}

// The account's sign-out ends its calls: an action under way comes to nothing, and no
// refusal that arrives after it is shown.
TEST(CallModerator116Tests, TheSignOutEndsAnActionUnderWay)
{
    FakeCallServer server;
    auto clock = std::make_shared<FakeCallClock>();
    // Only u1 needs a coordinator, because the sign-out is made through it. The two others merely
    // fill the conference.
    CoordinatorRig a(QStringLiteral("u1"), clock);
    EngineRig b(QStringLiteral("u2"), clock), c(QStringLiteral("u3"), clock);
    server.attach(QStringLiteral("u1"), a);
    server.attach(QStringLiteral("u2"), b);
    server.attach(QStringLiteral("u3"), c);
    // The rigs have different types, and a braced list in a loop needs a single one, hence the
    // casts to the common base.
    for (RigPorts* rig : {static_cast<RigPorts*>(&a), static_cast<RigPorts*>(&b), static_cast<RigPorts*>(&c)})
        rig->media->prepare = [](FakeCallPeer& p) { p.linked = true; };
    b.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    server.deliver();
    c.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    server.deliver();
    // The reference is used after the sign-out as well, so the engine object has to outlive the
    // end of its call.
    CallEngine& engine = a.current();
    engine.join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    server.deliver();
    ASSERT_EQ(engine.moderationActions116(QStringLiteral("u2")), kBoth);

    std::optional<bool> outcome;
    startDetached([&]() -> QCoro::Task<void> {
        QCoro::Task<bool> task = engine.moderate116(CallModerationAction116::muteMicrophone, QStringLiteral("u2"));
        outcome = co_await std::move(task);
    });
    // The action must still be waiting here, otherwise the sign-out would have nothing to end.
    ASSERT_FALSE(outcome.has_value());
    a.coordinator->leaveAll();
    ASSERT_FALSE(engine.active());
    // The same refusal sets the last error in a running conference, as the test above shows. Here
    // it arrives after the call has ended and must leave no trace.
    a.push(QStringLiteral("call:moderation-result"),
           JSONValue::object({{"room", kGroup}, {"callId", "group-1-call"}, {"userId", "u2"}, {"action", "mute"},
                              {"ok", false}, {"reason", "protected_target"}}));
    EXPECT_EQ(outcome, false);
    EXPECT_FALSE(engine.lastError()) << "nothing of the ended call is shown";
    EXPECT_FALSE(engine.moderation().requestRunning());
    EXPECT_TRUE(engine.moderationActions116(QStringLiteral("u2")).isEmpty());
}
