/*
 * Checks the rule that turns a call into a conference: two live people besides this user, or the
 * server saying so, set a latch that only a full reset clears. People come in through admissions,
 * arrivals and link reports and go through departures and offline links. The tests feed these
 * straight into the object, with no engine or server, and read back the live set and the latch.
 */
#include "CallEngine/CallConference116.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

std::vector<CallPeerInfo> roster(std::initializer_list<const char*> ids)
{
    std::vector<CallPeerInfo> out;
    for (const char* id : ids)
        out.push_back(CallPeerInfo{QString::fromLatin1(id), std::nullopt, std::nullopt});
    return out;
}

const std::optional<QString> kMe = QStringLiteral("u1");

} // namespace

TEST(CallConference116Tests, TwoOthersLiveAtOnceOrTheServersWordMakeAConference)
{
    struct Row {
        const char* name;
        std::vector<CallPeerInfo> peers;
        bool serverSays;
        bool latched;
        int live;
    };
    // The last row has one live person and is latched all the same: the server's word needs no
    // count behind it.
    const std::vector<Row> rows{
        {"one other", roster({"u2"}), false, false, 1},
        {"two others", roster({"u2", "u3"}), false, true, 2},
        {"this user and a nameless id do not count", roster({"u1", "", "u2"}), false, false, 1},
        {"the server says so", roster({"u2"}), true, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallConference116 conference;
        conference.admitted(row.peers, kMe, row.serverSays);
        EXPECT_EQ(conference.latched(), row.latched);
        EXPECT_EQ(conference.live().size(), row.live);
        // Right after an admission both sets are equal; later reports change only the live one.
        EXPECT_EQ(conference.admittedWith(), conference.live());
    }
}

TEST(CallConference116Tests, OnceAConferenceItStaysOneUntilTheCallEnds)
{
    CallConference116 conference;
    conference.admitted(roster({"u2"}), kMe, false);
    conference.linkReported(QStringLiteral("u3"), true, kMe, false);
    EXPECT_FALSE(conference.latched()) << "a report before the server holds the call in the room adds nobody";
    conference.linkReported(QStringLiteral("u1"), true, kMe, true);
    conference.linkReported(QString(), true, kMe, true);
    EXPECT_EQ(conference.live().size(), 1) << "nor one of this user or a nameless one";
    conference.linkReported(QStringLiteral("u2"), false, kMe, true);
    EXPECT_TRUE(conference.live().isEmpty()) << "an offline link leaves the room's live people";
    // The offline report took u2 out, so u2 has to arrive again: only then does the report about
    // u3 make two.
    conference.arrived(QStringLiteral("u2"));
    conference.linkReported(QStringLiteral("u3"), true, kMe, true);
    ASSERT_TRUE(conference.latched());

    // Latched: reports are no longer read, departures still are.
    conference.linkReported(QStringLiteral("u4"), true, kMe, true);
    EXPECT_FALSE(conference.live().contains(QStringLiteral("u4")));
    conference.left(QStringLiteral("u3"));
    conference.left(QStringLiteral("u2"));
    EXPECT_TRUE(conference.latched()) << "people leaving do not end the conference";

    // Entering the room again passes false and keeps the latch. Only true, at the end of the call,
    // clears it.
    conference.reset(false);
    EXPECT_TRUE(conference.latched()) << "the room entered again";
    conference.forgetAdmitted();
    EXPECT_TRUE(conference.admittedWith().isEmpty());
    conference.reset(true);
    EXPECT_FALSE(conference.latched());
}
