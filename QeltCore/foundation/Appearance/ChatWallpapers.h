#pragma once
// The colours of the chat wallpaper: a fixed table for the nine wallpaper families,
// else mixed from the palette; and the two rules of a motion-driven wallpaper tilt.

#include "Appearance/Palette.h"
#include "Appearance/RGBAColor.h"

#include <QtCore/QStringList>

namespace qelt {

struct ChatWallpaperStyle {
    RGBAColor top;
    RGBAColor bottom;
    RGBAColor ink;

    friend bool operator==(const ChatWallpaperStyle&, const ChatWallpaperStyle&) = default;
};

struct ChatWallpapers {
    static const QStringList& families();

    // The family's row for the palette's mode when the family is exactly one of the
    // nine; else the background, the background a little toward the primary colour,
    // and the secondary text colour.
    static ChatWallpaperStyle style(const Palette& palette);
    // One axis of the tilt: 12 % of the way from the previous tilt to a quarter of the
    // gravity reading, within -1...1; 0 when either input is no finite number.
    static double smoothTilt(double previous, double relativeGravity);
    static bool motionAllowed(bool isTheme, bool enabled, bool reduceMotion, bool visible, bool active,
                              bool lowPowerMode, bool sensorAvailable);

    ChatWallpapers() = delete;
};

} // namespace qelt
