/*
 * Runs the feed client against scripted answers and then checks three things: the requests it
 * sent, what the disk cache holds and how a post's version moved. The cached pages, the list of
 * posts deleted here and the revision registry all belong to a cache scope, so many tests sign out
 * and in again to see what survives. An answer set for a path stays until it is replaced, while
 * `beforeAnswer` fires once and is set again before each call that needs it. Refusals come in two
 * kinds: a cancellation when the state changed during the request, and an APIError when the answer
 * itself is no good.
 */
#include "FeedApi/FeedFixture.h"

#include "Api/APIPath.h"

using namespace qelt;
using namespace qelt::test;

namespace {
class FeedAPITest : public FeedTest {};
} // namespace

TEST_F(FeedAPITest, FirstPagesAreRememberedWithoutPostsDeletedHereAndLaterPagesAreNot)
{
    // The numeric id 3 is read as the string "3". "p2" is forgotten before the fetch, so it is
    // dropped both from the result and from the remembered page.
    answer(QStringLiteral("/feed"), 200, R"([{"id": "p1"}, {"id": "p2"}, {"id": 3}])");
    api->forgetPost(QStringLiteral("p2"), cache->scope());
    EXPECT_EQ(ids(runTask(api->feed(QStringLiteral("f1"), std::nullopt))), (std::vector<QString>{"p1", "3"}));
    EXPECT_EQ(sent.back().query, (QMap<QString, QString>{{"familyId", "f1"}}));
    EXPECT_EQ(ids(api->savedFeed(QStringLiteral("f1"))), (std::vector<QString>{"p1", "3"}));
    // Each family's page is remembered apart: fetching the one for "f1" leaves the page of all
    // families empty.
    EXPECT_EQ(api->savedFeed(std::nullopt), std::nullopt);

    // 1714558830123 ms is 10:20:30.123 UTC on 1 May 2024; the query must keep the milliseconds.
    const Date before = Date::fromMilliseconds(1'714'558'830'123);
    EXPECT_EQ(ids(runTask(api->feed(std::nullopt, before))), (std::vector<QString>{"p1", "3"}));
    EXPECT_EQ(sent.back().query.value("before"), "2024-05-01T10:20:30.123Z");
    EXPECT_EQ(api->savedFeed(std::nullopt), std::nullopt);
    // A later page is not registered as a feed either, so the registry doesn't grow with every
    // page scrolled.
    EXPECT_FALSE(api->revisions().feeds(*client, cache->scope()).contains(
        QStringLiteral("/feed?before=2024-05-01T10:20:30.123Z")));

    answer(QStringLiteral("/feed"), 200, "[]");
    EXPECT_TRUE(runTask(api->feed(std::nullopt, std::nullopt)).empty());
    // An empty feed is remembered as an empty list, which differs from nullopt, where nothing is
    // remembered.
    EXPECT_EQ(api->savedFeed(std::nullopt), std::vector<Post>{});

    // An object where a list is expected fails with status 500, although the HTTP status was 200.
    answer(QStringLiteral("/feed"), 200, R"({"posts": []})");
    EXPECT_EQ(apiErrorOf(failureOf(api->feed(std::nullopt, std::nullopt)))->status(), 500);
}

