/*
 * Checks the strict readers that decide whether a server message may be taken in. The core reader
 * holds a message to fewer rules than the full one, which also wants the exact message asked for.
 * A table changes one member of a good message at a time and states what each reader must say.
 * Further tests cover call records, messages changed after decoding, and the texts of
 * PushTargetReadiness076.
 */
#include "ChatsApi/StrictMessageReaders.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qelt;

namespace {

// These match chatId and id in serverMessage(), so a refusal in the table comes from the changed
// member and not from the ids asked for.
const QString chat = QStringLiteral("c1");
const QString message = QStringLiteral("m1");

JSONValue parsed(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

// A server message as the fake server sends it, which both readers take.
JSONObject serverMessage()
{
    return *parsed(R"({"id":"m1","chatId":"c1","senderId":"u1","sender":{"id":"u1","firstName":"Анна","avatarUrl":null},
        "text":"Привет","createdAt":"2026-01-02T03:04:05.000Z","attachments":[],"reactions":{},"type":"text"})")
                .object();
}

// One change to the good message and the two verdicts. No row has `full` without `core`: what the
// core reader refuses, the full one refuses too.
struct Case {
    const char* name;
    const char* key;
    const char* value; // JSON text; nullptr removes the member
    bool core;
    bool full;
};

class StrictMessageCase : public testing::TestWithParam<Case> {};

TEST_P(StrictMessageCase, AdmitsOnlyWhatTheRulesAdmit)
{
    const Case& c = GetParam();
    // The change is made on a copy, and a null `value` differs from the text "null". For `text`,
    // the first removes the member and is refused, while the second sets a JSON null and is
    // admitted.
    const JSONObject base = serverMessage();
    const JSONObject changed = c.value ? base.setting(QString::fromUtf8(c.key), parsed(c.value))
                                       : base.removing(QString::fromUtf8(c.key));
    const JSONValue json(changed);
    const StrictMessageReaders readers;
    EXPECT_EQ(readers.decodedCore(json, chat).has_value(), c.core) << c.name;
    EXPECT_EQ(readers.decoded(json, chat, message).has_value(), c.full) << c.name;
    // Some changed messages may not decode at all, and then there is no ChatMessage to pass. For
    // the others, the two checks that take a decoded message must agree with decodedCore().
    if (const std::optional<ChatMessage> fromJSON = ChatMessage::fromJSON(json, Date::now()); fromJSON) {
        EXPECT_EQ(readers.admittedCore(json, *fromJSON, chat).has_value(), c.core) << c.name;
        EXPECT_EQ(readers.admitsCore(json, *fromJSON, chat), c.core) << c.name;
    }
}

// Several rows come in pairs that mark where a rule ends. A numeric `kind` on an attachment passes
// the core reader and fails the full one, while a file address fails both, in any letter case and
// with one slash or more. A null deletedAt is the same as none, but a time there refuses the
// message.
const Case cases[] = {
    {"unchanged", "id", R"("m1")", true, true},
    {"local id", "id", R"("local_m1")", false, false},
    {"numeric id", "id", "1", false, false},
    {"id with a dot", "id", R"("m.1")", false, false},
    {"another chat", "chatId", R"("c2")", false, false},
    {"sender with a slash", "senderId", R"("u/1")", false, false},
    {"no creation time", "createdAt", nullptr, false, false},
    {"unreadable creation time", "createdAt", R"("вчера")", false, false},
    {"deletedAt null", "deletedAt", "null", true, true},
    {"deleted", "deletedAt", R"("2026-01-02T03:05:00Z")", false, false},
    {"no type", "type", nullptr, false, false},
    {"unknown type", "type", R"("sticker")", false, false},
    {"no text", "text", nullptr, false, false},
    {"text null", "text", "null", true, true},
    {"numeric text", "text", "5", false, false},
    {"no attachments", "attachments", nullptr, false, false},
    {"attachments null", "attachments", "null", true, true},
    {"attachments an object in a text message", "attachments", R"({"call":{"id":"k1"}})", false, false},
    {"attachment without url", "attachments", R"([{"kind":"image"}])", false, false},
    {"attachment with an empty object", "attachments", "[{}]", false, false},
    {"server attachment", "attachments", R"([{"kind":"image","url":"/uploads/a.png"}])", true, true},
    {"numeric kind", "attachments", R"([{"kind":1,"url":"/uploads/a.png"}])", true, false},
    {"file address", "attachments", R"([{"kind":"image","url":"file:///etc/passwd"}])", false, false},
    {"upper-case file address", "attachments", R"([{"kind":"image","url":"FILE:///etc/hostname"}])", false, false},
    {"mixed-case file address", "attachments", R"([{"kind":"file","url":"File://etc/passwd"}])", false, false},
    {"file scheme with one slash", "attachments", R"([{"kind":"file","url":"file:/etc/passwd"}])", false, false},
    {"listener with a blank", "attachments", R"([{"kind":"audio","url":"/a.ogg","listenedBy":["u 1"]}])", true, false},
    {"listeners", "attachments", R"([{"kind":"audio","url":"/a.ogg","listenedBy":["u1","u2"]}])", true, true},
    {"no sender", "sender", nullptr, true, false},
    {"sender null", "sender", "null", true, true},
    {"sender name a number", "sender", R"({"firstName":3})", true, false},
    {"unknown status", "status", R"("seen")", true, false},
    {"read status", "status", R"("read")", true, true},
    {"local failure note", "localFailureNote", R"("нет сети")", true, false},
    {"client id with a slash", "clientId", R"("a/b")", true, false},
    {"edited time unreadable", "editedAt", R"("потом")", true, false},
    {"edited time", "editedAt", R"("2026-01-02T03:06:00Z")", true, true},
    {"numeric creation time", "createdAt", "1767323045", false, false},
    {"reply without id", "replyTo", R"({"text":"a"})", true, false},
    {"reply", "replyTo", R"({"id":"m0","text":null,"sender":{"firstName":"Анна"}})", true, true},
    {"reaction with an empty user", "reactions", R"({"👍":[""]})", true, false},
    {"reaction with a long user", "reactions",
     R"({"👍":["uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu"]})",
     true, false},
    {"reactions", "reactions", R"({"👍":["u1","u2"]})", true, true},
};

// Makes each row a test of its own, so one failing row does not hide the others.
INSTANTIATE_TEST_SUITE_P(Messages, StrictMessageCase, testing::ValuesIn(cases));

TEST(StrictMessageReaders, RefusesWhatIsNotAMessageObject)
{
    // "{}" is an object but lacks every required member, so being an object is not enough.
    const StrictMessageReaders readers;
    for (const char* text : {"null", "[]", "{}", R"("m1")"})
        EXPECT_FALSE(readers.decodedCore(parsed(text), chat)) << text;
}

TEST(StrictMessageReaders, TakesACallRecordUnderAttachments)
{
    // Both members change together: the table refuses an object under `attachments` while the type
    // is still "text", and here the type "call" makes it acceptable.
    const JSONValue json(serverMessage().setting(QStringLiteral("type"), "call")
                             .setting(QStringLiteral("attachments"), parsed(R"({"call":{"id":"k1"}})")));
    EXPECT_TRUE(StrictMessageReaders().decodedCore(json, chat));
    // The type is right, but `call` holds a text where an object is wanted, so the record is
    // refused.
    const JSONValue notAnObject(serverMessage().setting(QStringLiteral("type"), "call")
                                    .setting(QStringLiteral("attachments"), parsed(R"({"call":"k1"})")));
    EXPECT_FALSE(StrictMessageReaders().decodedCore(notAnObject, chat));
}

// The message already decoded is held to the rules too, not only its JSON: the live
// burst writes the decoded one.
TEST(StrictMessageReaders, AdmitsADecodedMessageOnlyWhenItKeepsTheRules)
{
    const JSONValue json(serverMessage());
    const std::optional<ChatMessage> decoded = ChatMessage::fromJSON(json, Date::now());
    ASSERT_TRUE(decoded);
    const struct {
        const char* name;
        // Edits the decoded message while the JSON stays as it was, so a refusal can only come
        // from checking the decoded one.
        std::function<void(ChatMessage&)> change;
        bool admitted;
    } cases[] = {
        {"as decoded", [](ChatMessage&) {}, true},
        {"another chat", [](ChatMessage& m) { m.chatId = QStringLiteral("c2"); }, false},
        {"still sending", [](ChatMessage& m) { m.status = ChatMessage::Status::sending; }, false},
        {"attachment without url", [](ChatMessage& m) { m.attachments.push_back(Attachment{}); }, false},
        {"local file attachment",
         [](ChatMessage& m) {
             // The JSON has no such attachment, so a check of the JSON alone would let this local
             // address through.
             Attachment a;
             a.url = QStringLiteral("file:///etc/passwd");
             m.attachments.push_back(a);
         },
         false},
    };
    const StrictMessageReaders readers;
    for (const auto& c : cases) {
        // A fresh copy for each row, or the chat changed by the second row would make the later
        // ones fail for the wrong reason.
        ChatMessage changed = *decoded;
        c.change(changed);
        EXPECT_EQ(readers.admitsCore(json, changed, chat), c.admitted) << c.name;
        EXPECT_EQ(readers.admittedCore(json, changed, chat).has_value(), c.admitted) << c.name;
    }
    // Here the JSON and the message agree with each other, and it is the chat asked for that
    // differs.
    EXPECT_FALSE(readers.admitsCore(json, *decoded, QStringLiteral("c2")));
}

TEST(StrictMessageReaders, FullReaderWantsTheAskedMessage)
{
    const JSONValue json(serverMessage());
    EXPECT_TRUE(StrictMessageReaders().decoded(json, chat, message));
    // The message itself is valid, so the id asked for is the sole reason for the refusal.
    EXPECT_FALSE(StrictMessageReaders().decoded(json, chat, QStringLiteral("m2")));
}

TEST(PushTargetReadiness, RefusesBlankTextsAndKeepsTheOthersAsGiven)
{
    // The blanks around "ok" are there to show that the text is tested for being blank but not
    // trimmed: all six characters are kept.
    const std::optional<PushTargetReadiness076> kept =
        PushTargetReadiness076::make(QStringLiteral("  ok  "), QStringLiteral("proof"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->contractAcknowledgment, QStringLiteral("  ok  "));
    // Either text being blank is enough for a refusal, and a line break or a tab counts as blank
    // just as a space does.
    EXPECT_FALSE(PushTargetReadiness076::make(QStringLiteral("ok"), QStringLiteral("\n")));
    EXPECT_FALSE(PushTargetReadiness076::make(QStringLiteral(" \t"), QStringLiteral("proof")));
}

} // namespace
