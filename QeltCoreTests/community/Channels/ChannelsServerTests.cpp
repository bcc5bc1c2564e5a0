/*
 * Plays one channel's life through two signed-in clients and a test server: the owner creates,
 * publishes, adds and revokes a bot and deletes, while the reader finds, subscribes, pins, reads
 * and leaves. Both go through ChannelsAPI, so requests and decoding are exercised together. The
 * steps build on each other and on the server's state, so their order matters.
 */
#include "Channels/ChannelsAPI.h"

#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// One user's complete client side, with its own token store, settings and cache folder, so the two
// users share nothing but the server.
struct Client {
    explicit Client(TestServer& server, const QString& user)
        : cache(folder.filePath(QStringLiteral("cache_json")))
    {
        // Tokens are saved and the cache is given its user before the client exists; the client is
        // then told of the sign-in, and the constructor waits for that to finish.
        const auto pair = server.issueTokens(user);
        tokens.save(pair.first, pair.second);
        cache.setUser(user);
        api = std::make_unique<APIClient>(server.baseURL(), tokens, nullptr, cache);
        runTask(api->didSaveTokens(pair.first));
    }
    // Members are built in this order: the folder must exist before the cache takes a path in it,
    // and the tokens need keychain and settings. api comes last, so it is destroyed before the
    // objects it was given.
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache;
    std::unique_ptr<APIClient> api;
};

// Runs the task and hands back its APIError. An empty result means the task succeeded; an
// exception of another type passes through and fails the test.
template<typename T>
std::optional<APIError> failure(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const APIError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

// The client against the fake server's channel routes: what one owner and one reader do.
TEST(ChannelsServer, OwnerPublishesReaderSubscribesPinsAndLeaves)
{
    auto server = TestServer::withSeed(TestServer::twoUsersSeed());
    // Clears channels on the server first, so that the address and the counts below start from
    // nothing.
    server->control("POST", QStringLiteral("/__test/channels"), QJsonObject{{QStringLiteral("reset"), true}});
    Client owner(*server, QStringLiteral("u1"));
    Client reader(*server, QStringLiteral("u2"));
    ChannelsAPI mine(*owner.api);
    ChannelsAPI theirs(*reader.api);

    const VamoChannel created =
        runTask(mine.create(QStringLiteral("  Дачные новости "), QStringLiteral("dacha_news"), QStringLiteral("Обо всём")));
    EXPECT_EQ(created.name, QStringLiteral("Дачные новости"));
    EXPECT_TRUE(created.owner());
    // The address is already taken by the first channel, which the server answers with 400.
    EXPECT_EQ(failure(mine.create(QStringLiteral("Ещё"), QStringLiteral("dacha_news"), QString()))->status(), 400);

    // The search finds the channel by the start of its address, with "@" in front.
    const std::vector<VamoChannel> found = runTask(theirs.catalog(QStringLiteral("@dacha"), std::nullopt));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].subscribed);
    EXPECT_TRUE(runTask(theirs.subscribe(created.id, true)).subscribed);
    const ChannelMembershipUpdate pinned = runTask(theirs.pin(created.id, true));
    EXPECT_EQ(pinned.pinned, true);
    EXPECT_EQ(runTask(theirs.mine(std::nullopt)).size(), 1u);

    ChannelMedia photo{QStringLiteral("photo"), QStringLiteral("/uploads/p.jpg"), std::nullopt, 40, 30, std::nullopt};
    const Post post = runTask(mine.publish(created.id, QStringLiteral("Первая публикация"), {photo}));
    EXPECT_EQ(post.channelId, created.id);
    // The reader cannot publish; the post reaches them with its photo kept.
    EXPECT_EQ(failure(theirs.publish(created.id, QStringLiteral("Чужая"), {}))->status(), 403);
    const std::vector<Post> posts = runTask(theirs.posts(created.id, std::nullopt));
    ASSERT_EQ(posts.size(), 1u);
    ASSERT_EQ(posts[0].channelMedia().size(), 1u);
    EXPECT_EQ(posts[0].channelMedia()[0].kind, QStringLiteral("photo"));
    // The server says outright that the reader may not delete, rather than leaving the flag unset.
    EXPECT_EQ(posts[0].canDeletePost, false);

    const auto [bot, token] = runTask(mine.createBot(created.id, QStringLiteral("Публикатор")));
    EXPECT_FALSE(token.isEmpty());
    EXPECT_EQ(runTask(mine.bots(created.id)).size(), 1u);
    runTask(mine.revokeBot(created.id, bot.id));
    EXPECT_TRUE(runTask(mine.bots(created.id)).empty());
    EXPECT_EQ(failure(theirs.bots(created.id))->status(), 403);

    // The reader leaves while the channel still exists; once the owner removes it, asking for it
    // gives 404.
    EXPECT_FALSE(runTask(theirs.subscribe(created.id, false)).subscribed);
    runTask(mine.remove(created.id));
    EXPECT_EQ(failure(theirs.detail(created.id))->status(), 404);
}