TEST_F(FeedAPITest, AnswersThatCrossASignOutAreRefusedAndStoreNothing)
{
    answer(QStringLiteral("/feed"), 200, R"([{"id": "p1"}])");
    beforeAnswer = [this] { signOut(); };
    EXPECT_TRUE(isCancellation(failureOf(api->feed(std::nullopt, std::nullopt))));
    // The same user signs in again before the check. While signed out, an empty read would prove
    // nothing about what was stored.
    signIn();
    EXPECT_EQ(api->savedFeed(std::nullopt), std::nullopt);

    answer(QStringLiteral("/posts/p1"), 200, R"({"id": "p1"})");
    beforeAnswer = [this] { signOut(); };
    EXPECT_TRUE(isCancellation(failureOf(api->post(QStringLiteral("p1")))));
    signIn();
    EXPECT_EQ(api->savedPost(QStringLiteral("p1")), std::nullopt);

    // The deletion itself went through: it succeeds, and nothing local changes.
    answer(QStringLiteral("/feed"), 200, R"([{"id": "p1"}])");
    // Remembers a page holding "p1" first, so the deletion below would have something local to
    // change.
    runTask(api->feed(std::nullopt, std::nullopt));
    answer(QStringLiteral("/posts/p1"), 200, R"({"ok": true})");
    beforeAnswer = [this] { signOut(); };
    EXPECT_EQ(failureOf(api->deletePost(QStringLiteral("p1"))), nullptr);
    signIn();
    EXPECT_TRUE(api->locallyDeletedPosts(cache->scope()).isEmpty());

    // After a sign-out nothing is forgotten, remembered or invalidated.
    const JSONDiskCache::Scope old = cache->scope();
    signOut();
    api->forgetPost(QStringLiteral("p1"), old);
    EXPECT_FALSE(api->rememberPost(QStringLiteral("p1"), json(R"({"id": "p1"})"), old, std::nullopt));
    signIn();
    EXPECT_TRUE(api->locallyDeletedPosts(cache->scope()).isEmpty());
}

TEST_F(FeedAPITest, ForgettingAPostCleansEveryRememberedPageOnce)
{
    const JSONDiskCache::Scope scope = cache->scope();
    // The page of all families is cleaned even though nothing registered its key.
    cache->write(QStringLiteral("/feed"), json(R"([{"id": 42}, {"id": 42.5}, {"text": "no id"}, 7, {"id": "p"}])"), scope);
    // Asking for a page registers its key even when the answer is empty, and that is how
    // forgetPost() finds the page written next.
    api->savedFeed(QStringLiteral("f9")); // registered before anything is remembered
    cache->write(QStringLiteral("/feed?familyId=f9"), json(R"([{"id": "42"}, {"id": "q"}])"), scope);
    // Not a list, though its key gets registered: cleaning must leave such a value exactly as it
    // is.
    cache->write(QStringLiteral("/feed?familyId=f8"), json(R"({"id": "42"})"), scope);
    api->revisions().registerFeed(QStringLiteral("/feed?familyId=f8"), *client, scope);
    api->rememberPost(QStringLiteral("42"), json(R"({"id": "42"})"), scope, std::nullopt);

    api->forgetPost(QStringLiteral("42"), scope);
    // Reading skips the entries that are no posts, the one without an id and the bare 7. The
    // stored page keeps them, as the next check shows; only the numeric 42, equal to "42" as an
    // id, is gone.
    EXPECT_EQ(ids(api->savedFeed(std::nullopt)), (std::vector<QString>{"42.5", "p"}));
    EXPECT_EQ(cache->read(QStringLiteral("/feed"), scope),
              json(R"([{"id": 42.5}, {"text": "no id"}, 7, {"id": "p"}])"));
    EXPECT_EQ(cache->read(QStringLiteral("/feed?familyId=f9"), scope), json(R"([{"id": "q"}])"));
    EXPECT_EQ(cache->read(QStringLiteral("/feed?familyId=f8"), scope), json(R"({"id": "42"})"));
    EXPECT_EQ(api->savedPost(QStringLiteral("42")), std::nullopt);
    // The version reads 2 here and 4 once the post has been forgotten again, so a repeated call
    // moves it even with nothing left to remove. The exact numbers hold because each test has a
    // user of its own.
    EXPECT_EQ(api->revisions().version(QStringLiteral("42"), *client, scope), 2u);

    api->forgetPost(QStringLiteral("42.5"), scope);
    api->forgetPost(QStringLiteral("42"), scope);
    // Newest first and without duplicates: forgetting "42.5" puts it before "42", and forgetting
    // "42" again moves that to the front.
    EXPECT_EQ(cache->read(FeedAPI::deletedPostsKey, scope), json(R"(["42", "42.5"])"));
    EXPECT_EQ(api->revisions().version(QStringLiteral("42"), *client, scope), 4u);
    EXPECT_EQ(ids(api->savedFeed(std::nullopt)), (std::vector<QString>{"p"}));

    // The file's ids read leniently, and stay across a new sign-in of the same user.
    cache->write(FeedAPI::deletedPostsKey, json(R"([true, 7, 1.0, "", null, {"id": 1}])"), scope);
    // The write should be finished before the sign-out, and the new sign-in's load is waited for
    // below; otherwise the read could come too early.
    cache->drain();
    signOut();
    signIn();
    cache->whenLoaded().waitForFinished();
    // true, 7 and 1.0 become "true", "7" and "1"; the empty string, null and the object are
    // dropped.
    EXPECT_EQ(api->locallyDeletedPosts(cache->scope()), (QSet<QString>{"true", "7", "1"}));
}

