#include "StatusesStore/StatusesFixture.h"

#include "Statuses/StatusPlaybackGate.h"
#include "../../account/Api/FakeExchange.h"

#include <QtCore/QTemporaryDir>

using namespace qelt;
using namespace qelt::test;

namespace {

class StatusesStoreTest : public StatusesTest {
protected:
    QStringList viewerIDs() const
    {
        QStringList ids;
        for (const StatusItem& item : store->viewerItems075().value_or(std::vector<StatusItem>{}))
            ids << item.id;
        return ids;
    }
    StatusAuthorGroup075 groupOf(const QString& author, const QStringList& ids) const
    {
        StatusAuthorGroup075 group;
        group.author.id = author;
        int minutes = 60;
        for (const QString& id : ids)
            group.statuses.push_back(status(id, author, minutes--));
        return group;
    }
};

TEST_F(StatusesStoreTest, RemovingFromTheViewerKeepsItsPlaceOrClosesIt)
{
    struct Case {
        const char* name;
        int page;
        QSet<QString> removed;
        QStringList remaining;
        int expectedPage;
    };
    const std::vector<Case> cases = {
        {"positions 0 and 5 before page 3", 3, {"s0", "s5"}, {"s1", "s2", "s3", "s4"}, 2},
        {"the shown one goes to the next", 2, {"s2"}, {"s0", "s1", "s3", "s4", "s5"}, 2},
        {"the last shown one goes to the new last", 5, {"s5"}, {"s0", "s1", "s2", "s3", "s4"}, 4},
        {"nothing of the viewer", 1, {"other"}, {"s0", "s1", "s2", "s3", "s4", "s5"}, 1},
        {"everything closes it", 3, {"s0", "s1", "s2", "s3", "s4", "s5"}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The group's own list shows at once; the removal falls while the server is asked.
        auto opening = store->openAuthor075(groupOf("u2", {"s0", "s1", "s2", "s3", "s4", "s5"}), session());
        store->setPage(c.page);
        store->removeLocal(c.removed);
        EXPECT_EQ(viewerIDs(), c.remaining);
        EXPECT_EQ(store->viewerItems075().has_value(), !c.remaining.isEmpty());
        EXPECT_EQ(store->page(), c.expectedPage);
        runTask(std::move(opening));
        store->closeViewer075();
    }
}

TEST_F(StatusesStoreTest, ALoadedFeedIsRepublishedAndClampedEvenWhenNothingMatched)
{
    store->setState(StatusesStore::State::loaded({status("a", "u2"), status("b", "u2")}));
    store->setPage(7);
    int changes = 0;
    QObject::connect(store.get(), &StatusesStore::changed, [&] { ++changes; });
    const quint64 mutation = store->avatarMutation115();
    store->removeLocal(QSet<QString>{});
    EXPECT_GT(changes, 0);
    EXPECT_EQ(store->avatarMutation115(), mutation + 1);
    EXPECT_EQ(store->page(), 1);
    store->removeLocal("a");
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->page(), 0);

    store->setState(StatusesStore::State::loading());
    store->removeLocal("b");
    EXPECT_TRUE(store->state().isLoading());
}

TEST_F(StatusesStoreTest, OpeningAnAuthorShowsItsStatusesAtOnceThenTheServersList)
{
    seedClassic(QJsonArray{classic("b", "u2", 30), classic("c", "u2", 20), classic("n", "u2", 1)});
    now = Date::now();
    store->markLocallyViewed075("a");
    // The group carries a, b, c oldest first; a is viewed, so the viewer starts on b.
    StatusAuthorGroup075 group = groupOf("u2", {"a", "b", "c"});
    auto opening = store->openAuthor075(group, session());
    EXPECT_TRUE(store->openingAuthor075());
    EXPECT_EQ(viewerIDs(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(store->page(), 1);
    runTask(std::move(opening));
    // The server's list: b, c and a new n; the pager stays on b.
    EXPECT_FALSE(store->openingAuthor075());
    EXPECT_EQ(viewerIDs(), (QStringList{"b", "c", "n"}));
    EXPECT_EQ(store->page(), 0);
    EXPECT_EQ(store->avatarStories115().value("u2"), AvatarStoryState115::unseen);
}

TEST_F(StatusesStoreTest, TheViewerFollowsWhatTheFetchOfItsAuthorSays)
{
    struct Case {
        const char* name;
        TestServer::Answer answer;
        bool open;
    };
    const std::vector<Case> cases = {
        {"an empty list closes it", TestServer::Answer(200, "[]"), false},
        {"a gone author closes it", TestServer::Answer(404, R"({"message":"нет"})"), false},
        {"a forbidden author closes it", TestServer::Answer(403, R"({"message":"нет"})"), false},
        {"a server failure keeps the local list", TestServer::Answer(500, R"({"message":"сбой"})"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->force(QStringLiteral("/api/statuses/by/u2"), c.answer);
        runTask(store->openAuthor075(groupOf("u2", {"a", "b"}), session()));
        EXPECT_EQ(store->viewerItems075().has_value(), c.open);
        EXPECT_FALSE(store->openingAuthor075());
        store->closeViewer075();
    }
    // A group without a status of its author closes before any fetch.
    server->clearRequests();
    StatusAuthorGroup075 foreign = groupOf("u2", {"x"});
    foreign.statuses.front().author.id = "u3";
    runTask(store->openAuthor075(foreign, session()));
    EXPECT_FALSE(store->viewerItems075());
    EXPECT_EQ(server->requests(QStringLiteral("/api/statuses/by/u2")).size(), 0);
}

TEST_F(StatusesStoreTest, ASecondOpeningVoidsTheFirstsAnswer)
{
    server->force(QStringLiteral("/api/statuses/by/u2"),
                  TestServer::Answer(200, R"([{"id":"late","kind":"photo","videoUrl":"/u/l.jpg","author":{"id":"u2"}}])",
                                     {}, 300));
    auto first = store->openAuthor075(groupOf("u2", {"a"}), session());
    auto second = store->openAuthor075(groupOf("u3", {"z"}), session());
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_NE(viewerIDs(), (QStringList{"late"}));
}

TEST_F(StatusesStoreTest, AnOpeningUnderAnEndedSessionDoesNothing)
{
    const APIRequestSession old = session();
    signIn(QStringLiteral("u1"));
    runTask(store->openAuthor075(groupOf("u2", {"a"}), old));
    EXPECT_FALSE(store->viewerItems075());
}

TEST_F(StatusesStoreTest, TheViewedSetBelongsToOneSignIn)
{
    store->markLocallyViewed075("a");
    store->markLocallyViewed075("b");
    EXPECT_EQ(store->viewedIDs075(), (QSet<QString>{"a", "b"}));
    EXPECT_EQ(store->api().viewed075(), (QSet<QString>{"a", "b"}));

    signIn(QStringLiteral("u2"));
    User other;
    other.id = QStringLiteral("u2");
    user.setUser(other);
    store->api().saveViewed075({"old"}, store->api().ownership075());
    // The first use after another sign-in empties the new scope's set.
    EXPECT_TRUE(store->viewedIDs075().isEmpty());
    EXPECT_TRUE(store->api().viewed075().isEmpty());

    signOutEverywhere();
    EXPECT_TRUE(store->viewedIDs075().isEmpty());
}

TEST_F(StatusesStoreTest, TheViewedSetKeepsEveryIdItWasGiven)
{
    QSet<QString> many;
    for (int i = 0; i < 5000; ++i)
        many.insert(QString("gone%1").arg(i));
    store->api().saveViewed075(many, store->api().ownership075());
    makeStore();
    store->markLocallyViewed075("new");
    const QSet<QString> viewed = store->viewedIDs075();
    EXPECT_EQ(viewed.size(), 5001);
    EXPECT_TRUE(viewed.contains("gone0"));
    EXPECT_TRUE(viewed.contains("new"));
    EXPECT_EQ(store->api().viewed075().size(), 5001);

    // Seen again, the status is recorded again and the rings hear of it.
    const auto revision = store->viewedRevision075();
    store->markLocallyViewed075("new");
    EXPECT_EQ(store->viewedRevision075(), revision + 1);
}

TEST_F(StatusesStoreTest, TheSignOutResetsRingsViewerAndSavesAnEmptyViewedSet)
{
    store->recordAvatarFeed115({status("a", "u2")}, session(), std::nullopt, false);
    store->markLocallyViewed075("a");
    store->setState(StatusesStore::State::loaded({status("a", "u2")}));
    runTask(store->openAuthor075(groupOf("u2", {"a"}), session()));
    const quint64 generation = store->generation();
    store->reset();
    EXPECT_TRUE(store->avatarStories115().isEmpty());
    EXPECT_FALSE(store->viewerItems075());
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(store->generation(), generation + 1);
    EXPECT_TRUE(store->api().viewed075().isEmpty());
}

TEST_F(StatusesStoreTest, TextsAndGroupsOfTheStore)
{
    EXPECT_EQ(store->expiryText075(), "Исчезнут через 24 ч");
    StatusItem mine = status("m", "u1");
    mine.mine = true;
    store->setState(StatusesStore::State::loaded({status("a", "u2"), mine, status("b", "u3", 1)}));
    const std::vector<StatusAuthorGroup075> groups = store->authorGroups075();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id(), "u3");
    EXPECT_EQ(store->playbackItems075().size(), 3u);
}

TEST_F(StatusesStoreTest, AGateCountsViewsOnlyForTheSignInItWasMadeIn)
{
    StatusItem item = status("g", "u2");
    std::unique_ptr<StatusPlaybackGate> gate = store->makePlaybackGate(item);
    gate->onLocallyViewed("g");
    EXPECT_TRUE(store->viewedIDs075().contains("g"));

    std::unique_ptr<StatusPlaybackGate> stale = store->makePlaybackGate(status("h", "u2"));
    signIn(QStringLiteral("u1"));
    stale->onLocallyViewed("h");
    EXPECT_FALSE(store->viewedIDs075().contains("h"));
}

TEST_F(StatusesStoreTest, AGateMadeBeforeAFeedReloadStillCountsItsStatus)
{
    std::unique_ptr<StatusPlaybackGate> gate = store->makePlaybackGate(status("g", "u2"));
    runTask(store->refresh());
    gate->onLocallyViewed("g");
    EXPECT_TRUE(store->viewedIDs075().contains("g"));
    gate->onViewed("g");
    EXPECT_TRUE(eventually([&] { return server->requests(QStringLiteral("/api/statuses/g/view")).size() == 1; }));
}

TEST_F(StatusesStoreTest, WithoutAContactSourceTheContactsAudienceIsUnsupported)
{
    try {
        runTask(store->prepareStoryContactSource114());
        ADD_FAILURE() << "prepared without a source";
    } catch (const StoryContactSource114::Failure& failure) {
        EXPECT_EQ(failure.value(), StoryContactSource114::FailureCase::unsupportedProvider);
    }
    EXPECT_FALSE(store->usesStories114());
}

} // namespace

namespace {

// The store over an exchange that holds the feed's answer until the test lets it go.
class StatusesHeldFeedTest : public ::testing::Test {
protected:
    StatusesHeldFeedTest()
        : exchange(std::make_shared<FakeExchange>(
              [](const APIRequest&, const std::optional<QString>&) { return APIResponse(200, QByteArray("[]")); }))
    {
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("u1"));
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        User me;
        me.id = QStringLiteral("u1");
        user.setUser(me);
        store = std::make_unique<StatusesStore>(StatusesAPI(*client), nullptr, user, nullptr, nullptr,
                                                [] { return statusesNow; });
    }
    ~StatusesHeldFeedTest() override
    {
        exchange->release();
        store.reset();
        client.reset();
        cache.reset();
    }

    static bool settleUntil(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(10000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::shared_ptr<FakeExchange> exchange;
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    FixedUser user;
    std::unique_ptr<StatusesStore> store;
};

} // namespace

TEST_F(StatusesHeldFeedTest, TheSignOutEndsTheFirstLoadsRequestAndItsAnswerNeverShows)
{
    exchange->hold(QStringLiteral("/statuses"));
    store->setTabVisible(true);
    ASSERT_TRUE(settleUntil([&] { return exchange->waiting() == 1; }));
    EXPECT_TRUE(store->state().isLoading());
    store->reset();
    EXPECT_EQ(exchange->cancelledWhileHeld(), 1);
    exchange->release();
    ASSERT_TRUE(settleUntil([&] { return exchange->waiting() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(store->state(), StatusesStore::State::idle());
    EXPECT_FALSE(store->isTabVisible());
}
