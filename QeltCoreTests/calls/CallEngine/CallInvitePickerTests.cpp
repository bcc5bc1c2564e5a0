#include "CallEngine/CallInvitePicker116.h"
#include "CallEngine/CallCoordinatorRig.h"
#include "CallEngine/FakeCallClock.h"

#include <QtCore/QObject>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

InvitedPeer person(const char* id, std::optional<qint64> remainingMs = std::nullopt,
                   std::optional<qint64> revision = std::nullopt)
{
    return InvitedPeer{QString::fromLatin1(id), QStringLiteral("Гость"), std::nullopt, remainingMs, revision, false,
                       false};
}

// u1's invitations in a call where u2 talks; a due timer runs the expiry, as the engine does.
struct PickerRig {
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    QSet<QString> inCall{QStringLiteral("u2")};
    int dues = 0;
    int shownChanges = 0;
    CallInvitePicker116 picker{clock, context.get(), [this] {
                                   ++dues;
                                   if (picker.expire())
                                       ++shownChanges;
                               }};

    std::function<bool(const QString&)> present() const
    {
        return [this](const QString& id) { return inCall.contains(id); };
    }
    // What the engine does when the user picks people: those it may ask, asked.
    QStringList invite(const QList<InvitedPeer>& people)
    {
        const QList<InvitedPeer> fresh = picker.ask(picker.askable(people, QStringLiteral("u1"), present()));
        picker.merge(fresh, QStringLiteral("u1"), present());
        QStringList ids;
        for (const InvitedPeer& p : fresh)
            ids << p.id;
        return ids;
    }
    QStringList serverLists(const QList<InvitedPeer>& people)
    {
        QStringList ids;
        for (const InvitedPeer& p : picker.merge(people, QStringLiteral("u1"), present()))
            ids << p.id;
        return ids;
    }
    // "ringing", "declined", "no answer" per person, in invitation order.
    QStringList states() const
    {
        QStringList out;
        for (const InvitedPeer& p : picker.ordered())
            out << p.id + u' '
                       + (p.declined   ? QStringLiteral("declined")
                          : p.noAnswer ? QStringLiteral("no answer")
                                       : QStringLiteral("ringing"));
        return out;
    }
};

} // namespace

// Each person once, none without an id, not the user, nobody in the call; a new invitation
// rings its full time and then reads as not answered, and goes five seconds later.
TEST(CallInvitePickerTests, AnInvitationRingsItsTimeThenReadsNotAnsweredThenGoes)
{
    PickerRig rig;
    EXPECT_EQ(rig.invite({person("u5"), person("u5"), person("u1"), person("u2"), person("")}), QStringList{"u5"});
    EXPECT_EQ(rig.states(), QStringList{"u5 ringing"});
    EXPECT_TRUE(rig.picker.ringing());

    rig.clock->advance(CallTiming::inviteWait - 0.5);
    EXPECT_EQ(rig.dues, 0);
    rig.clock->advance(0.5);
    EXPECT_EQ(rig.dues, 1) << "its timer comes due at the deadline";
    EXPECT_EQ(rig.shownChanges, 1);
    EXPECT_EQ(rig.states(), QStringList{"u5 no answer"});

    rig.clock->advance(5);
    EXPECT_EQ(rig.dues, 2);
    EXPECT_TRUE(rig.states().isEmpty());
    EXPECT_FALSE(rig.picker.ringing());
    rig.clock->advance(600);
    EXPECT_EQ(rig.dues, 2) << "no timer is left";
}

