/*
 * Drives the channel list, the stores it opens and the API under them against scripted answers,
 * with no real server. A test sets the answer for a path, runs a task to its end and then looks at
 * the store and at the requests recorded in sent. A hook placed in during runs once, while the
 * request for its path is under way, which is how sign-outs, resets and second calls are made to
 * happen in the middle of another call. Socket events are handed straight to the router. Answers
 * and hooks have to be in place before the call they are meant for.
 */
#include "FeedApi/FeedFixture.h"

#include "Channels/ChannelsAPI.h"
#include "ChannelsStore/ChannelsStore.h"
#include "SocketRouting/SocketEventRouter.h"

using namespace qelt;
using namespace qelt::test;

namespace {

// Gives the router a source that never delivers anything, so the only events are those a test
// sends through emit.
class SilentSource final : public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

// Posts p<first>.. newest first, a minute apart.
QByteArray posts(int first, int count, const char* extra = "")
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        // The minute falls as the number grows: p1 lies at minute 999999 and p2 at 999998, so the
        // array is in newest-first order.
        const qint64 minute = qint64(1'000'000) - (first + i);
        // extra goes inside each object, right after createdAt, so it must begin with a comma.
        out += (i ? "," : "") + QByteArray(R"({"id": "p)") + QByteArray::number(first + i) + R"(", "createdAt": ")"
            + ISODate::string(Date::fromMilliseconds(minute * 60'000)).toUtf8() + "\"" + extra + "}";
    }
    return out + "]";
}

// Channels c<first> onwards with nothing but an id, enough for counting pages and spotting
// repeats.
QByteArray channels(int first, int count)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + QByteArray(R"({"id": "c)") + QByteArray::number(first + i) + R"("})";
    return out + "]";
}

// Differs from member only in the role, which decides who may manage bots and who has a
// subscription to change.
const char* const owned = R"({"id": "ch", "slug": "news", "subscribed": true, "role": "owner"})";
const char* const member = R"({"id": "ch", "slug": "news", "subscribed": true})";

// Adds a router and a channel list to the feed fixture, made anew for each test.
class ChannelStoreTest : public FeedTest {
protected:
    void SetUp() override
    {
        FeedTest::SetUp();
        router = std::make_unique<SocketEventRouter>(source);
        // The last argument is called when a change concerns the list of channels; tests read the
        // count to see whether a change was announced, and how often.
        list = std::make_unique<ChannelsStore>(ChannelsAPI(*client), *api, router.get(), [this] { ++listChanged; });
    }
    void TearDown() override
    {
        // The list holds a plain pointer to the router, so it goes first; both go before the base
        // fixture takes down the client they work with.
        list.reset();
        router.reset();
        FeedTest::TearDown();
    }
    void emit(const char* name, const char* data)
    {
        // Routes the event directly, without the source, so a store has handled it by the time
        // emit returns, apart from work it starts asynchronously.
        router->route(SocketEvent{QString::fromLatin1(name), json(data), std::nullopt});
    }
    static std::vector<QString> ids(const std::vector<Post>& list)
    {
        std::vector<QString> out;
        for (const Post& p : list)
            out.push_back(p.id);
        return out;
    }
    // Opens a channel and loads it fully. The answers are set before the refresh that needs them,
    // and a second call in the same test replaces them with its own.
    std::shared_ptr<ChannelStore> opened(const char* channel = member, QByteArray page = posts(1, 3))
    {
        answer(QStringLiteral("/channels/ch"), 200, channel);
        answer(QStringLiteral("/channels/ch/posts"), 200, std::move(page));
        auto store = list->open(QStringLiteral("ch"));
        runTask(store->refresh());
        return store;
    }
    int sentTo(const QString& path) const
    {
        // Compares the whole path, so a count for /channels/ch leaves out /channels/ch/posts.
        return int(std::count_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.path == path; }));
    }

    SilentSource source;
    std::unique_ptr<SocketEventRouter> router;
    std::unique_ptr<ChannelsStore> list;
    int listChanged = 0;
};

} // namespace

