/*
 * Decodes JSON payloads through ListTyping::fromData and ChatMemberUpdate::fromData and compares
 * each result with an expected value, where nullopt means the payload is rejected. The cases sit
 * in tables whose rows go through json(), so a new rule is usually one more row. In both decoders
 * the chat id decides acceptance, while the other fields fall back to defaults. The label texts
 * and the two event names are checked literally.
 */
#include "ChatListSync/ListTyping.h"

#include "Chats/ChatsTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue json(const char* text) { return JSONValue::fromData(QByteArray(text)); }

// Optional because fromData also takes nullopt, for a user who is not known yet.
const std::optional<QString> me = QStringLiteral("me");

} // namespace

TEST(ListTyping, Decoding)
{
    struct Case {
        const char* payload;
        std::optional<QString> myId;
        std::optional<ListTyping> expected;
    };
    // Only a missing, null, empty or non-scalar chatId, a payload that is no object, or the user's
    // own id rejects a row. Unclear "typing" values count as typing: "maybe" and null give true,
    // while false, 0, "0" and "false" give false.
    const Case cases[] = {
        {R"({"chatId":"c","userId":"u","name":"Анна","typing":true})", me, ListTyping{"c", "Анна", "u", true}},
        // Without "typing" the person is typing.
        {R"({"chatId":"c","userId":"u"})", me, ListTyping{"c", "", "u", true}},
        {R"({"chatId":"c","typing":false})", me, ListTyping{"c", "", std::nullopt, false}},
        {R"({"chatId":"c","typing":"0"})", me, ListTyping{"c", "", std::nullopt, false}},
        {R"({"chatId":"c","typing":"false"})", me, ListTyping{"c", "", std::nullopt, false}},
        {R"({"chatId":"c","typing":0})", me, ListTyping{"c", "", std::nullopt, false}},
        {R"({"chatId":"c","typing":"maybe"})", me, ListTyping{"c", "", std::nullopt, true}},
        {R"({"chatId":"c","typing":null})", me, ListTyping{"c", "", std::nullopt, true}},
        // A number or a bool reads as its text.
        {R"({"chatId":42,"userId":7,"name":true})", me, ListTyping{"42", "true", "7", true}},
        // The user's own typing echoed back; unknown user: kept.
        {R"({"chatId":"c","userId":"me"})", me, std::nullopt},
        {R"({"chatId":"c","userId":"me"})", std::nullopt, ListTyping{"c", "", "me", true}},
        {R"({"chatId":"","userId":"u"})", me, std::nullopt},
        {R"({"chatId":null})", me, std::nullopt},
        {R"({"chatId":["c"]})", me, std::nullopt},
        {R"({"chatId":{"id":"c"}})", me, std::nullopt},
        {R"({"userId":"u"})", me, std::nullopt},
        {R"([{"chatId":"c"}])", me, std::nullopt},
        {R"("c")", me, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListTyping::fromData(json(c.payload), c.myId), c.expected) << c.payload;
}

TEST(ListTyping, Label)
{
    // The flag drops the name even though one is known; with the flag off, an empty name gives the
    // same bare text.
    EXPECT_EQ((ListTyping{"c", "Анна", std::nullopt, true}).label(true), u"печатает…");
    EXPECT_EQ((ListTyping{"c", "Анна", std::nullopt, true}).label(false), u"Анна печатает…");
    EXPECT_EQ((ListTyping{"c", "", std::nullopt, true}).label(false), u"печатает…");
}

TEST(ChatMemberUpdate, Decoding)
{
    EXPECT_EQ(ChatMemberUpdate::event, u"chat:member-updated");
    EXPECT_EQ(ChatMemberUpdate::blockEvent, u"user:block-updated");
    const auto cleared = JSONValue::parseISODate(u"2026-03-01T10:00:00.250Z");
    // If this date failed to parse, the first row would expect nullopt and a decoder that loses
    // dates would pass.
    ASSERT_TRUE(cleared);
    struct Case {
        const char* payload;
        std::optional<ChatMemberUpdate> expected;
    };
    // The number 5 becomes the id "5", as in ListTyping, and an unusable clearedAt merely leaves
    // the date empty.
    const Case cases[] = {
        {R"({"chatId":"c","clearedAt":"2026-03-01T10:00:00.250Z"})", ChatMemberUpdate{"c", cleared}},
        {R"({"chatId":"c","clearedAt":"2026-03-01T10:00:00Z"})",
         ChatMemberUpdate{"c", JSONValue::parseISODate(u"2026-03-01T10:00:00Z")}},
        // A bad date never rejects the payload.
        {R"({"chatId":"c","clearedAt":"yesterday"})", ChatMemberUpdate{"c", std::nullopt}},
        {R"({"chatId":"c","clearedAt":{}})", ChatMemberUpdate{"c", std::nullopt}},
        {R"({"chatId":"c"})", ChatMemberUpdate{"c", std::nullopt}},
        {R"({"chatId":5})", ChatMemberUpdate{"5", std::nullopt}},
        {R"({"chatId":""})", std::nullopt},
        {R"({"clearedAt":"2026-03-01T10:00:00Z"})", std::nullopt},
        {R"([{"chatId":"c"}])", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatMemberUpdate::fromData(json(c.payload)), c.expected) << c.payload;
}
