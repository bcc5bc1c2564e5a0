// Two users of the fake server, each with an open chat over the real client, socket
// and database: what one writes, edits, deletes and reads reaches the other's window
// once, also while the connection drops and the server answers slowly or with errors.

#include "ChatRoom/RoomDevice.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatList/ChatListStore.h"
#include "Chats/ChatDelivery.h"

#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include <span>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace qelt::test {
namespace {

class RoomTwoClientTest : public ::testing::Test {
protected:
    RoomTwoClientTest()
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        QJsonObject{{"id", "c1"}, {"type", "direct"}, {"title", "Чат"}, {"members", QJsonArray{"u1", "u2"}},
                                    {"peerId", "u2"}});
        alice = std::make_unique<RoomDevice>(*server, folder.filePath(QStringLiteral("a")), QStringLiteral("u1"),
                                             QStringLiteral("Алиса"));
        boris = std::make_unique<RoomDevice>(*server, folder.filePath(QStringLiteral("b")), QStringLiteral("u2"),
                                             QStringLiteral("Борис"));
    }
    ~RoomTwoClientTest() override
    {
        alice.reset();
        boris.reset();
    }
    static bool clean(std::span<const ChatMessage> window)
    {
        QSet<QString> ids;
        for (size_t i = 0; i < window.size(); ++i) {
            if (ids.contains(window[i].id) || window[i].isLocal())
                return false;
            ids.insert(window[i].id);
            if (i > 0 && window[i].createdAt < window[i - 1].createdAt)
                return false;
        }
        return true;
    }

    TempHome home;
    QTemporaryDir folder;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<RoomDevice> alice;
    std::unique_ptr<RoomDevice> boris;
};