TEST_F(ChannelStoreTest, ApiRefusesWrappedAndForeignAnswers)
{
    ChannelsAPI channelsAPI(*client);
    // A list wrapped in an object is not unwrapped: it counts as a malformed answer and is
    // reported like a 500 without a body.
    answer(QStringLiteral("/channels/mine"), 200, R"({"channels": []})");
    EXPECT_EQ(apiErrorOf(failureOf(channelsAPI.mine(std::nullopt))), APIError::http(500, JSONValue()));
    // A well-formed channel with another id is refused too, or its details would be shown and
    // stored under the id that was asked for.
    answer(QStringLiteral("/channels/ch"), 200, R"({"id": "other", "weather": {}})");
    EXPECT_EQ(apiErrorOf(failureOf(channelsAPI.detail(QStringLiteral("ch")))), APIError::http(500, JSONValue()));
    // Pinned without being subscribed contradicts itself, so the answer is refused even though
    // pinned is what was requested.
    answer(QStringLiteral("/channels/ch/pin"), 200, R"({"channelId": "ch", "subscribed": false, "pinned": true, "muted": false})");
    EXPECT_TRUE(apiErrorOf(failureOf(channelsAPI.pin(QStringLiteral("ch"), true))));
    // The muted field, the very one this call changes, is absent, and it is not assumed to be what
    // was asked for.
    answer(QStringLiteral("/channels/ch/mute"), 200, R"({"channelId": "ch", "subscribed": true, "pinned": true})");
    EXPECT_TRUE(apiErrorOf(failureOf(channelsAPI.mute(QStringLiteral("ch"), true))));
    // An object with a message in place of the list becomes an error that keeps the server's words
    // for the user.
    answer(QStringLiteral("/channels/ch/posts"), 200, R"({"message": "Канал закрыт"})");
    EXPECT_EQ(apiErrorOf(failureOf(channelsAPI.posts(QStringLiteral("ch"), std::nullopt)))->userMessage(),
              QStringLiteral("Канал закрыт"));
    // A bot without a usable token is treated as a failure.
    answer(QStringLiteral("/channels/ch/bots"), 200, R"({"id": "b", "token": ""})");
    EXPECT_TRUE(apiErrorOf(failureOf(channelsAPI.createBot(QStringLiteral("ch"), QStringLiteral("b")))));
    // An id that is no single path segment is refused before anything is sent.
    const std::size_t before = sent.size();
    EXPECT_TRUE(failureOf(channelsAPI.detail(QStringLiteral(".."))));
    EXPECT_EQ(sent.size(), before);
}

TEST_F(ChannelStoreTest, ApiRequestShapes)
{
    ChannelsAPI channelsAPI(*client);
    answer(QStringLiteral("/channels"), 200, "[]");
    runTask(channelsAPI.catalog(QString(), std::nullopt));
    // An empty search is still sent as a parameter, while the missing page cursor is left out
    // altogether.
    EXPECT_EQ(sent.back().query, (QMap<QString, QString>{{QStringLiteral("search"), QString()}}));
    answer(QStringLiteral("/channels/ch/posts"), 200, "[]");
    runTask(channelsAPI.posts(QStringLiteral("ch"), Date::fromMilliseconds(1'700'000'000'123)));
    // The cursor keeps its milliseconds: 1'700'000'000'123 becomes 22:13:20.123Z. Cut to whole
    // seconds it would name a different moment from the post's own.
    EXPECT_EQ(sent.back().query.value(QStringLiteral("before")), QStringLiteral("2023-11-14T22:13:20.123Z"));
    answer(QStringLiteral("/channels/ch/posts"), 200, R"({"id": "p1"})");
    ChannelMedia photo{QStringLiteral("photo"), QStringLiteral("/u/p.jpg"), std::nullopt, std::nullopt, 3, std::nullopt};
    runTask(channelsAPI.publish(QStringLiteral("ch"), QStringLiteral("  текст\n"), {photo}));
    // The text is trimmed, and the photo's unset fields are left out instead of being sent as
    // null.
    EXPECT_EQ(sent.back().body, json(R"({"text": "текст", "media": [{"kind": "photo", "url": "/u/p.jpg", "height": 3}]})"));
    answer(QStringLiteral("/channels/ch/subscribe"), 200, member);
    runTask(channelsAPI.subscribe(QStringLiteral("ch"), false));
    // Subscribing and unsubscribing share one path; false turns the request into a DELETE without
    // a body.
    EXPECT_EQ(sent.back().method, HTTPMethod::Delete);
    EXPECT_FALSE(sent.back().body);
}

TEST_F(ChannelStoreTest, DetailRemembersAndForgetsTheForecastPerSignIn)
{
    ChannelsAPI channelsAPI(*client);
    cache->write(ChannelsAPI::weatherKey(QStringLiteral("ch")), json(R"({"version": 1})"), cache->scope());
    // This channel's answer carries no weather, so the forecast stored earlier is out of date and
    // must go.
    answer(QStringLiteral("/channels/ch"), 200, member);
    runTask(channelsAPI.detail(QStringLiteral("ch")));
    EXPECT_FALSE(cache->read(ChannelsAPI::weatherKey(QStringLiteral("ch"))));

    cache->write(ChannelsAPI::weatherKey(QStringLiteral("ch")), json(R"({"version": 1})"), cache->scope());
    // The write is finished before the sign-out, so that the entry is really there to survive it.
    cache->drain();
    // The account goes while the answer is on its way. The call ends as cancelled and must not
    // touch the forecast, which belongs to the sign-in that has ended.
    during[QStringLiteral("/channels/ch")] = [this] { signOut(); };
    EXPECT_TRUE(isCancellation(failureOf(channelsAPI.detail(QStringLiteral("ch")))));
    signIn();
    // After signing in the cache loads again, and reading before that is done could miss the
    // entry.
    cache->whenLoaded().waitForFinished();
    EXPECT_TRUE(cache->read(ChannelsAPI::weatherKey(QStringLiteral("ch"))));
}

