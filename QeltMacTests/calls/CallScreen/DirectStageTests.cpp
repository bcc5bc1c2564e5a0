/*
 * Checks the small movable picture first as plain arithmetic in PipGesture, then as a DirectPip
 * widget driven by synthetic drags, clicks, keys and accessibility actions, and last the layout of
 * DirectAudioStage. The two pip levels share their numbers: the rig's 900 by 640 container with a
 * bottom inset of 100 leaves the 900 by 540 area that most gesture tests use. A placement holds a
 * width and a corner, and the frame is worked out from it for the current area, which is why the
 * picture keeps its corner when the area changes.
 */
#include "CallScreen/DirectAudioStage.h"
#include "CallScreen/DirectPip.h"
#include "../../foundation/ViewKit/SymbolWeight.h"

#include "CallScreen/CallSymbolButton.h"
#include "ViewKit/ViewTheme.h"

#include "api/media_stream_interface.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QAccessible>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qelt;
using Rules = PipResizeRules;

namespace {

Rules::Frame frameOf(const PipGesture& gesture, Rules::Area area) { return gesture.frame(area); }

// Drags from a point of the container to another, in steps, as a pointer would.
void drag(QWidget& grabbed, QWidget& container, QPoint from, QPoint to)
{
    // Mouse positions must be in the coordinates of the widget that gets the event, while the drag
    // is described in the container's.
    QTest::mousePress(&grabbed, Qt::LeftButton, {}, grabbed.mapFrom(&container, from));
    const int steps = 6;
    for (int i = 1; i <= steps; ++i) {
        // Multiplies before dividing and starts from the first point each time, so rounding does
        // not add up and step 6 lands exactly on the end point.
        const QPoint at = from + (to - from) * i / steps;
        // Mapped anew at each step because the grabbed widget may itself have moved since the last
        // one, while the container stays still.
        QTest::mouseMove(&grabbed, grabbed.mapFrom(&container, at));
    }
    QTest::mouseRelease(&grabbed, Qt::LeftButton, {}, grabbed.mapFrom(&container, to));
}

// The container owns the pip as its child. The callbacks capture this, so a rig must stay where it
// was built and not be copied or moved.
struct PipRig {
    QWidget container;
    int swaps = 0;
    int switches = 0;
    DirectPip* pip;

    explicit PipRig(DirectPip::Content content = {QStringLiteral("Мама"), std::nullopt, false, {}, false, false, false})
    {
        container.resize(900, 640);
        // The 100 is the bottom inset, so the pip's area ends at 540 of the container's 640.
        pip = new DirectPip(std::move(content), 100, [this] { ++swaps; }, [this] { ++switches; }, nullptr, &container);
        container.show();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&container));
    }
};

} // namespace

