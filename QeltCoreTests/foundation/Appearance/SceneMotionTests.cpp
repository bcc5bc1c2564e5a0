/*
 * Checks the motion rules of the autumn scene with fixed inputs and times handed in by the tests,
 * so no real clock or sensor is needed. Attitude samples become a smoothed tilt point, and slider
 * values become leaves, layer poses and looping leaf tracks. For the bird, a layout yields perch
 * sites, and a small state machine is fed through update() and advance() with a context, a time
 * and a source of random draws. The order of calls matters there and for the tilt, since both
 * remember the last time they were given.
 */
#include "Appearance/AutumnBirdRules.h"
#include "Appearance/AutumnLeafMotion110.h"
#include "Appearance/AutumnPerchedBird.h"
#include "Appearance/AutumnSceneGeometry.h"
#include "Appearance/RelativeTilt.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>

using namespace qelt;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
using Tilt = RelativeTilt;

// Builds the unit quaternion of a turn by angle about one axis: the axis part is the sine of half
// the angle, and w is its cosine. Any axis but 0, 1 or 2 would leave the axis part zero and break
// the unit length.
Tilt::Sample about(double angle, int axis, double t)
{
    const double s = std::sin(angle / 2);
    Tilt::Quaternion q{axis == 0 ? s : 0, axis == 1 ? s : 0, axis == 2 ? s : 0, std::cos(angle / 2)};
    return {q, t};
}

} // namespace

TEST(RelativeTilt, RejectsBadAndStaleSamples)
{
    Tilt tilt;
    // The first good sample becomes the centre, so it gives zero whatever its attitude is.
    EXPECT_EQ(tilt.update(about(0, 0, 1), Tilt::Orientation::portrait), Tilt::Point::zero());
    // In order: a quaternion of zero length, a NaN component, a negative time, an infinite time, a
    // time equal to the last one and an older time. Each gives no point at all, which differs from
    // the zero point of a re-centring.
    for (const Tilt::Sample& bad : {Tilt::Sample{{0, 0, 0, 0}, 2}, Tilt::Sample{{notANumber, 0, 0, 1}, 2},
                                     Tilt::Sample{{0, 0, 0, 1}, -1}, Tilt::Sample{{0, 0, 0, 1}, infinity},
                                     Tilt::Sample{{0, 0, 0, 1}, 1}, Tilt::Sample{{0, 0, 0, 1}, 0.5}})
        EXPECT_EQ(tilt.update(bad, Tilt::Orientation::portrait), std::nullopt);
    EXPECT_TRUE((Tilt::Sample{{0, 0, 0, 1}, -0.0}).isValid());
    // After a reset the earlier time of 1 is forgotten, so a sample at 0.2 is accepted and becomes
    // the new centre.
    tilt.reset();
    EXPECT_EQ(tilt.update(about(0.3, 0, 0.2), Tilt::Orientation::portrait), Tilt::Point::zero());
}

