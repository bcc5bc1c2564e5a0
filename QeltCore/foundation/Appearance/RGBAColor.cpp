/*
 * Builds, converts and combines colour values, and searches for variants that keep a wanted
 * contrast. Input from bytes, hex text or arithmetic passes through make, so the channels come out
 * within 0...1. The searches rest on luminance and contrastRatio: toneForContrast mixes toward
 * black or white, while accentForContrast moves HSL lightness and turns to toneForContrast when
 * that cannot succeed. Both first flatten a translucent background over white, because
 * contrastRatio ignores alpha.
 */
#include "Appearance/RGBAColor.h"

#include "Values/Trimming.h"

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

double clampUnit(double value)
{
    // NaN has to be caught first: its comparisons are all false, so std::clamp would hand it back
    // unchanged.
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

// Undoes the sRGB encoding of one channel: a straight line near black, a power curve above it.
// Luminance weights are only meaningful on these linear values.
double linear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// A translucent background as it shows over white.
RGBAColor overWhite(const RGBAColor& background)
{
    // Mixing from white by the background's alpha equals source-over on white: black at alpha 0.25
    // becomes a grey of 0.75.
    return RGBAColor::white().mixed(background.withAlpha(1), background.a).withAlpha(1);
}

struct ToneCandidate {
    RGBAColor color;
    double fraction;
};

// Finds how far the colour must move toward the target to reach the minimum. The caller has
// already seen the unmoved colour fail, and the first check shows that the target passes, so a
// crossing lies between fractions 0 and 1.
std::optional<ToneCandidate> toneToward(const RGBAColor& color, const RGBAColor& target, const RGBAColor& background,
                                        double minimum)
{
    if (target.contrastRatio(background) < minimum)
        return std::nullopt;
    double low = 0;
    double high = 1;
    // `high` passes and `low` fails throughout; twenty halvings leave them 2^-20 apart. Returning
    // `high` rather than the middle guarantees a fraction that was found to pass.
    for (int i = 0; i < 20; ++i) {
        const double mid = (low + high) / 2;
        if (color.mixed(target, mid).contrastRatio(background) >= minimum)
            high = mid;
        else
            low = mid;
    }
    return ToneCandidate{color.mixed(target, high), high};
}

} // namespace

RGBAColor RGBAColor::make(double r, double g, double b, double a)
{
    return {clampUnit(r), clampUnit(g), clampUnit(b), clampUnit(a)};
}

RGBAColor RGBAColor::fromARGB(std::uint32_t argb)
{
    return make(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                ((argb >> 24) & 0xFF) / 255.0);
}

std::optional<RGBAColor> RGBAColor::fromHex(QStringView text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        if (c != u'#')
            digits.append(c);
    }
    const QString kept = trimmedWhitespace(digits);
    QStringView rest = kept;
    QString withAlpha;
    if (rest.size() == 6) {
        // Without a leading FF the six digits would leave the top byte zero and the colour fully
        // transparent. `withAlpha` is declared outside the block because `rest` only views its
        // characters.
        withAlpha = QStringLiteral("FF") + rest.toString();
        rest = withAlpha;
    }
    if (rest.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : rest) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return std::nullopt;
        // Tested before the multiplication, so value * 16 + digit stays within 2^63 - 1 and cannot
        // wrap.
        if (value > ((std::uint64_t(1) << 63) - 1 - digit) / 16)
            return std::nullopt;
        value = value * 16 + digit;
    }
    // Only the low 32 bits count, so of nine digits such as 1FF000000 the last eight are used:
    // opaque black.
    return fromARGB(std::uint32_t(value & 0xFFFFFFFFu));
}

std::uint32_t RGBAColor::argb() const
{
    // The fields are public and can hold anything, hence the clamp before rounding. 0.5 * 255 =
    // 127.5 rounds away from zero to 128, hex 80.
    auto byte = [](double c) { return std::uint32_t(std::lround(clampUnit(c) * 255)); };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

QString RGBAColor::hexString() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::uint32_t value = argb();
    QString text(QLatin1Char('#'));
    auto put = [&](std::uint32_t byte) {
        text.append(QLatin1Char(digits[byte >> 4]));
        text.append(QLatin1Char(digits[byte & 0xF]));
    };
    // Opacity is judged on the rounded byte: an alpha of 0.999 becomes 255 and is left out.
    if ((value >> 24) != 0xFF)
        put(value >> 24);
    put((value >> 16) & 0xFF);
    put((value >> 8) & 0xFF);
    put(value & 0xFF);
    return text;
}

double RGBAColor::luminance() const { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); }

double RGBAColor::contrastRatio(const RGBAColor& other) const
{
    const double l1 = luminance();
    const double l2 = other.luminance();
    // Taking max and min makes the result symmetric and at least 1 for channels in range. Black
    // against white gives 1.05 / 0.05 = 21.
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

RGBAColor RGBAColor::withAlpha(double alpha) const { return make(r, g, b, alpha); }

RGBAColor RGBAColor::mixed(const RGBAColor& other, double fraction) const
{
    return make(r + (other.r - r) * fraction, g + (other.g - g) * fraction, b + (other.b - b) * fraction, a);
}

RGBAColor RGBAColor::blended(const RGBAColor& base) const
{
    // The base shows through only where this colour does not cover it. Half-transparent red on
    // opaque white has under = 0.5 and alpha = 1, which gives (1, 0.5, 0.5).
    const double under = base.a * (1 - a);
    const double alpha = under + a;
    // Written as a negation so that a NaN alpha also ends here, before the division.
    if (!(alpha > 0))
        return {0, 0, 0, 0};
    return make((base.r * under + r * a) / alpha, (base.g * under + g * a) / alpha, (base.b * under + b * a) / alpha,
                alpha);
}

RGBAColor RGBAColor::lerp(const RGBAColor& from, const RGBAColor& to, double t)
{
    t = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
    const auto channel = [t](double a, double b) {
        const double value = a + (b - a) * t;
        return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    };
    return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), channel(from.a, to.a)};
}

