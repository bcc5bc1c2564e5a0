#include "SafetyStores/BlockListStore.h"

#include "Api/FakeExchange.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Support/SerialQueue.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeExchange;
using test::runTask;

class NoEvents final : public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

const QString serverDown = QStringLiteral("Сервер недоступен");

class BlockListStoreTest : public ::testing::Test {
protected:
    using Answer = std::function<APIResponse(const APIRequest&)>;

    BlockListStoreTest()
    {
        // An empty list unless the test says otherwise.
        answer = [this](const APIRequest& request) {
            if (request.method == HTTPMethod::Get)
                return APIResponse(200, listed);
            return APIResponse(200, QByteArray("{}"));
        };
        auto exchange = std::make_shared<FakeExchange>(
            [this](const APIRequest& request, const std::optional<QString>&) {
                requests.push_back(rawValue(request.method) + u' ' + request.path);
                return answer(request);
            });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        signIn(QStringLiteral("me"));
    }
    ~BlockListStoreTest() override
    {
        store.reset();
        router.reset();
        client.reset();
    }

    void signIn(const QString& user)
    {
        tokens.save(QStringLiteral("access-") + user, QStringLiteral("refresh-") + user);
        cache->setUser(user);
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access-") + user)));
    }
    // The client learns of it at its next check.
    void signOut()
    {
        tokens.clear();
        cache->setUser(std::nullopt);
    }
    QString safetyFolder() const { return folder.filePath(QStringLiteral("safety")); }
    QString filePath() const { return safetyFolder() + QStringLiteral("/blocked.json"); }
    void writeFile(const QByteArray& bytes)
    {
        QDir().mkpath(safetyFolder());
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::optional<SafetyDiskFile::Payload> fileNow()
    {
        runTask(store->settleDisk());
        return SafetyDiskFile{filePath()}.read();
    }
    // A store opened for "me"; its first load has run.
    BlockListStore& open(const QString& user = QStringLiteral("me"))
    {
        store = std::make_unique<BlockListStore>(SafetyAPI(*client), router.get(), safetyFolder(), disk);
        runTask(store->open(user));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !store->loading(); }, 10000));
        return *store;
    }
    static BlockedUser anna() { return BlockedUser{QStringLiteral("anna"), QStringLiteral("Анна"), std::nullopt}; }
    int gets() const
    {
        return int(std::count(requests.begin(), requests.end(), QStringLiteral("GET /users/me/blocks")));
    }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    NoEvents source;
    std::unique_ptr<SocketEventRouter> router = std::make_unique<SocketEventRouter>(source);
    std::shared_ptr<SerialQueue> disk = std::make_shared<SerialQueue>(QStringLiteral("test.safety"));
    std::unique_ptr<BlockListStore> store;
    QByteArray listed = "[]";
    Answer answer;
    QStringList requests;
};

TEST_F(BlockListStoreTest, ABlockPutsThePersonOnTopWhileTheyAreBusyOnlyDuringTheRequest)
{
    listed = R"([{"id":"boris","name":"Борис"}])";
    BlockListStore& blocks = open();
    ASSERT_EQ(blocks.state().value()->size(), 1u);
    bool busyMeanwhile = false;
    answer = [&](const APIRequest& request) {
        busyMeanwhile = blocks.busy().contains(QStringLiteral("anna"));
        return APIResponse(request.method == HTTPMethod::Get ? 200 : 204, QByteArray());
    };
    EXPECT_EQ(runTask(blocks.block(anna())), std::nullopt);
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_TRUE(blocks.busy().isEmpty());
    EXPECT_TRUE(blocks.isBlocked(QStringLiteral("anna")));
    EXPECT_EQ(blocks.users().front(), anna());
    EXPECT_EQ(requests.last(), QStringLiteral("POST /users/anna/block"));
    EXPECT_EQ(fileNow()->values, (QStringList{"anna", "boris"}));

    EXPECT_EQ(runTask(blocks.unblock(QStringLiteral("anna"))), std::nullopt);
    EXPECT_EQ(requests.last(), QStringLiteral("DELETE /users/anna/block"));
    EXPECT_FALSE(blocks.isBlocked(QStringLiteral("anna")));
    EXPECT_EQ(fileNow()->values, QStringList{"boris"});
    EXPECT_FALSE(blocks.isBlocked(QString()));
    EXPECT_FALSE(blocks.isBlocked(std::nullopt));
}

