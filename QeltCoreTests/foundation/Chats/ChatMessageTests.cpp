/*
 * Covers a chat message from server JSON through local merging to its stored form. Server JSON is
 * read leniently: ids are converted to text, bad optional members fall back to defaults, and a
 * message is refused only for its identifiers or a wrong outer shape. The stored form is strict,
 * reporting a kind of error and the path to the member. Between the two, make and keepingReply
 * hold the rules for reply details, which reading from storage deliberately does not apply. The
 * helpers share one fixed current time, so results do not depend on the clock.
 */
#include "Chats/ChatMessage.h"
#include "Chats/StoredForm.h"

#include "ChatsTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue parse(const char* text) { return JSONValue::fromData(QByteArray(text)); }

// Non-zero down to the last microsecond digit, so a conversion that rounds to milliseconds or
// seconds shows up as an inequality.
const Date now{1'709'622'489'654'321};

// A rejected message is recorded as a non-fatal failure along with its JSON; the test then goes on
// with a default message instead of dereferencing an empty optional.
ChatMessage read(const char* text)
{
    const std::optional<ChatMessage> message = ChatMessage::fromJSON(parse(text), now);
    EXPECT_TRUE(message.has_value()) << text;
    return message.value_or(ChatMessage{});
}

// Meant for valid literals: value() throws on a text the parser refuses, which ends the test at
// the bad fixture.
Date iso(const char* text) { return JSONValue::parseISODate(QString::fromUtf8(text)).value(); }

// Goes through the encoded bytes rather than handing the JSON value straight back, so escaping and
// number formatting are part of what is checked.
ChatMessage roundTrip(const ChatMessage& message)
{
    return ChatMessage::fromStored(JSONValue::fromData(message.stored().encoded()));
}

// Two calls with the same id yield equal messages with the same chat and sender. The merge tests
// depend on this to make two copies of one message.
ChatMessage base(const char* id = "m1")
{
    ChatMessage message;
    message.id = QString::fromUtf8(id);
    message.chatId = QStringLiteral("c1");
    message.senderId = QStringLiteral("u1");
    message.createdAt = now;
    return message;
}

} // namespace

TEST(ChatMessageJSON, MinimalMessageGetsTheDefaultsAndExactlyNow)
{
    // Numeric ids become their decimal text, 10 turning into "10". Comparing the whole message
    // also pins the default of each member that takes part in equality.
    const ChatMessage message = read(R"({"id": 10, "chatId": 20, "senderId": 30})");
    ChatMessage expected;
    expected.id = QStringLiteral("10");
    expected.chatId = QStringLiteral("20");
    expected.senderId = QStringLiteral("30");
    expected.createdAt = now;
    EXPECT_EQ(message, expected);
    // A date that cannot be read does not reject the message; it takes the passed time. The second
    // text is a well-formed date and time but has no zone, and is treated the same way.
    EXPECT_EQ(read(R"({"id": 1, "chatId": 2, "senderId": 3, "createdAt": "5 марта"})").createdAt, now);
    EXPECT_EQ(read(R"({"id": 1, "chatId": 2, "senderId": 3, "createdAt": "2024-03-05T07:08:09"})").createdAt, now);
}

TEST(ChatMessageJSON, RequiredIdentifiers)
{
    // id and chatId must be present and non-empty, while senderId must be present and convertible
    // to text: null, a list and an object all fail. A message wrapped in an array is refused too.
    const char* rejected[] = {
        R"({"chatId": "c", "senderId": "u"})",          R"({"id": "", "chatId": "c", "senderId": "u"})",
        R"({"id": "m", "chatId": "", "senderId": "u"})", R"({"id": "m", "chatId": "c"})",
        R"({"id": "m", "chatId": "c", "senderId": null})", R"({"id": "m", "chatId": "c", "senderId": []})",
        R"({"id": "m", "chatId": "c", "senderId": {}})", R"([{"id": "m", "chatId": "c", "senderId": "u"}])",
        "null",
    };
    for (const char* text : rejected)
        EXPECT_FALSE(ChatMessage::fromJSON(parse(text), now).has_value()) << text;
    // The sender is looser than the other two ids: an empty text passes, and a boolean is turned
    // into its word.
    EXPECT_EQ(read(R"({"id": "m", "chatId": "c", "senderId": ""})").senderId, u"");
    EXPECT_EQ(read(R"({"id": "m", "chatId": "c", "senderId": true})").senderId, u"true");
}

