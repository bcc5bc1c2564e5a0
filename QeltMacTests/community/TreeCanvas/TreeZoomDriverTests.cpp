/*
 * Runs a zoom driver against a clock moved by hand, so animations and delayed settles advance only
 * when a test says so. An offset is the scaled content position at the viewport's top left:
 * content × zoom − view point. The tests set the sizes, make a move, and then read the zoom, the
 * offset or the counts of change and settle callbacks.
 */
#include "TreeCanvas/TreeZoomDriver.h"

#include "ManualZoomClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qelt {

namespace {

// The driver takes the clock's address, so the clock is declared first and is destroyed last. The
// callbacks capture this, so a copied fixture would still count into the original.
struct Fixture {
    test::ManualZoomClock clock;
    TreeZoomDriver driver{0.3, 2.5, &clock};
    int changes = 0;
    int settles = 0;
    Fixture()
    {
        driver.onChange = [this] { ++changes; };
        driver.onSettle = [this] { ++settles; };
    }
};

} // namespace

TEST(TreeZoomDriver, ClampsTheOffsetPerAxis)
{
    struct Case {
        double content, view, zoom, offset, expected;
    };
    // With s = content × zoom and v = view, the offset is held within 0 to s − v while s exceeds
    // v, and is otherwise fixed at (s − v) / 2. Content 1000 at 0.3 gives (300 − 400) / 2 = −50.
    const Case cases[] = {
        {1000, 400, 1, -50, 0},     // leading edge
        {1000, 400, 1, 300, 300},   // inside
        {1000, 400, 1, 900, 600},   // trailing edge: s − v
        {1000, 400, 0.3, 0, -50},   // 300 of content in 400: centred
        {1000, 400, 0.3, 500, -50}, // held centred whatever is asked
        {0, 400, 1, 20, -200},      // no content: its origin in the middle
        {400, 400, 1, 5, 0},        // exactly as wide
    };
    for (const Case& c : cases) {
        Fixture f;
        f.driver.setContentSize(QSizeF(c.content, 10));
        f.driver.setViewport(QSizeF(c.view, 10));
        EXPECT_DOUBLE_EQ(f.driver.clampedOffset(QPointF(c.offset, 0), c.zoom).x(), c.expected)
            << c.content << " at " << c.zoom << " in " << c.view << " from " << c.offset;
    }
}

TEST(TreeZoomDriver, ZoomClampsTheScaleAndStillPlacesThePoint)
{
    Fixture f;
    f.driver.setContentSize(QSizeF(2000, 2000));
    f.driver.setViewport(QSizeF(800, 600));
    // The offset has to follow the clamped scale, not the requested 5: 500 × 2.5 − 400 = 850
    // across and 500 × 2.5 − 300 = 950 down.
    f.driver.zoomTo(5, QPointF(500, 500), QPointF(400, 300));
    EXPECT_DOUBLE_EQ(f.driver.zoom(), 2.5);
    EXPECT_EQ(f.driver.offset(), QPointF(500 * 2.5 - 400, 500 * 2.5 - 300));
    f.driver.zoomTo(0.01, QPointF(500, 500), QPointF(400, 300));
    EXPECT_DOUBLE_EQ(f.driver.zoom(), 0.3);
    EXPECT_FALSE(f.driver.isMoving()); // an immediate zoom is no motion
}

TEST(TreeZoomDriver, ViewportChangesKeepTheCentreAndEqualSizesDoNothing)
{
    Fixture f;
    f.driver.setContentSize(QSizeF(3000, 3000));
    f.driver.setViewport(QSizeF(800, 600)); // first size: a re-clamp and one change
    EXPECT_EQ(f.changes, 2);
    f.driver.zoomTo(1, QPointF(1000, 1000), QPointF(400, 300));
    // The offset is (600, 700) before this. The wider view's centre is (500, 300), so keeping
    // content (1000, 1000) there takes an offset of (500, 700).
    f.driver.setViewport(QSizeF(1000, 600));
    EXPECT_EQ(f.driver.contentPoint(QPointF(500, 300)), QPointF(1000, 1000));
    const int before = f.changes;
    f.driver.setViewport(QSizeF(1000, 600));
    f.driver.setContentSize(QSizeF(3000, 3000));
    EXPECT_EQ(f.changes, before);
}

TEST(TreeZoomDriver, FitTargetsTheTighterAxisAndCentresTheRectangle)
{
    Fixture f;
    f.driver.setContentSize(QSizeF(2000, 2000));
    f.driver.setViewport(QSizeF(800, 600));
    f.driver.fit(QRectF(700, 700, 600, 300), 24);
    EXPECT_TRUE(f.driver.isMoving());
    f.clock.advance(1);
    // The margin of 24 comes off both sides: (800 − 48) / 600 ≈ 1.253 across and (600 − 48) / 300
    // = 1.84 down. The larger scale would overflow the width.
    EXPECT_DOUBLE_EQ(f.driver.zoom(), std::min(752.0 / 600, 552.0 / 300));
    const QPointF centre = f.driver.contentPoint(QPointF(400, 300));
    EXPECT_NEAR(centre.x(), 1000, 1e-9);
    EXPECT_NEAR(centre.y(), 850, 1e-9);
    EXPECT_EQ(f.settles, 1);
    EXPECT_FALSE(f.driver.isMoving());

    Fixture empty; // no viewport, or an empty rectangle: nothing
    empty.driver.fit(QRectF(0, 0, 100, 100), 24);
    empty.driver.setViewport(QSizeF(800, 600));
    empty.driver.fit(QRectF(0, 0, 0, 100), 24);
    EXPECT_FALSE(empty.driver.isMoving());
    EXPECT_EQ(empty.clock.pending(), 0);
}

