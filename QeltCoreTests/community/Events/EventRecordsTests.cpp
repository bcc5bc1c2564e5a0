// The event records read leniently, with their texts; the draft, the calendar days and the
// upcoming counts in fixed zones.

#include "Events/CommunityFixture.h"

#include "Dates/DartDateTime.h"
#include "Events/EventDraft.h"
#include "Events/FamilyEvent.h"

namespace qelt::test {
namespace {

// Handed to the readers as their clock, so every fallback to the current time gives this known
// value.
const Date now = Date::fromMilliseconds(1'767'225'600'000); // 2026-01-01 00:00 UTC

Date utc(int y, int m, int d, int h, int min)
{
    return DartDateTime::utc(y, m, d, h, min)->date();
}

TEST(FamilyEventTest, ReadsOnlyObjectsWithAnId)
{
    // Both readers must refuse each of these: an id that is empty, null, missing or an object, and
    // input that is no object at all, such as an array or a bare number.
    const char* unreadable[] = {R"({"id": ""})", R"({"id": null})", "{}", "[]", R"({"id": {}})", "42"};
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(FamilyEvent::fromJSON(json(text), now));
        EXPECT_FALSE(EventDetails::fromJSON(json(text), now));
    }
    // A numeric id is accepted and kept as text, so 42 becomes "42". Nothing else is required: the
    // title falls back to empty, the start to the clock passed in, and the count to 0.
    const auto bare = FamilyEvent::fromJSON(json(R"({"id": 42})"), now);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->id, "42");
    EXPECT_EQ(bare->title, "");
    EXPECT_EQ(bare->startsAt, now);
    EXPECT_EQ(bare->participantsCount, 0);
    // A missing approvedAt does not mean pending. Only an explicit null does, as the first row of
    // the next test shows, so the reader has to tell the two apart.
    EXPECT_FALSE(bare->isPendingModeration);
}

