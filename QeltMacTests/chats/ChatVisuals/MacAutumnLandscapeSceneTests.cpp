// The autumn scene: its leaves by density, when it moves and when it stands still, what
// makes it build its falls again, the lightened leaves and the bird's flight.

#include "ChatVisuals/MacAutumnLandscapeScene.h"
#include "ChatVisuals/WallpaperArt.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace qelt;

namespace {

struct Scene {
    bool pictures = (WallpaperArt::shared().loadNow(), true);
    double clock = 1000;
    MacAutumnLandscapeScene view{nullptr, [this] { return clock; }};
    Palette palette = Palette::lightDefault();

    explicit Scene(AutumnAppearance appearance = {70, 70, 0}, int strength = 60, bool allowed = true)
    {
        view.resize(500, 400);
        view.show();
        QApplication::processEvents();
        view.configure(palette, strength, appearance, QPointF(), allowed);
    }
    void set(AutumnAppearance appearance, int strength = 60, bool allowed = true, QPointF tilt = {})
    {
        view.configure(palette, strength, appearance, tilt, allowed);
    }
};

bool sameSprites(const std::vector<MacAutumnLandscapeScene::Sprite>& a,
                 const std::vector<MacAutumnLandscapeScene::Sprite>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!qFuzzyCompare(a[i].transform.m31() + 1, b[i].transform.m31() + 1)
            || !qFuzzyCompare(a[i].transform.m32() + 1, b[i].transform.m32() + 1) || a[i].shade != b[i].shade)
            return false;
    return true;
}

} // namespace

TEST(MacAutumnLandscapeScene, EachPlaneHoldsFiveLeavesPerSeventyOfDensity)
{
    const struct {
        int density;
        int leaves;
    } cases[] = {{0, 0}, {70, 5}, {100, 7}, {14, 1}};
    for (const auto& c : cases) {
        Scene s({c.density, 70, 0});
        EXPECT_EQ(s.view.nearLeafCount(), c.leaves) << c.density;
        EXPECT_EQ(s.view.farLeafCount(), c.leaves) << c.density;
    }
    // Density 0 still flies the bird.
    Scene empty({0, 70, 0});
    EXPECT_TRUE(empty.view.isAnimating());
    empty.clock += 17 + 4.5;
    EXPECT_DOUBLE_EQ(empty.view.birdOpacityNow(), 0.75);
}

TEST(MacAutumnLandscapeScene, LeavesFallWhileMotionIsAllowedAndStandAtTheirPhaseOtherwise)
{
    Scene s;
    ASSERT_TRUE(s.view.hasLandscape());
    ASSERT_TRUE(s.view.isAnimating());
    EXPECT_TRUE(s.view.clockRunning());
    const auto start = s.view.sprites();
    s.clock += 2;
    EXPECT_FALSE(sameSprites(start, s.view.sprites()));

    // Speed 0: the leaves stand still, the bird still flies.
    Scene still({70, 0, 0});
    const auto before = still.view.sprites();
    still.clock += 5;
    EXPECT_TRUE(sameSprites(before, still.view.sprites()));
    still.clock += 17;
    EXPECT_DOUBLE_EQ(still.view.birdOpacityNow(), 0.75);

    // Strength 0: still, no bird, the tilt ignored.
    Scene off({70, 70, 0}, 0);
    off.set({70, 70, 0}, 0, true, QPointF(1, 1));
    EXPECT_FALSE(off.view.isAnimating());
    EXPECT_FALSE(off.view.clockRunning());
    EXPECT_EQ(off.view.tilt(), QPointF(0, 0));
    off.clock += 30;
    EXPECT_EQ(off.view.birdOpacityNow(), 0);
}

