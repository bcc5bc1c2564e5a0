/*
 * Checks where the shown name and avatar of a call's peer come from, first on a bare
 * CallPeerRoster and then through the engine. In the engine tests the server's roster message
 * fills the roster with peers and pending invitations, and later call events create the connection
 * records, which take their names from it unless the event brings one. The order is therefore
 * join, roster, peer events. A peer's leaving removes its record but not its name, while the end
 * of the call clears the names as well.
 */
#include "CallEngine/CallEngineRig.h"
#include "CallEngine/CallPeerRoster.h"
#include "CallModel/CallSignal.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

const QString kGroup = QStringLiteral("group-1");

// An absent name or avatar leaves the field out of the object, which is a different input from an
// empty string: person("u3", "Вера", "") sends an avatarUrl that is present and empty.
JSONValue person(const char* id, std::optional<const char*> name, std::optional<const char*> avatar)
{
    JSONObject body{{"userId", id}};
    if (name)
        body = body.setting(QStringLiteral("name"), JSONValue(*name));
    if (avatar)
        body = body.setting(QStringLiteral("avatarUrl"), JSONValue(*avatar));
    return JSONValue(body);
}

void joinGroup(EngineRig& rig)
{
    rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
}

// Without a name the event carries just the room and the id, so a name found on the record
// afterwards was known beforehand.
void peerJoined(EngineRig& rig, const char* id, std::optional<const char*> name = std::nullopt)
{
    JSONObject body{{"room", kGroup}, {"userId", id}};
    if (name)
        body = body.setting(QStringLiteral("name"), JSONValue(*name));
    rig.push(QStringLiteral("call:peer-joined"), JSONValue(body));
}

std::optional<QString> recordName(const EngineRig& rig, const char* id)
{
    const auto record = rig.engine->peers().value(QString::fromLatin1(id));
    // A missing record is reported here as a failure of its own. Without this,
    // EXPECT_FALSE(recordName(...)) would pass both for a nameless record and for a peer that has
    // no record at all.
    EXPECT_TRUE(record) << id;
    return record ? record->name : std::nullopt;
}

} // namespace

TEST(CallPeerRosterTests, TheRosterNamesEveryoneItListsAndPicturesThoseWithAnAvatar)
{
    CallPeerRoster roster;
    // Set before the list arrives, so that u3's empty address below meets an avatar it could
    // erase.
    roster.setAvatarURL(QStringLiteral("u3"), QStringLiteral("https://a/u3-old.png"));
    roster.admitted({
        {QStringLiteral("u2"), QStringLiteral("Борис"), QStringLiteral("https://a/u2.png")},
        {QStringLiteral("u3"), QStringLiteral("Вера"), QString()},
        {QStringLiteral("u4"), std::nullopt, std::nullopt},
    });
    EXPECT_EQ(roster.name(QStringLiteral("u2")), QStringLiteral("Борис"));
    EXPECT_EQ(roster.avatarURL(QStringLiteral("u2")), QStringLiteral("https://a/u2.png"));
    EXPECT_EQ(roster.name(QStringLiteral("u3")), QStringLiteral("Вера"));
    EXPECT_EQ(roster.avatarURL(QStringLiteral("u3")), QStringLiteral("https://a/u3-old.png"))
        << "an empty address leaves the avatar known";
    EXPECT_FALSE(roster.name(QStringLiteral("u4")));
    EXPECT_FALSE(roster.avatarURL(QStringLiteral("u4")));
    EXPECT_FALSE(roster.name(QStringLiteral("u9")));

    // A name given with a connection wins over the one known; without one, the known one.
    EXPECT_EQ(roster.nameFor(QStringLiteral("u2"), QStringLiteral("Боря")), QStringLiteral("Боря"));
    EXPECT_EQ(roster.nameFor(QStringLiteral("u2"), std::nullopt), QStringLiteral("Борис"));
    EXPECT_FALSE(roster.nameFor(QStringLiteral("u9"), std::nullopt));

    roster.setName(QStringLiteral("u2"), QStringLiteral("Борис Н."));
    EXPECT_EQ(roster.name(QStringLiteral("u2")), QStringLiteral("Борис Н."));

    roster.clear();
    EXPECT_FALSE(roster.name(QStringLiteral("u2")));
    EXPECT_FALSE(roster.avatarURL(QStringLiteral("u2")));
    EXPECT_FALSE(roster.avatarURL(QStringLiteral("u3")));
}

