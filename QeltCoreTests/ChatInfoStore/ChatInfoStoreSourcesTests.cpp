// The info store's server and chat list sources over a fake transport, which can sign out
// between a request and its answer.

#include "ChatInfoStore/ChatInfoStore.h"

#include "Api/FakeExchange.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "ChatList/ChatListStore.h"
#include "ChatStore/ChatStore.h"
#include "Chats/SystemAccount066.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/UploadProgress.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Values/JSONValue.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Two members, a number the tests can tell apart from the count in a chat list row.
const QByteArray twoMembers =
    R"({"myRole": "owner", "members": [{"id": "u1", "firstName": "Анна"},
                                                                {"id": "u2", "firstName": "Борис"}]})";

// The list store's socket: nothing arrives.
class QuietSocket final : public SocketEventSource {
public:
    // Drops the handler, so the list store changes only through what a test calls on it.
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

// Builds the real client, chats API, database and list store over a fake exchange. Tests steer the
// server through status, body and onRequest, and read the requests made from paths.
class ChatInfoStoreSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        // Chat list requests are answered from chatsBody with 200 and skip the hook, so a test can
        // fail or interrupt the members request without touching the list. For other requests the
        // hook runs once the request is made and before its answer exists, which is the gap where
        // a sign-out can fall.
        exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            paths << request.path;
            if (request.path == u"/chats"_qs)
                return APIResponse(200, chatsBody);
            if (onRequest)
                onRequest();
            return APIResponse(status, body);
        });
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        chats = std::make_unique<ChatsAPI>(*client, progress);
        db = runTask(ChatStore::open(folder.path()));
        // Comes before any test calls deps(), which takes the client's current session.
        signIn();
        list = std::make_unique<ChatListStore>(*chats, *db, socket);
    }
    void TearDown() override
    {
        // Each object goes before the ones it was built from: the list uses the API and the
        // database, the API uses the client, and the client uses the cache.
        list.reset();
        db.reset();
        chats.reset();
        client.reset();
        cache.reset();
    }
    void signIn()
    {
        tokens.save(QStringLiteral("a1"), QStringLiteral("r1"));
        cache->setUser(QStringLiteral("u1"));
        // A failed assertion here leaves this helper only; the calling test goes on.
        ASSERT_TRUE(runTask(client->didSaveTokens(QStringLiteral("a1"))));
    }
    // As the account session does it.
    void signOut()
    {
        tokens.clear();
        cache->setUser(std::nullopt);
    }
    ChatInfoDependencies deps()
    {
        // The session is taken now, not when the check runs. Read inside the lambda, it would
        // match whichever sign-in is current and the check would lose its purpose. The client is
        // held by a raw pointer, which works because the stores are locals of the test body and
        // are gone before TearDown resets it.
        const APIClient* c = client.get();
        return {nullptr, [c, session = c->requestSession()] { return c->isCurrent(session); }, QTimeZone::utc(),
                chats.get(), list.get()};
    }
    // The server's chat list, published by a refresh of the list store.
    void publishList(const QList<QVariantMap>& rows)
    {
        QJsonArray array;
        for (const QVariantMap& row : rows)
            array.append(QJsonObject::fromVariantMap(row));
        chatsBody = QJsonDocument(array).toJson();
        // The exchange returns the old value, so the list store is started on the first publish
        // and merely refreshed on later ones.
        if (!std::exchange(started, true))
            runTask(list->start());
        runTask(list->refresh());
        // Takes the list's own requests out of the record, leaving the tests to compare the
        // members requests alone.
        paths.removeAll(u"/chats"_qs);
    }
    static ChatRoute group() { return ChatRoute::make(u"c1"_qs, u"Семья"_qs, std::nullopt, u"group"_qs); }

    QTemporaryDir folder;
    // Members are initialised in the order they are declared: the settings need the defaults, and
    // the tokens need the keychain and the settings.
    UserDefaults defaults {UserDefaults::inMemory};
    LocalSettings settings {defaults};
    InMemorySecureStore keychain;
    TokenStore tokens {keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::shared_ptr<FakeExchange> exchange;
    std::unique_ptr<APIClient> client;
    UploadProgress progress;
    std::unique_ptr<ChatsAPI> chats;
    std::function<void()> onRequest;
    // The answer to every request except the chat list; a test may change it between two loads.
    int status = 200;
    QByteArray body = twoMembers;
    QStringList paths;
    QByteArray chatsBody = "[]";
    bool started = false;
    std::unique_ptr<ChatStore> db;
    QuietSocket socket;
    std::unique_ptr<ChatListStore> list;
};

} // namespace

