// The inbox prefetch over the real message database and chats API against the fake
// server: a chat's newest page is stored and its window judged fresh, nothing is
// stored for a sign-in that left while its page was on the way, and the chat list
// store's warm-up fetches its most recent chat.

#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatInbox/ChatInboxAdapters120.h"
#include "ChatInbox/ChatInboxPrefetch120.h"
#include "ChatInbox/PushTargetSyncModel076.h"
#include "ChatsApi/ChatsFixture.h"
#include "ChatList/ChatListStore.h"

using namespace qelt;
using namespace qelt::test;

namespace {

class ChatInboxServer : public ChatsTest {
protected:
    void SetUp() override
    {
        // Installed before the prefetch exists, so reads of pushed messages go through these
        // readers from the first request on.
        alice->chats.frame.setPushMessageReaders076(std::make_shared<StrictReaders>());
        store = openStore(QStringLiteral("u1"));
        database = std::make_unique<ChatStoreInboxDatabase120>(*store, persist);
        network = std::make_unique<APIClientInboxNetwork120>(alice->client, alice->chats);
        // The lambda reads owner each time it is called, so a test changes who is signed in by
        // changing the field, without building a new prefetch.
        prefetch = std::make_unique<ChatInboxPrefetch120>(*network, *database, clock, [this] { return owner; });
    }
    void TearDown() override
    {
        // Dropped while the adapters and the store it was built over still exist; the rounds below
        // then let its unfinished coroutines unwind.
        prefetch.reset();
        // Cancelled requests end before the client and the database go.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Boris sends, not alice, so nothing here puts rows into her store. Each send is awaited
    // before the next, which keeps the numbering in order of creation: groupWith(45) ends with
    // number 44.
    QString groupWith(int messages)
    {
        const QString id = makeGroup();
        for (int i = 0; i < messages; ++i)
            runTask(boris->chats.messages.send(id, QStringLiteral("сообщение %1").arg(i)));
        return id;
    }
    // True means only that the target was taken on. Await settle before looking at states or
    // stored rows.
    bool target(const QString& chatId)
    {
        return prefetch->enqueue(PushTarget076{chatId, std::nullopt}, QStringLiteral("u1"),
                                 alice->client.requestSession(), std::nullopt, true);
    }

    ChatPersistQueue persist;
    SystemInboxClock120 clock;
    std::unique_ptr<ChatStore> store;
    std::unique_ptr<ChatStoreInboxDatabase120> database;
    std::unique_ptr<APIClientInboxNetwork120> network;
    // The id the store is opened for and that target passes; a test that changes one has to keep
    // the others in step.
    std::optional<QString> owner = QStringLiteral("u1");
    std::unique_ptr<ChatInboxPrefetch120> prefetch;
};

} // namespace

TEST_F(ChatInboxServer, TheNewestPageOfAChatIsStoredAndItsWindowIsThenFresh)
{
    const QString chat = groupWith(45);
    // The starting point: without it, the same check after the fetch could pass with no page
    // stored.
    EXPECT_FALSE(runTask(prefetch->hasFreshWindow(chat)));
    ASSERT_TRUE(target(chat));
    runTask(prefetch->settle(chat));
    EXPECT_EQ(prefetch->states().value(chat), ChatInboxPrefetch120::State::ready);
    const std::vector<ChatMessage> stored = runTask(store->messageRows().loadMessages(chat, 100));
    // A page holds 40 of the 45 messages, so numbers 0 to 4 stay out. The limit of 100 shows that
    // the page made the cut, not this read.
    ASSERT_EQ(stored.size(), 40u);
    EXPECT_EQ(stored.back().text, QStringLiteral("сообщение 44"));
    EXPECT_TRUE(runTask(prefetch->hasFreshWindow(chat)));
    int pages = 0;
    // A true comparison adds 1, so just the page reads are counted. One GET means the prefetch did
    // not go on to the older five messages.
    for (const QJsonValue& r : server->requests(QStringLiteral("/api/chats/%1/messages").arg(chat)))
        pages += r[QStringLiteral("method")].toString() == QStringLiteral("GET");
    EXPECT_EQ(pages, 1);
}

TEST_F(ChatInboxServer, APageAnsweredAfterASignOutIsNotStored)
{
    const QString chat = groupWith(3);
    // The id late1 belongs to none of the messages sent, and the body would parse as a normal
    // page, so the empty store checked below comes from the sign-out.
    const QJsonArray late{QJsonObject{{"id", "late1"}, {"chatId", chat}, {"senderId", "u2"}, {"text", "t"},
                                      {"createdAt", "2026-12-01T10:00:00.000Z"}}};
    server->force(QStringLiteral("/api/chats/%1/messages").arg(chat),
                  TestServer::Answer(200, QJsonDocument(late).toJson(QJsonDocument::Compact), {}, 300,
                                     QStringLiteral("GET")));
    ASSERT_TRUE(target(chat));
    // Signed out once the server has the request, before it answers.
    const QString path = QStringLiteral("/api/chats/%1/messages").arg(chat);
    const auto asked = [&] {
        for (const QJsonValue& r : server->requests(path))
            if (r[QStringLiteral("method")].toString() == QStringLiteral("GET"))
                return true;
        return false;
    };
    // Bounded, so a prefetch that sends no request fails at the assertion below and does not hang
    // the run.
    for (int i = 0; i < 500 && !asked(); ++i)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ASSERT_TRUE(asked());
    // Two separate views of the sign-in end here: the id the prefetch reads, and the session of
    // alice's client. Both are gone before settle lets the answer arrive.
    owner.reset();
    signOut(*alice);
    runTask(prefetch->settle(chat));
    EXPECT_TRUE(runTask(store->messageRows().loadMessages(chat, 100)).empty());
    // The abandoned load records no outcome: the state stays where the request left it, and no
    // retry time is set for an account that is gone.
    EXPECT_EQ(prefetch->states().value(chat), ChatInboxPrefetch120::State::loading);
    EXPECT_FALSE(prefetch->retryAfter(chat));
}

TEST_F(ChatInboxServer, ARefusedPageIsRecordedAsDenied)
{
    const QString chat = groupWith(1);
    // Forced after groupWith has sent its message, so the refusal meets the page request and not
    // the set-up.
    server->force(QStringLiteral("/api/chats/%1/messages").arg(chat),
                  TestServer::Answer(403, QByteArray(R"({"message": "нет доступа"})")));
    ASSERT_TRUE(target(chat));
    runTask(prefetch->settle(chat));
    EXPECT_EQ(prefetch->states().value(chat), ChatInboxPrefetch120::State::denied);
    EXPECT_TRUE(runTask(store->messageRows().loadMessages(chat, 100)).empty());
}

namespace {

// Hands back an empty connection and drops the handler, so no socket event reaches the list store
// and any fetch comes from its own start and refresh.
class FakeEvents final : public QObject, public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

// The chat list store with the real prefetch as its inbox companion, over the same
// database, API and fake server.
class ChatListWarmUp : public ChatInboxServer {
protected:
    // The base runs first, because the factory and the list store are built from its network,
    // database and store.
    void SetUp() override
    {
        ChatInboxServer::SetUp();
        ChatListStore::Companions companions;
        const ChatInboxSyncFactory120 make = ChatInboxPrefetch120::factory(*network, *database, clock);
        companions.inbox = [this, make](ChatListOwner owner) {
            std::unique_ptr<ChatInboxSync120> made = make(std::move(owner));
            // The list store owns the prefetch; this plain pointer is for the test to look through
            // and dies with the list. The cast holds because the factory is ChatInboxPrefetch120's
            // own.
            listPrefetch = static_cast<ChatInboxPrefetch120*>(made.get());
            return made;
        };
        list = std::make_unique<ChatListStore>(alice->chats, *store, events, std::nullopt, std::move(companions));
        list->setMyId([this] { return owner; });
    }
    void TearDown() override
    {
        // The list goes before the base teardown, since its prefetch works over the adapters
        // there. listPrefetch dangles from here on.
        list.reset();
        ChatInboxServer::TearDown();
    }