TEST(ChatMessageJSON, FullMessage)
{
    const ChatMessage message = read(R"({
        "id": "m1", "chatId": "c1", "senderId": "u1", "text": "Привет 👋", "createdAt": "2024-03-05T07:08:09.123456Z",
        "editedAt": "2024-03-05T08:00:00+03:00", "forwardedFrom": "Канал", "type": "text", "clientId": "local_1",
        "localFailureNote": "note", "status": "delivered",
        "sender": {"firstName": " \tАнна\t ", "lastName": "Петрова", "avatarUrl": "/a.png"},
        "attachments": [{"kind": "image", "url": "/p.jpg", "width": 4, "height": 3}],
        "replyTo": {"id": "m0", "chatId": "c1", "text": "Вопрос", "senderId": "u2", "createdAt": "2024-03-04T00:00:00Z",
                    "sender": {"firstName": "Иван"}, "attachments": [{"kind": "file", "url": "/d.pdf"}]},
        "reactions": {"👍": ["u2", 3], "❤️": []}
    })");
    EXPECT_EQ(message.text, u"Привет 👋");
    EXPECT_EQ(message.createdAt, iso("2024-03-05T07:08:09.123456Z"));
    // The offset is applied, not dropped: 08:00 at +03:00 is 05:00 UTC.
    EXPECT_EQ(message.editedAt, iso("2024-03-05T05:00:00Z"));
    EXPECT_EQ(message.forwardedFrom, u"Канал");
    EXPECT_EQ(message.clientId, u"local_1");
    EXPECT_EQ(message.localFailureNote, u"note");
    EXPECT_EQ(message.status, ChatMessage::Status::sent);
    // Surrounding spaces and tabs are trimmed from the first name, and the last name does not
    // enter senderName.
    EXPECT_EQ(message.senderName, u"Анна");
    EXPECT_EQ(message.senderAvatar, u"/a.png");
    ASSERT_EQ(message.attachments.size(), 1u);
    EXPECT_EQ(message.attachments[0].width, 4);
    EXPECT_EQ(message.replyToId, u"m0");
    EXPECT_EQ(message.replyToText, u"Вопрос");
    EXPECT_EQ(message.replyToSender, u"Иван");
    EXPECT_FALSE(message.replyToDeleted);
    ASSERT_TRUE(message.replyAttachment.has_value());
    EXPECT_EQ(message.replyAttachment->attachment.url, u"/d.pdf");
    EXPECT_EQ(message.replyAttachment->chatId, u"c1");
    EXPECT_EQ(message.replyAttachment->senderId, u"u2");
    EXPECT_EQ(message.replyAttachment->createdAt, iso("2024-03-04T00:00:00Z"));
    // Ids inside reactions are converted like other ids, so 3 becomes "3". An emoji with no users
    // keeps its entry.
    EXPECT_EQ(message.reactions,
              (ChatMessage::Reactions{{QStringLiteral("👍"), {QStringLiteral("u2"), QStringLiteral("3")}},
                                      {QStringLiteral("❤️"), {}}}));
    EXPECT_FALSE(message.call.has_value());
    // The clientId here begins with local_, yet the message is not local, because the test looks
    // at id, which is "m1".
    EXPECT_FALSE(message.isLocal());
}