TEST_F(ChannelStoreTest, RefreshLoadsAndGoneChannelClears)
{
    // 20 posts make a full page, so more may follow and the end is not yet reached.
    auto store = opened(member, posts(1, 20));
    EXPECT_EQ(store->posts().size(), 20u);
    EXPECT_FALSE(store->reachedEnd());
    // A 404 for the channel empties the store instead of leaving the old content up. The text is
    // the fixed one from ChannelRules, not the server's message.
    answer(QStringLiteral("/channels/ch"), 404, R"({"message": "нет"})");
    runTask(store->refresh());
    EXPECT_FALSE(store->channel());
    EXPECT_TRUE(store->state().errorMessage());
    EXPECT_EQ(store->error(), QStringLiteral("Сервер пока этого не умеет — скоро обновим"));
}

TEST_F(ChannelStoreTest, RefreshAfterSignOutInvalidatesWithoutSending)
{
    auto store = opened();
    signOut();
    // Taken after the first load, so the comparison covers only the refresh made without a
    // sign-in.
    const std::size_t before = sent.size();
    runTask(store->refresh());
    EXPECT_FALSE(store->isActive());
    EXPECT_EQ(sent.size(), before);
}

TEST_F(ChannelStoreTest, SignOutDuringARefreshClearsTheStore)
{
    auto store = opened();
    ASSERT_TRUE(store->channel());
    // The sign-out falls between the request and its answer, so the store has to check again after
    // waiting, not only before sending.
    during[QStringLiteral("/channels/ch")] = [this] { signOut(); };
    runTask(store->refresh());
    EXPECT_FALSE(store->isActive());
    EXPECT_FALSE(store->channel());
    EXPECT_FALSE(store->state().value());
    // Ending with the account is not a failure, so there is nothing to tell the user.
    EXPECT_FALSE(store->error());
}

TEST_F(ChannelStoreTest, WeatherChannelAsksForNoPosts)
{
    // The slug alone marks the channel as weather only. No answer is set for its posts, since none
    // may be requested.
    answer(QStringLiteral("/channels/ch"), 200, R"({"id": "ch", "slug": "vladikavkaz_weather"})");
    auto store = list->open(QStringLiteral("ch"));
    runTask(store->refresh());
    EXPECT_EQ(sentTo(QStringLiteral("/channels/ch/posts")), 0);
    // The store still counts as loaded; otherwise the screen would wait for posts that are never
    // asked for.
    EXPECT_TRUE(store->state().value());
}

TEST_F(ChannelStoreTest, LoadMoreAppendsOnlyNewPosts)
{
    auto store = opened(member, posts(1, 20));
    // p19 and p20 are already listed, so of p19 to p38 only 18 are added: 20 + 18 = 38. The page
    // was full by its raw size, so the end is not reached despite the repeats.
    answer(QStringLiteral("/channels/ch/posts"), 200, posts(19, 20));
    runTask(store->loadMore());
    EXPECT_EQ(store->posts().size(), 38u);
    EXPECT_FALSE(store->reachedEnd());
    // Two posts are fewer than a page of 20, which marks the end; the next loadMore then returns
    // without a request.
    answer(QStringLiteral("/channels/ch/posts"), 200, posts(39, 2));
    runTask(store->loadMore());
    EXPECT_TRUE(store->reachedEnd());
    const std::size_t before = sent.size();
    runTask(store->loadMore());
    EXPECT_EQ(sent.size(), before);
}

// Without the right nothing is sent and the store says why; a post's own word on reactions
// decides over the channel's, both ways.
TEST_F(ChannelStoreTest, ARefusedDeleteOrReactionSaysWhyAndSendsNothing)
{
    // The channel forbids reactions while the post below allows them, so a request that goes out
    // proves the post's flag wins.
    const char* noLikes = R"({"id": "ch", "slug": "news", "subscribed": true, "likesEnabled": false})";
    auto store = opened(noLikes, posts(1, 1, R"(, "canReact": true, "canDeletePost": false)"));
    const std::size_t before = sent.size();
    EXPECT_FALSE(runTask(store->deletePost(store->posts().front())));
    // The refusal is decided locally, from canDeletePost, before any request.
    EXPECT_EQ(sent.size(), before);
    EXPECT_EQ(store->error(), ChannelStore::deleteRefusedText);
    EXPECT_EQ(ChannelStore::deleteRefusedText, QStringLiteral("Удаление публикации недоступно"));

    answer(QStringLiteral("/posts/p1/react"), 200, R"({"reactionsCount": 1, "myReaction": "like"})");
    runTask(store->react(store->posts().front(), FeedReaction::like));
    EXPECT_EQ(sentTo(QStringLiteral("/posts/p1/react")), 1);

    // The opposite case: the channel says nothing against reactions, but the post does.
    auto refused = opened(member, posts(1, 1, R"(, "canReact": false)"));
    const std::size_t sentBefore = sent.size();
    EXPECT_EQ(runTask(refused->react(refused->posts().front(), FeedReaction::like)),
              QStringLiteral("Реакции недоступны. Проверьте подписку и настройки канала"));
    EXPECT_EQ(sent.size(), sentBefore);
    EXPECT_EQ(refused->error(), QStringLiteral("Реакции недоступны. Проверьте подписку и настройки канала"));
}

