/*
 * Checks how pinned messages are read from server JSON, cut down to a short list, stepped through,
 * put into words and permitted. The helpers build entries as JSON text, so they go through the
 * JSON parser like a received payload, and ids() reduces a result to identifiers in list order.
 * Expiry is judged against the fixed time now, which is handed to the list and event readers.
 * Larger sets of inputs sit in tables whose row name is printed when a check fails.
 */
#include "ChatCompanions/ChatPins.h"

#include "RulesTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::rules;

namespace {

// List entries expire around this instant: a pin that ends at 12:00:00 is already gone, one that
// ends at 12:00:01 still counts.
const Date now = utc(2024, 6, 1, 12);

// A pin entry as the server sends it: the message object with the pin's members.
QString entry(const char* id, const char* pinnedAt, const char* extra = "")
{
    // One arg() call with three values fills the places in a single pass, so a place marker inside
    // a value is not replaced again. The extra text lands before the closing brace and has to
    // bring its own leading comma.
    return QStringLiteral(R"({"id": "%1", "chatId": "c1", "senderId": "u1", "text": "t %1",
        "createdAt": "2024-05-01T10:00:00Z", "pinnedAt": "%2"%3})")
        .arg(QString::fromUtf8(id), QString::fromUtf8(pinnedAt), QString::fromUtf8(extra));
}

JSONValue list(std::initializer_list<QString> entries)
{
    return JSONValue::fromData(('[' + QStringList(entries).join(u',') + ']').toUtf8());
}

QStringList ids(const std::vector<PinnedMessage>& pins)
{
    QStringList result;
    for (const PinnedMessage& pin : pins)
        result.append(pin.message.id);
    return result;
}

// Without arguments this is an ordinary writable chat. A peer makes it a direct chat and a system
// key a section chat, the differences that canPin is tested on.
ChatRoute route(bool readOnly = false, std::optional<QString> peer = std::nullopt,
                std::optional<QString> systemKey = std::nullopt)
{
    ChatRoute r;
    r.chatId = QStringLiteral("c1");
    r.readOnly = readOnly;
    r.peerId = std::move(peer);
    r.systemKey = std::move(systemKey);
    return r;
}

} // namespace

TEST(ChatPins, Constants)
{
    EXPECT_EQ(ChatPins::max, 3);
    EXPECT_EQ(ChatPins::pinnedEvent, u"message:pinned");
    EXPECT_EQ(ChatPins::unpinnedEvent, u"message:unpinned");
    // The first value counts hours: 168 is 7 times 24 and 720 is 30 times 24, so number and label
    // have to be changed together.
    const std::array<PinDuration, 3> durations{PinDuration{24, u"24 часа"_qs}, PinDuration{168, u"7 дней"_qs},
                                               PinDuration{720, u"30 дней"_qs}};
    EXPECT_EQ(ChatPins::durations, durations);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(ChatPins::defaultDuration, (PinDuration{168, u"7 дней"_qs}));
}

