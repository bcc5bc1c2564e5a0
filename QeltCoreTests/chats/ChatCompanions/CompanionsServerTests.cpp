// The companions over the real chats API and API client, against the test server.

#include "ChatCompanions/ChatReplySourceLoader122.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatCompanions/ChatRoomDependencies.h"
#include "ChatCompanions/OpenChatRegistry.h"
#include "ChatCompanions/PeerPresenceStore.h"
#include "ChatCompanions/ChatStoreReplySources122.h"

#include "Api/ClientFixture.h"
#include "ChatCompanions/CompanionFakes.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/ChatsAPI.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

namespace qelt::test {
namespace {

// As a fixture member, progress outlives each ChatsAPI that a test builds on its stack.
class CompanionsServerTest : public ClientTest {
protected:
    UploadProgress progress;
};

TEST_F(CompanionsServerTest, ReplySourcesAreFetchedThroughTheClientAndWritten)
{
    signIn(QStringLiteral("u1"));
    server->force(QStringLiteral("/api/chats/c1/messages/m1"),
                  TestServer::Answer(200, R"({"id":"m1","chatId":"c1","senderId":"u2","text":"исходное",
                                              "createdAt":"2026-01-01T10:00:00.000Z"})",
                                     {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}));
    // One source succeeds and the other fails, to show that the failure does not hold back the
    // good one.
    server->force(QStringLiteral("/api/chats/c1/messages/m2"), TestServer::Answer(500, R"({"message":"boom"})"));
    APIClientReplySourceNetwork122 network(*client);
    FakeReplySourceStore store;
    QSet<QString> demand{QStringLiteral("m1"), QStringLiteral("m2")};
    int changes = 0;
    // The session and generation are fixed when the loader is built, whereas the demand is read
    // through the callback.
    ChatReplySourceLoader122 loader(network, store, client->requestSession(), store.generation, QStringLiteral("c1"),
                                    PushTargetReadiness076{}, [&] { return demand; }, [&] { ++changes; });
    loader.updateDemand(true);
    // Waits until the failing request has reached the server; settle then lets the remaining work
    // finish before the checks.
    EXPECT_TRUE(waitUntil([&] { return !loader.wanted().isEmpty() && requestCount(QStringLiteral("/api/chats/c1/messages/m2")) == 1; }));
    runTask(loader.settle());
    EXPECT_EQ(store.written, QStringList{QStringLiteral("m1")});
    // One change for the one stored source; the failed fetch reports none.
    EXPECT_EQ(changes, 1);
}

TEST_F(CompanionsServerTest, ASignOutDuringTheFetchWritesNothing)
{
    signIn(QStringLiteral("u1"));
    server->force(QStringLiteral("/api/chats/c1/messages/m1"),
                  TestServer::Answer(200, R"({"id":"m1","chatId":"c1","senderId":"u2","text":"x"})",
                                     {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}, 300));
    APIClientReplySourceNetwork122 network(*client);
    FakeReplySourceStore store;
    // Built while still signed in, so the loader keeps the session that the sign-out below ends.
    ChatReplySourceLoader122 loader(network, store, client->requestSession(), store.generation, QStringLiteral("c1"),
                                    PushTargetReadiness076{}, [] { return QSet<QString>{QStringLiteral("m1")}; }, [] {});
    loader.updateDemand(true);
    // The sign-out must come after the request is on its way. Otherwise the test could pass simply
    // because nothing was fetched.
    EXPECT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/chats/c1/messages/m1")) == 1; }));
    signOut();
    // Lets the pending fetch run out first, so that a late write would be noticed.
    runTask(loader.settle());
    EXPECT_TRUE(store.written.isEmpty());
}

// The loader over the message database itself: a fetched source is stored under the
// session's user and read back; a session of another user reserves nothing.
TEST_F(CompanionsServerTest, ReplySourcesAreStoredInTheMessageDatabaseUnderTheSessionsUser)
{
    signIn(QStringLiteral("u1"));
    server->force(QStringLiteral("/api/chats/c1/messages/m1"),
                  TestServer::Answer(200, R"({"id":"m1","chatId":"c1","senderId":"u2","text":"исходное",
                                              "createdAt":"2026-01-01T10:00:00.000Z"})",
                                     {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}));
    // Declared before the database, so it is destroyed after it and the folder outlives its user.
    QTemporaryDir dir;
    std::unique_ptr<ChatStore> db = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("outbox"))));
    ASSERT_TRUE(runTask(db->prepareAccount(QStringLiteral("u1"))));
    // Read once the account is prepared; the loader and the lookup below both use this same value.
    const qint64 generation = runTask(db->sessionGeneration());
    ChatStoreReplySources122 store(*db);
    EXPECT_EQ(runTask(store.sessionGeneration()), generation);

    APIClientReplySourceNetwork122 network(*client);
    int changes = 0;
    ChatReplySourceLoader122 loader(network, store, client->requestSession(), generation, QStringLiteral("c1"),
                                    PushTargetReadiness076{}, [] { return QSet<QString>{QStringLiteral("m1")}; },
                                    [&] { ++changes; });
    loader.updateDemand(true);
    EXPECT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/chats/c1/messages/m1")) == 1; }));
    runTask(loader.settle());
    const auto stored = runTask(store.animationMessage121(QStringLiteral("c1"), QStringLiteral("m1"),
                                                          QStringLiteral("u1"), generation));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->message.text, QStringLiteral("исходное"));
    // Only a lower bound, unlike the exact count with the fake store above.
    EXPECT_GE(changes, 1);

    // A copy of the valid session with just the user removed. The commit capture still comes from
    // the real session, so the missing user is what must cause the refusal.
    APIRequestSession stranger = client->requestSession();
    stranger.scope.user = std::nullopt;
    EXPECT_FALSE(runTask(store.reserveReplySource122(QStringLiteral("c1"), QStringLiteral("m9"), stranger, generation,
                                                     client->commitCapture(client->requestSession())))
                     .has_value());
}

