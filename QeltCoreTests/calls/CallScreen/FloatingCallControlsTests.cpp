/*
 * Checks the floating call button and its controls: which actions are enabled, where the button,
 * menu and wheel petals are placed, and when the menu opens or closes. Positions are stored as
 * fractions of the free travel inside the safe area, and the geometry types turn them into
 * rectangles, so a stored place still fits after the area changes size. The lifecycle holds state
 * between calls: update() has to report a visible floating call before longPress() can open the
 * menu.
 */
#include "CallScreen/CallWheelGeometry.h"
#include "CallScreen/FloatingCallControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qelt;

namespace {

using Action = FloatingCallActions::Action;
// Stands for a stored position that cannot be used; the geometry has to replace it instead of
// passing it on into rectangles.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
const QRectF tall(0, 0, 400, 800);

// The tolerance is needed because the positions come from fractions and an irrational wheel
// radius.
void expectRect(const QRectF& actual, double x, double y, double w, double h)
{
    EXPECT_NEAR(actual.x(), x, 1e-9);
    EXPECT_NEAR(actual.y(), y, 1e-9);
    EXPECT_NEAR(actual.width(), w, 1e-9);
    EXPECT_NEAR(actual.height(), h, 1e-9);
}

} // namespace

TEST(FloatingCallActions, EnabledFollowsHoldBusyAndEnding)
{
    struct Row {
        const char* name;
        FloatingCallActions actions;
        bool microphone, route, hold, end;
    };
    // The flags that change between rows are, by position: first shown, second own hold, third
    // held by peer, fifth busy, sixth ending, seventh connected. Own hold switches off microphone
    // and route but keeps hold usable without a connection, so the user can resume. Busy leaves
    // just the end button.
    const Row rows[] = {
        {"connected", FloatingCallActions::make(true, false, false, false, false, false, true), true, true, true, true},
        {"hidden", FloatingCallActions::make(false, false, false, false, false, false, true), false, false, false,
         false},
        {"ending", FloatingCallActions::make(true, false, false, false, false, true, true), false, false, false,
         false},
        {"busy", FloatingCallActions::make(true, false, false, false, true, false, true), false, false, false, true},
        {"own hold, not connected", FloatingCallActions::make(true, true, false, false, false, false, false), false,
         false, true, true},
        {"connecting", FloatingCallActions::make(true, false, false, false, false, false, false), true, true, false,
         true},
        {"held by peer", FloatingCallActions::make(true, false, true, false, false, false, true), true, true, true,
         true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.actions.enabled(Action::microphone), row.microphone) << row.name;
        EXPECT_EQ(row.actions.enabled(Action::route), row.route) << row.name;
        EXPECT_EQ(row.actions.enabled(Action::hold), row.hold) << row.name;
        EXPECT_EQ(row.actions.enabled(Action::end), row.end) << row.name;
    }
    EXPECT_TRUE(FloatingCallActions::make(true, false, true, false, false, false, true).held);
    EXPECT_FALSE(FloatingCallActions::make(true, false, false, false, false, false, true).held);
}

TEST(FloatingCallGeometry, ButtonAndMenuStayInsideTheSafeArea)
{
    const FloatingCallGeometry geometry(tall, notANumber, 2);
    // The button can travel 400 - 76 = 324 across and 724 down. An unusable x becomes 0.8, so 0.8
    // * 324 = 259.2, and y = 2 is cut to 1. The menu sits left of the button at 259.2 - 112;
    // centred on it the top would be 706, so it is moved up to 688 to end at 800.
    expectRect(geometry.button, 259.2, 724, 76, 76);
    expectRect(geometry.menu, 147.2, 688, 112, 112);

    // On the left half the menu opens to the right of the button.
    const FloatingCallGeometry leftSide(QRectF(10, 20, 400, 800), 0, -3);
    // Both fractions end at 0, so the button takes the corner of the area at 10, 20 and not the
    // origin.
    expectRect(leftSide.button, 10, 20, 76, 76);
    expectRect(leftSide.menu, 86, 20, 112, 112);

    // An area narrower than the button or menu shrinks both to its width instead of letting them
    // stick out.
    const FloatingCallGeometry narrow(QRectF(0, 0, 50, 800), 0.5, 0.5);
    EXPECT_EQ(narrow.button.width(), 50);
    EXPECT_EQ(narrow.menu.width(), 50);
    EXPECT_GE(narrow.menu.left(), 0);
    EXPECT_LE(narrow.menu.right(), 50);
}

