/*
 * Checks how dates are stored: in memory they count microseconds since 1970, in JSON they are
 * seconds from the start of 2001. Dates go out through the writer and come back through the
 * reader, and must be equal to the microsecond. A separate check compares the directly written
 * seconds byte for byte with the text of the matching double. Fixed edge values are joined by
 * seeded random ones.
 */
#include "Chats/StoredForm.h"
#include "Chats/ChatSummary.h"

#include "ChatsTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace qelt;

namespace {

// The date goes through encoded bytes, not just a JSON value, so a digit lost in the text would
// show up as a different date. The array gives the number a container to be parsed from.
Date throughText(Date date)
{
    const JSONValue back = JSONValue::fromData(JSONValue::array({StoredDate::json(date)}).encoded());
    return StoredReader::dateValue(back[0], {});
}

} // namespace

TEST(StoredDate, SecondsSinceTwoThousandOne)
{
    EXPECT_EQ(StoredDate::json(Date{StoredDate::referenceMicroseconds}), JSONValue(0.0));
    EXPECT_EQ(StoredDate::json(Date{StoredDate::referenceMicroseconds + 1'500'000}), JSONValue(1.5));
    // 1970 lies 978,307,200 seconds before the reference, so earlier dates are stored as negative
    // numbers.
    EXPECT_EQ(StoredDate::json(Date{0}), JSONValue(-978307200.0));
    EXPECT_EQ(StoredDate::fromSeconds(-978307200.0), Date{0});
    EXPECT_FALSE(StoredDate::fromSeconds(std::numeric_limits<double>::infinity()).has_value());
    // 1e13 seconds are 1e19 microseconds, more than a signed 64-bit count can hold (about 9.2e18).
    EXPECT_FALSE(StoredDate::fromSeconds(1e13).has_value());
}

TEST(StoredDate, MicrosecondsComeBackExactly)
{
    // The farthest date is about 7.6e9 seconds from 2001, below 2^33, where neighbouring doubles
    // are 2^-20 s or 0.95 microseconds apart. The nearest double is then off by less than half a
    // microsecond, and rounding finds the exact count again.
    std::mt19937_64 random(11);
    // 1760 to 2240: every microsecond within reach of the double's resolution.
    std::uniform_int_distribution<qint64> spread(-6'600'000'000'000'000, 8'500'000'000'000'000);
    for (int i = 0; i < 200'000; ++i) {
        const Date date{spread(random)};
        // An assertion that ends the test, so one broken rule doesn't print up to 200,000
        // failures.
        ASSERT_EQ(throughText(date), date) << date.microsecondsSinceEpoch;
    }
    for (qint64 us : {qint64(0), qint64(-1), qint64(1), StoredDate::referenceMicroseconds - 1,
                      StoredDate::referenceMicroseconds + 1, qint64(1'709'622'489'999'999)})
        EXPECT_EQ(throughText(Date{us}), Date{us}) << us;
    // Whole seconds come back from far away too.
    for (qint64 seconds : {qint64(-62'135'769'600), qint64(-30'000'000'000), qint64(253'402'300'799)})
        EXPECT_EQ(throughText(Date{seconds * 1'000'000}), Date{seconds * 1'000'000}) << seconds;
}

// The seconds written from the microseconds are the bytes of the double's own text, at
// every edge of the range written that way and across and beyond it.
TEST(StoredDate, SecondsAreWrittenAsTheDoublesText)
{
    // Both writers return the position after their last byte, so subtracting the buffer's start
    // gives the length.
    const auto same = [](qint64 micros) {
        const Date date{StoredDate::referenceMicroseconds + micros};
        char written[JSONText::maxNumberBytes];
        char expected[JSONText::maxNumberBytes];
        const std::string_view a(written, std::size_t(StoredDate::writeSeconds(written, date) - written));
        const std::string_view b(expected,
                                 std::size_t(JSONText::writeDouble(expected, StoredDate::seconds(date)) - expected));
        EXPECT_EQ(a, b) << micros;
    };
    // 2^32 seconds in microseconds; the values one below, at and one above it, on both sides of
    // zero, test the switch between the two ways of writing.
    constexpr qint64 limit = (qint64(1) << 32) * 1'000'000;
    for (const qint64 micros :
         {qint64(0), qint64(1), qint64(-1), qint64(999'999), qint64(-999'999), qint64(1'000'000), qint64(1'000'001),
          qint64(-1'000'001), qint64(1'500'000), qint64(-1'500'000), qint64(10'000'010), qint64(725'847'289'123'457),
          qint64(725'847'289'120'000), qint64(725'847'289'000'000), qint64(725'847'289'100'000), limit - 1, limit,
          limit + 1, -limit + 1, -limit, -limit - 1, limit - 1'000'000 + 1, limit * 4 + 3, -limit * 4 - 3,
          -StoredDate::referenceMicroseconds, ChatSummary::distantPast.microsecondsSinceEpoch})
        same(micros);
    std::mt19937_64 random(7);
    // Beyond the range on both sides too, where the double's own text is written.
    std::uniform_int_distribution<qint64> spread(-2 * limit, 2 * limit);
    // Fractions of fewer digits, down to whole seconds.
    const qint64 units[] = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000};
    std::uniform_int_distribution<std::size_t> unit(0, std::size(units) - 1);
    for (int i = 0; i < 200'000; ++i) {
        const qint64 step = units[unit(random)];
        // Dividing and multiplying back clears the low digits: 1,234,567 with a step of 1,000
        // becomes 1,234,000, written as 1.234.
        same(spread(random) / step * step);
    }
}

TEST(StoredDate, IntegersAndDoublesAreBothNumbers)
{
    EXPECT_EQ(StoredReader::dateValue(JSONValue(qint64(1)), {}), Date{StoredDate::referenceMicroseconds + 1'000'000});
    EXPECT_EQ(StoredReader::dateValue(JSONValue(0.000001), {}), Date{StoredDate::referenceMicroseconds + 1});
    EXPECT_EQ(StoredReader::dateValue(JSONValue(-0.000001), {}), Date{StoredDate::referenceMicroseconds - 1});
    // Text and booleans are not converted to a number, even "0"; the reader throws.
    EXPECT_THROW(StoredReader::dateValue(JSONValue("0"), {}), DecodingError);
    EXPECT_THROW(StoredReader::dateValue(JSONValue(true), {}), DecodingError);
}
