/*
 * Checks the motion rules of the interface: how long each kind of transition lasts and when it
 * runs at all. A policy of four flags decides first, and one wrong flag brings durations to 0 and
 * the press scale to 1. With an enabled policy, a transition still needs a real change after the
 * first appearance.
 */
#include "Presentation/UIMotion065.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace qelt {

namespace {

using Transition = UIMotion065::Transition;
using Policy = UIMotion065::Policy;

// The one combination that allows motion: the third flag has to be true and the others false.
constexpr Policy enabledPolicy{false, false, true, false};

// Kept by hand: a new transition has to be added here, or the loops below will not cover it.
const Transition allTransitions[] = {Transition::color, Transition::crossfade, Transition::appearance,
                                     Transition::navigation, Transition::press};

} // namespace

TEST(UIMotion065, TransitionDurationsMatchTheConstants)
{
    EXPECT_EQ(UIMotion065::colorDuration, 0.2);
    EXPECT_EQ(UIMotion065::crossfadeDuration, 0.16);
    EXPECT_EQ(UIMotion065::appearanceDuration, 0.22);
    EXPECT_EQ(UIMotion065::navigationDuration, 0.25);
    EXPECT_EQ(UIMotion065::pressDuration, 0.12);
    EXPECT_EQ(UIMotion065::pressedScale, 1.035);
    // Exact comparison works because the durations are plain constants, with no arithmetic to
    // round them.
    EXPECT_EQ(duration(Transition::color), 0.2);
    EXPECT_EQ(duration(Transition::crossfade), 0.16);
    EXPECT_EQ(duration(Transition::appearance), 0.22);
    EXPECT_EQ(duration(Transition::navigation), 0.25);
    EXPECT_EQ(duration(Transition::press), 0.12);
    const std::unordered_set<Transition> distinct(std::begin(allTransitions), std::end(allTransitions));
    EXPECT_EQ(distinct.size(), 5u);
}

TEST(UIMotion065, AnyOneFlagSwitchesEveryAnimationOff)
{
    // The first four rows each differ from enabledPolicy in a single flag, so each flag is shown
    // to be enough by itself. The last row gets all four wrong.
    const Policy policies[] = {
        {true, false, true, false},
        {false, true, true, false},
        {false, false, false, false},
        {false, false, true, true},
        {true, true, false, true},
    };
    for (const Policy& policy : policies) {
        EXPECT_FALSE(policy.enabled());
        for (const Transition kind : allTransitions) {
            // Changed and not initial is the one case that would animate, so the zero can only
            // come from the policy.
            const auto decision = policy.transition(kind, true, false);
            EXPECT_EQ(decision.duration, 0);
            EXPECT_FALSE(decision.animated());
        }
        EXPECT_EQ(policy.duration(0.3), 0);
        // Switched off means the natural size, 1.0; a scale of 0 would make the control vanish.
        EXPECT_EQ(policy.pressScale(true), 1.0);
    }
    EXPECT_TRUE(enabledPolicy.enabled());
}

TEST(UIMotion065, TransitionAnimatesOnlyAChangeAfterTheFirstAppearance)
{
    struct Case {
        bool changed;
        bool initial;
        double expected;
    };
    // Only the first row animates. A first appearance gets 0 even when something changed, and so
    // does an update that changed nothing.
    const Case cases[] = {
        {true, false, 0.25},
        {true, true, 0},
        {false, false, 0},
        {false, true, 0},
    };
    for (const Case& c : cases) {
        const auto decision = enabledPolicy.transition(Transition::navigation, c.changed, c.initial);
        EXPECT_EQ(decision, UIMotion065::Decision{c.expected}) << c.changed << c.initial;
        EXPECT_EQ(decision.animated(), c.expected > 0);
    }
    for (const Transition kind : allTransitions)
        EXPECT_EQ(enabledPolicy.transition(kind, true, false).duration, duration(kind));
}

TEST(UIMotion065, DurationPassesOnlyFinitePositiveBases)
{
    struct Case {
        double base;
        double expected;
    };
    // Infinities and NaN become 0 and so cannot reach an animation. The smallest positive double
    // passes unchanged, so there is no lower threshold beyond being above 0.
    const Case cases[] = {
        {0.3, 0.3},
        {0, 0},
        {-0.0, 0},
        {-1, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(enabledPolicy.duration(c.base), c.expected) << c.base;
}

TEST(UIMotion065, PressScaleGrowsOnlyAPressedControlOnAnEnabledPolicy)
{
    EXPECT_EQ(enabledPolicy.pressScale(true), 1.035);
    EXPECT_EQ(enabledPolicy.pressScale(false), 1.0);
    // Pressed, but with the second flag set, so the policy outweighs the press.
    EXPECT_EQ((Policy{false, true, true, false}).pressScale(true), 1.0);
}

TEST(UIMotion065, PoliciesCompareByAllFlags)
{
    Policy policy = enabledPolicy;
    EXPECT_EQ(policy, enabledPolicy);
    // Changing one flag in a copy is enough to break equality and to switch the policy off.
    policy.disabled = true;
    EXPECT_NE(policy, enabledPolicy);
    EXPECT_FALSE(policy.enabled());
}

} // namespace qelt
