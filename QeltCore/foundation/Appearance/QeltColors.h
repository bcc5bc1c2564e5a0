#pragma once
// The colour set views paint with, derived from the palette in force, and the text
// styles with their base sizes. Pure values; the widget layer turns them into
// QColor and QFont.

#include "Appearance/Palette.h"
#include "Appearance/RGBAColor.h"
#include "Appearance/TextScale.h"

#include <optional>

namespace qelt {

struct QeltColors {
    Palette palette;
    RGBAColor primary;
    RGBAColor systemTint;
    RGBAColor onPrimary;
    RGBAColor secondary;
    RGBAColor onSecondary;
    RGBAColor background;
    RGBAColor surface;
    RGBAColor card;
    RGBAColor text;
    RGBAColor textSecondary;
    RGBAColor accent;
    RGBAColor onAccent;
    RGBAColor danger;
    RGBAColor onDanger;
    RGBAColor divider;
    RGBAColor inputBorder;
    RGBAColor selection;
    RGBAColor hover;

    static QeltColors fromPalette(const Palette& palette);
    // The set of the built-in light palette, built once.
    static const QeltColors& lightDefault();

    friend bool operator==(const QeltColors&, const QeltColors&) = default;
};

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
enum class FontDesign { standard, monospaced, rounded, serif };
enum class TextStyle {
    largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote, caption, caption2
};

struct FontChoice {
    double size = 14; // logical pixels
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;

    friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

namespace TextStyles {
double baseSize(TextStyle style);
FontWeight defaultWeight(TextStyle style);
// The style's base size times the scale; a given weight is used for every style.
FontChoice font(TextStyle style, const TextScale& scale, std::optional<FontWeight> weight = std::nullopt,
              FontDesign design = FontDesign::standard);
} // namespace TextStyles

// A fixed size times the scale.
FontChoice sizedFont(double size, const TextScale& scale, FontWeight weight = FontWeight::regular,
                   FontDesign design = FontDesign::standard);

} // namespace qelt
