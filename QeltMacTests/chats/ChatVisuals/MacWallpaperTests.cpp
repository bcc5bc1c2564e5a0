// The chat wallpaper: its layers by choice, the theme pictures' parallax and glide, and
// the pointer tracking with the conditions that keep it still.

#include "WallpaperFixture.h"

#include "ChatVisuals/MacAutumnLandscapeScene.h"
#include "ViewKit/HeritageBackground.h"

#include <QtGui/QAccessible>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// A window whose content covers the wallpaper, as the feed covers it in a chat pane.
struct Host {
    QWidget window;
    MacWallpaper* wallpaper = nullptr;
    QWidget* cover = nullptr;

    explicit Host(WallpaperFixture& f, QSize size = QSize(400, 300))
    {
        window.resize(size.width() + 40, size.height());
        wallpaper = new MacWallpaper(f.store, nullptr, f.motion, &window);
        wallpaper->setGeometry(40, 0, size.width(), size.height());
        wallpaper->setApplicationActive(true);
        cover = new QWidget(&window);
        cover->setGeometry(window.rect());
        window.show();
        QApplication::processEvents();
    }
    // A move of the pointer over the cover at the wallpaper's point.
    void move(QPointF atWallpaper)
    {
        const QPointF local = atWallpaper + QPointF(40, 0);
        QMouseEvent event(QEvent::MouseMove, local, cover->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(cover, &event);
    }
    void settle() { wallpaper->glide()->setCurrentTime(MacWallpaper::glideMs); }
};

} // namespace

TEST(MacWallpaper, ThePointerOffsetRunsFromMinusOneAtTheLeftAndTopEdgesToOneAtTheRightAndBottom)
{
    WallpaperFixture f;
    Host host(f);
    struct Case {
        QPointF at;
        QPointF pointer;
    };
    const Case cases[] = {
        {{0, 150}, {-1, 0}}, {{400, 150}, {1, 0}}, {{200, 150}, {0, 0}},
        {{200, 0}, {0, -1}}, {{200, 300}, {0, 1}}, {{100, 225}, {-0.5, 0.5}},
    };
    for (const Case& c : cases) {
        host.move(c.at);
        EXPECT_DOUBLE_EQ(host.wallpaper->pointer().x(), c.pointer.x()) << c.at.x() << "," << c.at.y();
        EXPECT_DOUBLE_EQ(host.wallpaper->pointer().y(), c.pointer.y()) << c.at.x() << "," << c.at.y();
    }
    // Beside the wallpaper (over the rest of the window) and out of the window: centred.
    host.move({400, 150});
    host.move({-20, 150});
    EXPECT_EQ(host.wallpaper->pointer(), QPointF(0, 0));
    host.move({400, 150});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&host.window, &leave);
    EXPECT_EQ(host.wallpaper->pointer(), QPointF(0, 0));
}

TEST(MacWallpaper, WhileMotionIsNotAllowedThePointerStaysCentredAndSoDoThePictures)
{
    struct Case {
        const char* name;
        std::function<void(WallpaperFixture&, MacWallpaper&)> set;
    };
    const Case cases[] = {
        {"motion off", [](WallpaperFixture& f, MacWallpaper&) { f.store.setChatWallpaperMotion(false); }},
        {"reduced motion", [](WallpaperFixture& f, MacWallpaper&) { f.motion.setReduceMotion(true); }},
        {"inactive", [](WallpaperFixture&, MacWallpaper& w) { w.setApplicationActive(false); }},
        {"power saving", [](WallpaperFixture& f, MacWallpaper&) { f.motion.setPowerSaving(true); }},
    };
    for (const Case& c : cases) {
        WallpaperFixture f;
        Host host(f);
        c.set(f, *host.wallpaper);
        EXPECT_FALSE(host.wallpaper->motionAllowed()) << c.name;
        host.move({400, 0});
        host.settle();
        EXPECT_EQ(host.wallpaper->pointer(), QPointF(0, 0)) << c.name;
        const MacWallpaper::Layers t = host.wallpaper->layers();
        EXPECT_EQ(t.mountains.x, 0) << c.name;
        EXPECT_EQ(t.mountains.y, 0) << c.name;
        EXPECT_EQ(t.doodles.x, 0) << c.name;
        EXPECT_EQ(t.doodles.y, 0) << c.name;
    }
}

