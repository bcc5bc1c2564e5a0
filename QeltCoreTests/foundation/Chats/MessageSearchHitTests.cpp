/*
 * Turns JSON snippets into search hits and checks the fields that come out, then checks the two
 * display lines worked out from those fields. Most hits take the same path: text to JSON value,
 * JSON value to an optional hit that is empty when the input is refused. Hits built from plain
 * fields follow as a second way in, and they must obey the same system account rule. The last test
 * skips both and sets the members directly, so only the choice of the chat line is under test.
 */
#include "Chats/MessageSearchHit.h"

#include "Values/JSONValue.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// An empty result means the hit was refused, so callers assert on it before looking at any member.
std::optional<MessageSearchHit> read(const char* json)
{
    return MessageSearchHit::fromJSON(JSONValue::fromData(QByteArray(json)));
}

TEST(MessageSearchHit, ReadsItsMembersAndRefusesAHitWithoutAMessageOrAChat)
{
    // The numeric id 17 must come back as the text "17", the sender's name without its outer
    // spaces, and the strings "TRUE" and "1" as set flags.
    const auto hit = read(R"({"id": 17, "chatId": "c1", "chatTitle": "Дача", "chatAvatarUrl": "/g.png",
        "peerId": "u2", "systemKey": "votes", "senderName": "  Анна Петрова ", "senderId": "u2",
        "senderAvatarUrl": "/a.png", "text": "Шашлык в субботу", "createdAt": "2026-12-01T10:00:00.000Z",
        "readOnly": "TRUE", "isSystemAccount": "1"})");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->id, u"17"_qs);
    EXPECT_EQ(hit->chatType, u"group"_qs); // the default of a missing type
    EXPECT_EQ(hit->chatTitle, u"Дача"_qs);
    EXPECT_EQ(hit->chatAvatarURL, u"/g.png"_qs);
    EXPECT_EQ(hit->peerId, u"u2"_qs);
    EXPECT_EQ(hit->systemKey, u"votes"_qs);
    EXPECT_EQ(hit->senderName, u"Анна Петрова"_qs);
    EXPECT_EQ(hit->senderAvatarURL, u"/a.png"_qs);
    EXPECT_EQ(hit->text, u"Шашлык в субботу"_qs);
    // The expected date comes from the value model's own reading of the same text, so the hit has
    // to agree with that reading.
    EXPECT_EQ(hit->createdAt, JSONValue(u"2026-12-01T10:00:00.000Z"_qs).date());
    // A flag set without the system account's peer leaves the chat's title and picture.
    EXPECT_TRUE(hit->readOnly);
    EXPECT_TRUE(hit->isSystemAccount);

    // Four refusals: an empty id, a missing chatId, a null chatId, and an array where an object is
    // needed.
    for (const char* refused : {R"({"id": "", "chatId": "c1"})", R"({"id": "m1"})", R"({"id": "m1", "chatId": null})",
                                R"(["m1", "c1"])"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(read(refused), std::nullopt);
    }
}

TEST(MessageSearchHit, TakesTheSenderFromTheSenderObjectAndReadsFlagsAsTheValueModelDoes)
{
    struct Case {
        const char* json;
        std::optional<QString> senderId;
        bool readOnly;
        QString senderLine;
    };
    // A null senderId falls back to the id inside "sender", while a present one wins over it: "u1"
    // stays although the object says "u7". The number 42 becomes text. For the flag, 0 and "no"
    // read as false, "1" and true as true.
    const std::vector<Case> cases = {
        {R"({"id": "m", "chatId": "c", "senderId": null, "sender": {"id": "u7"}, "readOnly": 0})", u"u7"_qs, false,
         u"Без имени"_qs},
        {R"({"id": "m", "chatId": "c", "senderId": "u1", "sender": {"id": "u7"}, "readOnly": "1"})", u"u1"_qs, true,
         u"Без имени"_qs},
        {R"({"id": "m", "chatId": "c", "senderId": 42, "readOnly": true, "senderName": "Олег"})", u"42"_qs, true,
         u"Олег"_qs},
        {R"({"id": "m", "chatId": "c", "readOnly": "no", "senderName": "   "})", std::nullopt, false,
         u"Без имени"_qs},
        // A byte order mark and a no-break space are white space at the ends as well.
        {R"({"id": "m", "chatId": "c", "senderName": "\ufeff Олег\u00a0"})", std::nullopt, false, u"Олег"_qs},
        {R"({"id": "m", "chatId": "c", "senderName": "\ufeff"})", std::nullopt, false, u"Без имени"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto hit = read(c.json);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->senderId, c.senderId);
        EXPECT_EQ(hit->readOnly, c.readOnly);
        EXPECT_EQ(hit->senderLine(), c.senderLine);
    }
}

