#include "CallMediaHarness.h"
#include "FakeVideoTrack.h"

#include "CallWebRTC/VideoTrackView.h"

#include <QtGui/QAccessible>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace qelt;
using namespace qelt::test;

namespace {

// The picture a view shows after the same frame twice: the first may still be drawn at
// the size of the frame before it.
QImage shownTwice(VideoTrackView& view, const webrtc::VideoFrame& frame)
{
    QImage shot;
    for (int pass = 0; pass < 2; ++pass) {
        const int reports = view.frameReports();
        view.sink().OnFrame(frame);
        if (!spinUntil([&] { return view.frameReports() > reports; }, 3000)) {
            ADD_FAILURE() << "the view reported no frame";
            return {};
        }
        shot = view.grab().toImage();
    }
    return shot;
}

} // namespace

TEST(VideoTrackLayout, FillCropsFitLeavesBarsAndNoFrameTakesTheWholeView)
{
    struct Row {
        QSizeF frame, bounds;
        bool fill;
        QRectF expected;
    };
    const Row rows[] = {
        {{640, 480}, {320, 320}, true, {-53.333333, 0, 426.666667, 320}},
        {{640, 480}, {320, 320}, false, {0, 40, 320, 240}},
        {{1280, 720}, {640, 360}, true, {0, 0, 640, 360}},
        {{0, 0}, {320, 200}, true, {0, 0, 320, 200}},
        {{640, 480}, {0, 200}, false, {0, 0, 0, 200}},
    };
    for (const Row& row : rows) {
        const QRectF got = videoTrackRect(row.frame, row.bounds, row.fill);
        EXPECT_NEAR(got.x(), row.expected.x(), 0.01);
        EXPECT_NEAR(got.y(), row.expected.y(), 0.01);
        EXPECT_NEAR(got.width(), row.expected.width(), 0.01);
        EXPECT_NEAR(got.height(), row.expected.height(), 0.01);
    }
}

TEST(VideoTrackView, DrawsTheLatestFrameAlreadyScaledAndTheSameTrackOnce)
{
    VideoThreadRig rig;
    auto track = rtc::make_ref_counted<FakeVideoTrack>();
    VideoTrackView view(*rig.thread);
    view.resize(640, 360);
    view.setTrack(callVideoTrack(track));
    view.setTrack(callVideoTrack(track));
    rig.settle();
    EXPECT_EQ(track->added(), 1);

    // Many frames before the view gets to them: one report, the picture of the last.
    for (int i = 0; i < 20; ++i)
        track->deliver(1280, 720);
    ASSERT_TRUE(spinUntil([&] { return view.frameReports() > 0; }, 3000));
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(view.frameReports(), 1);
    EXPECT_EQ(view.frameSize(), QSize(1280, 720));

    const QImage shot = view.grab().toImage();
    EXPECT_LT(qGray(shot.pixel(100, 180)), 70);
    EXPECT_GT(qGray(shot.pixel(540, 180)), 170);
    EXPECT_GE(view.paintedFrames(), 1);
    // Scaled before painting: the next picture comes at the view's own size.
    track->deliver(1280, 720);
    ASSERT_TRUE(spinUntil([&] { return view.frameReports() > 1; }, 3000));
    view.grab();
    EXPECT_EQ(view.lastPictureSize(), QSize(640, 360));

    // None: the renderer leaves and the view is black.
    view.setTrack(nullptr);
    rig.settle();
    EXPECT_EQ(track->sinkCount(), 0u);
    const QImage black = view.grab().toImage();
    EXPECT_EQ(qGray(black.pixel(540, 180)), 0);
}

// The picture is no element for a screen reader: present but invisible, nothing inside,
// with a track or without.
TEST(VideoTrackView, AReaderFindsNothingOfThePicture)
{
    VideoThreadRig rig;
    QWidget tile;
    auto* view = new VideoTrackView(*rig.thread, &tile);
    for (const bool withTrack : {false, true}) {
        if (withTrack)
            view->setTrack(callVideoTrack(rtc::make_ref_counted<FakeVideoTrack>()));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view);
        ASSERT_TRUE(element) << withTrack;
        EXPECT_EQ(element->role(), QAccessible::NoRole) << withTrack;
        EXPECT_TRUE(element->state().invisible) << withTrack;
        EXPECT_FALSE(element->state().focusable) << withTrack;
        EXPECT_EQ(element->childCount(), 0) << withTrack;
    }
    view->setTrack(nullptr);
    rig.settle();
}