TEST_F(CompanionsServerTest, TheApplicationsPresenceStoreFetchesFreshPresence)
{
    signIn(QStringLiteral("u1"));
    // Presence is set up for u2 alone; u3 is tracked below without any.
    server->control("POST", QStringLiteral("/api/__chats/presence"),
                    QJsonObject{{"userId", "u2"}, {"online", true}, {"hidden", false}});
    ChatsAPI api(*client, progress);
    auto monitor = std::make_unique<FakePathMonitor>();
    // Ownership moves into NetWatch on the next line, so this raw pointer is kept to report paths
    // and is valid only as long as net lives.
    FakePathMonitor* path = monitor.get();
    NetWatch net(std::move(monitor));
    // Must precede the report below, because the fake monitor receives its callback only on start.
    net.start();
    FakePresenceSocket socket;
    SocketEventRouter events(socket);
    FakeBlockList blocks;
    // Made after everything it is given, so it is destroyed first and none of them goes away under
    // it.
    auto store = PeerPresenceStore::make(api, socket, events, net, blocks);
    // Network, session and active state are all in place before tracking starts.
    path->report(NetKind::wifi);
    store->setSession(QStringLiteral("u1"));
    store->setActive(true);
    store->track({QStringLiteral("u2"), QStringLiteral("u3")}, QUuid::createUuid());
    EXPECT_TRUE(waitUntil([&] { return store->isOnline(QStringLiteral("u2")); }));
    // Compares the whole set, so u3 must not appear in it.
    EXPECT_EQ(store->onlinePeerIDs(), QSet<QString>{QStringLiteral("u2")});
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/u2/presence")), 1);
}

TEST_F(CompanionsServerTest, TheStandardDependenciesOfAChatPane)
{
    // Stubs with empty answers are enough, as the test compares only the addresses of the list and
    // the socket.
    struct ChatList final : ChatRoomChatList {
        std::optional<std::vector<ChatSummary>> chats() const override { return std::nullopt; }
        void refreshSoon() override {}
        QCoro::Task<std::optional<ChatReadTail121>> makeReadTail121(QString, std::optional<ChatReadWindow121>) override
        {
            co_return std::nullopt;
        }
        qint64 readIntent(const QString&) const override { return 0; }
        std::optional<PushTargetReadiness076> pushTargetReadiness076() const override { return std::nullopt; }
    } chatList;
    struct Socket final : ChatRoomSocket {
        QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
        void emitEvent(const QString&, const JSONValue&) override {}
        void ensureConnected() override {}
    } socket;
    ChatsAPI api(*client, progress);
    auto store = runTask(ChatStore::openInMemory(folder.filePath(QStringLiteral("outbox"))));
    OpenChatRegistry registry;
    const ChatRoomDependencies deps = ChatRoomDependencies::standard(
        api, *store, chatList, nullptr, socket, [] { return std::optional<User>(); }, &registry);
    // The set points to the caller's own objects and does not copy them, so they must outlive it.
    EXPECT_EQ(deps.api, &api);
    EXPECT_EQ(deps.store, store.get());
    EXPECT_EQ(deps.chatList, &chatList);
    EXPECT_EQ(deps.sectionUnread, nullptr);
    EXPECT_EQ(deps.socket, &socket);
    EXPECT_EQ(deps.registry, &registry);
    // 23 * 1024 * 1024 bytes, that is 23 MiB.
    EXPECT_EQ(deps.attachmentLimitBytes, 24'117'248);
    EXPECT_EQ(deps.timing, ChatRoomTiming::standard);
    EXPECT_EQ(deps.timeZone, QTimeZone::systemTimeZone());
    EXPECT_TRUE(deps.followsSystemZone);
    EXPECT_FALSE(deps.me());

    // A later change of the system's zone reaches a room made from the set; a set given a
    // zone of its own keeps it.
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Asia/Tokyo");
    EXPECT_EQ(deps.zoneNow().id(), QByteArrayLiteral("Asia/Tokyo"));
    // A second zone shows that zoneNow reads the system each time: a value cached at the first
    // call would still say Tokyo.
    qputenv("TZ", "Europe/Moscow");
    EXPECT_EQ(deps.zoneNow().id(), QByteArrayLiteral("Europe/Moscow"));
    // Changes a copy and leaves deps alone. TZ still says Moscow here, so UTC can only come from
    // the copy's own timeZone.
    ChatRoomDependencies fixed = deps;
    fixed.followsSystemZone = false;
    fixed.timeZone = QTimeZone::utc();
    EXPECT_EQ(fixed.zoneNow(), QTimeZone::utc());
    // qgetenv returns a null array for an unset variable and an empty one for an empty value, so
    // isNull restores either state exactly. The checks since the change are all EXPECT, which do
    // not return on failure, so this point is still reached.
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
}

} // namespace
} // namespace qelt::test
