/*
 * Checks how the feed words ages, dates and counts, picks a readable link colour and lays out
 * photos. The time functions take the date, the present moment and the zone as arguments, and the
 * tests pass Moscow time throughout, so the machine's own clock and zone play no part.
 * relativeTime and nextTimeUpdate belong together: the second gives the moment at which the text
 * of the first goes out of date. FeedCollage does its work in the constructor, from the photos and
 * a width to a total size and placed tiles.
 */
#include "Feed/FeedPresentation.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

#include <limits>

using namespace qelt;

namespace {

const QTimeZone moscow("Europe/Moscow");

// Builds a moment from Moscow wall-clock values, at noon unless told otherwise, which keeps it
// well away from the change of date.
Date at(int y, int mo, int d, int h = 12, int mi = 0)
{
    return Date::fromMilliseconds(QDateTime(QDate(y, mo, d), QTime(h, mi), moscow).toMSecsSinceEpoch());
}

Date plus(Date date, qint64 seconds)
{
    return Date::fromMicroseconds(date.microsecondsSinceEpoch + seconds * 1000000);
}

} // namespace

TEST(FeedPresentation, AgesByMinutesHoursAndDates)
{
    const Date now = at(2026, 6, 15);
    struct Case {
        qint64 ago;
        const char* text;
    };
    // Whole units are cut, not rounded: 3599 seconds is 59 minutes and 86399 is 23 hours. A moment
    // 60 seconds in the future still reads as now. After two days the date is written, 15 - 2 = 13
    // June.
    const Case cases[] = {
        {0, "сейчас"}, {59, "сейчас"}, {-60, "сейчас"}, {60, "1 мин"}, {3599, "59 мин"},
        {3600, "1 ч"}, {86399, "23 ч"}, {2 * 86400, "13 июн."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedPresentation::relativeTime(plus(now, -c.ago), now, moscow), QString::fromUtf8(c.text)) << c.ago;
    // A few days old but of the previous year: the year is written.
    EXPECT_EQ(FeedPresentation::relativeTime(at(2025, 12, 30), at(2026, 1, 2), moscow), QStringLiteral("30 дек. 2025"));
}

TEST(FeedPresentation, TellsWhenTheAgeNextChanges)
{
    const Date date = at(2026, 6, 15);
    // Ten seconds in, the text next changes when the first minute is full. A date 30 seconds ahead
    // waits for the same point, since it reads as now until then.
    EXPECT_EQ(FeedPresentation::nextTimeUpdate(date, plus(date, 10), moscow), plus(date, 60));
    EXPECT_EQ(FeedPresentation::nextTimeUpdate(date, plus(date, -30), moscow), plus(date, 60));
    EXPECT_EQ(FeedPresentation::nextTimeUpdate(date, plus(date, 90), moscow), plus(date, 120));
    // From one hour on, the text changes by the hour: at 2 h 10 min the next change is at 3 h.
    EXPECT_EQ(FeedPresentation::nextTimeUpdate(date, plus(date, 2 * 3600 + 600), moscow), plus(date, 3 * 3600));
    // A written date stays the same until the new year begins in the given zone, when the year has
    // to be added. A date from an earlier year has it already, so the next line expects no further
    // update.
    EXPECT_EQ(FeedPresentation::nextTimeUpdate(date, plus(date, 3 * 86400), moscow), at(2027, 1, 1, 0, 0));
    EXPECT_EQ(FeedPresentation::nextTimeUpdate(at(2025, 3, 1), date, moscow), std::nullopt);
}

TEST(FeedPresentation, WritesCountsShort)
{
    struct Case {
        qint64 count;
        const char* text;
    };
    // The decimal is cut off, never rounded up: 1999 stays at 1,9 and 999999 doesn't turn into a
    // million. A zero decimal is left out, so 1099 reads like 1000. Negative counts become 0, and
    // thousands of millions stay in millions.
    const Case cases[] = {
        {-5, "0"}, {0, "0"}, {999, "999"}, {1000, "1 тыс."}, {1099, "1 тыс."}, {1100, "1,1 тыс."},
        {1999, "1,9 тыс."}, {12345, "12,3 тыс."}, {999999, "999,9 тыс."}, {1000000, "1 млн"},
        {1500000, "1,5 млн"}, {2500000000, "2500 млн"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedPresentation::compactCount(c.count), QString::fromUtf8(c.text)) << c.count;
}

TEST(FeedPresentation, WritesTheFullDate)
{
    EXPECT_EQ(FeedPresentation::fullDate(at(2026, 3, 8, 9, 5), moscow), QStringLiteral("8 марта 2026, 09:05"));
}

TEST(FeedPresentation, KeepsLinksReadable)
{
    Palette palette = Palette::lightDefault();
    palette.background = RGBAColor::white();
    palette.primary = RGBAColor::make(0, 0, 0.6, 0.5);
    // The accent is already readable on white, so its colour is kept and only the transparency is
    // removed.
    EXPECT_EQ(FeedPresentation::linkColor(palette), palette.primary.withAlpha(1));
    // Whatever the accent, the result reads on the background.
    for (const RGBAColor& accent : {RGBAColor::white(), RGBAColor::make(0.95, 0.95, 0.2), RGBAColor::make(0.5, 0.5, 0.5)}) {
        for (const RGBAColor& background : {RGBAColor::white(), RGBAColor::black(), RGBAColor::make(0.5, 0.5, 0.5)}) {
            palette.primary = accent;
            palette.background = background;
            const RGBAColor link = FeedPresentation::linkColor(palette);
            const double best = std::max(RGBAColor::black().contrastRatio(background), RGBAColor::white().contrastRatio(background));
            // The goal is a ratio of 4.5, or the better of black and white where even that is
            // lower. The tiny margin absorbs floating-point error.
            EXPECT_GE(link.contrastRatio(background), std::min(4.5, best) - 1e-9);
            EXPECT_EQ(link.a, 1);
        }
    }
}

TEST(FeedCollage, LaysOutOneToFourTilesAtAWidth)
{
    const PostPhoto plain{QStringLiteral("/a.jpg"), std::nullopt, std::nullopt};
    const PostPhoto tall{QStringLiteral("/t.jpg"), 1080, 1920};
    const FeedCollage one({plain}, 300);
    // Without a declared size a single photo gets 4:3, so 300 wide is 225 high. A declared width
    // of 0 is treated the same way below.
    EXPECT_EQ(one.size, QSizeF(300, 225));
    ASSERT_EQ(one.tiles.size(), 1u);
    EXPECT_EQ(one.tiles[0].frame, QRectF(0, 0, 300, 225));
    // With a declared size the shape is kept: 300 * 1920 / 1080 = 533.33.
    EXPECT_NEAR(FeedCollage({tall}, 300).size.height(), 533.3333, 1e-3);
    EXPECT_EQ(FeedCollage({PostPhoto{QStringLiteral("/z"), 0, 100}}, 300).size, QSizeF(300, 225));

    const FeedCollage two({plain, plain}, 300);
    ASSERT_EQ(two.tiles.size(), 2u);
    // The gap is 2: (300 - 2) / 2 = 149, and the second tile starts at 149 + 2 = 151.
    EXPECT_EQ(two.tiles[0].frame, QRectF(0, 0, 149, 200));
    EXPECT_EQ(two.tiles[1].frame, QRectF(151, 0, 149, 200));

    const FeedCollage three({plain, plain, plain}, 300);
    ASSERT_EQ(three.tiles.size(), 3u);
    EXPECT_EQ(three.tiles[0].frame, QRectF(0, 0, 149, 200));
    // The first tile keeps the full height while the other two share the right side: (200 - 2) / 2
    // = 99, the lower one starting at 101.
    EXPECT_EQ(three.tiles[1].frame, QRectF(151, 0, 149, 99));
    EXPECT_EQ(three.tiles[2].frame, QRectF(151, 101, 149, 99));

    const FeedCollage six(std::vector<PostPhoto>(6, plain), 300);
    ASSERT_EQ(six.tiles.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(six.tiles[i].photoIndex, i);
        EXPECT_EQ(six.tiles[i].frame.size(), QSizeF(149, 99));
        // Only four tiles are laid out, and the last one carries the count of the rest: 6 - 4 = 2.
        EXPECT_EQ(six.tiles[i].extraCount, i == 3 ? 2 : 0);
    }
}

TEST(FeedCollage, EmptyForNoPhotosOrNoWidthAndBoundedForExtremeShapes)
{
    const PostPhoto plain{QStringLiteral("/a.jpg"), std::nullopt, std::nullopt};
    // NaN needs its own case, because a comparison such as width <= 0 is false for it.
    for (double width : {0.0, -10.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        const FeedCollage collage({plain}, width);
        EXPECT_EQ(collage.size, QSizeF(0, 0)) << width;
        EXPECT_TRUE(collage.tiles.empty());
    }
    EXPECT_TRUE(FeedCollage({}, 300).tiles.empty());
    // A declared sliver of 1 x 100000 stays within what a widget can be; a tall
    // screenshot and a panorama keep their own shapes.
    EXPECT_DOUBLE_EQ(FeedCollage({PostPhoto{QStringLiteral("/s"), 1, 100000}}, 300).size.height(), FeedCollage::maxHeight);
    // 300 * 5000 / 1000 = 1500 is within maxHeight and stays as it is; the 1 x 100000 sliver would
    // be 30,000,000 high.
    EXPECT_DOUBLE_EQ(FeedCollage({PostPhoto{QStringLiteral("/t"), 1000, 5000}}, 300).size.height(), 1500);
    EXPECT_DOUBLE_EQ(FeedCollage({PostPhoto{QStringLiteral("/p"), 6000, 1000}}, 300).size.height(), 50);
}