TEST(VideoTrackView, FitLeavesBlackBarsAroundThePicture)
{
    VideoThreadRig rig;
    auto track = rtc::make_ref_counted<FakeVideoTrack>();
    VideoTrackView view(*rig.thread);
    view.resize(320, 320);
    view.setFill(false);
    view.setTrack(callVideoTrack(track));
    rig.settle();
    track->deliver(640, 480);
    ASSERT_TRUE(spinUntil([&] { return view.frameReports() > 0; }, 3000));
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(qGray(shot.pixel(250, 20)), 0);   // the bar above
    EXPECT_GT(qGray(shot.pixel(250, 160)), 170); // the picture
    EXPECT_EQ(qGray(shot.pixel(250, 300)), 0);  // the bar below
}

TEST(VideoTrackView, AResizeGivesPicturesOfTheNewSizeAndBackAgain)
{
    VideoThreadRig rig;
    auto track = rtc::make_ref_counted<FakeVideoTrack>();
    VideoTrackView view(*rig.thread);
    view.setTrack(callVideoTrack(track));
    rig.settle();
    // Scaled buffers are reused while the size holds: each size change must still give
    // a whole picture of the new size, dark on the left and bright on the right.
    const QSize sizes[] = {{640, 360}, {320, 180}, {640, 360}, {480, 270}};
    for (const QSize& size : sizes) {
        view.resize(size);
        for (int pass = 0; pass < 2; ++pass) {
            const int reports = view.frameReports();
            track->deliver(1280, 720);
            ASSERT_TRUE(spinUntil([&] { return view.frameReports() > reports; }, 3000));
            const QImage shot = view.grab().toImage();
            if (pass == 1) {
                EXPECT_EQ(view.lastPictureSize(), size);
                EXPECT_LT(qGray(shot.pixel(size.width() / 4, size.height() / 2)), 70);
                EXPECT_GT(qGray(shot.pixel(size.width() * 3 / 4, size.height() - 1)), 170);
            }
        }
    }
}

TEST(VideoTrackView, PicturesOfHalfAndOtherSizesKeepTheFramesColoursInPlace)
{
    // Reddish on the left and bluish on the right in the chroma alone, a grey luma ramp
    // from top to bottom: a swapped or misread colour plane moves or mixes them.
    auto buffer = webrtc::I420Buffer::Create(1280, 720);
    for (int y = 0; y < 720; ++y)
        std::memset(buffer->MutableDataY() + y * buffer->StrideY(), 60 + y * 120 / 720, 1280);
    for (int y = 0; y < buffer->ChromaHeight(); ++y) {
        std::memset(buffer->MutableDataU() + y * buffer->StrideU(), 90, 320);
        std::memset(buffer->MutableDataU() + y * buffer->StrideU() + 320, 200, 320);
        std::memset(buffer->MutableDataV() + y * buffer->StrideV(), 200, 320);
        std::memset(buffer->MutableDataV() + y * buffer->StrideV() + 320, 90, 320);
    }
    const auto frame = webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).build();
    VideoThreadRig rig;
    QImage shots[2];
    const QSize sizes[] = {{640, 360}, {480, 270}};
    for (int i = 0; i < 2; ++i) {
        VideoTrackView view(*rig.thread);
        view.resize(sizes[i]);
        shots[i] = shownTwice(view, frame);
        ASSERT_FALSE(shots[i].isNull());
        EXPECT_EQ(view.lastPictureSize(), sizes[i]);
    }
    for (const double fx : {0.1, 0.4, 0.6, 0.9}) {
        for (const double fy : {0.1, 0.5, 0.9}) {
            const QColor half = shots[0].pixelColor(int(fx * 640), int(fy * 360));
            const QColor other = shots[1].pixelColor(int(fx * 480), int(fy * 270));
            if (fx < 0.5)
                EXPECT_GT(half.red(), half.blue() + 80) << fx << "," << fy;
            else
                EXPECT_GT(half.blue(), half.red() + 80) << fx << "," << fy;
            EXPECT_NEAR(half.red(), other.red(), 6) << fx << "," << fy;
            EXPECT_NEAR(half.green(), other.green(), 6) << fx << "," << fy;
            EXPECT_NEAR(half.blue(), other.blue(), 6) << fx << "," << fy;
        }
    }
}

