/*
 * Picks colours by testing their contrast against given backgrounds: readableFrom walks from a
 * start colour to the palette's text colour, and inkOn chooses text for a fill.
 */
#include "Appearance/SectionTints.h"

#include <algorithm>

namespace qelt::SectionTints {

namespace {

// Takes luminances, not colours, so the page's and card's are computed once for the whole walk.
double ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

} // namespace

RGBAColor readableFrom(const RGBAColor& start, const Palette& palette)
{
    const RGBAColor& text = palette.text;
    const double page = palette.background.luminance();
    const double card = palette.card.luminance();
    for (int k = 0; k <= steps; ++k) {
        // Step 0 tries the start itself and step 20 the text colour made opaque. From 0.2 to 1,
        // step 5 gives 0.4.
        const RGBAColor candidate = RGBAColor::make(start.r + (text.r - start.r) * k / steps,
                                                    start.g + (text.g - start.g) * k / steps,
                                                    start.b + (text.b - start.b) * k / steps, 1);
        const double l = candidate.luminance();
        // A ratio that is not a number fails both comparisons.
        if (ratio(page, l) >= minimumContrast && ratio(l, card) >= minimumContrast)
            return candidate;
    }
    return text;
}

RGBAColor inkOn(const RGBAColor& fill, const RGBAColor& preferred)
{
    // contrastRatio ignores alpha, so a translucent preferred colour is ruled out separately.
    if (preferred.withAlpha(1).contrastRatio(fill) >= minimumContrast && preferred.a >= 1)
        return preferred;
    const RGBAColor black = RGBAColor::black(), white = RGBAColor::white();
    return black.contrastRatio(fill) >= white.contrastRatio(fill) ? black : white;
}

} // namespace qelt::SectionTints