TEST(FloatingCallGeometry, DragMovesFractionsAndSnapsToASide)
{
    const FloatingCallGeometry geometry(tall, 0.5, 0.5);
    // A drag is divided by the free travel: 162 / 324 adds 0.5 and -181 / 724 takes off 0.25.
    // Larger drags stop at 0 and 1.
    const QPointF moved = geometry.dragged({0.5, 0.5}, {162, -181});
    EXPECT_NEAR(moved.x(), 1.0, 1e-9);
    EXPECT_NEAR(moved.y(), 0.25, 1e-9);
    EXPECT_EQ(geometry.dragged({0.5, 0.5}, {-1000, 5000}), QPointF(0, 1));

    // The button fills the width, so the horizontal travel is 0. There is nothing to divide by,
    // and x has to become 0 rather than infinity or not a number.
    const FloatingCallGeometry tight(QRectF(0, 0, 76, 800), 0.5, 0.5);
    EXPECT_EQ(tight.dragged({0.5, 0.5}, {40, 0}).x(), 0);

    EXPECT_EQ(FloatingCallGeometry::snappedX(0.49), 0);
    // The exact middle goes to the right side.
    EXPECT_EQ(FloatingCallGeometry::snappedX(0.5), 1);
}

TEST(FloatingCallLifecycle, MenuOpensOnlyWhenFloatingAndClosesOnAnyChange)
{
    const QRectF safe(0, 0, 400, 800);
    const std::optional<QString> room = QStringLiteral("r1");

    FloatingCallLifecycle banner;
    // In banner style a long press has no effect, even though the call is visible.
    banner.update(room, CallReturnStyle::banner, true, safe);
    banner.longPress();
    EXPECT_FALSE(banner.expanded);

    struct Row {
        const char* name;
        std::optional<QString> room;
        CallReturnStyle style;
        bool visible;
        QRectF safe;
        bool expanded;
    };
    const Row rows[] = {
        {"same values", room, CallReturnStyle::floating, true, safe, true},
        {"other room", QStringLiteral("r2"), CallReturnStyle::floating, true, safe, false},
        {"room gone", std::nullopt, CallReturnStyle::floating, true, safe, false},
        {"style", room, CallReturnStyle::banner, true, safe, false},
        {"hidden", room, CallReturnStyle::floating, false, safe, false},
        {"safe area", room, CallReturnStyle::floating, true, QRectF(0, 0, 400, 700), false},
    };
    for (const auto& row : rows) {
        FloatingCallLifecycle life;
        // Each row first opens the menu with the same base values, then sends one update that
        // differs in a single value. Repeating identical values must keep the menu open, as
        // updates may arrive without a change.
        life.update(room, CallReturnStyle::floating, true, safe);
        life.longPress();
        ASSERT_TRUE(life.expanded);
        life.update(row.room, row.style, row.visible, row.safe);
        EXPECT_EQ(life.expanded, row.expanded) << row.name;
        // The new room is stored even when the update closes the menu, so the next update is
        // compared with the current call.
        EXPECT_EQ(life.room, row.room) << row.name;
    }

    FloatingCallLifecycle life;
    life.update(room, CallReturnStyle::floating, true, safe);
    life.longPress();
    // A long press toggles: the second one closes the menu and the third opens it again for
    // dismiss() to close.
    life.longPress();
    EXPECT_FALSE(life.expanded);
    life.longPress();
    life.dismiss();
    EXPECT_FALSE(life.expanded);

    FloatingCallLifecycle hidden;
    hidden.update(room, CallReturnStyle::floating, false, safe);
    hidden.longPress();
    EXPECT_FALSE(hidden.expanded);
}