TEST(VideoTrackView, AMirroredViewSwapsTheSidesAndRoundedCornersShowWhatLiesBeneath)
{
    VideoThreadRig rig;
    auto track = rtc::make_ref_counted<FakeVideoTrack>();
    VideoTrackView view(*rig.thread);
    view.resize(160, 120);
    view.setTrack(callVideoTrack(track));
    rig.settle();
    track->deliver(640, 480);
    ASSERT_TRUE(spinUntil([&] { return view.frameReports() > 0; }, 3000));
    const auto shot = [&] {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    QImage plain = shot();
    EXPECT_LT(qGray(plain.pixel(20, 60)), 60);
    EXPECT_GT(qGray(plain.pixel(140, 60)), 170);
    EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 255);

    view.setMirror(true);
    QImage mirrored = shot();
    EXPECT_GT(qGray(mirrored.pixel(20, 60)), 170) << "the bright half is on the left";
    EXPECT_LT(qGray(mirrored.pixel(140, 60)), 60);

    view.setMirror(false);
    view.setCornerRadius(14);
    QImage rounded = shot();
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0) << "the corner is cut";
    EXPECT_EQ(qAlpha(rounded.pixel(159, 119)), 0);
    EXPECT_EQ(qAlpha(rounded.pixel(14, 14)), 255);
    EXPECT_GT(qGray(rounded.pixel(140, 60)), 170) << "the picture still fills the rest";
    EXPECT_LT(qGray(rounded.pixel(20, 60)), 60);
}

TEST(VideoTrackView, ATurnedFrameIsShownUprightFrameAfterFrame)
{
    // A bright top-left quarter on a dark frame: where it lands tells the turn. Half-size
    // views take the luma-only path, the others the full scale.
    auto buffer = webrtc::I420Buffer::Create(640, 360);
    for (int y = 0; y < 360; ++y) {
        std::memset(buffer->MutableDataY() + y * buffer->StrideY(), 30, 640);
        if (y < 180)
            std::memset(buffer->MutableDataY() + y * buffer->StrideY(), 220, 320);
    }
    std::memset(buffer->MutableDataU(), 128, size_t(buffer->StrideU() * buffer->ChromaHeight()));
    std::memset(buffer->MutableDataV(), 128, size_t(buffer->StrideV() * buffer->ChromaHeight()));
    struct Row {
        webrtc::VideoRotation rotation;
        QSize view;
        QPointF bright, dark;
    };
    const Row rows[] = {
        {webrtc::kVideoRotation_0, {320, 180}, {0.25, 0.25}, {0.75, 0.75}},
        {webrtc::kVideoRotation_90, {180, 320}, {0.75, 0.25}, {0.25, 0.75}},
        {webrtc::kVideoRotation_180, {320, 180}, {0.75, 0.75}, {0.25, 0.25}},
        {webrtc::kVideoRotation_270, {180, 320}, {0.25, 0.75}, {0.75, 0.25}},
        {webrtc::kVideoRotation_90, {90, 160}, {0.75, 0.25}, {0.25, 0.75}},
        {webrtc::kVideoRotation_270, {120, 200}, {0.25, 0.75}, {0.75, 0.25}},
    };
    VideoThreadRig rig;
    for (const Row& row : rows) {
        const auto frame =
            webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).set_rotation(row.rotation).build();
        VideoTrackView view(*rig.thread);
        view.resize(row.view);
        // Several frames: the turned buffers are reused and each must be whole.
        for (int pass = 0; pass < 3; ++pass) {
            const int reports = view.frameReports();
            view.sink().OnFrame(frame);
            ASSERT_TRUE(spinUntil([&] { return view.frameReports() > reports; }, 3000));
            const QImage shot = view.grab().toImage();
            if (pass == 0)
                continue;
            const QSize shown = row.rotation == webrtc::kVideoRotation_90 || row.rotation == webrtc::kVideoRotation_270
                                    ? QSize(360, 640)
                                    : QSize(640, 360);
            EXPECT_EQ(view.frameSize(), shown) << row.rotation;
            const auto at = [&](QPointF f) {
                return qGray(shot.pixel(int(f.x() * row.view.width()), int(f.y() * row.view.height())));
            };
            EXPECT_GT(at(row.bright), 170) << row.rotation << " " << row.view.width();
            EXPECT_LT(at(row.dark), 70) << row.rotation << " " << row.view.width();
        }
    }
}