    FakeEvents events;
    ChatInboxPrefetch120* listPrefetch = nullptr;
    std::unique_ptr<ChatListStore> list;
};

} // namespace

TEST_F(ChatListWarmUp, StartingTheListPrefetchesTheNewestPageOfItsMostRecentChat)
{
    const QString chat = groupWith(5);
    runTask(list->start());
    runTask(list->refresh());
    ASSERT_TRUE(list->chats());
    // Set only when the store calls the inbox factory, so it is checked before it is used.
    ASSERT_NE(listPrefetch, nullptr);
    // The warm-up reads each chat's window before it queues the chat; settling waits for that too.
    runTask(listPrefetch->settle(chat));
    EXPECT_EQ(listPrefetch->states().value(chat), ChatInboxPrefetch120::State::ready);
    const std::vector<ChatMessage> stored = runTask(store->messageRows().loadMessages(chat, 100));
    // Five messages fit in one page of 40, so the whole chat is stored, numbers 0 to 4.
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored.back().text, QStringLiteral("сообщение 4"));
    EXPECT_TRUE(runTask(listPrefetch->hasFreshWindow(chat)));
}

// The push-target sync over the same real database and chats API: a tracked chat's
// newest page is stored, and a later new message of it fetches that page once.
TEST_F(ChatInboxServer, ANewMessageOfATrackedChatFetchesItsPageOnce)
{
    const QString chat = groupWith(3);
    PushTargetSyncModel076 sync(*network, *database, clock, [this] { return owner; });
    ASSERT_TRUE(sync.receive(PushTarget076{chat, std::nullopt}, QStringLiteral("u1")));
    runTask(sync.settle());
    EXPECT_EQ(sync.states().value(chat), PushTargetStatus076::verified);
    EXPECT_EQ(runTask(store->messageRows().loadMessages(chat, 100)).size(), 3u);

    const QString path = QStringLiteral("/api/chats/%1/messages").arg(chat);
    const auto gets = [&] {
        int n = 0;
        for (const QJsonValue& r : server->requests(path))
            n += r[QStringLiteral("method")].toString() == QStringLiteral("GET");
        return n;
    };
    // Counted after the first sync has settled, so the check is on the growth and not on how many
    // reads the first sync took.
    const int before = gets();
    runTask(boris->chats.messages.send(chat, QStringLiteral("ещё одно")));
    // The sync has no event source here, so the test reports the new message itself.
    sync.messageArrived(chat);
    runTask(sync.settle());
    EXPECT_EQ(gets(), before + 1);
    // The second page repeats the three stored messages; 4 rows and not 7 show that they were
    // matched and not added again.
    EXPECT_EQ(runTask(store->messageRows().loadMessages(chat, 100)).size(), 4u);
}
