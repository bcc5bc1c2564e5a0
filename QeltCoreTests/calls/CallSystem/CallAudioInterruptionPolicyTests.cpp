/*
 * Checks when an audio interruption should put a call on hold or release it, and how two separate
 * notices of one interruption are matched. The policy works for one selected scope and remembers
 * whether it placed the hold itself; a result of true means hold, false means release, and an
 * empty result means leave things alone. The BeginGate pairs a notice from the rtc side with one
 * from the native side, in order of arrival, and yields an observation once both are in.
 */
#include "CallSystem/CallAudioInterruptionPolicy.h"

#include <gtest/gtest.h>

namespace qelt {

namespace {
using Policy = CallAudioInterruptionPolicy;
const Policy::Availability kCan{true, true, true, true};
// Differs from kCan in the third flag alone, the one the rows below describe as capture.
const Policy::Availability kCannot{true, true, false, true};
} // namespace

// The decision table, row by row: the state before, the event, and what follows.
TEST(CallAudioInterruptionPolicy, DecisionTable)
{
    // A scope is a room together with a fresh id, so two joins of the same room are different
    // scopes.
    const Policy::Scope scope{QStringLiteral("r1"), QUuid::createUuid()};
    struct Step {
        Policy::Event event;
        Policy::Availability availability;
        std::optional<bool> result;
    };
    // The steps of a row run on one policy, so later results depend on earlier ones. After
    // Ended{false} the hold is still owned: capture coming back releases nothing, but a later
    // Ended{true} does. After Ended{true} without capture the release is postponed until capture
    // returns, and is given once.
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"began without capture holds", {{Policy::Began{}, kCannot, true}}},
        {"began with capture does nothing", {{Policy::Began{}, kCan, std::nullopt}}},
        {"began twice holds once", {{Policy::Began{}, kCannot, true}, {Policy::Began{}, kCannot, std::nullopt}}},
        {"ended without owning", {{Policy::Ended{true}, kCan, std::nullopt}}},
        {"ended may resume with capture", {{Policy::Began{}, kCannot, true}, {Policy::Ended{true}, kCan, false}}},
        {"ended may resume without capture, then capture comes back",
         {{Policy::Began{}, kCannot, true}, {Policy::Ended{true}, kCannot, std::nullopt},
          {Policy::AvailabilityChanged{}, kCan, false}, {Policy::AvailabilityChanged{}, kCan, std::nullopt}}},
        {"ended must not resume",
         {{Policy::Began{}, kCannot, true}, {Policy::Ended{false}, kCan, std::nullopt},
          {Policy::AvailabilityChanged{}, kCan, std::nullopt}, {Policy::Ended{true}, kCan, false}}},
        {"a new began forbids the recovery that an ended allowed",
         {{Policy::Began{}, kCannot, true}, {Policy::Ended{true}, kCannot, std::nullopt},
          {Policy::Began{}, kCannot, std::nullopt}, {Policy::AvailabilityChanged{}, kCan, std::nullopt}}},
        {"availability alone never holds", {{Policy::AvailabilityChanged{}, kCannot, std::nullopt}}},
    };
    for (const Case& c : cases) {
        Policy policy;
        // Needed before the first step, since a policy without a scope answers nothing.
        policy.select(scope);
        int i = 0;
        for (const Step& step : c.steps)
            EXPECT_EQ(policy.handle(step.event, scope, step.availability), step.result) << c.what << ", step " << i++;
    }
}

TEST(CallAudioInterruptionPolicy, DecidesOnlyForItsScope)
{
    const Policy::Scope first{QStringLiteral("r1"), QUuid::createUuid()};
    const Policy::Scope rejoined{QStringLiteral("r1"), QUuid::createUuid()};
    Policy policy;
    EXPECT_EQ(policy.handle(Policy::Began{}, first, kCannot), std::nullopt); // no scope yet
    policy.select(first);
    EXPECT_EQ(policy.handle(Policy::Began{}, first, kCannot), true);
    policy.select(first); // the same scope keeps what it owns
    EXPECT_EQ(policy.handle(Policy::Ended{true}, first, kCan), false);
    // Takes a new hold, so that the change of scope below has something to clear.
    EXPECT_EQ(policy.handle(Policy::Began{}, first, kCannot), true);
    policy.select(rejoined); // a new join clears it
    EXPECT_EQ(policy.handle(Policy::Ended{true}, rejoined, kCan), std::nullopt);
    // The earlier scope gets no answer either, although the hold was placed under it.
    EXPECT_EQ(policy.handle(Policy::Ended{true}, first, kCan), std::nullopt);
    policy.select(std::nullopt);
    EXPECT_EQ(policy.scope(), std::nullopt);
}

TEST(CallAudioInterruptionBeginGate, PairsTheOldestNoticeOfEachSide)
{
    const Policy::Scope a{QStringLiteral("a"), QUuid::createUuid()};
    const Policy::Scope b{QStringLiteral("b"), QUuid::createUuid()};
    {
        Policy::BeginGate gate;
        EXPECT_EQ(gate.rtcBegan(a, kCannot), std::nullopt);
        EXPECT_TRUE(gate.awaitingNativeReason());
        // The observation carries the availability from the rtc notice; the native notice brings
        // the scope and the suspended flag.
        EXPECT_EQ(gate.nativeBegan(a, false), (Policy::BeginGate::Observation{a, kCannot}));
        EXPECT_FALSE(gate.awaitingNativeReason());
        // The earlier pair has been used up, so this notice cannot match it and is queued for the
        // next rtc one.
        EXPECT_EQ(gate.nativeBegan(a, false), std::nullopt); // waits for its partner
        EXPECT_EQ(gate.rtcBegan(a, kCan), (Policy::BeginGate::Observation{a, kCan}));
    }
    {
        Policy::BeginGate gate;
        EXPECT_EQ(gate.nativeBegan(a, true), std::nullopt);
        EXPECT_EQ(gate.rtcBegan(a, kCannot), std::nullopt); // a suspended app consumes both
        EXPECT_FALSE(gate.awaitingNativeReason());
        EXPECT_EQ(gate.nativeBegan(std::nullopt, false), std::nullopt);
        EXPECT_EQ(gate.rtcBegan(a, kCannot), std::nullopt);
        // If the pair without a native scope had left its rtc notice behind, this call would have
        // found a partner and returned an observation.
        EXPECT_EQ(gate.nativeBegan(a, false), std::nullopt);
        EXPECT_EQ(gate.rtcBegan(std::nullopt, kCannot), std::nullopt);
    }
    {
        Policy::BeginGate gate;
        gate.rtcBegan(a, kCannot);
        gate.rtcBegan(a, kCan);
        // The native notice for b meets the first rtc notice, for a. The scopes differ, so there
        // is no observation, but both are removed.
        EXPECT_EQ(gate.nativeBegan(b, false), std::nullopt); // the oldest a is consumed
        EXPECT_TRUE(gate.awaitingNativeReason());
        // The remaining notice is the second one, recognisable by kCan, which shows that the queue
        // is served oldest first.
        EXPECT_EQ(gate.nativeBegan(a, false), (Policy::BeginGate::Observation{a, kCan}));
    }
}

} // namespace qelt
