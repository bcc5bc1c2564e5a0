/*
 * Pins down how a chat row is read from a server record, read again in place after a small change,
 * normalised, stored and moved on by read states. The two readers differ in strictness: the server
 * reader turns odd values into defaults and gives nothing without a usable id, while the stored
 * reader throws and names the key at fault. Both apply the system-account rule, as does make for
 * rows put together in code. The stored form has two writers, one giving a JSON value and one
 * giving bytes, and they have to agree byte for byte. Most tests are tables whose rows are checked
 * one after the other by the same few lines.
 */
#include "Chats/ChatSummary.h"
#include "Chats/StoredForm.h"

#include "ChatsTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace qelt;

namespace {

// Takes text up to its terminating zero, so a caller that joins pieces passes constData() of the
// joined bytes.
JSONValue parse(const char* text) { return JSONValue::fromData(QByteArray(text)); }

// For records that must be accepted. If none comes back, the failure is noted with its text and
// the test goes on with a default chat, so no empty optional is opened. Records that should be
// refused go to fromJSON directly.
ChatSummary read(const char* text)
{
    const std::optional<ChatSummary> chat = ChatSummary::fromJSON(parse(text));
    EXPECT_TRUE(chat.has_value()) << text;
    return chat.value_or(ChatSummary{});
}

// value() throws when the text is no date, so a mistyped expectation fails its test instead of
// passing as one absent date equal to another.
Date iso(const char* text) { return JSONValue::parseISODate(QString::fromUtf8(text)).value(); }

// Goes through the encoded bytes and not just the JSON value, so number formatting and text
// escapes are part of what has to survive. A fault in the record comes out as an exception.
ChatSummary roundTrip(const ChatSummary& chat)
{
    return ChatSummary::fromStored(JSONValue::fromData(chat.stored().encoded()));
}

} // namespace

// A numeric id becomes its text, 42 turning into "42". Comparing with a default chat that has the
// same id covers the remaining members in one go, also ones added later, as far as equality looks
// at them.
TEST(ChatSummaryJSON, OnlyANumericIdGivesEveryDefault)
{
    const ChatSummary chat = read(R"({"id": 42})");
    ChatSummary expected;
    expected.id = QStringLiteral("42");
    EXPECT_EQ(chat, expected);
    EXPECT_EQ(chat.type, u"group");
    EXPECT_FALSE(chat.pinned());
    EXPECT_FALSE(chat.hasUnread());
}

// The id has to be a text with characters or a number. An empty text counts as no id, an array or
// object is not unpacked, and an object wrapped in an array is not looked into.
TEST(ChatSummaryJSON, UnusableValuesGiveNoSummary)
{
    for (const char* text : {R"({"id": ""})", R"({"id": null})", R"({"title": "x"})", R"([{"id": 1}])",
                             R"({"id": [1]})", R"({"id": {"a": 1}})", R"("chat")", "null"}) {
        EXPECT_FALSE(ChatSummary::fromJSON(parse(text)).has_value()) << text;
    }
}

// The record mixes the spellings the reader has to accept: flags as true, 1, "1" and "TRUE",
// counts as numbers and as text, ids as text and as numbers.
TEST(ChatSummaryJSON, FullObject)
{
    const ChatSummary chat = read(R"({
        "id": "c1", "type": "direct", "title": "Бабушка", "avatarUrl": "/a.png", "peerId": 7,
        "systemKey": "news", "familyId": "f9", "isPrivate": "1", "muted": 1, "peerHasStatus": "TRUE",
        "archived": true, "markedUnread": true, "peerBlocked": false, "readOnly": "0",
        "isSystemAccount": false, "unread": "12", "membersCount": 2, "archivedAt": "2024-03-05T07:08:09Z",
        "clearedAt": "2024-03-04T00:00:00.123456Z", "pinnedAt": "2024-03-01T10:00:00+03:00",
        "peerHasStory114": true,
        "lastMessage": {"id": 900, "text": "Привет, как дела?", "createdAt": "2024-03-05T07:08:09.5Z",
                        "senderId": "u2", "status": "read",
                        "attachments": [{"kind": "audio", "durationMs": "4200", "listenedBy": ["u2", "u3"]}]}
    })");
    EXPECT_EQ(chat.id, u"c1");
    EXPECT_TRUE(chat.isDirect());
    EXPECT_EQ(chat.title, u"Бабушка");
    EXPECT_EQ(chat.avatarURL, u"/a.png");
    EXPECT_EQ(chat.peerId, u"7");
    // The peer is an ordinary one and isSystemAccount was sent as false, so it is the section key
    // that makes this row a system one.
    EXPECT_TRUE(chat.isSystem());
    EXPECT_EQ(chat.familyId, u"f9");
    EXPECT_TRUE(chat.isPrivate);
    EXPECT_TRUE(chat.muted);
    EXPECT_TRUE(chat.peerHasStatus);
    EXPECT_TRUE(chat.archived);
    EXPECT_TRUE(chat.markedUnread);
    EXPECT_FALSE(chat.readOnly);
    EXPECT_EQ(chat.unread, 12);
    EXPECT_EQ(chat.membersCount, 2);
    EXPECT_EQ(chat.archivedAt, iso("2024-03-05T07:08:09Z"));
    EXPECT_EQ(chat.clearedAt, iso("2024-03-04T00:00:00.123456Z"));
    // The offset is taken off: 10:00 at +03:00 is 07:00 in UTC.
    EXPECT_EQ(chat.pinnedAt, iso("2024-03-01T07:00:00Z"));
    EXPECT_TRUE(chat.peerHasStory114);
    EXPECT_EQ(chat.lastText, u"Привет, как дела?");
    EXPECT_EQ(chat.lastAt, iso("2024-03-05T07:08:09.500Z"));
    EXPECT_EQ(chat.lastMessageId, u"900");
    EXPECT_EQ(chat.lastSenderId, u"u2");
    EXPECT_EQ(chat.lastKind, u"audio");
    EXPECT_EQ(chat.lastDurationMs, 4200);
    // The sender u2 is in the list too, but it is u3 who makes the message count as listened to.
    EXPECT_TRUE(chat.lastListened);
    EXPECT_EQ(chat.lastStatus, u"read");
    // The last message carries a sender id but no name, and the reader does not put the id in its
    // place.
    EXPECT_FALSE(chat.lastSenderName.has_value());
}

