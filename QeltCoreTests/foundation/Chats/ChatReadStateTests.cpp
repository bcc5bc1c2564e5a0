/*
 * Covers the peer's delivered and read times and the attachment snapshot kept for a quoted
 * message. Times are read from several alternative JSON members and then merged so that neither
 * moves back. Snapshots are built leniently from a server reply, for a given chat, but read
 * strictly from their stored form, where a bad member throws instead of being dropped.
 */
#include "Chats/ChatReadState.h"
#include "Chats/ChatReplyAttachmentSnapshot.h"
#include "Chats/StoredForm.h"

#include "ChatsTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue parse(const char* text) { return JSONValue::fromData(QByteArray(text)); }

Date iso(const char* text) { return JSONValue::parseISODate(QString::fromUtf8(text)).value(); }

} // namespace

TEST(ChatReadStateJSON, Answers)
{
    const Date early = iso("2024-03-05T07:00:00Z");
    const Date late = iso("2024-03-05T08:00:00.000001Z");
    struct Case {
        const char* json;
        std::optional<Date> deliveredAt;
        std::optional<Date> readAt;
    };
    // The "all" members are preferred, and the peer ones step in when those are unreadable, as
    // with "вчера" or 5. Preference is not a maximum: in the fifth row an early readAllAt beats a
    // later peerReadAt. Reading implies delivery, so deliveredAt is raised to the read time: read
    // at 08:00 with delivery at 07:00 gives 08:00 for both. Delivery alone leaves readAt unset.
    const Case cases[] = {
        {R"({"peerReadAt": "2024-03-05T07:00:00Z"})", early, early},
        {R"({"readAllAt": "2024-03-05T08:00:00.000001Z", "deliveredAllAt": "2024-03-05T07:00:00Z"})", late, late},
        {R"({"readAllAt": "2024-03-05T07:00:00Z", "deliveredAllAt": "2024-03-05T08:00:00.000001Z"})", late, early},
        {R"({"readAllAt": "вчера", "peerReadAt": "2024-03-05T07:00:00Z"})", early, early},
        {R"({"readAllAt": "2024-03-05T07:00:00Z", "peerReadAt": "2024-03-05T08:00:00.000001Z"})", early, early},
        {R"({"deliveredAllAt": 5, "peerDeliveredAt": "2024-03-05T08:00:00.000001Z"})", late, std::nullopt},
        {R"({"deliveredAllAt": "2024-03-05T07:00:00Z"})", early, std::nullopt},
        {R"({"readAllAt": null, "peerReadAt": []})", std::nullopt, std::nullopt},
        {"[]", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ChatReadState state = ChatReadState::fromJSON(parse(c.json));
        EXPECT_EQ(state.deliveredAt, c.deliveredAt) << c.json;
        EXPECT_EQ(state.readAt, c.readAt) << c.json;
    }
}

TEST(ChatReadStateAdvance, NeverMovesBackwards)
{
    const Date t1{1'000'000};
    const Date t2{2'000'000};
    const Date t3{3'000'000};
    // The first value is the delivered time, the second the read time.
    const ChatReadState current{t2, t2};
    EXPECT_EQ(current.advanced(ChatReadState{t1, t1}), current);
    // The two times advance independently. Delivery moves from t2 to t3, while the missing read
    // time leaves t2 in place and does not clear it.
    EXPECT_EQ(current.advanced(ChatReadState{t3, std::nullopt}), (ChatReadState{t3, t2}));
    EXPECT_EQ(current.advanced(ChatReadState{}), current);
    EXPECT_EQ(ChatReadState{}.advanced(current), current);
    EXPECT_EQ(ChatReadState{}.advanced(ChatReadState{}), ChatReadState{});

    // Delivered before read is kept as given, and merging keeps that order.
    const ChatReadState odd{t1, t3};
    EXPECT_EQ(odd.deliveredAt, t1);
    // Each field takes its own later value: t2 over t1 for delivery, t3 over t2 for reading.
    // Merging does not raise delivery to the read time, as reading from JSON does.
    EXPECT_EQ(odd.advanced(ChatReadState{t2, t2}), (ChatReadState{t2, t3}));
}

TEST(ChatReplySnapshot, Builder)
{
    struct Case {
        const char* reply;
        bool snapshot;
        const char* url;
    };
    // A reply needs a non-empty id, no deletedAt other than null, and a list with at least one
    // object. Its chatId may be missing or empty, but one that names another chat rejects it. The
    // first object in the list is used, so "/x" is skipped in favour of "/b". Even a deletedAt of
    // 0 counts as deleted.
    const Case cases[] = {
        {R"({"id": "r", "attachments": [{"url": "/a"}]})", true, "/a"},
        {R"({"id": 5, "chatId": "c1", "attachments": [{"url": "/a"}]})", true, "/a"},
        {R"({"id": "r", "chatId": "", "attachments": [{"url": "/a"}]})", true, "/a"},
        {R"({"id": "r", "chatId": "c2", "attachments": [{"url": "/a"}]})", false, ""},
        {R"({"id": "r", "attachments": ["/x", {"url": "/b"}]})", true, "/b"},
        {R"({"id": "r", "attachments": ["/x", 1]})", false, ""},
        {R"({"id": "r", "attachments": []})", false, ""},
        {R"({"id": "r", "attachments": {"url": "/a"}})", false, ""},
        {R"({"id": "", "attachments": [{"url": "/a"}]})", false, ""},
        {R"({"attachments": [{"url": "/a"}]})", false, ""},
        {R"({"id": "r", "deletedAt": 0, "attachments": [{"url": "/a"}]})", false, ""},
        {R"({"id": "r", "deletedAt": null, "attachments": [{"url": "/a"}]})", true, "/a"},
        {R"(["r"])", false, ""},
    };
    for (const Case& c : cases) {
        const std::optional<ChatReplyAttachmentSnapshot> snapshot =
            ChatReplyAttachmentSnapshot::fromReply(parse(c.reply), QStringLiteral("c1"));
        ASSERT_EQ(snapshot.has_value(), c.snapshot) << c.reply;
        if (snapshot) {
            EXPECT_EQ(snapshot->attachment.url, QString::fromUtf8(c.url)) << c.reply;
            // The chat comes out as c1 even for replies that name none, so it is filled from the
            // argument.
            EXPECT_EQ(snapshot->chatId, u"c1") << c.reply;
        }
    }
    const auto full = ChatReplyAttachmentSnapshot::fromReply(
        parse(R"({"id": "r", "senderId": 12, "createdAt": "2024-03-05T07:00:00.5Z", "attachments": [{"kind": "image"}]})"),
        QStringLiteral("c1"));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->senderId, u"12");
    EXPECT_EQ(full->createdAt, iso("2024-03-05T07:00:00.5Z"));
    // An empty sender and an unreadable date are left unset without rejecting the snapshot. Unlike
    // a message's createdAt, the date has no current time to fall back on.
    const auto anonymous = ChatReplyAttachmentSnapshot::fromReply(
        parse(R"({"id": "r", "senderId": "", "createdAt": "x", "attachments": [{}]})"), QStringLiteral("c1"));
    EXPECT_FALSE(anonymous->senderId.has_value());
    EXPECT_FALSE(anonymous->createdAt.has_value());
}