TEST(MacAutumnLandscapeScene, NotAllowedItStopsAndRecentresAndAllowedAgainItStartsAnew)
{
    Scene s;
    s.set({70, 70, 0}, 60, true, QPointF(0.5, -0.5));
    EXPECT_EQ(s.view.tilt(), QPointF(0.5, -0.5));
    const int builds = s.view.animationBuilds();
    s.set({70, 70, 0}, 60, false, QPointF(0.5, -0.5));
    EXPECT_FALSE(s.view.isAnimating());
    EXPECT_FALSE(s.view.clockRunning());
    EXPECT_EQ(s.view.tilt(), QPointF(0, 0));
    EXPECT_EQ(s.view.animatedSize(), QSize());
    s.clock += 100;
    s.set({70, 70, 0}, 60, true);
    EXPECT_TRUE(s.view.isAnimating());
    EXPECT_EQ(s.view.animationBuilds(), builds + 1);
    // The bird's first flight comes 17 s after the start.
    s.clock += 16.9;
    EXPECT_EQ(s.view.birdOpacityNow(), 0);
    s.clock += 0.1 + 4.5;
    EXPECT_DOUBLE_EQ(s.view.birdOpacityNow(), 0.75);
    // Hidden, it stops too.
    s.view.hide();
    EXPECT_FALSE(s.view.clockRunning());
}

TEST(MacAutumnLandscapeScene, DensitySpeedAndSizeRebuildTheFallsButLighteningAndTheTiltDoNot)
{
    Scene s;
    const int builds = s.view.animationBuilds();
    s.clock += 3;
    const auto moving = s.view.sprites();
    s.set({70, 70, 100});
    EXPECT_EQ(s.view.animationBuilds(), builds);
    // The leaves go on falling where they were.
    EXPECT_TRUE(sameSprites(moving, s.view.sprites()));
    s.set({70, 70, 100}, 60, true, QPointF(1, 0));
    EXPECT_EQ(s.view.animationBuilds(), builds);
    s.set({100, 70, 100});
    EXPECT_EQ(s.view.animationBuilds(), builds + 1);
    EXPECT_EQ(s.view.nearLeafCount(), 7);
    s.set({100, 40, 100});
    EXPECT_EQ(s.view.animationBuilds(), builds + 2);
    s.view.resize(600, 400);
    EXPECT_EQ(s.view.animationBuilds(), builds + 3);
    EXPECT_EQ(s.view.animatedSize(), QSize(600, 400));
}

TEST(MacAutumnLandscapeScene, LighteningLaysWhiteOrBlackOverTheLeavesOnlyMoreOnTheFarPlane)
{
    for (bool dark : {false, true}) {
        Scene s;
        s.palette = dark ? Palette::darkDefault() : Palette::lightDefault();
        s.set({70, 70, 0});
        const QImage plain = s.view.nearAtlas();
        ASSERT_FALSE(plain.isNull());
        // An opaque leaf pixel and a transparent corner of the first cell.
        QPoint leaf(-1, -1);
        for (int y = 0; y < plain.height() / 4 && leaf.x() < 0; ++y)
            for (int x = 0; x < plain.width() / 3; ++x)
                if (qAlpha(plain.pixel(x, y)) == 255) {
                    leaf = QPoint(x, y);
                    break;
                }
        ASSERT_GE(leaf.x(), 0);
        const int lightenings = s.view.lighteningBuilds();
        s.set({70, 70, 100});
        EXPECT_EQ(s.view.lighteningBuilds(), lightenings + 1);
        const QColor before(plain.pixel(leaf));
        const double target = dark ? 0 : 255;
        const auto expect = [&](const QImage& atlas, double amount, const char* plane) {
            const QColor after(atlas.pixel(leaf));
            EXPECT_NEAR(after.red(), before.red() + (target - before.red()) * amount, 2) << plane << dark;
            EXPECT_NEAR(after.green(), before.green() + (target - before.green()) * amount, 2) << plane << dark;
            EXPECT_EQ(qAlpha(atlas.pixel(0, 0)), 0) << plane << dark;
        };
        expect(s.view.nearAtlas(), 0.5, "near");
        expect(s.view.farAtlas(), 0.8, "far");
        // The same lightening again changes nothing.
        s.set({70, 70, 100});
        EXPECT_EQ(s.view.lighteningBuilds(), lightenings + 1);
    }
}

