#include "MediaViewer/ZoomGeometry.h"
#include "MediaViewer/ZoomImageView.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace qelt {

TEST(ZoomGeometry, FitsWithinTwiceTrueSizeAndZoomsWithinItsBounds)
{
    struct Row {
        QSize pixels;
        qreal scale;
        QSizeF view;
        qreal fit, maximum, doubleClick;
    };
    const Row rows[] = {
        {{4000, 3000}, 2, {1000, 600}, 0.4, 4, 1},      // point size 2000 x 1500
        {{100, 100}, 2, {1000, 600}, 2, 16, 5},         // capped at 2, not 12
        {{2000, 1000}, 2, {500, 1000}, 0.5, 4, 1.25},
        {{4000, 3000}, 0, {1000, 600}, 0.4, 4, 1},      // no screen: scale 2
        {{4000, 3000}, 1, {1000, 600}, 0.2, 4, 1},
        {{0, 0}, 2, {1000, 600}, 1, 8, 2.5},            // nothing to fit
    };
    for (const Row& row : rows) {
        const QSizeF point = ZoomGeometry::pointSize(row.pixels, row.scale);
        const qreal fit = ZoomGeometry::fitMagnification(point, row.view);
        EXPECT_NEAR(fit, row.fit, 1e-9) << row.pixels.width();
        EXPECT_NEAR(ZoomGeometry::maximumMagnification(fit), row.maximum, 1e-9) << row.pixels.width();
        EXPECT_NEAR(ZoomGeometry::doubleClickTarget(fit), row.doubleClick, 1e-9) << row.pixels.width();
    }
}

TEST(ZoomGeometry, AWheelNotchZoomsAndATouchpadZoomsOnlyWithControl)
{
    EXPECT_NEAR(*ZoomGeometry::wheelDelta({}, {0, 120}, false), 1.0, 1e-9);
    EXPECT_NEAR(*ZoomGeometry::wheelDelta({}, {0, -120}, true), -1.0, 1e-9);
    EXPECT_FALSE(ZoomGeometry::wheelDelta({0, 10}, {0, 120}, false)); // pans
    EXPECT_NEAR(*ZoomGeometry::wheelDelta({0, 1}, {0, 120}, true), 0.1, 1e-9);
    EXPECT_FALSE(ZoomGeometry::wheelDelta({}, {0, 0}, false));
    EXPECT_NEAR(ZoomGeometry::wheelZoom(1, 1, 0.4) / 1.0, 1.1275, 1e-4);
    EXPECT_NEAR(ZoomGeometry::wheelZoom(1, 0.1, 0.4), 1.0121, 1e-4);
    EXPECT_DOUBLE_EQ(ZoomGeometry::wheelZoom(0.41, -5, 0.4), 0.4);
    EXPECT_DOUBLE_EQ(ZoomGeometry::wheelZoom(3.9, 5, 0.4), 4.0);
}