TEST(ChatMessageJSON, Status)
{
    struct Case {
        const char* status;
        ChatMessage::Status expected;
    };
    // A message that arrives as "sending" becomes failed, as does "failed" itself. Other words,
    // different letter case, null and numbers all fall back to sent.
    const Case cases[] = {{"\"sending\"", ChatMessage::Status::failed}, {"\"failed\"", ChatMessage::Status::failed},
                          {"\"delivered\"", ChatMessage::Status::sent}, {"\"read\"", ChatMessage::Status::sent},
                          {"\"SENDING\"", ChatMessage::Status::sent},   {"null", ChatMessage::Status::sent},
                          {"3", ChatMessage::Status::sent}};
    for (const Case& c : cases) {
        // The table's text is pasted in as raw JSON, which is why its strings carry their own
        // quotes and null and 3 can be tested as real non-string values.
        const QByteArray json = R"({"id": 1, "chatId": 2, "senderId": 3, "status": )" + QByteArray(c.status) + "}";
        EXPECT_EQ(read(json.constData()).status, c.expected) << c.status;
    }
}

TEST(ChatMessageJSON, SenderName)
{
    EXPECT_EQ(read(R"({"id":1,"chatId":2,"senderId":3,"sender":{"firstName":"  Анна  "}})").senderName, u"Анна");
    // Trimming covers spaces and tabs but not line breaks, so the newlines stay on both sides.
    EXPECT_EQ(read(R"({"id":1,"chatId":2,"senderId":3,"sender":{"firstName":"\nАнна\n"}})").senderName, u"\nАнна\n");
    // Without a first name the result is empty; the last name is no substitute, and neither is a
    // sender given as plain text.
    EXPECT_EQ(read(R"({"id":1,"chatId":2,"senderId":3,"sender":{"lastName":"Петрова"}})").senderName, u"");
    EXPECT_EQ(read(R"({"id":1,"chatId":2,"senderId":3,"sender":"Анна"})").senderName, u"");
}

TEST(ChatMessageJSON, Replies)
{
    struct Case {
        const char* members;
        std::optional<QString> replyToId;
        std::optional<QString> replyToText;
        std::optional<QString> replyToSender;
        bool deleted;
        bool snapshot;
    };
    // The id inside replyTo is preferred, with replyToId as the fallback when it is missing or
    // empty. Text and sender are taken even from a replyTo without an id, but a snapshot needs the
    // inner id: the row with "id": "" gets r2 from outside and no snapshot. Any deletedAt other
    // than null marks the reply deleted, even false, and suppresses the snapshot. An empty
    // attachment object is enough to build one. A replyTo that is plain text is ignored.
    const Case cases[] = {
        {R"("replyTo": {"text": "t", "sender": {"firstName": "Иван"}}, "replyToId": "r0")", QStringLiteral("r0"),
         QStringLiteral("t"), QStringLiteral("Иван"), false, false},
        {R"("replyToId": 7)", QStringLiteral("7"), std::nullopt, std::nullopt, false, false},
        {R"("replyTo": {"id": "r1", "deletedAt": false, "attachments": [{}]})", QStringLiteral("r1"), std::nullopt,
         std::nullopt, true, false},
        {R"("replyTo": {"id": "r1", "deletedAt": "2024-01-01T00:00:00Z", "attachments": [{}]})", QStringLiteral("r1"),
         std::nullopt, std::nullopt, true, false},
        {R"("replyTo": {"id": "r1", "deletedAt": null, "attachments": [{}]})", QStringLiteral("r1"), std::nullopt,
         std::nullopt, false, true},
        {R"("replyTo": {"id": "", "attachments": [{}]}, "replyToId": "r2")", QStringLiteral("r2"), std::nullopt,
         std::nullopt, false, false},
        {R"("replyTo": null, "replyToId": "r3")", QStringLiteral("r3"), std::nullopt, std::nullopt, false, false},
        {R"("replyTo": "r4")", std::nullopt, std::nullopt, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        const QByteArray json = R"({"id": 1, "chatId": "c", "senderId": 3, )" + QByteArray(c.members) + "}";
        const ChatMessage message = read(json.constData());
        EXPECT_EQ(message.replyToId, c.replyToId) << c.members;
        EXPECT_EQ(message.replyToText, c.replyToText) << c.members;
        EXPECT_EQ(message.replyToSender, c.replyToSender) << c.members;
        EXPECT_EQ(message.replyToDeleted, c.deleted) << c.members;
        EXPECT_EQ(message.replyAttachment.has_value(), c.snapshot) << c.members;
    }
}

TEST(ChatMessageJSON, AttachmentsAndCallRecord)
{
    // Entries that are not objects are skipped without leaving a gap, so the video, third in the
    // JSON, lands at index 1.
    const ChatMessage mixed = read(R"({"id":1,"chatId":2,"senderId":3,"attachments":[{"kind":"image"},"x",{"kind":"video"}]})");
    ASSERT_EQ(mixed.attachments.size(), 2u);
    EXPECT_EQ(mixed.attachments[1].kind, u"video");
    EXPECT_FALSE(mixed.call.has_value());

    // Here attachments is an object instead of a list. It yields no attachments, and the call
    // record inside it wins over the top-level one, giving "missed" and not "other".
    const ChatMessage call = read(R"({"id":1,"chatId":2,"senderId":3,"type":"call",
        "attachments":{"call":{"status":"missed","video":true}},"call":{"status":"other"}})");
    EXPECT_TRUE(call.attachments.empty());
    EXPECT_EQ(call.type, u"call");
    EXPECT_EQ(call.call, parse(R"({"status":"missed","video":true})"));

    // The top-level call serves when attachments holds none, whatever the message type. In either
    // place a record must be an object; text or a list leaves the call unset.
    EXPECT_EQ(read(R"({"id":1,"chatId":2,"senderId":3,"call":{"durationSec":5}})").call, parse(R"({"durationSec":5})"));
    EXPECT_FALSE(read(R"({"id":1,"chatId":2,"senderId":3,"call":"missed"})").call.has_value());
    EXPECT_FALSE(read(R"({"id":1,"chatId":2,"senderId":3,"attachments":{"call":[1]}})").call.has_value());
}