TEST(VideoTrackView, EveryPixelIsPaintedWhateverFractionTheTargetFallsOn)
{
    // The view paints opaquely, so a pixel neither picture nor bar would show stale content:
    // rendered over a marker colour, none of it may remain.
    struct Row {
        QSize frame, view;
        bool fill;
    };
    const Row rows[] = {
        {{1280, 720}, {333, 333}, false}, {{640, 480}, {320, 320}, true}, {{1280, 720}, {641, 359}, true},
        {{1280, 720}, {301, 250}, false}, {{640, 480}, {500, 203}, false}, {{1280, 720}, {640, 360}, true},
    };
    VideoThreadRig rig;
    for (const Row& row : rows) {
        VideoTrackView view(*rig.thread);
        view.resize(row.view);
        view.setFill(row.fill);
        for (int pass = 0; pass < 2; ++pass) {
            const int reports = view.frameReports();
            auto buffer = webrtc::I420Buffer::Create(row.frame.width(), row.frame.height());
            webrtc::I420Buffer::SetBlack(buffer.get());
            std::memset(buffer->MutableDataY(), 200, size_t(buffer->StrideY() * row.frame.height()));
            view.sink().OnFrame(webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).build());
            ASSERT_TRUE(spinUntil([&] { return view.frameReports() > reports; }, 3000));
            QImage image(row.view, QImage::Format_RGB32);
            image.fill(Qt::green);
            view.render(&image, {}, {}, QWidget::DrawChildren);
            if (pass == 0)
                continue;
            int stale = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    stale += image.pixel(x, y) == QColor(Qt::green).rgb();
            EXPECT_EQ(stale, 0) << row.view.width() << "x" << row.view.height() << " fill " << row.fill;
        }
    }
}

TEST(VideoTrackView, TilesOfOtherSizesShowTheLibrarysBoxPictureWithinRounding)
{
    // Smooth ramps in all three planes: halving first and then scaling linearly differs from
    // one box over the whole frame by rounding only (the library's box truncates, a halving
    // rounds: a level or two of each plane, a few of RGB), while a misread plane, stride or
    // chroma size moves colours far. Sizes more than twice, at most twice, an odd frame (not
    // halved first) and eight times.
    struct Row {
        QSize frame, view;
    };
    const Row rows[] = {
        {{1280, 720}, {427, 240}}, {{1280, 720}, {608, 342}}, {{1280, 720}, {256, 144}},
        {{640, 480}, {427, 320}},  {{1281, 721}, {427, 240}}, {{1280, 720}, {160, 90}},
    };
    VideoThreadRig rig;
    for (const Row& row : rows) {
        const int width = row.frame.width(), height = row.frame.height();
        auto buffer = webrtc::I420Buffer::Create(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                buffer->MutableDataY()[y * buffer->StrideY() + x] = uint8_t(30 + x * 150 / width + y * 40 / height);
        for (int y = 0; y < buffer->ChromaHeight(); ++y)
            for (int x = 0; x < buffer->ChromaWidth(); ++x) {
                buffer->MutableDataU()[y * buffer->StrideU() + x] = uint8_t(60 + x * 120 / buffer->ChromaWidth());
                buffer->MutableDataV()[y * buffer->StrideV() + x] = uint8_t(190 - y * 120 / buffer->ChromaHeight());
            }
        const auto frame = webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).build();
        VideoTrackView view(*rig.thread);
        view.resize(row.view);
        const QImage shot = shownTwice(view, frame);
        ASSERT_FALSE(shot.isNull());
        const int w = row.view.width(), h = row.view.height();
        ASSERT_EQ(view.lastPictureSize(), row.view);
        auto scaled = webrtc::I420Buffer::Create(w, h);
        libyuv::I420Scale(buffer->DataY(), buffer->StrideY(), buffer->DataU(), buffer->StrideU(), buffer->DataV(),
                          buffer->StrideV(), width, height, scaled->MutableDataY(), scaled->StrideY(),
                          scaled->MutableDataU(), scaled->StrideU(), scaled->MutableDataV(), scaled->StrideV(), w, h,
                          libyuv::kFilterBox);
        QImage expected(w, h, QImage::Format_RGB32);
        libyuv::I420ToARGB(scaled->DataY(), scaled->StrideY(), scaled->DataU(), scaled->StrideU(), scaled->DataV(),
                           scaled->StrideV(), expected.bits(), int(expected.bytesPerLine()), w, h);
        int worst = 0;
        double total = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb a = shot.pixel(x, y), b = expected.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                worst = std::max(worst, d);
                total += d;
            }
        EXPECT_LE(worst, 8) << width << "x" << height << " into " << w << "x" << h;
        EXPECT_LE(total / (w * h), 4) << width << "x" << height << " into " << w << "x" << h;
    }
}

