/*
 * Checks how a peer's presence is read, written, changed by events and turned into the status
 * line. Events are applied to the state known so far and yield a new state, or an empty optional
 * when they have nothing to say. Hidden and blocked override the rest: they suppress online and
 * the last-seen time, and an event can raise them but not clear them. The label is then worked out
 * from state, current time and time zone, with days taken from the calendar of that zone.
 */
#include "ChatsApi/PeerPresence.h"

#include "RulesTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::rules;

namespace qelt {
// GoogleTest finds this function through the namespace of its argument, so it has to stand in
// qelt. The block flag is added by hand because the JSON form leaves it out, and two states
// differing just there would otherwise print alike.
void PrintTo(const PeerPresence& p, std::ostream* os)
{
    *os << ChatPresence::json(p).encoded().toStdString() << " blockedByMe "
        << (p.blockedByMe ? (*p.blockedByMe ? "true" : "false") : "none");
}
} // namespace qelt

namespace {

const QString peer = QStringLiteral("p1");

PeerPresence presence(bool online, std::optional<Date> lastSeenAt = std::nullopt, bool hidden = false,
                      std::optional<bool> blockedByMe = std::nullopt, std::optional<QString> gender = std::nullopt)
{
    // The order differs from the helper's parameters: gender comes before blockedByMe in the
    // struct, but last in the argument list.
    return PeerPresence{online, lastSeenAt, hidden, std::move(gender), blockedByMe};
}

} // namespace

TEST(ChatPresence, ReadingAndWritingKeepTheWireForms)
{
    // Reading is lenient with flags, so the text 1 is true and the number 0 is false. Gender is
    // strict: Male with a capital is dropped, which is why the expected state has none.
    const auto read = ChatPresence::parse(json(R"({"online": "1", "gender": "Male", "blockedByMe": 0})"));
    EXPECT_EQ(read, presence(true, std::nullopt, false, false));
    // Null stays unknown and does not turn into false.
    EXPECT_EQ(ChatPresence::parse(json(R"({"blockedByMe": null})"))->blockedByMe, std::nullopt);

    // Missing values are written as explicit nulls, while the block flag is not written at all. A
    // round trip therefore loses it: true goes in and unknown comes back.
    const PeerPresence plain = presence(false, std::nullopt, true, true);
    const JSONValue written = ChatPresence::json(plain);
    EXPECT_TRUE(written[u"lastSeenAt"].isNull());
    EXPECT_TRUE(written[u"gender"].isNull());
    EXPECT_EQ(written.find(u"blockedByMe"), nullptr);
    EXPECT_EQ(written.object()->size(), 4u);
    EXPECT_EQ(ChatPresence::parse(written), presence(false, std::nullopt, true, std::nullopt));
}

