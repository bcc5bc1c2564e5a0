// A remote notification's payload read into kind, person, chat, message and call,
// what a notice may show of the person, and the avatar request guard.

#include "NotificationPolicy/NotificationAvatar064.h"

#include <gtest/gtest.h>

using namespace qelt;
using Avatar = NotificationAvatar064;
using Kind = NotificationAvatar064::Kind;

namespace {

Avatar read(const char* json) { return Avatar::fromPayload(JSONValue::fromData(json)); }
// Returns an optional so that expected values have the same type as the fields they are compared
// with, and an unset field differs from an empty one.
std::optional<QString> text(const char* s) { return QString::fromUtf8(s); }

} // namespace

TEST(NotificationAvatar064, Kinds)
{
    struct Row {
        const char* payload;
        Kind kind;
    };
    // The type is trimmed and then matched exactly: "  message\n" is a message, but "Message" is
    // not. Unknown or non-text types, and payloads that are not objects, fall to userOther.
    const std::vector<Row> rows{
        {R"({"type": "  message\n"})", Kind::message},   {R"({"type": "Message"})", Kind::userOther},
        {R"({"type": "call"})", Kind::call},             {R"({"type": "call_alert"})", Kind::call},
        {R"({"type": "missed_call"})", Kind::missedCall}, {R"({"type": "call_cancel"})", Kind::cancellation},
        {R"({"type": 3})", Kind::userOther},             {R"(["message"])", Kind::userOther},
        {R"({})", Kind::userOther},
    };
    for (const Row& row : rows)
        EXPECT_EQ(read(row.payload).kind, row.kind) << row.payload;
    // A payload that is not an object reads as a default Avatar, with nothing set beyond the
    // default kind.
    EXPECT_EQ(read(R"(["message"])"), Avatar{});
}

TEST(NotificationAvatar064, ThePerson)
{
    struct Row {
        const char* payload;
        // Unset means that the payload names nobody, as opposed to a person known only by id or
        // only by name.
        std::optional<Avatar::Person> person;
    };
    // For a message the sender's fields come first, and the actor's name and picture are taken
    // only when both ids agree, as with u1 in the second row. With no id at all, a sender name
    // still makes a person. A call without callerId falls back to the actor, whereas a
    // cancellation names nobody even with an actor. Blank texts count as missing, so the last row
    // has no person.
    const std::vector<Row> rows{
        // The actor's name belongs to another id: not taken.
        {R"({"type":"message","senderId":"u1","actorId":"u2","actorName":"Аня"})",
         Avatar::Person{text("u1"), std::nullopt, std::nullopt}},
        {R"({"type":"message","senderId":"u1","actorId":"u1","actorName":"Аня","avatarUrl":"/uploads/a"})",
         Avatar::Person{text("u1"), text("Аня"), text("/uploads/a")}},
        {R"({"type":"message","senderName":" Боря ","actorName":"Аня"})",
         Avatar::Person{std::nullopt, text("Боря"), std::nullopt}},
        {R"({"type":"call","actorId":"u3","actorName":"Вера"})", Avatar::Person{text("u3"), text("Вера"), std::nullopt}},
        {R"({"type":"call","callerId":"u4","callerAvatarUrl":"/uploads/c"})",
         Avatar::Person{text("u4"), std::nullopt, text("/uploads/c")}},
        {R"({"type":"call_cancel","actorId":"u3","actorName":"Вера"})", std::nullopt},
        {R"({"type":"post","actorId":"u5"})", Avatar::Person{text("u5"), std::nullopt, std::nullopt}},
        {R"({"type":"post"})", std::nullopt},
        {R"({"type":"message","senderId":"","senderName":"  "})", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(read(row.payload).person, row.person) << row.payload;
}

TEST(NotificationAvatar064, ChatMessageCallAndGroupAvatar)
{
    const Avatar a = read(R"({"type":"message","roomId":"r1","messageId":"m1","callId":"k1",
                             "chatType":" group ","chatAvatarUrl":"/uploads/g"})");
    // roomId is used because there is no chatId; when both are present, chatId wins.
    EXPECT_EQ(a.chatID, text("r1"));
    EXPECT_EQ(a.messageID, text("m1"));
    EXPECT_EQ(a.callID, text("k1"));
    // chatType is trimmed before it is compared, so " group " still allows the group picture.
    EXPECT_EQ(a.groupAvatarURL, text("/uploads/g"));
    EXPECT_EQ(read(R"({"chatId":"c1","roomId":"r1"})").chatID, text("c1"));
    // Only a stated direct chat drops the group picture here. A missing chatType, as in the next
    // check, does not.
    EXPECT_EQ(read(R"({"chatType":"direct","chatAvatarUrl":"/uploads/g"})").groupAvatarURL, std::nullopt);
    EXPECT_EQ(read(R"({"chatAvatarUrl":"/uploads/g"})").groupAvatarURL, text("/uploads/g"));
}

TEST(NotificationAvatar064, TextFieldsWithinTheirLimits)
{
    // 4096 bytes is the largest accepted length. The 2049 Cyrillic letters below take 4098 bytes
    // in UTF-8 and are refused, although they are far fewer characters than that.
    const QString fits = QString(4096, QLatin1Char('a'));
    const QString over = QString(4097, QLatin1Char('a'));
    // Builds the JSON value directly, so control characters reach the reader without passing
    // through JSON text and its escapes.
    auto payload = [](const QString& value) { return JSONValue::object({{"chatId", value}}); };
    EXPECT_EQ(Avatar::fromPayload(payload(fits)).chatID, fits);
    EXPECT_EQ(Avatar::fromPayload(payload(over)).chatID, std::nullopt);
    // Two-byte letters count by their UTF-8 size.
    EXPECT_EQ(Avatar::fromPayload(payload(QString(2049, QChar(0x0436)))).chatID, std::nullopt);
    // A control or invisible character inside the text refuses the whole field; it is not cut out
    // to leave "c1".
    EXPECT_EQ(Avatar::fromPayload(payload(QStringLiteral("c\t1"))).chatID, std::nullopt);
    EXPECT_EQ(Avatar::fromPayload(payload(QStringLiteral("c\u200B1"))).chatID, std::nullopt);
    // A number is not turned into text here, unlike the ids in the feed readers.
    EXPECT_EQ(Avatar::fromPayload(JSONValue::object({{"chatId", 7}})).chatID, std::nullopt);
    // Only separators and line breaks are trimmed: a tab or a byte order mark at an end is a control.
    EXPECT_EQ(Avatar::fromPayload(payload(QStringLiteral("\u3000c1\u2028\r"))).chatID, text("c1"));
    EXPECT_EQ(Avatar::fromPayload(payload(QStringLiteral("\tc1"))).chatID, std::nullopt);
    EXPECT_EQ(Avatar::fromPayload(payload(QStringLiteral("c1\uFEFF"))).chatID, std::nullopt);
}

TEST(NotificationAvatar064, WhatANoticeMayShow)
{
    // The policy resolves relative picture paths against this base and gives no address for a
    // picture on another host.
    const NotificationAvatar064URLPolicy policy = NotificationAvatar064URLPolicy(QStringLiteral("https://media.example.org"));
    const Avatar a = read(R"({"type":"message","senderId":"u1","senderName":"Аня",
                             "senderAvatarUrl":"/uploads/a.jpg","chatAvatarUrl":"https://evil.example.com/uploads/g"})");
    // The values go in by position. The second and third flags block the notice when true, so they
    // are false here, and the last one is allowsAvatarDownload.
    const Avatar::Access all{true, false, false, true, true};
    const auto shown = a.presentation(all, policy);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->personID, text("u1"));
    EXPECT_EQ(shown->personName, text("Аня"));
    EXPECT_EQ(shown->personAvatarURL, QUrl(QStringLiteral("https://media.example.org/uploads/a.jpg")));
    // The group picture is on another host, so that address alone is dropped and the rest of the
    // notice remains.
    EXPECT_EQ(shown->groupAvatarURL, std::nullopt);

    Avatar::Access noDownload = all;
    noDownload.allowsAvatarDownload = false;
    // Without permission to download, both picture addresses are unset, but the person's id and
    // name are still shown.
    EXPECT_EQ(a.presentation(noDownload, policy), (Avatar::Presentation{text("u1"), text("Аня"), std::nullopt, std::nullopt}));

    // Each row differs from the granting set above in a single flag, so each of the first four
    // flags is shown to refuse the notice by itself.
    const std::vector<Avatar::Access> refused{{false, false, false, true, true},
                                              {true, true, false, true, true},
                                              {true, false, true, true, true},
                                              {true, false, false, false, true}};
    for (const Avatar::Access& access : refused)
        EXPECT_FALSE(a.presentation(access, policy));
    // A cancellation gives no notice even with full access.
    EXPECT_FALSE(read(R"({"type":"call_cancel"})").presentation(all, policy));
}