namespace {

// BT.601 studio range, in floating point: a reference apart from the library's fixed point.
QRgb referenceRgb(double y, double u, double v)
{
    const auto clamp = [](double c) { return int(std::lround(std::clamp(c, 0.0, 255.0))); };
    const double luma = 1.164 * (y - 16);
    return qRgb(clamp(luma + 1.596 * (v - 128)), clamp(luma - 0.391 * (u - 128) - 0.813 * (v - 128)),
                clamp(luma + 2.018 * (u - 128)));
}

// Noise in every plane, from the given generator.
rtc::scoped_refptr<webrtc::I420Buffer> noiseBuffer(QSize size, std::mt19937& random)
{
    auto buffer = webrtc::I420Buffer::Create(size.width(), size.height());
    std::uniform_int_distribution<int> level(16, 240);
    for (int y = 0; y < buffer->height(); ++y)
        for (int x = 0; x < buffer->width(); ++x)
            buffer->MutableDataY()[y * buffer->StrideY() + x] = uint8_t(level(random));
    for (int y = 0; y < buffer->ChromaHeight(); ++y)
        for (int x = 0; x < buffer->ChromaWidth(); ++x) {
            buffer->MutableDataU()[y * buffer->StrideU() + x] = uint8_t(level(random));
            buffer->MutableDataV()[y * buffer->StrideV() + x] = uint8_t(level(random));
        }
    return buffer;
}

} // namespace