TEST_F(BlockListStoreTest, AFailedBlockChangesNothingAndSaysWhyInRussian)
{
    BlockListStore& blocks = open();
    answer = [](const APIRequest&) { return APIResponse(500, R"({"message":"Сервер недоступен"})"); };
    EXPECT_EQ(runTask(blocks.block(anna())), serverDown);
    EXPECT_TRUE(blocks.ids().isEmpty());
    EXPECT_TRUE(blocks.users().empty());
    EXPECT_TRUE(blocks.busy().isEmpty());
    // A transport failure has no server text.
    answer = [](const APIRequest&) -> APIResponse { throw APIError::transport(-1009, "offline"); };
    EXPECT_EQ(runTask(blocks.block(anna())), QStringLiteral("Ошибка сети. Проверьте подключение."));
}

TEST_F(BlockListStoreTest, ASecondRequestForABusyPersonSendsNothing)
{
    BlockListStore& blocks = open();
    const int before = requests.size();
    std::optional<std::optional<QString>> quiet;
    std::optional<std::optional<QString>> named;
    answer = [&](const APIRequest&) {
        if (!quiet) {
            quiet = runTask(blocks.block(anna()));
            named = runTask(blocks.block(anna(), client->requestSession()));
        }
        return APIResponse(200, "{}");
    };
    EXPECT_EQ(runTask(blocks.block(anna())), std::nullopt);
    EXPECT_EQ(requests.size(), before + 1);
    EXPECT_EQ(*quiet, std::nullopt);
    EXPECT_EQ(*named, QStringLiteral("Ошибка сети. Проверьте подключение."));
}

TEST_F(BlockListStoreTest, AnAnswerThatComesBackAfterASignOutChangesNothing)
{
    BlockListStore& blocks = open();
    answer = [this](const APIRequest&) {
        signOut();
        return APIResponse(200, "{}");
    };
    EXPECT_EQ(runTask(blocks.block(anna())), QStringLiteral("Ошибка сети. Проверьте подключение."));
    EXPECT_FALSE(blocks.isBlocked(QStringLiteral("anna")));
    EXPECT_TRUE(blocks.busy().isEmpty());
    // Nothing is sent for a sign-in that has already gone.
    const int sent = requests.size();
    EXPECT_EQ(runTask(blocks.block(anna())), QStringLiteral("Ошибка сети. Проверьте подключение."));
    EXPECT_EQ(requests.size(), sent);
}

TEST_F(BlockListStoreTest, TheAccountEndingDuringABlockTellsTheNetworkErrorAndTouchesNothing)
{
    // The account's scope destroys its block list at a sign-out, while the answer is on its way.
    open();
    answer = [this](const APIRequest&) {
        store.reset();
        return APIResponse(200, "{}");
    };
    EXPECT_EQ(runTask(store->block(anna())), QStringLiteral("Ошибка сети. Проверьте подключение."));
    EXPECT_EQ(store, nullptr);
}

TEST_F(BlockListStoreTest, AListThatComesBackAfterASignInOfSomeoneElseIsDropped)
{
    BlockListStore& blocks = open();
    listed = R"([{"id":"anna"}])";
    answer = [this](const APIRequest& request) {
        signIn(QStringLiteral("other"));
        return APIResponse(200, request.method == HTTPMethod::Get ? listed : QByteArray("{}"));
    };
    runTask(blocks.refresh());
    EXPECT_FALSE(blocks.isBlocked(QStringLiteral("anna")));
}

TEST_F(BlockListStoreTest, AWipeDropsTheAnswerOnItsWayAndDeletesTheFile)
{
    BlockListStore& blocks = open();
    ASSERT_TRUE(fileNow());
    answer = [&](const APIRequest&) {
        blocks.wipe();
        return APIResponse(200, "{}");
    };
    EXPECT_EQ(runTask(blocks.block(anna())), QStringLiteral("Ошибка сети. Проверьте подключение."));
    EXPECT_TRUE(blocks.ids().isEmpty());
    EXPECT_FALSE(fileNow());
    EXPECT_FALSE(QFile::exists(filePath()));
}

TEST_F(BlockListStoreTest, ABlockOfANeverLoadedListLoadsItAndTheLastUnblockLeavesItAsItWas)
{
    answer = [](const APIRequest& request) {
        return request.method == HTTPMethod::Get ? APIResponse(500, "{}") : APIResponse(200, "{}");
    };
    BlockListStore& blocks = open();
    ASSERT_TRUE(blocks.state().errorMessage());
    EXPECT_EQ(runTask(blocks.block(anna())), std::nullopt);
    EXPECT_EQ(blocks.state().value(), std::vector<BlockedUser>{anna()});

    store = std::make_unique<BlockListStore>(SafetyAPI(*client), nullptr, std::nullopt, nullptr);
    store->note(QStringLiteral("anna"), false, std::nullopt); // agrees: nothing happens
    EXPECT_EQ(store->state(), BlockListStore::State::idle());
    answer = [](const APIRequest&) { return APIResponse(200, "{}"); };
    EXPECT_EQ(runTask(store->unblock(QStringLiteral("anna"))), std::nullopt);
    EXPECT_EQ(store->state(), BlockListStore::State::idle());
}

