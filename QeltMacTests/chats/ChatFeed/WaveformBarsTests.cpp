#include "ChatFeed/WaveformBars.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <limits>

namespace qelt {

TEST(WaveformBars, BarHeightsFollowTheLevelWithinTheirBounds)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // level -> height at the voice bubble's 26 points, and at 52 (scaled).
    const std::pair<double, double> table[] = {
        {0, 4}, {0.5, 14}, {1, 24}, {3, 24}, {-0.04, 3.2}, {-0.05, 3}, {-2, 3}, {nan, 3}, {inf, 24}, {-inf, 3},
    };
    for (const auto& [level, height] : table) {
        const auto at26 = WaveformBars::layout({level}, 0, QSizeF(10, 26));
        ASSERT_EQ(at26.size(), 1u);
        EXPECT_NEAR(at26[0].rect.height(), height, 1e-9) << level;
        EXPECT_NEAR(at26[0].rect.center().y(), 13, 1e-9) << level;
        EXPECT_NEAR(WaveformBars::layout({level}, 0, QSizeF(10, 52))[0].rect.height(), height * 2, 1e-9) << level;
    }
}

TEST(WaveformBars, BarsShareTheWidthWithGapsAndNeverGetThinnerThanOnePoint)
{
    const auto bars = WaveformBars::layout({1, 1, 1, 1}, 0, QSizeF(40, 26));
    ASSERT_EQ(bars.size(), 4u);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_NEAR(bars[i].rect.left(), 10.0 * double(i) + 0.6, 1e-9);
        EXPECT_NEAR(bars[i].rect.width(), 8.8, 1e-9);
    }
    // Narrower than a point a bar: bars of width 1, overlapping.
    const auto narrow = WaveformBars::layout(std::vector<double>(10, 0.5), 0, QSizeF(5, 26));
    ASSERT_EQ(narrow.size(), 10u);
    EXPECT_DOUBLE_EQ(narrow[0].rect.width(), 1);
    EXPECT_GT(narrow[0].rect.right(), narrow[1].rect.left());
    EXPECT_TRUE(WaveformBars::layout({}, 1, QSizeF(100, 26)).empty());
}

TEST(WaveformBars, BarsAtOrBeforeTheProgressArePlayed)
{
    const std::vector<double> levels(4, 0.5);
    const auto played = [&](double progress) {
        std::vector<bool> out;
        for (const auto& bar : WaveformBars::layout(levels, progress, QSizeF(40, 26)))
            out.push_back(bar.played);
        return out;
    };
    EXPECT_EQ(played(0), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(played(0.24), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(played(0.25), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(played(0.8), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(played(1), (std::vector<bool>{true, true, true, true}));
}

TEST(WaveformBars, AReleaseSeeksToItsFractionOfTheWidthClamped)
{
    const std::pair<double, std::optional<double>> table[] = {
        {0, 0.0}, {50, 0.25}, {200, 1.0}, {-30, 0.0}, {260, 1.0},
    };
    for (const auto& [x, fraction] : table)
        EXPECT_EQ(WaveformBars::seekFraction(x, 200), fraction) << x;
    EXPECT_EQ(WaveformBars::seekFraction(10, 0), std::nullopt);

    std::vector<double> seeks;
    WaveformBars empty{{}, 0, Qt::blue, [&](double f) { seeks.push_back(f); }};
    empty.release(30, 120); // no bars, still a seek
    empty.release(30, 0);   // no width, none
    EXPECT_EQ(seeks, std::vector<double>{0.25});
    WaveformBars inert{{1}, 0, Qt::blue, {}};
    inert.release(30, 120); // ignores input without a seek action
}

TEST(WaveformBars, PlayedBarsArePaintedInFullColourTheRestFaded)
{
    QImage image(40, 26, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    WaveformBars{{1, 1}, 0, QColor(0, 0, 255), {}}.paint(p, QRectF(0, 0, 40, 26));
    p.end();
    EXPECT_EQ(image.pixelColor(10, 13).alpha(), 255);
    EXPECT_NEAR(image.pixelColor(30, 13).alpha(), 77, 2);
    EXPECT_EQ(image.pixelColor(10, 0).alpha(), 0); // a bar is 24 of 26 high
}

} // namespace qelt