TEST_F(ChatInfoStoreSources, LoadsTheListAndANewStoreStartsFromTheRememberedOne)
{
    ChatInfoStore store(group(), deps());
    EXPECT_FALSE(store.members());
    EXPECT_TRUE(store.membersUnavailable());
    // The row claims seven members and the server will list two, so the count shows which source
    // it came from.
    publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}, {"membersCount", 7}}});
    EXPECT_EQ(store.membersCount(), 7);

    QSignalSpy changed(&store, &ChatInfoStore::membersChanged);
    auto loading = store.loadMembers();
    runTask(std::move(loading));
    ASSERT_TRUE(store.members());
    EXPECT_EQ(store.members()->myRole, u"owner"_qs);
    // The list wins over the chat list row's count.
    EXPECT_EQ(store.membersCount(), 2);
    EXPECT_FALSE(store.membersLoading());
    EXPECT_EQ(paths, QStringList {u"/chats/c1/members"_qs});
    // A lower bound: how many times a load signals is left open.
    EXPECT_GE(changed.count(), 1);

    // Nothing asked: the session's answer is shown at once.
    ChatInfoStore next(group(), deps());
    ASSERT_TRUE(next.members());
    EXPECT_EQ(next.members()->members.size(), 2u);
    // Still the one request of the first store, as the second never called loadMembers.
    EXPECT_EQ(paths.size(), 1);
}

TEST_F(ChatInfoStoreSources, AFailedRequestKeepsTheListShownAndClearsTheLoadingFlag)
{
    ChatInfoStore store(group(), deps());
    // First a failure with nothing loaded yet: no list appears and members stay unavailable.
    status = 500;
    body = R"({"message": "сбой"})";
    runTask(store.loadMembers());
    EXPECT_FALSE(store.members());
    EXPECT_FALSE(store.membersLoading());
    EXPECT_TRUE(store.membersUnavailable());

    status = 200;
    body = twoMembers;
    runTask(store.loadMembers());
    // Now a failure over a loaded list, which must leave both members in place.
    status = 500;
    body = R"({"message": "сбой"})";
    runTask(store.loadMembers());
    ASSERT_TRUE(store.members());
    EXPECT_EQ(store.members()->members.size(), 2u);
}

TEST_F(ChatInfoStoreSources, AnAnswerAfterTheSignInEndedIsNotShown)
{
    ChatInfoStore store(group(), deps());
    // The sign-out happens while the request is in flight. The answer is still a valid 200 with
    // two members, so only the ended session can be the reason it is not shown.
    onRequest = [this] { signOut(); };
    runTask(store.loadMembers());
    EXPECT_FALSE(store.members());
    EXPECT_FALSE(store.membersLoading());

    // Signed in again, the old store stays bound to the sign-in it was made in.
    onRequest = nullptr;
    // The user and the tokens are the same as before, so comparing those would not tell the two
    // sign-ins apart.
    signIn();
    runTask(store.loadMembers());
    EXPECT_FALSE(store.members());
}