TEST(FamilyEventTest, MembersFallBackByTheirOwnRules)
{
    struct Case {
        const char* json;
        std::function<void(const FamilyEvent&)> check;
    };
    // Each row breaks or varies one member and checks only what depends on it. A count reads from
    // text ("12" gives 12), is cut rather than rounded (2.9 gives 2), and is 0 when _count is no
    // object. An answer must match in case, so "GOING" is no choice.
    const Case cases[] = {
        {R"({"id": "e", "approvedAt": null})", [](const FamilyEvent& e) { EXPECT_TRUE(e.isPendingModeration); }},
        {R"({"id": "e", "approvedAt": "2026-01-01T00:00:00Z"})",
         [](const FamilyEvent& e) { EXPECT_FALSE(e.isPendingModeration); }},
        {R"({"id": "e", "familyId": 7, "family": {"id": "f", "name": "Петровы"}})",
         [](const FamilyEvent& e) {
             // The event's own familyId wins over the nested id "f", while the name still comes
             // from the nested record. With no familyId, the next row takes the nested id instead.
             EXPECT_EQ(e.familyId, std::optional<QString>("7"));
             EXPECT_EQ(e.familyName, std::optional<QString>("Петровы"));
         }},
        {R"({"id": "e", "family": {"id": "f"}})",
         [](const FamilyEvent& e) { EXPECT_EQ(e.familyId, std::optional<QString>("f")); }},
        {R"({"id": "e", "_count": {"participants": "12"}})",
         [](const FamilyEvent& e) { EXPECT_EQ(e.participantsCount, 12); }},
        {R"({"id": "e", "_count": {"participants": 2.9}})",
         [](const FamilyEvent& e) { EXPECT_EQ(e.participantsCount, 2); }},
        {R"({"id": "e", "_count": 5})", [](const FamilyEvent& e) { EXPECT_EQ(e.participantsCount, 0); }},
        {R"({"id": "e", "startsAt": "завтра", "endsAt": "потом"})",
         [](const FamilyEvent& e) {
             // The two times fall back differently: an unreadable start becomes the clock, an
             // unreadable end stays empty.
             EXPECT_EQ(e.startsAt, now);
             EXPECT_FALSE(e.endsAt);
         }},
        {R"({"id": "e", "myRsvp": "GOING"})", [](const FamilyEvent& e) { EXPECT_FALSE(e.myChoice()); }},
        {R"({"id": "e", "myRsvp": "maybe"})",
         [](const FamilyEvent& e) { EXPECT_EQ(e.myChoice(), std::optional(EventRSVP::maybe)); }},
        {R"({"id": "e", "startsAt": "2026-03-05T18:30:00Z", "location": ""})",
         [](const FamilyEvent& e) { EXPECT_EQ(e.timeAndPlaceText(QTimeZone::utc()), "18:30 · "); }},
        {R"({"id": "e", "startsAt": "2026-03-05T18:30:00Z"})",
         [](const FamilyEvent& e) {
             // Without a location the separator goes too. The row above has an empty but present
             // location and keeps it, giving "18:30 · ".
             EXPECT_EQ(e.timeAndPlaceText(QTimeZone::utc()), "18:30");
             EXPECT_EQ(e.dayText(QTimeZone::utc()), "05");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto event = FamilyEvent::fromJSON(json(c.json), now);
        ASSERT_TRUE(event);
        c.check(*event);
    }
}

TEST(EventDetailsTest, ParticipantsGroupByAnswerAndAllCount)
{
    // The second entry is a bare 5 and the third has no name; neither is dropped. The last one
    // carries an answer that belongs to no group.
    const auto details = EventDetails::fromJSON(
        json(R"({"id": "e", "participants": [{"name": "Анна", "rsvp": "maybe"}, 5, {"rsvp": "going"},
                                              {"name": "Олег", "rsvp": "later"}]})"),
        now);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->creatorName, "Участник");
    ASSERT_EQ(details->participants.size(), 4);
    // This is the bare 5: a participant that is no object gets the default name and counts as
    // going.
    EXPECT_EQ(details->participants[1], (EventParticipantInfo{"Участник", "going"}));
    EXPECT_EQ(details->participants[3], (EventParticipantInfo{"Олег", "later"}));
    const auto groups = details->groups();
    // Only answers somebody gave form a group, in the order going, maybe. Going holds the bare 5
    // and the nameless entry, maybe holds Анна, and "later" appears in neither.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].rsvp, EventRSVP::going);
    EXPECT_EQ(groups[0].people.size(), 2);
    EXPECT_EQ(groups[1].rsvp, EventRSVP::maybe);
    // The header counts all participants, so it says 4 although the groups hold 2 + 1 = 3 people.
    EXPECT_EQ(details->answersHeader(), "Ответы участников (4)");
    EXPECT_EQ(EventDetails::groupHeader(EventRSVP::declined, 0), "Не смогут · 0");
    EXPECT_FALSE(details->endsText(QTimeZone::utc()));
    EXPECT_FALSE(details->createdText(QTimeZone::utc()));
}