// A post shown outside the list (one a link opened) is reacted to and deleted as it is
// given: its own flags decide, its own reaction is what a second tap takes back, and the
// list stays as it was.
TEST_F(ChannelStoreTest, APostOutsideTheListIsReactedToAndDeletedAsGiven)
{
    auto store = opened(member, posts(1, 1));
    // p9 is not among the loaded posts, so the store can rely only on the fields set here.
    Post linked;
    linked.id = QStringLiteral("p9");
    linked.canReact = true;
    linked.canDeletePost = true;

    answer(QStringLiteral("/posts/p9/react"), 200, R"({"reactionsCount": 1, "myReaction": "like"})");
    EXPECT_EQ(runTask(store->react(linked, FeedReaction::like)), std::nullopt);
    ASSERT_EQ(sentTo(QStringLiteral("/posts/p9/react")), 1);
    EXPECT_EQ(sent.back().method, HTTPMethod::Post);
    EXPECT_EQ(sent.back().body, json(R"({"type": "like"})"));
    EXPECT_FALSE(store->error());
    // The post is free for another reaction once the call has returned.
    EXPECT_TRUE(store->likesInFlight().isEmpty());

    // Set by hand because the caller's copy was passed in as it is, and the store has no copy of
    // p9 to update. The store compares this field with the tap to choose between POST and DELETE.
    linked.myReaction = QStringLiteral("like");
    answer(QStringLiteral("/posts/p9/react"), 200, R"({"reactionsCount": 0})");
    EXPECT_EQ(runTask(store->react(linked, FeedReaction::like)), std::nullopt);
    ASSERT_EQ(sentTo(QStringLiteral("/posts/p9/react")), 2);
    EXPECT_EQ(sent.back().method, HTTPMethod::Delete) << "the same reaction again takes it back";

    answer(QStringLiteral("/posts/p9"), 200, R"({"ok": true})");
    EXPECT_TRUE(runTask(store->deletePost(linked)));
    EXPECT_EQ(sent.back().method, HTTPMethod::Delete);
    EXPECT_EQ(sent.back().path, QStringLiteral("/posts/p9"));
    // Deleting p9 must not disturb the list, which still holds p1.
    EXPECT_EQ(ids(store->posts()), std::vector<QString>{QStringLiteral("p1")});

    // Without a word of its own, a member's post outside the list is not the member's to delete.
    Post other;
    other.id = QStringLiteral("p8");
    const std::size_t before = sent.size();
    EXPECT_FALSE(runTask(store->deletePost(other)));
    EXPECT_EQ(sent.size(), before);
    EXPECT_EQ(store->error(), ChannelStore::deleteRefusedText);
}

TEST_F(ChannelStoreTest, GuardedChangesOneAtATime)
{
    auto store = opened();
    answer(QStringLiteral("/channels/ch/mute"), 200, R"({"channelId": "ch", "subscribed": true, "pinned": false, "muted": true})");
    // Starts as true, so the check below fails if the nested call never ran or was let through.
    bool second = true;
    // The second toggle comes while the first is still waiting for its answer and must return
    // false at once, not queue up.
    during[QStringLiteral("/channels/ch/mute")] = [&] { second = runTask(store->toggleMute()); };
    EXPECT_TRUE(runTask(store->toggleMute()));
    EXPECT_FALSE(second);
    EXPECT_TRUE(store->channel()->muted);
    // One accepted change is announced once; the refused call announces nothing.
    EXPECT_EQ(listChanged, 1);
    // The owner has no subscription to change; nothing is sent.
    auto mine = opened(owned);
    const std::size_t before = sent.size();
    EXPECT_FALSE(runTask(mine->subscribe()));
    EXPECT_EQ(sent.size(), before);
}