// An open chat tells its views as a message frame begins to be read, before the message
// shows (a view readies its drawing meanwhile); a closed one tells nothing. The messages are
// posted straight to the server: a send from Boris's chat first tells of his typing, and
// that frame, read in one turn with the message's, leaves the message's the turn's second,
// which is read on the router's worker untold.
TEST_F(RoomTwoClientTest, AnOpenChatTellsOfAMessageFrameBeforeItsMessageShows)
{
    test::TestRoom& a = alice->open(QStringLiteral("c1"), QStringLiteral("u2"));
    std::vector<int> shownAtTell; // how many of the text Alice's chat showed at each tell
    const QString text = QStringLiteral("Сейчас приду");
    QObject context;
    QObject::connect(&a, &ChatPaneRoom::messageFrameComing, &context,
                     [&] { shownAtTell.push_back(alice->count(text)); });
    runTask(boris->api->messages.send(QStringLiteral("c1"), text));
    ASSERT_TRUE(waitUntil([&] { return alice->count(text) == 1; }));
    ASSERT_FALSE(shownAtTell.empty());
    EXPECT_EQ(shownAtTell.front(), 0);
    runTask(a.settle());
    a.close();
    shownAtTell.clear();
    // The message's own frame, not whatever the link carries before it.
    int messageFrames = 0;
    QObject::connect(alice->socket.get(), &SocketService::frames, &context, [&](const SocketFrame& frame) {
        messageFrames += frame.packet.startsWith("2[\"message:new\"");
    });
    runTask(boris->api->messages.send(QStringLiteral("c1"), QStringLiteral("Уже иду")));
    ASSERT_TRUE(waitUntil([&] { return messageFrames > 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownAtTell.empty());
}

TEST_F(RoomTwoClientTest, AMessageArrivesOnceItsEditAndDeletionFollowAndTheReadMovesTheTicks)
{
    test::TestRoom& a = alice->open(QStringLiteral("c1"), QStringLiteral("u2"));
    test::TestRoom& b = boris->open(QStringLiteral("c1"), QStringLiteral("u1"));
    const QString text = QStringLiteral("Привет, Алиса");
    ASSERT_TRUE(b.sendText(text));
    ASSERT_TRUE(waitUntil([&] { return alice->count(text) == 1 && boris->count(text) == 1 && clean(b.messages()); }));
    runTask(a.settle());
    runTask(b.settle());
    EXPECT_EQ(alice->count(text), 1);
    EXPECT_EQ(boris->count(text), 1);
    const ChatMessage sent = b.messages().back();
    ASSERT_FALSE(sent.isLocal());
    ASSERT_TRUE(alice->find(sent.id));
    EXPECT_EQ(chatDelivery(sent, b.reading().peerReadAt(), b.reading().peerDeliveredAt()), ChatDelivery::sent);

    // Alice reads: the other side's ticks turn to read.
    QSet<QString> shown;
    for (const ChatMessage& m : a.messages())
        shown.insert(m.id);
    a.updateReadViewport121(true, shown);
    ASSERT_TRUE(waitUntil([&] {
        return chatDelivery(b.messages().back(), b.reading().peerReadAt(), b.reading().peerDeliveredAt()) == ChatDelivery::read;
    }));

    // Boris edits his message.
    b.startEdit(sent);
    ASSERT_TRUE(b.sendText(QStringLiteral("Привет, Алиса!")));
    ASSERT_TRUE(waitUntil([&] {
        const ChatMessage* m = alice->find(sent.id);
        return m && m->text == QStringLiteral("Привет, Алиса!");
    }));
    EXPECT_EQ(a.messages().size(), 1u);

    // And deletes it.
    runTask(boris->api->messages.deleteMessage(QStringLiteral("c1"), sent.id));
    ASSERT_TRUE(waitUntil([&] { return !alice->find(sent.id) && !boris->find(sent.id); }));
    runTask(a.settle());
    EXPECT_TRUE(a.messages().empty());
    EXPECT_TRUE(runTask(alice->store->messageRows().loadMessages(QStringLiteral("c1"), 10)).empty());
}

TEST_F(RoomTwoClientTest, AChatPagedAndWrittenToThroughDropsSlowAnswersAndErrorsShowsEveryMessageOnceInOrder)
{
    server->control("POST", QStringLiteral("/api/__room/seed"),
                    QJsonObject{{"chatId", "c1"}, {"senderId", "u2"}, {"count", 60}, {"startMs", 1.7e12}});
    test::TestRoom& a = alice->open(QStringLiteral("c1"), QStringLiteral("u2"));
    test::TestRoom& b = boris->open(QStringLiteral("c1"), QStringLiteral("u1"));
    ASSERT_EQ(a.messages().size(), 40u);

    // The first older page fails; after the pause the next one comes.
    const QString pagePath = QStringLiteral("/api/chats/c1/messages");
    server->control("POST", QStringLiteral("/api/__roomlive/fault"),
                    QJsonObject{{"path", pagePath}, {"method", "GET"}, {"mode", "status"}, {"status", 503}});
    EXPECT_FALSE(runTask(a.window().loadOlder()));
    EXPECT_FALSE(a.loadingOlder());
    alice->skew += 5'000'000;
    EXPECT_TRUE(runTask(a.window().loadOlder()));
    EXPECT_EQ(a.messages().size(), 60u);

    // Boris writes 12 messages; Alice's connection drops twice and comes back, and
    // her syncs meet a slow answer and an error; some of Boris's posts lose their answer.
    server->control("POST", QStringLiteral("/api/__roomlive/fault"),
                    QJsonObject{{"path", pagePath}, {"method", "POST"}, {"mode", "drop-after"}, {"every", 4}, {"times", 2}});
    QStringList texts;
    for (int k = 0; k < 12; ++k) {
        const QString text = QStringLiteral("сообщение %1").arg(k);
        texts << text;
        ASSERT_TRUE(b.sendText(text));
        runTask(b.settle());
        if (k == 3 || k == 8) {
            server->control("POST", QStringLiteral("/__test/realtime/drop"), QJsonObject{{"mode", k == 3 ? "terminate" : "disconnect"}});
            server->control("POST", QStringLiteral("/api/__room/delay"),
                            QJsonObject{{"path", pagePath}, {"method", "GET"}, {"ms", 300}});
        }
        if (k == 6)
            server->control("POST", QStringLiteral("/api/__roomlive/fault"),
                            QJsonObject{{"path", pagePath}, {"method", "GET"}, {"mode", "status"}, {"status", 500}});
    }
    // Boris's lost answers are sent again by his retry, once each.
    runTask(b.sending().retryPending(false));
    runTask(b.settle());
    // The reconnections sync; a failed sync waits for the next occasion, which a last
    // forced sync stands for once the server answers well again.
    server->control("POST", QStringLiteral("/api/__roomlive/clear"));
    ASSERT_TRUE(waitUntil([&] { return alice->socket->isConnected(); }));
    runTask(a.settle());
    alice->skew += 5'000'000;
    runTask(a.window().syncFromServer(true));
    runTask(a.settle());
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(texts.begin(), texts.end(), [&](const QString& t) { return alice->count(t) == 1; });
    }));
    runTask(a.settle());
    EXPECT_EQ(a.messages().size(), 72u);
    EXPECT_TRUE(clean(a.messages()));
    EXPECT_FALSE(a.loadingLatest());
    EXPECT_FALSE(a.loadingOlder());
    for (const QString& t : texts)
        EXPECT_EQ(boris->count(t), 1) << t.toStdString();
    // The lost answers were posted again: more posts than messages.
    int posts = 0;
    for (const QJsonValue& r : server->requests(pagePath))
        posts += r.toObject()[QStringLiteral("method")].toString() == QStringLiteral("POST") ? 1 : 0;
    EXPECT_EQ(posts, 14);
    const std::vector<ChatMessage> onServer =
        runTask(boris->api->messages.messages(QStringLiteral("c1"), std::nullopt, std::nullopt));
    for (const QString& t : texts) {
        EXPECT_EQ(std::count_if(onServer.begin(), onServer.end(), [&](const ChatMessage& m) { return m.text == t; }), 1)
            << t.toStdString();
    }
}

