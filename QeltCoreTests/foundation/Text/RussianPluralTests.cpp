/*
 * Checks which of three Russian word forms (one, few, many) goes with a count, and the texts built
 * from that choice. For non-negative counts ICU's plural rules for Russian serve as the reference,
 * asked through a fixture that formats the number and selects its keyword. Where ICU is inexact or
 * differs on purpose, for huge and negative counts, tables of expected forms take its place. The
 * rest covers the ready word sets and labels, and the equality and hashing of the forms.
 */
#include "Text/RussianPlural.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include <QtCore/QSet>

#include <limits>
#include <memory>
#include <vector>

namespace qelt {

namespace {

// Forms named after their categories, so a pick reads as ICU's keyword.
const RussianPlural::Forms categories{QStringLiteral("one"), QStringLiteral("few"),
                                      QStringLiteral("many")};

class RussianPluralICU : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ICU calls do nothing when handed a failed status, so it has to start as U_ZERO_ERROR. A
        // failed assertion here keeps the test body from running with null rules.
        UErrorCode status = U_ZERO_ERROR;
        rules.reset(icu::PluralRules::forLocale(icu::Locale("ru"), status));
        ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        formatter = icu::number::NumberFormatter::withLocale(icu::Locale("ru"));
    }

    // ICU's category of an integer, exact for the whole 64-bit range.
    QString icuCategory(qint64 n)
    {
        // One status runs through both calls, so a failure in formatInt() is still seen by the
        // check after select().
        UErrorCode status = U_ZERO_ERROR;
        const icu::number::FormattedNumber formatted = formatter.formatInt(n, status);
        const icu::UnicodeString keyword = rules->select(formatted, status);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        // Both sides hold UTF-16 units, hence the cast. The length is passed because getBuffer()
        // promises no terminator, and QString copies the units before keyword goes away.
        return QString(reinterpret_cast<const QChar*>(keyword.getBuffer()), keyword.length());
    }

    std::unique_ptr<icu::PluralRules> rules;
    icu::number::LocalizedNumberFormatter formatter;
};

} // namespace

TEST_F(RussianPluralICU, AgreesWithICUForNonNegativeCounts)
{
    // Covers every pair of last two digits many times over; ASSERT stops at the first mismatch
    // instead of reporting thousands.
    for (qint64 n = 0; n <= 10000; ++n)
        ASSERT_EQ(RussianPlural::pick(n, categories), icuCategory(n)) << n;
    // Values around 2^31, 2^32 and 2^53, to catch narrowing. 4294967301 ends in 01 and is "one";
    // cut to 32 bits it would be 5, "many".
    const std::vector<qint64> large{1000000,        1000001,         1000011,         1000022,
                                    2147483647,     2147483648,      4294967296,      4294967301,
                                    999999999999LL, 1000000000002LL, 9007199254740991LL,
                                    9007199254740992LL};
    for (const qint64 n : large)
        EXPECT_EQ(RussianPlural::pick(n, categories), icuCategory(n)) << n;
}

// Beyond 2^53 ICU reads a count's integer digits through a double and can
// misjudge the last two (it calls 100000000000000002 "many"); the rule here works
// on the exact integer to the end of the 64-bit range.
TEST(RussianPlural, StaysExactBeyondTheRangeWhereICUIsExact)
{
    struct Case {
        qint64 n;
        const char* expected;
    };
    // Doubles of this size lie 16 apart, so 100000000000000001 would round to a number ending in
    // 00 and come out "many" instead of "one".
    const Case cases[] = {
        {100000000000000002LL, "few"},
        {100000000000000001LL, "one"},
        {100000000000000011LL, "many"},
        {std::numeric_limits<qint64>::max(), "many"},     // ...807
        {std::numeric_limits<qint64>::max() - 5, "few"},  // ...802
        {std::numeric_limits<qint64>::max() - 6, "one"},  // ...801
        {std::numeric_limits<qint64>::max() - 95, "many"}, // ...712
    };
    for (const Case& c : cases)
        EXPECT_EQ(RussianPlural::pick(c.n, categories), QString::fromLatin1(c.expected)) << c.n;
}

