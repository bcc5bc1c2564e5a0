/*
 * Supplies wallpaper colours and the rules for tilting the wallpaper. style() finds the palette's
 * family in families() and uses that position as the row in a light or dark table, so the three
 * lists must keep the same order. The tilt functions hold no state: the caller passes the previous
 * tilt back into smoothTilt().
 */
#include "Appearance/ChatWallpapers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace qelt {

namespace {

using Row = std::array<std::uint32_t, 3>;
// top, bottom, ink per family, in the order of families().
constexpr std::array<Row, 9> lightRows{{
    {0xFFF7F1FF, 0xFFECE3F9, 0xFF9374BD},
    {0xFFF2FAF5, 0xFFE3F0E8, 0xFF659584},
    {0xFFFFF5EF, 0xFFF7E5DA, 0xFFB98770},
    {0xFFFBF5EF, 0xFFF0E5DE, 0xFFA27678},
    {0xFFF3F8EF, 0xFFE1EDDF, 0xFF719479},
    {0xFFF0F7FF, 0xFFE0ECFA, 0xFF739BC4},
    {0xFFF5F5F5, 0xFFE6E8EA, 0xFF858D94},
    {0xFFF0FAFA, 0xFFDDEFF0, 0xFF6AA1A5},
    {0xFFFFF3E8, 0xFFF4DECF, 0xFFBF8E77},
}};
// Same family order as lightRows; a row out of place would still compile and give a family another
// one's dark colours.
constexpr std::array<Row, 9> darkRows{{
    {0xFF211B34, 0xFF302442, 0xFFB39CCD},
    {0xFF122A22, 0xFF1C372D, 0xFF91B5A5},
    {0xFF2C201D, 0xFF402D27, 0xFFC5A18C},
    {0xFF2C171D, 0xFF40242B, 0xFFC4949E},
    {0xFF102A24, 0xFF173D31, 0xFF85B29C},
    {0xFF122237, 0xFF1D3550, 0xFF94B1D0},
    {0xFF202326, 0xFF303438, 0xFFA8AFB5},
    {0xFF0E2830, 0xFF19404A, 0xFF85B5BA},
    {0xFF281D30, 0xFF422B39, 0xFFD1A493},
}};

} // namespace

const QStringList& ChatWallpapers::families()
{
    static const QStringList names = {
        QStringLiteral("lavender"), QStringLiteral("mint"),     QStringLiteral("peach"),
        QStringLiteral("alania"),   QStringLiteral("emerald"),  QStringLiteral("sky"),
        QStringLiteral("graphite"), QStringLiteral("turquoise"), QStringLiteral("sunset"),
    };
    return names;
}

ChatWallpaperStyle ChatWallpapers::style(const Palette& palette)
{
    // The match is exact and case-sensitive. Both a missing family and an unknown name end up as
    // -1 and take the mixed colours below.
    const qsizetype index = palette.family ? families().indexOf(*palette.family) : -1;
    if (index >= 0) {
        const Row& row = (palette.isDark() ? darkRows : lightRows)[std::size_t(index)];
        return {RGBAColor::fromARGB(row[0]), RGBAColor::fromARGB(row[1]), RGBAColor::fromARGB(row[2])};
    }
    return {palette.background, palette.background.mixed(palette.primary, palette.isDark() ? 0.1 : 0.06),
            palette.textSecondary};
}

double ChatWallpapers::smoothTilt(double previous, double relativeGravity)
{
    // Returning 0 for a non-finite input also restarts the smoothing, so one bad reading cannot
    // stay in the tilt that is fed back.
    if (!std::isfinite(previous) || !std::isfinite(relativeGravity))
        return 0;
    const double target = std::clamp(relativeGravity * 0.25, -1.0, 1.0);
    // The step is per call, not per second, so the call rate sets how quickly the tilt settles.
    // With a reading of 2 the target is 0.5, and starting from 0 the tilt goes to 0.06, then
    // 0.1128.
    return std::clamp(previous + (target - previous) * 0.12, -1.0, 1.0);
}

bool ChatWallpapers::motionAllowed(bool isTheme, bool enabled, bool reduceMotion, bool visible, bool active,
                                   bool lowPowerMode, bool sensorAvailable)
{
    return isTheme && enabled && visible && active && sensorAvailable && !reduceMotion && !lowPowerMode;
}

} // namespace qelt