// The resize handles' symbol is the kit's 12-point bold one, white on their dark plate.
TEST(DirectPip, TheResizeHandlesSymbolIsBold)
{
    PipRig rig;
    for (const auto which : {PipResizeRules::Handle::bottomLeft, PipResizeRules::Handle::topRight}) {
        QWidget* handle = rig.pip->handle(which);
        ASSERT_TRUE(handle);
        // A fixed size puts the centre of the symbol at (15, 15), the point given to the
        // comparison.
        handle->resize(30, 30);
        QImage shown(handle->size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground leaves the image transparent where the handle
        // paints nothing.
        handle->render(&shown, {}, {}, QWidget::DrawChildren);
        const test::ClosestWeight mark = test::closestWeight(
            shown, QPointF(15, 15), QStringLiteral("arrow.up.right.and.arrow.down.left"), 12,
            QColor(0, 0, 0, int(0.45 * 255)), Qt::white);
        EXPECT_EQ(mark.weight, KitIcons::Weight::bold);
        // Some weight is the closest even for a wrong symbol; the small mean difference shows that
        // the match is real.
        EXPECT_LT(mark.meanDiff, 1.0);
    }
}

TEST(PipGesture, MovesWithinTheMarginsAndSnapsToTheNearestCorner)
{
    const Rules::Area area(900, 540);
    PipGesture gesture;
    // A frame is x, y and width: 900 - 12 - 96 = 792 for the right edge's margin of 12.
    EXPECT_EQ(frameOf(gesture, area), (Rules::Frame{792, 12, 96})) << "top right at first";

    // The offsets count from where the drag began. The lowest y is 540 - 12 - 136 = 392, as a
    // width of 96 goes with a height of 136.
    gesture.moveChanged(-2000, 5000, area);
    EXPECT_EQ(frameOf(gesture, area), (Rules::Frame{12, 392, 96})) << "never past the margins";
    ASSERT_TRUE(gesture.dragStart);
    EXPECT_EQ(*gesture.dragStart, (Rules::Frame{792, 12, 96}));

    // Exactly halfway across and down: right and bottom.
    gesture.moveEnded(-390, 190, area);
    EXPECT_FALSE(gesture.dragStart);
    EXPECT_EQ(gesture.placement, (Rules::State{96, 1, 1}));

    struct Row {
        double dx, dy;
        Rules::State snapped;
    };
    // Each from where the last one snapped.
    const Row rows[] = {
        {-400, 0, {96, 0, 1}},
        {389, -191, {96, 0, 0}},
        {780, 0, {96, 1, 0}},
    };
    for (const Row& row : rows) {
        gesture.moveChanged(row.dx, row.dy, area);
        gesture.moveEnded(row.dx, row.dy, area);
        EXPECT_EQ(gesture.placement, row.snapped) << row.dx << " " << row.dy;
    }
}

TEST(PipGesture, AMoveDuringAResizeIsIgnored)
{
    const Rules::Area area(900, 540);
    PipGesture gesture;
    gesture.resizeChanged(Rules::Handle::bottomLeft, -30, 30, area);
    const Rules::State resized = gesture.placement;
    // The resize has not ended yet, so its start is still set and the move must leave the
    // placement alone.
    gesture.moveChanged(-300, 200, area);
    EXPECT_EQ(gesture.placement, resized);
    gesture.resizeEnded();
    EXPECT_FALSE(gesture.resizeStart);
}

TEST(PipGesture, ResizesFromACornerBetweenTheSmallestAndTheRoomLeft)
{
    {
        const Rules::Area area(900, 540);
        PipGesture gesture;
        // Towards the top right: smaller, but never below 96.
        gesture.resizeChanged(Rules::Handle::bottomLeft, 200, -200, area);
        EXPECT_DOUBLE_EQ(frameOf(gesture, area).width, 96);
        // Away from it: larger, up to the largest width, keeping the top right corner.
        gesture.resizeChanged(Rules::Handle::bottomLeft, -2000, 2000, area);
        const Rules::Frame large = frameOf(gesture, area);
        // 240 is the largest width; the right edge stays at 900 - 12 = 888 while the picture grows
        // to the left and down.
        EXPECT_DOUBLE_EQ(large.width, 240);
        EXPECT_DOUBLE_EQ(large.x + large.width, 888);
        EXPECT_DOUBLE_EQ(large.y, 12);
    }
    {
        // A narrow window: the left edge's margin stops it first.
        const Rules::Area area(200, 1000);
        PipGesture gesture;
        // Between the margins there are 200 - 12 - 12 = 176 points, less than the largest width of
        // 240, so the frame runs from 12 to 188.
        gesture.resizeChanged(Rules::Handle::bottomLeft, -2000, 2000, area);
        const Rules::Frame large = frameOf(gesture, area);
        EXPECT_DOUBLE_EQ(large.x, 12);
        EXPECT_DOUBLE_EQ(large.x + large.width, 188);
    }
}

TEST(PipGesture, AdjustsByStepsWithinItsBounds)
{
    const Rules::Area area(900, 540);
    PipGesture gesture;
    gesture.adjust(false, area);
    EXPECT_DOUBLE_EQ(gesture.placement.width, 96);
    gesture.adjust(true, area);
    // One step is 12 points.
    EXPECT_DOUBLE_EQ(gesture.placement.width, 108);
    EXPECT_EQ(frameOf(gesture, area).x + frameOf(gesture, area).width, 888) << "keeps its corner";
    // From 108 it takes 11 steps to reach 240, so the remaining 9 push against the upper bound.
    for (int i = 0; i < 20; ++i)
        gesture.adjust(true, area);
    EXPECT_DOUBLE_EQ(gesture.placement.width, 240);

    const Rules::Area tiny(20, 400);
    // Two margins of 12 already exceed the 20 points, and the width stops at 0 instead of going
    // negative.
    EXPECT_DOUBLE_EQ(PipGesture{}.frame(tiny).width, 0) << "no room: no window";
}

TEST(DirectPip, StartsTopRightAndSnapsWhereTheDragEnds)
{
    PipRig rig;
    EXPECT_EQ(rig.pip->geometry(), QRect(792, 12, 96, 136));
    const QPoint centre = rig.pip->geometry().center();
    // The frame is dropped at (392, 212), left of 402 and below 202, so it belongs to the bottom
    // left corner.
    drag(*rig.pip, rig.container, centre, centre + QPoint(-400, 200));
    EXPECT_EQ(rig.pip->placement(), (Rules::State{96, 0, 1}));
    EXPECT_EQ(rig.swaps, 0) << "a drag is no click";
    // The placement is final at the release, but the widget may reach its corner later, so the
    // geometry is polled until it fits.
    QTRY_COMPARE(rig.pip->geometry(), QRect(12, 392, 96, 136));

    // Less than 8 points is a click: it swaps the pictures.
    const QPoint at = rig.pip->geometry().center();
    drag(*rig.pip, rig.container, at, at + QPoint(3, 3));
    EXPECT_EQ(rig.swaps, 1);
    EXPECT_EQ(rig.pip->placement(), (Rules::State{96, 0, 1}));
}

TEST(DirectPip, AHandleResizesAndNeverMoves)
{
    PipRig rig;
    QWidget* handle = rig.pip->handle(Rules::Handle::bottomLeft);
    const QPoint grab = handle->mapTo(&rig.container, handle->rect().center());
    drag(*handle, rig.container, grab, grab + QPoint(-60, 60));
    const QRect after = rig.pip->geometry();
    EXPECT_GT(after.width(), 96);
    // QRect::right() is x + width - 1, hence 887 for an edge at 888.
    EXPECT_EQ(after.right(), 792 + 96 - 1) << "the top right corner stays";
    EXPECT_EQ(after.top(), 12);
    EXPECT_EQ(rig.swaps, 0);
    // The release has to clear the gesture's start, or later moves would be ignored as part of a
    // resize.
    EXPECT_FALSE(rig.pip->gesture().resizeStart);
    EXPECT_FALSE(rig.pip->gesture().dragStart);
}

TEST(DirectPip, OffersTheCameraSwitchOnlyOnTheOwnShownCamera)
{
    struct Row {
        bool local, video, canSwitch, offered;
    };
    // The first row meets the three conditions and each other row drops one of them, which shows
    // that none can be left out.
    const Row rows[] = {
        {true, true, true, true},
        {false, true, true, false},
        {true, false, true, false},
        {true, true, false, false},
    };
    for (const Row& row : rows) {
        PipRig rig({QStringLiteral("Мама"), std::nullopt, row.local, {}, row.video, false, row.canSwitch});
        EXPECT_EQ(rig.pip->switchCameraButton()->isVisible(), row.offered);
        if (row.offered) {
            QTest::mouseClick(rig.pip->switchCameraButton(), Qt::LeftButton);
            EXPECT_EQ(rig.switches, 1);
            EXPECT_EQ(rig.swaps, 0) << "the switch does not swap";
        }
    }
}

TEST(DirectPip, FollowsTheContainerAndItsBottomInset)
{
    PipRig rig;
    const QPoint centre = rig.pip->geometry().center();
    drag(*rig.pip, rig.container, centre, centre + QPoint(0, 400));
    QTRY_COMPARE(rig.pip->geometry(), QRect(792, 392, 96, 136));
    // The area now ends at 640 - 200 = 440, so the top is 440 - 12 - 136 = 292. It is read without
    // polling: a new inset applies at once.
    rig.pip->setBottomInset(200);
    EXPECT_EQ(rig.pip->geometry(), QRect(792, 292, 96, 136)) << "the corner is kept above the bar";
    rig.container.resize(600, 640);
    EXPECT_EQ(rig.pip->geometry(), QRect(492, 292, 96, 136));
}

TEST(DirectPip, ItsHandlesAreAdjustableByStepsForTheKeyboardAndScreenReaders)
{
    PipRig rig;
    QWidget* handle = rig.pip->handle(Rules::Handle::topRight);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(handle);
    ASSERT_TRUE(element && element->actionInterface());
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Изменить размер своего видео"));
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(rig.pip->placement().width, 108);
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    // The first decrease goes from 108 back to 96, and this second one has nothing left to take.
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(rig.pip->placement().width, 96) << "never below the smallest";
    QTest::keyClick(handle, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(rig.pip->placement().width, 108);
    EXPECT_EQ(rig.pip->geometry().right(), 792 + 96 - 1) << "keeps its corner";
    QTest::keyClick(rig.pip, Qt::Key_Space);
    EXPECT_EQ(rig.swaps, 1);
}

TEST(DirectAudioStage, SizesTheAvatarToTheWindowAndDims)
{
    DirectAudioStage stage({QStringLiteral("Мама"), std::nullopt, true, false, false, 0});
    stage.resize(480, 720);
    EXPECT_DOUBLE_EQ(stage.avatarSize(), 164);
    EXPECT_TRUE(stage.haloActive()) << "the call is still being placed";
    // An avatar 164 wide in 480 points spans 158 to 321, and QRect::center() rounds 239.5 down to
    // 239.
    EXPECT_EQ(stage.avatarRect().center().x(), 240 - 1);
    EXPECT_TRUE(stage.pillRect().isEmpty());
    stage.resize(90, 90);
    EXPECT_DOUBLE_EQ(stage.avatarSize(), 64);

    stage.resize(480, 720);
    // Replaces the whole set of values at once: no halo, dimmed, muted, and a bottom inset of 200.
    stage.setValues({QStringLiteral("Мама"), std::nullopt, false, true, true, 200});
    EXPECT_TRUE(stage.dimmed());
    EXPECT_FALSE(stage.haloActive());
    const QRect pill = stage.pillRect();
    ASSERT_FALSE(pill.isEmpty());
    EXPECT_GT(pill.top(), stage.avatarRect().bottom());
    EXPECT_LT(pill.bottom(), 720 - 200) << "all above the bottom inset";
}

// A text scale changed while the muted pill shows moves the pill and the avatar with the
// pill's new height, the pill's element for screen readers included.
TEST(DirectAudioStage, ThePillFollowsATextScaleChangedWhileShown)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The theme is shared, so its scale is put back even when an ASSERT leaves the test early. The
    // guard is declared before the stage and so runs after the stage is gone.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(1.0);
    DirectAudioStage stage({QStringLiteral("Мама"), std::nullopt, false, false, true, 0});
    stage.resize(480, 720);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    const auto* pill = stage.findChild<QWidget*>(QStringLiteral("peerMutedPill"));
    ASSERT_TRUE(pill);
    const QRect small = stage.pillRect();
    // The element must match the drawn pill beforehand, or the last check could not show that it
    // followed the change.
    ASSERT_EQ(pill->geometry(), small);
    theme.setTextScale(1.5);
    EXPECT_GT(stage.pillRect().height(), small.height());
    // No events are run after the scale changes, so the element has to be moved within that same
    // call.
    EXPECT_EQ(pill->geometry(), stage.pillRect());
}