TEST(CallInvitePickerTests, InvitingTwiceAsksNobodyStillRingingAndAnUnansweredOneRingsItsFullTimeAgain)
{
    PickerRig rig;
    rig.invite({person("u5")});
    rig.clock->advance(10);
    EXPECT_TRUE(rig.invite({person("u5")}).isEmpty()) << "still ringing";
    EXPECT_EQ(rig.states(), QStringList{"u5 ringing"});

    rig.clock->advance(CallTiming::inviteWait - 10);
    EXPECT_EQ(rig.states(), QStringList{"u5 no answer"});
    EXPECT_EQ(rig.invite({person("u5"), person("u6")}), (QStringList{"u5", "u6"}));
    const int dues = rig.dues;
    rig.clock->advance(5);
    EXPECT_EQ(rig.dues, dues) << "the removal of the earlier invitation is cancelled";
    rig.clock->advance(CallTiming::inviteWait - 5 - 1);
    EXPECT_EQ(rig.states(), (QStringList{"u5 ringing", "u6 ringing"}));
    rig.clock->advance(1);
    EXPECT_EQ(rig.states(), (QStringList{"u5 no answer", "u6 no answer"}));

    // The server's first revision of our own invitation only adopts its time, and a listing
    // of the same revision later neither restarts nor lengthens it.
    EXPECT_EQ(rig.invite({person("u7")}), QStringList{"u7"});
    EXPECT_TRUE(rig.serverLists({person("u7", 40000, 3)}).isEmpty());
    EXPECT_TRUE(rig.serverLists({person("u7", 45000, 3)}).isEmpty());
    rig.clock->advance(40);
    EXPECT_EQ(rig.states(), QStringList{"u7 no answer"});
}

// Someone who answers is in the call: no longer invited, their timer silent, and not asked
// again while there.
TEST(CallInvitePickerTests, AnInviteeWhoAnswersIsNoLongerInvited)
{
    PickerRig rig;
    rig.invite({person("u5"), person("u6")});
    rig.inCall.insert(QStringLiteral("u5"));
    EXPECT_TRUE(rig.picker.joined(QStringLiteral("u5")));
    EXPECT_FALSE(rig.picker.joined(QStringLiteral("u5"))) << "once";
    EXPECT_FALSE(rig.picker.joined(QStringLiteral("u9"))) << "never invited";
    EXPECT_EQ(rig.states(), QStringList{"u6 ringing"});
    EXPECT_TRUE(rig.invite({person("u5")}).isEmpty());
    EXPECT_TRUE(rig.serverLists({person("u5", std::nullopt, 4)}).isEmpty()) << "a listing of someone in the call";

    rig.clock->advance(CallTiming::inviteWait + 5);
    EXPECT_EQ(rig.dues, 2) << "u6's deadline and removal only";
    EXPECT_TRUE(rig.states().isEmpty());
}

TEST(CallInvitePickerTests, ADeclineReadsDeclinedForFiveSecondsAndOnlyTheCurrentInvitationsCounts)
{
    PickerRig rig;
    rig.serverLists({person("u8", std::nullopt, 4)});
    const JSONValue r3(3), r4(4);
    EXPECT_FALSE(rig.picker.isFresh(QStringLiteral("u8"), &r3)) << "a decline of an earlier invitation";
    ASSERT_TRUE(rig.picker.isFresh(QStringLiteral("u8"), &r4));
    rig.clock->advance(10);
    EXPECT_TRUE(rig.picker.end(QStringLiteral("u8"), true));
    EXPECT_EQ(rig.states(), QStringList{"u8 declined"});
    EXPECT_FALSE(rig.picker.end(QStringLiteral("u8"), true)) << "declined already";
    rig.clock->advance(5);
    EXPECT_TRUE(rig.states().isEmpty());
    EXPECT_EQ(rig.dues, 1);
    EXPECT_TRUE(rig.serverLists({person("u8", std::nullopt, 4)}).isEmpty()) << "the same revision stays ended";
    EXPECT_EQ(rig.serverLists({person("u8", std::nullopt, 5)}), QStringList{"u8"}) << "a newer one rings";

    // One who did not answer cannot decline any more; one who leaves goes at once.
    rig.clock->advance(CallTiming::inviteWait);
    EXPECT_FALSE(rig.picker.end(QStringLiteral("u8"), true));
    EXPECT_EQ(rig.states(), QStringList{"u8 no answer"});
    EXPECT_TRUE(rig.picker.end(QStringLiteral("u8"), false));
    EXPECT_TRUE(rig.states().isEmpty());
}

