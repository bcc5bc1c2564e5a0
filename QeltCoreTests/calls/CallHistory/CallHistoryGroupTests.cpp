/*
 * Tests the texts a call log entry produces, the replacement of server names by contact names, and
 * the folding of neighbouring like calls into groups. Entries come from call(), which gives a call
 * from "u2" in a direct chat, and a test then changes only the fields it is about. Group results
 * are reduced to ids by shape(), so one comparison covers both the order and the borders of the
 * groups. Times are built by at() in the same zone that is handed to project(), because that zone
 * decides where a day ends.
 */
#include "CallHistory/CallDisplayNames.h"
#include "CallHistory/CallHistoryGroup098.h"

#include "Values/JSONValue.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Days are split in the zone passed to project(), so a fixed zone keeps the results independent of
// the machine's own.
const QTimeZone moscow("Europe/Moscow");

// 2026-03-10 12:00 in Moscow, plus minutes.
Date at(int minutes)
{
    // The minutes are widened to qint64 before the multiplication, so the product is not computed
    // in int. For example, at(5) is 300,000 ms after noon.
    return Date::fromMilliseconds(QDateTime(QDate(2026, 3, 10), QTime(12, 0), moscow).toMSecsSinceEpoch() +
                                  qint64(minutes) * 60'000);
}

// By default a missed, incoming audio call at noon; an answered one lasts 40 seconds. No result
// code is passed, so make() derives it from the missed flag. Changing missed on the finished entry
// does not change that code, so a test that needs both must set both.
CallLogEntry call(const QString& id, bool missed = true, Date when = at(0))
{
    return CallLogEntry::make(id, "chat", "direct", QStringLiteral("Борис"), std::nullopt, QStringLiteral("u2"),
                              std::nullopt, false, QStringLiteral("Борис"), QStringLiteral("u2"), std::nullopt, missed,
                              missed ? 0 : 40, false, when);
}

std::vector<std::vector<QString>> shape(const std::vector<CallHistoryGroup098>& groups)
{
    std::vector<std::vector<QString>> out;
    for (const auto& group : groups) {
        std::vector<QString> ids;
        for (const auto& entry : group.entries)
            ids.push_back(entry.id);
        out.push_back(ids);
    }
    return out;
}

} // namespace

TEST(CallHistoryTexts, DurationText)
{
    // Parts that are zero are left out, so 60 gives minutes alone and 3600 hours alone. From one
    // hour on the seconds are dropped, not rounded, and the minutes take two digits: 3660 shows
    // "01", and 7199, which is 1 h 59 min 59 s, shows 1 h 59 min. A negative value is printed as
    // plain seconds.
    const std::vector<std::pair<qint64, QString>> rows{
        {0, "0 сек"},          {59, "59 сек"},      {60, "1 мин"},      {61, "1 мин 1 сек"},
        {125, "2 мин 5 сек"},  {3599, "59 мин 59 сек"}, {3600, "1 ч"}, {3660, "1 ч 01 мин"},
        {7199, "1 ч 59 мин"},  {8100, "2 ч 15 мин"}, {36000, "10 ч"},  {-5, "-5 сек"},
    };
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ(CallLogEntry::durationText(seconds), text) << seconds;
}

TEST(CallHistoryTexts, KindStatusCallerAndInitials)
{
    struct Row {
        bool missed, outgoing;
        qint64 duration;
        QString kind, status;
    };
    // The missed flag outranks the duration: the second row carries 30 seconds, yet its status
    // does not show them. The answered incoming row joins its kind with the text for 61 seconds.
    const std::vector<Row> rows{
        {true, true, 0, "Не ответили", "Не ответили"},
        {true, false, 30, "Пропущенный", "Пропущенный"},
        {false, true, 0, "Исходящий", "Исходящий"},
        {false, false, 61, "Входящий", "Входящий · 1 мин 1 сек"},
    };
    for (const Row& row : rows) {
        CallLogEntry entry = call("1", row.missed);
        entry.outgoing = row.outgoing;
        entry.durationSec = row.duration;
        EXPECT_EQ(entry.kindLabel(), row.kind);
        EXPECT_EQ(entry.statusText(), row.status);
    }

    CallLogEntry group = call("g");
    group.chatType = "group";
    // The blanks around the title are trimmed for display. The avatar takes the second word and
    // then the first; the third word plays no part.
    group.chatTitle = QStringLiteral("  Семья Ивановых дача ");
    group.callerName = "Аня";
    EXPECT_EQ(group.displayTitle(), "Семья Ивановых дача");
    EXPECT_EQ(group.callerLine(), QStringLiteral("Звонил: Аня"));
    EXPECT_EQ(group.avatarNameParts(), (CallLogEntry::NameParts{QStringLiteral("Ивановых"), QStringLiteral("Семья")}));
    // The caller line is dropped when it would only repeat the title. The match is against the
    // trimmed title, since the raw one still has its outer blanks.
    group.callerName = "Семья Ивановых дача";
    EXPECT_EQ(group.callerLine(), std::nullopt);
    EXPECT_EQ(call("d").callerLine(), std::nullopt); // one-to-one

    CallLogEntry blank = call("b");
    // A blank title is shown as the "no name" text, and the avatar's words are taken from that
    // text too. The recall prompt then asks without a name. The route, however, keeps the three
    // blanks as they are; only an absent title gets the route's own default below.
    blank.chatTitle = QStringLiteral("   ");
    EXPECT_EQ(blank.displayTitle(), "Без имени");
    EXPECT_EQ(blank.avatarNameParts(), (CallLogEntry::NameParts{QStringLiteral("имени"), QStringLiteral("Без")}));
    EXPECT_EQ(blank.recallPrompt(), (CallUI::RecallPrompt{"Позвонить?", "Позвонить?", false}));
    EXPECT_EQ(blank.recallRoute(), (CallUI::Route{"chat", "   ", false, false, true}));
    blank.chatTitle.reset();
    blank.video = true;
    blank.chatType = "group";
    EXPECT_EQ(blank.recallRoute(), (CallUI::Route{"chat", "Звонок", true, false, false}));
    EXPECT_EQ(call("p").recallPrompt(), (CallUI::RecallPrompt{"Позвонить?", "Позвонить: Борис", false}));
    EXPECT_EQ(CallUI::RecallPrompt::make(QStringLiteral(" Оля "), true).title, "Видеозвонок");
    CallLogEntry system = call("s");
    // A system key alone makes the entry impossible to call back, and so there is no prompt to
    // show.
    system.systemKey = QStringLiteral("support");
    EXPECT_FALSE(system.callable());
    EXPECT_EQ(system.recallPrompt(), std::nullopt);
}

