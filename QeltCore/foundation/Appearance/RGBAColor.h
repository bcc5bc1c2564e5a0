#pragma once
// The colour value of the core and the maths that keeps text and accents readable:
// WCAG 2.0 luminance and contrast, mixing, HSL and the contrast searches.
// Pure functions over values; usable from any thread.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstdint>
#include <optional>

namespace qelt {

// Four sRGB-encoded components in [0, 1]; every way of making one clamps them
// (NaN becomes 0).
struct RGBAColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static RGBAColor make(double r, double g, double b, double a = 1);
    // Alpha in bits 24-31, then red, green and blue.
    static RGBAColor fromARGB(std::uint32_t argb);
    // #RRGGBB or #AARRGGBB, any "#" anywhere ignored, blanks at both ends trimmed;
    // none for no digits, a non-hex character or a value of 2^63 or more.
    static std::optional<RGBAColor> fromHex(QStringView text);
    // From 0...255 channels, as the design's tables give them.
    static RGBAColor fromBytes(int r, int g, int b, double a = 1) { return make(r / 255.0, g / 255.0, b / 255.0, a); }

    static RGBAColor black() { return {0, 0, 0, 1}; }
    static RGBAColor white() { return {1, 1, 1, 1}; }

    std::uint32_t argb() const;
    // "#RRGGBB" when opaque, else "#AARRGGBB"; upper-case digits.
    QString hexString() const;

    // Alpha is ignored by both.
    double luminance() const;
    double contrastRatio(const RGBAColor& other) const;

    RGBAColor withAlpha(double alpha) const;
    // Red, green and blue moved toward the other colour by the fraction (not clamped,
    // so it may extrapolate); this colour's alpha is kept.
    RGBAColor mixed(const RGBAColor& other, double fraction) const;
    // This colour laid over the base (source-over); transparent black when neither
    // covers anything.
    RGBAColor blended(const RGBAColor& base) const;
    // All four channels from `from` toward `to` by t within 0...1; a channel that is
    // not a number becomes 0.
    static RGBAColor lerp(const RGBAColor& from, const RGBAColor& to, double t);

    friend bool operator==(const RGBAColor&, const RGBAColor&) = default;
};

struct AccentHSL {
    double h = 0; // degrees
    double s = 0;
    double l = 0;

    friend bool operator==(const AccentHSL&, const AccentHSL&) = default;
};

AccentHSL rgbToHSL(double r, double g, double b);
// Always opaque.
RGBAColor hslToRGB(double hue, double saturation, double lightness);

// The colour made opaque when it already reaches the target on the background laid
// over white; else the nearest colour toward black or white that does (a 20-step
// bisection each way, the smaller move winning, black on a tie); else whichever of
// black and white contrasts more, black on a tie.
RGBAColor toneForContrast(const RGBAColor& color, const RGBAColor& background, double minimum);

// Keeps hue and saturation and moves only the lightness, as little as it can, until
// the colour reaches the target (with a 0.05 margin) on the background laid over
// white; falls back on toneForContrast when no lightness does.
RGBAColor accentForContrast(const RGBAColor& color, const RGBAColor& background, double target);
// The smallest move of the lightness toward `bound` (0 or 1) that reaches target + 0.05
// on the opaque background; none when the bound itself does not.
std::optional<AccentHSL> lightnessForContrast(const AccentHSL& hsl, double bound, const RGBAColor& background,
                                              double target);

// The white space that the hex parser and the text-scale setting trim from both ends:
// the core's shared set, the byte order mark included.
QString trimmedWhitespace(QStringView text);

} // namespace qelt