TEST_F(FeedAPITest, TheDeletedListKeepsEveryIdItEverHeld)
{
    // Ids no remembered page holds any more still stay: a later answer may bring them back.
    const JSONDiskCache::Scope scope = cache->scope();
    JSONArray held;
    // Pads the number to four digits, so 7 gives "old-0007" and the last one is "old-4999".
    for (int i = 0; i < 5000; ++i)
        held.push_back(JSONValue(QStringLiteral("old-%1").arg(i, 4, 10, QLatin1Char('0'))));
    cache->write(FeedAPI::deletedPostsKey, JSONValue(std::move(held)), scope);

    api->forgetPost(QStringLiteral("new"), scope);
    const std::optional<JSONValue> stored = cache->read(FeedAPI::deletedPostsKey, scope);
    ASSERT_TRUE(stored && stored->array());
    // 5000 old ids and the new one: nothing is cut off at the end. The new id goes to the front
    // and the old ones keep their order.
    ASSERT_EQ(stored->array()->size(), 5001u);
    EXPECT_EQ(stored->array()->front(), JSONValue(QStringLiteral("new")));
    EXPECT_EQ(stored->array()->back(), JSONValue(QStringLiteral("old-4999")));
    EXPECT_EQ(api->locallyDeletedPosts(scope).size(), 5001);
}

TEST_F(FeedAPITest, SinglePostsAreRememberedUnlessInvalidatedOrGone)
{
    answer(QStringLiteral("/posts/p1"), 200, R"({"id": "p1", "text": "x"})");
    EXPECT_EQ(runTask(api->post(QStringLiteral("p1"))).text, "x");
    EXPECT_EQ(api->savedPost(QStringLiteral("p1"))->text, "x");

    // An invalidation while the request runs: refused, and the invalidation stands.
    answer(QStringLiteral("/posts/p1"), 200, R"({"id": "p1", "text": "stale"})");
    // The copy remembered by the first fetch goes too, so savedPost() finds neither the old text
    // nor the stale answer.
    beforeAnswer = [this] { api->invalidateDiscussion(QStringLiteral("p1")); };
    EXPECT_TRUE(isCancellation(failureOf(api->post(QStringLiteral("p1")))));
    EXPECT_EQ(api->savedPost(QStringLiteral("p1")), std::nullopt);

    // An answer for a post other than the one asked for counts as a bad answer.
    answer(QStringLiteral("/posts/p1"), 200, R"({"id": "other"})");
    EXPECT_EQ(apiErrorOf(failureOf(api->post(QStringLiteral("p1"))))->status(), 500);

    // The entry without an id is skipped, so one of the two comments is left, both in the result
    // and in the cache.
    answer(QStringLiteral("/posts/p1/comments"), 200, R"([{"id": "c1"}, {"nope": 1}])");
    EXPECT_EQ(runTask(api->comments(QStringLiteral("p1"))).size(), 1u);
    EXPECT_EQ(api->savedComments(QStringLiteral("p1"))->size(), 1u);
    // A 404 means the discussion is gone: its remembered comments are removed, and the server's
    // own message reaches the user.
    answer(QStringLiteral("/posts/p1/comments"), 404, R"({"message": "Пост удалён"})");
    const auto gone = apiErrorOf(failureOf(api->comments(QStringLiteral("p1"))));
    EXPECT_EQ(gone->userMessage(), "Пост удалён");
    EXPECT_EQ(api->savedComments(QStringLiteral("p1")), std::nullopt);

    // A post deleted here is refused even when the server still answers with it, so a late answer
    // can't bring it back.
    api->forgetPost(QStringLiteral("p1"), cache->scope());
    answer(QStringLiteral("/posts/p1"), 200, R"({"id": "p1"})");
    EXPECT_TRUE(isCancellation(failureOf(api->fetchPost(QStringLiteral("p1"), std::nullopt))));
}