TEST(NotificationAvatar064IdentityGuard, OnlyTheCurrentRequestCounts)
{
    const Avatar a = read(R"({"type":"message","senderId":"u1","chatId":"c1","messageId":"m1"})");
    // The account and the request id come from the caller, the person and the chat from the
    // payload that was read.
    const auto identity = NotificationAvatar064Identity::make(QStringLiteral("acc"), QStringLiteral("r1"), a);
    EXPECT_EQ(identity.personID, text("u1"));
    EXPECT_EQ(identity.chatID, text("c1"));

    NotificationAvatar064IdentityGuard guard;
    const auto ticket = guard.begin(identity);
    ASSERT_TRUE(ticket);
    EXPECT_TRUE(guard.accepts(*ticket, identity));
    // The ticket is still current, but it was issued for another account, so the identity has to
    // match as well as the ticket.
    auto other = identity;
    other.accountID = QStringLiteral("acc2");
    EXPECT_FALSE(guard.accepts(*ticket, other));

    auto noRequest = identity;
    // An empty request id gets no ticket, and the attempt still ends the earlier request: the
    // first ticket is no longer accepted, even for its own identity.
    noRequest.requestID.clear();
    EXPECT_FALSE(guard.begin(noRequest));
    EXPECT_FALSE(guard.accepts(*ticket, identity));

    const auto again = guard.begin(identity);
    // Invalidating makes the outstanding ticket stale without a new request being started.
    guard.invalidate();
    EXPECT_FALSE(guard.accepts(*again, identity));

    NotificationAvatar064IdentityGuard wrapping;
    // The counter is unsigned, so starting a request at its largest value wraps it to 0 and a
    // ticket is still issued. Code using the generation must therefore compare for equality and
    // not for order.
    wrapping.generation = std::numeric_limits<quint64>::max();
    EXPECT_EQ(wrapping.begin(identity)->generation, 0u);
}
