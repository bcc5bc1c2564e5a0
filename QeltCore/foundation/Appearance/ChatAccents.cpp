/*
 * Derives readable marks from a palette by starting at an override or the base accent and
 * adjusting it for contrast. Fills come before the colours drawn on them, because onUnread and
 * onAvatar are measured against the finished unread and avatar colours.
 */
#include "Appearance/ChatAccents.h"

#include <algorithm>

namespace qelt {

RGBAColor ChatAccents::base(const Palette& palette)
{
    const AccentHSL hsl = rgbToHSL(palette.primary.r, palette.primary.g, palette.primary.b);
    // A near-grey primary has no hue worth keeping: such themes get a cyan-blue accent.
    const double hue = hsl.s < 0.12 ? 195 : hsl.h;
    // Only saturation has a floor; lightness is fixed per mode, so the primary's own lightness has
    // no effect.
    return hslToRGB(hue, std::max(hsl.s, 0.72), palette.isDark() ? 0.62 : 0.43);
}

ChatAccents ChatAccents::of(const Palette& palette, const std::optional<RGBAColor>& background)
{
    const RGBAColor bg = background.value_or(palette.background);
    const RGBAColor start = base(palette);
    ChatAccents accents;
    accents.unread = accentForContrast(palette.unread.value_or(start), bg, 4.5);
    // White wins whenever it reaches 4.5 on the badge, even if a dark colour would contrast more.
    accents.onUnread = RGBAColor::white().contrastRatio(accents.unread) >= 4.5
        ? RGBAColor::white()
        : accentForContrast(RGBAColor::fromBytes(29, 26, 38), accents.unread, 4.5);
    accents.pinned = accentForContrast(palette.pinned.value_or(start), bg, 3.0);
    accents.avatar = palette.avatarBackground
        ? palette.avatarBackground->withAlpha(1)
        : palette.surface.mixed(start, palette.isDark() ? 0.32 : 0.2).withAlpha(1);
    accents.onAvatar = accentForContrast(palette.avatarForeground.value_or(start), accents.avatar, 4.5);
    return accents;
}

ChatAccents Palette::chatAccents() const { return ChatAccents::of(*this); }

} // namespace qelt