TEST_F(ChannelStoreTest, ABotTokenForgottenMeanwhileIsNotShown)
{
    auto store = opened(owned);
    answer(QStringLiteral("/channels/ch/bots"), 200, R"({"id": "b1", "name": "Бот", "token": "secret"})");
    // The user closes the token view before the answer comes. The bot is still created and listed,
    // but its token must not appear afterwards.
    during[QStringLiteral("/channels/ch/bots")] = [&] { store->forgetSecret(); };
    EXPECT_TRUE(runTask(store->createBot(QStringLiteral("Бот"))));
    EXPECT_FALSE(store->botSecret());
    EXPECT_EQ(store->bots().size(), 1u);
    answer(QStringLiteral("/channels/ch/bots"), 200, R"({"id": "b2", "name": "Бот", "token": "secret"})");
    // The hook has already fired, so this creation runs undisturbed and its token is kept.
    EXPECT_TRUE(runTask(store->createBot(QStringLiteral("Бот"))));
    EXPECT_EQ(store->botSecret(), QStringLiteral("secret"));
    // A name of line breaks alone enables nothing and sends nothing.
    EXPECT_FALSE(ChannelStore::validBotName(QStringLiteral("\n\n")));
    EXPECT_FALSE(runTask(store->createBot(QStringLiteral("\n\n"))));
}

TEST_F(ChannelStoreTest, ANewBotComesFirstAndARevokeForgetsTheToken)
{
    auto store = opened(owned);
    answer(QStringLiteral("/channels/ch/bots"), 200, R"([{"id": "b1", "name": "Старый"}])");
    runTask(store->loadBots());
    // Listing and creating use the same path, so the list answer has to be replaced by a single
    // bot before the next call.
    answer(QStringLiteral("/channels/ch/bots"), 200, R"({"id": "b2", "name": "Новый", "token": "secret"})");
    ASSERT_TRUE(runTask(store->createBot(QStringLiteral("Новый"))));
    ASSERT_EQ(store->bots().size(), 2u);
    EXPECT_EQ(store->bots()[0].id, QStringLiteral("b2"));
    EXPECT_EQ(store->botSecret(), QStringLiteral("secret"));

    answer(QStringLiteral("/channels/ch/bots/b1"), 200, "");
    EXPECT_TRUE(runTask(store->revokeBot(QStringLiteral("b1"))));
    ASSERT_EQ(store->bots().size(), 1u);
    // The revoked bot is b1 while the token shown belonged to b2: a revoke drops the token
    // whichever bot it concerns.
    EXPECT_FALSE(store->botSecret());
}

TEST_F(ChannelStoreTest, ABotListReloadShowsLoadingWhenEmptyAndFailsAsFailed)
{
    auto store = opened(owned);
    answer(QStringLiteral("/channels/ch/bots"), 200, "[]");
    runTask(store->loadBots());
    // An empty list is still a loaded one, the starting point for the reload below.
    ASSERT_TRUE(store->botsState().value());
    bool loadingMeanwhile = false;
    // With no bots to keep on screen, the reload shows itself as loading while it waits.
    during[QStringLiteral("/channels/ch/bots")] = [&] { loadingMeanwhile = store->botsState().isLoading(); };
    answer(QStringLiteral("/channels/ch/bots"), 500, R"({"message": "Сбой"})");
    runTask(store->loadBots());
    EXPECT_TRUE(loadingMeanwhile);
    EXPECT_EQ(store->botsState().errorMessage(), store->error());
    // Needed beside the comparison above, which would also hold if both texts were absent.
    EXPECT_TRUE(store->botsState().errorMessage());
    EXPECT_TRUE(store->bots().empty());
}

TEST_F(ChannelStoreTest, LiveEventsOnTheOpenChannel)
{
    auto store = opened(member, posts(1, 3, R"(, "myReaction": "love", "reactionsCount": 1)"));
    // The event gives new totals but nothing about this user's own reaction, so the count becomes
    // 4 while "love" stays.
    emit("post:reaction", R"({"postId": "p1", "reactionsCount": 4, "reactionGroups": [{"type": "like", "count": 4}]})");
    EXPECT_EQ(store->posts()[0].reactionsCount, 4);
    EXPECT_EQ(store->posts()[0].myReaction, QStringLiteral("love"));
    emit("comment:new", R"({"postId": "p2", "comment": {"id": "c1", "text": "Привет"}})");
    // The same comment delivered twice counts once; the comment id tells the store it has seen it.
    emit("comment:new", R"({"postId": "p2", "comment": {"id": "c1", "text": "Привет"}})");
    EXPECT_EQ(store->posts()[1].commentsCount, 1);
    // With no thread open on p2, this event leaves the count at 1.
    emit("comment:deleted", R"({"postId": "p2", "commentId": "c1"})");
    EXPECT_EQ(store->posts()[1].commentsCount, 1);
    emit("post:deleted", R"({"postId": "p3"})");
    EXPECT_EQ(ids(store->posts()), (std::vector<QString>{QStringLiteral("p1"), QStringLiteral("p2")}));
    // An event about a post the list does not hold changes nothing.
    emit("post:deleted", R"({"postId": "elsewhere"})");
    EXPECT_EQ(store->posts().size(), 2u);
}

