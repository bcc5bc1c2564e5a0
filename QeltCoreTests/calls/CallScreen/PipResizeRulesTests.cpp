/*
 * Checks the rules that place, move and resize a small floating window inside an area with a
 * margin of 12. A State holds a width and two fractions of the free travel, a Frame holds points;
 * frame() turns the first into the second within limits and state() goes back without limits.
 * Moving and resizing start from a Frame and return a new one, so nothing is shared between calls.
 * Most expectations use the 400 by 800 area below.
 */
#include "CallScreen/PipResizeRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qelt;
using Pip = PipResizeRules;

namespace {

const Pip::Area tall{400, 800};

void expectFrame(const Pip::Frame& actual, double x, double y, double width)
{
    EXPECT_NEAR(actual.x, x, 1e-9);
    EXPECT_NEAR(actual.y, y, 1e-9);
    EXPECT_NEAR(actual.width, width, 1e-9);
}

} // namespace

TEST(PipResizeRules, AreaTurnsNegativeAndNaNIntoZero)
{
    // The constructor does the cleaning, so a negative or NaN size becomes 0 before the limits are
    // worked out from it.
    const Pip::Area area(-5, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(area.width, 0);
    EXPECT_EQ(area.height, 0);
    EXPECT_EQ(Pip::maximum(area), 0);
    EXPECT_EQ(Pip::frame(Pip::State(), area).width, 0);
}

TEST(PipResizeRules, MaximumFollowsTheTighterSide)
{
    struct Row {
        double width, height, expected;
    };
    // Both margins come off a side first: 100 - 24 = 76, and 160 - 24 = 136 high allows 96 wide. A
    // side below 24 leaves nothing, and the result is 0 rather than negative.
    const Row rows[] = {
        {400, 800, 240},
        {100, 800, 76},
        {800, 160, (160 - 24) * Pip::ratio},
        {23, 800, 0},
        {800, 20, 0},
    };
    for (const auto& row : rows)
        EXPECT_NEAR(Pip::maximum({row.width, row.height}), row.expected, 1e-9) << row.width << "x" << row.height;
}

TEST(PipResizeRules, FrameOfAStateClampsWidthAndPlace)
{
    const Pip::Frame initial = Pip::frame(Pip::State(), tall);
    // The default state is 96 wide at the top right: the travel across is 400 - 24 - 96 = 280, so
    // x is 12 + 280 = 292.
    expectFrame(initial, 292, 12, 96);
    EXPECT_NEAR(initial.height(), 136, 1e-9);

    expectFrame(Pip::frame({96, 1.7, -0.4}, tall), 292, 12, 96);
    // Width is limited before the place is computed: 500 becomes 240, whose height is 340, and the
    // bottom position follows from that height.
    expectFrame(Pip::frame({500, 0, 1}, tall), 12, 800 - 12 - 340, 240);
    expectFrame(Pip::frame({10, 0, 0}, tall), 12, 12, 96);

    // Too narrow for 96: the window is narrower and centred across.
    const Pip::Frame narrow = Pip::frame({96, 1, 0}, {100, 800});
    EXPECT_NEAR(narrow.width, 76, 1e-9);
    // At width 76 the free travel is 0, so the horizontal fraction has no effect.
    EXPECT_NEAR(narrow.x, 12, 1e-9);
}

TEST(PipResizeRules, StateOfAFrameRoundTripsAndIsNotClamped)
{
    const Pip::State placed{150, 0.25, 0.75};
    const Pip::State back = Pip::state(Pip::frame(placed, tall), tall);
    EXPECT_NEAR(back.width, 150, 1e-9);
    EXPECT_NEAR(back.horizontal, 0.25, 1e-9);
    EXPECT_NEAR(back.vertical, 0.75, 1e-9);

    const Pip::State outside = Pip::state({-200, 12, 96}, tall);
    // The frame lies left of the margin, so its fraction is negative; frame() is what brings such
    // a value back into range.
    EXPECT_LT(outside.horizontal, 0);
}

TEST(PipResizeRules, MoveSnapsToTheNearerCornerOnlyWhenAsked)
{
    const Pip::Frame topRight = Pip::frame(Pip::State(), tall);
    // Travel across is 280 points; 150 to the left passes the middle.
    expectFrame(Pip::moved(topRight, -150, 0, tall, true), 12, 12, 96);
    // The middle of the travel is x = 152. Moving by -130 ends at 162 and returns to the right,
    // while -150 ends at 142 and goes left.
    expectFrame(Pip::moved(topRight, -130, 0, tall, true), 292, 12, 96);
    expectFrame(Pip::moved(topRight, -150, 300, tall, false), 142, 312, 96);
    // Dropped beyond the edge it stays inside the margins.
    expectFrame(Pip::moved(topRight, 500, -500, tall, false), 292, 12, 96);
}

TEST(PipResizeRules, ResizeKeepsTheOppositeCorner)
{
    const Pip::Frame start{200, 100, 120};
    const double diagonal = 1 + 1 / (Pip::ratio * Pip::ratio);
    EXPECT_NEAR(diagonal, 3.006944444444444, 1e-12);

    const Pip::Frame grown = Pip::resized(start, Pip::Handle::bottomLeft, -10, 10, tall);
    // The drag is projected onto the window's diagonal, so the proportions hold. Ten points left
    // and ten down give (10 * 17 / 12 + 10) / 3.0069, about 8.04 points of extra width.
    EXPECT_NEAR(grown.width - start.width, (10 / Pip::ratio + 10) / diagonal, 1e-9);
    EXPECT_NEAR(grown.width - start.width, 8.0, 0.05);
    EXPECT_NEAR(grown.x + grown.width, start.x + start.width, 1e-9);
    EXPECT_NEAR(grown.y, start.y, 1e-9);

    const Pip::Frame shrunk = Pip::resized(start, Pip::Handle::bottomLeft, 300, -300, tall);
    EXPECT_NEAR(shrunk.width, 96, 1e-9);

    const Pip::Frame up = Pip::resized(start, Pip::Handle::topRight, 20, -20, tall);
    EXPECT_GT(up.width, start.width);
    EXPECT_NEAR(up.x, start.x, 1e-9);
    // With the top right handle the fixed corner is the bottom left, so y moves up as the height
    // grows.
    EXPECT_NEAR(up.y + up.height(), start.y + start.height(), 1e-9);
}

TEST(PipResizeRules, ResizeStopsAtTheMarginsAndTheLargestWidth)
{
    // The left edge may reach the left margin only.
    const Pip::Frame nearLeft{40, 12, 100};
    const Pip::Frame toLeft = Pip::resized(nearLeft, Pip::Handle::bottomLeft, -400, 400, tall);
    EXPECT_NEAR(toLeft.x, 12, 1e-9);
    // The right edge is held at 140, which leaves 140 - 12 = 128 as the widest window.
    EXPECT_NEAR(toLeft.width, 128, 1e-9);

    // The top edge may reach the top margin only.
    const Pip::Frame low{100, 600, 100};
    const Pip::Frame toTop = Pip::resized(low, Pip::Handle::topRight, 400, -400, tall);
    // There is room above and to the right for more than this, so the largest width for the area
    // decides.
    EXPECT_NEAR(toTop.width, 240, 1e-9);
    const Pip::Frame nearTop{100, 40, 96};
    const Pip::Frame capped = Pip::resized(nearTop, Pip::Handle::topRight, 400, -400, tall);
    // The bottom is held at 40 + 136 = 176, so the top margin allows a height of 164 and a width
    // of about 115.8, well under 240.
    EXPECT_NEAR(capped.y, 12, 1e-9);
    EXPECT_NEAR(capped.y + capped.height(), nearTop.y + nearTop.height(), 1e-9);

    // No room at all: width 0, never negative.
    EXPECT_EQ(Pip::resized({0, 0, 96}, Pip::Handle::bottomLeft, 5, 5, {20, 20}).width, 0);
}