QString trimmedWhitespace(QStringView text)
{
    return trimmed(text);
}

AccentHSL rgbToHSL(double r, double g, double b)
{
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    const double l = (max + min) / 2;
    // A grey has no hue, and the divisions by d below would fail; hue and saturation are set to 0.
    if (!(d > 0))
        return {0, 0, l};
    const double s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    double h;
    // The largest channel picks the sector of the colour wheel. Adding 6 keeps reds that lean to
    // blue from going negative: (1, 0, 0.5) gives (-0.5 + 6) * 60 = 330.
    if (max == r)
        h = ((g - b) / d + (g < b ? 6 : 0)) * 60;
    else if (max == g)
        h = ((b - r) / d + 2) * 60;
    else
        h = ((r - g) / d + 4) * 60;
    return {h, s, l};
}

RGBAColor hslToRGB(double hue, double saturation, double lightness)
{
    if (!(saturation > 0))
        return RGBAColor::make(lightness, lightness, lightness, 1);
    const double l = lightness;
    const double s = saturation;
    // q and p are the highest and lowest channel values. Hue 120 at saturation 1 and lightness 0.5
    // gives q = 1 and p = 0, so green gets q while red and blue get p.
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    const double hn = hue / 360;
    auto frac = [](double x) { return x - std::trunc(x); };
    auto channel = [&](double t) {
        if (t < 1.0 / 6)
            return p + (q - p) * 6 * t;
        if (t < 1.0 / 2)
            return q;
        if (t < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    // The added 1 keeps the argument positive for the blue channel at hues below 120, since trunc
    // rounds toward zero and would leave a negative remainder.
    return RGBAColor::make(channel(frac(hn + 1.0 / 3 + 1)), channel(frac(hn + 1)), channel(frac(hn - 1.0 / 3 + 1)), 1);
}

RGBAColor toneForContrast(const RGBAColor& color, const RGBAColor& background, double minimum)
{
    const RGBAColor bg = background.a >= 1 ? background : overWhite(background);
    const RGBAColor c = color.withAlpha(1);
    if (c.contrastRatio(bg) >= minimum)
        return c;
    const auto dark = toneToward(c, RGBAColor::black(), bg, minimum);
    const auto light = toneToward(c, RGBAColor::white(), bg, minimum);
    if (dark && light)
        return light->fraction < dark->fraction ? light->color : dark->color;
    if (dark)
        return dark->color;
    if (light)
        return light->color;
    // Neither end reaches the minimum, as with 7 on a grey of luminance 0.18: black gives 0.23 /
    // 0.05 = 4.6, white 1.05 / 0.23 = 4.57, so black is returned.
    return RGBAColor::black().contrastRatio(bg) >= RGBAColor::white().contrastRatio(bg) ? RGBAColor::black()
                                                                                        : RGBAColor::white();
}

std::optional<AccentHSL> lightnessForContrast(const AccentHSL& hsl, double bound, const RGBAColor& background,
                                              double target)
{
    const double goal = target + 0.05;
    // Lightness 0 is black and 1 is white at any hue and saturation, so this asks whether that end
    // can reach the goal at all.
    if (hslToRGB(hsl.h, hsl.s, bound).contrastRatio(background) < goal)
        return std::nullopt;
    double low = 0;
    double high = 1;
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2;
        if (hslToRGB(hsl.h, hsl.s, hsl.l + (bound - hsl.l) * mid).contrastRatio(background) >= goal)
            high = mid;
        else
            low = mid;
    }
    return AccentHSL{hsl.h, hsl.s, hsl.l + (bound - hsl.l) * high};
}

RGBAColor accentForContrast(const RGBAColor& color, const RGBAColor& background, double target)
{
    const RGBAColor c = color.withAlpha(1);
    const RGBAColor bg = overWhite(background);
    if (c.contrastRatio(bg) >= target)
        return c;
    const AccentHSL hsl = rgbToHSL(c.r, c.g, c.b);
    const auto darker = lightnessForContrast(hsl, 0, bg, target);
    const auto lighter = lightnessForContrast(hsl, 1, bg, target);
    // toneForContrast tests the plain target without the 0.05 margin, so it can still succeed
    // where both lightness searches just missed.
    if (!darker && !lighter)
        return toneForContrast(c, bg, target);
    // The smaller change of lightness wins; the darker one on a tie.
    const AccentHSL* pick = darker ? &*darker : &*lighter;
    if (darker && lighter && std::abs(lighter->l - hsl.l) < std::abs(darker->l - hsl.l))
        pick = &*lighter;
    return hslToRGB(pick->h, pick->s, pick->l);
}

} // namespace qelt
