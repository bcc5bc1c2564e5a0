/*
 * Pins the exact wording and number formats of the call texts. Most tests are tables of input and
 * expected text, so changed wording or rounding shows up as a failed row.
 */
#include "CallPorts/CallTexts.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qelt;

namespace {

// The literals hold Cyrillic as UTF-8 bytes, which must be decoded as such to compare equal.
QString t(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(CallTextsTests, BusyMessages)
{
    // The number of names picks the verb (none, one, several) and the flag picks the ending: true
    // advises trying later, false says the others are awaited. Names are neither trimmed nor
    // merged, hence the doubled spaces and the repeated name in the last row.
    const std::tuple<QList<QString>, bool, QString> cases[] = {
        {{}, true, t("Абонент занят. Попробуйте позвонить позже.")},
        {{}, false, t("Кто-то из приглашённых сейчас говорит по телефону.")},
        {{t("Анна")}, false, t("Анна сейчас говорит по телефону — ждём остальных.")},
        {{t("Анна")}, true, t("Анна сейчас говорит по телефону. Попробуйте позже.")},
        {{t("Анна"), t("Боря")}, false, t("Анна и Боря сейчас говорят по телефону — ждём остальных.")},
        {{t("Анна"), t("Боря"), t("Вера")}, true, t("Анна, Боря и Вера сейчас говорят по телефону. Попробуйте позже.")},
        {{t(" Анна "), t(" Анна ")}, true, t(" Анна  и  Анна  сейчас говорят по телефону. Попробуйте позже.")},
    };
    for (const auto& [names, all, expected] : cases)
        EXPECT_EQ(CallTexts::busy(names, all), expected) << expected.toStdString();
}

// Every name stands as it came, however many and however long.
TEST(CallTextsTests, BusyMessageKeepsEveryNameWhole)
{
    QList<QString> names;
    // Each name repeats its own letter, from а to л, so contains() cannot find one name inside
    // another.
    for (int i = 0; i < 12; ++i)
        names.append(QString(100, QChar(u'а' + i)));
    const QString text = CallTexts::busy(names, true);
    for (const QString& name : names)
        EXPECT_TRUE(text.contains(name));
    EXPECT_EQ(text.count(u'…'), 0);
    EXPECT_TRUE(text.endsWith(QStringLiteral(" и ") + names.back() + QStringLiteral(" сейчас говорят по телефону. Попробуйте позже.")));
}

TEST(CallTextsTests, Clock)
{
    // Fractions are cut, not rounded: 45296.7 becomes 12 h, 34 min, 56 s. Hours appear from 3600
    // on and are not padded, and a negative duration counts as zero.
    const std::pair<double, const char*> cases[] = {
        {59.9, "00:59"},  {3599, "59:59"},        {3600, "1:00:00"},     {-5, "00:00"},
        {0.5, "00:00"},   {0, "00:00"},           {61, "01:01"},         {45296.7, "12:34:56"},
        {360000, "100:00:00"},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(CallTexts::clock(seconds), t(expected)) << seconds;
}

// Durations that are not finite or lie past the integer range convert to no undefined value.
TEST(CallTextsTests, ClockOfUnrepresentableDurations)
{
    EXPECT_EQ(CallTexts::clock(std::numeric_limits<double>::quiet_NaN()), t("00:00"));
    EXPECT_EQ(CallTexts::clock(-std::numeric_limits<double>::infinity()), t("00:00"));
    // Too large a value is held at the 64-bit maximum, 9223372036854775807 s, which is
    // 2562047788015215 h, 30 min and 7 s.
    EXPECT_EQ(CallTexts::clock(std::numeric_limits<double>::infinity()), t("2562047788015215:30:07"));
    EXPECT_EQ(CallTexts::clock(1e300), t("2562047788015215:30:07"));
}

TEST(CallTextsTests, FixedTexts)
{
    EXPECT_EQ(CallTexts::deviceFailed(QString()), t("Не удалось включить микрофон/камеру: "));
    EXPECT_EQ(CallTexts::deviceFailed(t("занято")), t("Не удалось включить микрофон/камеру: занято"));
    EXPECT_TRUE(CallTexts::staleErrors().contains(CallTexts::connectionLost));
    EXPECT_TRUE(CallTexts::staleErrors().contains(CallTexts::notEstablished));
    EXPECT_FALSE(CallTexts::staleErrors().contains(CallTexts::noAnswer));
    // The size closes the set, so a further message cannot join it unnoticed.
    EXPECT_EQ(CallTexts::staleErrors().size(), 2);
}

} // namespace