// One bad member never costs the whole chat; it falls back to its own default and the others are
// still read. "yes" and 0.5 are not taken for true, a text without a number counts as 0, and a
// number in archivedAt is no date. A last message that is no object is treated as none.
TEST(ChatSummaryJSON, WrongTypesDegradeToDefaults)
{
    const ChatSummary chat = read(R"({"id": "c", "type": null, "title": [], "avatarUrl": {}, "muted": "yes",
        "unread": "many", "membersCount": true, "archivedAt": 5, "clearedAt": "yesterday",
        "lastMessage": "hello", "isPrivate": 0.5})");
    EXPECT_EQ(chat.type, u"group");
    EXPECT_FALSE(chat.title.has_value());
    EXPECT_FALSE(chat.avatarURL.has_value());
    EXPECT_FALSE(chat.muted);
    EXPECT_FALSE(chat.isPrivate);
    EXPECT_EQ(chat.unread, 0);
    EXPECT_EQ(chat.membersCount, 0);
    EXPECT_FALSE(chat.archivedAt.has_value());
    EXPECT_FALSE(chat.clearedAt.has_value());
    EXPECT_FALSE(chat.lastText.has_value());
    EXPECT_FALSE(chat.lastMessageId.has_value());
}

// The two counts are treated differently: a negative member count becomes 0, while a negative
// unread count is kept. Fractions lose their tail, 2.9 giving 2, and spaces around a number in
// text are ignored.
TEST(ChatSummaryJSON, Counters)
{
    struct Case {
        const char* json;
        qint64 unread;
        qint64 membersCount;
    };
    const Case cases[] = {
        {R"({"id": 1, "membersCount": -4})", 0, 0},
        {R"({"id": 1, "membersCount": "17"})", 0, 17},
        {R"({"id": 1, "unread": 2.9})", 2, 0},
        {R"({"id": 1, "unread": "5"})", 5, 0},
        {R"({"id": 1, "unread": -3})", -3, 0},
        {R"({"id": 1, "unread": " 8 "})", 8, 0},
    };
    for (const Case& c : cases) {
        const ChatSummary chat = read(c.json);
        EXPECT_EQ(chat.unread, c.unread) << c.json;
        EXPECT_EQ(chat.membersCount, c.membersCount) << c.json;
    }
}

// What matters first is that a value is there: any of these that is not null pins the chat, even
// false. A value that is no readable date gives distantPast, so the pin holds although its time is
// unknown. Null or a missing member means not pinned.
TEST(ChatSummaryJSON, PinTimes)
{
    struct Case {
        const char* json;
        std::optional<Date> pinnedAt;
    };
    const Case cases[] = {
        {R"({"id": 1, "pinnedAt": true})", ChatSummary::distantPast},
        {R"({"id": 1, "pinnedAt": 1700000000})", ChatSummary::distantPast},
        {R"({"id": 1, "pinnedAt": "soon"})", ChatSummary::distantPast},
        {R"({"id": 1, "pinnedAt": false})", ChatSummary::distantPast},
        {R"({"id": 1, "pinnedAt": null})", std::nullopt},
        {R"({"id": 1})", std::nullopt},
        {R"({"id": 1, "pinnedAt": "2024-01-02T03:04:05Z"})", iso("2024-01-02T03:04:05Z")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.json).pinnedAt, c.pinnedAt) << c.json;
    // Zero is a value like the others here and still pins.
    EXPECT_TRUE(read(R"({"id": 1, "pinnedAt": 0})").pinned());
}