TEST(ChatPresence, EventsForThePeer)
{
    const Date seen = utc(2024, 5, 1, 9, 5);
    const PeerPresence known = presence(false, seen, false, std::nullopt, u"female"_qs);
    struct Case {
        const char* name;
        const char* event;
        std::optional<PeerPresence> current;
        std::optional<PeerPresence> expected;
    };
    // An empty expected value means that the event changes nothing, either because it concerns
    // someone else or because it holds no usable field. The flags accept 1 or the text true, but
    // online must be a real Boolean. When hidden or blocked applies, online becomes false and the
    // last-seen time is removed, while gender is kept from the known state, and one sent in the
    // event is ignored.
    const Case cases[] = {
        {"another user", R"({"userId": "p2", "online": true})", known, std::nullopt},
        {"a user id that is no text", R"({"userId": 1, "online": true})", known, std::nullopt},
        {"no payload object", R"([{"userId": "p1"}])", known, std::nullopt},
        {"nothing but the user", R"({"userId": "p1"})", known, std::nullopt},
        {"hidden without online", R"({"userId": "p1", "hidden": true})", known,
         presence(false, std::nullopt, true, std::nullopt, u"female"_qs)},
        {"blocked without online, nothing known", R"({"userId": "p1", "blockedByMe": "true"})", std::nullopt,
         presence(false, std::nullopt, false, true)},
        {"online with a new last-seen time", R"({"userId": "p1", "online": true, "lastSeenAt": "2024-05-02T10:00:00Z"})",
         known, presence(true, utc(2024, 5, 2, 10), false, std::nullopt, u"female"_qs)},
        {"offline with an unreadable time keeps the old one", R"({"userId": "p1", "online": false, "lastSeenAt": "soon"})",
         presence(true, seen), presence(false, seen)},
        {"online that is no Boolean", R"({"userId": "p1", "online": 1})", known, std::nullopt},
        {"online but hidden already", R"({"userId": "p1", "online": true})", presence(false, seen, true),
         presence(false, std::nullopt, true)},
        {"online and blocked in one event", R"({"userId": "p1", "online": true, "blockedByMe": 1})", known,
         presence(false, std::nullopt, false, true, u"female"_qs)},
        {"gender in the event is ignored", R"({"userId": "p1", "online": true, "gender": "male"})", known,
         presence(true, seen, false, std::nullopt, u"female"_qs)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatPresence::apply(json(c.event), peer, c.current), c.expected) << c.name;
    // Without a peer to compare with, even a matching event is dropped.
    EXPECT_EQ(ChatPresence::apply(json(R"({"userId": "p1", "online": true})"), std::nullopt, known), std::nullopt);
}

TEST(ChatPresence, AnEventRaisesHiddenAndBlockedButNeverClearsThem)
{
    const Date seen = utc(2024, 5, 1, 9, 5);
    struct Case {
        const char* name;
        const char* event;
        PeerPresence current;
        std::optional<PeerPresence> expected;
    };
    // With online present a state comes back even when it equals the current one, as in the first
    // row. A lone false flag gives an empty optional instead. In the row with one flag raised, the
    // peer was online and blocked: hidden is added, the block stays despite the false, and online
    // and the time go.
    const Case cases[] = {
        {"a false hidden with online leaves the peer hidden", R"({"userId": "p1", "online": true, "hidden": false})",
         presence(false, std::nullopt, true), presence(false, std::nullopt, true)},
        {"a false block with a last-seen time leaves the peer blocked",
         R"({"userId": "p1", "online": false, "blockedByMe": false, "lastSeenAt": "2024-05-01T09:05:00Z"})",
         presence(false, std::nullopt, false, true), presence(false, std::nullopt, false, true)},
        {"a false hidden alone changes nothing", R"({"userId": "p1", "hidden": false})", presence(false, std::nullopt, true),
         std::nullopt},
        {"a false flag the peer did not have changes nothing", R"({"userId": "p1", "hidden": false})", presence(false, seen),
         std::nullopt},
        {"values that are not true leave the flags", R"({"userId": "p1", "online": true, "hidden": 0, "blockedByMe": "no"})",
         presence(false, std::nullopt, true, true), presence(false, std::nullopt, true, true)},
        {"one flag raised while the other is sent false", R"({"userId": "p1", "online": true, "hidden": true, "blockedByMe": false})",
         presence(true, seen, false, true), presence(false, std::nullopt, true, true)},
        {"a known unblock stays when the event says false", R"({"userId": "p1", "online": true, "blockedByMe": false})",
         presence(false, seen, false, false), presence(true, seen, false, false)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatPresence::apply(json(c.event), peer, c.current), c.expected) << c.name;
}

TEST(ChatPresence, Verb)
{
    EXPECT_EQ(ChatPresence::verb(u"male"_qs), u"был");
    EXPECT_EQ(ChatPresence::verb(u"female"_qs), u"была");
    // An unknown value gets the same neutral form as a missing one.
    EXPECT_EQ(ChatPresence::verb(u"other"_qs), u"был(а)");
    EXPECT_EQ(ChatPresence::verb(std::nullopt), u"был(а)");
}

TEST(ChatPresence, Label)
{
    const QTimeZone moscow = zone("Europe/Moscow"); // UTC+3
    const Date now = utc(2024, 3, 3, 21, 1);          // 00:01 on 4 March in Moscow
    const auto male = u"male"_qs;
    const auto female = u"female"_qs;
    struct Case {
        const char* name;
        std::optional<PeerPresence> presence;
        QTimeZone zone;
        std::optional<QString> expected;
    };
    // The rows follow the order of the decisions: blocked gives no label, hidden gives a vague one
    // even for a peer who is online, then comes online, then the last-seen time. For Moscow, 20:59
    // UTC is 23:59 on 3 March and now is already 4 March, so it was yesterday, while in UTC both
    // fall on 3 March. A time in the future counts as today. Older days carry date and time within
    // the year, and just the date with its year before that.
    const Case cases[] = {
        {"unknown", std::nullopt, moscow, std::nullopt},
        {"blocked", presence(true, std::nullopt, false, true), moscow, std::nullopt},
        {"hidden and online", presence(true, std::nullopt, true), moscow, u"был(а) недавно"_qs},
        {"hidden", presence(false, now, true, false, female), moscow, u"была недавно"_qs},
        {"online", presence(true, now, false, false, male), moscow, u"в сети"_qs},
        {"no last-seen time", presence(false), moscow, std::nullopt},
        {"a minute before midnight is yesterday", presence(false, utc(2024, 3, 3, 20, 59), false, std::nullopt, male),
         moscow, u"был вчера в 23:59"_qs},
        {"the same instants on one day in UTC", presence(false, utc(2024, 3, 3, 20, 59), false, std::nullopt, male),
         QTimeZone::utc(), u"был сегодня в 20:59"_qs},
        {"this morning", presence(false, utc(2024, 3, 3, 6, 5), false, std::nullopt, female), QTimeZone::utc(),
         u"была сегодня в 6:05"_qs},
        {"in the future", presence(false, utc(2024, 3, 9, 6, 5)), QTimeZone::utc(), u"был(а) сегодня в 6:05"_qs},
        {"two days back", presence(false, utc(2024, 3, 2, 15, 40), false, std::nullopt, female), moscow,
         u"была 2 мар. в 18:40"_qs},
        {"earlier this year", presence(false, utc(2024, 1, 1, 0, 0), false, std::nullopt, male), moscow,
         u"был 1 янв. в 3:00"_qs},
        {"last year", presence(false, utc(2023, 5, 20, 12, 0), false, std::nullopt, female), moscow,
         u"была 20 мая 2023"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatPresence::label(c.presence, now, c.zone), c.expected) << c.name;
}

TEST(ChatPresence, DaysAreCalendarDaysAcrossAClockChange)
{
    // Berlin moves to summer time on 31 March 2024: 23:30 on the 30th and 23:30 on the
    // 31st are only 23 hours apart, yet one calendar day.
    const QTimeZone berlin = zone("Europe/Berlin");
    const PeerPresence seen = presence(false, utc(2024, 3, 30, 22, 30), false, std::nullopt, u"male"_qs);
    // Dividing the 23 hours by 24 would give zero days and the label for today, so the two local
    // dates have to be compared.
    EXPECT_EQ(ChatPresence::label(seen, utc(2024, 3, 31, 21, 30), berlin), u"был вчера в 23:30"_qs);
    // 22:59 UTC is 23:59 in Berlin, still on the 30th, so one minute before midnight the label
    // says today.
    EXPECT_EQ(ChatPresence::label(seen, utc(2024, 3, 30, 22, 59), berlin), u"был сегодня в 23:30"_qs);
}

TEST(ChatPresence, EventNames)
{
    // These strings have to match the names the server sends exactly.
    EXPECT_EQ(ChatPresence::event, u"presence:update");
    EXPECT_EQ(ChatPresence::stateEvent, u"presence:state");
}
