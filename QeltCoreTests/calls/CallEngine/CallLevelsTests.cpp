// The cadence of the level polls and what a poll's samples change, without an engine.

#include "CallEngine/CallLevels.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

CallStatsSample sample(std::optional<double> received, std::optional<double> source)
{
    CallStatsSample s;
    s.levels.inLevel = received;
    s.levels.srcLevel = source;
    s.levels.sourceGiven = source.has_value();
    return s;
}

} // namespace

TEST(CallLevelsTests, EveryFourthTickDecidesAndADecisionDueDuringAPollWaitsForItsEnd)
{
    using Due = CallLevels::Due;
    struct Step {
        const char* what;
        bool screenOpen;
        bool pollBefore; // a poll is running at the tick
        Due due;
    };
    const Step steps[] = {
        {"tick 1, screen closed", false, false, Due::nothing},
        {"tick 2, screen open", true, false, Due::meters},
        {"tick 3, a poll runs", true, true, Due::nothing},
        {"tick 4: the decision waits for the poll", true, true, Due::nothing},
        {"tick 5: still polling", false, true, Due::nothing},
        {"tick 6: the owed decision", false, false, Due::decision},
        {"tick 7, screen closed", false, false, Due::nothing},
        {"tick 8: the next decision on time", false, false, Due::decision},
    };
    CallLevels levels;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.pollBefore)
            levels.beginPoll();
        else
            levels.endPoll();
        EXPECT_EQ(levels.tick(s.screenOpen), s.due);
    }
}

TEST(CallLevelsTests, TheUserSpeaksFromTheFirstConnectionWithAMicrophoneAndNeverWhileMuted)
{
    PeerConn first(QStringLiteral("u2"), nullptr);
    PeerConn second(QStringLiteral("u3"), nullptr);
    CallLevels levels;

    // A decision: the first connection that reports the source sets the mark; a second one
    // in the same poll is not read for it.
    CallLevels::Poll poll{true};
    levels.take(poll, first, sample(0.5, 0.5), false, true);
    EXPECT_TRUE(poll.changed);
    EXPECT_TRUE(poll.localDone);
    EXPECT_TRUE(levels.localSpeaking());
    EXPECT_TRUE(first.speaking);
    const double level = levels.localLevel();
    EXPECT_GT(level, 0);
    levels.take(poll, second, sample(std::nullopt, 0.0), false, true);
    EXPECT_EQ(levels.localLevel(), level);

    // Muted: the next decision silences the user at once.
    CallLevels::Poll muted{true};
    levels.take(muted, first, sample(0.5, 0.5), true, true);
    EXPECT_FALSE(levels.localSpeaking());
    EXPECT_EQ(levels.localLevel(), 0);
    EXPECT_TRUE(muted.changed);

    // A peer that muted itself is never speaking, whatever arrives.
    PeerConn quiet(QStringLiteral("u4"), nullptr);
    quiet.remoteMuted = true;
    CallLevels::Poll silenced{true};
    levels.take(silenced, quiet, sample(0.5, std::nullopt), false, true);
    EXPECT_FALSE(quiet.speaking);
    EXPECT_FALSE(silenced.localDone);

    // Unmuted and speaking again, then silent at once when the call says so.
    CallLevels::Poll again{true};
    levels.take(again, first, sample(0.5, 0.5), false, true);
    ASSERT_TRUE(levels.localSpeaking());
    levels.clearLocal();
    EXPECT_FALSE(levels.localSpeaking());
    EXPECT_EQ(levels.localLevel(), 0);
}

TEST(CallLevelsTests, TheLocalLevelStaysAtZeroUntilTheUserIsHeardSpeaking)
{
    PeerConn first(QStringLiteral("u2"), nullptr);
    CallLevels levels;

    // A meters-only poll moves the meter but decides nothing: not speaking yet, no level.
    CallLevels::Poll meters{false};
    levels.take(meters, first, sample(0.5, 0.5), false, true);
    EXPECT_FALSE(levels.localSpeaking());
    EXPECT_EQ(levels.localLevel(), 0);

    CallLevels::Poll decision{true};
    levels.take(decision, first, sample(0.5, 0.5), false, true);
    ASSERT_TRUE(levels.localSpeaking());
    EXPECT_GT(levels.localLevel(), 0);
}
