/*
 * Gives each photo filter its raw string, its Russian label and its colour matrix, and runs single
 * colours through that matrix. The matrices are fixed numbers, except that vivid and mono are
 * built by saturationContrastMatrix. apply looks the matrix up on each call and nothing is kept
 * between calls, so the order of calls does not matter.
 */
#include "Media/PhotoFilter.h"

#include <algorithm>
#include <cmath>

namespace qelt {

QString rawValue(PhotoFilter value)
{
    switch (value) {
    case PhotoFilter::none: return QStringLiteral("none");
    case PhotoFilter::vivid: return QStringLiteral("vivid");
    case PhotoFilter::warm: return QStringLiteral("warm");
    case PhotoFilter::cool: return QStringLiteral("cool");
    case PhotoFilter::sepia: return QStringLiteral("sepia");
    case PhotoFilter::mono: return QStringLiteral("mono");
    case PhotoFilter::faded: return QStringLiteral("faded");
    }
    return {};
}

QString title(PhotoFilter value)
{
    switch (value) {
    case PhotoFilter::none: return QStringLiteral("Обычный");
    case PhotoFilter::vivid: return QStringLiteral("Яркий");
    case PhotoFilter::warm: return QStringLiteral("Тёплый");
    case PhotoFilter::cool: return QStringLiteral("Холодный");
    case PhotoFilter::sepia: return QStringLiteral("Сепия");
    case PhotoFilter::mono: return QStringLiteral("Ч/Б");
    case PhotoFilter::faded: return QStringLiteral("Мягкий");
    }
    return {};
}

template <>
std::optional<PhotoFilter> fromRawValue<PhotoFilter>(QStringView raw)
{
    return caseWithRawValue<PhotoFilter>(raw);
}

// The luminance weights add up to 1, so the three factors of a colour row add up to c and greys
// stay grey: v becomes c·v + 128·(1 − c). With c = 1.08 the offset is −10.24; 128 stays 128 and
// 228 becomes 236.
ColorMatrix saturationContrastMatrix(double s, double c)
{
    constexpr double wr = 0.2126, wg = 0.7152, wb = 0.0722;
    const double k = 1 - s;
    const double offset = 128 * (1 - c);
    return {c * (s + wr * k), c * wg * k,       c * wb * k,       0, offset,
            c * wr * k,       c * (s + wg * k), c * wb * k,       0, offset,
            c * wr * k,       c * wg * k,       c * (s + wb * k), 0, offset,
            0,                0,                0,                1, 0};
}

std::optional<ColorMatrix> matrix(PhotoFilter value)
{
    switch (value) {
    case PhotoFilter::none: return std::nullopt;
    case PhotoFilter::vivid: return saturationContrastMatrix(1.45, 1.08);
    case PhotoFilter::warm: return ColorMatrix{1.1, 0, 0, 0, 12, 0, 1.02, 0, 0, 4, 0, 0, 0.88, 0, -8, 0, 0, 0, 1, 0};
    case PhotoFilter::cool: return ColorMatrix{0.9, 0, 0, 0, -6, 0, 1, 0, 0, 2, 0, 0, 1.12, 0, 14, 0, 0, 0, 1, 0};
    case PhotoFilter::sepia:
        return ColorMatrix{0.393, 0.769, 0.189, 0, 0, 0.349, 0.686, 0.168, 0, 0,
                           0.272, 0.534, 0.131, 0, 0, 0,     0,     0,     1, 0};
    // Saturation 0 leaves the bare luminance weights in all three colour rows, so red, green and
    // blue come out equal.
    case PhotoFilter::mono: return saturationContrastMatrix(0, 1);
    case PhotoFilter::faded:
        return ColorMatrix{0.85, 0, 0, 0, 30, 0, 0.85, 0, 0, 30, 0, 0, 0.85, 0, 30, 0, 0, 0, 1, 0};
    }
    return std::nullopt;
}

RGB apply(PhotoFilter value, RGB colour)
{
    const std::optional<ColorMatrix> m = matrix(value);
    if (!m)
        return colour;
    // Takes the index where a row starts in the flat array.
    const auto row = [&](int at) {
        const double v = (*m)[at] * colour.r + (*m)[at + 1] * colour.g + (*m)[at + 2] * colour.b
            + (*m)[at + 3] * 255 + (*m)[at + 4];
        // std::clamp would let NaN through, so it is tested first. The upper bound matters too:
        // sepia takes white's red to about 344.5.
        return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 255.0);
    };
    return {row(0), row(5), row(10)};
}

} // namespace qelt
