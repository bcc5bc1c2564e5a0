// What sending one text from an open chat costs the main thread: the trips to the
// database's worker and the whole chat lists decoded, from the send to the server's
// echo applied by the chat list. Counted, so that a step that adds a trip or a decode
// shows; the message still ends stored once, as the server's copy.

#include "ChatRoom/RoomFixture.h"

#include "ChatList/ChatListStore.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QDateTime>

namespace qelt::test {
namespace {

// The server's "message:new" for a message it holds.
JSONValue echoOf(const ChatMessage& m)
{
    const QString at = QDateTime::fromMSecsSinceEpoch(m.createdAt.microsecondsSinceEpoch / 1000, Qt::UTC)
                           .toString(Qt::ISODateWithMs);
    std::vector<JSONObject::Member> members{{QStringLiteral("id"), JSONValue(m.id)},
                                            {QStringLiteral("chatId"), JSONValue(m.chatId)},
                                            {QStringLiteral("senderId"), JSONValue(m.senderId)},
                                            {QStringLiteral("text"), JSONValue(m.text.value_or(QString()))},
                                            {QStringLiteral("createdAt"), JSONValue(at)}};
    if (m.clientId)
        members.push_back({QStringLiteral("clientId"), JSONValue(*m.clientId)});
    return JSONValue(JSONObject(std::move(members)));
}

class SendCostTest : public SignedInRoomTest {};

TEST_F(SendCostTest, OneTextCostsAFewDatabaseTripsAndNoListDecode)
{
    ChatListStore::Companions companions;
    companions.readers = std::make_shared<ChatMessageReader>();
    ChatListStore list(*api, *store, router, std::nullopt, std::move(companions));
    list.setMyId([] { return std::optional<QString>(QStringLiteral("u1")); });
    // This list, started, writes the events; the fixture's, never started, does not.
    chatList.ingest = &list;
    ingest.reset();
    runTask(list.start());
    ASSERT_TRUE(waitUntil([&] { return !list.isApplyingEvents() && !list.isRefreshing(); }));
    ASSERT_TRUE(list.chats());

    ChatRoomModel& room = makeModel();
    room.open();
    runTask(room.settle());
    runTask(persist.flush());

    const quint64 tripsBefore = store->queue().roundTrips();
    const quint64 decodesBefore = api->frame.listDecodes();
    ASSERT_TRUE(room.sendText(QStringLiteral("привет")));
    runTask(room.settle());
    ASSERT_TRUE(waitUntil([&] { return !list.isApplyingEvents() && !list.isRefreshing(); }));
    ASSERT_EQ(room.messages().size(), 1u);
    const ChatMessage sent = room.messages().front();
    ASSERT_FALSE(sent.isLocal());
    socket.deliver(QStringLiteral("message:new"), echoOf(sent), client->requestSession());
    ASSERT_TRUE(waitUntil([&] { return !list.isApplyingEvents() && !list.isRefreshing(); }));
    runTask(room.settle());
    runTask(persist.flush());
    const quint64 trips = store->queue().roundTrips() - tripsBefore;
    const quint64 decodes = api->frame.listDecodes() - decodesBefore;
    RecordProperty("databaseRoundTrips", int(trips));
    RecordProperty("listDecodes", int(decodes));

    // The list's row takes the echo from its own write: no list is decoded.
    EXPECT_EQ(decodes, 0u);
    // About 20: the send's own checks and writes and the list's burst; the open
    // chat reloads its window from the values its observation delivers, without reading
    // the window or the account row again, and asks after a local message once a reload.
    EXPECT_LE(trips, 27u);
    const std::vector<ChatMessage> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().id, sent.id);
}

// The server's answer to the send goes the live messages' road: the list's ingest writes it
// in place of the pending message and tells it in its change list, which turns the chat's
// pending bubble sent, once, and gives the list's row the message, before any echo.
TEST_F(SendCostTest, TheAnswerToASendTurnsThePendingBubbleSentOnceThroughTheChangeList)
{
    ChatListStore::Companions companions;
    companions.readers = std::make_shared<ChatMessageReader>();
    ChatListStore list(*api, *store, router, std::nullopt, std::move(companions));
    list.setMyId([] { return std::optional<QString>(QStringLiteral("u1")); });
    chatList.ingest = &list;
    ingest.reset();
    runTask(list.start());
    ASSERT_TRUE(waitUntil([&] { return !list.isApplyingEvents() && !list.isRefreshing(); }));

    ChatRoomModel& room = makeModel();
    room.open();
    runTask(room.settle());
    runTask(persist.flush());
    std::vector<ChatLiveChange> answers;
    QObject context;
    QObject::connect(&list, &ChatListStore::liveChangesCommitted, &context, [&](const ChatLiveChanges& committed) {
        for (const ChatLiveChange& change : committed.changes)
            if (change.acceptedLocalId)
                answers.push_back(change);
    });
    // What each publication showed of the message: sending, or sent.
    QStringList shown;
    QObject::connect(&room, &ChatPaneRoom::messagesChanged, &context, [&] {
        const QString now = room.messages().empty() ? QString()
                            : room.messages().back().isLocal() ? QStringLiteral("sending")
                                                               : QStringLiteral("sent");
        if (shown.isEmpty() || shown.back() != now)
            shown << now;
    });
    ASSERT_TRUE(room.sendText(QStringLiteral("привет")));
    runTask(room.settle());
    ASSERT_TRUE(waitUntil([&] { return !list.isApplyingEvents() && !list.isRefreshing(); }));
    runTask(persist.flush());

    ASSERT_EQ(room.messages().size(), 1u);
    const ChatMessage sent = room.messages().front();
    ASSERT_FALSE(sent.isLocal());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("sending"), QStringLiteral("sent")}));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].message);
    EXPECT_EQ(answers[0].message->id, sent.id);
    ASSERT_TRUE(list.chats());
    bool rowTookIt = false;
    for (const ChatSummary& row : *list.chats())
        rowTookIt = rowTookIt || (row.id == u"c1" && row.lastMessageId == sent.id);
    EXPECT_TRUE(rowTookIt);
    const std::vector<ChatMessage> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().id, sent.id);
}

} // namespace
} // namespace qelt::test