TEST(RelativeTilt, FollowsTheTurnSmoothedAndRecentres)
{
    Tilt tilt;
    tilt.update(about(0, 0, 1), Tilt::Orientation::landscapeLeft);
    // A turn of pi/12 is half the full travel of pi/6, so the target is 0.5. A gap of 0.05 s moves
    // 0.12 of the way there, which gives 0.06.
    const auto moved = tilt.update(about(std::numbers::pi / 12, 0, 1.05), Tilt::Orientation::landscapeLeft);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->x, 0.5 * 0.12, 1e-9);
    EXPECT_NEAR(moved->y, 0, 1e-12);

    // q and -q are one attitude.
    Tilt other;
    other.update(about(0, 0, 1), Tilt::Orientation::landscapeLeft);
    Tilt::Sample negated = about(std::numbers::pi / 12, 0, 1.05);
    negated.quaternion = {-negated.quaternion.x, -negated.quaternion.y, -negated.quaternion.z, -negated.quaternion.w};
    EXPECT_EQ(other.update(negated, Tilt::Orientation::landscapeLeft), moved);

    // A full-travel turn, a clamped one and one past the limit, after long gaps (alpha 0.2256).
    Tilt full;
    full.update(about(0, 1, 0), Tilt::Orientation::landscapeLeft);
    // The gap used for smoothing is capped at 0.1 s: two steps of 0.05 s leave 0.88 * 0.88 =
    // 0.7744 of the way, hence 0.2256, and a gap of 0.2 s gives no more.
    EXPECT_NEAR(full.update(about(std::numbers::pi / 6, 1, 0.2), Tilt::Orientation::landscapeLeft)->y, 0.2256, 1e-9);
    Tilt clamped;
    clamped.update(about(0, 1, 0), Tilt::Orientation::landscapeLeft);
    // A turn of 1.0 rad is past the full travel of pi/6, about 0.52, so its target is held at 1.
    // At 1.1 rad the turn is over the limit and the tilt takes a new centre.
    EXPECT_NEAR(clamped.update(about(1.0, 1, 0.3), Tilt::Orientation::landscapeLeft)->y, 0.2256, 1e-9);
    EXPECT_EQ(clamped.update(about(1.1, 1, 0.4), Tilt::Orientation::landscapeLeft), Tilt::Point::zero());

    // A gap of exactly 0.5 s still updates; a longer one re-centres.
    Tilt gaps;
    gaps.update(about(0, 0, 0), Tilt::Orientation::portrait);
    EXPECT_NE(gaps.update(about(0.2, 0, 0.5), Tilt::Orientation::portrait), Tilt::Point::zero());
    EXPECT_EQ(gaps.update(about(0.3, 0, 1.0000001), Tilt::Orientation::portrait), Tilt::Point::zero());
    // A new orientation re-centres too.
    EXPECT_NE(gaps.update(about(0.5, 0, 1.05), Tilt::Orientation::portrait), Tilt::Point::zero());
    EXPECT_EQ(gaps.update(about(0.6, 0, 1.1), Tilt::Orientation::upsideDown), Tilt::Point::zero());
}

// A turn about the device's x or y axis lands on the screen axis its orientation names,
// for every orientation in the order the cases list them.
TEST(RelativeTilt, EachOrientationMapsTheTurnOntoItsScreenAxes)
{
    struct Expected {
        Tilt::Point aboutX, aboutY;
    };
    const std::array<Expected, 4> expected{{
        {{0, -0.5}, {0.5, 0}},  // portrait: (ay, -ax)
        {{0.5, 0}, {0, 0.5}},   // landscape left: (ax, ay)
        {{-0.5, 0}, {0, -0.5}}, // landscape right: (-ax, -ay)
        {{0, 0.5}, {-0.5, 0}},  // upside down: (-ay, ax)
    }};
    // The table is matched to the orientations by index, so its rows must keep the order of
    // allCases. This check catches a changed count but not a changed order.
    ASSERT_EQ(allCases<Tilt::Orientation>.size(), expected.size());
    // The time constant is -0.05 / ln(0.88), so a gap of 0.05 s gives an alpha of 0.12.
    const double alpha = 1 - std::exp(-0.05 / 0.3911341726298261);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Tilt::Orientation orientation = allCases<Tilt::Orientation>[i];
        for (const int axis : {0, 1}) {
            Tilt tilt;
            tilt.update(about(0, axis, 1), orientation);
            const std::optional<Tilt::Point> moved = tilt.update(about(std::numbers::pi / 12, axis, 1.05), orientation);
            ASSERT_TRUE(moved) << i;
            const Tilt::Point target = axis == 0 ? expected[i].aboutX : expected[i].aboutY;
            EXPECT_NEAR(moved->x, alpha * target.x, 1e-9) << i << " axis " << axis;
            EXPECT_NEAR(moved->y, alpha * target.y, 1e-9) << i << " axis " << axis;
        }
    }
}

