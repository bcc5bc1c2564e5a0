#pragma once
// Accent and warning colours of the community section pages that stay readable: the
// palette's primary (or danger) walked towards its text colour in twenty equal steps
// until it keeps a contrast of 4.5 against both the page and the card. Pure.

#include "Appearance/Palette.h"
#include "Appearance/RGBAColor.h"

namespace qelt::SectionTints {

inline constexpr double minimumContrast = 4.5;
inline constexpr int steps = 20;

// The first opaque step from `start` towards the text colour that is readable on both
// backgrounds; the text colour itself (with its own alpha) when none is.
RGBAColor readableFrom(const RGBAColor& start, const Palette& palette);
// From the palette's primary: dates, labels, icons and selected days.
inline RGBAColor readableSectionTint(const Palette& palette) { return readableFrom(palette.primary, palette); }
// From the palette's danger: warning marks.
inline RGBAColor tintForContrast(const Palette& palette) { return readableFrom(palette.danger, palette); }

// Text on an opaque fill (a small tag, say): `preferred` when it keeps the contrast on it,
// else black or white, whichever reads better (one of them always does).
RGBAColor inkOn(const RGBAColor& fill, const RGBAColor& preferred);

} // namespace qelt::SectionTints