TEST(MessageSearchHit, TheSystemAccountIsReadOnlyAndNamedAsItselfWhateverTheFieldsSay)
{
    // Both flags are sent as false and the title, picture and sender name are all different from
    // the expected ones, so each check below shows the peer id overriding a field.
    const auto fromServer = read(R"({"id": "m", "chatId": "c", "peerId": "vamo-system", "chatTitle": "Новости",
        "chatAvatarUrl": "/x.png", "readOnly": false, "isSystemAccount": false, "senderId": "vamo-system",
        "senderName": "Робот"})");
    ASSERT_TRUE(fromServer);
    EXPECT_TRUE(fromServer->readOnly);
    EXPECT_TRUE(fromServer->isSystemAccount);
    EXPECT_EQ(fromServer->chatTitle, u"Система"_qs);
    EXPECT_EQ(fromServer->chatAvatarURL, u"/uploads/avatars/vamo-system-v1.png"_qs);
    // The sender is renamed here because senderId is the system account as well; having it as the
    // peer is not enough, as the hit made from fields shows.
    EXPECT_EQ(fromServer->senderName, u"Система"_qs);

    // Made from fields, the same rule holds.
    MessageSearchHit fields;
    fields.id = u"m"_qs;
    fields.chatId = u"c"_qs;
    fields.peerId = u"vamo-system"_qs;
    fields.senderName = u" Робот "_qs;
    // No senderId is set, and the name keeps its outer spaces: trimming belongs to reading JSON,
    // not to this path.
    const MessageSearchHit made = MessageSearchHit::fromFields(fields);
    EXPECT_TRUE(made.readOnly);
    EXPECT_EQ(made.chatTitle, u"Система"_qs);
    EXPECT_EQ(made.senderName, u" Робот "_qs); // taken as given: the sender is someone else

    // Another peer with the flag set keeps its own title.
    fields.peerId = u"u2"_qs;
    // The peer id decides, not the flag: with "u2" as peer a set flag neither renames the chat nor
    // makes it read-only.
    fields.isSystemAccount = true;
    fields.chatTitle = u"Соседи"_qs;
    EXPECT_EQ(MessageSearchHit::fromFields(fields).chatTitle, u"Соседи"_qs);
    EXPECT_FALSE(MessageSearchHit::fromFields(fields).readOnly);
}

TEST(MessageSearchHit, ThePrivateChatNamedAfterItsSenderShowsNoChatLine)
{
    struct Case {
        QString chatType;
        std::optional<QString> chatTitle;
        QString senderName;
        QString chatLine;
        bool shows;
    };
    // The line is hidden only when the type is "direct" and the line shown equals the sender's
    // name. The fallback counts too: with no title the line reads "Чат", so a sender called "Чат"
    // hides it and "Анна" does not.
    const std::vector<Case> cases = {
        {u"direct"_qs, u"Анна"_qs, u"Анна"_qs, u"Анна"_qs, false},
        {u"direct"_qs, u"анна"_qs, u"Анна"_qs, u"анна"_qs, true}, // compared exactly
        {u"group"_qs, u"Анна"_qs, u"Анна"_qs, u"Анна"_qs, true},
        {u"direct"_qs, std::nullopt, u"Анна"_qs, u"Чат"_qs, true},
        {u"direct"_qs, std::nullopt, u"Чат"_qs, u"Чат"_qs, false},
        {u"direct"_qs, u""_qs, u""_qs, u""_qs, false}, // an empty title stays empty
        {u"group"_qs, u""_qs, u"Олег"_qs, u""_qs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.chatType + u" / "_qs + c.chatTitle.value_or(u"-"_qs) + u" / "_qs + c.senderName).toStdString());
        MessageSearchHit hit;
        hit.chatType = c.chatType;
        hit.chatTitle = c.chatTitle;
        hit.senderName = c.senderName;
        EXPECT_EQ(hit.chatLine(), c.chatLine);
        EXPECT_EQ(hit.showsChatLine(), c.shows);
    }
}

} // namespace