TEST(AutumnScene, SlidersAndLeavesOfAPlane)
{
    EXPECT_EQ(AutumnAppearance::make(150, -5, 40), (AutumnAppearance{100, 0, 40}));
    // The count is density / 14 rounded to the nearest whole, halves up: 6 / 14 = 0.43 gives 0, 7
    // / 14 = 0.5 gives 1, 76 / 14 = 5.43 gives 5 and 77 / 14 = 5.5 gives 6.
    const std::pair<int, int> perPlane[] = {{6, 0}, {7, 1}, {20, 1}, {21, 2}, {70, 5}, {76, 5}, {77, 6}, {91, 7}, {100, 7}};
    for (const auto& [density, leaves] : perPlane)
        EXPECT_EQ((AutumnAppearance{density, 70, 0}).leavesPerPlane(), leaves) << density;
    EXPECT_TRUE(AutumnSceneGeometry::leaves({0, 70, 0}, false).isEmpty());

    const auto dense = AutumnSceneGeometry::leaves({100, 70, 0}, false);
    ASSERT_EQ(dense.size(), 7);
    EXPECT_EQ(dense[5].atlasIndex, 0);
    EXPECT_NEAR(dense[5].x, 0.50, 1e-12);
    EXPECT_NEAR(dense[5].phase, 0.31, 1e-12);
    EXPECT_EQ(dense[6].atlasIndex, 4);
    EXPECT_NEAR(dense[6].x, 0.72, 1e-12);
    EXPECT_NEAR(dense[6].phase, 0.98, 1e-12);

    const auto far = AutumnSceneGeometry::leaves({70, 70, 0}, true);
    ASSERT_EQ(far.size(), 5);
    EXPECT_NEAR(far[0].x, 0.22, 1e-12);
    EXPECT_NEAR(far[0].phase, 0.39, 1e-12);
    EXPECT_NEAR(far[0].duration, 55.5, 1e-12);
    EXPECT_NEAR(far[0].sway, 6.5, 1e-12);
    EXPECT_NEAR(far[0].size, 25.2, 1e-12);

    // The duration runs inversely to the second value: half of 70 makes each fall take twice as
    // long.
    const auto slow = AutumnSceneGeometry::leaves({70, 35, 0}, false);
    const auto normal = AutumnSceneGeometry::leaves({70, 70, 0}, false);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(slow[i].duration, 2 * normal[i].duration, 1e-9);
    // A second value of 0 counts as 1, so the inverse relation never has to divide by zero.
    EXPECT_EQ(AutumnSceneGeometry::leaves({70, 0, 0}, false), AutumnSceneGeometry::leaves({70, 1, 0}, false));
}

