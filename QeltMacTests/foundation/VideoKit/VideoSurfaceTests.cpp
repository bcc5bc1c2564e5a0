/*
 * Checks where a surface places a frame, then what it paints, by grabbing pixels after frames go
 * in through its sink. The painting steps share one surface and depend on their order: empty,
 * green, blue, cleared.
 */
#include "VideoKit/VideoSurface.h"

#include "VideoKit/VideoSink.h"

#include <gtest/gtest.h>

namespace qelt {

namespace {

QImage solidFrame(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(VideoSurface, FramesFitOrFillTheArea)
{
    using Fit = VideoSurface::Fit;
    // Fit takes the smaller scale, 400/1920: the height becomes 225, leaving (400 - 225) / 2 =
    // 87.5 above.
    EXPECT_EQ(VideoSurface::frameRect({1920, 1080}, {400, 400}, Fit::aspectFit), QRectF(0, 87.5, 400, 225));
    // Fill takes the larger scale, 400/1080, so the width overhangs by 155.6 on each side.
    EXPECT_EQ(VideoSurface::frameRect({1920, 1080}, {400, 400}, Fit::aspectFill),
              QRectF(-155.55555555555554, 0, 711.1111111111111, 400));
    EXPECT_TRUE(VideoSurface::frameRect({}, {400, 400}, Fit::aspectFit).isEmpty());
}

TEST(VideoSurface, PaintsTheFramesItsSinkReceives)
{
    VideoSurface surface;
    surface.resize(200, 200);
    int shown = 0;
    QObject::connect(&surface, &VideoSurface::frameShown, [&] { ++shown; });
    EXPECT_TRUE(surface.frame().isNull());

    // No event loop runs before the count is read, so frameShown must fire within this call.
    // Fitted, the frame spans y 50 to 150.
    surface.sink()->setVideoFrame(solidFrame({320, 160}, Qt::green));
    ASSERT_EQ(shown, 1);
    QImage shot = surface.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(100, 100)), QColor(Qt::green));
    EXPECT_EQ(QColor(shot.pixel(100, 10)), QColor(Qt::black)); // letterbox above a wide frame

    surface.sink()->setVideoFrame(solidFrame({320, 160}, Qt::blue));
    shot = surface.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(100, 100)), QColor(Qt::blue));

    surface.clear();
    EXPECT_TRUE(surface.frame().isNull());
    EXPECT_EQ(QColor(surface.grab().toImage().pixel(100, 100)), QColor(Qt::black));
}

} // namespace qelt