// What a leave ends: every invitation and its timer, the picker and its error; the next
// call starts from nothing.
TEST(CallInvitePickerTests, ClearingWhileInvitationsRingEndsThemAndThePicker)
{
    PickerRig rig;
    rig.invite({person("u5")});
    rig.serverLists({person("u6", 20000, 2)});
    EXPECT_TRUE(rig.picker.askToPick());
    EXPECT_FALSE(rig.picker.askToPick()) << "asked once";
    rig.picker.setPicking(true);
    rig.picker.setError(QStringLiteral("Нельзя"));

    rig.picker.clear();
    EXPECT_TRUE(rig.states().isEmpty());
    EXPECT_FALSE(rig.picker.ringing());
    EXPECT_FALSE(rig.picker.pickPeers());
    EXPECT_FALSE(rig.picker.picking());
    EXPECT_FALSE(rig.picker.error());
    EXPECT_EQ(rig.clock->pending(), 0);
    rig.clock->advance(600);
    EXPECT_EQ(rig.dues, 0);
    EXPECT_EQ(rig.serverLists({person("u6", std::nullopt, 2)}), QStringList{"u6"}) << "no revision is remembered";
}

// A timer armed by an owner that is gone stays silent.
TEST(CallInvitePickerTests, NoTimerOutlivesThePicker)
{
    auto clock = std::make_shared<FakeCallClock>();
    QObject context;
    int dues = 0;
    {
        CallInvitePicker116 picker(clock, &context, [&] { ++dues; });
        picker.merge({person("u5")}, QStringLiteral("u1"), [](const QString&) { return false; });
    }
    EXPECT_EQ(clock->pending(), 0);
    clock->advance(600);
    EXPECT_EQ(dues, 0);
}

// The engine's side: a leave while invitations ring, and the sign-out (which ends every call
// of the account), leave nothing of them for the next call.
TEST(CallInvitePickerTests, ALeaveAndASignOutWhileInvitationsRingEndThemInTheEngine)
{
    for (const bool signOut : {false, true}) {
        CoordinatorRig rig(QStringLiteral("u1"));
        CallEngine& engine = rig.current();
        engine.join(QStringLiteral("group"), false, std::nullopt, std::nullopt, std::nullopt, true, false, false,
                    std::nullopt);
        rig.roster(QStringLiteral("group"), {{"pick", true}});
        ASSERT_TRUE(engine.invites().pickPeers());
        engine.beginPicking();
        ASSERT_EQ(engine.invite({person("u5")}), CallEngine::InviteResult::sent);
        rig.push(QStringLiteral("call:invite-failed"), JSONValue::object({{"room", "group"}, {"reason", "Нельзя"}}));
        ASSERT_EQ(engine.orderedInvited().size(), 1);
        ASSERT_TRUE(engine.invites().error());

        if (signOut)
            rig.coordinator->leaveAll();
        else
            engine.leave();
        EXPECT_FALSE(engine.active());
        EXPECT_TRUE(engine.orderedInvited().isEmpty()) << signOut;
        EXPECT_FALSE(engine.invites().error()) << signOut;
        EXPECT_FALSE(engine.invites().pickPeers()) << signOut;
        EXPECT_FALSE(engine.invites().picking()) << signOut;

        int changes = 0;
        QObject::connect(&engine, &CallEngine::changed, [&] { ++changes; });
        rig.clock->advance(CallTiming::inviteWait + 5);
        EXPECT_EQ(changes, 0) << "no ring timer of the ended call goes off";
        engine.join(QStringLiteral("group"), false, std::nullopt, std::nullopt, std::nullopt, true, false, false,
                    std::nullopt);
        EXPECT_TRUE(engine.orderedInvited().isEmpty()) << signOut;
    }
}