TEST_F(ChatInfoStoreSources, OnlyGroupsAndFamilyHubsAskForMembers)
{
    // A direct chat is turned away before the network: the record of requests stays empty, rather
    // than holding one whose answer was ignored.
    ChatInfoStore direct(ChatRoute::make(u"d1"_qs, u"Анна"_qs, u"u2"_qs, u"direct"_qs), deps());
    runTask(direct.loadMembers());
    EXPECT_FALSE(direct.members());
    EXPECT_TRUE(paths.isEmpty());
}

TEST_F(ChatInfoStoreSources, FollowsTheChatsRowWhileTheScreenIsOpen)
{
    ChatRoute route = ChatRoute::make(u"c1"_qs, u"Семья"_qs, std::nullopt, u"group"_qs, std::nullopt, u"/route.png"_qs);
    ChatInfoStore store(route, deps());
    EXPECT_FALSE(store.inChatList());
    // With no row in the list yet, the picture comes from the route.
    EXPECT_EQ(store.avatarURL(), u"/route.png"_qs);
    QSignalSpy rows(&store, &ChatInfoStore::summaryChanged);

    publishList({{{"id", "c1"},
                  {"type", "group"},
                  {"title", "Семья"},
                  {"muted", true},
                  {"pinnedAt", "2024-01-01T00:00:00.000Z"},
                  {"avatarUrl", "/row.png"}},
                 {{"id", "c2"}, {"type", "group"}, {"title", "Другой"}}});
    ASSERT_TRUE(store.inChatList());
    EXPECT_TRUE(store.muted());
    EXPECT_TRUE(store.pinned());
    EXPECT_EQ(store.avatarURL(), u"/row.png"_qs);
    // One signal for the whole publish, although it both starts and refreshes the list and also
    // brings in a second chat.
    EXPECT_EQ(rows.count(), 1);

    // Another member changed the photo: it shows at once, and a removal shows none.
    runTask(list->updateAvatar(u"c1"_qs, u"/new.png"_qs));
    EXPECT_EQ(store.avatarURL(), u"/new.png"_qs);
    runTask(list->updateAvatar(u"c1"_qs, std::nullopt));
    // No picture at all: once a row exists, its missing avatar does not fall back to the one in
    // the route.
    EXPECT_EQ(store.avatarURL(), std::nullopt);

    // The chat left the list: no row, so no chat settings and no mute or pin.
    publishList({{{"id", "c2"}, {"type", "group"}, {"title", "Другой"}}});
    EXPECT_FALSE(store.inChatList());
    EXPECT_FALSE(store.muted());
    EXPECT_FALSE(store.pinned());
    // Members were never loaded here, so without a row there is no source left for a count.
    EXPECT_EQ(store.membersCount(), 0);
}

TEST_F(ChatInfoStoreSources, TheFavouriteMarkFollowsTheList)
{
    publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}}});
    ChatInfoStore store(group(), deps());
    EXPECT_FALSE(store.favorite());
    runTask(list->setFavorite({u"c1"_qs}, true));
    EXPECT_TRUE(store.favorite());
    // Made after the change, so it must read the mark from the list rather than wait for a signal.
    ChatInfoStore later(group(), deps());
    EXPECT_TRUE(later.favorite());
    runTask(list->setFavorite({u"c1"_qs}, false));
    EXPECT_FALSE(store.favorite());
}

TEST_F(ChatInfoStoreSources, TheSystemAccountAlwaysWearsItsOwnPicture)
{
    // Both the row and the later update offer another picture. The peer id in the route is what
    // marks the chat as the system account's, and its fixed picture wins over both.
    publishList({{{"id", "s1"}, {"type", "direct"}, {"title", "VAMO"}, {"avatarUrl", "/other.png"}}});
    ChatInfoStore store(ChatRoute::make(u"s1"_qs, u"VAMO"_qs, SystemAccount066::peerID, u"direct"_qs), deps());
    runTask(list->updateAvatar(u"s1"_qs, u"/later.png"_qs));
    EXPECT_EQ(store.avatarURL(), SystemAccount066::avatarPath);
}
