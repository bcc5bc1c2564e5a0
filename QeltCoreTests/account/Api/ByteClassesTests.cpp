/*
 * Runs one table of UTF-8 texts through three character-class predicates and checks each answer
 * separately, so a row shows how they differ on the same text.
 */
#include "Api/ByteClasses.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

using namespace qelt;

TEST(ByteClassesTest, Table)
{
    struct Case {
        const char* text; // UTF-8
        bool nonPrintable, nonDigit, nonVisible;
    };
    // A space is printable but not visible, so "a b" sets the last two flags and leaves the first
    // clear.
    const Case cases[]{
        {"", false, false, false},
        {"123", false, false, false},
        {"12a", false, true, false},
        {"a b", false, true, true},
        {"~!", false, true, false},
        {"tab\there", true, true, true},
        {"\x7f", true, true, true},
        {"дом", true, true, true},
        {"é1", true, true, true},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(hasNonPrintableASCII(text), c.nonPrintable) << c.text;
        EXPECT_EQ(hasNonDigitASCII(text), c.nonDigit) << c.text;
        EXPECT_EQ(hasNonVisibleASCII(text), c.nonVisible) << c.text;
    }
}
