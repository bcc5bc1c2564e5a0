/*
 * Checks CallPhaseCheck, which reads the peer records into plain values and remembers the inputs
 * of the last full check so that an idle tick can be skipped. read() combines the connection
 * states in the table with the rungs held by the link watch. checked() stores a set of inputs,
 * unchanged() compares new ones against it, and forget() drops it, after which the next tick
 * counts as changed.
 */
#include "CallEngine/CallPhaseCheck.h"

#include "CallEngine/FakeCallPeer.h"

#include <gtest/gtest.h>

#include <QtCore/QObject>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

std::shared_ptr<PeerConn> record(const char* id, CallConnectionState state, bool restarting = false)
{
    auto pc = std::make_shared<FakeCallPeer>();
    pc->state = state;
    auto peer = std::make_shared<PeerConn>(QString::fromLatin1(id), pc);
    peer->restarting = restarting;
    return peer;
}

} // namespace

TEST(CallPhaseCheckTests, AReadingTakesTheRecordsInTheirOrderAndTheirRungsOnlyWhileOneClimbs)
{
    QObject context;
    CallLinkWatch links(nullptr, &context, [](const QString&) {});
    CallPeerTable table;
    table.add(record("u2", CallConnectionState::connected));
    table.add(record("u1", CallConnectionState::disconnected, true));
    CallPhaseCheck check;
    // The fields are the connection state, the rung and the restarting flag. u2 comes first
    // because it was added first, and both rungs are 0 while none is set.
    const std::vector<CallPhasePeer> plain{{CallConnectionState::connected, 0, false},
                                           {CallConnectionState::disconnected, 0, true}};
    EXPECT_EQ(check.read(table, links), plain);
    EXPECT_TRUE(CallPhaseCheck::anyConnected(check.last()));

    links.setRung(QStringLiteral("u1"), 2);
    const std::vector<CallPhasePeer> climbing{{CallConnectionState::connected, 0, false},
                                              {CallConnectionState::disconnected, 2, true}};
    EXPECT_EQ(check.read(table, links), climbing);

    // The reading stays until the next one, which starts afresh.
    table.take(QStringLiteral("u2"));
    EXPECT_EQ(check.last(), climbing);
    const std::vector<CallPhasePeer> alone{{CallConnectionState::disconnected, 2, true}};
    EXPECT_EQ(check.read(table, links), alone);
    EXPECT_FALSE(CallPhaseCheck::anyConnected(check.last()));
}

TEST(CallPhaseCheckTests, ATickRedoesNothingOnlyWhileEveryInputOfTheLastFullCheckHolds)
{
    const CallPhaseCheck::Inputs seen{3, 1, 7, 0b101};
    CallPhaseCheck check;
    EXPECT_FALSE(check.unchanged(seen, false)) << "nothing checked yet";
    check.checked(seen, false);
    EXPECT_TRUE(check.unchanged(seen, false));
    EXPECT_TRUE(check.unchanged(seen, true)) << "an error with nobody connected stays as it was";
    EXPECT_FALSE(check.connectedThen());

    struct Row {
        const char* name;
        CallPhaseCheck::Inputs inputs;
    };
    // Each row differs from seen in one field, so a comparison that left that field out would fail
    // its row. The flags go from 101 to 100, a change in the lowest bit alone.
    const std::vector<Row> moved{
        {"the peer records", {4, 1, 7, 0b101}},
        {"a voice arriving or not", {3, 2, 7, 0b101}},
        {"a published change", {3, 1, 8, 0b101}},
        {"a flag", {3, 1, 7, 0b100}},
    };
    for (const Row& row : moved) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(check.unchanged(row.inputs, false));
    }

    check.checked(seen, true);
    EXPECT_TRUE(check.connectedThen());
    EXPECT_TRUE(check.unchanged(seen, false));
    // The same inputs now give the opposite answer to the one before the rows, because the stored
    // check had a connected peer: with an error present, the tick has to do the full check again.
    EXPECT_FALSE(check.unchanged(seen, true)) << "a connected peer may carry the error away";

    check.forget();
    EXPECT_FALSE(check.unchanged(seen, false));
}