TEST_F(ChannelStoreTest, PostDeletedOnAnUnloadedListKeepsItsState)
{
    // The channel never loads, so the store is left in its error state with no list.
    answer(QStringLiteral("/channels/ch"), 500, R"({"message": "сбой"})");
    auto store = list->open(QStringLiteral("ch"));
    runTask(store->refresh());
    Post post;
    post.id = QStringLiteral("p1");
    // The open thread ties the store to p1 although no list holds it. Handling the deletion must
    // not turn the failure into an empty, loaded list.
    const std::shared_ptr<FeedCommentsStore> thread = store->openComments(post.id);
    emit("post:deleted", R"({"postId": "p1"})");
    EXPECT_TRUE(store->state().errorMessage());
}

TEST_F(ChannelStoreTest, ChannelEventsRefreshOnlyVisibleStoresOfThatChannel)
{
    auto shown = opened();
    // Never made visible, so it must stay quiet; with two stores on the same channel, a request
    // from each would give before + 2.
    auto hidden = opened();
    shown->setVisible(true);
    const int before = sentTo(QStringLiteral("/channels/ch"));
    // Names no channel that is open here, so it must cause no request.
    emit("channel:updated", R"({"channelId": 5})");
    emit("channel:member-updated", R"({"channelId": "ch", "subscribed": true})");
    // The refresh begun by the event needs the event loop to run before its request is recorded.
    QCoreApplication::processEvents();
    EXPECT_EQ(sentTo(QStringLiteral("/channels/ch")), before + 1);
}

TEST_F(ChannelStoreTest, ListPagesAndOlderAnswers)
{
    // 30 channels are a full page here, so the list expects more.
    answer(QStringLiteral("/channels"), 200, channels(1, 30));
    runTask(list->load(QString()));
    EXPECT_FALSE(list->reachedEnd());
    // c29 and c30 are repeats, so c29 to c57 add 27: 30 + 27 = 57. The page holds 29, one short of
    // full, and that ends the list.
    answer(QStringLiteral("/channels"), 200, channels(29, 29));
    runTask(list->loadMore());
    EXPECT_EQ(list->channels().size(), 57u);
    EXPECT_TRUE(list->reachedEnd());

    // An older load's answer, arriving after a newer load began, is dropped.
    answer(QStringLiteral("/channels"), 200, channels(100, 2));
    // The newer search starts and finishes inside the older one's request. When the older call
    // resumes it is no longer the latest, so only c200 may remain.
    during[QStringLiteral("/channels")] = [&] {
        answer(QStringLiteral("/channels"), 200, channels(200, 1));
        runTask(list->load(QStringLiteral("новое")));
    };
    runTask(list->load(QStringLiteral("старое")));
    ASSERT_EQ(list->channels().size(), 1u);
    EXPECT_EQ(list->channels()[0].id, "c200");
}

// A page whose request ends cancelled (the sign-in went before the store's reset) leaves
// nothing busy: the list may be asked for again.
TEST_F(ChannelStoreTest, ACancelledLoadOrNextPageLeavesNothingLoading)
{
    during[QStringLiteral("/channels")] = [this] { signOut(); };
    runTask(list->load(QString()));
    // Loading must be cleared on the cancelled path as well, or the list would look busy for good.
    EXPECT_FALSE(list->state().isLoading());
    EXPECT_FALSE(list->error());

    signIn();
    answer(QStringLiteral("/channels"), 200, channels(1, 30));
    runTask(list->load(QString()));
    ASSERT_EQ(list->channels().size(), 30u);
    // Now the sign-out hits a next page. The 30 channels already shown stay, and loadingMore must
    // fall back to false, or the later loadMore would be turned away.
    during[QStringLiteral("/channels")] = [this] { signOut(); };
    runTask(list->loadMore());
    EXPECT_FALSE(list->loadingMore());
    EXPECT_EQ(list->channels().size(), 30u);
    EXPECT_FALSE(list->error());

    signIn();
    // Five more channels make 35, and a page shorter than 30 also marks the end.
    answer(QStringLiteral("/channels"), 200, channels(31, 5));
    runTask(list->loadMore());
    EXPECT_EQ(list->channels().size(), 35u);
    EXPECT_TRUE(list->reachedEnd());
}

