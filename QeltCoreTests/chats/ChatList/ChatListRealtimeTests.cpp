// The chat list against the fake server over a real socket: what another member does
// reaches the list, the database and the typing line.

#include "ChatListFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatRows.h"

#include "ChatListSync/ChatPreview.h"

#include "Realtime/APIClientSocketSessionSource.h"
#include "Realtime/SocketService.h"

namespace qelt::test {
namespace {

// Runs two signed-in devices, alice and boris, against one test server, each with its own socket,
// and watches what reaches alice's side. Only alice has a list store here; boris acts through API
// calls and his socket. Frames arrive at their own pace, so the tests wait for a state with
// waitUntil before they compare details. The group in chatId is created after both sockets are
// connected, so a test may begin before alice's list shows it.
class ChatListRealtimeTest : public ::testing::Test {
protected:
    // The order matters: the devices sign in before a token is read for the socket, and alice's
    // store has its socket and a first list before the link opens. What happens after that has a
    // store ready to take it.
    ChatListRealtimeTest()
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        alice = std::make_unique<ListDevice>(*server, folder.filePath(QStringLiteral("a")));
        boris = std::make_unique<ListDevice>(*server, folder.filePath(QStringLiteral("b")));
        alice->signIn(QStringLiteral("u1"), server->issueTokens(QStringLiteral("u1")));
        boris->signIn(QStringLiteral("u2"), server->issueTokens(QStringLiteral("u2")));
        aliceSource = std::make_unique<APIClientSocketSessionSource>(*alice->client);
        borisSource = std::make_unique<APIClientSocketSessionSource>(*boris->client);
        aliceSocket = std::make_unique<SocketService>(server->url(QString()), SocketClientInfo{}, aliceSource.get());
        borisSocket = std::make_unique<SocketService>(server->url(QString()), SocketClientInfo{}, borisSource.get());
        alice->makeStore(aliceSocket.get());
        runTask(alice->store->start());
        runTask(alice->store->refresh());
        connect(*aliceSocket, *alice);
        connect(*borisSocket, *boris);
        const JSONValue group = runTask(boris->chats->list.createGroup(QStringLiteral("Семья"), {QStringLiteral("u1")}));
        chatId = *group[u"id"].stringValue();
    }
    // The store was given a plain pointer to aliceSocket, and the sockets are destroyed before the
    // devices. The store therefore has to end here, while its socket still exists.
    ~ChatListRealtimeTest() override
    {
        aliceSocket->disconnectSocket();
        borisSocket->disconnectSocket();
        alice->endStore();
    }
    // A helper of its own because ASSERT_TRUE returns from the function it is in, which a
    // constructor does not allow. The device must be signed in, as the access token is
    // dereferenced unchecked.
    void connect(SocketService& socket, ListDevice& device)
    {
        socket.connectSocket(*runTask(device.tokens.load()).access);
        ASSERT_TRUE(waitUntil([&] { return socket.isConnected(); }));
    }
    // Gives nullptr both before the first list and for an unknown chat. The pointer leads into the
    // store's own list, so use it at once or copy the row; it must not be kept across a wait that
    // may change the list.
    const ChatSummary* shown(const QString& id)
    {
        if (!alice->store->chats())
            return nullptr;
        for (const ChatSummary& c : *alice->store->chats())
            if (c.id == id)
                return &c;
        return nullptr;
    }

    TempHome home;
    QTemporaryDir folder;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ListDevice> alice;
    std::unique_ptr<ListDevice> boris;
    // Declared before the sockets, which hold plain pointers to these sources: members are
    // destroyed in reverse order, so each socket goes before its source.
    std::unique_ptr<APIClientSocketSessionSource> aliceSource;
    std::unique_ptr<APIClientSocketSessionSource> borisSource;
    std::unique_ptr<SocketService> aliceSocket;
    std::unique_ptr<SocketService> borisSocket;
    QString chatId;
};

TEST_F(ChatListRealtimeTest, AMessageOfAnotherMemberIsStoredAndListed)
{
    const ChatMessage sent = runTask(boris->chats->messages.send(chatId, QStringLiteral("Привет, Алиса")));
    // Waits for both the stored message and the row that names it, since one may be there before
    // the other.
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = runTask(alice->db->messageRows().loadMessages(chatId, 10));
        return !stored.empty() && shown(chatId) && shown(chatId)->lastMessageId == sent.id;
    }));
    EXPECT_EQ(runTask(alice->db->messageRows().loadMessages(chatId, 10)).at(0).text, QStringLiteral("Привет, Алиса"));
    EXPECT_EQ(shown(chatId)->unread, 1);
    // The badge covers other chats too. The row sys-u1 has a count of its own, which is added here
    // instead of being taken for zero.
    EXPECT_EQ(alice->store->appBadgeCount(), 1 + shown(QStringLiteral("sys-u1"))->unread);
}