TEST_F(FeedAPITest, IdsReachPathsAsOneSegment)
{
    // Slashes inside an id become %2F. Left as they are, they would make this DELETE address a
    // chat message instead of a post.
    answer(QStringLiteral("/posts/..%2Fchats%2Fc1%2Fmessages%2Fm1"), 200, R"({"ok": true})");
    EXPECT_EQ(failureOf(api->deletePost(QStringLiteral("../chats/c1/messages/m1"))), nullptr);
    EXPECT_EQ(sent.back().method, HTTPMethod::Delete);
    EXPECT_EQ(sent.back().path, "/posts/..%2Fchats%2Fc1%2Fmessages%2Fm1");
    // An unescaped "?" would end the path and start a query.
    EXPECT_EQ(FeedAPI::commentsPath(QStringLiteral("1?x")), "/posts/1%3Fx/comments");
    const std::size_t before = sent.size();
    // Percent-encoding can't help these ids: an empty one leaves no segment, and dot segments are
    // resolved away in URLs. They fail before anything is sent.
    for (const char* id : {"", ".", ".."}) {
        EXPECT_NE(failureOf(api->deletePost(QString::fromLatin1(id))), nullptr) << id;
        EXPECT_EQ(api->savedPost(QString::fromLatin1(id)), std::nullopt);
    }
    EXPECT_EQ(sent.size(), before);
}

TEST_F(FeedAPITest, ReactionsReadTheSummaryOrTheItemAgain)
{
    answer(QStringLiteral("/posts/p1/react"), 200, R"({"count": 3, "reactionGroups": [{"type": "fire", "count": 3}]})");
    FeedReactionSummary summary = runTask(api->reactPost(QStringLiteral("p1"), FeedReaction::fire));
    EXPECT_EQ(sent.back().body, json(R"({"type": "fire"})"));
    EXPECT_EQ(summary.count, 3);
    // The answer doesn't name the user's own reaction, so it is taken from the request.
    EXPECT_EQ(summary.myReaction, "fire");

    // This answer has no count, so the client reads the post again. The DELETE is therefore the
    // last but one request, and the post's count of -2 is raised to 0.
    answer(QStringLiteral("/posts/p1/react"), 200, R"({"ok": true})");
    answer(QStringLiteral("/posts/p1"), 200,
           R"({"id": "p1", "_count": {"reactions": -2}, "reactionGroups": [{"type": "like", "count": 1}]})");
    summary = runTask(api->reactPost(QStringLiteral("p1"), std::nullopt));
    EXPECT_EQ(sent[sent.size() - 2].method, HTTPMethod::Delete);
    EXPECT_EQ(summary.count, 0);
    EXPECT_EQ(summary.groups->size(), 1u);
    EXPECT_EQ(summary.myReaction, std::nullopt);

    answer(QStringLiteral("/posts/p1/comments/c1/react"), 200, R"({"ok": true})");
    // For a comment the whole list is read again. "c1" is in it but marked deleted, which ends in
    // a 404 with the client's own text.
    answer(QStringLiteral("/posts/p1/comments"), 200, R"([{"id": "c1", "isDeleted": true}])");
    const auto missing = apiErrorOf(failureOf(api->reactComment(QStringLiteral("p1"), QStringLiteral("c1"),
                                                                FeedReaction::like)));
    EXPECT_EQ(missing->status(), 404);
    EXPECT_EQ(missing->userMessage(), "Комментарий недоступен");

    // A count sent as a string is read as a number, and a missing one gives 0. The reaction's name
    // is passed on without being checked against the known ones.
    answer(QStringLiteral("/posts/p1/react"), 200, R"({"count": "7"})");
    EXPECT_EQ(runTask(api->react(QStringLiteral("p1"), QStringLiteral("anything"))), 7);
    answer(QStringLiteral("/posts/p1/react"), 200, R"({})");
    EXPECT_EQ(runTask(api->unreact(QStringLiteral("p1"))), 0);
}

