/*
 * Works out a row's colours for the background that is really under it. of() picks that background
 * once and fits the colours to it, by way of tone() or the shared accent and tick rules. When a
 * row's selection changes, its colours have to be made anew with the result of background().
 */
#include "ChatListSync/ChatRowColors.h"

#include "Appearance/ChatAccents.h"
#include "Chats/TickColors.h"

namespace qelt {

ChatRowColors ChatRowColors::of(const Palette& palette, const std::optional<RGBAColor>& background)
{
    const RGBAColor bg = background.value_or(palette.background);
    const bool dark = palette.isDark();
    const ChatAccents accents = ChatAccents::of(palette, bg);
    ChatRowColors colors;
    colors.accent = accents.unread;
    colors.pinned = accents.pinned;
    colors.typing = tone(dark ? RGBAColor::fromBytes(33, 192, 99) : RGBAColor::fromBytes(29, 170, 97), bg, 4.5);
    colors.read = TickColors::read(palette, bg);
    colors.alert = tone(palette.danger, bg, 4.5);
    colors.meta = tone(palette.textSecondary, bg, 4.5);
    // A palette without a tick colour borrows meta, so meta has to be set before this line.
    colors.tick = palette.tick ? tone(*palette.tick, bg, 3.0) : colors.meta;
    colors.ring = tone(dark ? RGBAColor::fromBytes(138, 138, 142) : RGBAColor::fromBytes(180, 180, 184), bg, 3.0);
    return colors;
}

RGBAColor ChatRowColors::background(const Palette& palette, bool selected)
{
    if (!selected)
        return palette.background;
    // The share of the primary colour shrinks with its own alpha: at alpha 1 it is 0.16, at 0.5 it
    // is 0.08. The result is made opaque, so it can serve as the background for of().
    return palette.background.mixed(palette.primary, 0.16 * palette.primary.a).withAlpha(1);
}

RGBAColor ChatRowColors::tone(const RGBAColor& color, const RGBAColor& background, double minimum)
{
    return TickColors::tone(color, background, minimum);
}

} // namespace qelt
