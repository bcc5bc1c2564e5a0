// The sound choice's texts and the snapshot's rule, read from the copy alone.

#include "MessageSounds/MessageSoundSnapshot.h"

#include <gtest/gtest.h>

using namespace qelt;
using Snapshot = MessageSoundSnapshot;

namespace {

// The first tests pin the tables that tie each sound choice to its title, its sound name and its
// saved text. The others work on the snapshot, a set of static functions over a UserDefaults store
// passed by pointer: write and writeCall fill it, while choice, callActive and allows answer from
// the store and a given moment. Stores are in memory and made afresh, so no test sees another's
// values.
constexpr qint64 second = 1'000'000;
const Date t0 = Date::fromMicroseconds(1'800'000'000 * second);

Date at(double seconds) { return Date::fromMicroseconds(t0.microsecondsSinceEpoch + qint64(seconds * second)); }

} // namespace

TEST(MessageSoundChoice, TitlesAndSoundNames)
{
    struct Row {
        MessageSoundChoice choice;
        const char* title;
        // Empty for the silent choice, which has no sound name.
        std::optional<QString> sound;
    };
    const std::vector<Row> rows{
        {MessageSoundChoice::system, "Системный по умолчанию", QStringLiteral("default")},
        {MessageSoundChoice::silent, "Без звука", std::nullopt},
        {MessageSoundChoice::vamoReceived, "VAMO — Входящее", QStringLiteral("msg_received.caf")},
        {MessageSoundChoice::vamoBell, "VAMO — Колокольчик", QStringLiteral("vamo_bell_103.wav")},
        {MessageSoundChoice::vamoPulse, "VAMO — Импульс", QStringLiteral("vamo_pulse_103.wav")},
        {MessageSoundChoice::vamoDrops, "VAMO — Капли", QStringLiteral("vamo_drops_103.wav")},
    };
    // The loop indexes both lists, so their sizes must agree first; a choice added without a row
    // here fails at this line.
    ASSERT_EQ(rows.size(), allCases<MessageSoundChoice>.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(allCases<MessageSoundChoice>[i], rows[i].choice);
        EXPECT_EQ(title(rows[i].choice), QString::fromUtf8(rows[i].title));
        EXPECT_EQ(soundName(rows[i].choice), rows[i].sound);
    }
}

TEST(MessageSoundChoice, SavedTextsReadExactlyOrAsTheSystemSound)
{
    EXPECT_EQ(messageSoundFromSaved(std::nullopt), MessageSoundChoice::system);
    EXPECT_EQ(messageSoundFromSaved(QStringLiteral("vamo_bell_103.wav")), MessageSoundChoice::vamoBell);
    // Matching is case-sensitive, and unknown text falls back to the system sound instead of
    // failing.
    EXPECT_EQ(messageSoundFromSaved(QStringLiteral("VAMO_BELL_103.wav")), MessageSoundChoice::system);
    EXPECT_EQ(messageSoundFromSaved(QStringLiteral("")), MessageSoundChoice::system);
    EXPECT_EQ(fromRawValue<MessageSoundChoice>(u"default"), MessageSoundChoice::system);
    // The saved text of the system choice is "default", not its name in the code. The strict
    // reader returns nothing where messageSoundFromSaved would fall back.
    EXPECT_EQ(fromRawValue<MessageSoundChoice>(u"system"), std::nullopt);
}

TEST(MessageSoundSnapshot, TheInCallLeaseCountsOnlyWithinAMinuteAhead)
{
    struct Row {
        double leaseEndAhead;
        bool inCall;
    };
    // Lease ends relative to the moment asked about; a clock set back makes the end
    // lie far ahead, which must not keep the mark alive.
    const std::vector<Row> rows{{60, true}, {30, true}, {60.5, false}, {0, false}, {-1, false}, {3600, false}};
    for (const Row& row : rows) {
        UserDefaults defaults(UserDefaults::inMemory);
        // writeCall sets the lease to end 60 s after the moment it is given, so writing 60 s
        // earlier puts the end where the row wants it. For 60.5 the write happens at 0.5 s and the
        // end lies 60.5 s ahead, just too far; an end at exactly 0 has already run out.
        Snapshot::writeCall(&defaults, true, at(row.leaseEndAhead - 60));
        EXPECT_EQ(Snapshot::callActive(&defaults, at(0)), row.inCall) << row.leaseEndAhead;
        // Nothing else is written to this store, so the call mark alone decides whether a sound is
        // allowed.
        EXPECT_EQ(Snapshot::allows(&defaults, QStringLiteral("c"), at(0)), !row.inCall) << row.leaseEndAhead;
    }

    UserDefaults defaults(UserDefaults::inMemory);
    Snapshot::writeCall(&defaults, true, at(0));
    Snapshot::writeCall(&defaults, false, at(0));
    // Ending a call stores a zero lease end and a false mark instead of removing the two keys.
    EXPECT_EQ(defaults.object(Snapshot::callUntilKey), UserDefaults::Value(qint64(0)));
    EXPECT_EQ(defaults.object(Snapshot::callKey), UserDefaults::Value(false));
    EXPECT_FALSE(Snapshot::callActive(&defaults, at(-30)));
}

TEST(MessageSoundSnapshot, WriteThenAllow)
{
    UserDefaults defaults(UserDefaults::inMemory);
    EXPECT_TRUE(Snapshot::allows(&defaults, QStringLiteral("a"), at(0))); // enabled never written

    Snapshot::write(&defaults, MessageSoundChoice::silent, QStringLiteral("u1"), true,
                    {QStringLiteral("muted"), QStringLiteral("other")});
    EXPECT_EQ(Snapshot::choice(&defaults), MessageSoundChoice::silent);
    EXPECT_EQ(defaults.string(Snapshot::ownerKey), QStringLiteral("u1"));
    EXPECT_FALSE(Snapshot::allows(&defaults, QStringLiteral("muted"), at(0)));
    // Ids are compared exactly; with a trailing space it is a different chat and not muted.
    EXPECT_TRUE(Snapshot::allows(&defaults, QStringLiteral("muted "), at(0)));
    // The stored choice is the callers' business.
    EXPECT_TRUE(Snapshot::allows(&defaults, QStringLiteral("a"), at(0)));

    Snapshot::write(&defaults, MessageSoundChoice::vamoBell, std::nullopt, false, {});
    // Writing without an owner removes the "u1" stored before, so the old account does not linger.
    EXPECT_FALSE(defaults.object(Snapshot::ownerKey).has_value());
    EXPECT_FALSE(Snapshot::allows(&defaults, QStringLiteral("a"), at(0)));

    // A muted list that is not all texts reads as none.
    defaults.set(Snapshot::enabledKey, true);
    // The list does hold "a", but the number beside it voids the whole list. Sounds were switched
    // on again just above because the disabled flag would have refused "a" by itself.
    defaults.set(Snapshot::mutedKey, UserDefaults::Value(QVariantList{QStringLiteral("a"), qint64(3)}));
    EXPECT_TRUE(Snapshot::allows(&defaults, QStringLiteral("a"), at(0)));
    // An unknown stored choice reads as the system sound.
    defaults.set(Snapshot::choiceKey, QStringLiteral("nonsense"));
    EXPECT_EQ(Snapshot::choice(&defaults), MessageSoundChoice::system);
}

TEST(MessageSoundSnapshot, AnAbsentStoreAnswersTheDefaults)
{
    // Both writers accept a null store and do nothing, so the silent choice, the disabled flag and
    // the muted "a" leave no trace in the answers below.
    Snapshot::writeCall(nullptr, true, at(0));
    Snapshot::write(nullptr, MessageSoundChoice::silent, QStringLiteral("u"), false, {QStringLiteral("a")});
    EXPECT_TRUE(Snapshot::allows(nullptr, QStringLiteral("a"), at(0)));
    EXPECT_FALSE(Snapshot::callActive(nullptr, at(0)));
    EXPECT_EQ(Snapshot::choice(nullptr), MessageSoundChoice::system);
}