TEST(ZoomGeometry, APictureSmallerThanTheViewStaysCentredAndALargerOneCoversIt)
{
    struct Row {
        QPointF offset;
        QSizeF content;
        QPointF kept;
    };
    const QSizeF view(1000, 600);
    const Row rows[] = {
        {{0, 0}, {400, 300}, {300, 150}},
        {{-50, 80}, {400, 300}, {300, 150}},
        {{50, 20}, {2000, 1500}, {0, 0}},
        {{-5000, -5000}, {2000, 1500}, {-1000, -900}},
        {{-200, 40}, {2000, 300}, {-200, 150}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ZoomGeometry::clampOffset(row.offset, row.content, view), row.kept) << row.content.width();
    // The point under the anchor stays under it.
    const QPointF anchor(300, 200), offset(-100, -50);
    const QPointF after = ZoomGeometry::zoomAbout(offset, 1, 2, anchor);
    EXPECT_EQ((anchor - offset) / 1.0, (anchor - after) / 2.0);
}

namespace {

QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

void wheel(QWidget& view, QPointF at, QPoint angle, QPoint pixel = {}, Qt::KeyboardModifiers modifiers = {})
{
    QWheelEvent event(at, view.mapToGlobal(at), pixel, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
}

void pinch(QWidget& view, Qt::NativeGestureType type, QPointF at, qreal value = 0)
{
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, view.mapToGlobal(at), value,
                              QPointF());
    QApplication::sendEvent(&view, &event);
}

struct ZoomView : ::testing::Test {
    ZoomImageView view;
    ZoomView()
    {
        view.setDeviceScale(2);
        view.setAnimationDuration(0);
        view.resize(1000, 600);
        view.show();
        view.setImage(picture(4000, 3000));
    }
};

} // namespace

TEST_F(ZoomView, OpensFittedAndCentredAndRefitsOnResizeWhileAtFit)
{
    EXPECT_NEAR(view.magnification(), 0.4, 1e-9);
    EXPECT_EQ(view.offset(), QPointF(100, 0)); // 800 x 600 in 1000 x 600
    view.resize(500, 600);
    EXPECT_NEAR(view.magnification(), 0.25, 1e-9);
    EXPECT_TRUE(view.atFit());
}

TEST_F(ZoomView, TheWheelZoomsAboutThePointerAndAResizeKeepsTheZoom)
{
    const QPointF pointer(500, 300);
    const QPointF pictureUnder = (pointer - view.offset()) / view.magnification();
    wheel(view, pointer, {0, 120 * 5});
    EXPECT_NEAR(view.magnification(), 0.4 * std::exp(0.6), 1e-9);
    EXPECT_FALSE(view.atFit());
    const QPointF stillUnder = (pointer - view.offset()) / view.magnification();
    EXPECT_NEAR(stillUnder.x(), pictureUnder.x(), 1e-6);
    EXPECT_NEAR(stillUnder.y(), pictureUnder.y(), 1e-6);

    const qreal zoomed = view.magnification();
    view.resize(900, 600);
    EXPECT_NEAR(view.magnification(), zoomed, 1e-9);

    // Zooming back out lands on the fit and counts as it.
    wheel(view, pointer, {0, -120 * 50});
    EXPECT_TRUE(view.atFit());
}

TEST_F(ZoomView, ATouchpadPansWithoutZoomingAndDragsPan)
{
    wheel(view, {500, 300}, {0, 120 * 4}); // zoom in first so that there is room to pan
    const QPointF before = view.offset();
    const qreal magnification = view.magnification();
    wheel(view, {500, 300}, {0, 40}, {-30, -20});
    EXPECT_EQ(view.offset(), before + QPointF(-30, -20));
    EXPECT_DOUBLE_EQ(view.magnification(), magnification);

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(500, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(540, 310), view.mapToGlobal(QPointF(540, 310)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(540, 310));
    EXPECT_EQ(view.offset(), before + QPointF(10, -10));
}

TEST_F(ZoomView, APinchZoomsAboutItsCentreWithinTheBoundsAndDecidesTheFitAtItsEnd)
{
    const QPointF centre(500, 300);
    const QPointF pictureUnder = (centre - view.offset()) / view.magnification();
    pinch(view, Qt::BeginNativeGesture, centre);
    pinch(view, Qt::ZoomNativeGesture, centre, 0.5);
    EXPECT_NEAR(view.magnification(), 0.6, 1e-9);
    const QPointF stillUnder = (centre - view.offset()) / view.magnification();
    EXPECT_NEAR(stillUnder.x(), pictureUnder.x(), 1e-6);
    EXPECT_NEAR(stillUnder.y(), pictureUnder.y(), 1e-6);
    pinch(view, Qt::EndNativeGesture, centre);
    EXPECT_FALSE(view.atFit());

    // Far in stops at the most (4 at this fit); far out stops at the fit, which counts as it.
    pinch(view, Qt::BeginNativeGesture, centre);
    pinch(view, Qt::ZoomNativeGesture, centre, 20);
    EXPECT_NEAR(view.magnification(), 4.0, 1e-9);
    pinch(view, Qt::ZoomNativeGesture, centre, -0.99);
    EXPECT_NEAR(view.magnification(), 0.4, 1e-9);
    pinch(view, Qt::EndNativeGesture, centre);
    EXPECT_TRUE(view.atFit());
}

TEST_F(ZoomView, ADoubleClickZoomsToTrueSizeAndBackToFit)
{
    // Each double click ends with the button let go: QTest holds it down after its double
    // click, and every later move in the program would then drag.
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_NEAR(view.magnification(), 1.0, 1e-9);
    EXPECT_FALSE(view.atFit());
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_NEAR(view.magnification(), 0.4, 1e-9);
    EXPECT_TRUE(view.atFit());
}

TEST_F(ZoomView, TheSamePictureKeepsTheZoomAndAnotherOpensFitted)
{
    const QImage same = view.image();
    wheel(view, {500, 300}, {0, 360});
    const qreal zoomed = view.magnification();
    view.setImage(same);
    EXPECT_DOUBLE_EQ(view.magnification(), zoomed);
    view.setImage(picture(100, 100));
    EXPECT_NEAR(view.magnification(), 2.0, 1e-9);
    EXPECT_TRUE(view.atFit());
}

TEST_F(ZoomView, PaintsThePictureWhereItLies)
{
    view.setImage([] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }());
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(50, 300)), QColor(Qt::black));  // the margin left of the centred picture
    EXPECT_EQ(QColor(shot.pixel(500, 300)), QColor(Qt::red));
}

