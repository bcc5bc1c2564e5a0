/*
 * Checks the geometry of photo editing: quarter turns, crops, fitting into a view, handle dragging
 * and stickers. Points are fractions of a side and pass through three spaces: the source photo,
 * the photo after its clockwise turns, and the frame left by the crop. A crop is stated in the
 * turned space, so turning the photo has to turn the crop too. Pixel sizes come in when a crop is
 * rounded, a transform is built or a view is fitted, and the transform and the fit are checked
 * against the point maps.
 */
#include "Media/PhotoGeometry.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

namespace G = PhotoGeometry;

void expectNear(const NRect& got, const NRect& want, const char* what)
{
    EXPECT_NEAR(got.left, want.left, 1e-12) << what;
    EXPECT_NEAR(got.top, want.top, 1e-12) << what;
    EXPECT_NEAR(got.right, want.right, 1e-12) << what;
    EXPECT_NEAR(got.bottom, want.bottom, 1e-12) << what;
}

void expectNear(QPointF got, QPointF want, double eps = 1e-9)
{
    EXPECT_NEAR(got.x(), want.x(), eps);
    EXPECT_NEAR(got.y(), want.y(), eps);
}

} // namespace

TEST(PhotoGeometry, TurnsAndRotatedSize)
{
    // Turns are reduced to 0...3: -1 is one turn back, hence 3, where % alone would leave -1.
    const std::pair<int, int> rows[] = {{0, 0}, {5, 1}, {-1, 3}, {-4, 0}, {7, 3}};
    for (auto [in, want] : rows)
        EXPECT_EQ(G::turns(in), want) << in;
    EXPECT_EQ(G::rotatedSize(4000, 3000, 1), (std::pair<qint64, qint64>{3000, 4000}));
    EXPECT_EQ(G::rotatedSize(4000, 3000, 2), (std::pair<qint64, qint64>{4000, 3000}));
    EXPECT_EQ(G::rotatedSize(4000, 3000, -1), (std::pair<qint64, qint64>{3000, 4000}));
    // A zero side is lifted to 1, which keeps the result usable as a divisor.
    EXPECT_EQ(G::minSide(0, 5), 1);
    EXPECT_EQ(G::minSide(4000, 3000), 3000);
}

TEST(PhotoGeometry, QuarterTurnMapsFollowTheClockwiseRule)
{
    // The source's top-left corner: one clockwise turn carries it to the top-right.
    const NPoint p{0.2, 0.1};
    // One turn maps (x, y) to (1 - y, x), so (0.2, 0.1) becomes (0.9, 0.2); repeating the rule
    // gives the next two.
    const NPoint want[] = {{0.2, 0.1}, {0.9, 0.2}, {0.8, 0.9}, {0.1, 0.8}};
    for (int q = 0; q < 4; ++q) {
        const NPoint r = G::sourceToRotated(p, q);
        EXPECT_NEAR(r.x, want[q].x, 1e-12) << q;
        EXPECT_NEAR(r.y, want[q].y, 1e-12) << q;
        const NPoint back = G::rotatedToSource(r, q);
        EXPECT_NEAR(back.x, p.x, 1e-12) << q;
        EXPECT_NEAR(back.y, p.y, 1e-12) << q;

        // With no turn this point lies above the crop, at frame y (0.1 - 0.2) / 0.7, about -0.14.
        // The round trip holds only if the maps leave points outside the frame unclamped.
        const EditGeometry g{q, {0.1, 0.2, 0.6, 0.9}};
        const NPoint f = G::sourceToFrame(p, g);
        const NPoint s = G::frameToSource(f, g);
        EXPECT_NEAR(s.x, p.x, 1e-12) << q;
        EXPECT_NEAR(s.y, p.y, 1e-12) << q;
    }
    // The frame's top-left corner is the crop's corner in rotated space.
    const NPoint corner = G::frameToSource({0, 0}, {1, {0.25, 0.5, 1, 1}});
    // The crop's corner is (0.25, 0.5) in turned space; undoing one turn gives (y, 1 - x), that is
    // (0.5, 0.75).
    EXPECT_NEAR(corner.x, 0.5, 1e-12);
    EXPECT_NEAR(corner.y, 0.75, 1e-12);
}