TEST(MacWallpaper, ThePicturesAreEnlargedAtLeastSixPercentAndShiftUpToTheirTravelAtFullStrength)
{
    WallpaperFixture f;
    Host host(f);
    f.store.setChatWallpaperParallaxStrength(0);
    host.move({400, 150});
    host.settle();
    for (const WallpaperParallax::Transform& t : {host.wallpaper->layers().mountains, host.wallpaper->layers().doodles}) {
        EXPECT_DOUBLE_EQ(t.scale, 1.06);
        EXPECT_EQ(t.x, 0);
    }

    f.store.setChatWallpaperParallaxStrength(100);
    host.move({400, 150});
    host.settle();
    const MacWallpaper::Layers t = host.wallpaper->layers();
    EXPECT_DOUBLE_EQ(t.doodles.x, 24);
    EXPECT_DOUBLE_EQ(t.mountains.x, 10.8);
    EXPECT_EQ(t.doodles.y, 0);
    // No edge shows: the doodles overhang the shorter side by their shift and 2 points.
    EXPECT_DOUBLE_EQ(t.doodles.scale, 1 + 2 * (24 + 2) / 300.0);
}

TEST(MacWallpaper, ThePicturesGlideAfterThePointerAndRecentreWhenTheApplicationResignsActive)
{
    WallpaperFixture f;
    f.store.setChatWallpaperParallaxStrength(100);
    Host host(f);
    host.move({400, 150});
    QVariantAnimation* glide = host.wallpaper->glide();
    ASSERT_EQ(glide->state(), QAbstractAnimation::Running);
    EXPECT_EQ(glide->duration(), 200);
    glide->setCurrentTime(100);
    // Ease-out: past the middle at half the time, not yet there.
    const double half = host.wallpaper->layers().doodles.x;
    EXPECT_GT(half, 12);
    EXPECT_LT(half, 24);
    host.settle();
    EXPECT_DOUBLE_EQ(host.wallpaper->layers().doodles.x, 24);

    host.wallpaper->setApplicationActive(false);
    EXPECT_EQ(host.wallpaper->pointer(), QPointF(0, 0));
    ASSERT_EQ(glide->state(), QAbstractAnimation::Running);
    host.settle();
    EXPECT_EQ(host.wallpaper->layers().doodles.x, 0);
    EXPECT_EQ(host.wallpaper->layers().mountains.x, 0);
    // Active again, it waits for the pointer.
    host.wallpaper->setApplicationActive(true);
    EXPECT_EQ(host.wallpaper->pointer(), QPointF(0, 0));
    host.move({0, 150});
    EXPECT_EQ(host.wallpaper->pointer(), QPointF(-1, 0));
}

TEST(MacWallpaper, PointerMovesRedrawThePicturesWithoutTintingThemAgainAndNothingRunsOnceTheGlideEnds)
{
    WallpaperFixture f;
    Host host(f);
    (void)host.wallpaper->grab();
    const int built = host.wallpaper->layerBuilds();
    EXPECT_EQ(built, 1);
    for (double x : {0.0, 100.0, 400.0}) {
        host.move({x, 100});
        host.settle();
        (void)host.wallpaper->grab();
    }
    EXPECT_EQ(host.wallpaper->layerBuilds(), built);
    EXPECT_NE(host.wallpaper->glide()->state(), QAbstractAnimation::Running);
    // A new size tints them again once it stands still; meanwhile the last ones stretch.
    host.wallpaper->resize(420, 300);
    (void)host.wallpaper->grab();
    host.wallpaper->resize(440, 300);
    (void)host.wallpaper->grab();
    EXPECT_EQ(host.wallpaper->layerBuilds(), built);
    for (int i = 0; i < 500 && host.wallpaper->layerBuilds() == built; ++i) {
        QTest::qWait(10);
        (void)host.wallpaper->grab();
    }
    EXPECT_EQ(host.wallpaper->layerBuilds(), built + 1);
    EXPECT_EQ(host.wallpaper->mountainsLayer().deviceIndependentSize(), QSizeF(440, 300));
    // So does a palette, at once.
    ViewTheme::current().setColors(KitColors::fromPalette(Palette::darkDefault()));
    (void)host.wallpaper->grab();
    EXPECT_EQ(host.wallpaper->layerBuilds(), built + 2);
    ViewTheme::current().setColors(KitColors::fromPalette(Palette::lightDefault()));
}