TEST(AutumnScene, PosesOfTheLayers)
{
    using G = AutumnSceneGeometry;
    // A zero, negative or NaN size gives an empty pose with a plain identity matrix, without even
    // the perspective term.
    for (const auto& [w, h] : {std::pair{0.0, 100.0}, std::pair{100.0, -1.0}, std::pair{notANumber, 100.0}})
        EXPECT_EQ(G::pose(w, h, 60, 1, 1, G::Depth::landscape), (G::Pose{0, 0, G::identity()}));

    // No tilt at full depth input and full tilt at a strength of 0 must come to the same matrix:
    // identity plus the perspective term at index 11. The centre then projects exactly onto
    // itself.
    for (const G::Pose& flat : {G::pose(800, 600, 60, 0, 0, G::Depth::landscape), G::pose(800, 600, 0, 1, 1, G::Depth::leaves)}) {
        G::Matrix expected = G::identity();
        expected[11] = -1.0 / 1600;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(flat.matrix[std::size_t(i)], expected[std::size_t(i)], 1e-15) << i;
        const G::Point origin = flat.project(0, 0);
        EXPECT_EQ(origin.x, 0);
        EXPECT_EQ(origin.y, 0);
    }
    const G::Pose still = G::pose(800, 600, 0, 1, 1, G::Depth::leaves);
    // Even at a strength of 0 the layer is 12 larger than the view in each direction.
    EXPECT_EQ(still.width, 812);
    EXPECT_EQ(still.height, 612);

    // The strength is held to 100 and each tilt to the range -1 to 1, so 250, 3 and -3 act as 100,
    // 1 and -1.
    EXPECT_EQ(G::pose(800, 600, 250, 3, -3, G::Depth::landscape), G::pose(800, 600, 100, 1, -1, G::Depth::landscape));
    const G::Pose land = G::pose(800, 600, 100, 1, 1, G::Depth::landscape);
    const G::Pose near = G::pose(800, 600, 100, 1, 1, G::Depth::leaves);
    const G::Pose far = G::pose(800, 600, 100, 1, 1, G::Depth::farLeaves);
    // The sideways shift at full strength and tilt is 24 for the landscape, 0.3 * 24 = 7.2 for the
    // near leaves and half of that, 3.6, for the far ones.
    EXPECT_NEAR(land.matrix[12], 24, 1e-12);
    EXPECT_NEAR(near.matrix[12], 0.3 * land.matrix[12], 1e-12);
    EXPECT_NEAR(far.matrix[12], 0.5 * near.matrix[12], 1e-12);
    // The turn and zoom shrink with depth just as the shift does.
    EXPECT_NEAR(far.matrix[5] - 1, 0.5 * (near.matrix[5] - 1), 1e-4);
    // The tolerance is looser than for the shift because the sine and cosine of a turn are not
    // exactly proportional to its angle.
    EXPECT_NEAR(far.matrix[2], 0.5 * near.matrix[2], 2e-5);
    // The layer that moves furthest is also made the widest.
    EXPECT_GT(land.width, near.width);
}

TEST(AutumnLeafMotion, OneFormulaForTheTrackAndSingleMoments)
{
    const auto leaves = AutumnSceneGeometry::leaves({70, 70, 0}, false);
    const auto& leaf0 = leaves[0];
    EXPECT_EQ(leaf0.size, 36);
    const auto track = AutumnLeafMotion110::track(leaf0, false, 400, 800);
    ASSERT_EQ(track.frames.size(), 49);
    EXPECT_EQ(track.duration, leaf0.duration);
    EXPECT_GE(track.distance, 0.08);
    EXPECT_LE(track.distance, 0.46);
    // Exact equality is wanted here: 49 frames span 48 equal steps, and a moment computed alone at
    // i / 48 must not differ at all from the stored frame.
    for (int i = 0; i <= 48; ++i)
        ASSERT_EQ(AutumnLeafMotion110::frame(leaf0, false, 400, 800, i / 48.0), track.frames[i]) << i;
    const auto& first = track.frames.front();
    const auto& last = track.frames.back();
    // The leaf starts and ends twice its size outside the view: 2 * 36 = 72 above the top and 72
    // below the bottom of 800.
    EXPECT_DOUBLE_EQ(first.y, -72);
    EXPECT_NEAR(last.y, 800 + 72, 1e-9);
    // Apart from y, the last frame matches the first, so the track can repeat without a visible
    // jump.
    EXPECT_NEAR(first.x, last.x, 1e-9);
    EXPECT_NEAR(first.shade, last.shade, 1e-9);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(first.matrix[std::size_t(i)], last.matrix[std::size_t(i)], 1e-9) << i;
    // Progress outside 0 to 1 is held at the nearer end, and NaN counts as 0.
    EXPECT_EQ(AutumnLeafMotion110::frame(leaf0, false, 400, 800, -1), first);
    EXPECT_EQ(AutumnLeafMotion110::frame(leaf0, false, 400, 800, 2), last);
    EXPECT_EQ(AutumnLeafMotion110::frame(leaf0, false, 400, 800, notANumber), first);

    // A bad size counts as zero: only the sway moves the leaf sideways, y runs -m ... m.
    const auto flat = AutumnLeafMotion110::track(leaf0, false, -5, infinity);
    EXPECT_NEAR(flat.frames.back().y, 72, 1e-9);
    for (const auto& f : flat.frames)
        ASSERT_LE(std::abs(f.x), std::abs(leaf0.sway) * 1.35 + 1e-9);
    const auto farTrack = AutumnLeafMotion110::track(leaf0, true, 400, 800);
    // The range of the far leaves starts above the 0.46 where the near range ends, so the two
    // planes cannot share a distance.
    EXPECT_GE(farTrack.distance, 0.58);
    EXPECT_LE(farTrack.distance, 0.92);
}

