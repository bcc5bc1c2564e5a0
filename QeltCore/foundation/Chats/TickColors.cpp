/*
 * Picks the colours of delivery ticks from the palette, then adjusts them for contrast with the
 * background.
 */
#include "Chats/TickColors.h"

#include <algorithm>

namespace qelt {

RGBAColor TickColors::tick(const Palette& palette, const RGBAColor& background, const RGBAColor& fallback)
{
    if (!palette.tick)
        return fallback;
    return tone(*palette.tick, background, minContrast);
}

RGBAColor TickColors::read(const Palette& palette, const RGBAColor& background)
{
    const RGBAColor base = palette.tickRead.value_or(RGBAColor::fromBytes(83, 189, 235));
    const AccentHSL hsl = rgbToHSL(base.r, base.g, base.b);
    // The theme only nudges the hue: a green read tick of hue 120 is pulled to 195, while one of
    // 205 keeps its hue.
    const RGBAColor blue
        = hslToRGB(std::clamp(hsl.h, 195.0, 215.0), std::max(hsl.s, 0.85), palette.isDark() ? 0.64 : 0.45);
    return accentForContrast(blue, background, minContrast);
}

RGBAColor TickColors::tone(const RGBAColor& color, const RGBAColor& background, double minimum)
{
    return toneForContrast(color, background, minimum);
}

} // namespace qelt