TEST(VideoTrackView, AHalfSizePictureIsTheFramesOwnPixelsTurnedCroppedOrFitted)
{
    // Noise in every plane: a pixel taken from a neighbour, a row from the wrong strip, a
    // plane misread or turned the wrong way is far off, while the reference differs from the
    // library's fixed point by a level or two. Each view pixel is its upright frame's 2x2 luma
    // mean with the chroma sample it covers, or black in a bar.
    struct Row {
        QSize buffer;
        webrtc::VideoRotation rotation;
        QSize view;
        bool fill, mirror;
        QPoint picture; // where the picture's top-left lands in the view
    };
    const Row rows[] = {
        {{1280, 720}, webrtc::kVideoRotation_0, {640, 360}, true, false, {0, 0}},
        {{1280, 720}, webrtc::kVideoRotation_0, {640, 300}, true, false, {0, -30}},
        {{1280, 720}, webrtc::kVideoRotation_0, {700, 360}, false, false, {30, 0}},
        {{1280, 720}, webrtc::kVideoRotation_90, {360, 640}, true, false, {0, 0}},
        {{1280, 720}, webrtc::kVideoRotation_180, {640, 360}, true, false, {0, 0}},
        {{1280, 720}, webrtc::kVideoRotation_270, {360, 640}, true, false, {0, 0}},
        {{1278, 718}, webrtc::kVideoRotation_0, {639, 359}, true, false, {0, 0}},
        {{1282, 722}, webrtc::kVideoRotation_90, {361, 641}, true, false, {0, 0}},
        {{1280, 720}, webrtc::kVideoRotation_0, {640, 360}, true, true, {0, 0}},
    };
    std::mt19937 random(11);
    VideoThreadRig rig;
    for (const Row& row : rows) {
        const auto buffer = noiseBuffer(row.buffer, random);
        const auto frame =
            webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).set_rotation(row.rotation).build();
        VideoTrackView view(*rig.thread);
        view.resize(row.view);
        view.setFill(row.fill);
        view.setMirror(row.mirror);
        const QImage shot = shownTwice(view, frame);
        ASSERT_FALSE(shot.isNull());
        const bool quarter = row.rotation == webrtc::kVideoRotation_90 || row.rotation == webrtc::kVideoRotation_270;
        const int uprightWidth = quarter ? buffer->height() : buffer->width();
        const int uprightHeight = quarter ? buffer->width() : buffer->height();
        const int w = uprightWidth / 2, h = uprightHeight / 2;
        ASSERT_EQ(view.lastPictureSize(), QSize(w, h));
        // The buffer's (column, row) seen at the upright (x, y) of a plane of the given size.
        const auto turned = [&](int x, int y, int width, int height) {
            switch (row.rotation) {
            case webrtc::kVideoRotation_90:
                return QPoint(y, height - 1 - x);
            case webrtc::kVideoRotation_180:
                return QPoint(width - 1 - x, height - 1 - y);
            case webrtc::kVideoRotation_270:
                return QPoint(width - 1 - y, x);
            default:
                return QPoint(x, y);
            }
        };
        const auto luma = [&](int x, int y) {
            const QPoint at = turned(x, y, buffer->width(), buffer->height());
            return int(buffer->DataY()[at.y() * buffer->StrideY() + at.x()]);
        };
        int worst = 0, off = 0;
        QPoint worstAt;
        for (int vy = 0; vy < row.view.height(); ++vy)
            for (int vx = 0; vx < row.view.width(); ++vx) {
                const int shownX = row.mirror ? row.view.width() - 1 - vx : vx;
                const int x = shownX - row.picture.x(), y = vy - row.picture.y();
                QRgb expected = qRgb(0, 0, 0);
                if (x >= 0 && x < w && y >= 0 && y < h) {
                    const int sum =
                        luma(2 * x, 2 * y) + luma(2 * x + 1, 2 * y) + luma(2 * x, 2 * y + 1) + luma(2 * x + 1, 2 * y + 1);
                    const QPoint c = turned(x, y, buffer->ChromaWidth(), buffer->ChromaHeight());
                    expected = referenceRgb((sum + 2) / 4, buffer->DataU()[c.y() * buffer->StrideU() + c.x()],
                                            buffer->DataV()[c.y() * buffer->StrideV() + c.x()]);
                }
                const QRgb got = shot.pixel(vx, vy);
                const int d = std::max({std::abs(qRed(got) - qRed(expected)), std::abs(qGreen(got) - qGreen(expected)),
                                        std::abs(qBlue(got) - qBlue(expected))});
                if (d > worst) {
                    worst = d;
                    worstAt = QPoint(vx, vy);
                }
                off += d > 3;
            }
        EXPECT_LE(worst, 3) << row.buffer.width() << "x" << row.buffer.height() << " turned " << row.rotation
                            << " into " << row.view.width() << "x" << row.view.height() << ", worst at "
                            << worstAt.x() << "," << worstAt.y() << ", " << off << " pixels off";
    }
}

