/*
 * Checks how instants become calendar days in a time zone and how a message list is cut into day
 * sections. A day key is the local date written as the number yyyymmdd. ChatDays::dayKey serves as
 * the reference for ChatDayKeys, which answers for many dates in turn and must agree with it in
 * any order. Sections follow the list rather than the calendar, so a day can appear twice.
 */
#include "ChatCompanions/ChatDays.h"

#include "RulesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace qelt;
using namespace qelt::rules;

TEST(ChatDays, KeyFollowsTheGivenZoneAroundMidnight)
{
    // At UTC+3 this instant is 02:30 on 2 March. The last case goes the other way: 00:30 UTC at
    // UTC-1 is 23:30 on 29 February, as 2024 is a leap year.
    const Date lateEvening = utc(2024, 3, 1, 23, 30);
    EXPECT_EQ(ChatDays::dayKey(lateEvening, QTimeZone::utc()), 20240301);
    EXPECT_EQ(ChatDays::dayKey(lateEvening, QTimeZone(3 * 3600)), 20240302);
    EXPECT_EQ(ChatDays::dayKey(utc(2024, 3, 1, 0, 30), QTimeZone(-3600)), 20240229);
}

TEST(ChatDays, KeyUsesTheOffsetInForceAtTheInstant)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    // 22:30 UTC is 23:30 in winter (UTC+1) but 00:30 of the next day in summer (UTC+2).
    EXPECT_EQ(ChatDays::dayKey(utc(2024, 1, 15, 22, 30), berlin), 20240115);
    EXPECT_EQ(ChatDays::dayKey(utc(2024, 7, 15, 22, 30), berlin), 20240716);
}

TEST(ChatDays, KeyBeforeNineteenSeventyRoundsTowardThePast)
{
    // One microsecond before 1970 still belongs to 31 December 1969; a division that rounds toward
    // zero would put it on 1 January.
    EXPECT_EQ(ChatDays::dayKey(Date{-1}, QTimeZone::utc()), 19691231);
    EXPECT_EQ(ChatDays::dayKey(utc(1900, 1, 1, 12), QTimeZone::utc()), 19000101);
}

// Many dates' keys taken in one pass, in any order, are each date's own: around every
// offset change of zones that change at midnight, skip a whole day, move by half an
// hour or sit at a quarter hour, and around midnights of fixed zones.
TEST(ChatDays, KeysOfManyDatesAreEachDatesOwnAcrossMidnightsAndOffsetChanges)
{
    constexpr qint64 minute = 60'000'000;
    const auto at = [](int year) { return QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC); };
    struct Case { QTimeZone zone; std::vector<Date> around; };
    std::vector<Case> cases;
    for (const char* id : {"Europe/Berlin", "America/Santiago", "America/Havana", "Pacific/Apia",
                           "Australia/Lord_Howe", "Asia/Kathmandu", "Europe/Moscow"}) {
        Case c{zone(id), {}};
        for (const auto& [from, to] : {std::pair(2010, 2013), std::pair(2024, 2025)})
            for (const QTimeZone::OffsetData& change : c.zone.transitions(at(from), at(to)))
                c.around.push_back(Date{change.atUtc.toMSecsSinceEpoch() * 1000});
        cases.push_back(std::move(c));
    }
    // Index 3 is Pacific/Apia, so the order of the names above matters. The check stops the test
    // when the time zone data lists too few changes, as the loops below would then have little to
    // compare.
    ASSERT_GE(cases[3].around.size(), 5u) << "no offset changes listed for Pacific/Apia";
    for (const QTimeZone& fixed : {QTimeZone::utc(), QTimeZone(3 * 3600), QTimeZone(-(3 * 3600 + 1800))})
        cases.push_back({fixed, {utc(2024, 3, 1), utc(1969, 12, 31, 23, 59, 59)}});

    // A fixed seed keeps the shuffled order the same from run to run, so a failure can be
    // repeated.
    std::mt19937 shuffle(55);
    for (const Case& c : cases) {
        std::vector<Date> dates;
        // 144 steps of a quarter hour cover 36 hours on each side, so the midnights before and
        // after the change are both included.
        for (const Date around : c.around)
            for (qint64 step = -36 * 4; step <= 36 * 4; ++step)
                for (const qint64 nudge : {-1, 0, 1}) {
                    // Every quarter hour, a microsecond either side, and between them.
                    dates.push_back(Date{around.microsecondsSinceEpoch + step * 15 * minute + nudge});
                    dates.push_back(Date{around.microsecondsSinceEpoch + step * 15 * minute + 7 * minute + nudge * 13'000'000});
                }
        std::vector<std::vector<Date>> orders{dates, dates, dates};
        std::reverse(orders[1].begin(), orders[1].end());
        std::shuffle(orders[2].begin(), orders[2].end(), shuffle);
        for (const std::vector<Date>& order : orders) {
            // One object serves a whole order, so anything it remembers from one date must not
            // spoil the key of the next, whether time runs forward, backward or at random.
            ChatDayKeys keys(c.zone);
            int wrong = 0;
            for (const Date date : order)
                if (keys.key(date) != ChatDays::dayKey(date, c.zone) && ++wrong <= 3)
                    ADD_FAILURE() << c.zone.id().constData() << " at " << date.microsecondsSinceEpoch;
        }
    }
}

TEST(ChatDays, NoMessagesNoSections)
{
    EXPECT_TRUE(ChatDays::sections({}, QTimeZone::utc()).empty());
}

TEST(ChatDays, OneMessageOneSection)
{
    const auto sections = ChatDays::sections(std::vector<ChatMessage>{message("a", utc(2024, 5, 9, 8))}, QTimeZone::utc());
    ASSERT_EQ(sections.size(), 1u);
    // A section holds its day key with a repeat number, the date of its first message, and the
    // message ids.
    EXPECT_EQ(sections[0], (ChatDaySection{{20240509, 0}, utc(2024, 5, 9, 8), {"a"}}));
}

TEST(ChatDays, ADayTheListReturnsToGetsASecondSection)
{
    const std::vector<ChatMessage> list{
        message("a", utc(2024, 5, 1, 9)), message("b", utc(2024, 5, 1, 18)),
        message("c", utc(2024, 5, 2, 7)), message("d", utc(2024, 5, 1, 20))};
    const auto sections = ChatDays::sections(list, QTimeZone::utc());
    // Message d is back on 1 May after c, and it does not join the first section. The repeat
    // number 1 keeps the two keys for that day distinct, and the ids stay in list order.
    const std::vector<ChatDaySection> expected{
        {{20240501, 0}, utc(2024, 5, 1, 9), {"a", "b"}},
        {{20240502, 0}, utc(2024, 5, 2, 7), {"c"}},
        {{20240501, 1}, utc(2024, 5, 1, 20), {"d"}},
    };
    EXPECT_EQ(sections, expected);
}

TEST(ChatDays, DayCheck)
{
    struct Case { qint64 total, picked; ChatDayCheck expected; };
    // An empty day gives none although picked equals total, so the zero case must be decided
    // before the two are compared.
    for (const Case& c : {Case{0, 0, ChatDayCheck::none}, Case{5, 0, ChatDayCheck::none},
                          Case{5, 5, ChatDayCheck::all}, Case{5, 2, ChatDayCheck::some},
                          Case{1, 1, ChatDayCheck::all}})
        EXPECT_EQ(chatDayCheck(c.total, c.picked), c.expected) << c.total << " " << c.picked;
}