// A message of someone else's that comes alone has the list's views and the database's
// worker told as its frame comes (the views may wake the worker that draws the row; the
// database's wakes for the write the row waits for), once, and nothing else the link
// carries tells them. The store of the row that takes the message keeps no worker awake:
// it is not on the way to the row's paint. The row is stored as it shows, once the
// message's write has answered.
TEST_F(ChatListRealtimeTest, ALoneMessageOfSomeoneElsesTellsTheViewsAndTheDatabaseOnceAsItsFrameComes)
{
    QStringList heard;
    // Declared after heard and so destroyed before it, which ends the connection while the list
    // the lambda writes to still exists.
    QObject context;
    QObject::connect(alice->store.get(), &ChatListStore::messageFrameComing, &context,
                     [&] { heard << QStringLiteral("frame"); });
    // Drained before the counter is read, so that work left from the set-up is not counted among
    // the tells of this test.
    alice->db->queue().drain();
    const quint64 before = alice->db->queue().tellsTaken();
    // The counterexample: a typing frame comes over the same link and changes the store, yet must
    // leave both the counter and heard as they were.
    borisSocket->emitEvent(QStringLiteral("chat:typing"),
                           JSONValue::object({{QStringLiteral("chatId"), chatId}, {QStringLiteral("typing"), true}}));
    ASSERT_TRUE(waitUntil([&] { return alice->store->typing().contains(chatId); }));
    EXPECT_EQ(alice->db->queue().tellsTaken(), before);
    EXPECT_EQ(heard, QStringList());
    alice->db->queue().drain();
    const ChatMessage sent = runTask(boris->chats->messages.send(chatId, QStringLiteral("Привет")));
    ASSERT_TRUE(waitUntil([&] { return shown(chatId) && shown(chatId)->lastMessageId == sent.id; }));
    alice->db->queue().drain();
    // One more than the count taken before the typing frame, so typing and message together made a
    // single tell.
    EXPECT_EQ(alice->db->queue().tellsTaken(), before + 1);
    EXPECT_EQ(heard, QStringList({QStringLiteral("frame")}));
    alice->db->queue().drain();
    // A second round from a fresh count, now with the chat certainly listed, to follow the row
    // until it is stored.
    const quint64 shownBefore = alice->db->queue().tellsTaken();
    const ChatMessage next = runTask(boris->chats->messages.send(chatId, QStringLiteral("Ещё одно")));
    ASSERT_TRUE(waitUntil([&] { return shown(chatId)->lastMessageId == next.id; }));
    alice->db->queue().drain();
    EXPECT_EQ(alice->db->queue().tellsTaken(), shownBefore + 1);
    // The row is stored as it is shown, by the time the message's burst is applied.
    ASSERT_TRUE(waitUntil([&] { return !alice->store->isApplyingEvents(); }));
    alice->db->queue().drain();
    // Still one tell after the row itself has been stored: the message accounts for it, and
    // storing the row added none.
    EXPECT_EQ(alice->db->queue().tellsTaken(), shownBefore + 1);
    const std::optional<ChatSummary> stored = runTask(alice->db->chatRows().loadChat(chatId));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->lastMessageId, next.id);
    EXPECT_EQ(stored->unread, shown(chatId)->unread);
}

