/*
 * Pins down how a list of messages is cut into day sections and how an instant becomes a day
 * number such as 20240301 in a given time zone.
 */
#include "ChatCompanions/ChatDays.h"

#include "RulesTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::rules;

TEST(ChatDays, KeyFollowsTheGivenZoneAroundMidnight)
{
    // At UTC+3 this is 02:30 on 2 March, so the key moves on a day. In the last check 00:30 less
    // one hour falls back to 29 February, as 2024 is a leap year.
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
    // The instant just before the epoch belongs to the last day of 1969. Division that rounds
    // toward zero would put it in 1 January 1970.
    EXPECT_EQ(ChatDays::dayKey(Date{-1}, QTimeZone::utc()), 19691231);
    EXPECT_EQ(ChatDays::dayKey(utc(1900, 1, 1, 12), QTimeZone::utc()), 19000101);
}

TEST(ChatDays, NoMessagesNoSections)
{
    EXPECT_TRUE(ChatDays::sections({}, QTimeZone::utc()).empty());
}

TEST(ChatDays, OneMessageOneSection)
{
    const auto sections = ChatDays::sections({message("a", utc(2024, 5, 9, 8))}, QTimeZone::utc());
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0], (ChatDaySection{{20240509, 0}, utc(2024, 5, 9, 8), {"a"}}));
}

TEST(ChatDays, ADayTheListReturnsToGetsASecondSection)
{
    // The days run 1, 1, 2, 1: a section ends when the day changes, and nothing is sorted or
    // merged. The second number of the id counts earlier sections of that day, which keeps the two
    // for 1 May distinct. Each section carries the date of its first message.
    const std::vector<ChatMessage> list{
        message("a", utc(2024, 5, 1, 9)), message("b", utc(2024, 5, 1, 18)),
        message("c", utc(2024, 5, 2, 7)), message("d", utc(2024, 5, 1, 20))};
    const auto sections = ChatDays::sections(list, QTimeZone::utc());
    const std::vector<ChatDaySection> expected{
        {{20240501, 0}, utc(2024, 5, 1, 9), {"a", "b"}},
        {{20240502, 0}, utc(2024, 5, 2, 7), {"c"}},
        {{20240501, 1}, utc(2024, 5, 1, 20), {"d"}},
    };
    EXPECT_EQ(sections, expected);
}

TEST(ChatDays, DayCheck)
{
    // An empty day is none, although picked equals total there as it does for all.
    struct Case { qint64 total, picked; ChatDayCheck expected; };
    for (const Case& c : {Case{0, 0, ChatDayCheck::none}, Case{5, 0, ChatDayCheck::none},
                          Case{5, 5, ChatDayCheck::all}, Case{5, 2, ChatDayCheck::some},
                          Case{1, 1, ChatDayCheck::all}})
        EXPECT_EQ(chatDayCheck(c.total, c.picked), c.expected) << c.total << " " << c.picked;
}