TEST_F(RoomTwoClientTest, TheListRowAndTheBubbleShowOneReadState)
{
    // Alice's list over the same database, client and socket as her open chat.
    ChatListStore list(*alice->api, *alice->store, *alice->socket);
    list.setMyId([] { return std::optional<QString>(QStringLiteral("u1")); });
    runTask(list.start());
    runTask(list.refresh());
    const auto row = [&]() -> std::optional<ChatSummary> {
        if (list.chats())
            for (const ChatSummary& c : *list.chats())
                if (c.id == u"c1")
                    return c;
        return std::nullopt;
    };
    test::TestRoom& a = alice->open(QStringLiteral("c1"), QStringLiteral("u2"));
    ASSERT_TRUE(a.sendText(QStringLiteral("Как дела?")));
    ASSERT_TRUE(waitUntil([&] { return alice->accepted(QStringLiteral("Как дела?")); }));
    runTask(a.settle());
    const ChatMessage first = *alice->accepted(QStringLiteral("Как дела?"));
    EXPECT_EQ(a.delivery(first), ChatDelivery::sent);

    // Boris's device got it and says so; Alice hears of it only from her list's next load.
    runTask(boris->api->messages.markDelivered(QStringLiteral("c1"), first.id));
    ASSERT_TRUE(waitUntil([&] {
        runTask(list.refresh());
        return row() && row()->lastMessageId == first.id && row()->lastStatus == u"delivered";
    }));
    ASSERT_TRUE(waitUntil([&] { return a.delivery(first) == ChatDelivery::delivered; }));

    // The other way: the chat's own read-state request learns it first, the row follows.
    ASSERT_TRUE(a.sendText(QStringLiteral("Ты тут?")));
    ASSERT_TRUE(waitUntil([&] { return alice->accepted(QStringLiteral("Ты тут?")); }));
    runTask(a.settle());
    const ChatMessage second = *alice->accepted(QStringLiteral("Ты тут?"));
    ASSERT_TRUE(waitUntil([&] {
        runTask(list.refresh());
        return row() && row()->lastMessageId == second.id;
    }));
    ASSERT_TRUE(waitUntil([&] { return !list.isApplyingEvents() && !list.isRefreshing(); }));
    EXPECT_EQ(row()->lastStatus, u"sent");
    runTask(boris->api->messages.markDelivered(QStringLiteral("c1"), second.id));
    runTask(a.reading().refreshReadState());
    EXPECT_EQ(a.delivery(second), ChatDelivery::delivered);
    ASSERT_TRUE(waitUntil([&] { return row()->lastStatus == u"delivered"; }));
    EXPECT_EQ(a.delivery(first), ChatDelivery::delivered);
}

// What one pins or unpins shows in the other's open chat without its reopening.
TEST_F(RoomTwoClientTest, APinAndAnUnpinReachTheOtherOpenChat)
{
    test::TestRoom& a = alice->open(QStringLiteral("c1"), QStringLiteral("u2"));
    test::TestRoom& b = boris->open(QStringLiteral("c1"), QStringLiteral("u1"));
    ASSERT_TRUE(b.sendText(QStringLiteral("Встреча в семь")));
    ASSERT_TRUE(waitUntil([&] { return alice->accepted(QStringLiteral("Встреча в семь")) && boris->accepted(QStringLiteral("Встреча в семь")); }));
    runTask(a.settle());
    runTask(b.settle());
    const ChatMessage target = *boris->accepted(QStringLiteral("Встреча в семь"));
    EXPECT_TRUE(a.pins().empty());

    runTask(b.pin(target, ChatPins::defaultDuration));
    ASSERT_TRUE(waitUntil([&] { return a.pins().size() == 1; }));
    EXPECT_EQ(a.pins()[0].message.id, target.id);
    EXPECT_EQ(a.pins()[0].pinnedByName, std::optional<QString>(QStringLiteral("Борис")));

    runTask(b.unpin(target));
    ASSERT_TRUE(waitUntil([&] { return a.pins().empty(); }));
}

// A delivery mark moves the sender's ticks while the chat stays unread: the recipient
// has it open in a window that is not in front.
TEST_F(RoomTwoClientTest, ADeliveryMarkMovesTheSendersTicksBeforeAnyRead)
{
    test::TestRoom& a = alice->open(QStringLiteral("c1"), QStringLiteral("u2"));
    boris->open(QStringLiteral("c1"), QStringLiteral("u1"));
    ASSERT_TRUE(a.sendText(QStringLiteral("Ты дома?")));
    ASSERT_TRUE(waitUntil([&] { return alice->accepted(QStringLiteral("Ты дома?")) && boris->accepted(QStringLiteral("Ты дома?")); }));
    runTask(a.settle());
    const ChatMessage sent = *alice->accepted(QStringLiteral("Ты дома?"));
    EXPECT_EQ(a.delivery(sent), ChatDelivery::sent);

    runTask(boris->api->messages.markDelivered(QStringLiteral("c1"), sent.id));
    ASSERT_TRUE(waitUntil([&] { return a.delivery(sent) == ChatDelivery::delivered; }));
}

} // namespace
} // namespace qelt::test