TEST_F(ZoomView, ALargePictureGetsHalfSizeCopiesAndIsDrawnFromTheNearestLarger)
{
    // Left half red, right half blue, so that a copy drawn in the wrong place shows.
    QImage halves(4000, 3000, QImage::Format_RGB32);
    halves.fill(Qt::blue);
    QPainter(&halves).fillRect(0, 0, 2000, 3000, Qt::red);
    view.setImage(halves);
    EXPECT_TRUE(view.levels().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.levels().empty(); }, 10000));
    ASSERT_EQ(view.levels().size(), 2u);
    EXPECT_EQ(view.levels()[0].size(), QSize(2000, 1500));
    EXPECT_EQ(view.levels()[1].size(), QSize(1000, 750));
    // 800 pixels shown here, drawn from the 1000-pixel copy where the picture lies.
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(120, 300)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(880, 300)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shot.pixel(50, 300)), QColor(Qt::black));

    // A picture replaced before its copies are made keeps none of the old ones.
    view.setImage(picture(3000, 2000));
    view.setImage(picture(800, 600));
    QTest::qWait(300);
    EXPECT_TRUE(view.levels().empty());
}

namespace {

// A view of `size` at one pixel per point showing `picture`, without zoom animation, and
// still moving when grabbed, however loaded the machine, until its rest delay is set again.
void holdMoving(ZoomImageView& view, QSize size, const QImage& picture)
{
    view.setDeviceScale(1);
    view.setAnimationDuration(0);
    view.setRestDelay(3'600'000);
    view.resize(size);
    view.show();
    view.setImage(picture);
}

} // namespace

TEST(ZoomViewFrames, MovingFramesAreCoarseAndTheFrameAtRestIsSmooth)
{
    // One-pixel black and white columns, shrunk: smooth scaling greys them, a fast
    // unsmoothed fill keeps pure black and white.
    QImage stripes(1000, 800, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        QPainter(&stripes).fillRect(x, 0, 1, stripes.height(), x % 2 ? Qt::white : Qt::black);
    ZoomImageView view;
    holdMoving(view, {500, 400}, stripes);
    wheel(view, {250, 200}, {0, 120});
    ASSERT_TRUE(view.isMoving());
    const QImage moving = view.grab().toImage();
    const auto grey = [](QRgb pixel) { return qGray(pixel) > 40 && qGray(pixel) < 215; };
    int pure = 0, pairsAlike = 0;
    for (int x = 100; x < 400; x += 2) {
        pure += grey(moving.pixel(x, 200)) ? 0 : 1;
        pairsAlike += moving.pixel(x, 200) == moving.pixel(x + 1, 200) ? 1 : 0;
    }
    EXPECT_EQ(pure, 150);       // unsmoothed
    EXPECT_EQ(pairsAlike, 150); // at half resolution

    view.setRestDelay(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isMoving(); }, 10000));
    const QImage rest = view.grab().toImage();
    // Smooth sampling greys most columns (those falling on a source pixel's centre stay pure).
    int greyAtRest = 0;
    for (int x = 100; x < 400; ++x)
        greyAtRest += grey(rest.pixel(x, 200)) ? 1 : 0;
    EXPECT_GT(greyAtRest, 200);
}