TEST_F(ChatListRealtimeTest, AFileSentWithoutWordsIsTheRowsLastMessageWithItsTime)
{
    // Sent first so that the row already has words and a time, which the file then has to replace.
    const ChatMessage older = runTask(boris->chats->messages.send(chatId, QStringLiteral("Сначала слова")));
    Attachment file;
    file.kind = QStringLiteral("file");
    file.url = QStringLiteral("/uploads/files/report.pdf");
    file.name = QStringLiteral("отчёт.pdf");
    file.mime = QStringLiteral("application/pdf");
    const ChatMessage sent = runTask(boris->chats->messages.send(chatId, std::nullopt, std::vector<Attachment>{file}));
    ASSERT_TRUE(waitUntil([&] { return shown(chatId) && shown(chatId)->lastMessageId == sent.id; }));
    // Copied, because the checks below need one unchanging row while shown() only lends a pointer
    // into the list.
    const ChatSummary row = *shown(chatId);
    EXPECT_EQ(row.lastAt, sent.createdAt);
    EXPECT_GT(*row.lastAt, older.createdAt);
    // With no words to show, the preview falls back on the attachment: its icon for the kind, its
    // name for the text.
    const ChatPreview preview = ChatPreview::of(row, QStringLiteral("u1"), std::nullopt);
    EXPECT_EQ(preview.icon, PreviewIcon::file);
    EXPECT_EQ(preview.text, u"отчёт.pdf");
}

TEST_F(ChatListRealtimeTest, AnOwnMessageSentFromElsewhereAnswersThePendingCopyOnce)
{
    // The stored copy's id, local_77, is passed again as the client id of the send; that is how
    // the server's message is matched to it.
    ChatMessage pending = storedMessage(QStringLiteral("local_77"), chatId, QStringLiteral("u1"), Date::now());
    runTask(alice->db->messageRows().upsert(pending));
    int accepted = 0;
    // Counts only acceptances of this id: the comparison adds 1 for the pending copy and 0 for
    // other messages.
    QObject::connect(alice->store.get(), &ChatListStore::inboxAccepted120,
                     [&](const ChatMessage& m, const APIRequestSession&, qint64) { accepted += m.id == pending.id; });
    // Sent through the API and not through the store, so the store learns of the message as if
    // another device had sent it.
    runTask(alice->chats->messages.send(chatId, QStringLiteral("текст"), std::nullopt, std::nullopt, std::nullopt,
                                        pending.id));
    ASSERT_TRUE(waitUntil([&] { return accepted == 1; }));
    // The server takes the same client id once: a second post announces nothing new.
    runTask(alice->chats->messages.send(chatId, QStringLiteral("текст"), std::nullopt, std::nullopt, std::nullopt,
                                        pending.id));
    // The store has to be idle before the count is compared again, or a second acceptance still
    // being applied would be missed.
    ASSERT_TRUE(waitUntil([&] { return !alice->store->isApplyingEvents() && !alice->store->isRefreshing(); }));
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(runTask(alice->db->pendingRows().pendingMessages(chatId)).empty());
}

TEST_F(ChatListRealtimeTest, AnotherMembersTypingIsShownAndEndsWithTheirMessage)
{
    borisSocket->emitEvent(QStringLiteral("chat:typing"),
                           JSONValue::object({{QStringLiteral("chatId"), chatId}, {QStringLiteral("typing"), true}}));
    ASSERT_TRUE(waitUntil([&] { return alice->store->typing().contains(chatId); }));
    // The emitted event held only the chat and the flag; who is typing, id and name, is filled in
    // on the way to alice's store.
    EXPECT_EQ(alice->store->typing()[chatId].name, QStringLiteral("Борис"));
    EXPECT_EQ(alice->store->typing()[chatId].userId, QStringLiteral("u2"));
    // Boris never says that he stopped typing, so it is his message that has to end the line.
    runTask(boris->chats->messages.send(chatId, QStringLiteral("всё")));
    ASSERT_TRUE(waitUntil([&] { return !alice->store->typing().contains(chatId); }));
}

TEST_F(ChatListRealtimeTest, AClearOnTheServerDropsTheStoredHistory)
{
    runTask(boris->chats->messages.send(chatId, QStringLiteral("раз")));
    // The message must be seen in the database first. Otherwise the wait for an empty history
    // below could pass before anything was stored.
    ASSERT_TRUE(waitUntil([&] { return !runTask(alice->db->messageRows().loadMessages(chatId, 10)).empty(); }));
    runTask(alice->chats->list.clearChat(chatId));
    ASSERT_TRUE(waitUntil([&] { return runTask(alice->db->messageRows().loadMessages(chatId, 10)).empty(); }));
    // Waited for separately, since the row may take its clearing time at another moment than the
    // messages are deleted.
    ASSERT_TRUE(waitUntil([&] { return shown(chatId) && shown(chatId)->clearedAt; }));
}

} // namespace
} // namespace qelt::test
