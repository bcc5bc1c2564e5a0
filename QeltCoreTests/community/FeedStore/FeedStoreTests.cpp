/*
 * Drives FeedStore with scripted HTTP answers and with socket events pushed straight into a real
 * SocketEventRouter. It covers paging, reactions, deletions, publishing, live counters and
 * reconnection, mostly by letting something else happen while a request is out. The `during` hooks
 * stage those races, and sentTo() shows whether a request was made at all. Comment events have to
 * reach both the feed's counters and the open thread handed out by commentsStore().
 */
#include "FeedApi/FeedFixture.h"

#include "Feed/FeedForwardItem.h"
#include "FeedStore/FeedCommentsStore.h"
#include "FeedStore/FeedStore.h"
#include "FeedStore/PostComposerStore.h"
#include "SocketRouting/SocketEventRouter.h"

using namespace qelt;
using namespace qelt::test;

namespace {

// Delivers nothing by itself; the fixture's emit() calls the router directly, so a test decides
// when an event arrives.
class SilentSource final : public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

// clear() takes the user away without a sign-out, so tests can check what the store allows when
// nobody is known.
class FixedUser final : public CurrentUserSource {
public:
    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override { m_user = user; }
    void clear() { m_user.reset(); }

private:
    std::optional<User> m_user;
};

// A page of posts p<first>..p<first+count-1>, newest first, a minute apart.
QByteArray page(int first, int count, const char* extra = "")
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        // p0 gets minute 1,000,000 and p19 minute 999,981. A negative `first` gives newer posts:
        // p-2 is at 1,000,002.
        const qint64 minute = qint64(1'000'000) - (first + i);
        // `extra` lands inside each object after createdAt, so it has to start with its own comma.
        out += (i ? "," : "") + QByteArray(R"({"id": "p)") + QByteArray::number(first + i)
            + R"(", "createdAt": ")" + ISODate::string(Date::fromMilliseconds(minute * 60'000)).toUtf8() + "\"" + extra
            + "}";
    }
    return out + "]";
}

class FeedStoreTest : public FeedTest {
protected:
    void SetUp() override
    {
        FeedTest::SetUp();
        User me;
        me.id = QStringLiteral("me");
        users.setUser(me);
        router = std::make_unique<SocketEventRouter>(source);
        // Built last, since it is given the api, the router and the user set above. TearDown goes
        // the other way, so the store is gone before what it refers to.
        store = std::make_unique<FeedStore>(std::nullopt, *api, *router, users);
    }
    void TearDown() override
    {
        store.reset();
        router.reset();
        FeedTest::TearDown();
    }
    // This name compiles only with Qt's `emit` macro switched off (QT_NO_KEYWORDS). The handlers
    // for comments, posts and reactions act within the call, while a reconnection needs
    // processEvents() afterwards.
    void emit(const char* name, const char* data)
    {
        router->route(SocketEvent{QString::fromLatin1(name), json(data), std::nullopt});
    }
    std::vector<QString> ids() const
    {
        std::vector<QString> out;
        for (const Post& p : store->posts())
            out.push_back(p.id);
        return out;
    }
    // The reference points into the store's list, so it holds only until that list changes. A
    // missing id marks the test failed and yields an empty static post, which lets the test go on
    // without a dangling reference.
    const Post& post(const char* id) const
    {
        for (const Post& p : store->posts())
            if (p.id == QLatin1String(id))
                return p;
        static const Post none;
        ADD_FAILURE() << id;
        return none;
    }
    int sentTo(const QString& path) const
    {
        return int(std::count_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.path == path; }));
    }

    SilentSource source;
    FixedUser users;
    std::unique_ptr<SocketEventRouter> router;
    std::unique_ptr<FeedStore> store;
};

} // namespace