TEST(ZoomViewFrames, AMovingFrameOfAnOddSizeCoversTheWholeView)
{
    QImage red(1000, 800, QImage::Format_RGB32);
    red.fill(Qt::red);
    ZoomImageView view;
    holdMoving(view, {301, 201}, red);
    wheel(view, {150, 100}, {0, 240}); // zoomed in until the picture covers the view
    ASSERT_TRUE(view.isMoving());
    const QImage moving = view.grab().toImage();
    for (int x = 0; x < 301; ++x)
        ASSERT_EQ(QColor(moving.pixel(x, 200)), QColor(Qt::red)) << x;
    for (int y = 0; y < 201; ++y)
        ASSERT_EQ(QColor(moving.pixel(300, y)), QColor(Qt::red)) << y;
}

namespace {

// Where a line of a frame (`count` pixels read by `at`) passes from one of the picture's
// pure colours to another: halfway between the last pixel of one and the first of the
// next, so that the blended pixels of a smooth frame count as the edge they soften.
template <typename At>
std::vector<double> colourEdges(int count, At at)
{
    static const QRgb pure[] = {qRgb(0, 0, 0), qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)};
    std::vector<double> out;
    std::optional<QRgb> last;
    int lastAt = 0;
    for (int i = 0; i < count; ++i) {
        const QRgb pixel = at(i) | 0xff000000u;
        if (std::find(std::begin(pure), std::end(pure), pixel) == std::end(pure))
            continue;
        if (last && *last != pixel)
            out.push_back((lastAt + i) / 2.0);
        last = pixel;
        lastAt = i;
    }
    return out;
}

} // namespace

TEST(ZoomViewFrames, AMovingFramePutsThePictureWhereTheFrameAtRestDoes)
{
    // Green above row 200, then red left of column 300 and blue right of it: sharp edges
    // that smoothing moves by a pixel at most.
    QImage blocks(1000, 800, QImage::Format_RGB32);
    blocks.fill(Qt::blue);
    {
        QPainter p(&blocks);
        p.fillRect(0, 0, 1000, 200, Qt::green);
        p.fillRect(0, 200, 300, 600, Qt::red);
    }
    // Shrunk from the picture, a little enlarged, and deep in (rows sampled again below).
    for (const int notches : {1, 6, 14}) {
        ZoomImageView view;
        holdMoving(view, {500, 400}, blocks);
        wheel(view, {180, 120}, {0, 120 * notches});
        ASSERT_TRUE(view.isMoving());
        const QImage moving = view.grab().toImage();
        view.setRestDelay(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isMoving(); }, 10000));
        const QImage rest = view.grab().toImage();
        // A coarse frame's edge lies on a block of two pixels: within 2 of the smooth one's,
        // along two rows and down two columns.
        struct Line {
            bool row;
            int at;
        };
        for (const Line line : {Line{true, 100}, Line{true, 300}, Line{false, 40}, Line{false, 450}}) {
            const auto edges = [&](const QImage& frame) {
                return colourEdges(line.row ? frame.width() : frame.height(), [&](int i) {
                    return line.row ? frame.pixel(i, line.at) : frame.pixel(line.at, i);
                });
            };
            const std::vector<double> a = edges(moving), b = edges(rest);
            ASSERT_EQ(a.size(), b.size()) << notches << (line.row ? " row " : " column ") << line.at;
            for (std::size_t i = 0; i < a.size(); ++i)
                EXPECT_NEAR(a[i], b[i], 2) << notches << (line.row ? " row " : " column ") << line.at;
        }
    }
}

