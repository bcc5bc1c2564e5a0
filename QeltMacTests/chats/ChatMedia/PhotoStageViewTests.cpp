#include "ChatMedia/PhotoStageView.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace {

// An 800 x 400 picture on a stage that shows it at true size: the unit (the shorter
// side in view points) is 400, and source pixel (x, y) sits at view (12 + x, 12 + y).
struct Stage {
    PhotoStageView view;
    std::vector<StrokeOverlay> strokes;
    std::vector<EditGeometry> crops;
    Stage()
    {
        QImage image(800, 400, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        view.resize(824, 424);
        view.setImage(image);
        view.onStroke = [this](const StrokeOverlay& s) { strokes.push_back(s); };
        view.onCropChange = [this](const EditGeometry& g) { crops.push_back(g); };
    }
    void press(QPointF p) { QTest::mousePress(&view, Qt::LeftButton, {}, p.toPoint()); }
    void move(QPointF p) { QTest::mouseMove(&view, p.toPoint()); }
    void release(QPointF p) { QTest::mouseRelease(&view, Qt::LeftButton, {}, p.toPoint()); }
    void drag(QPointF from, QPointF to)
    {
        press(from);
        QMouseEvent moved(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &moved);
        release(to);
    }
};

TEST(PhotoStageView, AStrokeTakesTheBrushAsAShareOfTheShorterSideAndAClickIsADot)
{
    Stage s;
    s.view.setMode(StageMode::draw);
    ASSERT_TRUE(s.view.stageFit());
    EXPECT_DOUBLE_EQ(s.view.stageFit()->unit, 400);
    s.view.setBrush(0xFF1E88E5, 8);
    s.press({212, 112});
    s.release({212, 112});
    ASSERT_EQ(s.strokes.size(), 1u);
    EXPECT_DOUBLE_EQ(s.strokes[0].width, 0.02);
    EXPECT_EQ(s.strokes[0].color, 0xFF1E88E5u);
    ASSERT_EQ(s.strokes[0].points.size(), 1u);
    EXPECT_NEAR(s.strokes[0].points[0].x, 0.25, 1e-9);
    EXPECT_NEAR(s.strokes[0].points[0].y, 0.25, 1e-9);

    // Every drag step adds a point; a press beside the picture still counts.
    s.drag({5, 5}, {412, 212});
    ASSERT_EQ(s.strokes.size(), 2u);
    EXPECT_EQ(s.strokes[1].points.size(), 2u);
    EXPECT_LT(s.strokes[1].points[0].x, 0);
    EXPECT_EQ(s.strokes[1].id, s.strokes[0].id + 1);
    EXPECT_FALSE(s.view.liveStroke());
}

TEST(PhotoStageView, OnlyThePrimaryButtonPaintsOrMovesTheCrop)
{
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(int(button));
        Stage s;
        s.view.setMode(StageMode::draw);
        QTest::mousePress(&s.view, button, {}, QPoint(212, 112));
        QMouseEvent moved(QEvent::MouseMove, QPointF(300, 200), s.view.mapToGlobal(QPointF(300, 200)), Qt::NoButton,
                          button, {});
        QApplication::sendEvent(&s.view, &moved);
        QTest::mouseRelease(&s.view, button, {}, QPoint(300, 200));
        EXPECT_TRUE(s.strokes.empty()) << "no stroke";
        EXPECT_FALSE(s.view.liveStroke());

        s.view.setMode(StageMode::crop);
        const std::optional<StageFit> fit = s.view.cropFit();
        ASSERT_TRUE(fit);
        const QPointF corner = fit->frame.topLeft() + QPointF(2, 2);
        QTest::mousePress(&s.view, button, {}, corner.toPoint());
        QMouseEvent dragged(QEvent::MouseMove, corner + QPointF(60, 40), s.view.mapToGlobal(corner + QPointF(60, 40)),
                            Qt::NoButton, button, {});
        QApplication::sendEvent(&s.view, &dragged);
        QTest::mouseRelease(&s.view, button, {}, (corner + QPointF(60, 40)).toPoint());
        EXPECT_TRUE(s.crops.empty()) << "the crop stays";
    }
}