namespace {

using Rules = AutumnBirdRules;

// Every value but the probability is NaN, so each takes its built-in default. The bird tests build
// their times on these, such as a wait of 12, a retry of 60 and a cooldown of 90.
Rules::Configuration fallbacks(double probability)
{
    return Rules::Configuration::make(notANumber, probability, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber);
}

// One bubble with its top at y = 300 in a large clipping area. The two parameters bound the free
// stretch of its top edge and do not alter the bubble's own frame.
Rules::Layout oneBubble(double edgeLeft = 100, double edgeRight = 300)
{
    return Rules::Layout{{0, 0, 1000, 1000}, {Rules::Bubble{QStringLiteral("m1"), {100, 300, 200, 40}, {{edgeLeft, edgeRight}}}}, {}};
}

Rules::Context eligibleChat(const char* chat = "c1")
{
    Rules::Context context = Rules::Context::forChat(QString::fromLatin1(chat));
    context.autumnSelected = true;
    context.applicationActive = true;
    context.chatVisible = true;
    return context;
}

} // namespace

TEST(AutumnBirdRules, ConfigurationAndRectangles)
{
    // Values that are not finite and above zero fall back to their defaults. The probability is
    // held to 0 to 1 instead, and as NaN it becomes 0, so bad input means no bird.
    const Rules::Configuration c = Rules::Configuration::make(-1, 1.7, infinity, 0, notANumber, -4, 0, 0, 0, 0, 0);
    EXPECT_EQ(c.idleDelay, 12);
    EXPECT_EQ(c.probability, 1);
    EXPECT_EQ(c.retryDelay, 60);
    EXPECT_EQ(c.minimumCooldown, 90);
    EXPECT_EQ(c.takeoffDuration, 0.8);
    EXPECT_EQ(c.flightY, 42);
    EXPECT_EQ(fallbacks(-0.2).probability, 0);
    EXPECT_EQ(fallbacks(notANumber).probability, 0);

    const Rules::Rect r{0, 0, 10, 10};
    EXPECT_TRUE(r.contains(r));
    EXPECT_TRUE(r.contains({2, 2, 8, 8}));
    EXPECT_FALSE(r.contains({2, 2, 9, 8}));
    // A rectangle without width is not contained anywhere, and below, two rectangles that merely
    // touch do not intersect.
    EXPECT_FALSE(r.contains({2, 2, 0, 8}));
    EXPECT_FALSE(r.intersects({10, 0, 5, 5}));
    EXPECT_TRUE(r.intersects({9.5, 0, 5, 5}));
}