TEST(ZoomViewFrames, AMovingFrameShowsPicturesOfEveryPixelFormatOverBlack)
{
    // A half-transparent red left half and an opaque blue right half, in formats the
    // frame samples directly and in others.
    QImage source(800, 600, QImage::Format_ARGB32);
    source.fill(QColor(0, 0, 255));
    {
        QPainter p(&source);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(0, 0, 400, 600, QColor(255, 0, 0, 128));
    }
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
                                        QImage::Format_RGB888, QImage::Format_ARGB32}) {
        const QImage picture = source.convertToFormat(format);
        // The left half as drawn over black.
        const QColor red = picture.pixelColor(100, 300);
        const int shownRed = red.red() * red.alpha() / 255;
        ZoomImageView view;
        holdMoving(view, {600, 300}, picture);
        wheel(view, {300, 150}, {0, 120});
        ASSERT_TRUE(view.isMoving());
        const QImage moving = view.grab().toImage();
        // Fitted at 0.5 and zoomed once about the centre: 451 wide, centred, full height.
        EXPECT_EQ(QColor(moving.pixel(20, 150)), QColor(Qt::black)) << format;
        EXPECT_EQ(QColor(moving.pixel(580, 150)), QColor(Qt::black)) << format;
        const QColor left(moving.pixel(200, 150)), right(moving.pixel(400, 150));
        EXPECT_EQ(right, QColor(0, 0, 255)) << format;
        EXPECT_GT(shownRed, 100) << format;
        EXPECT_NEAR(left.red(), shownRed, 2) << format;
        EXPECT_EQ(left.green(), 0) << format;
        EXPECT_EQ(left.blue(), 0) << format;
    }
}

TEST(ZoomViewFrames, AMovingFrameWrittenIntoAnImageIsTheOneAPainterDraws)
{
    // Every pixel different from its neighbours, so that a sample taken one pixel off shows.
    QImage source(1000, 800, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba(x % 251, y % 241, (x * 7 + y * 13) % 256, 128 + (x + y) % 128));
    const QColor outside(255, 0, 255);
    // Where the view is rendered into the image, through which part of it, at which scale:
    // an RGB32 image takes the frame's pixels straight, an ARGB32 one through the painter.
    struct Row {
        QPoint offset;
        QRegion clip;
        qreal imageScale;
    };
    const Row rows[] = {
        {{0, 0}, {}, 1},
        {{7, 3}, QRegion(13, 9, 201, 77), 1},              // odd edges: spans start within blocks
        {{-5, -4}, {}, 1},                                 // partly off the image
        {{20, 10}, QRegion(290, 0, 11, 201), 1},           // the odd last column
        {{3, 5}, QRegion(0, 0, 40, 40) + QRegion(100, 100, 60, 50), 1}, // two rectangles
        {{2, 1}, {}, 2},                                   // the image scales the view
    };
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        ZoomImageView view;
        holdMoving(view, {301, 201}, source.convertToFormat(format));
        wheel(view, {120, 80}, {0, 120 * 3});
        ASSERT_TRUE(view.isMoving());
        for (const Row& row : rows) {
            const QSize size = (QSizeF(340, 230) * row.imageScale).toSize();
            QImage direct(size, QImage::Format_RGB32), painted(size, QImage::Format_ARGB32);
            for (QImage* image : {&direct, &painted}) {
                image->setDevicePixelRatio(row.imageScale);
                image->fill(outside);
                view.render(image, row.offset, row.clip);
            }
            int shown = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    ASSERT_EQ(direct.pixel(x, y), painted.pixel(x, y))
                        << format << " offset " << row.offset.x() << "," << row.offset.y() << " at " << x << "," << y;
                    shown += QColor(painted.pixel(x, y)) != outside && qGray(painted.pixel(x, y)) > 0 ? 1 : 0;
                }
            EXPECT_GT(shown, 100) << format << " offset " << row.offset.x() << "," << row.offset.y();
        }
    }
}

} // namespace qelt
