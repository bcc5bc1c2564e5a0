// The companions over the real chats API and API client, against the test server.

#include "ChatCompanions/ChatReplySourceLoader122.h"
#include "ChatCompanions/PeerPresenceStore.h"

#include "Api/ClientFixture.h"
#include "ChatCompanions/CompanionFakes.h"
#include "ChatsApi/ChatsAPI.h"

#include <QtCore/QJsonObject>

namespace qelt::test {
namespace {

// Adds the upload progress that the ChatsAPI constructor takes; the server, the client and the
// sign-in helpers come from ClientTest.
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
    // The second source fails, which shows that one failed fetch neither reaches the store nor
    // keeps the other source from being written.
    server->force(QStringLiteral("/api/chats/c1/messages/m2"), TestServer::Answer(500, R"({"message":"boom"})"));
    APIClientReplySourceNetwork122 network(*client);
    FakeReplySourceStore store;
    // The loader asks for this set through a callback that captures it by reference, so it has to
    // outlive the loader.
    QSet<QString> demand{QStringLiteral("m1"), QStringLiteral("m2")};
    int changes = 0;
    ChatReplySourceLoader122 loader(network, store, client->requestSession(), store.generation, QStringLiteral("c1"),
                                    PushTargetReadiness076{}, [&] { return demand; }, [&] { ++changes; });
    loader.refresh(true);
    // Waits until the failing request has reached the server as well; otherwise the checks could
    // pass before that failure had been tried.
    EXPECT_TRUE(waitUntil([&] { return !loader.wanted().isEmpty() && requestCount(QStringLiteral("/api/chats/c1/messages/m2")) == 1; }));
    runTask(loader.settle());
    EXPECT_EQ(store.written, QStringList{QStringLiteral("m1")});
    // Two sources were asked for and one was written, so one change is reported.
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
    // The loader is given the session as it stands here, before the sign-out, so the answer that
    // comes later belongs to a session that has ended.
    ChatReplySourceLoader122 loader(network, store, client->requestSession(), store.generation, QStringLiteral("c1"),
                                    PushTargetReadiness076{}, [] { return QSet<QString>{QStringLiteral("m1")}; }, [] {});
    loader.refresh(true);
    // The request must be at the server before the sign-out. Signing out earlier would test a
    // fetch that never started, and the empty store would prove nothing about a late answer.
    EXPECT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/chats/c1/messages/m1")) == 1; }));
    signOut();
    runTask(loader.settle());
    EXPECT_TRUE(store.written.isEmpty());
}

TEST_F(CompanionsServerTest, TheApplicationsPresenceStoreFetchesFreshPresence)
{
    signIn(QStringLiteral("u1"));
    server->control("POST", QStringLiteral("/api/__chats/presence"),
                    QJsonObject{{"userId", "u2"}, {"online", true}, {"hidden", false}});
    ChatsAPI api(*client, progress);
    auto monitor = std::make_unique<FakePathMonitor>();
    // Taken before the move, because NetWatch owns the monitor afterwards. The pointer is good for
    // as long as net lives.
    FakePathMonitor* path = monitor.get();
    NetWatch net(std::move(monitor));
    net.start();
    FakePresenceSocket socket;
    FakeBlockList blocks;
    auto store = PeerPresenceStore::make(api, socket, net, blocks);
    // Network, session and activity are all in place before the peers are tracked, so the fetch
    // has what it needs at that point.
    path->report(NetKind::wifi);
    store->setSession(QStringLiteral("u1"));
    store->setActive(true);
    store->track({QStringLiteral("u2"), QStringLiteral("u3")}, QUuid::createUuid());
    EXPECT_TRUE(waitUntil([&] { return store->isOnline(QStringLiteral("u2")); }));
    // u3 is tracked too, but the server was told of no presence for it, so it must not show as
    // online.
    EXPECT_EQ(store->onlinePeerIDs(), QSet<QString>{QStringLiteral("u2")});
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/u2/presence")), 1);
}

} // namespace
} // namespace qelt::test