// A peer's connection is named by what the server said of them before it was made:
// whoever the roster lists, whoever is invited, and nobody else.
TEST(CallPeerRosterTests, ConnectionsArriveNamedAndPicturedByTheRosterAndTheInvitations)
{
    EngineRig rig(QStringLiteral("u1"));
    joinGroup(rig);
    rig.roster(kGroup, {{"peers", JSONValue::array({person("u2", "Борис", "https://a/u2.png"),
                                                     person("u3", "Вера", ""), person("u5", std::nullopt, std::nullopt)})},
                        {"pending", JSONValue::array({person("u4", "Гена", "https://a/u4.png")})}});
    ASSERT_TRUE(rig.engine->active());

    // u2 offers, u3 and u5 are announced without names, u4 answers its invitation, u9 is
    // nobody the server spoke of, u6 brings its own name.
    rig.push(QStringLiteral("call:signal"),
             JSONValue::object({{"room", kGroup}, {"from", "u2"}, {"data", CallSignal::offerData("v=0\r\n")}}));
    peerJoined(rig, "u3");
    peerJoined(rig, "u5");
    peerJoined(rig, "u4");
    peerJoined(rig, "u9");
    peerJoined(rig, "u6", "Дина");

    EXPECT_EQ(recordName(rig, "u2"), QStringLiteral("Борис"));
    EXPECT_EQ(recordName(rig, "u3"), QStringLiteral("Вера"));
    EXPECT_FALSE(recordName(rig, "u5"));
    EXPECT_FALSE(recordName(rig, "u9"));
    // With no name recorded, displayName() supplies a general word. The record's own name stays
    // empty, as checked above, so the fallback is not stored in it.
    EXPECT_EQ(rig.engine->peers().value(QStringLiteral("u9"))->displayName(), QStringLiteral("Участник"));
    EXPECT_EQ(recordName(rig, "u6"), QStringLiteral("Дина"));

    const CallPeerRoster& roster = rig.engine->peerRoster();
    EXPECT_EQ(roster.avatarURL(QStringLiteral("u2")), QStringLiteral("https://a/u2.png"));
    EXPECT_FALSE(roster.avatarURL(QStringLiteral("u3"))) << "an empty address is no avatar";
    // u4 was listed under pending and not under peers, so this shows that invitations feed the
    // same roster.
    EXPECT_EQ(roster.avatarURL(QStringLiteral("u4")), QStringLiteral("https://a/u4.png"));
    EXPECT_FALSE(roster.avatarURL(QStringLiteral("u9")));
}

