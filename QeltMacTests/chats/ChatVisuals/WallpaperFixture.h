#pragma once
// The device settings, the motion state and the pictures a wallpaper test shows a
// wallpaper against.

#include "Account/LocalSettingsStore.h"
#include "ChatVisuals/MacWallpaper.h"
#include "ChatVisuals/WallpaperArt.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <memory>

namespace qelt::test {

struct WallpaperFixture {
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    LocalSettingsStore store{settings};
    SparkleClock motion{[] { return 0.0; }};

    explicit WallpaperFixture(bool dark = false)
    {
        WallpaperArt::shared().loadNow();
        ViewTheme::current().setColors(
            KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
    }

    // A shown wallpaper of the size, in an active application.
    std::unique_ptr<MacWallpaper> wallpaper(QSize size = QSize(400, 300), QWidget* parent = nullptr)
    {
        auto w = std::make_unique<MacWallpaper>(store, nullptr, motion, parent);
        w->resize(size);
        w->setApplicationActive(true);
        if (!parent)
            w->show();
        QApplication::processEvents();
        return w;
    }
};

// Whether every pixel of the image is the colour.
inline bool allPixels(const QImage& image, QColor colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (QColor(rgb.pixel(x, y)).rgb() != colour.rgb())
                return false;
    return true;
}

// How many different colours the image holds (up to `stop`).
inline int colours(const QImage& image, int stop = 64)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> seen;
    for (int y = 0; y < rgb.height(); y += 2)
        for (int x = 0; x < rgb.width(); x += 2) {
            seen.insert(rgb.pixel(x, y));
            if (seen.size() >= stop)
                return int(seen.size());
        }
    return int(seen.size());
}

} // namespace qelt::test