TEST(PhotoStageView, CropDragsGrabACornerNearItNothingFarAwayAndKeepTheLimits)
{
    Stage s;
    s.view.setMode(StageMode::crop);
    const std::optional<StageFit> fit = s.view.cropFit();
    ASSERT_TRUE(fit);
    const QRectF frame = fit->frame;
    // Within 20 points of the top-left corner: that corner moves by the drag.
    s.drag(frame.topLeft() + QPointF(15, 15), frame.topLeft() + QPointF(15 + frame.width() / 4, 15));
    ASSERT_FALSE(s.crops.empty());
    EXPECT_NEAR(s.view.cropGeometry().crop.left, 0.25, 0.01);
    EXPECT_DOUBLE_EQ(s.view.cropGeometry().crop.top, 0);
    EXPECT_DOUBLE_EQ(s.view.cropGeometry().crop.right, 1);

    // The left edge dragged past the right one stops a tenth of the picture short of it.
    const double leftX = frame.left() + 0.25 * frame.width();
    s.drag({leftX, frame.center().y()}, {frame.right() + 100, frame.center().y()});
    EXPECT_NEAR(s.view.cropGeometry().crop.width(), 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(s.view.cropGeometry().crop.right, 1);

    // Far outside the rectangle nothing is grabbed and the drags change nothing.
    const EditGeometry before = s.view.cropGeometry();
    const std::size_t reported = s.crops.size();
    s.drag({2, 2}, {300, 300});
    EXPECT_EQ(s.view.cropGeometry(), before);
    EXPECT_EQ(s.crops.size(), reported);
}

// The crop's corner marks have round ends but square corners: each L's outer corner is
// filled out to its full width, not rounded off.
TEST(PhotoStageView, TheCropCornerMarksMeetInASquareCorner)
{
    Stage s;
    s.view.setMode(StageMode::crop);
    const std::optional<StageFit> fit = s.view.cropFit();
    ASSERT_TRUE(fit);
    const QRectF frame = fit->frame;
    const QImage shot = s.view.grab().toImage();
    const struct {
        const char* name;
        QPointF corner;
        int sx, sy; // outward
    } corners[] = {{"top left", frame.topLeft(), -1, -1},
                   {"top right", frame.topRight(), 1, -1},
                   {"bottom left", frame.bottomLeft(), -1, 1},
                   {"bottom right", frame.bottomRight(), 1, 1}};
    for (const auto& c : corners) {
        SCOPED_TRACE(c.name);
        // The pixel just inside the square corner, beyond the reach of a round one.
        const int x = int(std::lround(c.corner.x())) + (c.sx < 0 ? -3 : 2);
        const int y = int(std::lround(c.corner.y())) + (c.sy < 0 ? -3 : 2);
        EXPECT_GT(qGray(shot.pixel(x, y)), 30) << x << "," << y;
    }
}

TEST(PhotoStageView, TheFilterRunsOncePerPictureAndFilterAndOnlyRealChangesRedraw)
{
    Stage s;
    const auto paint = [&s] { s.view.grab(); };
    paint();
    paint();
    EXPECT_EQ(s.view.filterRuns(), 1);
    PhotoEdits edits;
    edits.filter = PhotoFilter::sepia;
    s.view.setEdits(edits);
    paint();
    edits.overlays.push_back(StrokeOverlay{7, {{0.5, 0.5}}, 0xFFFFFFFF, 0.1});
    edits.geometry.quarterTurns = 1;
    s.view.setEdits(edits);
    paint();
    EXPECT_EQ(s.view.filterRuns(), 2);

    const int redraws = s.view.redrawsAsked();
    s.view.setBrush(0xFF000000, 16);
    s.view.setCropGeometry(EditGeometry{1, {0.1, 0.1, 0.9, 0.9}}); // not shown outside crop mode
    EXPECT_EQ(s.view.redrawsAsked(), redraws);
    s.view.setMode(StageMode::crop);
    EXPECT_EQ(s.view.cursor().shape(), Qt::OpenHandCursor);
    s.view.setCropGeometry(EditGeometry{1, {0.2, 0.1, 0.9, 0.9}});
    EXPECT_EQ(s.view.redrawsAsked(), redraws + 2);
    s.view.setMode(StageMode::draw);
    EXPECT_EQ(s.view.cursor().shape(), Qt::CrossCursor);
}

} // namespace
