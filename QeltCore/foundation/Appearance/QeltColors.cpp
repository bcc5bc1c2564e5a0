/*
 * Derives the set of colours that views paint with from one palette, and turns text styles into
 * font choices. The palette's colours are copied, the on-colours come from Palette::contentColor,
 * and the faint ones are a base colour given a low alpha, so a changed palette needs a new call of
 * fromPalette. A text style passes through baseSize and defaultWeight before font applies the
 * scale.
 */
#include "Appearance/QeltColors.h"

namespace qelt {

QeltColors QeltColors::fromPalette(const Palette& palette)
{
    QeltColors colors;
    colors.palette = palette;
    colors.primary = palette.primary;
    colors.systemTint = palette.systemTint();
    colors.onPrimary = Palette::contentColor(palette.primary);
    colors.secondary = palette.secondary;
    colors.onSecondary = Palette::contentColor(palette.secondary);
    colors.background = palette.background;
    colors.surface = palette.surface;
    colors.card = palette.card;
    colors.text = palette.text;
    colors.textSecondary = palette.textSecondary;
    colors.accent = palette.accent;
    colors.onAccent = Palette::contentColor(palette.accent);
    colors.danger = palette.danger;
    colors.onDanger = Palette::contentColor(palette.danger);
    colors.divider = palette.textSecondary.withAlpha(0.12);
    colors.inputBorder = palette.secondary.withAlpha(0.3);
    // withAlpha replaces the primary's own alpha instead of multiplying it; a dark palette gets
    // the stronger 0.28.
    colors.selection = palette.primary.withAlpha(palette.isDark() ? 0.28 : 0.2);
    colors.hover = palette.textSecondary.withAlpha(0.08);
    return colors;
}

const QeltColors& QeltColors::lightDefault()
{
    // Initialised on the first call, which C++ guards against races; the returned reference stays
    // valid until the program exits.
    static const QeltColors colors = fromPalette(Palette::lightDefault());
    return colors;
}

double TextStyles::baseSize(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle:
        return 26;
    case TextStyle::title:
        return 22;
    case TextStyle::title2:
        return 18;
    case TextStyle::title3:
        return 16;
    case TextStyle::headline:
        return 14;
    case TextStyle::subheadline:
        return 13;
    case TextStyle::body:
        return 14;
    case TextStyle::callout:
        return 13.5;
    case TextStyle::footnote:
        return 12;
    case TextStyle::caption:
        return 11;
    case TextStyle::caption2:
        return 10.5;
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return 14;
}

FontWeight TextStyles::defaultWeight(TextStyle style)
{
    return style == TextStyle::headline ? FontWeight::semibold : FontWeight::regular;
}

FontChoice TextStyles::font(TextStyle style, const TextScale& scale, std::optional<FontWeight> weight, FontDesign design)
{
    // The result is neither rounded nor limited: caption2 at a scale of 1.2 gives 10.5 * 1.2 =
    // 12.6.
    return FontChoice{baseSize(style) * scale.value, weight.value_or(defaultWeight(style)), design};
}

FontChoice sizedFont(double size, const TextScale& scale, FontWeight weight, FontDesign design)
{
    return FontChoice{size * scale.value, weight, design};
}

} // namespace qelt