TEST(AutumnBirdRules, PerchSitesOnFreeTopEdges)
{
    const auto config = fallbacks(0.08);
    const auto sites = Rules::sites(oneBubble(), config);
    ASSERT_EQ(sites.size(), 2);
    // The bird is 30 by 24, stands on the edge at 300 (276 + 24) and keeps 2 from its end. Arrival
    // and departure lie 36 to either side and 42 higher. The corridor encloses all three frames: x
    // from 66 to 168, y from 234 to 300.
    EXPECT_EQ(sites[0].perchedFrame, (Rules::Rect{102, 276, 30, 24}));
    EXPECT_EQ(sites[0].arrivalFrame, (Rules::Rect{66, 234, 30, 24}));
    EXPECT_EQ(sites[0].departureFrame, (Rules::Rect{138, 234, 30, 24}));
    EXPECT_EQ(sites[0].corridor, (Rules::Rect{66, 234, 102, 66}));
    EXPECT_EQ(sites[1].perchedFrame.x, 268);

    // The bird needs 30 + 2 * 2 = 34 of free edge. At exactly 34 both ends give x = 102, and the
    // two equal sites count once.
    EXPECT_TRUE(Rules::sites(oneBubble(100, 133), config).isEmpty());
    EXPECT_EQ(Rules::sites(oneBubble(100, 134), config).size(), 1);

    // The whole corridor has to be inside the clipping area. The left one starts at 66, before 80,
    // and is dropped, while the right one runs from 232 to 334 and stays.
    Rules::Layout clipped = oneBubble();
    clipped.clipping = {80, 0, 920, 1000};
    const auto right = Rules::sites(clipped, config);
    ASSERT_EQ(right.size(), 1);
    EXPECT_EQ(right[0].perchedFrame.x, 268);

    Rules::Layout overlap = oneBubble();
    // The left corridor ends at x = 168. An exclusion from 167.5 cuts into it, while one from 168
    // only touches it and blocks nothing.
    overlap.exclusions = {{167.5, 250, 10, 10}};
    EXPECT_EQ(Rules::sites(overlap, config).size(), 1);
    overlap.exclusions = {{168, 250, 10, 10}};
    EXPECT_EQ(Rules::sites(overlap, config).size(), 2);
    Rules::Layout above = oneBubble();
    // A bubble blocks sites even with no free edge of its own: this one reaches down to 240, and
    // both corridors start at 234.
    above.bubbles.append(Rules::Bubble{QStringLiteral("m0"), {100, 200, 200, 40}, {}});
    EXPECT_TRUE(Rules::sites(above, config).isEmpty());

    Rules::Layout noId = oneBubble();
    noId.bubbles[0].id.clear();
    EXPECT_TRUE(Rules::sites(noId, config).isEmpty());
    Rules::Layout high = oneBubble();
    high.clipping = {0, 310, 1000, 1000};
    EXPECT_TRUE(Rules::sites(high, config).isEmpty());
    EXPECT_TRUE(Rules::sites(Rules::Layout{}, config).isEmpty());
}

TEST(AutumnPerchedBird, WaitsLandsSitsAndLeaves)
{
    AutumnPerchedBird bird(fallbacks(1));
    const auto layout = Rules::Layout{{0, 0, 1000, 1000},
                                      {Rules::Bubble{QStringLiteral("a"), {100, 300, 200, 40}, {{100, 300}}},
                                       Rules::Bubble{QStringLiteral("b"), {100, 500, 200, 40}, {{100, 300}}}},
                                      {}};
    // The first draw is weighed against the probability and the second picks the site. There are
    // just two values, so a third draw would read from an empty queue.
    std::deque<double> draws{0.0, 0.5};
    int calls = 0;
    const auto random = [&] {
        ++calls;
        const double r = draws.front();
        draws.pop_front();
        return r;
    };
    bird.update(eligibleChat(), layout, 88);
    EXPECT_EQ(bird.phase(), AutumnPerchedBird::Phase::waiting);
    EXPECT_EQ(bird.nextDeadline(), 100);
    // Before the deadline no random value may be drawn, or the later draws would shift.
    bird.advance(eligibleChat(), layout, 99, random);
    EXPECT_EQ(calls, 0);
    bird.advance(eligibleChat(), layout, 100, random);
    ASSERT_EQ(bird.phase(), AutumnPerchedBird::Phase::landing);
    EXPECT_EQ(calls, 2);
    // Second draw 0.5 of four sites: the third.
    EXPECT_EQ(bird.site()->bubbleID, QStringLiteral("b"));
    EXPECT_EQ(bird.site()->perchedFrame.x, 102);
    EXPECT_EQ(bird.lastSpawn(), 100);
    bird.advance(eligibleChat(), layout, 101, random);
    EXPECT_EQ(bird.phase(), AutumnPerchedBird::Phase::perched);
    bird.advance(eligibleChat(), layout, 105, random);
    EXPECT_EQ(bird.phase(), AutumnPerchedBird::Phase::takingOff);
    bird.advance(eligibleChat(), layout, 105.8, random);
    EXPECT_EQ(bird.phase(), AutumnPerchedBird::Phase::waiting);
    // The next visit waits for the cooldown counted from the landing, 100 + 90 = 190, which is
    // later than a fresh idle wait from 105.8.
    EXPECT_EQ(bird.nextDeadline(), 190);
    // A clock that goes back counts as the last one.
    bird.update(eligibleChat(), layout, 3);
    EXPECT_EQ(bird.nextDeadline(), 190);
}

