/*
 * Runs texts as a user might type them through a phone formatter and compares three results: the
 * text to show, the number as a plus and digits, and whether it is complete. Each table row
 * becomes one parameterised test with a shared body. The tables separate numbers read as Russian,
 * which get +7, from foreign ones that keep their own code and from texts with stray characters.
 * The last test feeds in very long texts, which only the display form cuts short.
 */
#include "Text/PhoneFormatter.h"

#include <gtest/gtest.h>

namespace qelt {

namespace {

struct Case {
    QString text;
    QString formatted;
    QString e164;
    // Follows the digits typed, not how full the result looks: "999 123 45 67" formats like a
    // whole number but has only ten digits, so it is false.
    bool complete;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.text.toStdString();
}

class PhoneFormatterCases : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(PhoneFormatterCases, FormatsConvertsAndCounts)
{
    const Case& c = GetParam();
    EXPECT_EQ(PhoneFormatter::format(c.text), c.formatted);
    EXPECT_EQ(PhoneFormatter::toE164(c.text), c.e164);
    EXPECT_EQ(PhoneFormatter::isComplete(c.text), c.complete);
}

// Nines outside ASCII. QChar::isDigit() accepts them, so a formatter relying on it would fail the
// rows that use these.
const QString arabicIndic = QStringLiteral("\u0669\u0669\u0669");
const QString fullWidth = QStringLiteral("\uFF19\uFF19\uFF19");
// The two halves of one surrogate pair; the row using them keeps them apart, so they never join
// into a character.
const QString loneHigh = QString(QChar(0xD83D));
const QString loneLow = QString(QChar(0xDE00));

// Eleven typed digits make these complete. A leading 7 or 8 gives way to +7 and the rest fall into
// groups of 3, 3, 2 and 2. Another first digit is kept: "1+212 555 01 00" has eleven digits, so
// all of them follow +7 when converted, while the display takes ten, 121 255 50 10, and drops the
// last 0.
INSTANTIATE_TEST_SUITE_P(
    Russian, PhoneFormatterCases,
    ::testing::Values(
        Case{QString(), QStringLiteral("+7"), QStringLiteral("+7"), false},
        Case{QStringLiteral("8 999 123 45 67"), QStringLiteral("+7 (999) 123-45-67"),
             QStringLiteral("+79991234567"), true},
        Case{QStringLiteral("+7 999 123-45-67"), QStringLiteral("+7 (999) 123-45-67"),
             QStringLiteral("+79991234567"), true},
        Case{QStringLiteral("7(999)123-45-67"), QStringLiteral("+7 (999) 123-45-67"),
             QStringLiteral("+79991234567"), true},
        Case{QStringLiteral("+7 (999) 123-45-67"), QStringLiteral("+7 (999) 123-45-67"),
             QStringLiteral("+79991234567"), true},
        Case{QStringLiteral("999 123 45 67"), QStringLiteral("+7 (999) 123-45-67"),
             QStringLiteral("+79991234567"), false},
        // Partial input gives the full form cut short.
        Case{QStringLiteral("8"), QStringLiteral("+7"), QStringLiteral("+7"), false},
        Case{QStringLiteral("8 9"), QStringLiteral("+7 (9"), QStringLiteral("+79"), false},
        Case{QStringLiteral("8 99"), QStringLiteral("+7 (99"), QStringLiteral("+799"), false},
        Case{QStringLiteral("8 999"), QStringLiteral("+7 (999)"), QStringLiteral("+7999"), false},
        Case{QStringLiteral("8 999 1"), QStringLiteral("+7 (999) 1"), QStringLiteral("+79991"), false},
        Case{QStringLiteral("8 999 123"), QStringLiteral("+7 (999) 123"),
             QStringLiteral("+7999123"), false},
        Case{QStringLiteral("8 999 123 4"), QStringLiteral("+7 (999) 123-4"),
             QStringLiteral("+79991234"), false},
        Case{QStringLiteral("8 999 123 45"), QStringLiteral("+7 (999) 123-45"),
             QStringLiteral("+799912345"), false},
        Case{QStringLiteral("8 999 123 45 6"), QStringLiteral("+7 (999) 123-45-6"),
             QStringLiteral("+7999123456"), false},
        // Twelve digits: shown with the first eleven, converted whole, not complete.
        Case{QStringLiteral("8 999 123 45 67 8"), QStringLiteral("+7 (999) 123-45-67"),
             QStringLiteral("+799912345678"), false},
        // A Russian number typed with "+8" or "+0": no country code begins so.
        Case{QStringLiteral("+8 999 123 45 67"), QStringLiteral("+7 (999) 123-45-67"),
             QStringLiteral("+79991234567"), true},
        Case{QStringLiteral("+0 999"), QStringLiteral("+7 (099) 9"), QStringLiteral("+70999"), false},
        // A plus after the first digit does not make a number international.
        Case{QStringLiteral("1+212 555 01 00"), QStringLiteral("+7 (121) 255-50-10"),
             QStringLiteral("+712125550100"), true}));

// The display of these has no grouping. The rows pin the length limits: +683 4002 has seven digits
// and is complete, +1 212 55 has six and is not. +44 1234 5678 9012 34 has sixteen, so it is shown
// with fifteen, converted whole and not complete.
INSTANTIATE_TEST_SUITE_P(
    Foreign, PhoneFormatterCases,
    ::testing::Values(
        // Kept as typed, never recast as some +7 subscriber's number.
        Case{QStringLiteral("+1 212 555 01 00"), QStringLiteral("+12125550100"),
             QStringLiteral("+12125550100"), true},
        Case{QStringLiteral("+44 20 7946 0958"), QStringLiteral("+442079460958"),
             QStringLiteral("+442079460958"), true},
        Case{QStringLiteral("+49 (30) 123456-78"), QStringLiteral("+493012345678"),
             QStringLiteral("+493012345678"), true},
        Case{QStringLiteral("  +86 138 0013 8000"), QStringLiteral("+8613800138000"),
             QStringLiteral("+8613800138000"), true},
        Case{QStringLiteral("Тел.: +375 29 123-45-67"), QStringLiteral("+375291234567"),
             QStringLiteral("+375291234567"), true},
        Case{QStringLiteral("+683 4002"), QStringLiteral("+6834002"), QStringLiteral("+6834002"), true},
        // Too short or too long for an international number.
        Case{QStringLiteral("+1 212"), QStringLiteral("+1212"), QStringLiteral("+1212"), false},
        Case{QStringLiteral("+1 212 55"), QStringLiteral("+121255"), QStringLiteral("+121255"), false},
        Case{QStringLiteral("+44 1234 5678 9012 34"), QStringLiteral("+441234567890123"),
             QStringLiteral("+4412345678901234"), false},
        // Typing "+8" on the way to "+86".
        Case{QStringLiteral("+8"), QStringLiteral("+8"), QStringLiteral("+8"), false}));

// With no ASCII digit in the text the result is a bare +7. A full-width plus does not count as a
// plus, so its row is read as a Russian number of eleven digits, unlike "+1 212 555 01 00" among
// the foreign ones.
INSTANTIATE_TEST_SUITE_P(
    BadInput, PhoneFormatterCases,
    ::testing::Values(
        Case{QStringLiteral("+"), QStringLiteral("+7"), QStringLiteral("+7"), false},
        Case{QStringLiteral("abc - () +"), QStringLiteral("+7"), QStringLiteral("+7"), false},
        // Digits of other scripts are not digits here.
        Case{arabicIndic, QStringLiteral("+7"), QStringLiteral("+7"), false},
        Case{fullWidth + QStringLiteral("8 999"), QStringLiteral("+7 (999)"),
             QStringLiteral("+7999"), false},
        Case{QStringLiteral("\uFF0B1 212 555 01 00"), QStringLiteral("+7 (121) 255-50-10"),
             QStringLiteral("+712125550100"), true},
        // Lone surrogates and other odd code units are dropped like any non-digit.
        Case{loneHigh + QStringLiteral(" 8 999 ") + loneLow + QStringLiteral(" 123 45 67 \U0001F600"),
             QStringLiteral("+7 (999) 123-45-67"), QStringLiteral("+79991234567"), true}));

TEST(PhoneFormatter, VeryLongTextsAreCutForDisplayButConvertedWhole)
{
    // The first 9 is neither 7 nor 8, so none is dropped: the display uses ten digits, the
    // conversion puts +7 before all 100000.
    const QString manyDigits = QString(100000, QLatin1Char('9'));
    EXPECT_EQ(PhoneFormatter::format(manyDigits), QStringLiteral("+7 (999) 999-99-99"));
    EXPECT_EQ(PhoneFormatter::toE164(manyDigits), QStringLiteral("+7") + manyDigits);
    EXPECT_FALSE(PhoneFormatter::isComplete(manyDigits));

    const QString foreign = QLatin1Char('+') + QString(100000, QLatin1Char('1'));
    EXPECT_EQ(PhoneFormatter::format(foreign), QLatin1Char('+') + QString(15, QLatin1Char('1')));
    EXPECT_EQ(PhoneFormatter::toE164(foreign), foreign);
    EXPECT_FALSE(PhoneFormatter::isComplete(foreign));

    const QString noise = QString(100000, QLatin1Char('x'));
    EXPECT_EQ(PhoneFormatter::format(noise), QStringLiteral("+7"));
    EXPECT_EQ(PhoneFormatter::toE164(noise), QStringLiteral("+7"));
    EXPECT_FALSE(PhoneFormatter::isComplete(noise));
}

} // namespace qelt