// A new name mid-call renames the connection on screen, and someone who leaves and comes
// back is shown by the last name the call heard.
TEST(CallPeerRosterTests, APeerRenamedMidCallKeepsTheNewNameAfterComingBack)
{
    struct Row {
        const char* name;
        std::function<void(EngineRig&)> rename;
    };
    const std::vector<Row> rows{
        {"a link report", [](EngineRig& r) {
             // The name comes padded with spaces and is expected back as "Боря", so it is trimmed
             // on the way in.
             r.push(QStringLiteral("call:peer-net"),
                    JSONValue::object({{"room", kGroup}, {"userId", "u2"}, {"online", true}, {"name", " Боря "}}));
         }},
        {"a repeated arrival over a live connection", [](EngineRig& r) { peerJoined(r, "u2", "Боря"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(QStringLiteral("u1"));
        joinGroup(rig);
        rig.roster(kGroup, {{"peers", JSONValue::array({person("u2", "Борис", std::nullopt)})}});
        // u3 stays, so that the call goes on while u2 is away.
        peerJoined(rig, "u3", "Вера");
        // u2 arrives without a name, so its first one, "Борис", is the roster's; the rename then
        // has an older value to replace.
        peerJoined(rig, "u2");
        ASSERT_EQ(rig.media->made.size(), 2u);
        // Both links are brought up so that the second row's repeated arrival meets a live
        // connection.
        rig.media->made[0]->reportState(CallConnectionState::connected);
        rig.media->made[1]->reportState(CallConnectionState::connected);
        ASSERT_EQ(recordName(rig, "u2"), QStringLiteral("Борис"));

        int changes = 0;
        // Connected at this point so that the changes made by joining and linking are not counted.
        QObject::connect(rig.engine.get(), &CallEngine::changed, [&] { ++changes; });
        row.rename(rig);
        EXPECT_EQ(recordName(rig, "u2"), QStringLiteral("Боря"));
        EXPECT_GE(changes, 1) << "the screen hears of the new name";

        rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
        ASSERT_TRUE(rig.engine->active());
        EXPECT_FALSE(rig.engine->peers().value(QStringLiteral("u2")));
        // The event is again nameless and the old record is gone, so "Боря" can come only from the
        // roster, which must have taken the rename as well as the record did.
        peerJoined(rig, "u2");
        EXPECT_EQ(recordName(rig, "u2"), QStringLiteral("Боря"));
        EXPECT_EQ(rig.engine->peerRoster().name(QStringLiteral("u2")), QStringLiteral("Боря"));
    }
}

// What one call heard of its people is not carried into the next: neither after a hang-up
// nor after the account signed out.
TEST(CallPeerRosterTests, TheCallsEndForgetsItsPeopleWhetherHungUpOrSignedOut)
{
    struct Row {
        const char* name;
        std::function<void(EngineRig&)> end;
    };
    const std::vector<Row> rows{
        {"hang-up", [](EngineRig& r) { r.engine->leave(); }},
        {"sign-out", [](EngineRig& r) {
             // The changed revision stands for the sign-out, and the event pushed after it gives
             // the engine the occasion to notice. The call has to end then, although the event is
             // an ordinary report about a peer.
             r.session->authenticationRevision = 7;
             r.push(QStringLiteral("call:peer-net"),
                    JSONValue::object({{"room", kGroup}, {"userId", "u2"}, {"online", true}}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(QStringLiteral("u1"));
        joinGroup(rig);
        rig.roster(kGroup, {{"peers", JSONValue::array({person("u2", "Борис", "https://a/u2.png")})},
                            {"pending", JSONValue::array({person("u4", "Гена", "https://a/u4.png")})}});
        peerJoined(rig, "u2");
        ASSERT_EQ(rig.engine->peerRoster().name(QStringLiteral("u2")), QStringLiteral("Борис"));

        // u2 is known from peers and u4 from pending, so both ways into the roster are checked for
        // leftovers.
        row.end(rig);
        ASSERT_FALSE(rig.engine->active());
        const CallPeerRoster& roster = rig.engine->peerRoster();
        EXPECT_FALSE(roster.name(QStringLiteral("u2")));
        EXPECT_FALSE(roster.avatarURL(QStringLiteral("u2")));
        EXPECT_FALSE(roster.avatarURL(QStringLiteral("u4")));

        // The same engine's next call knows nobody yet.
        joinGroup(rig);
        // This roster lists nobody, so a name for u2 after its nameless arrival could only be left
        // over from the first call.
        rig.roster(kGroup);
        peerJoined(rig, "u2");
        EXPECT_FALSE(recordName(rig, "u2"));
    }
}