TEST_F(FeedStoreTest, LoadsPagesAndKeepsAShownListOnFailure)
{
    // Twenty posts make a full page, so more may follow; a shorter page marks the end.
    answer(QStringLiteral("/feed"), 200, page(0, 20));
    answer(QStringLiteral("/families/mine"), 200,
           R"([{"status": "approved", "role": "moderator", "family": {"id": "f1"}}])");
    runTask(store->load());
    EXPECT_EQ(store->posts().size(), 20u);
    EXPECT_FALSE(store->reachedEnd());
    EXPECT_TRUE(store->moderatorOf().contains("f1"));

    answer(QStringLiteral("/feed"), 200, page(10, 15)); // ten already shown, five new, a short page
    runTask(store->loadMore());
    EXPECT_EQ(store->posts().size(), 25u);
    EXPECT_TRUE(store->reachedEnd());
    // The next page is asked for by the time of the last shown post, p19.
    EXPECT_EQ(sent.back().query.value("before"), ISODate::string(Date::fromMilliseconds(qint64(1'000'000 - 19) * 60'000)));
    // The end is reached, so no third request goes out.
    runTask(store->loadMore());
    EXPECT_EQ(sentTo(QStringLiteral("/feed")), 2);

    // A failed reload leaves the 25 posts on screen; refresh() hands the error text to its caller.
    answer(QStringLiteral("/feed"), 500, R"({"message": "Сбой"})");
    runTask(store->load());
    EXPECT_EQ(store->posts().size(), 25u);
    EXPECT_EQ(runTask(store->refresh()), "Ошибка: Сбой");

    // A remembered page shows at once on a new store, and start does nothing twice.
    FeedStore second(std::nullopt, *api, *router, users);
    answer(QStringLiteral("/feed"), 200, page(0, 19));
    second.start();
    second.start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(second.reachedEnd());
}

TEST_F(FeedStoreTest, AnswersOfAnEarlierLoadOrSignInAreDropped)
{
    answer(QStringLiteral("/feed"), 200, page(0, 20));
    runTask(store->load());
    answer(QStringLiteral("/feed"), 200, page(100, 20));
    // The list is emptied while the next page is on its way. That page belongs to the old list and
    // must not fill the new one, and the loading flag has to come down all the same.
    during[QStringLiteral("/feed")] = [&] { store->reset(); };
    runTask(store->loadMore());
    EXPECT_TRUE(store->posts().empty());
    EXPECT_FALSE(store->isLoadingMore());

    answer(QStringLiteral("/feed"), 200, page(0, 3));
    runTask(store->load());
    answer(QStringLiteral("/posts/p0"), 200, R"({"ok": true})");
    // The same user is signed in again when the answer comes, yet the answer belongs to the
    // earlier sign-in: p0 stays and no error is reported.
    during[QStringLiteral("/posts/p0")] = [&] {
        signOut();
        signIn();
    };
    EXPECT_EQ(runTask(store->deletePost(post("p0"))), std::nullopt);
    EXPECT_EQ(ids(), (std::vector<QString>{"p0", "p1", "p2"}));
}

// Each reload's page was read before the action reached the server.
TEST_F(FeedStoreTest, AnActionAnsweredAfterAReloadStillCounts)
{
    // The hook outlives this helper's call, so it may use the fixture's store but not `path`,
    // which is gone by then.
    const auto reloadDuring = [&](const QString& path) { during[path] = [&] { runTask(store->refresh()); }; };
    answer(QStringLiteral("/feed"), 200, page(0, 3));
    answer(QStringLiteral("/families/mine"), 200,
           R"([{"status": "approved", "role": "moderator", "family": {"id": "f1"}}])");
    reloadDuring(QStringLiteral("/families/mine"));
    runTask(store->load());
    EXPECT_TRUE(store->moderatorOf().contains("f1"));

    // The reloaded page carries no reaction for p0, so "like" can only come from this answer,
    // applied on top of the reload.
    answer(QStringLiteral("/posts/p0/react"), 200, R"({"count": 1, "reactionGroups": [], "myReaction": "like"})");
    reloadDuring(QStringLiteral("/posts/p0/react"));
    EXPECT_EQ(runTask(store->react(post("p0"), FeedReaction::like)), std::nullopt);
    EXPECT_EQ(post("p0").myReaction, "like");
    EXPECT_TRUE(store->likesInFlight().isEmpty());

    answer(QStringLiteral("/posts/p1/react"), 404, "{}");
    reloadDuring(QStringLiteral("/posts/p1/react"));
    EXPECT_EQ(runTask(store->react(post("p1"), FeedReaction::like)), FeedInteractionFailure::notFoundText);

    // The reload brings p2 back into the list; the deletion's answer still has to remove it.
    answer(QStringLiteral("/posts/p2"), 200, R"({"ok": true})");
    reloadDuring(QStringLiteral("/posts/p2"));
    EXPECT_EQ(runTask(store->deletePost(post("p2"))), std::nullopt);
    EXPECT_EQ(ids(), (std::vector<QString>{"p0", "p1"}));
    // One load and one refresh from each of the four hooks.
    EXPECT_EQ(sentTo(QStringLiteral("/feed")), 5);

    // A sign-out still drops it.
    const std::optional<QString> shown = post("p0").myReaction;
    answer(QStringLiteral("/posts/p0/react"), 200, R"({"count": 2, "reactionGroups": [], "myReaction": "fire"})");
    during[QStringLiteral("/posts/p0/react")] = [&] {
        signOut();
        signIn();
    };
    // After the new sign-in the answer "fire" is dropped, so p0 keeps the reaction it had, but its
    // in-flight mark is cleared.
    EXPECT_EQ(runTask(store->react(post("p0"), FeedReaction::fire)), std::nullopt);
    EXPECT_EQ(post("p0").myReaction, shown);
    EXPECT_TRUE(store->likesInFlight().isEmpty());
}

TEST_F(FeedStoreTest, ReactionsWaitForTheServerAndWithdrawTheSameKind)
{
    answer(QStringLiteral("/feed"), 200, page(0, 2, R"(, "myReaction": "love")"));
    runTask(store->load());
    answer(QStringLiteral("/posts/p0/react"), 200, R"({"count": 0, "reactionGroups": [], "myReaction": null})");
    // While the first reaction is out, p0 is marked in flight and still shows "love". The nested
    // react() returns without an error and without a request, which the count of 1 below confirms.
    during[QStringLiteral("/posts/p0/react")] = [&] {
        EXPECT_TRUE(store->likesInFlight().contains("p0"));
        EXPECT_EQ(post("p0").myReaction, "love"); // nothing shown before the answer
        EXPECT_EQ(runTask(store->react(post("p0"), FeedReaction::fire)), std::nullopt); // a second one sends nothing
    };
    EXPECT_EQ(runTask(store->react(post("p0"), FeedReaction::love)), std::nullopt);
    EXPECT_EQ(sent.back().method, HTTPMethod::Delete);
    EXPECT_EQ(sentTo(QStringLiteral("/posts/p0/react")), 1);
    EXPECT_EQ(post("p0").myReaction, std::nullopt);
    EXPECT_TRUE(store->likesInFlight().isEmpty());

    answer(QStringLiteral("/posts/p1/react"), 404, "{}");
    EXPECT_EQ(runTask(store->react(post("p1"), FeedReaction::like)), FeedInteractionFailure::notFoundText);
    // A failed reaction leaves the shown one as it was.
    EXPECT_EQ(post("p1").myReaction, "love");

    // With no user nothing is sent, so the path stays at the one request made above.
    users.clear();
    EXPECT_EQ(runTask(store->react(post("p1"), FeedReaction::like)), std::nullopt);
    EXPECT_EQ(sentTo(QStringLiteral("/posts/p1/react")), 1);
}

TEST_F(FeedStoreTest, DeletionRights)
{
    // Each post adds one condition to the one before. Being the author is enough outside a
    // channel; inside one the post must grant the right with canDeletePost; a family post needs a
    // moderator of that family.
    Post own;
    own.author.id = QStringLiteral("me");
    Post channel = own;
    channel.channelId = QStringLiteral("c1");
    Post granted = channel;
    granted.canDeletePost = true;
    Post family;
    family.familyId = QStringLiteral("f1");
    EXPECT_TRUE(store->canDelete(own));
    EXPECT_FALSE(store->canDelete(channel));
    EXPECT_TRUE(store->canDelete(granted));
    EXPECT_FALSE(store->canDelete(family)); // not a moderator of f1
    users.clear();
    // Even a granted right needs a known user.
    EXPECT_FALSE(store->canDelete(granted));
}

TEST_F(FeedStoreTest, PublishedPostsGoFirstOnlyInTheirFeed)
{
    answer(QStringLiteral("/feed"), 200, page(0, 2, R"(, "myReaction": "like")"));
    runTask(store->load());
    // p1 is already shown, so it is updated in place: it keeps its position, and "like" survives
    // although the event does not mention it. An unknown post goes to the top instead.
    emit("post:new", R"({"id": "p1", "text": "правка"})");
    EXPECT_EQ(ids(), (std::vector<QString>{"p0", "p1"}));
    EXPECT_EQ(post("p1").text, "правка");
    EXPECT_EQ(post("p1").myReaction, "like");
    emit("post:new", R"({"id": "new"})");
    EXPECT_EQ(ids().front(), "new");

    FeedStore family(QStringLiteral("f1"), *api, *router, users);
    answer(QStringLiteral("/feed"), 200, "[]");
    runTask(family.load());
    // This feed belongs to f1, so a post of another family and a post without a family are both
    // turned away.
    family.didPublish(Post::fromJSON(json(R"({"id": "x", "familyId": "f2"})"), Date{}).value());
    family.didPublish(Post::fromJSON(json(R"({"id": "y"})"), Date{}).value());
    EXPECT_TRUE(family.posts().empty());

    answer(QStringLiteral("/posts"), 201, R"({"id": "z", "familyId": "f1"})");
    std::unique_ptr<PostComposerStore> composer = family.makeComposer();
    composer->setText(QStringLiteral("\n Привет \n"));
    EXPECT_EQ(runTask(composer->submit()), PostSubmitResult{PostSubmitResult::Published{}});
    // The composer made by the family feed fills in the visibility and the family id, and sends
    // the text trimmed.
    EXPECT_EQ(sent.back().body, json(R"({"text": "Привет", "visibility": "family", "familyId": "f1"})"));
    // The published post joins the feed without a reload, and a second submit() is ignored.
    EXPECT_EQ(family.posts().size(), 1u);
    EXPECT_EQ(runTask(composer->submit()), PostSubmitResult{PostSubmitResult::Ignored{}});
}

TEST_F(FeedStoreTest, LiveCommentsAreCountedOnceAndFollowTheOpenThread)
{
    answer(QStringLiteral("/feed"), 200, page(0, 2));
    runTask(store->load());
    emit("comment:new", R"({"postId": "p0", "comment": {"id": "c1"}})");
    // The same id twice counts once.
    emit("comment:new", R"({"postId": "p0", "comment": {"id": "c1"}})");
    EXPECT_EQ(post("p0").commentsCount, 1);
    // Without a comment id a repeat cannot be recognised, so both events count: 1 + 2 = 3.
    emit("comment:new", R"({"postId": "p0"})");
    emit("comment:new", R"({"postId": "p0"})");
    EXPECT_EQ(post("p0").commentsCount, 3);
    // No thread is open for p0, and its count stays at 3; for p1 below, with its thread open, a
    // deletion takes the count from 1 back to 0.
    emit("comment:deleted", R"({"postId": "p0", "commentId": "c1"})");
    EXPECT_EQ(post("p0").commentsCount, 3);

    std::shared_ptr<FeedCommentsStore> thread = store->commentsStore(post("p1"));
    emit("comment:new", R"({"postId": "p1", "comment": {"id": "c7", "text": "живой"}})");
    emit("comment:new", R"({"postId": "p1", "comment": {"id": "c7", "text": "живой"}})");
    EXPECT_EQ(thread->comments().size(), 1u);
    EXPECT_EQ(post("p1").commentsCount, 1);
    emit("comment:reaction", R"({"postId": "p1", "commentId": "c7", "count": 2})");
    EXPECT_EQ(thread->comments()[0].reactionsCount, 2);
    emit("comment:deleted", R"({"postId": "p1", "commentId": "c7"})");
    EXPECT_TRUE(thread->comments().empty());
    EXPECT_EQ(post("p1").commentsCount, 0);

    // A reaction event updates both the feed's post and the open thread's copy. One without a
    // count changes nothing, so the 5 stays.
    emit("post:reaction", R"({"postId": "p1", "count": 5})");
    EXPECT_EQ(post("p1").reactionsCount, 5);
    EXPECT_TRUE(post("p1").reactionGroups.empty());
    EXPECT_EQ(thread->originalPost()->reactionsCount, 5);
    emit("post:reaction", R"({"postId": "p1"})");
    EXPECT_EQ(post("p1").reactionsCount, 5);

    // A notification of type "comment" raises the count from 3 to 4; "status_comment" also names
    // p0 but is not about a feed post's comments, so it leaves the 4 alone.
    emit("notification", R"({"type": "comment", "postId": "p0"})");
    EXPECT_EQ(post("p0").commentsCount, 4);
    emit("notification", R"({"type": "status_comment", "postId": "p0"})");
    EXPECT_EQ(post("p0").commentsCount, 4);

    // The deletion has to reach three places: the list, the open thread, which becomes denied, and
    // the api's record of locally deleted posts.
    emit("post:deleted", R"({"postId": "p1"})");
    EXPECT_EQ(ids(), (std::vector<QString>{"p0"}));
    EXPECT_TRUE(thread->isAccessDenied());
    EXPECT_TRUE(api->locallyDeletedPosts(cache->scope()).contains("p1"));
}

TEST_F(FeedStoreTest, AReconnectionMergesTheFirstPageOnce)
{
    answer(QStringLiteral("/feed"), 200, page(0, 20));
    runTask(store->load());
    answer(QStringLiteral("/feed"), 200, page(20, 20));
    runTask(store->loadMore());
    ASSERT_EQ(store->posts().size(), 40u);

    // Two new posts on top: the page ends at p17, so the older p18..p39 stay behind it.
    answer(QStringLiteral("/feed"), 200, page(-2, 20));
    const int before = sentTo(QStringLiteral("/feed"));
    // A second connection while the first one's page is on its way starts nothing.
    during[QStringLiteral("/feed")] = [&] { emit("socket:connected", "{}"); };
    emit("socket:connected", "{}");
    QCoreApplication::processEvents();
    EXPECT_EQ(sentTo(QStringLiteral("/feed")), before + 1);
    // 40 posts were shown and p-2 and p-1 are new; p0 to p17 are in both and count once.
    EXPECT_EQ(store->posts().size(), 42u);
    EXPECT_EQ(ids().front(), "p-2");

    // Nineteen posts are a short page and therefore the whole feed, so it replaces the 42 posts
    // instead of being merged on top of them.
    answer(QStringLiteral("/feed"), 200, page(0, 19));
    emit("socket:connected", "{}");
    QCoreApplication::processEvents();
    EXPECT_EQ(store->posts().size(), 19u);
    EXPECT_TRUE(store->reachedEnd());
}