// Negative counts deliberately differ from ICU, which takes the absolute value
// (-1 голос): this rule raises negative remainders to non-negative ones (-1
// leaves 99, so -1 голосов), and every counted text shares it. Counts shown to
// users are never negative.
TEST_F(RussianPluralICU, NegativeCountsUseRaisedRemainders)
{
    struct Case {
        qint64 n;
        const char* expected;
    };
    // C++ remainders keep the sign, so 10 or 100 is added to a negative one. -9 leaves 1 and 91,
    // "one"; -86 leaves 4 and 14, and the 14 makes it "many". Raising remainders also spares
    // negating INT64_MIN, which would overflow.
    const Case cases[] = {
        {-1, "many"},  {-2, "many"},  {-9, "one"},   {-8, "few"},   {-6, "few"},
        {-5, "many"},  {-10, "many"}, {-11, "many"}, {-19, "one"},  {-86, "many"},
        {-88, "many"}, {-89, "many"}, {-98, "few"},  {-99, "one"},  {-100, "many"},
        {-101, "many"}, {-111, "many"}, {-129, "one"},
        // INT64_MIN: remainders -8 and -8 become 92 and 2.
        {std::numeric_limits<qint64>::min(), "few"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RussianPlural::pick(c.n, categories), QString::fromLatin1(c.expected)) << c.n;
    // And they do differ from ICU where a caller might have expected agreement.
    EXPECT_EQ(icuCategory(-1), QStringLiteral("one"));
}

TEST(RussianPlural, PicksTheFormsOfTheRule)
{
    struct Case {
        qint64 n;
        const char* expected;
    };
    // Last two digits of 11 to 14 outrank the last digit: 112 ends in 2 yet is "many", while 102
    // is "few".
    const Case cases[] = {
        {0, "many"},   {5, "many"},  {11, "many"},  {12, "many"},  {14, "many"},
        {19, "many"},  {100, "many"}, {111, "many"}, {1000, "many"}, {112, "many"},
        {1, "one"},    {21, "one"},  {101, "one"},  {1001, "one"}, {2, "few"},
        {3, "few"},    {4, "few"},   {22, "few"},   {102, "few"},  {1004, "few"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RussianPlural::form(c.n, categories), QString::fromLatin1(c.expected)) << c.n;
}

TEST(RussianPlural, TextsOfTheKeptWordSetsAndLabels)
{
    struct Case {
        QString actual;
        QString expected;
    };
    // count() puts the number before the word, form() gives the word alone. In newMessagesLabel()
    // the adjective changes too: "новое" for one, "новых" for the other two forms.
    const Case cases[] = {
        {RussianPlural::count(2, RussianPlural::votes), QStringLiteral("2 голоса")},
        {RussianPlural::count(1, RussianPlural::votes), QStringLiteral("1 голос")},
        {RussianPlural::count(5, RussianPlural::votes), QStringLiteral("5 голосов")},
        {RussianPlural::count(21, RussianPlural::hours), QStringLiteral("21 час")},
        {RussianPlural::count(3, RussianPlural::hours), QStringLiteral("3 часа")},
        {RussianPlural::count(12, RussianPlural::hours), QStringLiteral("12 часов")},
        {RussianPlural::form(5, RussianPlural::minutes), QStringLiteral("минут")},
        {RussianPlural::form(1, RussianPlural::minutes), QStringLiteral("минуту")},
        {RussianPlural::form(24, RussianPlural::minutes), QStringLiteral("минуты")},
        {RussianPlural::form(31, RussianPlural::seconds), QStringLiteral("секунду")},
        {RussianPlural::form(43, RussianPlural::seconds), QStringLiteral("секунды")},
        {RussianPlural::form(13, RussianPlural::seconds), QStringLiteral("секунд")},
        {RussianPlural::count(-1, RussianPlural::votes), QStringLiteral("-1 голосов")},
        {RussianPlural::count(std::numeric_limits<qint64>::min(), RussianPlural::votes),
         QStringLiteral("-9223372036854775808 голоса")},
        {RussianPlural::newMessagesLabel(1), QStringLiteral("1 новое сообщение")},
        {RussianPlural::newMessagesLabel(3), QStringLiteral("3 новых сообщения")},
        {RussianPlural::newMessagesLabel(11), QStringLiteral("11 новых сообщений")},
        {RussianPlural::newMessagesLabel(21), QStringLiteral("21 новое сообщение")},
        {RussianPlural::newMessagesLabel(0), QStringLiteral("0 новых сообщений")},
        {RussianPlural::form(22, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")),
         QStringLiteral("b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(RussianPlural, FormsCompareAndHashByAllThreeTexts)
{
    const RussianPlural::Forms a{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    // Differs from a in the third text only; c swaps the first two, so order has to matter as
    // well.
    const RussianPlural::Forms b{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w")};
    const RussianPlural::Forms c{QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("z")};
    EXPECT_EQ(a, (RussianPlural::Forms{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    // Equal forms must hash alike under the same seed, or the set below could keep a twice.
    EXPECT_EQ(qHash(a, 7), qHash(RussianPlural::Forms(a), 7));
    const QSet<RussianPlural::Forms> set{a, b, c, a};
    EXPECT_EQ(set.size(), 3);
}

} // namespace qelt