TEST(ChatSummaryJSON, DistantPastIsTheFirstInstantOfYearOne)
{
    // -63114076800 seconds from 2001, as the stored form has always written it.
    EXPECT_EQ(ChatSummary::distantPast.microsecondsSinceEpoch,
              -63'114'076'800'000'000 + StoredDate::referenceMicroseconds);
    ChatSummary chat;
    chat.id = QStringLiteral("p");
    chat.pinnedAt = ChatSummary::distantPast;
    // Dates are stored as seconds from the reference moment in a double, so this one is a large
    // negative number, without the shift that microsecondsSinceEpoch has.
    EXPECT_EQ(chat.stored()["pinnedAt"], JSONValue(-63114076800.0));
    EXPECT_EQ(roundTrip(chat), chat);
}

// The words come from the preview if it is there and not null, even when blank; the text is used
// otherwise. If the chosen words are blank, the attachments may describe the message, and if
// nothing is left, neither words nor kind are set. The kind is "call" when the type or a call
// object says so, else that of the first attachment that is an object, else "text".
TEST(ChatSummaryJSON, LastMessageDigest)
{
    // The rows are filled by position. An absent lastText together with an absent lastKind stands
    // for a message that gives the row nothing to show.
    struct Case {
        const char* lastMessage;
        std::optional<QString> lastText;
        std::optional<QString> lastKind;
        bool missed;
        bool video;
    };
    // The first rows show that a blank preview hides the text: "   " beside "Слова" gives nothing,
    // while null lets "Слова" through. Further down, {"call": "x"} is no call object, so the
    // reader goes on to the message's own call and finds it missed. A blank preview does not hide
    // attachments: with a video it reads "Видео". A message of type call with blank text, however,
    // is not described by its image.
    const Case cases[] = {
        {R"({"id": 5, "preview": "   ", "text": "Слова"})", std::nullopt, std::nullopt, false, false},
        {R"({"id": 5, "preview": "", "text": "Слова"})", std::nullopt, std::nullopt, false, false},
        {R"({"id": 5, "preview": null, "text": "Слова"})", QStringLiteral("Слова"), QStringLiteral("text"), false, false},
        {R"({"id": 5, "preview": "Фото", "text": "x"})", QStringLiteral("Фото"), QStringLiteral("text"), false, false},
        {R"({"text": " \n"})", std::nullopt, std::nullopt, false, false},
        {R"({"text": "  отступ  "})", QStringLiteral("  отступ  "), QStringLiteral("text"), false, false},
        {R"({"text": "a", "attachments": [{"kind": "image"}]})", QStringLiteral("a"), QStringLiteral("image"), false, false},
        {R"({"text": "a", "attachments": ["x", {"kind": "video"}]})", QStringLiteral("a"), QStringLiteral("video"), false, false},
        {R"({"text": "a", "attachments": [{"url": "/f"}]})", QStringLiteral("a"), QStringLiteral("text"), false, false},
        {R"({"text": "a", "attachments": [{"kind": 3}]})", QStringLiteral("a"), QStringLiteral("3"), false, false},
        {R"({"text": "a", "type": "call", "attachments": [{"kind": "image"}]})", QStringLiteral("a"), QStringLiteral("call"), false, false},
        {R"({"text": "a", "attachments": {"call": {"status": "missed", "video": 1}}})", QStringLiteral("a"), QStringLiteral("call"), true, true},
        {R"({"text": "a", "call": {"status": "ended", "video": "true"}})", QStringLiteral("a"), QStringLiteral("call"), false, true},
        {R"({"text": "a", "call": "missed"})", QStringLiteral("a"), QStringLiteral("text"), false, false},
        {R"({"text": "a", "attachments": {"call": "x"}, "call": {"status": "missed"}})", QStringLiteral("a"), QStringLiteral("call"), true, false},
        // Without words a message reads as its attachments.
        {R"({"text": null, "attachments": [{"kind": "file", "name": "отчёт.pdf"}]})", QStringLiteral("отчёт.pdf"), QStringLiteral("file"), false, false},
        {R"({"text": "", "attachments": [{"kind": "file"}]})", QStringLiteral("Файл"), QStringLiteral("file"), false, false},
        {R"({"text": " ", "attachments": [{"kind": "audio", "durationMs": 3000}]})", QStringLiteral("Голосовое сообщение"), QStringLiteral("audio"), false, false},
        {R"({"attachments": [{"kind": "image"}, {"kind": "image"}]})", QStringLiteral("Фото (2)"), QStringLiteral("image"), false, false},
        {R"({"preview": "", "attachments": ["x", {"kind": "video"}]})", QStringLiteral("Видео"), QStringLiteral("video"), false, false},
        {R"({"text": "", "type": "call", "attachments": [{"kind": "image"}]})", std::nullopt, std::nullopt, false, false},
        {R"({"text": "", "attachments": []})", std::nullopt, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        const QByteArray json = "{\"id\": \"c\", \"lastMessage\": " + QByteArray(c.lastMessage) + "}";
        const ChatSummary chat = read(json.constData());
        EXPECT_EQ(chat.lastText, c.lastText) << c.lastMessage;
        EXPECT_EQ(chat.lastKind, c.lastKind) << c.lastMessage;
        EXPECT_EQ(chat.lastCallMissed, c.missed) << c.lastMessage;
        EXPECT_EQ(chat.lastCallVideo, c.video) << c.lastMessage;
    }
}

// The file's name serves as the words, so the digest is not blank and the other last-message
// members are filled. Without words from anywhere they would be dropped, as the next test shows.
TEST(ChatSummaryJSON, AFileWithoutWordsKeepsTheRowsTimeAndSender)
{
    const ChatSummary chat = read(R"({"id": "c", "type": "direct", "lastMessage": {"id": "m9", "text": null,
        "createdAt": "2024-01-01T00:00:00Z", "senderId": "u2",
        "attachments": [{"kind": "file", "url": "/uploads/a.pdf", "name": "отчёт.pdf"}]}})");
    EXPECT_EQ(chat.lastAt, JSONValue::parseISODate(QStringLiteral("2024-01-01T00:00:00Z")));
    EXPECT_EQ(chat.lastSenderId, u"u2");
    EXPECT_EQ(chat.lastText, u"отчёт.pdf");
    EXPECT_EQ(chat.lastKind, u"file");
}

// The id is taken whether or not there are words to show. The members that describe the message
// depend on the words, so time, sender, kind, status and the missed call stay unset although the
// record gives them.
TEST(ChatSummaryJSON, BlankDigestStillKeepsTheLastMessageId)
{
    const ChatSummary chat = read(R"({"id": "c", "lastMessage": {"id": 77, "preview": "  ", "text": "Слова",
        "createdAt": "2024-01-01T00:00:00Z", "senderId": "u", "status": "read",
        "attachments": {"call": {"status": "missed"}}}})");
    EXPECT_EQ(chat.lastMessageId, u"77");
    EXPECT_FALSE(chat.lastText.has_value());
    EXPECT_FALSE(chat.lastAt.has_value());
    EXPECT_FALSE(chat.lastSenderId.has_value());
    EXPECT_FALSE(chat.lastKind.has_value());
    EXPECT_FALSE(chat.lastStatus.has_value());
    EXPECT_FALSE(chat.lastCallMissed);
}