// An older load whose request ends cancelled leaves the newer load's loading and list alone.
TEST_F(ChannelStoreTest, ACancelledOlderLoadLeavesTheNewerOneLoading)
{
    // Requests for this path are held back until release, so both loads can be under way at once.
    exchange->hold(QStringLiteral("/channels"));
    QCoro::Task<void> older = list->load(QStringLiteral("старое"));
    // The first request must have gone out before the sign-out, or it would not belong to the
    // earlier sign-in.
    ASSERT_TRUE(waitUntil([&] { return exchange->waiting() == 1; }));
    // Leaves the older request tied to a sign-in that has ended, so it will finish as cancelled,
    // while the next load belongs to the new one.
    signOut();
    signIn();
    answer(QStringLiteral("/channels"), 200, channels(1, 3));
    QCoro::Task<void> newer = list->load(QStringLiteral("новое"));
    ASSERT_TRUE(waitUntil([&] { return exchange->waiting() == 2; }));
    using State = FetchState<std::vector<VamoChannel>>;
    std::vector<State> shown;
    // Records states only from here on, when the newer load is already running. An idle state in
    // the record would mean the older load's cancellation had reset it.
    QObject::connect(list.get(), &ChannelsStore::stateChanged, list.get(), [&] { shown.push_back(list->state()); });
    exchange->release();
    runTask(std::move(older));
    runTask(std::move(newer));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), State::idle()), 0);
    EXPECT_EQ(list->channels().size(), 3u);
}

TEST_F(ChannelStoreTest, CreateChecksAndDropsAfterReset)
{
    const std::size_t before = sent.size();
    // The address begins with a capital letter, which ChannelRules refuses, so the error is set
    // without a request.
    EXPECT_FALSE(runTask(list->create(QStringLiteral("Канал"), QStringLiteral("Bad"), QString())));
    EXPECT_EQ(list->error(), ChannelsStore::invalidCreateText);
    EXPECT_EQ(sent.size(), before);

    answer(QStringLiteral("/channels"), 200, R"({"id": "n1", "role": "owner"})");
    // The list is reset while the server is creating the channel. The answer is a success, but it
    // comes too late for this list: create returns false and no change is announced.
    during[QStringLiteral("/channels")] = [&] { list->reset(); };
    EXPECT_FALSE(runTask(list->create(QStringLiteral("Канал"), QStringLiteral("kanal"), QString())));
    EXPECT_EQ(listChanged, 0);
}

TEST_F(ChannelStoreTest, OpenTwiceAndResetInvalidatesEvery)
{
    answer(QStringLiteral("/channels"), 200, R"([{"id": "ch", "name": "Новости"}])");
    runTask(list->load(QString()));
    auto one = list->open(QStringLiteral("ch"));
    auto two = list->open(QStringLiteral("ch"));
    // Opening the same channel twice gives two independent stores, not a shared one.
    EXPECT_NE(one, two);
    // The new store starts with the list's row, so the name is there before any refresh. A channel
    // the list does not know starts empty.
    EXPECT_EQ(one->channel()->name, QStringLiteral("Новости"));
    EXPECT_FALSE(list->open(QStringLiteral("other"))->channel());
    list->reset();
    // The list reaches stores it handed out earlier, even while the test still holds them.
    EXPECT_FALSE(one->isActive() || two->isActive());
    EXPECT_TRUE(list->openStores().empty());
}

// A comment leaving an open thread keeps its post listed; the count follows the thread.
TEST_F(ChannelStoreTest, ACommentLeavingAThreadKeepsThePostAndItsCount)
{
    // Each post starts with two comments, taken from the nested _count object.
    auto store = opened(member, posts(1, 2, R"(, "_count": {"comments": 2}, "channel": {"id": "ch"})"));
    const std::shared_ptr<FeedCommentsStore> thread = store->openComments(store->posts()[0].id);
    FeedComment comment;
    comment.id = QStringLiteral("c9");
    comment.text = QStringLiteral("Привет");
    // Added through the thread and not by an event, so the new count of 3 shows that the thread
    // reports to the store that opened it.
    thread->applyAdded(comment);
    EXPECT_EQ(store->posts()[0].commentsCount, 3);
    thread->applyRemoved(QStringLiteral("c9"));
    // Removing a comment must not be mistaken for removing the post, so both posts are still
    // listed.
    ASSERT_EQ(ids(store->posts()), (std::vector<QString>{QStringLiteral("p1"), QStringLiteral("p2")}));
    EXPECT_EQ(store->posts()[0].commentsCount, 2);
}

// Where the post does not say, only a subscriber of a channel open to comments may send.
TEST_F(ChannelStoreTest, AThreadMaySendOnlyForASubscriberOfAChannelOpenToComments)
{
    // The post says nothing about comments, so the channel decides: the second row lacks the
    // subscription, and the third has it but comments are switched off.
    const struct {
        const char* channel;
        bool maySend;
    } rows[] = {
        {member, true},
        {R"({"id": "ch", "slug": "news"})", false},
        {R"({"id": "ch", "slug": "news", "subscribed": true, "commentsEnabled": false})", false},
    };
    for (const auto& row : rows) {
        auto store = opened(row.channel, posts(1, 1, R"(, "channel": {"id": "ch"})"));
        const std::shared_ptr<FeedCommentsStore> thread = store->openComments(store->posts()[0].id);
        EXPECT_EQ(thread->canSend(), row.maySend) << row.channel;
    }
}