TEST(ChatMessageJSON, ClientIdAndType)
{
    // An empty clientId counts as none, whereas an empty type is kept as it is: only the null case
    // here falls back to "text".
    EXPECT_FALSE(read(R"({"id":1,"chatId":2,"senderId":3,"clientId":""})").clientId.has_value());
    EXPECT_EQ(read(R"({"id":1,"chatId":2,"senderId":3,"clientId":99})").clientId, u"99");
    EXPECT_EQ(read(R"({"id":1,"chatId":2,"senderId":3,"type":null})").type, u"text");
    EXPECT_EQ(read(R"({"id":1,"chatId":2,"senderId":3,"type":""})").type, u"");
}

TEST(ChatMessageReactions, Parsing)
{
    struct Case {
        const char* json;
        ChatMessage::Reactions expected;
    };
    // In the first row u1 and 2 survive as texts while null and the object are dropped. The fire
    // emoji disappears because its value is not a list, but the one with an empty list stays.
    // Anything other than an object at the top gives no reactions.
    const Case cases[] = {
        {R"({"👍": ["u1", 2, null, {}], "🔥": "u1", "😢": []})",
         {{QStringLiteral("👍"), {QStringLiteral("u1"), QStringLiteral("2")}}, {QStringLiteral("😢"), {}}}},
        {R"([["u1"]])", {}},
        {R"("👍")", {}},
        {"null", {}},
    };
    for (const Case& c : cases) {
        const JSONValue json = parse(c.json);
        EXPECT_EQ(ChatMessage::parseReactions(&json), c.expected) << c.json;
    }
    // A null pointer is accepted and means no reactions, so a caller may pass the result of a
    // failed member lookup directly.
    EXPECT_TRUE(ChatMessage::parseReactions(nullptr).empty());
}

