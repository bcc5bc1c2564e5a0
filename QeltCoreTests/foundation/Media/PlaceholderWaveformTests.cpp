/*
 * Checks that a stored waveform comes back unchanged and that a missing or empty one is replaced
 * by forty bars worked out from a seed text.
 */
#include "Media/PlaceholderWaveform.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qelt;

TEST(PlaceholderWaveform, AStoredWaveformIsAnsweredAsItIs)
{
    // Length is not normalised either: one value is not padded to forty, and a hundred are not
    // thinned out.
    const std::vector<double> one{0.4};
    std::vector<double> hundred(100);
    for (std::size_t i = 0; i < hundred.size(); ++i)
        hundred[i] = double(i) / 50.0; // some above 1: not clamped
    EXPECT_EQ(placeholderWaveform(one, QStringLiteral("x")), one);
    EXPECT_EQ(placeholderWaveform(hundred, QStringLiteral("x")), hundred);
}

TEST(PlaceholderWaveform, NoOrAnEmptyWaveformGivesTheSameFortyBarsOfTheSeed)
{
    const QString seed = QStringLiteral("/uploads/voice_1.m4a");
    const auto missing = placeholderWaveform(std::nullopt, seed);
    const auto empty = placeholderWaveform(std::vector<double>{}, seed);
    ASSERT_EQ(missing.size(), 40u);
    EXPECT_EQ(missing, empty);
    // Repeating the call must give the same bars, so nothing random or left over from an earlier
    // call may enter.
    EXPECT_EQ(missing, placeholderWaveform(std::nullopt, seed));
    EXPECT_NE(missing, placeholderWaveform(std::nullopt, QStringLiteral("/uploads/voice_2.m4a")));
    for (const auto& seedText : {seed, QString(), QStringLiteral("abc"), QStringLiteral("Голосовое")}) {
        for (double v : placeholderWaveform(std::nullopt, seedText)) {
            EXPECT_GE(v, 0.15);
            EXPECT_LT(v, 1.0);
        }
    }
}

TEST(PlaceholderWaveform, TheHashAndTheFirstValuesOfKnownSeeds)
{
    // Fixed expectations catch a change in the hash or in the steps after it, since either would
    // redraw the bars of a known seed.
    EXPECT_EQ(placeholderWaveformHash(QByteArray()), 0xcbf29ce484222325ULL);
    EXPECT_EQ(placeholderWaveformHash(QByteArrayLiteral("abc")), 0xe71fa2190541574bULL);
    const auto bars = placeholderWaveform(std::nullopt, QStringLiteral("abc"));
    const double expected[] = {0.289079, 0.393936, 0.157681, 0.685315};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(bars[std::size_t(i)], expected[i], 5e-7) << i;
}