TEST(TreeZoomDriver, AnimationFollowsTheEasedGeometricCurveAndLandsExactly)
{
    Fixture f;
    f.driver.setContentSize(QSizeF(4000, 4000));
    f.driver.setViewport(QSizeF(800, 600));
    f.driver.zoomTo(1, QPointF(2000, 2000), QPointF(400, 300));
    f.driver.animateZoom(2, f.driver.contentPoint(QPointF(400, 300)), QPointF(400, 300));
    int ticks = 0;
    for (; ticks < 100 && f.driver.isAnimating(); ++ticks) {
        f.clock.advance(TreeZoomDriver::tickInterval);
        // The eased progress 1 − (1 − t)³ is the exponent, so halfway in time the zoom is 2^0.875
        // ≈ 1.83. The cap matters at tick 27, where 27 / 120 = 0.225 s is past 0.22.
        const double t = std::min(1.0, (ticks + 1) * TreeZoomDriver::tickInterval / 0.22);
        EXPECT_NEAR(f.driver.zoom(), std::pow(2.0, 1 - std::pow(1 - t, 3)), 1e-9) << "tick " << ticks;
    }
    EXPECT_EQ(ticks, 27); // 0.22 s at 120 Hz
    EXPECT_EQ(f.driver.zoom(), 2.0);
    EXPECT_EQ(f.driver.contentPoint(QPointF(400, 300)), QPointF(2000, 2000));
    EXPECT_EQ(f.settles, 1); // the last tick settles at once
    EXPECT_FALSE(f.driver.isMoving());
}

TEST(TreeZoomDriver, ALateTickStillEndsOnTheTarget)
{
    Fixture f;
    f.driver.setViewport(QSizeF(800, 600));
    f.driver.animateZoom(2.5, QPointF(0, 0), QPointF(400, 300));
    f.clock.advance(0.5); // ticks merged by a busy loop: the time read decides
    EXPECT_EQ(f.driver.zoom(), 2.5);
    EXPECT_FALSE(f.driver.isAnimating());
}

TEST(TreeZoomDriver, PanStopsTheAnimationAndSettlesAfterTheLastStep)
{
    Fixture f;
    f.driver.setContentSize(QSizeF(4000, 4000));
    f.driver.setViewport(QSizeF(800, 600));
    f.driver.animateZoom(2, QPointF(2000, 2000), QPointF(400, 300));
    f.clock.advance(0.05);
    const double partway = f.driver.zoom();
    f.driver.pan(QPointF(10, 0));
    EXPECT_FALSE(f.driver.isAnimating());
    f.clock.advance(0.2);
    EXPECT_EQ(f.driver.zoom(), partway);
    // The first pan's settle is due 0.05 s from here, so without a restarted wait the count would
    // already be 1 at the next check.
    f.driver.pan(QPointF(10, 0)); // postpones the settle
    f.clock.advance(0.2);
    EXPECT_EQ(f.settles, 0);
    f.clock.advance(0.05);
    EXPECT_EQ(f.settles, 1);
    EXPECT_FALSE(f.driver.isMoving());
}

TEST(TreeZoomDriver, ASettleDuringAnAnimationWaitsForItsEnd)
{
    Fixture f;
    f.driver.setViewport(QSizeF(800, 600));
    f.driver.magnify(1.1, QPointF(400, 300)); // a settle due in 0.25 s
    f.clock.advance(0.1);
    f.driver.animateZoom(2, QPointF(0, 0), QPointF(400, 300)); // keeps that settle
    f.clock.advance(0.16);                                     // it comes due mid-animation
    // The animation runs from 0.1 to 0.32 s and the clock stands at 0.26, just past the settle due
    // at 0.25. By 0.36 the two motions together have reported one settle.
    EXPECT_TRUE(f.driver.isMoving());
    EXPECT_EQ(f.settles, 0);
    f.clock.advance(0.1);
    EXPECT_EQ(f.settles, 1);
    EXPECT_FALSE(f.driver.isMoving());
}

TEST(TreeZoomDriver, MagnifyByOneStillMarksMotion)
{
    Fixture f;
    f.driver.setViewport(QSizeF(800, 600));
    const int before = f.changes;
    f.driver.magnify(1, QPointF(10, 10));
    EXPECT_TRUE(f.driver.isMoving());
    EXPECT_EQ(f.changes, before + 1);
    f.clock.advance(TreeZoomDriver::motionSettle);
    EXPECT_EQ(f.settles, 1);
}

TEST(TreeZoomDriver, NothingRunsAfterTheDriverIsGone)
{
    test::ManualZoomClock clock;
    int calls = 0;
    {
        TreeZoomDriver driver(0.3, 2.5, &clock);
        driver.onChange = [&] { ++calls; };
        driver.onSettle = [&] { ++calls; };
        driver.setViewport(QSizeF(100, 100));
        driver.animateZoom(2, QPointF(0, 0), QPointF(50, 50));
        driver.magnify(1.2, QPointF(1, 1));
        // Reset as the block's last statement, so a callback made during destruction would count
        // too.
        calls = 0;
    }
    clock.advance(1);
    EXPECT_EQ(calls, 0);
}

} // namespace qelt