TEST(CallWheelGeometry, HalfCircleOpensTowardsTheMiddle)
{
    const CallWheelGeometry wheel(tall, 0, 0.5);
    EXPECT_TRUE(wheel.left);
    EXPECT_FALSE(wheel.compact);
    expectRect(wheel.center, 0, 372, 56, 56);
    ASSERT_EQ(wheel.petals.size(), 5u);
    // This is 64 / sin 45°, about 90.5, the distance from the button's centre to a petal's centre.
    // The first petal is straight above, the third level with the button and the fifth straight
    // below, so the top one starts at 400 - 90.5 - 28.
    const double radius = 64 / 0.7071067811865476;
    expectRect(wheel.petals[0], 0, 400 - radius - 28, 56, 56);
    expectRect(wheel.petals[2], radius, 372, 56, 56);
    expectRect(wheel.petals[4], 0, 400 + radius - 28, 56, 56);

    // target() gives the index of the petal under a point; the button itself is no target.
    EXPECT_EQ(wheel.target(wheel.petals[2].center()), 2);
    EXPECT_EQ(wheel.target(wheel.center.center()), std::nullopt);

    // Not a number counts as right: the petals open to the left.
    const CallWheelGeometry right(tall, notANumber, 0.5);
    EXPECT_FALSE(right.left);
    ASSERT_EQ(right.petals.size(), 5u);
    EXPECT_LT(right.petals[2].right(), right.center.left());
}

TEST(CallWheelGeometry, ButtonSizeAndCompactFallbacks)
{
    const CallWheelGeometry low(QRectF(0, 0, 400, 300), 0, 0.5);
    // At a height of 300 the button drops from 56 to 44.
    EXPECT_EQ(low.center.width(), 44);

    const CallWheelGeometry thin(QRectF(0, 0, 40, 800), 0, 0.5);
    EXPECT_TRUE(thin.compact);
    EXPECT_TRUE(thin.petals.empty());
    // The button shrinks to the 40 available, and without petals there are no capture places
    // either.
    EXPECT_EQ(thin.center.width(), 40);
    EXPECT_TRUE(thin.capturePetals().empty());

    // At the top edge the circle moves down and its first petal lands on the button:
    // the compact grid is used, leaving the place level with the button free.
    const CallWheelGeometry top(tall, 0, 0);
    expectRect(top.center, 0, 0, 56, 56);
    EXPECT_TRUE(top.compact);
    ASSERT_EQ(top.petals.size(), 5u);
    // The grid moves in steps of 64, a 56 button plus a gap of 8, with columns at 64 and 128. The
    // middle row holds one petal, so the cell at 128, 64 stays empty.
    expectRect(top.petals[0], 64, 0, 56, 56);
    expectRect(top.petals[1], 128, 0, 56, 56);
    expectRect(top.petals[2], 64, 64, 56, 56);
    expectRect(top.petals[3], 64, 128, 56, 56);
    expectRect(top.petals[4], 128, 128, 56, 56);

    // Neither layout fits: no petals at all.
    const CallWheelGeometry cramped(QRectF(0, 0, 100, 170), 0, 0);
    // The grid needs 128 + 56 = 184 in both directions, more than this area has either way.
    EXPECT_TRUE(cramped.compact);
    EXPECT_TRUE(cramped.petals.empty());
}

TEST(CallWheelGeometry, CapturePlacesAvoidPetalsAndEachOther)
{
    const CallWheelGeometry wheel(tall, 0, 0.5);
    const auto places = wheel.capturePetals();
    ASSERT_EQ(places.size(), 2u);
    // The third petal ends at 428, so the first place starts 8 below it, and the second follows
    // one step of 64 further down.
    expectRect(places[0], 128, 436, 56, 56);
    expectRect(places[1], 128, 500, 56, 56);

    // Too narrow for any place beside the petals: none rather than one.
    const CallWheelGeometry narrow(QRectF(0, 0, 180, 800), 0, 0.5);
    // The half circle is 90.5 + 56 wide and fits into 180, but a place at 128 would end at 184,
    // past the edge.
    ASSERT_EQ(narrow.petals.size(), 5u);
    EXPECT_TRUE(narrow.capturePetals().empty());
}
