#include "StatusesStore/StatusesFixture.h"

#include "Realtime/RealtimeTestSupport.h"
#include "SocketRouting/SocketEventRouter.h"

using namespace qelt;
using namespace qelt::test;

namespace {

QString cursorOf(const QByteArray& json)
{
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A story of u2 for the contacts feed unless said otherwise.
QJsonObject storyItem(const QString& id, const QString& audience = "contacts")
{
    const QString base = "/api/statuses/stories/media/" + id;
    return QJsonObject{{"id", id}, {"audience", audience}, {"kind", "photo"}, {"protectedMedia", true},
                       {"videoUrl", base + "/original"}, {"thumbUrl", base + "/thumb"}, {"caption", QJsonValue()},
                       {"durationMs", 5000}, {"width", QJsonValue()}, {"height", QJsonValue()}, {"views", 0},
                       {"likes", 0}, {"comments", 0}, {"likedByMe", false}, {"mine", false},
                       {"author", QJsonObject{{"id", "u2"}, {"firstName", "Имя"}, {"middleName", QJsonValue()},
                                              {"lastName", ""}, {"avatarUrl", QJsonValue()}}},
                       {"createdAt", "2026-01-01T00:00:00.000Z"}, {"expiresAt", "2099-01-02T00:00:00.000Z"}};
}

QByteArray storyPage(const QJsonArray& items, const QJsonValue& next)
{
    return QJsonDocument(QJsonObject{{"schemaVersion", 1}, {"privacyEnforced", true}, {"protectedMedia", true},
                                     {"authorContacts", true}, {"privateStaging", true}, {"items", items},
                                     {"nextCursor", next}})
        .toJson(QJsonDocument::Compact);
}

class StatusesFeedTest : public StatusesTest {
protected:
    QStringList ids() const
    {
        QStringList out;
        for (const StatusItem& item : store->items())
            out << item.id;
        return out;
    }
};

TEST_F(StatusesFeedTest, TheFirstShowingShowsTheRememberedPageThenTheFreshOne)
{
    seedClassic(QJsonArray{classic("a", "u2", 1)});
    runTask(StatusesAPI(*client).feed(std::nullopt, 10));
    seedClassic(QJsonArray{classic("b", "u2", 0)});
    makeStore();
    store->setTabVisible(true);
    EXPECT_EQ(ids(), (QStringList{"a"}));
    EXPECT_TRUE(eventually([&] { return ids() == QStringList({"b", "a"}); }));
    EXPECT_TRUE(store->openedOnce());
    store->setTabVisible(false);
    store->setTabVisible(true); // later showings load nothing
    EXPECT_EQ(server->requests(QStringLiteral("/api/statuses")).size(), 2);
}

TEST_F(StatusesFeedTest, ClassicPagesAppendWithoutRepeatsUntilAnEmptyOne)
{
    QJsonArray seeded;
    for (int i = 0; i < 12; ++i)
        seeded.append(classic(QString("c%1").arg(i, 2, 10, QChar('0')), "u2", i));
    seedClassic(seeded);
    runTask(store->load());
    ASSERT_EQ(store->items().size(), 10u);
    runTask(store->loadMore());
    EXPECT_EQ(store->items().size(), 12u);
    EXPECT_FALSE(store->reachedEnd());
    runTask(store->loadMore());
    EXPECT_TRUE(store->reachedEnd());
    EXPECT_FALSE(store->isLoadingMore());
    const qsizetype asked = server->requests(QStringLiteral("/api/statuses")).size();
    runTask(store->loadMore()); // past the end: nothing
    EXPECT_EQ(server->requests(QStringLiteral("/api/statuses")).size(), asked);
}

TEST_F(StatusesFeedTest, AClassicPageOfStatusesAlreadyListedAddsNothingAndKeepsThePagingOpen)
{
    QJsonArray seeded;
    for (int i = 0; i < 12; ++i)
        seeded.append(classic(QString("c%1").arg(i, 2, 10, QChar('0')), "u2", i));
    seedClassic(seeded);
    runTask(store->load());
    ASSERT_EQ(store->items().size(), 10u);
    // A server that answers every cursor with the first page again: the repeats are
    // skipped, and only an empty page ends the feed.
    switchClassic(QJsonObject{{"repeatPage", true}});
    runTask(store->loadMore());
    EXPECT_EQ(store->items().size(), 10u);
    EXPECT_FALSE(store->reachedEnd());
    EXPECT_FALSE(store->isLoadingMore());
    const qsizetype asked = server->requests(QStringLiteral("/api/statuses")).size();
    runTask(store->loadMore());
    EXPECT_EQ(server->requests(QStringLiteral("/api/statuses")).size(), asked + 1);
}

TEST_F(StatusesFeedTest, AnEmptyClassicFeedIsLoadedAndAsksForNoMore)
{
    runTask(store->load());
    ASSERT_TRUE(store->state().value());
    EXPECT_TRUE(store->items().empty());
    runTask(store->loadMore());
    EXPECT_FALSE(store->reachedEnd());
    EXPECT_EQ(server->requests(QStringLiteral("/api/statuses")).size(), 1);
}

TEST_F(StatusesFeedTest, ARefreshDropsANextPageOnItsWay)
{
    QJsonArray seeded;
    for (int i = 0; i < 11; ++i)
        seeded.append(classic(QString("c%1").arg(i, 2, 10, QChar('0')), "u2", i));
    seedClassic(seeded);
    runTask(store->load());
    server->force(QStringLiteral("/api/statuses"),
                  TestServer::Answer(200, R"([{"id":"stale","kind":"photo","videoUrl":"/u/s.jpg","author":{"id":"u9"}}])",
                                     {}, 300));
    auto more = store->loadMore();
    EXPECT_TRUE(store->isLoadingMore());
    auto refreshing = store->refresh();
    EXPECT_FALSE(store->isLoadingMore());
    EXPECT_EQ(runTask(std::move(refreshing)), std::nullopt);
    runTask(std::move(more));
    EXPECT_FALSE(ids().contains("stale"));
    EXPECT_FALSE(store->isLoadingMore());
}

TEST_F(StatusesFeedTest, AFailedFirstPageKeepsClassicItemsButFailsAStoriesFeed)
{
    seedClassic(QJsonArray{classic("a", "u2")});
    runTask(store->load());
    server->force(QStringLiteral("/api/statuses"), TestServer::Answer(500, R"({"message":"Сервер недоступен"})"));
    EXPECT_EQ(runTask(store->refresh()), "Не удалось загрузить: Сервер недоступен");
    EXPECT_EQ(ids(), (QStringList{"a"}));

    makeStore(true);
    server->force(QStringLiteral("/api/statuses/stories"), storyAnswer(200, storyPage({storyItem("s1")}, QJsonValue())));
    runTask(store->load());
    ASSERT_EQ(ids(), (QStringList{"s1"}));
    EXPECT_TRUE(store->reachedEnd());
    server->force(QStringLiteral("/api/statuses/stories"), storyAnswer(500, R"({"message":"Сервер недоступен"})"));
    runTask(store->load());
    EXPECT_EQ(store->state().value(), std::nullopt);
}

TEST_F(StatusesFeedTest, ARepeatedStoriesCursorFailsTheFeedAndClosesTheViewer)
{
    makeStore(true);
    const QString cursor = cursorOf(R"([1767225600000,"s1"])");
    server->force(QStringLiteral("/api/statuses/stories"), storyAnswer(200, storyPage({storyItem("s1")}, cursor)));
    runTask(store->load());
    ASSERT_EQ(ids(), (QStringList{"s1"}));
    server->force(QStringLiteral("/api/statuses/stories"), storyAnswer(200, storyPage({storyItem("s2")}, cursor)));
    runTask(store->loadMore());
    ASSERT_TRUE(store->state().errorMessage());
    EXPECT_EQ(*store->state().errorMessage(), "Ошибка сети. Проверьте подключение.");
    EXPECT_FALSE(store->viewerItems075());
}

// A new sign-in of the same user while a stories answer is on its way (the store stays, as
// in the moment before the account's end reaches it): the late like and page are not shown.
TEST_F(StatusesFeedTest, AStoriesAnswerOfAnEndedSignInIsNotShown)
{
    makeStore(true);
    server->force(QStringLiteral("/api/statuses/stories"), storyAnswer(200, storyPage({storyItem("s1")}, QJsonValue())));
    runTask(store->load());
    ASSERT_EQ(ids(), (QStringList{"s1"}));

    server->force(QStringLiteral("/api/statuses/stories/s1/like"), storyAnswer(200, R"({"liked":true,"likes":9})", {}, 300));
    auto liking = store->toggleLike(store->items().front());
    signIn(QStringLiteral("u1"));
    EXPECT_TRUE(runTask(std::move(liking)).has_value());
    ASSERT_EQ(ids(), (QStringList{"s1"}));
    EXPECT_EQ(store->items().front().likes, 0);
    EXPECT_FALSE(store->items().front().likedByMe);
    EXPECT_TRUE(store->likesInFlight().isEmpty());

    server->force(QStringLiteral("/api/statuses/stories"),
                  storyAnswer(200, storyPage({storyItem("late")}, QJsonValue()), {}, 300));
    auto refreshing = store->refresh();
    signIn(QStringLiteral("u1"));
    runTask(std::move(refreshing));
    EXPECT_FALSE(ids().contains(QStringLiteral("late")));
}

TEST_F(StatusesFeedTest, SwitchingTheAudienceReloadsOnceAndOnlyWithStories)
{
    runTask(store->selectPublicFeed114(true)); // the classic contract has no audiences
    EXPECT_FALSE(store->isPublicFeed114());
    EXPECT_EQ(server->requests(QStringLiteral("/api/statuses")).size(), 0);

    makeStore(true);
    server->force(QStringLiteral("/api/statuses/stories"), storyAnswer(200, storyPage({storyItem("p1", "public")}, QJsonValue())));
    runTask(store->selectPublicFeed114(true));
    EXPECT_TRUE(store->isPublicFeed114());
    EXPECT_EQ(ids(), (QStringList{"p1"}));
    const QJsonArray asked = server->requests(QStringLiteral("/api/statuses/stories"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].toObject()["query"].toString().contains("scope=public"));
    runTask(store->selectPublicFeed114(true));
    EXPECT_EQ(server->requests(QStringLiteral("/api/statuses/stories")).size(), 1);
}

TEST_F(StatusesFeedTest, NotificationsRefreshTheOwnCountersCoalesced)
{
    seedClassic(QJsonArray{classic("mine", "u1")});
    runTask(store->load());
    switchClassic(QJsonObject{});
    runTask(StatusesAPI(*client).addComment("mine", "Первый"));
    server->clearRequests();
    store->handleNotification(QStringLiteral("comment"), QStringLiteral("mine"));
    store->handleNotification(QStringLiteral("status_like"), std::nullopt);
    EXPECT_EQ(server->requests(QStringLiteral("/api/statuses/by/u1")).size(), 0);
    for (int i = 0; i < 3; ++i)
        store->handleNotification(QStringLiteral("status_like"), QStringLiteral("mine"));
    EXPECT_TRUE(eventually([&] { return !store->items().empty() && store->items().front().comments == 1; }));
    EXPECT_TRUE(eventually([&] { return server->requests(QStringLiteral("/api/statuses/by/u1")).size() == 2; }));
}

// Over the server and its socket: another person watches and likes the user's story, and
// the user's own counters follow at once, without a reload.
TEST_F(StatusesFeedTest, AnotherPersonsViewAndLikeReachTheAuthorLive)
{
    SignedInSocket socket(*server, QStringLiteral("u1"));
    ASSERT_TRUE(waitConnected(*socket.service));
    SocketEventRouter router(*socket.service);
    storiesAPI = std::make_unique<StoriesAPI114>(*client);
    store = std::make_unique<StatusesStore>(StatusesAPI(*client), nullptr, user, storiesAPI.get(), nullptr,
                                            [this] { return now; }, &router);
    const APIRequest seed(HTTPMethod::Post, QStringLiteral("/__features/stories"), {},
                          APIRequest::Body::json(JSONValue::fromData(QJsonDocument(QJsonObject{
                              {"contract", true},
                              {"stories", QJsonArray{QJsonObject{{"id", "own"}, {"authorId", "u1"},
                                                                 {"audience", "contacts"}}}},
                              // The other person is among the user's contacts, so her story reaches him.
                              {"contacts", QJsonObject{{"u1", QJsonArray{"u2"}}}}}).toJson())),
                          false);
    runTask(client->transport().send(seed));
    runTask(store->load());
    ASSERT_EQ(ids(), (QStringList{"own"}));
    ASSERT_EQ(store->items().front().views, 0);

    QTemporaryDir otherFolder;
    JSONDiskCache otherCache(otherFolder.filePath(QStringLiteral("cache_json")));
    UserDefaults otherDefaults(UserDefaults::inMemory);
    LocalSettings otherSettings(otherDefaults);
    InMemorySecureStore otherKeychain;
    TokenStore otherTokens(otherKeychain, otherSettings);
    const auto pair = server->issueTokens(QStringLiteral("u2"));
    otherTokens.save(pair.first, pair.second);
    otherCache.setUser(QStringLiteral("u2"));
    APIClient other(server->baseURL(), otherTokens, nullptr, otherCache);
    ASSERT_TRUE(runTask(other.didSaveTokens(pair.first)));
    StoriesAPI114 theirs(other);
    runTask(theirs.view(QStringLiteral("own"), other.requestSession()));
    runTask(theirs.toggleLike(QStringLiteral("own"), other.requestSession()));

    EXPECT_TRUE(eventually([&] { return !store->items().empty() && store->items().front().likes == 1; }));
    EXPECT_EQ(store->items().front().views, 1);
    EXPECT_FALSE(store->items().front().likedByMe);
}

TEST_F(StatusesFeedTest, APrependedStatusComesFirstOnce)
{
    store->prepend(status("new", "u1"));
    EXPECT_EQ(ids(), (QStringList{"new"}));
    store->setState(StatusesStore::State::loaded({status("a", "u2"), status("new", "u1")}));
    store->prepend(status("new", "u1"));
    EXPECT_EQ(ids(), (QStringList{"new", "a"}));
    StatusItem liked = status("a", "u2");
    liked.likes = 7;
    store->patch(liked);
    EXPECT_EQ(store->items()[1].likes, 7);
}

} // namespace
