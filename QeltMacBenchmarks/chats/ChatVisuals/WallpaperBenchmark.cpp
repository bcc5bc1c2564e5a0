// A frame of the theme wallpaper after a move of the pointer, at 1100 x 740 and pixel
// ratios 1 and 2 (its pictures made at that ratio): the wallpaper's own repaint (base, both tinted pictures at their new
// transforms and opacities) against drawing the same two pre-rendered pictures at the
// same transforms with a bare QPainter, each pair timed back to back in the same run.
// Bound: at most 2x. The tinted pictures must not be made again on a move (counted).
// The autumn scene's frame at density 100 is reported beside it, against the bare
// drawing of its background and of one picture per leaf.

#include "Account/LocalSettingsStore.h"
#include "ChatVisuals/MacAutumnLandscapeScene.h"
#include "ChatVisuals/MacWallpaper.h"
#include "ChatVisuals/WallpaperArt.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/AvatarDecoration.h"

#include "../../PairedTimes.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdio>

using namespace qelt;
using bench::Clock;
using bench::PairedSamples;

namespace {

const QSize kSize(1100, 740);

void PointerMoveFrame(benchmark::State& state)
{
    const double dpr = double(state.range(0));
    WallpaperArt::shared().loadNow();
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    LocalSettingsStore store{settings};
    store.setChatWallpaperParallaxStrength(100);
    SparkleClock motion;
    MacWallpaper wallpaper(store, nullptr, motion);
    wallpaper.setAttribute(Qt::WA_DontShowOnScreen);
    wallpaper.resize(kSize);
    wallpaper.setApplicationActive(true);
    wallpaper.show();
    QApplication::processEvents();
    QImage image(kSize * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    wallpaper.render(&image);
    const int built = wallpaper.layerBuilds();
    PairedSamples samples;
    int step = 0;
    for (auto _ : state) {
        // The pointer moves, and its glide ends: the frame that then shows.
        const QPointF at(double((step * 97) % kSize.width()), double((step * 53) % kSize.height()));
        ++step;
        wallpaper.pointerMoved(at);
        wallpaper.glide()->setCurrentTime(MacWallpaper::glideMs);
        const MacWallpaper::Layers t = wallpaper.layers();
        const auto a = Clock::now();
        // As on screen: an opaque view gets no background drawn under it first.
        wallpaper.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const auto b = Clock::now();
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF area{QPointF(), QSizeF(kSize)};
            p.setOpacity(MacWallpaper::mountainsOpacity);
            p.setTransform(MacWallpaper::layerTransform(t.mountains, area.size()));
            p.drawPixmap(area, wallpaper.mountainsLayer(), QRectF(wallpaper.mountainsLayer().rect()));
            p.setOpacity(MacWallpaper::doodlesOpacity);
            p.setTransform(MacWallpaper::layerTransform(t.doodles, area.size()));
            p.drawPixmap(area, wallpaper.doodlesLayer(), QRectF(wallpaper.doodlesLayer().rect()));
        }
        const auto c = Clock::now();
        benchmark::DoNotOptimize(image.constBits());
        samples.add(a, b, c);
    }
    samples.report(state, "wallpaper_us", "bare_us", 2);
    state.counters["tint_builds"] = wallpaper.layerBuilds() - built;
}

void AutumnFrame(benchmark::State& state)
{
    const double dpr = double(state.range(0));
    WallpaperArt::shared().loadNow();
    double now = 100;
    MacAutumnLandscapeScene scene(nullptr, [&now] { return now; });
    scene.setAttribute(Qt::WA_DontShowOnScreen);
    scene.resize(kSize);
    scene.show();
    QApplication::processEvents();
    scene.configure(Palette::lightDefault(), 60, AutumnAppearance::make(100, 70, 0), QPointF(0.3, -0.2), true);
    QImage image(kSize * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    scene.render(&image);
    // The bare side blits one opaque picture of the view's size, as the scene blits its background.
    QPixmap background(kSize * dpr);
    background.setDevicePixelRatio(dpr);
    background.fill(Qt::gray);
    const QImage leaf = scene.nearAtlas().copy(0, 0, scene.nearAtlas().width() / 3, scene.nearAtlas().height() / 4);
    PairedSamples samples;
    for (auto _ : state) {
        now += 0.033;
        const std::vector<MacAutumnLandscapeScene::Sprite> sprites = scene.sprites();
        const auto a = Clock::now();
        scene.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const auto b = Clock::now();
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawPixmap(0, 0, background);
            for (const MacAutumnLandscapeScene::Sprite& s : sprites) {
                p.setTransform(s.transform);
                p.drawImage(QRectF(QPointF(), s.size), leaf);
            }
        }
        const auto c = Clock::now();
        benchmark::DoNotOptimize(image.constBits());
        samples.add(a, b, c);
    }
    samples.report(state, "scene_us", "bare_us", 1.5);
}

BENCHMARK(PointerMoveFrame)->Arg(1)->Arg(2)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(AutumnFrame)->Arg(1)->Arg(2)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return bench::runOffscreen(argc, argv); }
