// One sound per message, never two within 0.7 s, and a day's memory either way.

#include "MessageSounds/MessageSoundLedger.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

constexpr qint64 second = 1'000'000;
const Date t0 = Date::fromMicroseconds(1'800'000'000 * second);

Date at(double seconds)
{
    return Date::fromMicroseconds(t0.microsecondsSinceEpoch + qint64(seconds * second));
}

} // namespace

TEST(MessageSoundLedger, ClaimsInOrder)
{
    struct Step {
        const char* message;
        const char* delivery;
        double at;
        bool allowed;
        bool sounds;
    };
    const std::vector<Step> steps{
        {"a", "socket", 0, true, true},
        {"b", "socket", 0.5, true, false}, // 0.5 s after the last sound
        {"c", "socket", 0.7, true, true},  // 0.7 s after it
        {"a", "notice", 5, true, false},   // the same message by another path
        {"d", "socket", 10, false, false},
        {"d", "socket", 20, true, false}, // decided once, silent
        {"e", "socket", 3, true, true},   // the clock moved back
    };
    MessageSoundLedger ledger;
    for (const Step& step : steps) {
        EXPECT_EQ(ledger.claim(QString::fromUtf8(step.message), QString::fromUtf8(step.delivery), at(step.at),
                               step.allowed),
                  step.sounds)
            << step.message << " at " << step.at;
    }
    EXPECT_EQ(ledger.entries.value(QStringLiteral("a")).delivery, QStringLiteral("socket"));
    EXPECT_FALSE(ledger.entries.value(QStringLiteral("b")).audible);
    EXPECT_EQ(ledger.lastSound, at(3));
}

TEST(MessageSoundLedger, ForgetsAfterADay)
{
    MessageSoundLedger ledger;
    ASSERT_TRUE(ledger.claim(QStringLiteral("old"), QStringLiteral("d"), at(0), true));
    ASSERT_TRUE(ledger.claim(QStringLiteral("kept"), QStringLiteral("d"), at(1), true));
    EXPECT_TRUE(ledger.claim(QStringLiteral("old"), QStringLiteral("d"), at(86400), true));
    EXPECT_FALSE(ledger.claim(QStringLiteral("kept"), QStringLiteral("d"), at(86400.9), true));
}

TEST(MessageSoundLedger, KeepsTheNewestWithinTheLimit)
{
    MessageSoundLedger ledger;
    for (int i = 0; i < MessageSoundLedger::limit; ++i)
        ledger.claim(QString::number(i), QStringLiteral("d"), at(i), true);
    ledger.claim(QStringLiteral("new"), QStringLiteral("d"), at(3000), true);
    EXPECT_EQ(ledger.entries.size(), MessageSoundLedger::limit);
    EXPECT_FALSE(ledger.entries.contains(QStringLiteral("0")));
    EXPECT_TRUE(ledger.entries.contains(QStringLiteral("new")));
}

// Entries written while the clock ran ahead must not push out every new claim once
// it is set back: each message would then sound at every delivery.
TEST(MessageSoundLedger, AClockSetBackDoesNotMakeEveryDeliverySound)
{
    MessageSoundLedger ledger;
    const double ahead = 30 * 86400; // a month ahead
    for (int i = 0; i < MessageSoundLedger::limit; ++i)
        ledger.claim(QString::number(i), QStringLiteral("d"), at(ahead + i), true);
    ASSERT_TRUE(ledger.claim(QStringLiteral("m"), QStringLiteral("socket"), at(0), true));
    EXPECT_FALSE(ledger.claim(QStringLiteral("m"), QStringLiteral("notice"), at(1), true));
    EXPECT_FALSE(ledger.claim(QStringLiteral("m"), QStringLiteral("socket"), at(2), true));
}
