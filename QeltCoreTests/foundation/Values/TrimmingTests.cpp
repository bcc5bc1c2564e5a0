/*
 * Checks which characters trimming takes from the ends of a text and which it leaves. The first
 * test runs both overloads of trimmed over written-out pairs, the second puts each code point
 * through isTrimmedWhiteSpace, and the third gives trimmed text that is not valid UTF-16. The
 * tests share no state.
 */
#include "Values/Trimming.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(Trimming, EdgeCases)
{
    struct Case {
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral(" \t\n\r\v\f\u00a0\ufeff\u0085\u2028\u2029\u3000"), QString()},
        {QStringLiteral("\ufeffhello\u202f"), QStringLiteral("hello")},
        {QStringLiteral("\u200bhello"), QStringLiteral("\u200bhello")}, // zero-width space is not white space
        {QStringLiteral(" \u0301e"), QStringLiteral("\u0301e")},        // the accent stays the first scalar
        {QStringLiteral("  a \t\n b  "), QStringLiteral("a \t\n b")},
        {QStringLiteral("\u2000\u200a\u1680\u205fx\u2009"), QStringLiteral("x")},
        {QStringLiteral("\u200cx\u2060"), QStringLiteral("\u200cx\u2060")}, // joiners are not white space
        {QStringLiteral("\U0001F600 "), QStringLiteral("\U0001F600")},
        {QStringLiteral(" \U0001F600\u00a0\U0001F600 "), QStringLiteral("\U0001F600\u00a0\U0001F600")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmed(QStringView(c.input)), c.expected) << c.input.toStdString();
        EXPECT_EQ(trimmed(c.input), c.expected) << c.input.toStdString();
    }
}

TEST(Trimming, WhiteSpaceSetIsExact)
{
    const char32_t whiteSpace[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001,
                                   0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                   0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
    int count = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const bool expected = std::find(std::begin(whiteSpace), std::end(whiteSpace), c) != std::end(whiteSpace);
        EXPECT_EQ(isTrimmedWhiteSpace(c), expected) << std::hex << unsigned(c);
        count += isTrimmedWhiteSpace(c);
    }
    // The loop alone would still pass with a value listed twice in the table. Comparing the 26
    // entries with the number of accepted code points rules that out.
    EXPECT_EQ(count, int(std::size(whiteSpace)));
}

TEST(Trimming, LoneSurrogatesAreKept)
{
    // The space keeps the high half 0xD800 and the low half 0xDC00 apart; side by side they would
    // be one valid pair, U+10000.
    const QString text = QString(QChar(0xD800)) + QStringLiteral(" ") + QString(QChar(0xDC00));
    EXPECT_EQ(trimmed(text), text);
}