TEST(ChatMessageDerived, LocalAndPending)
{
    struct Case {
        const char* id;
        ChatMessage::Status status;
        bool local;
        bool pending;
    };
    // Local depends on the id's exact prefix local_, with case respected. Pending needs both a
    // local id and a status other than sent, so a failed message with the id m1 is not pending.
    const Case cases[] = {
        {"local_1709622489654321_123", ChatMessage::Status::failed, true, true},
        {"local_1", ChatMessage::Status::sending, true, true},
        {"local_1", ChatMessage::Status::sent, true, false},
        {"m1", ChatMessage::Status::failed, false, false},
        {"Local_1", ChatMessage::Status::failed, false, false},
    };
    for (const Case& c : cases) {
        ChatMessage message = base(c.id);
        message.status = c.status;
        EXPECT_EQ(message.isLocal(), c.local) << c.id;
        EXPECT_EQ(message.isPending(), c.pending) << c.id;
    }
}

TEST(ChatMessageStatus, RawValues)
{
    for (ChatMessage::Status status : allCases<ChatMessage::Status>)
        EXPECT_EQ(fromRawValue<ChatMessage::Status>(rawValue(status)), status);
    // Raw values are matched exactly and without leniency. "delivered" has none, although the
    // server reader maps that word to sent, so the two paths must not be swapped.
    EXPECT_EQ(rawValue(ChatMessage::Status::sending), u"sending");
    EXPECT_FALSE(fromRawValue<ChatMessage::Status>(u"Sent").has_value());
    EXPECT_FALSE(fromRawValue<ChatMessage::Status>(u"delivered").has_value());
}

TEST(ChatMessageMake, DropsTheSnapshotOfADeletedReply)
{
    // Plain field assignment can hold a deleted reply together with a snapshot; make is the step
    // that resolves the conflict. The first check shows that the snapshot survives when the flag
    // is unset.
    ChatMessage fields = base();
    fields.replyToId = QStringLiteral("r");
    fields.replyAttachment = ChatReplyAttachmentSnapshot{Attachment{}, QStringLiteral("c1"), {}, {}};
    EXPECT_TRUE(ChatMessage::make(fields).replyAttachment.has_value());
    fields.replyToDeleted = true;
    EXPECT_FALSE(ChatMessage::make(fields).replyAttachment.has_value());
}