TEST(PhotoGeometry, CropTurnsWithThePhoto)
{
    // Clockwise, the new left is 1 - bottom = 0.1, the top is the old left, the right is 1 - top =
    // 0.8 and the bottom is the old right.
    const NRect crop{0.1, 0.2, 0.6, 0.9};
    expectNear(G::rotateCropCw(crop), {0.1, 0.1, 0.8, 0.6}, "cw");
    expectNear(G::rotateCropCcw(crop), {0.2, 0.4, 0.9, 0.9}, "ccw");
    expectNear(G::rotateCropCw(G::rotateCropCcw(crop)), crop, "cw after ccw");

    EditGeometry g{0, crop};
    // One turn back from 0 is stored as 3. The crop turns in the same call, so it still covers the
    // same part of the photo.
    g = G::rotateCcw(g);
    EXPECT_EQ(g.quarterTurns, 3);
    expectNear(g.crop, {0.2, 0.4, 0.9, 0.9}, "one call");
    for (int i = 0; i < 3; ++i)
        g = G::rotateCcw(g);
    EXPECT_EQ(g.quarterTurns, 0);
    expectNear(g.crop, crop, "four calls");
    // A stored value outside 0...3 comes back into range.
    EXPECT_EQ(G::rotateCcw({-2, NRect::full()}).quarterTurns, 1);
    EXPECT_EQ(G::rotateCcw({5, NRect::full()}).quarterTurns, 0);
}

TEST(PhotoGeometry, CropPixelsRoundAndStayInside)
{
    struct Row { qint64 w, h; EditGeometry g; PxRect want; };
    // Edges are rounded to whole pixels, then kept inside the photo with at least one pixel each
    // way. A crop lying on the far corner, {1, 1, 1, 1}, therefore moves back to pixel 99, and a 0
    // × 0 photo still yields one pixel.
    const Row rows[] = {
        {4000, 3000, {}, {0, 0, 4000, 3000}},
        {4000, 3000, {1, NRect::full()}, {0, 0, 3000, 4000}},
        {100, 100, {0, {0.5, 0.5, 0.5, 0.5}}, {50, 50, 51, 51}},
        {100, 100, {0, {1, 1, 1, 1}}, {99, 99, 100, 100}},
        {6, 6, {0, {0.25, 0.25, 0.75, 0.75}}, {2, 2, 5, 5}},       // 1.5 → 2, 4.5 → 5
        {100, 50, {1, {0.1, 0.2, 0.6, 0.9}}, {5, 20, 30, 90}},      // rotated 50 × 100
        {10, 10, {0, {-0.5, -0.2, 1.5, 2}}, {0, 0, 10, 10}},
        {10, 10, {0, {0.8, 0.8, 0.2, 0.2}}, {8, 8, 9, 9}},          // inverted: one pixel
        {0, 0, {}, {0, 0, 1, 1}},
    };
    for (const Row& r : rows) {
        const PxRect got = G::cropPixels(r.w, r.h, r.g);
        EXPECT_EQ(got, r.want) << r.w << "x" << r.h << " turns " << r.g.quarterTurns << " got " << got.left << ","
                               << got.top << "," << got.right << "," << got.bottom;
        EXPECT_GE(got.width(), 1);
        EXPECT_GE(got.height(), 1);
    }
}

TEST(PhotoGeometry, AffinePutsTheCropCornerOnTheOrigin)
{
    // A 40 × 20 photo, cropped in its rotated space, drawn at scale 2 from (7, 3): the
    // source pixel under the crop's top-left corner lands on (7, 3), the one under its
    // bottom-right corner on the frame's far corner.
    const NRect crop{0.25, 0.5, 0.75, 1};
    for (int q = 0; q < 4; ++q) {
        const EditGeometry g{q, crop};
        const QTransform t = G::affine(40, 20, g, 2, 7, 3);
        const PxRect px = G::cropPixels(40, 20, g);
        const auto [W, H] = G::rotatedSize(40, 20, q);
        // Takes a pixel of the turned photo back to the source. At one turn the crop starts at
        // pixel (5, 20) of 20 × 40, which is (0.25, 0.5), then (0.5, 0.75) in the source, so pixel
        // (20, 15).
        const auto sourcePixel = [&](double rx, double ry) {
            const NPoint s = G::rotatedToSource({rx / double(W), ry / double(H)}, q);
            return QPointF(s.x * 40, s.y * 20);
        };
        expectNear(t.map(sourcePixel(double(px.left), double(px.top))), {7, 3});
        expectNear(t.map(sourcePixel(double(px.right), double(px.bottom))),
                   {7 + 2.0 * double(px.width()), 3 + 2.0 * double(px.height())});
        // Area grows by the scale squared, 2 × 2, whatever the turn.
        EXPECT_DOUBLE_EQ(std::abs(t.determinant()), 4) << q;
    }
    // One turn of the whole photo: the source's top-left goes to the top-right.
    const QTransform one = G::affine(4000, 3000, {1, NRect::full()}, 1, 0, 0);
    expectNear(one.map(QPointF(0, 0)), {3000, 0});
    expectNear(one.map(QPointF(4000, 3000)), {0, 4000});
}

