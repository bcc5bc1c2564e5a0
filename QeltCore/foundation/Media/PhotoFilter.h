#pragma once
// The colour filters of the photo editor. Each but `none` is a 4 × 5 colour matrix in
// row order (rows red, green, blue, alpha; the fifth column an offset in 0–255 units).

#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <array>
#include <optional>

namespace qelt {

enum class PhotoFilter { none, vivid, warm, cool, sepia, mono, faded };

template <>
inline constexpr std::array<PhotoFilter, 7> allCases<PhotoFilter>{PhotoFilter::none,  PhotoFilter::vivid,
                                                                  PhotoFilter::warm,  PhotoFilter::cool,
                                                                  PhotoFilter::sepia, PhotoFilter::mono,
                                                                  PhotoFilter::faded};

QString rawValue(PhotoFilter value);
QString title(PhotoFilter value);
template <>
std::optional<PhotoFilter> fromRawValue<PhotoFilter>(QStringView raw);

using ColorMatrix = std::array<double, 20>;
struct RGB {
    double r = 0, g = 0, b = 0;
    friend bool operator==(const RGB&, const RGB&) = default;
};

// None for `none`.
std::optional<ColorMatrix> matrix(PhotoFilter value);
// A saturation and contrast matrix around the pivot 128, with Rec. 709 luminance weights.
ColorMatrix saturationContrastMatrix(double saturation, double contrast);
// One colour on the 0–255 scale through the filter, alpha taken as 255, each channel
// clamped to 0...255 (not a number gives 0); `none` returns the colour unchanged.
RGB apply(PhotoFilter value, RGB colour);

} // namespace qelt