TEST(ChatPins, ParseOne)
{
    const auto pin = ChatPins::parseOne(
        JSONValue::fromData(entry("m1", "2024-05-30T08:00:00.250Z",
                                  R"(, "pinnedUntil": "2024-06-06T08:00:00Z", "pinnedById": "", "pinnedByName": "Анна")")
                                .toUtf8()));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->message.id, u"m1");
    // The fraction .250 has to survive as 250,000 microseconds on top of 08:00:00.
    EXPECT_EQ(pin->pinnedAt, Date{utc(2024, 5, 30, 8).microsecondsSinceEpoch + 250'000});
    EXPECT_EQ(pin->pinnedUntil, utc(2024, 6, 6, 8));
    // An empty identifier reads as absent, not as an empty string.
    EXPECT_EQ(pin->pinnedById, std::nullopt);
    EXPECT_EQ(pin->pinnedByName, u"Анна"_qs);

    struct Case { const char* name; QString json; bool reads; std::optional<Date> until; };
    // The message and a readable textual pinnedAt are required, and without them the entry is
    // refused. pinnedUntil is optional: a value that cannot be read costs the pin its expiry, not
    // its place, so such a pin has no end.
    const Case cases[] = {
        {"no pinnedAt", uR"({"id": "m", "chatId": "c1", "senderId": "u1"})"_qs, false, std::nullopt},
        {"pinnedAt no date", entry("m", "yesterday"), false, std::nullopt},
        {"pinnedAt no text", uR"({"id": "m", "chatId": "c1", "senderId": "u1", "pinnedAt": 5})"_qs, false, std::nullopt},
        {"no message", uR"({"pinnedAt": "2024-05-30T08:00:00Z"})"_qs, false, std::nullopt},
        {"pinnedUntil unreadable", entry("m", "2024-05-30T08:00:00Z", R"(, "pinnedUntil": "later")"), true, std::nullopt},
        {"pinnedUntil no text", entry("m", "2024-05-30T08:00:00Z", R"(, "pinnedUntil": 1717000000)"), true, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = ChatPins::parseOne(JSONValue::fromData(c.json.toUtf8()));
        EXPECT_EQ(read.has_value(), c.reads) << c.name;
        // In the rows that must not read, until is just a filler, so it is compared after a
        // successful read.
        if (read) {
            EXPECT_EQ(read->pinnedUntil, c.until) << c.name;
        }
    }
    EXPECT_FALSE(ChatPins::parseOne(json("[]")));
}

TEST(ChatPins, ListKeepsTheThreeNewestLivePinsOfDistinctMessages)
{
    // The entries arrive unsorted so that sorting has to come before the cut to three. Cutting
    // first would keep a, b and c, while the newest three are b (5 May), d (4 May) and c (3 May).
    const auto pins = ChatPins::parseList(list({
        entry("a", "2024-05-01T00:00:00Z"),
        entry("b", "2024-05-05T00:00:00Z"),
        entry("c", "2024-05-03T00:00:00Z"),
        entry("d", "2024-05-04T00:00:00Z"),
        entry("e", "2024-05-02T00:00:00Z"),
    }), now);
    EXPECT_EQ(ids(pins), (QStringList{"b", "d", "c"}));
}

TEST(ChatPins, ListCleaning)
{
    // After cleaning, y (8 May), t and s (both 2 May) and a (1 May) remain, and the limit of three
    // drops a. Had the later a replaced the first, its 9 May would put it at the top, and so would
    // x with 10 May if an expired pin still counted.
    const auto pins = ChatPins::parseList(list({
        entry("a", "2024-05-01T00:00:00Z"),
        entry("a", "2024-05-09T00:00:00Z"),                                         // repeat: the first stays
        entry("x", "2024-05-10T00:00:00Z", R"(, "pinnedUntil": "2024-06-01T12:00:00Z")"), // expires exactly now
        entry("y", "2024-05-08T00:00:00Z", R"(, "pinnedUntil": "2024-06-01T12:00:01Z")"),
        uR"({"id": "z", "chatId": "c1", "senderId": "u1"})"_qs,                         // no pinnedAt
        entry("t", "2024-05-02T00:00:00Z"),
        entry("s", "2024-05-02T00:00:00Z"),                                         // same time: list order
    }), now);
    EXPECT_EQ(ids(pins), (QStringList{"y", "t", "s"}));
    // Above, a ranks fourth and is cut, which looks the same as losing both entries. Alone, the
    // pair shows that one remains and that it carries the first entry's time. The size is asserted
    // first because the next check indexes the list.
    ASSERT_EQ(ChatPins::parseList(list({entry("a", "2024-05-01T00:00:00Z"), entry("a", "2024-05-09T00:00:00Z")}), now).size(), 1u);
    EXPECT_EQ(ChatPins::parseList(list({entry("a", "2024-05-01T00:00:00Z"), entry("a", "2024-05-09T00:00:00Z")}), now)[0].pinnedAt,
              utc(2024, 5, 1));

    // Anything but an array, or no value at all, gives an empty list and no error.
    for (const char* other : {"null", "{}", "\"pins\"", "3"})
        EXPECT_TRUE(ChatPins::parseList(json(other), now).empty()) << other;
    EXPECT_TRUE(ChatPins::parseList(std::nullopt, now).empty());
}

TEST(ChatPins, FromEvent)
{
    const QString pins = '[' + entry("a", "2024-05-01T00:00:00Z") + ']';
    auto payload = [](const QString& text) { return JSONValue::fromData(text.toUtf8()); };
    const auto mine = ChatPins::fromEvent(payload(uR"({"chatId": "c1", "pins": )"_qs + pins + u'}'), u"c1"_qs, now);
    ASSERT_TRUE(mine);
    EXPECT_EQ(ids(*mine), QStringList{"a"});

    // An empty list for this chat is a real answer, meaning that no pins are left. It must stay
    // distinct from the empty optional below, which means that the event says nothing usable about
    // this chat.
    const auto cleared = ChatPins::fromEvent(payload(uR"({"chatId": "c1", "pins": []})"_qs), u"c1"_qs, now);
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->empty());

    // Refused are another chat, missing pins, pins that are no array, a missing chat and a payload
    // that is no object. Treating one of these as an empty list would wipe pins that still stand.
    for (const QString& text : {uR"({"chatId": "c2", "pins": []})"_qs, uR"({"chatId": "c1"})"_qs,
                                uR"({"chatId": "c1", "pins": {}})"_qs, uR"({"pins": []})"_qs, uR"([])"_qs})
        EXPECT_FALSE(ChatPins::fromEvent(payload(text), u"c1"_qs, now)) << text.toStdString();
}

TEST(ChatPins, Stepping)
{
    // Stepping wraps round: after index 2 of 3 comes 0. A count of zero or less gives 0 and must
    // not reach a division. For -5 the next value is -4, whose remainder by 3 is -1 in C++, and
    // shifting that by 3 gives the expected 2.
    EXPECT_EQ(ChatPins::nextIndex(2, 3), 0);
    EXPECT_EQ(ChatPins::nextIndex(0, 3), 1);
    EXPECT_EQ(ChatPins::nextIndex(1, 0), 0);
    EXPECT_EQ(ChatPins::nextIndex(1, -1), 0);
    EXPECT_EQ(ChatPins::nextIndex(-5, 3), 2); // a stale negative index still lands on a pin
    // Clamping stops at the ends where stepping wraps, and an empty list gives 0 although no pin
    // has that index.
    EXPECT_EQ(ChatPins::clampIndex(5, 3), 2);
    EXPECT_EQ(ChatPins::clampIndex(-1, 3), 0);
    EXPECT_EQ(ChatPins::clampIndex(1, 3), 1);
    EXPECT_EQ(ChatPins::clampIndex(2, 0), 0);
}

TEST(ChatPins, Preview)
{
    struct Case {
        const char* name;
        std::optional<QString> text;
        QString type;
        std::vector<Attachment> attachments;
        const char16_t* expected;
    };
    // Text that is not blank comes first, then the call type, then the first attachment. The album
    // counts every attachment, so two images and a video give 3, while a video in front of an
    // image gets no number. A file name loses spaces, no-break spaces and tabs at its ends but
    // keeps a line break, unlike message text.
    const Case cases[] = {
        {"text on one line", u"  hello\nworld \n"_qs, u"text"_qs, {}, u"hello world"},
        {"text wins over attachments", u"подпись"_qs, u"text"_qs, {attachment("image")}, u"подпись"},
        {"call", u" \n"_qs, u"call"_qs, {}, u"Звонок"},
        {"nothing", std::nullopt, u"text"_qs, {}, u"Сообщение"},
        {"one photo", std::nullopt, u"text"_qs, {attachment("image")}, u"Фото"},
        {"album", std::nullopt, u"text"_qs, {attachment("image"), attachment("image"), attachment("video")}, u"Фото (3)"},
        {"video", std::nullopt, u"text"_qs, {attachment("video"), attachment("image")}, u"Видео"},
        {"voice", std::nullopt, u"text"_qs, {attachment("voice")}, u"Голосовое сообщение"},
        {"audio", std::nullopt, u"text"_qs, {attachment("audio")}, u"Голосовое сообщение"},
        {"named file", std::nullopt, u"text"_qs, {attachment("file", u" \u00A0отчёт.pdf\t"_qs)}, u"отчёт.pdf"},
        {"line breaks of a name stay", std::nullopt, u"text"_qs, {attachment("file", u"\nотчёт.pdf "_qs)}, u"\nотчёт.pdf"},
        {"unnamed file", std::nullopt, u"text"_qs, {attachment("file")}, u"Файл"},
        {"blank name", std::nullopt, u"text"_qs, {attachment("file", u"  "_qs)}, u"Файл"},
    };
    for (const Case& c : cases) {
        ChatMessage m = message("m", now);
        m.text = c.text;
        m.type = c.type;
        m.attachments = c.attachments;
        EXPECT_EQ(ChatPins::preview(m), QString::fromUtf16(c.expected)) << c.name;
    }
}

TEST(ChatPins, SpokenLabel)
{
    // The position is spoken when there is more than one pin, and it counts from one: index 1 of 3
    // is read as 2 of 3.
    EXPECT_EQ(ChatPins::spokenLabel(0, 1, u"x"_qs), u"Закреплённое сообщение: x");
    EXPECT_EQ(ChatPins::spokenLabel(0, 0, u"x"_qs), u"Закреплённое сообщение: x");
    EXPECT_EQ(ChatPins::spokenLabel(1, 3, u"Фото"_qs), u"Закреплённое сообщение 2 из 3: Фото");
}

TEST(ChatPins, WhoMayPin)
{
    ChatMessage server = message("m1", now);
    ChatMessage local = message("local_1_2", now);
    ChatMessage call = message("m2", now);
    call.type = QStringLiteral("call");
    struct Case { const char* name; const ChatMessage* m; ChatRoute r; bool admin; bool expected; };
    // The refusals for the message and the chat itself are tried with admin set to true, so
    // administrator rights do not lift them. Those rights matter for the section chat, where the
    // same message is refused to a member and allowed to an administrator.
    const Case cases[] = {
        {"ordinary chat", &server, route(), false, true},
        {"pending local message", &local, route(), true, false},
        {"call record", &call, route(), true, false},
        {"read-only chat", &server, route(true), true, false},
        {"system account", &server, route(false, u"vamo-system"_qs), true, false},
        {"section chat, member", &server, route(false, std::nullopt, u"events"_qs), false, false},
        {"section chat, administrator", &server, route(false, std::nullopt, u"events"_qs), true, true},
        {"direct chat", &server, route(false, u"p1"_qs), false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatPins::canPin(*c.m, c.r, c.admin), c.expected) << c.name;
}

TEST(PinnedMessage, AliveUntilStrictlyBeforeItsExpiry)
{
    PinnedMessage pin{message("m", now), now, std::nullopt, std::nullopt, std::nullopt};
    // A pin without an expiry has no end, so even a date far ahead finds it alive.
    EXPECT_TRUE(pin.isAlive(utc(2100, 1, 1)));
    pin.pinnedUntil = now;
    EXPECT_FALSE(pin.isAlive(now));
    // The smallest step of Date, one microsecond before the expiry, is still alive, which pins the
    // comparison down to strictly less than.
    EXPECT_TRUE(pin.isAlive(Date{now.microsecondsSinceEpoch - 1}));
}