TEST(PhotoGeometry, FitShowsOrFillsTheView)
{
    // To show the whole photo the smaller ratio wins: 400 / 4000 = 0.1 against 400 / 3000. The 300
    // high frame is centred, leaving (400 - 300) / 2 = 50 above it.
    const StageFit shown = G::fit(4000, 3000, {}, 400, 400, 1, 0, 0, false);
    EXPECT_DOUBLE_EQ(shown.scale(), 0.1);
    EXPECT_EQ(shown.frame, QRectF(0, 50, 400, 300));
    EXPECT_DOUBLE_EQ(shown.unit, 300);

    // To fill the view the larger ratio wins, 400 / 3000, so the width is 533.33 and half the
    // excess, 66.67, hangs off each side.
    const StageFit filled = G::fit(4000, 3000, {}, 400, 400, 1, 0, 0, true);
    EXPECT_NEAR(filled.scale(), 0.133333333, 1e-8);
    EXPECT_NEAR(filled.frame.x(), -66.666667, 1e-5);
    EXPECT_NEAR(filled.frame.y(), 0, 1e-9);
    EXPECT_NEAR(filled.frame.width(), 533.33333, 1e-4);
    EXPECT_NEAR(filled.frame.height(), 400, 1e-9);
    EXPECT_NEAR(filled.unit, 400, 1e-9);

    // Zoom about the centre, then pan; the view point maps back to the same source point.
    const EditGeometry g{1, {0, 0, 0.5, 1}};
    const StageFit zoomed = G::fit(4000, 3000, g, 400, 400, 2, 10, -20, false);
    // Crop is 1500 × 4000 rotated pixels: base scale 0.1, zoomed 0.2.
    EXPECT_DOUBLE_EQ(zoomed.scale(), 0.2);
    EXPECT_NEAR(zoomed.frame.width(), 300, 1e-9);
    EXPECT_NEAR(zoomed.frame.height(), 800, 1e-9);
    // Centring a 300 wide frame gives 50 and an 800 high one gives -200. The pan is added
    // afterwards in view pixels, not scaled by the zoom.
    EXPECT_NEAR(zoomed.frame.x(), 10 + 50, 1e-9);
    EXPECT_NEAR(zoomed.frame.y(), -20 - 200, 1e-9);
    // The unit follows the whole photo's shorter side, 3000 × 0.2 = 600, not the crop, which is
    // drawn 300 wide.
    EXPECT_NEAR(zoomed.unit, 600, 1e-9);
    expectNear(zoomed.toView(G::frameToSource({0, 0}, g), 4000, 3000), zoomed.frame.topLeft(), 1e-6);
    expectNear(zoomed.toView(G::frameToSource({1, 1}, g), 4000, 3000), zoomed.frame.bottomRight(), 1e-6);
    const NPoint back = zoomed.toSource(QPointF(123, 45), 4000, 3000);
    expectNear(zoomed.toView(back, 4000, 3000), {123, 45}, 1e-6);
}