TEST(ChatMessageKeepingReply, CarriesReplyDetailsOnlyBetweenCopiesOfOneMessage)
{
    ChatMessage older = base();
    older.replyToId = QStringLiteral("r1");
    older.replyToText = QStringLiteral("Вопрос");
    older.replyToSender = QStringLiteral("Иван");
    older.replyAttachment = ChatReplyAttachmentSnapshot{Attachment{}, QStringLiteral("c1"), QStringLiteral("u2"), now};
    ChatMessage newer = base();
    newer.text = QStringLiteral("новее");

    // The receiver keeps its own content and takes only the reply part of the argument. Swapping
    // the two would bring the older text back.
    const ChatMessage merged = newer.keepingReply(older);
    EXPECT_EQ(merged.text, u"новее");
    EXPECT_EQ(merged.replyToId, u"r1");
    EXPECT_EQ(merged.replyToText, u"Вопрос");
    EXPECT_EQ(merged.replyToSender, u"Иван");
    EXPECT_EQ(merged.replyAttachment, older.replyAttachment);

    // An equal id is not enough to be the same message: a different chat or a different sender
    // leaves the receiver unchanged, reply fields included.
    ChatMessage otherChat = older;
    otherChat.chatId = QStringLiteral("c2");
    EXPECT_EQ(newer.keepingReply(otherChat), newer);
    ChatMessage otherSender = older;
    otherSender.senderId = QStringLiteral("u9");
    EXPECT_EQ(newer.keepingReply(otherSender), newer);

    // A receiver that already names another reply, r2 against r1, takes nothing, since the older
    // text and snapshot describe a different message.
    ChatMessage answersAnother = newer;
    answersAnother.replyToId = QStringLiteral("r2");
    EXPECT_EQ(answersAnother.keepingReply(older), answersAnother);

    // Deletion on the newer side is final: the older copy still has a text and a snapshot, and
    // neither returns.
    ChatMessage deleted = newer;
    deleted.replyToDeleted = true;
    EXPECT_EQ(deleted.keepingReply(older), deleted);

    // Same reply id: only the missing snapshot is filled in, the texts stay.
    ChatMessage sameReply = newer;
    sameReply.replyToId = QStringLiteral("r1");
    sameReply.replyToText = QStringLiteral("новый текст");
    const ChatMessage filled = sameReply.keepingReply(older);
    EXPECT_EQ(filled.replyToText, u"новый текст");
    EXPECT_EQ(filled.replyAttachment, older.replyAttachment);

    // A snapshot of another chat is never carried over; an older deleted reply makes the
    // copy deleted and without a snapshot.
    ChatMessage foreignSnapshot = older;
    foreignSnapshot.replyAttachment->chatId = QStringLiteral("c2");
    EXPECT_FALSE(newer.keepingReply(foreignSnapshot).replyAttachment.has_value());
    ChatMessage olderDeleted = older;
    olderDeleted.replyToDeleted = true;
    // Deletion also travels from the older copy. The newer one has no deleted flag of its own, yet
    // it ends up deleted.
    const ChatMessage fromDeleted = newer.keepingReply(olderDeleted);
    EXPECT_TRUE(fromDeleted.replyToDeleted);
    EXPECT_FALSE(fromDeleted.replyAttachment.has_value());

    // A copy that holds a quote but no reply id takes the older copy's deleted reply
    // without keeping that quote.
    ChatMessage quoteWithoutId = newer;
    quoteWithoutId.replyAttachment = older.replyAttachment;
    const ChatMessage deletedQuote = quoteWithoutId.keepingReply(olderDeleted);
    EXPECT_TRUE(deletedQuote.replyToDeleted);
    EXPECT_EQ(deletedQuote.replyToId, u"r1");
    EXPECT_FALSE(deletedQuote.replyAttachment.has_value());
}