// A voice message counts as listened to once someone other than its sender is in the list. Ids are
// compared as text, so the number 5 in the list matches the sender 5. Entries that are no ids,
// such as null or an object, are passed over.
TEST(ChatSummaryJSON, VoiceListeners)
{
    struct Case {
        const char* lastMessage;
        bool listened;
        std::optional<qint64> duration;
    };
    // With sender u1, the list u1, u1 gives false and u1, u2 gives true: what counts is who is
    // listed, not how many. Without a sender nobody can be left out, so u1 alone is enough. The
    // audio need not come first: after an image its 3000 ms are still found, whereas the image's
    // own listeners and duration are ignored.
    const Case cases[] = {
        {R"({"text": "a", "senderId": "u1", "attachments": [{"kind": "audio", "listenedBy": ["u1"]}]})", false, std::nullopt},
        {R"({"text": "a", "senderId": "u1", "attachments": [{"kind": "audio", "listenedBy": ["u1", "u1"]}]})", false, std::nullopt},
        {R"({"text": "a", "senderId": "u1", "attachments": [{"kind": "audio", "listenedBy": ["u1", "u2"]}]})", true, std::nullopt},
        {R"({"text": "a", "senderId": 5, "attachments": [{"kind": "audio", "listenedBy": [5, null]}]})", false, std::nullopt},
        {R"({"text": "a", "attachments": [{"kind": "audio", "listenedBy": ["u1"]}]})", true, std::nullopt},
        {R"({"text": "a", "attachments": [{"kind": "audio", "listenedBy": []}]})", false, std::nullopt},
        {R"({"text": "a", "attachments": [{"kind": "audio", "listenedBy": [{}, null]}]})", false, std::nullopt},
        {R"({"text": "a", "attachments": [{"kind": "audio", "listenedBy": "u2"}]})", false, std::nullopt},
        {R"({"text": "a", "attachments": [{"kind": "image"}, {"kind": "audio", "durationMs": 3000}]})", false, 3000},
        {R"({"text": "a", "attachments": [{"kind": "audio", "durationMs": "long"}]})", false, std::nullopt},
        {R"({"text": "a", "attachments": [{"kind": "image", "listenedBy": ["x"], "durationMs": 1}]})", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const QByteArray json = "{\"id\": \"c\", \"lastMessage\": " + QByteArray(c.lastMessage) + "}";
        const ChatSummary chat = read(json.constData());
        EXPECT_EQ(chat.lastListened, c.listened) << c.lastMessage;
        EXPECT_EQ(chat.lastDurationMs, c.duration) << c.lastMessage;
    }
}

// The status is one of three exact words. Anything else is dropped, including the same word in
// capitals, so later code can compare without caring for spelling.
TEST(ChatSummaryJSON, LastStatusAndSender)
{
    for (const char* status : {"sent", "delivered", "read"}) {
        const QByteArray json = "{\"id\":1,\"lastMessage\":{\"text\":\"a\",\"status\":\"" + QByteArray(status) + "\"}}";
        EXPECT_EQ(read(json.constData()).lastStatus, QString::fromUtf8(status));
    }
    // These pieces bring their own quotes, so that a number and null can stand in the same list as
    // the texts.
    for (const char* status : {"\"failed\"", "\"READ\"", "1", "null"}) {
        const QByteArray json = "{\"id\":1,\"lastMessage\":{\"text\":\"a\",\"status\":" + QByteArray(status) + "}}";
        EXPECT_FALSE(read(json.constData()).lastStatus.has_value()) << status;
    }
    // Empty texts count as no sender and no id, while a number is turned into text.
    EXPECT_FALSE(read(R"({"id":1,"lastMessage":{"text":"a","senderId":""}})").lastSenderId.has_value());
    EXPECT_EQ(read(R"({"id":1,"lastMessage":{"text":"a","senderId":12}})").lastSenderId, u"12");
    EXPECT_FALSE(read(R"({"id":1,"lastMessage":{"text":"a","id":""}})").lastMessageId.has_value());
}

// A chat read again from its earlier record's chat is what the record decodes to alone,
// whatever its last message was (every field of it set, or none) and whatever it is now;
// a change in any other member, a member more or less, or a record that is no object is
// refused and leaves the chat as it was.
TEST(ChatSummaryJSON, ReadingTheChangedMembersAgainGivesWhatTheRecordDecodesTo)
{
    // The starting point for most rows: a last message with a call, a status and attachments, so
    // that a member not reset on reading again would show.
    const char* full = R"({"id": "m1", "text": "", "createdAt": "2024-05-01T10:00:00Z", "senderId": "u2",
        "status": "read", "attachments": [{"kind": "audio", "durationMs": 3000, "listenedBy": ["u3"]},
        {"kind": "image"}], "call": {"status": "missed", "video": true}})";
    // unread and lastMessage are pasted in as raw JSON, and rest brings its own leading comma.
    // With the same arguments the records are equal; the first two arguments are the members that
    // may change without a refusal.
    const auto record = [](const char* unread, const char* lastMessage, const char* rest = "") {
        // The joined bytes are a temporary that lives until the end of this statement, long enough
        // for parse to read through the pointer.
        return parse(("{\"id\": \"c\", \"type\": \"direct\", \"peerId\": \"u2\", \"title\": \"Семья\", \"unread\": "
                      + QByteArray(unread) + ", \"lastMessage\": " + lastMessage + rest + "}")
                         .constData());
    };
    struct Case {
        const char* name;
        JSONValue earlier;
        JSONValue json;
        bool read;
    };
    // The accepted rows differ in the count, the last message, both or nothing. An unreadable
    // count is no reason to refuse: it becomes the default, just as a full read would have it. The
    // refused rows touch another member, or have no object on one side, so there is nothing to
    // compare member by member.
    const Case cases[] = {
        {"the same record", record("1", full), record("1", full), true},
        {"the count alone", record("1", full), record("4", full), true},
        {"the count of another kind", record("1", full), record("2.0", full), true},
        {"the count unreadable", record("1", full), record("\"x\"", full), true},
        {"every field of the last message unset", record("1", full), record("1", R"({"id": "m2"})"), true},
        {"a last message that is not an object", record("1", full), record("1", "null"), true},
        {"every field of it set", record("0", R"({"text": "a"})"), record("3", full), true},
        {"a plain text after a call",
         record("0", full), record("0", R"({"id": "m3", "text": "Привет", "senderId": "u1", "status": "sent"})"), true},
        {"the title too", record("1", full), record("1", full, R"(, "title": "Дом")"), false},
        {"a member more", record("1", full), record("1", full, R"(, "muted": true)"), false},
        {"a member less", record("1", full, R"(, "muted": false)"), record("1", full), false},
        {"the peer, which the system account's rules read", record("1", full),
         parse(R"({"id": "c", "type": "direct", "peerId": "system", "title": "Семья", "unread": 1})"), false},
        {"an earlier record taken", JSONValue(), record("1", full), false},
        {"a record that is not an object", record("1", full), JSONValue("c"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ChatSummary> before = ChatSummary::fromJSON(c.earlier);
        // Where the earlier record gives no chat, a default one stands in, so the refusal still
        // has something it must leave untouched.
        ChatSummary chat = before.value_or(ChatSummary{});
        // The chat is changed in place, and which comparison follows depends on the answer, so a
        // wrong answer ends the test here.
        ASSERT_EQ(ChatSummary::readChangedMembers(chat, c.earlier, c.json), c.read);
        // A full read of the new record is the measure for success. On refusal the chat has to
        // equal its earlier self, since a half-updated row would be worse than none.
        if (c.read)
            EXPECT_EQ(std::optional<ChatSummary>(chat), ChatSummary::fromJSON(c.json));
        else
            EXPECT_EQ(chat, before.value_or(ChatSummary{}));
    }
}

// The rule runs after the members are read and overwrites them: the title, the picture and both
// flags from the record have no say.
TEST(ChatSummaryJSON, SystemAccountIsNormalisedWhateverTheServerSays)
{
    const ChatSummary chat = read(R"({"id": "s", "type": "direct", "peerId": "vamo-system", "title": "Fake",
        "avatarUrl": "/evil.png", "readOnly": false, "isSystemAccount": false, "peerHasStory114": true})");
    EXPECT_EQ(chat.title, u"Система");
    EXPECT_EQ(chat.avatarURL, u"/uploads/avatars/vamo-system-v1.png");
    EXPECT_TRUE(chat.readOnly);
    EXPECT_TRUE(chat.isSystemAccount);
    // The record offers a story on a direct chat, which would count for an ordinary peer; the
    // system account shows none.
    EXPECT_FALSE(chat.peerHasStory114);
}