TEST(MacWallpaper, ThePicturesAreComposedOnceWhereTheyStandAndAgainWhereverTheGlideOrThePaletteTakesThem)
{
    WallpaperFixture f;
    Host host(f), other(f);
    const QImage first = host.wallpaper->grab().toImage();
    const int composed = host.wallpaper->compositions();
    // A repaint where nothing moved copies the composed pictures.
    EXPECT_EQ(host.wallpaper->grab().toImage(), first);
    EXPECT_EQ(host.wallpaper->compositions(), composed);
    // After a glide they are where a wallpaper that glided the same way has them.
    for (Host* h : {&host, &other}) {
        h->move({400, 60});
        h->settle();
    }
    const QImage moved = host.wallpaper->grab().toImage();
    EXPECT_NE(moved, first);
    EXPECT_EQ(moved, other.wallpaper->grab().toImage());
    ViewTheme::current().setColors(KitColors::fromPalette(Palette::darkDefault()));
    const QImage dark = host.wallpaper->grab().toImage();
    EXPECT_NE(dark, moved);
    EXPECT_EQ(dark, other.wallpaper->grab().toImage());
    ViewTheme::current().setColors(KitColors::fromPalette(Palette::lightDefault()));
}

TEST(MacWallpaper, PaintedIntoAPictureOfAnotherPixelRatioItsPicturesAreMadeAtThatRatio)
{
    WallpaperFixture f;
    Host host(f);
    for (const qreal dpr : {2.0, 1.0}) {
        // The painter is redirected into the picture; the view's own screen is at ratio 1.
        QImage picture((QSizeF(host.wallpaper->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        host.wallpaper->render(&picture);
        EXPECT_EQ(host.wallpaper->mountainsLayer().devicePixelRatio(), dpr);
        EXPECT_EQ(host.wallpaper->mountainsLayer().deviceIndependentSize(), QSizeF(host.wallpaper->size()));
    }
}

TEST(MacWallpaper, EachChoiceShowsItsLayerOverTheBaseColour)
{
    for (bool dark : {false, true}) {
        WallpaperFixture f(dark);
        const QColor base = ViewTheme::current().colors().background;
        auto w = f.wallpaper();
        // The theme: a gradient with its pictures.
        EXPECT_GT(colours(w->grab().toImage()), 8) << dark;
        EXPECT_FALSE(w->adminPicture());

        f.store.setChatWallpaperChoice(ChatWallpaperChoice::plain);
        EXPECT_TRUE(allPixels(w->grab().toImage(), base)) << dark;

        // No picture on the server: the base colour only.
        f.store.setChatWallpaperChoice(ChatWallpaperChoice::admin);
        ASSERT_TRUE(w->adminPicture());
        EXPECT_TRUE(w->adminPicture()->isVisible());
        EXPECT_FALSE(w->adminPicture()->drawsAnything());
        EXPECT_TRUE(allPixels(w->grab().toImage(), base)) << dark;

        f.store.setChatWallpaperChoice(ChatWallpaperChoice::autumnLandscape);
        ASSERT_TRUE(w->autumnScene());
        EXPECT_TRUE(w->autumnScene()->isVisible());
        EXPECT_FALSE(w->adminPicture()->isVisible());
        EXPECT_EQ(w->autumnScene()->geometry(), w->rect());
        EXPECT_GT(colours(w->grab().toImage()), 8) << dark;

        f.store.setChatWallpaperChoice(ChatWallpaperChoice::theme);
        EXPECT_FALSE(w->autumnScene()->isVisible());
        EXPECT_FALSE(w->autumnScene()->clockRunning());
    }
    ViewTheme::current().setColors(KitColors::fromPalette(Palette::lightDefault()));
}

TEST(MacWallpaper, TheAutumnSceneGetsTheSettingsThePointerAndWhetherMotionIsAllowed)
{
    WallpaperFixture f;
    f.store.setChatWallpaperChoice(ChatWallpaperChoice::autumnLandscape);
    f.store.setAutumnAppearance(AutumnAppearance::make(100, 40, 30));
    Host host(f);
    MacAutumnLandscapeScene* scene = host.wallpaper->autumnScene();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->appearance(), AutumnAppearance::make(100, 40, 30));
    EXPECT_EQ(scene->strength(), 60);
    EXPECT_TRUE(scene->allowed());
    EXPECT_TRUE(scene->isAnimating());
    host.move({400, 300});
    host.settle();
    EXPECT_EQ(scene->tilt(), QPointF(1, 1));
    f.motion.setReduceMotion(true);
    EXPECT_FALSE(scene->allowed());
    EXPECT_FALSE(scene->isAnimating());
    EXPECT_FALSE(scene->clockRunning());
    EXPECT_EQ(scene->tilt(), QPointF(0, 0));
}

TEST(MacWallpaper, IsHiddenFromScreenReadersAndTakesNoClicks)
{
    WallpaperFixture f;
    auto w = f.wallpaper();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w.get());
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->state().invisible);
    EXPECT_EQ(a->childCount(), 0);
    EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(WallpaperArt, TheThemeShapesAreKeptAsTheirCoverageAloneTheOthersInColour)
{
    using Picture = WallpaperArt::Picture;
    WallpaperArt& art = WallpaperArt::shared();
    art.loadNow();
    for (Picture picture : {Picture::mountains, Picture::doodles}) {
        const QImage& kept = art.image(picture);
        const QImage drawn = WallpaperArt::render(picture);
        ASSERT_EQ(kept.size(), drawn.size()) << int(picture);
        EXPECT_EQ(kept.format(), QImage::Format_Alpha8) << int(picture);
        EXPECT_LE(kept.sizeInBytes() * 4, drawn.sizeInBytes()) << int(picture);
        for (int y = 0; y < drawn.height(); y += 7)
            for (int x = 0; x < drawn.width(); x += 7)
                ASSERT_EQ(qAlpha(kept.pixel(x, y)), qAlpha(drawn.pixel(x, y))) << int(picture) << " " << x << "," << y;
    }
    for (Picture picture : {Picture::landscape, Picture::leaves, Picture::flightBird})
        EXPECT_EQ(art.image(picture).format(), QImage::Format_ARGB32_Premultiplied) << int(picture);
}

TEST(WallpaperArt, TheThemePicturesAndTheLeavesAreShapesOnTransparencyAndTheLandscapeIsOpaque)
{
    using Picture = WallpaperArt::Picture;
    const auto alphaRange = [](const QImage& image) {
        int low = 255, high = 0;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) {
                const int a = qAlpha(image.pixel(x, y));
                low = std::min(low, a);
                high = std::max(high, a);
            }
        return std::pair{low, high};
    };
    const struct {
        Picture picture;
        bool opaque;
    } cases[] = {{Picture::mountains, false}, {Picture::doodles, false}, {Picture::leaves, false},
                 {Picture::flightBird, false}, {Picture::landscape, true}};
    for (const auto& c : cases) {
        const QImage image = WallpaperArt::render(c.picture);
        ASSERT_FALSE(image.isNull()) << int(c.picture);
        const auto [low, high] = alphaRange(image);
        EXPECT_EQ(high, 255) << int(c.picture);
        EXPECT_EQ(low, c.opaque ? 255 : 0) << int(c.picture);
    }
    // The atlas: 3 columns by 4 rows, each cell holding one leaf with clear corners.
    const QImage atlas = WallpaperArt::render(Picture::leaves);
    const int w = atlas.width() / 3, h = atlas.height() / 4;
    for (int i = 0; i < 12; ++i) {
        const QRect cell((i % 3) * w, (i / 3) * h, w, h);
        EXPECT_EQ(qAlpha(atlas.pixel(cell.topLeft() + QPoint(1, 1))), 0) << i;
        EXPECT_EQ(qAlpha(atlas.pixel(cell.center())), 255) << i;
    }
}