TEST(ChatMessageStored, RoundTrips)
{
    // Values chosen to expose loss: quotes and a line break in the text, a date before the epoch
    // in the snapshot, an empty reaction list, and an edit time one microsecond after creation
    // that would merge with it if precision dropped.
    ChatMessage full = base("local_1709622489654321_42");
    full.clientId = QStringLiteral("local_1709622489654321_42");
    full.localFailureNote = QStringLiteral("Не отправлено");
    full.text = QStringLiteral("Текст с \"кавычками\"\nи строками");
    full.createdAt = Date{1'709'622'489'654'321};
    full.senderName = QStringLiteral("Анна");
    full.senderAvatar = QStringLiteral("/a.png");
    Attachment voice;
    voice.kind = QStringLiteral("audio");
    voice.url = QStringLiteral("file:///home/u/.local/share/qelt/outbox/v.ogg");
    voice.durationMs = 4200;
    voice.waveform = std::vector<double>{0.1, 0.25};
    full.attachments = {voice, Attachment{}};
    full.replyToId = QStringLiteral("r1");
    full.replyToText = QStringLiteral("Вопрос");
    full.replyToSender = QStringLiteral("Иван");
    full.replyAttachment = ChatReplyAttachmentSnapshot{voice, QStringLiteral("c1"), QStringLiteral("u2"), Date{-5}};
    full.editedAt = Date{1'709'622'489'654'322};
    full.reactions = {{QStringLiteral("👍"), {QStringLiteral("u1"), QStringLiteral("u2")}}, {QStringLiteral("❤️"), {}}};
    full.forwardedFrom = QStringLiteral("Канал");
    full.status = ChatMessage::Status::failed;
    full.type = QStringLiteral("call");
    full.call = parse(R"({"status": "missed", "video": true, "durationSec": 0})");
    EXPECT_EQ(roundTrip(full), full);

    const ChatMessage minimal = base();
    EXPECT_EQ(roundTrip(minimal), minimal);
    // Ten is the number of required members, the same ones removed in turn in the failure test.
    // Absent optionals are left out of the object instead of being written as null.
    EXPECT_EQ(minimal.stored().object()->size(), 10u);

    // Storage keeps "sending" as it is, in contrast to the server reader, which turns it into
    // failed.
    for (ChatMessage::Status status : allCases<ChatMessage::Status>) {
        ChatMessage message = base();
        message.status = status;
        EXPECT_EQ(roundTrip(message).status, status);
    }
}

TEST(ChatMessageStored, ReadingAppliesNoNormalisation)
{
    // The pairing that make would resolve must come back from storage untouched. Code that needs
    // the rule has to apply make itself.
    ChatMessage deleted = base();
    deleted.replyToDeleted = true;
    deleted.replyAttachment = ChatReplyAttachmentSnapshot{Attachment{}, QStringLiteral("c1"), {}, {}};
    EXPECT_TRUE(roundTrip(deleted).replyAttachment.has_value());
}

TEST(ChatMessageStored, FailuresNameTheMember)
{
    // The closing brace is left off so that each case can append a member before it. The date is a
    // number here; ISO text is a type mismatch in this form.
    const QByteArray valid = R"({"id":"m","chatId":"c","senderId":"u","createdAt":731000000,"senderName":"",
        "attachments":[],"replyToDeleted":false,"reactions":{},"status":"sent","type":"text")";
    EXPECT_NO_THROW(ChatMessage::fromStored(JSONValue::fromData(valid + "}")));

    struct Case {
        const char* extra; // replaces or adds a member
        DecodingError::Kind kind;
        QStringList path;
    };
    // A text outside the known statuses is corrupted data, a number in its place a type mismatch,
    // a null required member a missing value, and an absent one a missing key. Paths run from the
    // outer member inwards with zero-based positions: in the attachments case the first element is
    // complete and the second lacks kind, hence "Index 1".
    const Case cases[] = {
        {R"("status":"delivered")", DecodingError::Kind::dataCorrupted, {"status"}},
        {R"("status":1)", DecodingError::Kind::typeMismatch, {"status"}},
        {R"("createdAt":"2024-01-01T00:00:00Z")", DecodingError::Kind::typeMismatch, {"createdAt"}},
        {R"("createdAt":null)", DecodingError::Kind::valueNotFound, {"createdAt"}},
        {R"("replyToDeleted":0)", DecodingError::Kind::typeMismatch, {"replyToDeleted"}},
        {R"("attachments":{})", DecodingError::Kind::typeMismatch, {"attachments"}},
        {R"("attachments":[{"kind":"file","url":""},{"url":""}])", DecodingError::Kind::keyNotFound,
         {"attachments", "Index 1", "kind"}},
        {R"("reactions":{"👍":"u"})", DecodingError::Kind::typeMismatch, {"reactions", "👍"}},
        {R"("reactions":{"👍":["u",1]})", DecodingError::Kind::typeMismatch, {"reactions", "👍", "Index 1"}},
        {R"("replyAttachment":{"attachment":{"kind":"file","url":""}})", DecodingError::Kind::keyNotFound,
         {"replyAttachment", "chatId"}},
        {R"("replyAttachment":{"chatId":"c","attachment":{"kind":"file"}})", DecodingError::Kind::keyNotFound,
         {"replyAttachment", "attachment", "url"}},
        {R"("editedAt":true)", DecodingError::Kind::typeMismatch, {"editedAt"}},
        {R"("text":["a"])", DecodingError::Kind::typeMismatch, {"text"}},
    };
    for (const Case& c : cases) {
        // A later duplicate key replaces the earlier one.
        const QByteArray json = valid + "," + QByteArray(c.extra) + "}";
        try {
            // Decoding must throw. If it returns, the next line records the failure, since the
            // checks in the handler would otherwise be skipped unnoticed.
            ChatMessage::fromStored(JSONValue::fromData(json));
            ADD_FAILURE() << "decoded " << c.extra;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.extra;
            EXPECT_EQ(error.codingPath(), c.path) << c.extra << ": " << error.description().toStdString();
        }
    }
    // Counterpart of the round trip's count of ten: dropping any one of these from a valid object
    // must make reading fail, so none of them has a silent default.
    for (const char* key : {"id", "chatId", "senderId", "createdAt", "senderName", "attachments", "replyToDeleted",
                            "reactions", "status", "type"}) {
        const JSONValue json = JSONValue::fromData(valid + "}");
        const JSONValue without(json.object()->removing(QString::fromUtf8(key)));
        EXPECT_THROW(ChatMessage::fromStored(without), DecodingError) << key;
    }
}

TEST(ChatMessageStored, WrittenBytesAreThoseOfTheStoredValue)
{
    // Messages of every shape: each optional member there or not, texts that need escapes
    // and a lone surrogate, one longer than the writer's first room, dates far out,
    // attachments, reactions, a reply snapshot, a call.
    const QString texts[] = {QString(), QStringLiteral("m1"), QStringLiteral("Привет 🌿"),
                             QStringLiteral("\"кавычки\" и \\ слеш\n\t\x01\x1f конец"),
                             QString(QChar(0xD83D)) + QStringLiteral("лишь половина"), QStringLiteral("local_1_2"),
                             QString(700, QChar(0x0416))};
    // The epoch and the microsecond before it cover zero and a negative count; the last two have
    // odd microseconds that rounding would change.
    const Date dates[] = {Date{0}, Date{-1}, Date{StoredDate::referenceMicroseconds}, Date{1'709'622'489'123'457},
                          Date{4'102'444'800'999'999}};
    Attachment voice;
    voice.kind = QStringLiteral("audio");
    voice.url = QStringLiteral("/v.ogg");
    voice.durationMs = 4200;
    voice.waveform = std::vector<double>{0.1, 0.25};
    RandomShapes shapes(7);
    const auto pick = [&shapes](const auto& items) { return shapes.pick(items); };
    const auto text = [&] { return shapes.maybe(texts); };
    const auto date = [&] { return shapes.maybe(dates); };
    const auto flag = [&] { return shapes.flag(); };
    for (int i = 0; i < 400; ++i) {
        ChatMessage m;
        m.clientId = text();
        m.localFailureNote = text();
        m.id = pick(texts);
        m.chatId = pick(texts);
        m.senderId = pick(texts);
        m.text = text();
        m.createdAt = pick(dates);
        m.senderName = pick(texts);
        m.senderAvatar = text();
        // Two draws give three shapes: no attachments, one, or two with a bare second one, which
        // exercises the separator between elements.
        if (flag())
            m.attachments = flag() ? std::vector<Attachment>{voice} : std::vector<Attachment>{voice, Attachment{}};
        m.replyToId = text();
        m.replyToText = text();
        m.replyToSender = text();
        m.replyToDeleted = flag();
        if (flag())
            m.replyAttachment = ChatReplyAttachmentSnapshot{voice, pick(texts), pick(texts), pick(dates)};
        m.editedAt = date();
        if (flag())
            m.reactions = {{QStringLiteral("👍"), {QStringLiteral("u1"), QStringLiteral("u2")}}, {QStringLiteral("❤️"), {}}};
        m.forwardedFrom = text();
        m.status = pick(allCases<ChatMessage::Status>);
        m.type = pick(texts);
        // Three shapes again: no call, a full record, or a call that is set but holds a default
        // JSON value. The last differs from an unset one.
        if (flag())
            m.call = flag() ? parse(R"({"status": "missed", "video": true, "durationSec": 0})") : JSONValue();
        // The direct writer must match the bytes of the route through a JSON value, member order
        // and escapes included. A new stored member therefore has to be added to both. The first
        // difference stops the loop, and the index identifies the shape.
        ASSERT_EQ(m.storedEncoded().toStdString(), m.stored().encoded().toStdString()) << i;
    }
}