namespace {

// A frame of noise in every plane, so that a pixel or a chroma sample taken from a
// neighbour is far off.
webrtc::VideoFrame noiseFrame(QSize size, unsigned seed)
{
    std::mt19937 random(seed);
    return webrtc::VideoFrame::Builder().set_video_frame_buffer(noiseBuffer(size, random)).build();
}

// The view rendered over a transparent image of the given format, as premultiplied ARGB.
QImage renderedInto(VideoTrackView& view, QImage::Format format)
{
    QImage image(view.size(), format);
    image.fill(Qt::transparent);
    view.render(&image, {}, {}, QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

int worstChannel(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

} // namespace

TEST(VideoTrackView, APictureConvertedIntoTheStoreLooksAsOneConvertedAndDrawn)
{
    // Into a 32-bit store the picture is converted in place; into any other the painter
    // draws a converted picture. Both must show the same pixels: bars, crops, rounded
    // corners (with what lies beneath) and both plane layouts. An I420 picture whose part
    // would start between two chroma samples is drawn, not converted in place.
    struct Row {
        QSize frame, view;
        bool fill;
        double radius;
        bool inPlace;
    };
    const Row rows[] = {
        {{1280, 720}, {640, 360}, true, 0, true},   // the luma halved beside the frame's chroma
        {{1280, 720}, {427, 240}, true, 0, true},   // a scaled I420 picture
        {{1280, 720}, {700, 360}, false, 0, true},  // bars left and right
        {{1280, 720}, {640, 300}, true, 0, true},   // cropped above and below
        {{1280, 720}, {640, 360}, true, 14, true},  // rounded
        {{1280, 720}, {384, 216}, true, 9.5, true}, // rounded, I420
        {{1280, 720}, {427, 240}, true, 12, false}, // a right corner at an odd column of I420
        {{640, 480}, {320, 320}, true, 0, true},    // an I420 crop at an even column
        {{640, 480}, {322, 320}, true, 0, false},   // an I420 crop at an odd column
        {{1280, 720}, {700, 360}, false, 14, false}, // rounded with bars
    };
    VideoThreadRig rig;
    unsigned seed = 3;
    for (const Row& row : rows) {
        VideoTrackView view(*rig.thread);
        view.resize(row.view);
        view.setFill(row.fill);
        view.setCornerRadius(row.radius);
        ASSERT_FALSE(shownTwice(view, noiseFrame(row.frame, ++seed)).isNull());
        const int before = view.framesInPlace();
        const QImage inStore = renderedInto(view, QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(view.framesInPlace() - before, row.inPlace ? 1 : 0) << row.view.width() << "x" << row.view.height();
        const int drawnBefore = view.framesInPlace();
        const QImage drawn = renderedInto(view, QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(view.framesInPlace(), drawnBefore) << "another format is drawn";
        EXPECT_LE(worstChannel(inStore, drawn), 1)
            << row.view.width() << "x" << row.view.height() << " fill " << row.fill << " radius " << row.radius;
        if (row.radius > 0) {
            EXPECT_EQ(qAlpha(inStore.pixel(0, 0)), 0) << "the corner shows what lies beneath";
            EXPECT_EQ(qAlpha(inStore.pixel(row.view.width() - 1, row.view.height() - 1)), 0);
        }
    }
}

TEST(VideoTrackView, ADrawnPictureIsConvertedAgainForEveryNewFrame)
{
    // Pictures are filled again once no painter holds them: one drawn from a kept
    // conversion must still be the latest frame's.
    VideoThreadRig rig;
    VideoTrackView view(*rig.thread);
    view.resize(320, 180);
    for (const int level : {40, 200, 90, 220, 60}) {
        auto buffer = webrtc::I420Buffer::Create(640, 360);
        webrtc::I420Buffer::SetBlack(buffer.get());
        std::memset(buffer->MutableDataY(), level, size_t(buffer->StrideY() * 360));
        const int reports = view.frameReports();
        view.sink().OnFrame(webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).build());
        ASSERT_TRUE(spinUntil([&] { return view.frameReports() > reports; }, 3000));
        const QImage drawn = renderedInto(view, QImage::Format_RGBA8888_Premultiplied);
        const QImage inStore = renderedInto(view, QImage::Format_RGB32);
        EXPECT_NEAR(qGray(drawn.pixel(160, 90)), referenceRgb(level, 128, 128) & 0xFF, 3) << level;
        EXPECT_EQ(drawn.pixel(160, 90), inStore.pixel(160, 90)) << level;
    }
}