// A refused reaction says what the feed says for a bad request and a missing post.
TEST_F(ChannelStoreTest, ARefusedReactionIsWordedByItsStatus)
{
    // All three answers carry the same message. 400 and 404 replace it with a fixed text, and 403
    // lets it through.
    const struct {
        int status;
        QString text;
    } rows[] = {
        {400, QStringLiteral("Сервер отклонил действие. Обновите запись и попробуйте снова.")},
        {404, QStringLiteral("Действие недоступно: запись удалена или сервер ещё не поддерживает эту функцию. Обновите запись.")},
        {403, QStringLiteral("Нельзя")},
    };
    for (const auto& row : rows) {
        auto store = opened(member, posts(1, 1));
        answer(QStringLiteral("/posts/p1/react"), row.status, R"({"message": "Нельзя"})");
        EXPECT_EQ(runTask(store->react(store->posts().front(), FeedReaction::like)), row.text) << row.status;
        EXPECT_EQ(store->error(), row.text) << row.status;
        // A failed request must release the post too, or it could not be reacted to again.
        EXPECT_TRUE(store->likesInFlight().isEmpty());
    }
}

TEST_F(ChannelStoreTest, ASuccessfulReactionClearsTheLastFailure)
{
    auto store = opened(member, posts(1, 1));
    answer(QStringLiteral("/posts/p1/react"), 404, R"({"message": "нет"})");
    runTask(store->react(store->posts().front(), FeedReaction::like));
    // Makes sure there is an error to clear, or the check after the second reaction would prove
    // nothing.
    ASSERT_TRUE(store->error());
    answer(QStringLiteral("/posts/p1/react"), 200, R"({"reactionsCount": 1, "myReaction": "like"})");
    EXPECT_EQ(runTask(store->react(store->posts().front(), FeedReaction::like)), std::nullopt);
    EXPECT_FALSE(store->error());
    EXPECT_EQ(store->posts().front().reactionsCount, 1);
}

// A reaction answered after the account changed leaves the post as it was and frees it.
TEST_F(ChannelStoreTest, AReactionAnsweredForAnotherSignInIsDropped)
{
    // Success and failure are both tried: after the sign-out neither the new count nor the error
    // text may reach the store.
    for (const int status : {200, 500}) {
        auto store = opened(member, posts(1, 1));
        answer(QStringLiteral("/posts/p1/react"), status, R"({"reactionsCount": 3, "myReaction": "like"})");
        during[QStringLiteral("/posts/p1/react")] = [this] { signOut(); };
        EXPECT_EQ(runTask(store->react(store->posts().front(), FeedReaction::like)), std::nullopt) << status;
        EXPECT_EQ(store->posts().front().reactionsCount, 0) << status;
        EXPECT_FALSE(store->posts().front().myReaction) << status;
        EXPECT_FALSE(store->error()) << status;
        EXPECT_TRUE(store->likesInFlight().isEmpty()) << status;
        // Signs in again so that the next round can load its own store.
        signIn();
    }
}

TEST_F(ChannelStoreTest, AnEndedStoreDeletesNothingAndAThreadStartsFromTheListsCopy)
{
    auto store = opened(member, posts(1, 2, R"(, "channelId": "ch", "canDeletePost": true, "_count": {"comments": 4})"));
    // The thread takes the list's copy, not the caller's stale one; a post the list lacks has none.
    Post stale = store->posts().front();
    // Makes the caller's copy differ from the list's, 0 against 4. openComments takes only the id,
    // so it has to find the post itself.
    stale.commentsCount = 0;
    auto thread = store->openComments(stale.id);
    ASSERT_TRUE(thread->originalPost());
    EXPECT_EQ(thread->originalPost()->commentsCount, 4);
    Post elsewhere;
    elsewhere.id = QStringLiteral("p9");
    EXPECT_FALSE(store->openComments(elsewhere.id)->originalPost());

    // A copy taken while the store is live; its canDeletePost flag stays true after the store is
    // ended.
    const Post post = store->posts().front();
    EXPECT_TRUE(store->canDeletePost(post));
    store->invalidate();
    // The post still allows deletion, so the refusal comes from the ended store alone. deletePost
    // applies the same check, sets the usual refusal text and sends nothing.
    EXPECT_FALSE(store->canDeletePost(post));
    const std::size_t before = sent.size();
    EXPECT_FALSE(runTask(store->deletePost(post)));
    EXPECT_EQ(store->error(), ChannelStore::deleteRefusedText);
    EXPECT_EQ(sent.size(), before);
}
