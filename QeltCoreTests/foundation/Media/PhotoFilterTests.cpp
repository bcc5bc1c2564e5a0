/*
 * Checks photo filters as colour maths on 0–255 channels, and the numbers behind the photo quality
 * presets. Filter results allow a small tolerance because they come from floating-point sums,
 * while raw values and presets must match exactly.
 */
#include "Media/PhotoFilter.h"
#include "Media/PhotoQuality.h"

#include <gtest/gtest.h>

#include <limits>

namespace qelt {

TEST(PhotoFilter, ApplyClampsEveryFilterButNone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row { PhotoFilter filter; RGB in; RGB want; };
    // Warm takes red from 250 past the top, so it stops at 255, and a NaN channel comes out as 0.
    // With no filter, 300 and -5 pass through untouched.
    const Row rows[] = {
        {PhotoFilter::faded, {255, 255, 255}, {246.75, 246.75, 246.75}},
        {PhotoFilter::warm, {250, 0, 0}, {255, 4, 0}},
        {PhotoFilter::none, {300, -5, 10}, {300, -5, 10}},
        {PhotoFilter::cool, {0, 0, 0}, {0, 2, 14}},
        {PhotoFilter::sepia, {nan, 0, 0}, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        const RGB out = apply(r.filter, r.in);
        EXPECT_NEAR(out.r, r.want.r, 1e-9) << rawValue(r.filter).toStdString();
        EXPECT_NEAR(out.g, r.want.g, 1e-9) << rawValue(r.filter).toStdString();
        EXPECT_NEAR(out.b, r.want.b, 1e-9) << rawValue(r.filter).toStdString();
    }
    // Pure red keeps only its luminance weight: 255 × 0.2126 = 54.213, the same in all three
    // channels.
    const RGB grey = apply(PhotoFilter::mono, {255, 0, 0});
    EXPECT_NEAR(grey.r, 54.213, 1e-9);
    EXPECT_NEAR(grey.g, 54.213, 1e-9);
    EXPECT_NEAR(grey.b, 54.213, 1e-9);
}

TEST(PhotoFilter, VividMatrixToFourPlaces)
{
    // Four rows of five, the last column being an offset on the 0–255 scale. Each colour row's
    // weights add up to 1.08, so a grey of 128 gives 1.08 × 128 - 10.24 = 128 and stays put.
    const ColorMatrix want{1.4627,  -0.3476, -0.0351, 0, -10.24, -0.1033, 1.2184,  -0.0351, 0, -10.24,
                           -0.1033, -0.3476, 1.5309,  0, -10.24, 0,       0,       0,       1, 0};
    const ColorMatrix got = *matrix(PhotoFilter::vivid);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 5e-5) << i;
    EXPECT_EQ(matrix(PhotoFilter::none), std::nullopt);
}

TEST(PhotoFilter, RawValuesAndTitles)
{
    for (PhotoFilter f : allCases<PhotoFilter>) {
        EXPECT_EQ(fromRawValue<PhotoFilter>(rawValue(f)), f);
        EXPECT_FALSE(title(f).isEmpty());
    }
    // Matching is case-sensitive, so a capital letter makes the value unknown.
    EXPECT_EQ(fromRawValue<PhotoFilter>(u"Warm"), std::nullopt);
    EXPECT_EQ(fromRawValue<PhotoFilter>(u""), std::nullopt);
    EXPECT_EQ(title(PhotoFilter::mono), QStringLiteral("Ч/Б"));
}

TEST(PhotoQuality, PresetsFollowTheMediaRules)
{
    using F = MediaRules::PhotoFormat;
    EXPECT_EQ(photoQualityOf(true), PhotoQuality::hd);
    EXPECT_EQ(maxSide(PhotoQuality::standard), 1600);
    EXPECT_EQ(maxSide(PhotoQuality::hd), 3840);
    for (F format : allCases<F>)
        EXPECT_EQ(quality(PhotoQuality::hd, format), 0.9);
    EXPECT_EQ(quality(PhotoQuality::standard, F::webp), 0.8);
    EXPECT_EQ(quality(PhotoQuality::standard, F::jpeg), 0.75);
    EXPECT_EQ(quality(PhotoQuality::standard, F::png), 0.75);
}

} // namespace qelt