TEST(CallHistoryTexts, ContactNamesReplaceServerNames)
{
    // In a direct chat the contact name of "u2" replaces both the chat title and the caller's
    // name. The name of "u3" holds only blanks and counts as no name.
    const CallDisplayNames::Names names{{"u2", "Боря (сосед)"}, {"u3", "  "}};
    const CallLogEntry named = call("1").displayEntry(names);
    EXPECT_EQ(named.chatTitle, QStringLiteral("Боря (сосед)"));
    EXPECT_EQ(named.callerName, "Боря (сосед)");

    CallLogEntry group = call("2");
    // The peer id is still "u2", which has a contact name, but the title of a group is not
    // replaced by a person's name.
    group.chatType = "group";
    group.chatTitle = QStringLiteral("Дача");
    group.callerId = QStringLiteral("u3"); // a blank contact name keeps the server's
    EXPECT_EQ(group.displayEntry(names).chatTitle, QStringLiteral("Дача"));
    EXPECT_EQ(group.displayEntry(names).callerName, "Борис");

    // An empty id and an absent id both give the fallback, without a match in the map.
    EXPECT_EQ(CallDisplayNames::name(QStringLiteral(""), "f", names), "f");
    EXPECT_EQ(CallDisplayNames::name(std::nullopt, "f", names), "f");
}

