/*
 * Picks a day chip's background by a binary search over how far the surface is darkened, then a
 * text colour that is measured against that result.
 */
#include "Appearance/ChatDayColors.h"

#include <algorithm>

namespace qelt {

ChatDayColors ChatDayColors::of(const Palette& palette)
{
    RGBAColor s = palette.surface;
    s.a = 1;
    const double limit = 0.65 * std::min(palette.primary.luminance(), s.luminance());
    const auto darkened = [&](double t) {
        return RGBAColor{std::clamp(s.r * (1 - t), 0.0, 1.0), std::clamp(s.g * (1 - t), 0.0, 1.0),
                         std::clamp(s.b * (1 - t), 0.0, 1.0), 1};
    };
    // hi is always a valid answer, since t = 1 is black with luminance 0. lo is never tested, so
    // the surface is darkened by at least a fifth; 20 halvings narrow the gap below 0.000001.
    double lo = 0.2, hi = 1.0;
    for (int i = 0; i < 20; ++i) {
        const double mid = (lo + hi) / 2;
        if (darkened(mid).luminance() <= limit)
            hi = mid;
        else
            lo = mid;
    }
    ChatDayColors out;
    out.background = darkened(hi);
    RGBAColor ts = palette.textSecondary;
    ts.a = 1;
    if (ts.contrastRatio(out.background) >= 4.5) {
        out.foreground = ts;
    } else {
        const RGBAColor white{1, 1, 1, 1}, black{0, 0, 0, 1};
        out.foreground = white.contrastRatio(out.background) > black.contrastRatio(out.background) ? white : black;
    }
    return out;
}

} // namespace qelt