TEST(ChatReplySnapshot, StoredForm)
{
    Attachment attachment;
    attachment.kind = QStringLiteral("image");
    attachment.url = QStringLiteral("/p.jpg");
    attachment.width = 3;
    const ChatReplyAttachmentSnapshot full{attachment, QStringLiteral("c1"), QStringLiteral("u2"),
                                           Date{1'709'622'489'000'001}};
    EXPECT_EQ(ChatReplyAttachmentSnapshot::fromStored(JSONValue::fromData(full.stored().encoded())), full);
    // Without sender and date just the attachment and chatId are written, the two members whose
    // absence makes reading throw below.
    const ChatReplyAttachmentSnapshot bare{Attachment{}, QStringLiteral("c1"), {}, {}};
    EXPECT_EQ(bare.stored().object()->size(), 2u);
    EXPECT_EQ(ChatReplyAttachmentSnapshot::fromStored(bare.stored()), bare);

    EXPECT_THROW(ChatReplyAttachmentSnapshot::fromStored(parse(R"({"chatId": "c"})")), DecodingError);
    EXPECT_THROW(ChatReplyAttachmentSnapshot::fromStored(parse(R"({"attachment": {"kind": "file", "url": ""}})")),
                 DecodingError);
    // senderId may be absent, but if present it must be text. The number that fromReply would
    // convert is an error in the stored form.
    EXPECT_THROW(ChatReplyAttachmentSnapshot::fromStored(
                     parse(R"({"attachment": {"kind": "file", "url": ""}, "chatId": "c", "senderId": 1})")),
                 DecodingError);
    EXPECT_THROW(ChatReplyAttachmentSnapshot::fromStored(parse(R"({"attachment": "x", "chatId": "c"})")),
                 DecodingError);
}