TEST_F(FeedAPITest, CreatedPostsAndCommentsSendOnlyTheKeysGiven)
{
    answer(QStringLiteral("/posts"), 201, R"({"id": "n1", "text": "hi"})");
    EXPECT_EQ(runTask(api->createPost(QStringLiteral("hi"), std::nullopt)).id, "n1");
    // Whole objects are compared, so an extra key such as a null `familyId` would fail here. The
    // visibility follows from whether a family is given.
    EXPECT_EQ(sent.back().body, json(R"({"text": "hi", "visibility": "public"})"));
    runTask(api->createPost(QStringLiteral("hi"), QStringLiteral("f1")));
    EXPECT_EQ(sent.back().body, json(R"({"text": "hi", "visibility": "family", "familyId": "f1"})"));

    answer(QStringLiteral("/posts/p1/comments"), 201, R"({"id": "c9", "text": "ok"})");
    runTask(api->addComment(QStringLiteral("p1"), QStringLiteral("ok"), std::nullopt));
    EXPECT_EQ(sent.back().body, json(R"({"text": "ok"})"));
    runTask(api->addComment(QStringLiteral("p1"), QStringLiteral("ok"), QStringLiteral("c1")));
    EXPECT_EQ(sent.back().body, json(R"({"text": "ok", "parentId": "c1"})"));
    // Without an id the new comment can't be used, so even a 201 ends as an error.
    answer(QStringLiteral("/posts/p1/comments"), 201, R"({"text": "no id"})");
    EXPECT_EQ(apiErrorOf(failureOf(api->addComment(QStringLiteral("p1"), QStringLiteral("x"), std::nullopt)))
                  ->status(),
              500);

    answer(QStringLiteral("/families/mine"), 200, R"([{"status": "approved", "family": {"id": "f1", "name": "П"}}])");
    EXPECT_EQ(runTask(api->myFamilies()).size(), 1u);
}

TEST(FeedAPIRules, DiscussionIsGoneOnlyFor401And403And404)
{
    struct Case {
        std::exception_ptr failure;
        bool gone;
    };
    // Only the server's word that access or the discussion is missing counts. A lost connection, a
    // cancellation or no failure at all says nothing about the discussion, and 410 is deliberately
    // on the false side of the table.
    const Case cases[] = {
        {std::make_exception_ptr(APIError::http(401, {})), true},
        {std::make_exception_ptr(APIError::http(403, {})), true},
        {std::make_exception_ptr(APIError::http(404, {})), true},
        {std::make_exception_ptr(APIError::http(410, {})), false},
        {std::make_exception_ptr(APIError::http(500, {})), false},
        {std::make_exception_ptr(APIError::transport(-1, QStringLiteral("x"))), false},
        {std::make_exception_ptr(CancellationError()), false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedAPI::isDiscussionGone(c.failure), c.gone);
}