TEST(MacAutumnLandscapeScene, TheBirdFadesInCrossesInNineSecondsAndStaysAwayForTheRestOfTheCycle)
{
    Scene s;
    const double start = s.clock + 17;
    const struct {
        double at;
        double opacity;
    } cases[] = {{0, 0}, {0.61, 0.75}, {4.5, 0.75}, {8.39, 0.75}, {9, 0}, {30, 0}, {61 + 0.61, 0.75}};
    for (const auto& c : cases) {
        s.clock = start + c.at;
        EXPECT_NEAR(s.view.birdOpacityNow(), c.opacity, 1e-6) << c.at;
    }
    s.clock = start + 4.5;
    EXPECT_NEAR(s.view.birdPosition().x(), 0.52 * 500, 1e-9);
    EXPECT_NEAR(s.view.birdPosition().y(), 0.17 * 400, 1e-9);
    s.clock = start + 9;
    EXPECT_NEAR(s.view.birdPosition().x(), 540, 1e-9);
}

TEST(MacAutumnLandscapeScene, PaintedIntoAPictureOfAnotherPixelRatioItsBackgroundIsMadeAtThatRatio)
{
    Scene s;
    for (const qreal dpr : {2.0, 1.0}) {
        // The painter is redirected into the picture; the view's own screen is at ratio 1.
        QImage picture((QSizeF(s.view.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        s.view.render(&picture);
        EXPECT_EQ(s.view.backgroundRatio(), dpr);
    }
}

TEST(MacAutumnLandscapeScene, AFrameWithNoLeavesIsItsBackgroundPixelForPixelAtEitherRatio)
{
    // The background is copied under the smooth-picture hint (for Qt's threaded copy): at
    // its own ratio that must still be an exact copy, not a filtered one.
    Scene s({0, 70, 0}, 60, false);
    ASSERT_TRUE(s.view.sprites().empty());
    for (const qreal dpr : {2.0, 1.0}) {
        QImage picture((QSizeF(s.view.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::red);
        s.view.render(&picture);
        const QImage background = s.view.background().toImage().convertToFormat(picture.format());
        ASSERT_EQ(background.size(), picture.size());
        EXPECT_EQ(background, picture) << "at ratio " << dpr;
    }
}

TEST(MacAutumnLandscapeScene, NeverTakesThePointer)
{
    Scene s;
    EXPECT_TRUE(s.view.testAttribute(Qt::WA_TransparentForMouseEvents));
}

// A leaf as a frame draws it is the leaf with its shade laid over at the shade itself,
// turned, scaled and moved as the falls pose it, over the falls' shades (0.04 to 0.34) and
// at their ends: two shades a hundredth apart darken it differently, a shade at or below 0
// leaves it plain and one above 1 counts as 1. Leaning in perspective, as every leaf of a
// frame does, only the leaf's part of its cell is drawn, to the same pixels.
TEST(MacAutumnLandscapeScene, ALeafIsDrawnWithItsShadeLaidOverAtTheShadeItself)
{
    WallpaperArt::shared().loadNow();
    const QImage atlas = WallpaperArt::shared()
                             .image(WallpaperArt::Picture::leaves)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(atlas.isNull());
    const std::vector<QImage> shades = MacAutumnLandscapeScene::leafShades(atlas);
    ASSERT_EQ(shades.size(), 12u);
    const QSize cellSize(atlas.width() / 3, atlas.height() / 4);
    struct Case {
        double shade;
        double laid; // the opacity the shade is laid over at
        double degrees;
        double scale;
        double lean = 0; // 0: affine
    };
    const Case cases[] = {{0.04, 0.04, 0, 1},        {0.17, 0.17, 33, 0.6},      {0.18, 0.18, 33, 0.6},
                          {0.34, 0.34, -70, 0.35},   {0.3, 0.3, 12, 1.4},        {0, 0, 0, 1},
                          {-0.2, 0, 0, 1},           {1.5, 1, 12, 1.4},          {0.17, 0.17, 33, 0.6, 0.8},
                          {0.34, 0.34, -70, 0.35, -1.5}, {0.3, 0.3, 12, 1.4, 0.5}, {0, 0, 0, 1, 1}};
    std::vector<QImage> drawn;
    for (const Case& c : cases) {
        for (const int index : {0, 5, 11}) {
            SCOPED_TRACE(testing::Message() << "shade " << c.shade << ", cell " << index);
            const QRect cell((index % 3) * cellSize.width(), (index / 3) * cellSize.height(), cellSize.width(),
                             cellSize.height());
            QTransform pose;
            pose.translate(70, 60).rotate(c.degrees).scale(c.scale, c.scale);
            pose.translate(-cell.width() / 2.0, -cell.height() / 2.0);
            if (c.lean != 0)
                pose = QTransform(1, 0, c.lean * 1e-3, 0, 1, -c.lean * 6e-4, 0, 0, 1) * pose;
            const QRectF bounds(QPointF(), QSizeF(cell.size()));
            const QRect part = MacAutumnLandscapeScene::leafPart(atlas, cell)
                               | MacAutumnLandscapeScene::leafPart(shades[size_t(index)], shades[size_t(index)].rect());
            // The part leaves out enough of the cell to matter.
            EXPECT_LT(part.width() * part.height(), cell.width() * cell.height() * 3 / 4);
            const auto frame = [&](auto draw) {
                QImage out(160, 140, QImage::Format_ARGB32_Premultiplied);
                out.fill(QColor(200, 180, 120));
                QPainter p(&out);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.setTransform(pose);
                draw(p);
                return out;
            };
            const QImage expected = frame([&](QPainter& p) {
                p.drawImage(bounds, atlas, cell);
                if (c.laid > 0) {
                    p.setOpacity(c.laid);
                    p.drawImage(bounds, shades[size_t(index)]);
                }
            });
            const QImage shown = frame([&](QPainter& p) {
                MacAutumnLandscapeScene::paintLeaf(p, atlas, cell, shades[size_t(index)], bounds, c.shade, part);
            });
            int worst = 0;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x) {
                    const QRgb a = expected.pixel(x, y), b = shown.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_EQ(worst, 0);
            if (index == 0)
                drawn.push_back(shown);
        }
    }
    // 0.17 and 0.18 (the second and third rows) are two darknesses, not one step.
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_NE(drawn[1], drawn[2]);
}

// A cell's part is what it holds with a clear ring around it, cut to the cell, in the
// cell's coordinates; a neighbouring cell's pixels are not its own.
TEST(MacAutumnLandscapeScene, ALeafsPartIsWhatItsCellHoldsWithAClearRing)
{
    struct Case {
        std::vector<QPoint> pixels;
        QRect cell;
        QRect part;
    };
    const QRect first(0, 0, 6, 8), second(6, 0, 6, 8);
    const Case cases[] = {
        {{}, first, QRect()},
        {{{2, 3}}, first, QRect(1, 2, 3, 3)},
        {{{0, 0}}, first, QRect(0, 0, 2, 2)},
        {{{5, 7}}, first, QRect(4, 6, 2, 2)},
        {{{7, 5}}, first, QRect()},
        {{{7, 5}}, second, QRect(0, 4, 3, 3)},
        {{{1, 1}, {4, 6}}, first, QRect(0, 0, 6, 8)},
        {{{2, 2}, {3, 5}, {6, 0}}, first, QRect(1, 1, 4, 6)},
    };
    for (const Case& c : cases) {
        QImage picture(12, 8, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        for (const QPoint& at : c.pixels)
            picture.setPixel(at, qRgba(0, 0, 0, 1));
        SCOPED_TRACE(testing::Message() << c.pixels.size() << " pixels, cell at " << c.cell.x());
        EXPECT_EQ(MacAutumnLandscapeScene::leafPart(picture, c.cell), c.part);
    }
}