TEST_F(BlockListStoreTest, AFailedRefreshKeepsTheListOnScreenAndAFailedFirstLoadSaysWhy)
{
    answer = [](const APIRequest&) { return APIResponse(500, R"({"message":"Сервер недоступен"})"); };
    BlockListStore& blocks = open();
    EXPECT_EQ(blocks.state().errorMessage(), serverDown);
    listed = R"([{"id":"anna","name":"Анна"}])";
    answer = [this](const APIRequest&) { return APIResponse(200, listed); };
    runTask(blocks.refresh());
    EXPECT_EQ(blocks.state().value(), std::vector<BlockedUser>{anna()});
    answer = [](const APIRequest&) { return APIResponse(500, "{}"); };
    runTask(blocks.refresh());
    EXPECT_EQ(blocks.state().value(), std::vector<BlockedUser>{anna()});
    EXPECT_TRUE(blocks.isBlocked(QStringLiteral("anna")));
}

TEST_F(BlockListStoreTest, EventsDuringALoadCauseExactlyOneMoreLoad)
{
    BlockListStore& blocks = open();
    ASSERT_EQ(gets(), 1);
    bool routed = false;
    answer = [&](const APIRequest&) {
        if (!routed) {
            routed = true;
            for (int i = 0; i < 3; ++i)
                router->route(SocketEvent{QStringLiteral("user:block-updated"), JSONValue(), std::nullopt});
        }
        return APIResponse(200, listed);
    };
    runTask(blocks.refresh());
    EXPECT_EQ(gets(), 3); // the refresh's load, then one more for the three events
}

TEST_F(BlockListStoreTest, TheSameOwnersFileAnswersAtOnceAndAnotherOwnersIsRewritten)
{
    writeFile(R"({"userId":"me","values":["anna","boris"]})");
    answer = [](const APIRequest&) { return APIResponse(500, "{}"); };
    BlockListStore& mine = open();
    EXPECT_TRUE(mine.isBlocked(QStringLiteral("anna")));
    EXPECT_EQ(mine.users()[1], (BlockedUser{QStringLiteral("boris"), QString(), std::nullopt}));

    writeFile(R"({"userId":"other","values":["anna"]})");
    BlockListStore& theirs = open();
    EXPECT_FALSE(theirs.isBlocked(QStringLiteral("anna")));
    EXPECT_EQ(fileNow(), (SafetyDiskFile::Payload{QStringLiteral("me"), {}, std::vector<BlockedUser>{}}));

    writeFile(R"({"userId":"me"})"); // no "values": no file
    EXPECT_TRUE(open().ids().isEmpty());
}

TEST_F(BlockListStoreTest, ANoteMirrorsWhatAnotherAnswerSaid)
{
    BlockListStore& blocks = open();
    blocks.note(QStringLiteral("anna"), true, QStringLiteral("Анна"));
    EXPECT_EQ(blocks.users(), std::vector<BlockedUser>{anna()});
    EXPECT_EQ(fileNow()->values, QStringList{"anna"});
    blocks.note(QStringLiteral("anna"), false, std::nullopt);
    EXPECT_FALSE(blocks.isBlocked(QStringLiteral("anna")));
    EXPECT_EQ(fileNow()->values, QStringList{});
    EXPECT_EQ(gets(), 1); // no request
}

} // namespace
} // namespace qelt

namespace qelt {
namespace {

TEST_F(BlockListStoreTest, ANoteMadeForAnotherSignInIsIgnored)
{
    BlockListStore& blocks = open();
    // A card of the last account answered after "me" signed in.
    blocks.note(QStringLiteral("anna"), true, QStringLiteral("Анна"), QStringLiteral("someone-else"));
    EXPECT_FALSE(blocks.isBlocked(QStringLiteral("anna")));
    EXPECT_EQ(fileNow()->values, QStringList{});
    blocks.note(QStringLiteral("anna"), true, QStringLiteral("Анна"), QStringLiteral("me"));
    EXPECT_TRUE(blocks.isBlocked(QStringLiteral("anna")));
}

} // namespace
} // namespace qelt