TEST(EventDraftTest, ValidatesAndBuildsItsBody)
{
    EventDraft draft = EventDraft::make(std::nullopt, std::nullopt, now);
    // A new draft starts 24 hours after the clock: 86,400,000,000 microseconds.
    EXPECT_EQ(draft.startsAt.microsecondsSinceEpoch - now.microsecondsSinceEpoch, qint64(86'400'000'000));
    EXPECT_FALSE(draft.isValid());
    // A line break and a no-break space count as blank too, so this title is as invalid as an
    // empty one.
    draft.title = QStringLiteral(" \n\u00a0");
    EXPECT_EQ(draft.titleError(), std::optional<QString>("Укажите название"));
    draft.title = QStringLiteral("  Пикник ");
    draft.description = QStringLiteral("   ");
    const QTimeZone moscow("Europe/Moscow");
    // The first argument gives only the day; hour and minute are read in the zone. Moscow is three
    // hours ahead of UTC, so 14:30 there is the 11:30Z expected in the body.
    draft.startsAt = EventDraft::combine(utc(2026, 6, 10, 0, 0), 14, 30, moscow);
    EXPECT_TRUE(draft.isValid());
    // The title goes out trimmed, and the blank description and unset family are left out of the
    // body altogether.
    EXPECT_EQ(draft.body(), json(R"({"title": "Пикник", "startsAt": "2026-06-10T11:30:00.000Z"})"));
    // An empty family id that is set differs from no family: it is sent as "", where the unset one
    // above was omitted.
    draft.familyId = QString();
    draft.location = QStringLiteral(" Парк ");
    EXPECT_EQ(draft.body(),
              json(R"({"title": "Пикник", "startsAt": "2026-06-10T11:30:00.000Z", "location": "Парк", "familyId": ""})"));
}

TEST(EventDraftTest, CombinesDayAndTimeAcrossGapsAndMidnight)
{
    const QTimeZone berlin("Europe/Berlin");
    // 02:30 does not exist on 29 March 2026 in Berlin; the local-time rule settles it.
    const Date gap = EventDraft::combine(utc(2026, 3, 29, 10, 0), 2, 30, berlin);
    // The expected instant comes from the same local-time rule, so the test requires agreement
    // with that rule instead of fixing an hour of its own.
    EXPECT_EQ(gap, DartDateTime::local(2026, 3, 29, 2, 30, 0, 0, 0, berlin)->date());
    // Hour 24 rolls over to midnight of the next day, and the 09:00 carried by the day argument
    // has no effect.
    EXPECT_EQ(EventDraft::combine(utc(2026, 6, 10, 9, 0), 24, 0, QTimeZone::utc()), utc(2026, 6, 11, 0, 0));
    const auto range = EventDraft::pickerRange(now);
    // The range ends exactly 3650 days ahead, which is not ten calendar years: from 2026-01-01
    // those would take 3652 days because of two leap days.
    EXPECT_EQ(range.second.microsecondsSinceEpoch - now.microsecondsSinceEpoch, qint64(3650) * 86'400'000'000);
}

TEST(EventsCalendarTest, PlacesEventsOnTheirLocalDay)
{
    const QTimeZone moscow("Europe/Moscow");
    auto event = [](const char* id, Date start) {
        FamilyEvent e;
        e.id = QString::fromLatin1(id);
        e.startsAt = start;
        return e;
    };
    // 23:30 and 00:30 Moscow time, and one earlier that day.
    const QList<FamilyEvent> events{event("late", utc(2026, 3, 5, 20, 30)), event("next", utc(2026, 3, 5, 21, 30)),
                                    event("early", utc(2026, 3, 5, 6, 0))};
    const auto day = CalendarMonth::Day::fromYearMonthDay(2026, 3, 5);
    // 20:30 UTC is 23:30 in Moscow and still 5 March, but 21:30 UTC is 00:30 on 6 March, so "next"
    // falls out although its UTC day is the 5th.
    const auto on = EventsCalendar::eventsOn(day, events, moscow);
    ASSERT_EQ(on.size(), 2);
    // The result is ordered by start: "early" comes first though it is last in the input.
    EXPECT_EQ(on[0].id, "early");
    EXPECT_EQ(on[1].id, "late");
    EXPECT_TRUE(EventsCalendar::eventsOn(day.adding(5), events, moscow).isEmpty());
    EXPECT_EQ(EventsCalendar::countsByDay(events, moscow).at(day), 2);
    // A count of zero is left out of the header instead of being shown as "· 0".
    EXPECT_EQ(EventsCalendar::dayHeader(day, 0), "5 марта, четверг");
    EXPECT_EQ(EventsCalendar::dayHeader(day, 3), "5 марта, четверг · 3");
}

TEST(EventDayCountsTest, CountsTodayTomorrowTheDayAfterAndTheWindow)
{
    // Each event starts one hour after midnight UTC of its day, so it lies inside that day and not
    // on its edge. The 64-bit factor matters, since a day in microseconds does not fit in 32 bits.
    auto at = [](int daysAhead) {
        FamilyEvent e;
        e.id = QString::number(daysAhead);
        e.startsAt = Date{now.microsecondsSinceEpoch + daysAhead * qint64(86'400'000'000) + 3'600'000'000};
        return e;
    };
    const QList<FamilyEvent> events{at(-1), at(0), at(0), at(1), at(2), at(6), at(7)};
    // Two events today, one tomorrow, one the day after. The seven-day window covers offsets 0 to
    // 6, so it counts 0, 0, 1, 2 and 6, which makes 5; yesterday's event and the one at offset 7
    // stay out.
    EXPECT_EQ(EventDayCounts::compute(events, 7, now, QTimeZone::utc()), (EventDayCounts{2, 1, 1, 5}));
    EXPECT_EQ(EventDayCounts::compute(events, 0, now, QTimeZone::utc()).window, 0);
}

} // namespace
} // namespace qelt::test