// This flag is stricter than the others: muted takes 1 and peerHasStatus takes "TRUE", but here
// neither 1 nor "true" will do. A peer id is not needed. A record without a type reads as a group
// and so has no story.
TEST(ChatSummaryJSON, PeerStoryNeedsADirectUnblockedPeerAndTheLiteralTrue)
{
    struct Case {
        const char* json;
        bool story;
    };
    const Case cases[] = {
        {R"({"id":1,"type":"direct","peerHasStory114":true})", true},
        {R"({"id":1,"type":"direct","peerId":"u","peerHasStory114":true})", true},
        {R"({"id":1,"type":"group","peerHasStory114":true})", false},
        {R"({"id":1,"peerHasStory114":true})", false},
        {R"({"id":1,"type":"direct","peerBlocked":true,"peerHasStory114":true})", false},
        {R"({"id":1,"type":"direct","peerHasStory114":"true"})", false},
        {R"({"id":1,"type":"direct","peerHasStory114":1})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.json).peerHasStory114, c.story) << c.json;
}

// make applies the same rule to fields filled in by code, but does not clean up the counts: -2
// stays, where the server reader would give 0.
TEST(ChatSummaryMake, NormalisesLikeTheReader)
{
    ChatSummary fields = ChatSummary{};
    fields.id = QStringLiteral("s");
    fields.type = QStringLiteral("direct");
    fields.peerId = QStringLiteral("vamo-system");
    fields.title = QStringLiteral("Другое");
    fields.peerHasStory114 = true;
    fields.membersCount = -2; // kept as given
    const ChatSummary chat = ChatSummary::make(fields);
    EXPECT_EQ(chat.title, u"Система");
    EXPECT_EQ(chat.avatarURL, u"/uploads/avatars/vamo-system-v1.png");
    EXPECT_TRUE(chat.readOnly);
    EXPECT_TRUE(chat.isSystemAccount);
    EXPECT_FALSE(chat.peerHasStory114);
    EXPECT_EQ(chat.membersCount, -2);

    // An ordinary direct chat keeps its story, so the flag cleared above was cleared for the
    // system account and not by make in general.
    ChatSummary plain;
    plain.id = QStringLiteral("d");
    plain.type = QStringLiteral("direct");
    plain.peerHasStory114 = true;
    EXPECT_TRUE(ChatSummary::make(plain).peerHasStory114);
}

// Either a count above zero or the mark set by hand is enough. A negative count, which the readers
// let through, means nothing unread.
TEST(ChatSummaryDerived, HasUnread)
{
    ChatSummary chat;
    EXPECT_FALSE(chat.hasUnread());
    chat.unread = -1;
    EXPECT_FALSE(chat.hasUnread());
    chat.markedUnread = true;
    EXPECT_TRUE(chat.hasUnread());
    chat.markedUnread = false;
    chat.unread = 1;
    EXPECT_TRUE(chat.hasUnread());
}

// The values are chosen to be awkward: characters outside the basic plane, blanks and a line break
// at the ends of a text, odd microseconds and a negative count. The peer is an ordinary one, since
// the system-account rule would replace the title on reading.
TEST(ChatSummaryStored, RoundTripKeepsEveryFieldButTheStory)
{
    ChatSummary chat;
    chat.id = QStringLiteral("c1");
    chat.type = QStringLiteral("direct");
    chat.title = QStringLiteral("Семья «Ивановы» 🌿");
    chat.avatarURL = QStringLiteral("/a.png");
    chat.peerId = QStringLiteral("u2");
    chat.systemKey = QStringLiteral("k");
    chat.isPrivate = true;
    chat.familyId = QStringLiteral("f");
    chat.lastText = QStringLiteral(" текст\n");
    chat.lastAt = Date{1'709'622'489'123'457};
    chat.lastMessageId = QStringLiteral("m");
    chat.unread = -3;
    // One microsecond before the epoch checks that a negative time is not rounded to zero.
    chat.pinnedAt = Date{-1};
    chat.muted = true;
    chat.lastSenderId = QStringLiteral("u2");
    chat.lastSenderName = QStringLiteral("Анна");
    chat.lastKind = QStringLiteral("audio");
    chat.lastDurationMs = 4200;
    chat.lastListened = true;
    chat.lastCallMissed = true;
    chat.lastCallVideo = true;
    chat.lastStatus = QStringLiteral("read");
    chat.peerHasStatus = true;
    chat.peerHasStory114 = true;
    chat.membersCount = 2;
    chat.archived = true;
    chat.archivedAt = Date{978'307'200'000'001};
    chat.markedUnread = true;
    // A late date with a full fraction is the hard case for seconds kept in a double. Around three
    // billion, neighbouring doubles lie about 0.0000005 apart, so rounding to whole microseconds
    // still finds the right one.
    chat.clearedAt = Date{4'102'444'800'999'999};
    chat.peerBlocked = false;
    chat.readOnly = true;
    chat.isSystemAccount = false;

    ChatSummary expected = chat;
    // The story flag is not written, so it comes back unset; the remaining members have to come
    // back as they were.
    expected.peerHasStory114 = false;
    EXPECT_EQ(roundTrip(chat), expected);
    EXPECT_FALSE(chat.stored().find(u"peerHasStory114"));
    // Every field but the story.
    EXPECT_EQ(chat.stored().object()->size(), 31u);

    // With nothing but an id set, the stored form has fifteen members: the id, the type, the two
    // counts and the eleven flags. A new member that is written without condition changes both
    // this number and the one above.
    ChatSummary minimal;
    minimal.id = QStringLiteral("m");
    EXPECT_EQ(roundTrip(minimal), minimal);
    // Optionals are left out, Booleans and integers always written.
    EXPECT_EQ(minimal.stored().object()->size(), 15u);
    // The byte writer has to leave out the same absent members as the writer of the JSON value.
    EXPECT_EQ(JSONValue::fromData(minimal.storedEncoded()).object()->size(), 15u);
}

// Each stored row is read alone: the few words a type, a kind or a status takes are one
// text for every row, and any other word reads as it was written.
TEST(ChatSummaryStored, RowsReadAloneShareTheirKnownWords)
{
    struct Case {
        QString type, kind, status;
        bool known;
    };
    // In the last row each word is outside its known set. Such words have to read back unchanged,
    // just without sharing.
    const std::vector<Case> cases = {
        {QStringLiteral("group"), QStringLiteral("text"), QStringLiteral("sent"), true},
        {QStringLiteral("direct"), QStringLiteral("image"), QStringLiteral("read"), true},
        {QStringLiteral("family"), QStringLiteral("call"), QStringLiteral("delivered"), true},
        {QStringLiteral("club"), QStringLiteral("poll"), QStringLiteral("seen"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        ChatSummary chat;
        chat.id = QStringLiteral("c1");
        chat.type = c.type;
        chat.lastKind = c.kind;
        chat.lastStatus = c.status;
        const ChatSummary first = roundTrip(chat);
        chat.id = QStringLiteral("c2");
        // The two rows are decoded apart and are both still alive when compared. Otherwise the
        // memory of the first text could be used again for the second, and equal addresses would
        // prove nothing.
        const ChatSummary second = roundTrip(chat);
        EXPECT_EQ(first.type, c.type);
        EXPECT_EQ(first.lastKind, c.kind);
        EXPECT_EQ(first.lastStatus, c.status);
        EXPECT_EQ(second.id, QStringLiteral("c2"));
        // One text or two copies, by where their characters lie.
        EXPECT_EQ(first.type.constData() == second.type.constData(), c.known);
        // Equal content would not do here: == on the texts holds for copies as well. constData()
        // does not detach, so looking at the address does not itself break the sharing.
        EXPECT_EQ(first.lastKind->constData() == second.lastKind->constData(), c.known);
        EXPECT_EQ(first.lastStatus->constData() == second.lastStatus->constData(), c.known);
    }
}

// A row writes every flag, set or not, in either writer; a row without the unset ones
// (as some older rows are) reads as the same chat, unset flags false.
TEST(ChatSummaryStored, EveryFlagIsWrittenAndAMissingOneReadsAsUnset)
{
    // A flag added to the chat belongs in this list too, or neither half of the test looks at it.
    const char* flags[] = {"archived", "isPrivate", "isSystemAccount", "lastCallMissed", "lastCallVideo",
                           "lastListened", "markedUnread", "muted", "peerBlocked", "peerHasStatus", "readOnly"};
    ChatSummary chat;
    chat.id = QStringLiteral("c1");
    chat.muted = true;
    chat.lastListened = true;
    const JSONValue stored = chat.stored();
    const JSONValue encoded = JSONValue::fromData(chat.storedEncoded());
    for (const char* flag : flags) {
        // These are the two flags set above. The views make this a comparison of characters;
        // comparing the bare pointers would compare addresses.
        const bool set = QByteArrayView(flag) == "muted" || QByteArrayView(flag) == "lastListened";
        for (const JSONValue* form : {&stored, &encoded}) {
            const JSONValue* value = form->find(QString::fromLatin1(flag));
            // Fatal, because the next line reads through the pointer.
            ASSERT_TRUE(value) << flag;
            EXPECT_EQ(*value, JSONValue(set)) << flag;
        }
    }
    EXPECT_EQ(ChatSummary::fromStored(encoded), chat);

    // The form without the unset flags.
    JSONObject setOnly = *stored.object();
    // Takes out the flags stored as false and keeps the two set ones. removing gives back a new
    // object, so the result has to be assigned, and value is not used again after that.
    for (const char* flag : flags)
        if (const JSONValue* value = setOnly.find(QString::fromLatin1(flag)); value && *value == JSONValue(false))
            setOnly = setOnly.removing(QString::fromLatin1(flag));
    EXPECT_EQ(ChatSummary::fromStored(JSONValue(setOnly)), chat);
    // The same chat written out by hand, with the two flags and both counts but without the nine
    // unset flags.
    EXPECT_EQ(ChatSummary::fromStored(parse(R"({"id": "c1", "muted": true, "lastListened": true, "unread": 0,
        "membersCount": 0, "type": "group"})")), chat);
}

// A missing type becomes "group", and null for an optional member such as the title counts as
// absent. The counts stay as stored: -5 members survive here, though the server reader would not
// let them in. The system-account rule applies on this path as well.
TEST(ChatSummaryStored, ReadingFallsBackAndNormalises)
{
    const ChatSummary chat = ChatSummary::fromStored(parse(R"({"id": "s", "peerId": "vamo-system", "unread": -2,
        "membersCount": -5, "title": null, "lastAt": 731000000.25})"));
    EXPECT_EQ(chat.type, u"group");
    EXPECT_EQ(chat.unread, -2);
    EXPECT_EQ(chat.membersCount, -5);
    EXPECT_EQ(chat.title, u"Система");
    EXPECT_TRUE(chat.readOnly);
    // The fraction counts: 731000000.25 seconds are 731'000'000'250'000 microseconds after the
    // reference moment.
    EXPECT_EQ(chat.lastAt, Date{StoredDate::referenceMicroseconds + 731'000'000'250'000});
}

// The kind of error tells what was wrong: a missing required key, null where a value is required,
// a value of another JSON type, or a number that does not fit its member. Nothing is converted as
// in the server reader, so the id 42 and a muted flag of 1 are faults here.
TEST(ChatSummaryStored, WrongKindsFailTheRecord)
{
    struct Case {
        const char* json;
        DecodingError::Kind kind;
        const char* key;
    };
    // 2.5 and 1e300 are numbers, as their members ask, so they are no type mismatch; they fail
    // because one is no integer and the other lies beyond what a date can hold.
    const Case cases[] = {
        {R"({"type": "group"})", DecodingError::Kind::keyNotFound, "id"},
        {R"({"id": null})", DecodingError::Kind::valueNotFound, "id"},
        {R"({"id": 42})", DecodingError::Kind::typeMismatch, "id"},
        {R"({"id": "c", "muted": 1})", DecodingError::Kind::typeMismatch, "muted"},
        {R"({"id": "c", "unread": "3"})", DecodingError::Kind::typeMismatch, "unread"},
        {R"({"id": "c", "unread": 2.5})", DecodingError::Kind::dataCorrupted, "unread"},
        {R"({"id": "c", "lastAt": "2024-01-01T00:00:00Z"})", DecodingError::Kind::typeMismatch, "lastAt"},
        {R"({"id": "c", "title": 5})", DecodingError::Kind::typeMismatch, "title"},
        {R"({"id": "c", "pinnedAt": 1e300})", DecodingError::Kind::dataCorrupted, "pinnedAt"},
    };
    for (const Case& c : cases) {
        try {
            // The result is not needed, since the call is expected to throw. If it returns, the
            // next line records the failure, and the table goes on with its next row.
            ChatSummary::fromStored(parse(c.json));
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.json;
            // The path holds just the one key, as these members lie at the top level of the
            // record.
            EXPECT_EQ(error.codingPath(), QStringList{QString::fromUtf8(c.key)}) << c.json;
        }
    }
    // A value that is no object fails as a whole; no kind or key is asked for here.
    EXPECT_THROW(ChatSummary::fromStored(parse("[]")), DecodingError);
    // A whole double is still an integer.
    EXPECT_EQ(ChatSummary::fromStored(parse(R"({"id": "c", "unread": 3.0})")).unread, 3);
}

// Members the record does not know, before, between and after the known keys (an upper-case
// letter sorts before every lower-case one), leave every known member read.
TEST(ChatSummaryStored, UnknownMembersAnywhereLeaveTheKnownOnes)
{
    // The strangers sit close to real keys: "Id" and "idx" beside "id", "lastB" between "lastAt"
    // and "lastCallMissed", "unreadZ" after "unread". A reader that walks the keys in order must
    // not stop at them, skip past a known key or take a similar one for it.
    const ChatSummary chat = ChatSummary::fromStored(parse(R"({"Id": "upper", "aaa": 1, "archived": true,
        "id": "c", "idx": "not the id", "lastAt": 10, "lastB": "x", "lastCallMissed": true, "peerHasStory114": true,
        "title": "Чат", "unread": 4, "unreadZ": 9, "zzz": null})"));
    EXPECT_EQ(chat.id, u"c");
    EXPECT_TRUE(chat.archived);
    // Ten whole seconds after the reference moment, given as an integer; the stored date does not
    // need a fraction.
    EXPECT_EQ(chat.lastAt, Date{StoredDate::referenceMicroseconds + 10'000'000});
    EXPECT_TRUE(chat.lastCallMissed);
    EXPECT_EQ(chat.title, u"Чат");
    EXPECT_EQ(chat.unread, 4);
    EXPECT_FALSE(chat.muted);
    EXPECT_EQ(chat.type, u"group");
    // Only the known members are read: a fault in an unknown one is no fault of the record.
    EXPECT_EQ(ChatSummary::fromStored(parse(R"({"id": "c", "lastZ": [1], "typo": 5})")).id, u"c");
}

// stored() followed by encoded() is the measure, and storedEncoded() has to give the same bytes,
// key order, escapes and number format included. Any change to one writer, such as a new member,
// has to be made in the other too.
TEST(ChatSummaryStored, WrittenBytesAreThoseOfTheStoredValue)
{
    // Rows of every shape: each optional member there or not, texts that need escapes, a
    // lone surrogate and pairs, dates whole, fractional, negative and far out, extreme counts.
    const QString texts[] = {QString(), QStringLiteral("c1"), QStringLiteral("Семья «Ивановы» 🌿"),
                             QStringLiteral("\"кавычки\" и \\ слеш\n\t\x01\x1f конец"),
                             QString(QChar(0xD83D)) + QStringLiteral("лишь половина"), QStringLiteral("/a.png")};
    const Date dates[] = {Date{0}, Date{-1}, ChatSummary::distantPast, Date{StoredDate::referenceMicroseconds},
                          Date{1'709'622'489'123'457}, Date{4'102'444'800'999'999}, Date{1'709'622'489'000'000}};
    // The two extremes have more digits than a double can hold, so a writer that took the counts
    // through a double would give different bytes.
    const qint64 counts[] = {0, 1, -3, 4200, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    RandomShapes shapes(11);
    const auto pick = [&shapes](const auto& items) { return shapes.pick(items); };
    const auto text = [&] { return shapes.maybe(texts); };
    const auto date = [&] { return shapes.maybe(dates); };
    const auto flag = [&] { return shapes.flag(); };
    // One buffer for every row in turn, as a save of many rows encodes them: a row after a
    // longer one, and one longer than the buffer's first room, leave nothing of the others.
    QByteArray buffer;
    // Rows follow each other in the same buffer, so the order of long and short ones is part of
    // the test.
    for (int i = 0; i < 400; ++i) {
        ChatSummary chat;
        // The id is not optional, so a missing draw is replaced. The draw may also be an empty
        // text, which the writers still have to write alike.
        chat.id = text().value_or(QStringLiteral("c"));
        chat.type = random() % 2 ? QStringLiteral("direct") : pick(texts);
        // Rows 7, 57, 107 and so on get a title of 900 letters that take two bytes each in UTF-8,
        // so 1800 bytes for the title alone. The rows between them are mostly much shorter.
        chat.title = i % 50 == 7 ? std::optional<QString>(QString(900, QChar(0x0436))) : text();
        chat.avatarURL = text();
        chat.readOnly = flag();
        chat.isSystemAccount = flag();
        chat.peerId = text();
        chat.systemKey = text();
        chat.isPrivate = flag();
        chat.familyId = text();
        chat.lastText = text();
        chat.lastAt = date();
        chat.lastMessageId = text();
        chat.unread = pick(counts);
        chat.pinnedAt = date();
        chat.muted = flag();
        chat.lastSenderId = text();
        chat.lastSenderName = text();
        chat.lastKind = text();
        // A duration is there in some rows and absent in others, so both writers have to leave the
        // member out in the same cases.
        if (flag())
            chat.lastDurationMs = pick(counts);
        chat.lastListened = flag();
        chat.lastCallMissed = flag();
        chat.lastCallVideo = flag();
        chat.lastStatus = text();
        chat.peerHasStatus = flag();
        // This flag is not part of the stored form; drawing it at random checks that it does not
        // leak into the bytes.
        chat.peerHasStory114 = flag();
        chat.membersCount = pick(counts);
        chat.archived = flag();
        chat.archivedAt = date();
        chat.markedUnread = flag();
        chat.clearedAt = date();
        chat.peerBlocked = flag();
        // First with a buffer of its own, then below with the shared one, so a failure tells
        // whether the writing or the reuse is to blame. As std::string the bytes are printed
        // readably, and i names the row.
        ASSERT_EQ(chat.storedEncoded().toStdString(), chat.stored().encoded().toStdString()) << i;
        // The buffer is handed in and taken back, so its memory can serve the next row. It still
        // holds the previous row on the way in, and a tail left from a longer one would show in
        // the comparison.
        buffer = chat.storedEncoded(std::move(buffer));
        ASSERT_EQ(buffer.toStdString(), chat.stored().encoded().toStdString()) << i;
    }
}

// A read state holds two times, up to which messages were delivered and read. A message dated at
// or before such a time has reached that step. The status moves from sent to delivered to read and
// not back, and a missing status counts as sent.
TEST(ChatSummaryDerived, TheOwnLastMessageFollowsTheReadStateForwardOnly)
{
    const Date at = iso("2024-05-01T10:00:00Z");
    const Date before = iso("2024-05-01T09:59:59Z");
    struct Case {
        const char* name;
        std::optional<QString> sender;
        std::optional<QString> status;
        ChatReadState state;
        std::optional<QString> after;
    };
    // With the message at 10:00:00, a delivered time of 10:00:00 is enough, so the limit is
    // included. A state of 09:59:59 does not reach it and leaves "sent". In the fifth row the
    // state knows of delivery only, and "read" stays. The last message of u2 is not the user's
    // own, so its status is not touched even when both times reach it.
    const Case cases[] = {
        {"delivered at its time", QStringLiteral("u1"), QStringLiteral("sent"), {at, std::nullopt}, QStringLiteral("delivered")},
        {"read later", QStringLiteral("u1"), QStringLiteral("delivered"), {at, Date{at.microsecondsSinceEpoch + 1}}, QStringLiteral("read")},
        {"no status reads as sent", QStringLiteral("u1"), std::nullopt, {at, std::nullopt}, QStringLiteral("delivered")},
        {"a state older than the message", QStringLiteral("u1"), QStringLiteral("sent"), {before, before}, QStringLiteral("sent")},
        {"never back", QStringLiteral("u1"), QStringLiteral("read"), {at, std::nullopt}, QStringLiteral("read")},
        {"someone else's message", QStringLiteral("u2"), std::nullopt, {at, at}, std::nullopt},
    };
    for (const Case& c : cases) {
        ChatSummary chat;
        chat.lastText = QStringLiteral("a");
        chat.lastAt = at;
        chat.lastSenderId = c.sender;
        chat.lastStatus = c.status;
        // The second argument is the user's own id; it is compared with the sender to tell whether
        // the last message is theirs.
        const bool moved = chat.followReadState(c.state, QStringLiteral("u1"));
        EXPECT_EQ(chat.lastStatus, c.after) << c.name;
        // The answer is true exactly when the status changed, so a caller can tell from it whether
        // the row needs saving or drawing again.
        EXPECT_EQ(moved, c.after != c.status) << c.name;
    }

    // And what a row's status says goes the other way.
    ChatSummary own;
    own.lastAt = at;
    own.lastSenderId = QStringLiteral("u1");
    own.lastStatus = QStringLiteral("delivered");
    // Delivered says nothing about reading, so the second time stays absent; "read" below fills
    // both, since a message that was read was delivered too.
    EXPECT_EQ(own.lastReadState(QStringLiteral("u1")), (ChatReadState{at, std::nullopt}));
    own.lastStatus = QStringLiteral("read");
    EXPECT_EQ(own.lastReadState(QStringLiteral("u1")), (ChatReadState{at, at}));
    own.lastStatus = QStringLiteral("sent");
    // Sent proves neither step, so there is no state at all instead of one with two absent times.
    EXPECT_FALSE(own.lastReadState(QStringLiteral("u1")));
    own.lastStatus = QStringLiteral("read");
    // The status on someone else's message gives no state, and neither does any message when the
    // user's own id is unknown.
    EXPECT_FALSE(own.lastReadState(QStringLiteral("u2")));
    EXPECT_FALSE(own.lastReadState(std::nullopt));
}
