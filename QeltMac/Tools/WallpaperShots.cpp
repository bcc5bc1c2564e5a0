// Renders the chat wallpaper alone for each background (the theme's also with the
// pointer at the top right corner at full strength), the bird perched on a bubble over
// the autumn scene and the settings block with the autumn scene chosen, light and dark, to PNG files: WallpaperShots <folder>. Runs under
// any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Account/LocalSettingsStore.h"
#include "ChatVisuals/MacBubbleBirdView.h"
#include "ChatVisuals/MacWallpaper.h"
#include "ChatVisuals/WallpaperArt.h"
#include "ChatVisuals/WallpaperSettings.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

// Shows the widget, lets the event loop settle, then writes what it paints to `path`. The path is
// printed only after the file is saved, so standard output lists just the pictures that exist;
// false means the save failed.
bool saved(QWidget& widget, const QString& path)
{
    widget.show();
    // Showing and resizing post events whose handling can post more, so one pass may leave the
    // layout or a repaint pending; the grab comes after three.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    if (!widget.grab().save(path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Two message bubbles over the wallpaper, for the bird to sit on.
class Bubbles final : public QWidget {
public:
    // Keyed by message, in this widget's coordinates. The bird gets the same map and the same
    // geometry as this widget, so a perch computed from a frame lands on the bubble painted here.
    QHash<QString, QRectF> frames{{QStringLiteral("m1"), QRectF(60, 260, 320, 70)},
                                  {QStringLiteral("m2"), QRectF(460, 420, 380, 90)}};
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qelt::KitColors& colors = qelt::ViewTheme::current().colors();
        for (const QRectF& r : frames) {
            p.setBrush(colors.surface);
            p.drawRoundedRect(r, 16, 16);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    using namespace qelt;
    // Has to come before QApplication, whose constructor picks the platform plugin.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "WallpaperShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;
    // Each of these three is built from the one before it, so the order of the declarations
    // matters.
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    LocalSettingsStore store{settings};
    // Loaded ahead of the first grab, because saved() gives the event loop three passes and waits
    // for nothing else.
    WallpaperArt::shared().loadNow();
    // Counts the pictures that could not be saved: one failure does not stop the rest, but it
    // turns the exit code into 1.
    int failures = 0;
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const ChatWallpaperChoice choice : allCases<ChatWallpaperChoice>) {
            // The choice is stored before the wallpaper is built, and each choice gets a fresh
            // widget, so nothing carries over from the previous picture.
            store.setChatWallpaperChoice(choice);
            MacWallpaper wallpaper(store, nullptr);
            wallpaper.resize(900, 600);
            failures += !saved(wallpaper, shots.dir.filePath(QStringLiteral("wallpaper-%1-%2.png").arg(rawValue(choice), look)));
        }
        store.setChatWallpaperChoice(ChatWallpaperChoice::theme);
        store.setChatWallpaperParallaxStrength(100);
        {
            MacWallpaper wallpaper(store, nullptr);
            wallpaper.resize(900, 600);
            wallpaper.show();
            wallpaper.setApplicationActive(true);
            wallpaper.pointerMoved(QPointF(900, 0));
            // Jumps the glide to its end, so that the grab shows the settled offset and not some
            // step that depends on how fast the machine is.
            wallpaper.glide()->setCurrentTime(MacWallpaper::glideMs);
            failures += !saved(wallpaper, shots.dir.filePath(QStringLiteral("wallpaper-theme-moved-%1.png").arg(look)));
        }
        // Ends the full strength of the moved shot; 60 holds for the rest of this look and into
        // the next pass of the loop.
        store.setChatWallpaperParallaxStrength(60);
        store.setChatWallpaperChoice(ChatWallpaperChoice::autumnLandscape);
        {
            MacWallpaper wallpaper(store, nullptr);
            wallpaper.resize(900, 600);
            // A child of the wallpaper, which deletes it and includes it in the grab. The bird is
            // created later with the same parent and therefore stacks above the bubbles.
            auto* bubbles = new Bubbles(&wallpaper);
            bubbles->setGeometry(wallpaper.rect());
            SparkleClock motion{[] { return 0.0; }};
            double now = 0;
            MacBubbleBirdView::Environment environment;
            // The clock is a variable the loop below sets and the random source is fixed at 0, so
            // real time and chance stay out of the picture.
            environment.now = [&now] { return now; };
            environment.random = [] { return 0.0; };
            auto* bird = new MacBubbleBirdView(store, motion, std::move(environment), &wallpaper);
            bird->setGeometry(wallpaper.rect());
            wallpaper.show();
            bird->setChatID(QStringLiteral("family"));
            bird->setFrames(bubbles->frames);
            // Time is stepped by hand: the refresh at 13 sees one unit passed since the one at 12,
            // without any waiting.
            for (const double at : {12.0, 13.0}) {
                now = at;
                bird->refresh(true);
            }
            failures += !saved(wallpaper, shots.dir.filePath(QStringLiteral("wallpaper-perched-bird-%1.png").arg(look)));
        }
        WallpaperSettings block(store, nullptr);
        block.setAutoFillBackground(true);
        // The width is fixed at 480 and the height is the block's own hint. The autumn scene is
        // still the stored choice here, which is why the block shows it as chosen.
        block.resize(480, block.sizeHint().height());
        failures += !saved(block, shots.dir.filePath(QStringLiteral("wallpaper-settings-%1.png").arg(look)));
        store.setChatWallpaperChoice(ChatWallpaperChoice::theme);
    }
    return failures == 0 ? 0 : 1;
}