TEST(CallHistoryTexts, NotificationTitles)
{
    const CallDisplayNames::Names names{{"u2", " Боря "}, {"u3", "Вера"}};
    struct Row {
        const char* payload;
        std::optional<QString> chatType, peerId;
        QString title;
    };
    // The type is matched exactly, so "Call" gets the fallback title. A direct message looks up
    // peerId when there is one and does not go back to the sender: with the unknown "u9" the
    // result is "F", although "u2" has a name. A missed call needs the chat type from the
    // argument, and an empty peer id given there also keeps callerId from being used. Names are
    // returned untrimmed.
    const std::vector<Row> rows{
        {R"({"type":"call","callerId":"u2"})", std::nullopt, std::nullopt, " Боря "},
        {R"({"type":"call","callerId":""})", std::nullopt, std::nullopt, "F"},
        {R"({"type":"Call","callerId":"u2"})", std::nullopt, std::nullopt, "F"},
        {R"({"type":"message","chatType":"group","senderId":"u2"})", std::nullopt, std::nullopt, "F"},
        {R"({"type":"message","chatType":"direct","senderId":"u2"})", std::nullopt, std::nullopt, " Боря "},
        {R"({"type":"message","chatType":"direct","senderId":"u2","peerId":"u3"})", std::nullopt, std::nullopt, "Вера"},
        {R"({"type":"message","chatType":"direct","senderId":"u2","peerId":"u9"})", std::nullopt, std::nullopt, "F"},
        {R"({"type":"missed_call","callerId":"u2"})", std::nullopt, std::nullopt, "F"},
        {R"({"type":"missed_call","callerId":"u2"})", QStringLiteral("direct"), std::nullopt, " Боря "},
        {R"({"type":"missed_call","callerId":"u2"})", QStringLiteral("direct"), QStringLiteral(""), "F"},
        {R"({})", std::nullopt, std::nullopt, "F"},
        {R"([1])", std::nullopt, std::nullopt, "F"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CallDisplayNames::notificationTitle(JSONValue::fromData(row.payload), "F", names, row.chatType,
                                                      row.peerId),
                  row.title)
            << row.payload;
}

TEST(CallHistoryGroup, GroupsAdjacentLikeCallsOfOneDay)
{
    EXPECT_TRUE(CallHistoryGroup098::project({}, moscow).empty());

    // Entries are passed newest first. The group takes its id from the first of them, and
    // lastSourceIndex is the position of its last entry in the input list, here 1.
    const auto two = CallHistoryGroup098::project({call("a", true, at(5)), call("b", true, at(0))}, moscow);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].count(), 2);
    EXPECT_EQ(two[0].id(), "a");
    EXPECT_EQ(two[0].lastSourceIndex, 1);
    EXPECT_EQ(two[0].mediaLabel(), "Аудиовызов VAMO (2)");

    // Builds the entry that goes between "a" and "b". Its time, two minutes past noon, keeps the
    // list in order, so only the changed field can split the group.
    auto other = [](auto change) {
        CallLogEntry entry = call("x", true, at(2));
        change(entry);
        return entry;
    };
    struct Row {
        const char* what;
        CallLogEntry middle;
    };
    // In each row "a" and "b" are alike, but a differing entry between them gives three groups,
    // since only direct neighbours are joined. The "answered" row sets the flag and the result
    // code together to stay consistent.
    const std::vector<Row> breakers{
        {"another entry between", other([](CallLogEntry& e) { e.chatId = "elsewhere"; })},
        {"answered", other([](CallLogEntry& e) { e.missed = false; e.resultCode = "answered"; })},
        {"video", other([](CallLogEntry& e) { e.video = true; })},
        {"outgoing", other([](CallLogEntry& e) { e.outgoing = true; })},
        {"another caller id", other([](CallLogEntry& e) { e.callerId = QStringLiteral("u5"); })},
        {"no caller id", other([](CallLogEntry& e) { e.callerId.reset(); })},
        {"system", other([](CallLogEntry& e) { e.systemKey = QStringLiteral("k"); })},
        {"peer", other([](CallLogEntry& e) { e.peerId.reset(); })},
        {"type", other([](CallLogEntry& e) { e.chatType = "group"; })},
        {"result", other([](CallLogEntry& e) { e.resultCode = "declined"; })},
    };
    for (const Row& row : breakers) {
        const auto groups = CallHistoryGroup098::project({call("a", true, at(5)), row.middle, call("b", true, at(0))}, moscow);
        EXPECT_EQ(shape(groups), (std::vector<std::vector<QString>>{{"a"}, {"x"}, {"b"}})) << row.what;
        EXPECT_EQ(groups[2].lastSourceIndex, 2) << row.what;
    }

    // Midnight in Moscow: 23:59 and 00:01 are two days, though the same UTC day.
    const Date late = Date::fromMilliseconds(QDateTime(QDate(2026, 3, 10), QTime(23, 59), moscow).toMSecsSinceEpoch());
    const Date early = Date::fromMilliseconds(QDateTime(QDate(2026, 3, 11), QTime(0, 1), moscow).toMSecsSinceEpoch());
    // Moscow is three hours ahead of UTC, so the calls are at 20:59 and 21:01 UTC on 10 March. The
    // same two entries therefore make two groups in one zone and one group in the other.
    EXPECT_EQ(CallHistoryGroup098::project({call("a", true, early), call("b", true, late)}, moscow).size(), 2u);
    EXPECT_EQ(CallHistoryGroup098::project({call("a", true, early), call("b", true, late)}, QTimeZone::utc()).size(), 1u);

    // Two entries with an unknown result are not joined, even though they differ only in their id.
    CallLogEntry unknownA = call("a");
    unknownA.resultCode = "unknown";
    unknownA.missed = false;
    CallLogEntry unknownB = unknownA;
    unknownB.id = "b";
    EXPECT_EQ(CallHistoryGroup098::project({unknownA, unknownB}, moscow).size(), 2u);

    // Without caller ids the names decide; three video calls count in the label.
    std::vector<CallLogEntry> nameless;
    for (const char* id : {"a", "b", "c"}) {
        CallLogEntry entry = call(id);
        entry.callerId.reset();
        entry.video = true;
        nameless.push_back(entry);
    }
    EXPECT_EQ(CallHistoryGroup098::project(nameless, moscow)[0].mediaLabel(), "Видеовызов VAMO (3)");
    // With no caller ids to compare, a different name is enough to split off the third call, while
    // the first two stay together.
    nameless[2].callerName = "Другой";
    EXPECT_EQ(shape(CallHistoryGroup098::project(nameless, moscow)),
              (std::vector<std::vector<QString>>{{"a", "b"}, {"c"}}));
    // The count appears in the label only when a group holds more than one call.
    EXPECT_EQ(CallHistoryGroup098::project({call("a")}, moscow)[0].mediaLabel(), "Аудиовызов VAMO");
}