TEST(AutumnPerchedBird, ContextChangesSendItOffOrRestartTheWait)
{
    const auto layout = oneBubble();
    AutumnPerchedBird never(fallbacks(0));
    never.update(eligibleChat(), layout, 0);
    int calls = 0;
    // A draw of 0.0 must still fail against a probability of 0, so the comparison has to be
    // strict. No site is picked after that, hence one draw, and the retry is due at 12 + 60 = 72.
    never.advance(eligibleChat(), layout, 12, [&] { ++calls; return 0.0; });
    EXPECT_EQ(never.phase(), AutumnPerchedBird::Phase::waiting);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(never.nextDeadline(), 72);

    // An update with the same context keeps the deadline, while another chat starts the wait again
    // from its own time.
    never.update(eligibleChat(), layout, 20);
    EXPECT_EQ(never.nextDeadline(), 72);
    never.update(eligibleChat("c2"), layout, 30);
    EXPECT_EQ(never.phase(), AutumnPerchedBird::Phase::waiting);
    EXPECT_EQ(never.phaseStartedAt(), 30);

    // Gives a bird that took the first site at 12 and has been perched since 13, so the cases
    // below go on from 14.
    const auto landed = [&] {
        AutumnPerchedBird bird(fallbacks(1));
        bird.update(eligibleChat(), layout, 0);
        bird.advance(eligibleChat(), layout, 12, [] { return 0.0; });
        bird.advance(eligibleChat(), layout, 13, [] { return 0.0; });
        return bird;
    };
    AutumnPerchedBird reduced = landed();
    ASSERT_EQ(reduced.phase(), AutumnPerchedBird::Phase::perched);
    Rules::Context still = eligibleChat();
    still.reducedMotion = true;
    // Reduced motion removes the bird at once, with no take-off, since the flight itself would be
    // motion.
    reduced.update(still, layout, 14);
    EXPECT_EQ(reduced.phase(), AutumnPerchedBird::Phase::inactive);

    AutumnPerchedBird busy = landed();
    Rules::Context interacting = eligibleChat();
    interacting.interacting = true;
    busy.update(interacting, layout, 14);
    EXPECT_EQ(busy.phase(), AutumnPerchedBird::Phase::takingOff);
    // After the 0.8 of the take-off the bird becomes inactive and not waiting, because the context
    // is still not eligible.
    busy.advance(interacting, layout, 14.8, [] { return 0.0; });
    EXPECT_EQ(busy.phase(), AutumnPerchedBird::Phase::inactive);

    AutumnPerchedBird moved = landed();
    // A free edge of 20 is too short for the bird, so its site is gone from the layout. The bird
    // still keeps the old site while it takes off.
    moved.update(eligibleChat(), oneBubble(100, 120), 14);
    EXPECT_EQ(moved.phase(), AutumnPerchedBird::Phase::takingOff);
    EXPECT_EQ(moved.site()->bubbleID, QStringLiteral("m1"));
    AutumnPerchedBird ignored = landed();
    ignored.update(eligibleChat(), layout, notANumber);
    EXPECT_EQ(ignored.phase(), AutumnPerchedBird::Phase::perched);
}
