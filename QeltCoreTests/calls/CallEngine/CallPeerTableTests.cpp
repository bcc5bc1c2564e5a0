/*
 * Checks the table that holds a call's peer records: their order of appearance, lookup by exact
 * id, removal, and the revision number that tells a reader whether something changed. The earlier
 * tests fill a bare table with records over fake connections; the last lets an engine fill its
 * table from call events and empties it by signing out. Replacing a record keeps its place in the
 * order, while taking it gives the place up.
 */
#include "CallEngine/CallCoordinatorRig.h"
#include "CallEngine/CallPeerTable.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

// Each call makes a new record over a new fake connection, so two records of one id are different
// pointers and a replacement can be told from the original.
std::shared_ptr<PeerConn> record(const char* id)
{
    return std::make_shared<PeerConn>(QString::fromLatin1(id), std::make_shared<FakeCallPeer>());
}

QStringList orderedIds(const CallPeerTable& table)
{
    QStringList out;
    for (const auto& peer : table.ordered())
        out << peer->id;
    return out;
}

} // namespace

TEST(CallPeerTableTests, RecordsKeepTheOrderTheirPeopleAppearedInAndARebuildKeepsItsPlace)
{
    CallPeerTable table;
    EXPECT_TRUE(table.isEmpty());
    // The ids are unsorted, since with u1, u2, u3 a table that sorted by id would pass too.
    for (const char* id : {"u3", "u1", "u2"})
        table.add(record(id));
    EXPECT_EQ(orderedIds(table), (QStringList{"u3", "u1", "u2"}));
    EXPECT_EQ(table.ids(), (QStringList{"u3", "u1", "u2"}));

    // A rebuilt record replaces the old one in its place.
    const auto rebuilt = record("u1");
    // add() with an id already present swaps the record, so the size stays 3 and u1 stays second.
    table.add(rebuilt);
    EXPECT_EQ(orderedIds(table), (QStringList{"u3", "u1", "u2"}));
    EXPECT_EQ(table.value(QStringLiteral("u1")), rebuilt);
    EXPECT_EQ(table.ordered()[1], rebuilt);
    EXPECT_EQ(table.size(), 3);

    // One who left and came back goes last.
    const auto left = table.take(QStringLiteral("u3"));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->id, QStringLiteral("u3"));
    EXPECT_FALSE(table.contains(QStringLiteral("u3")));
    EXPECT_FALSE(table.take(QStringLiteral("u3"))) << "taken once";
    table.add(record("u3"));
    EXPECT_EQ(orderedIds(table), (QStringList{"u1", "u2", "u3"}));
    EXPECT_EQ(table.ids(), orderedIds(table));
}

TEST(CallPeerTableTests, TheLookupFindsTheRecordOfExactlyThatId)
{
    CallPeerTable table;
    for (const char* id : {"u1", "u12", "u2"})
        table.add(record(id));
    for (const char* id : {"u1", "u12", "u2"}) {
        SCOPED_TRACE(id);
        const QString key = QString::fromLatin1(id);
        ASSERT_TRUE(table.record(key));
        EXPECT_EQ(table.record(key)->id, key);
        EXPECT_EQ(table.value(key), table.record(key));
        EXPECT_TRUE(table.contains(key));
    }
    // Near misses: a prefix of the stored ids, u12 with its last two characters swapped, u12 with
    // a trailing space, and the empty id.
    for (const char* id : {"u", "u21", "u12 ", ""}) {
        SCOPED_TRACE(id);
        const QString key = QString::fromLatin1(id);
        EXPECT_FALSE(table.record(key));
        EXPECT_FALSE(table.value(key));
        EXPECT_FALSE(table.contains(key));
    }
    const QString longer = QStringLiteral("u12-x");
    // The view covers three characters and more text follows it in memory, so the lookup has to
    // respect the view's length.
    ASSERT_TRUE(table.record(QStringView(longer).left(3)));
    EXPECT_EQ(table.record(QStringView(longer).left(3))->id, QStringLiteral("u12")) << "a view into a longer text";
}

TEST(CallPeerTableTests, TakingAllHandsEveryRecordBackInOrderAndLeavesNothing)
{
    CallPeerTable table;
    for (const char* id : {"u2", "u1"})
        table.add(record(id));
    const auto all = table.takeAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->id, QStringLiteral("u2"));
    EXPECT_EQ(all[1]->id, QStringLiteral("u1"));
    EXPECT_TRUE(table.isEmpty());
    EXPECT_TRUE(table.ordered().empty());
    EXPECT_TRUE(table.ids().isEmpty());
    EXPECT_FALSE(table.record(u"u1"));
}

// The phase check skips its reading of the peers while the revision stands: every change of
// the table moves it, and a take that finds nobody does not.
TEST(CallPeerTableTests, TheRevisionMovesWithEveryChangeOfTheTable)
{
    CallPeerTable table;
    quint64 seen = table.revision();
    // Tells whether the revision moved since the previous call and remembers the new value, so
    // each step below is judged on its own.
    auto moved = [&] {
        const bool out = table.revision() != seen;
        seen = table.revision();
        return out;
    };
    table.add(record("u1"));
    EXPECT_TRUE(moved()) << "a record added";
    table.add(record("u1"));
    EXPECT_TRUE(moved()) << "a record rebuilt";
    EXPECT_FALSE(table.take(QStringLiteral("u2")));
    EXPECT_FALSE(moved()) << "nobody taken";
    // Stands for an edit to a record already in the table: the set of records is the same, yet the
    // revision has to move.
    table.touch();
    EXPECT_TRUE(moved()) << "a record changed in place";
    EXPECT_TRUE(table.take(QStringLiteral("u1")));
    EXPECT_TRUE(moved()) << "a record taken";
    table.add(record("u2"));
    // The result is dropped: the call just takes in the add, so that the next reading shows the
    // effect of takeAll() alone.
    moved();
    EXPECT_EQ(table.takeAll().size(), 1u);
    EXPECT_TRUE(moved()) << "every record taken";
    EXPECT_TRUE(table.takeAll().empty());
    EXPECT_FALSE(moved()) << "nothing left to take";
}

// The call's records as the engine keeps them: the sign-out's leave takes them all and closes
// their connections; a peer that joins the next call starts a table of its own.
TEST(CallPeerTableTests, TheSignOutEmptiesTheCallsTableAndClosesEveryConnection)
{
    const QString group = QStringLiteral("group-1");
    CoordinatorRig rig(QStringLiteral("u1"));
    CallEngine& engine = rig.current();
    engine.join(group, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(group);
    for (const char* id : {"u3", "u2"})
        rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", group}, {"userId", id}}));
    ASSERT_EQ(engine.peers().size(), 2);
    EXPECT_EQ(orderedIds(engine.peers()), (QStringList{"u3", "u2"}));

    rig.coordinator->leaveAll();
    EXPECT_FALSE(engine.active());
    EXPECT_TRUE(engine.peers().isEmpty());
    EXPECT_TRUE(engine.peers().ids().isEmpty());
    // The table is empty by now, so the connections are reached through the media fake, which
    // keeps what it made.
    for (const auto& pc : rig.media->made)
        EXPECT_TRUE(pc->closed);
    // A departure heard after the end finds nothing to drop.
    rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", group}, {"userId", "u2"}}));
    EXPECT_TRUE(engine.peers().isEmpty());
}
