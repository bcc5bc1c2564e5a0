/*
 * Exercises two pieces of call state that wait for something else to happen. EarlySignals collects
 * candidates and flags under a peer's id until take hands them over and clears the entry, with
 * limits on both peers and candidates. CallScreenShareState follows one session at a time from
 * prepare through its first frame to stop, and remembers the earlier camera setting for the end of
 * the share.
 */
#include "CallModel/CallScreenShareState.h"
#include "CallModel/EarlySignals.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// The number makes each candidate distinct, so the tests can tell which ones were kept and in what
// order.
CallIceCandidate candidate(int n)
{
    return CallIceCandidate{"candidate:" + QByteArray::number(n), QStringLiteral("0"), 0};
}

TEST(EarlySignalsTests, HoldsSignalsPerPeerUntilTaken)
{
    EarlySignals early;
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    EXPECT_FALSE(early.peek(a));
    EXPECT_TRUE(early.isEmpty()); // peek creates nothing

    early.addCandidate(candidate(1), a);
    early.addCandidate(candidate(2), a);
    early.setHold(true, a);
    // The later value replaces the earlier one, while candidates above add up.
    early.setHold(false, a);
    early.setMedia(true, false, true, b);
    early.setRecovering(true, b);

    // Taking an unknown peer gives a default value and leaves the entries of a and b alone.
    EXPECT_EQ(early.take(QStringLiteral("c")), EarlyPeerSignals());
    const EarlyPeerSignals first = early.take(a);
    EXPECT_EQ(first.candidates, (std::vector<CallIceCandidate>{candidate(1), candidate(2)}));
    EXPECT_EQ(first.hold, false); // false, not absent
    EXPECT_EQ(first.media, std::nullopt);
    EXPECT_EQ(first.recovering, std::nullopt);
    // The first take removed the entry, so a second one finds nothing.
    EXPECT_EQ(early.take(a), EarlyPeerSignals());

    ASSERT_TRUE(early.peek(b));
    EXPECT_EQ(early.peek(b)->media, (EarlyPeerSignals::Media{true, false, true}));
    EXPECT_EQ(early.peek(b)->recovering, true);
    early.drop(b);
    EXPECT_TRUE(early.isEmpty());
    early.setHold(true, a);
    early.removeAll();
    EXPECT_TRUE(early.isEmpty());
}

// A hostile room member flooding candidates, or signals for made-up users, must not
// make the engine buffer without end.
TEST(EarlySignalsTests, BuffersAtMostARoomOfPeersAndBoundedCandidates)
{
    EarlySignals early;
    for (int i = 0; i < 10'000; ++i)
        early.addCandidate(candidate(i), QStringLiteral("flooder"));
    EXPECT_EQ(early.peek(QStringLiteral("flooder"))->candidates.size(), std::size_t(EarlySignals::maxCandidatesPerPeer));
    // Numbering starts at 0, so the last one kept being max - 1 shows that the earliest candidates
    // stay and later ones are discarded.
    EXPECT_EQ(early.peek(QStringLiteral("flooder"))->candidates.back(), candidate(EarlySignals::maxCandidatesPerPeer - 1));

    for (int i = 0; i < 1000; ++i)
        early.setHold(true, QStringLiteral("ghost%1").arg(i));
    int held = 0;
    for (int i = 0; i < 1000; ++i)
        held += early.peek(QStringLiteral("ghost%1").arg(i)) ? 1 : 0;
    // The flooder already fills one place, so the ghosts can take only maxPeers - 1.
    EXPECT_EQ(held + 1, EarlySignals::maxPeers);
    // A setter reports a refused new peer by returning false.
    EXPECT_FALSE(early.setMedia(false, false, false, QStringLiteral("late")));
    // Known peers still update, and a taken entry makes room again.
    EXPECT_TRUE(early.setRecovering(true, QStringLiteral("flooder")));
    early.take(QStringLiteral("flooder"));
    EXPECT_TRUE(early.setMedia(false, false, false, QStringLiteral("late")));
}

TEST(CallScreenShareStateTests, SessionsFramesAndStops)
{
    CallScreenShareState state;
    const QUuid one = QUuid::createUuid(), two = QUuid::createUuid();
    const CallScreenShareState::Camera camera{true, true};

    EXPECT_TRUE(state.prepare(one, camera));
    // While one session is prepared another is refused, and neither the stored session nor its
    // camera changes.
    EXPECT_FALSE(state.prepare(two, CallScreenShareState::Camera{false, false}));
    EXPECT_EQ(state.session, one);
    EXPECT_EQ(state.priorCamera, camera);

    // A frame of another session must not start the share.
    EXPECT_FALSE(state.firstFrame(two));
    EXPECT_FALSE(state.sharing);
    EXPECT_TRUE(state.firstFrame(one));
    // Only the first frame of the session returns true; a repeat changes nothing to report.
    EXPECT_FALSE(state.firstFrame(one));
    // The camera comes back only when stop gets true and a frame has been seen; the cases below
    // drop one condition each.
    EXPECT_EQ(state.stop(true), camera);
    EXPECT_EQ(state, CallScreenShareState());

    EXPECT_TRUE(state.prepare(two, camera));
    EXPECT_EQ(state.stop(true), std::nullopt); // before the first frame
    EXPECT_EQ(state.session, std::nullopt);
    EXPECT_TRUE(state.prepare(one, camera));
    state.firstFrame(one);
    EXPECT_EQ(state.stop(false), std::nullopt);

    EXPECT_EQ(CallScreenShareEvent{CallScreenShareEvent::Failed{QStringLiteral("x")}},
              CallScreenShareEvent{CallScreenShareEvent::Failed{QStringLiteral("x")}});
    EXPECT_NE(CallScreenShareEvent{CallScreenShareEvent::Started{true}},
              CallScreenShareEvent{CallScreenShareEvent::Started{false}});
}

} // namespace