TEST(PhotoGeometry, CropHandleHitOrder)
{
    using H = CropHandle;
    const NRect r{0.2, 0.2, 0.8, 0.8};
    struct Row { double x, y; std::optional<H> want; };
    // Near a corner, two edges are within reach as well, and the corner wins. An edge is hit only
    // along its own length: (0.18, 0.9) is close to the line of the left edge but 0.1 below the
    // crop, so it hits nothing.
    const Row rows[] = {
        {0.2, 0.2, H::topLeft},     {0.83, 0.18, H::topRight}, {0.17, 0.8, H::bottomLeft},
        {0.8, 0.8, H::bottomRight}, {0.2, 0.5, H::left},       {0.82, 0.5, H::right},
        {0.5, 0.17, H::top},        {0.5, 0.84, H::bottom},    {0.5, 0.5, H::move},
        {0.1, 0.5, std::nullopt},   {0.5, 0.9, std::nullopt},  {0.18, 0.9, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(G::hitCropHandle(r, row.x, row.y, 0.05, 0.05), row.want) << row.x << "," << row.y;
    // A crop smaller than the slops is still resized from its corner rather than moved.
    EXPECT_EQ(G::hitCropHandle({0.5, 0.5, 0.52, 0.52}, 0.51, 0.51, 0.05, 0.05), H::topLeft);
}

TEST(PhotoGeometry, DragCropKeepsInsideAndAboveTheMinimum)
{
    using H = CropHandle;
    const NRect r{0.1, 0.1, 0.6, 0.6};
    struct Row { H handle; double dx, dy; NRect want; const char* what; };
    // A move limits the shift and keeps the size, so -0.5 becomes -0.1 and the crop stays 0.5
    // wide. A resize limits only the dragged sides: left pulled by 0.9 stops at 0.6 - 0.1 = 0.5.
    const Row rows[] = {
        {H::move, -0.5, 0, {0, 0.1, 0.5, 0.6}, "move clamps left"},
        {H::move, 0.2, 0.7, {0.3, 0.5, 0.8, 1}, "move clamps bottom"},
        {H::left, 0.9, 0, {0.5, 0.1, 0.6, 0.6}, "left stops at minSize"},
        {H::left, -0.3, 0, {0, 0.1, 0.6, 0.6}, "left stops at 0"},
        {H::right, 0.7, 0, {0.1, 0.1, 1, 0.6}, "right stops at 1"},
        {H::right, -0.9, 0, {0.1, 0.1, 0.2, 0.6}, "right stops at minSize"},
        {H::top, 0.3, 0.2, {0.1, 0.3, 0.6, 0.6}, "top moves only top"},
        {H::bottom, 0.3, 0.2, {0.1, 0.1, 0.6, 0.8}, "bottom moves only bottom"},
        {H::topLeft, 0.05, -0.2, {0.15, 0, 0.6, 0.6}, "top-left"},
        {H::bottomRight, -0.45, 0.1, {0.1, 0.1, 0.2, 0.7}, "bottom-right"},
        {H::topRight, 0.1, 0.1, {0.1, 0.2, 0.7, 0.6}, "top-right"},
        {H::bottomLeft, -0.2, -0.7, {0, 0.1, 0.6, 0.2}, "bottom-left"},
    };
    for (const Row& row : rows)
        expectNear(G::dragCrop(r, row.handle, row.dx, row.dy, 0.1), row.want, row.what);
    // A crop already past the photo's edge is moved back in rather than further out.
    expectNear(G::dragCrop({-0.1, 0, 0.5, 0.5}, H::move, -0.2, 0, 0.1), {0, 0, 0.6, 0.5}, "outside");
}

TEST(PhotoGeometry, Stickers)
{
    EXPECT_DOUBLE_EQ(G::clampStickerSize(0), 0.03);
    EXPECT_DOUBLE_EQ(G::clampStickerSize(5), 1.2);
    EXPECT_DOUBLE_EQ(G::clampStickerSize(0.5), 0.5);

    StickerOverlay s;
    s.rotation = 15;
    EXPECT_DOUBLE_EQ(G::stickerAngle(s, 0), 15);
    // Each turn adds 90 degrees: 15 + 3 × 90 = 285, and -1 counts as 3.
    EXPECT_DOUBLE_EQ(G::stickerAngle(s, 3), 285);
    EXPECT_DOUBLE_EQ(G::stickerAngle(s, -1), 285);

    const QPointF c(100, 100);
    const QSizeF half(50, 10);
    // The point is tested along the sticker's own axes. At 90 degrees an offset of 40 up runs
    // along the half-width of 50 and hits, while 40 sideways falls on the half-height of 10 and
    // misses.
    EXPECT_TRUE(G::hitsSticker(c + QPointF(0, -40), c, half, 90, 0));
    EXPECT_FALSE(G::hitsSticker(c + QPointF(40, 0), c, half, 90, 0));
    EXPECT_TRUE(G::hitsSticker(c + QPointF(40, 0), c, half, 0, 0));
    EXPECT_FALSE(G::hitsSticker(c + QPointF(0, 15), c, half, 0, 0));
    // The last argument widens the box: 15 is outside 10 but inside 10 + 6.
    EXPECT_TRUE(G::hitsSticker(c + QPointF(0, 15), c, half, 0, 6));
}

} // namespace qelt
