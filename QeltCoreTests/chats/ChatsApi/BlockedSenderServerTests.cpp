// What a blocked person sends in the private chat, as the server keeps it: the blocker
// neither hears nor reads it, and its sender sees it accepted but never received while he
// stays blocked.

#include "ChatsFixture.h"
#include "Realtime/RealtimeTestSupport.h"

using namespace qelt;
using namespace qelt::test;

namespace {

// Keeps the order and gives a message without text an empty entry, so an unexpected record still
// lengthens the list and fails a comparison.
QStringList texts(const std::vector<ChatMessage>& messages)
{
    QStringList out;
    for (const ChatMessage& m : messages)
        out << m.text.value_or(QString());
    return out;
}

// Alice (u1) blocks and listens on a recorded socket; Boris (u2) sends. The tests compare what
// each of them gets from the same server.
class BlockedSender : public ChatsTest {
protected:
    void SetUp() override
    {
        chat = runTask(alice->chats.list.createDirect(QStringLiteral("u2")))[u"id"].stringValue().value_or(QString());
        ASSERT_FALSE(chat.isEmpty());
        // Events sent before her socket is connected could be missed, and a test that expects
        // silence would then pass for the wrong reason.
        ASSERT_TRUE(waitConnected(*aliceSocket.service));
    }
    void block(bool on)
    {
        const QString path = QStringLiteral("/users/u2/block");
        runTask(on ? alice->client.post(path) : alice->client.del(path));
    }
    // Texts in the order recorded. An event without text adds an empty entry, so an empty list
    // means that no message:new came at all.
    QStringList heard() const
    {
        QStringList out;
        for (const SocketEvent& e : aliceHears.named(QStringLiteral("message:new")))
            out << e.data[u"text"].stringValue().value_or(QString());
        return out;
    }
    std::optional<ChatSummary> aliceRow()
    {
        for (const ChatSummary& row : runTask(alice->chats.list.myChats()))
            if (row.id == chat)
                return row;
        return std::nullopt;
    }

    QString chat;
    // The recorder below refers to this socket's service, so the socket must stay declared first.
    // Both are built before SetUp runs, so recording starts before the wait for the connection.
    SignedInSocket aliceSocket{*server, QStringLiteral("u1")};
    EventRecorder aliceHears{*aliceSocket.service};
};

} // namespace

TEST_F(BlockedSender, HisMessagesNeverReachTheBlockerAndShowHimNoReceipt)
{
    block(true);
    const ChatMessage withheld = runTask(boris->chats.messages.send(chat, QStringLiteral("Ответь")));
    EXPECT_FALSE(withheld.id.isEmpty()) << "accepted for him: he is not told";

    // The blocker reads the chat: the sender's message still shows no receipt.
    runTask(alice->client.post(QStringLiteral("/chats/%1/read").arg(chat)));
    const JSONValue marks = runTask(boris->client.get(QStringLiteral("/chats/%1/read-state").arg(chat)));
    for (const char16_t* key : {u"peerReadAt", u"peerDeliveredAt"}) {
        const std::optional<Date> mark = JSONValue::parseISODate(marks[key].stringValue().value_or(QString()));
        // A missing mark passes, and so does one older than the withheld message, as it covers
        // only earlier ones. A mark at that message's own time or later would show him a receipt.
        EXPECT_TRUE(!mark || *mark < withheld.createdAt) << QString::fromUtf16(key).toStdString();
    }

    // Unblocked, what he sends reaches her again; the withheld message never does.
    block(false);
    runTask(boris->chats.messages.send(chat, QStringLiteral("Снова")));
    // The second message serves as the signal to look. Had the first one been delivered, it would
    // be in the list too, and the exact comparison below would fail.
    ASSERT_TRUE(waitUntil([&] { return !heard().isEmpty(); }));
    EXPECT_EQ(heard(), QStringList{QStringLiteral("Снова")});
    EXPECT_EQ(texts(runTask(alice->chats.messages.messages(chat))), QStringList{QStringLiteral("Снова")});
    EXPECT_EQ(texts(runTask(boris->chats.messages.messages(chat))),
              (QStringList{QStringLiteral("Ответь"), QStringLiteral("Снова")}));
    const std::optional<ChatSummary> row = aliceRow();
    ASSERT_TRUE(row);
    // He sent two messages and one counts. Fetching her messages just above did not mark it read.
    EXPECT_EQ(row->unread, 1);
    EXPECT_EQ(row->lastText, std::optional<QString>(QStringLiteral("Снова")));
}

// The counterpart of the private chat: the block is set before the message is sent, yet the group
// message reaches her.
TEST_F(BlockedSender, InAGroupTheBlockedPersonIsStillHeard)
{
    const QString group = makeGroup();
    block(true);
    runTask(boris->chats.messages.send(group, QStringLiteral("Всем привет")));
    ASSERT_TRUE(waitUntil([&] { return !heard().isEmpty(); }));
    EXPECT_EQ(heard(), QStringList{QStringLiteral("Всем привет")});
}

TEST_F(BlockedSender, HisCallsRingNobodyWhoBlockedHimAndLeaveNoTraceOnHerSide)
{
    SignedInSocket borisSocket{*server, QStringLiteral("u2")};
    ASSERT_TRUE(waitConnected(*borisSocket.service));
    const JSONValue join = JSONValue::object({{"room", chat}, {"name", QStringLiteral("Борис")}, {"video", false},
                                              {"initiator", true}});
    block(true);
    borisSocket.service->emitEvent(QStringLiteral("call:join"), join);
    borisSocket.service->emitEvent(QStringLiteral("call:leave"), JSONValue::object({{"room", chat}}));
    // His missed call is his alone.
    ASSERT_TRUE(waitUntil([&] {
        // His own record shows that the server has handled the first call. Without this wait the
        // unblock, a separate HTTP request, could overtake the socket events and let that call
        // ring.
        const auto mine = runTask(boris->chats.messages.messages(chat));
        return !mine.empty();
    }));
    block(false);
    borisSocket.service->emitEvent(QStringLiteral("call:join"), join);
    ASSERT_TRUE(waitUntil([&] { return aliceHears.count(QStringLiteral("call:ongoing")) > 0; }));
    // Both joins go through one socket, the blocked one first. Once the second has rung, a ring
    // from the first would make the count 2.
    EXPECT_EQ(aliceHears.count(QStringLiteral("call:ongoing")), 1) << "only the call after the unblock rings";
    EXPECT_TRUE(heard().isEmpty()) << "no record of the call she was spared";
    EXPECT_TRUE(runTask(alice->chats.messages.messages(chat)).empty());
    const JSONValue history = runTask(alice->client.get(QStringLiteral("/calls/history")));
    EXPECT_FALSE(history.encoded().contains("call-")) << history.encoded().toStdString();
    // Left until her side has been checked: a record made when this second call ends could not be
    // told from one left by the first.
    borisSocket.service->emitEvent(QStringLiteral("call:leave"), JSONValue::object({{"room", chat}}));
}
