/*
 * The tests run StatusCommentsStore, the comment thread of one status, over its two routes: the
 * classic one through StatusesAPI, and the story one, which also takes a StoriesAPI114 and a
 * session. Sends and removals report the new comment count through a callback, which the fixture
 * records in counts. The last test opens a thread from StatusesStore instead and follows the count
 * into the store's own item.
 */
#include "StatusesStore/StatusesFixture.h"

using namespace qelt;
using namespace qelt::test;

namespace {

using Send = StatusCommentSendResult;

class StatusCommentsStoreTest : public StatusesTest {
protected:
    // The count goes into the local item and not to the server. A test that wants the thread to
    // hold that many comments has to call addComments() as well.
    StatusItem seededStatus(qint64 comments = 0)
    {
        seedClassic(QJsonArray{classic("s1", "u2")});
        StatusItem item = status("s1", "u2");
        item.comments = comments;
        return item;
    }
    // Posts straight through the API, past the thread under test, so counts stays untouched. Each
    // post is finished before the next begins, which keeps them in order.
    void addComments(int count)
    {
        for (int i = 0; i < count; ++i)
            runTask(StatusesAPI(*client).addComment("s1", QString("Комментарий %1").arg(i)));
    }
    std::vector<std::pair<QString, qint64>> counts;
    // Each report is appended, so counts.back() is the latest. The callback holds this, so the
    // thread given it must not outlive the fixture.
    StatusCommentsStore::CountChanged counter()
    {
        return [this](const QString& id, qint64 count) { counts.emplace_back(id, count); };
    }
};

TEST_F(StatusCommentsStoreTest, AClassicThreadCountsWhatItHolds)
{
    const StatusItem item = seededStatus(3);
    addComments(3);
    StatusCommentsStore comments(item, StatusesAPI(*client), nullptr, std::nullopt, user, counter());
    // With nothing remembered for this status the thread is loading from its construction, before
    // load() is called.
    EXPECT_TRUE(comments.isLoading());
    EXPECT_EQ(runTask(comments.load()), std::nullopt);
    EXPECT_FALSE(comments.isLoading());
    ASSERT_EQ(comments.items().size(), 3u);

    // The text is trimmed before it is sent. The count goes from 3 to 4 here and back to 3 when
    // the comment is removed.
    EXPECT_EQ(runTask(comments.send("  Привет  ")), Send{Send::Sent{}});
    EXPECT_EQ(comments.items().back().text, "Привет");
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), (std::pair<QString, qint64>("s1", 4)));
    EXPECT_EQ(runTask(comments.remove(comments.items().back())), std::nullopt);
    EXPECT_EQ(counts.back().second, 3);

    // A text of blanks is empty once trimmed. It is ignored, not failed, so there is no error to
    // show.
    EXPECT_EQ(runTask(comments.send(" \n ")), Send{Send::Ignored{}});
    EXPECT_FALSE(comments.isSending());
}

TEST_F(StatusCommentsStoreTest, RememberedCommentsShowAtOnceAndSurviveAFailingLoad)
{
    const StatusItem item = seededStatus();
    addComments(2);
    // Fetched for its side effect: the list is remembered beyond this temporary StatusesAPI, and a
    // thread built later starts with it. It must run before the server is switched to fail.
    runTask(StatusesAPI(*client).comments("s1"));
    switchClassic(QJsonObject{{"commentsStatus", 500}});
    StatusCommentsStore comments(item, StatusesAPI(*client), nullptr, std::nullopt, user, counter());
    EXPECT_FALSE(comments.isLoading());
    EXPECT_EQ(comments.items().size(), 2u);
    // The load fails, but it returns nullopt because the remembered comments are still on show.
    EXPECT_EQ(runTask(comments.load()), std::nullopt);
    EXPECT_EQ(comments.items().size(), 2u);

    // Without a remembered list the failure is told, in the server's words where it has some.
    StatusItem other = status("s2", "u2");
    StatusCommentsStore fresh(other, StatusesAPI(*client), nullptr, std::nullopt, user, counter());
    EXPECT_EQ(runTask(fresh.load()), "Кажется, этого уже нет");
}

TEST_F(StatusCommentsStoreTest, ASendWhileAnotherRunsIsIgnored)
{
    const StatusItem item = seededStatus();
    // This answer must still be on its way when the second send is tried, or that send would be
    // accepted.
    server->force(QStringLiteral("/api/statuses/s1/comments"),
                  TestServer::Answer(201, R"({"id":"c9","text":"один","author":{"id":"u1"}})", {}, 200, "POST"));
    StatusCommentsStore comments(item, StatusesAPI(*client), nullptr, std::nullopt, user, counter());
    auto first = comments.send("один");
    EXPECT_TRUE(comments.isSending());
    EXPECT_EQ(runTask(comments.send("два")), Send{Send::Ignored{}});
    EXPECT_EQ(runTask(std::move(first)), Send{Send::Sent{}});
    // The same id again adds no second copy, yet is counted.
    server->force(QStringLiteral("/api/statuses/s1/comments"),
                  TestServer::Answer(201, R"({"id":"c9","text":"один","author":{"id":"u1"}})", {}, 0, "POST"));
    EXPECT_EQ(runTask(comments.send("один")), Send{Send::Sent{}});
    EXPECT_EQ(comments.items().size(), 1u);
    // The count is 2 while the list holds one comment, so an accepted send raises it even when its
    // id is already there.
    EXPECT_EQ(counts.back().second, 2);
}

TEST_F(StatusCommentsStoreTest, AProtectedStatusWithoutTheStoriesClientRefusesEverything)
{
    StatusItem item = status("p1", "u2");
    item.protectedMedia114 = true;
    // A classic API is passed, but the protected flag keeps the thread off it. With no stories
    // client each action fails with its own text, and no request for p1's comments goes out.
    StatusCommentsStore comments(item, StatusesAPI(*client), nullptr, std::nullopt, user, counter());
    EXPECT_EQ(runTask(comments.send("Привет")), Send{Send::Failed{"Комментарий не отправился, попробуйте ещё раз"}});
    StatusComment comment;
    comment.id = "c1";
    EXPECT_EQ(runTask(comments.remove(comment)), "Не получилось удалить, попробуйте ещё раз");
    EXPECT_EQ(runTask(comments.report114(comment, ReportReason::spam, std::nullopt)), "Защищённая жалоба недоступна.");
    EXPECT_EQ(runTask(comments.load()), "Не получилось загрузить комментарии");
    EXPECT_TRUE(server->requests(QStringLiteral("/api/statuses/p1/comments")).isEmpty());
}

TEST_F(StatusCommentsStoreTest, DeleteRightsDependOnTheContract)
{
    StatusComment others;
    others.author.id = "u2";
    StatusComment own;
    own.author.id = "u1";
    User admin;
    admin.id = "u1";
    admin.isAdmin = true;
    user.setUser(admin);
    StoriesAPI114 stories(*client);
    // Both threads get the same plain status, so what separates the contracts here is the stories
    // client and session. The empty callback shows that nobody has to listen for counts.
    StatusCommentsStore classicThread(status("s", "u2"), StatusesAPI(*client), nullptr, std::nullopt, user, {});
    StatusCommentsStore storyThread(status("s", "u2"), StatusesAPI(*client), &stories, session(), user, {});
    EXPECT_TRUE(classicThread.canDelete(others));
    EXPECT_FALSE(storyThread.canDelete(others));
    EXPECT_TRUE(storyThread.canDelete(own));
    // A comment is the user's own by its author id, so with nobody signed in there is nothing to
    // match and even the classic thread refuses.
    user.signOut();
    EXPECT_FALSE(classicThread.canDelete(own));
}

TEST_F(StatusCommentsStoreTest, AStoryThreadCountsByHandAndStopsAtASignOut)
{
    const APIRequest seed(HTTPMethod::Post, QStringLiteral("/__features/stories"), {},
                          APIRequest::Body::json(JSONValue::fromData(R"({"contract":true,"stories":[{"id":"st1","authorId":"u2"}]})")),
                          false);
    runTask(client->transport().send(seed));
    StoriesAPI114 stories(*client);
    StatusItem item = status("st1", "u2");
    item.protectedMedia114 = true;
    // The local count says 5 while the story was seeded without comments. The send reports 6, so a
    // story thread adds to the item's count and does not use the size of its list.
    item.comments = 5;
    StatusCommentsStore comments(item, StatusesAPI(*client), &stories, session(), user, counter());
    EXPECT_TRUE(comments.usesProtectedReports114());
    EXPECT_EQ(runTask(comments.send("Красиво")), Send{Send::Sent{}});
    EXPECT_EQ(counts.back().second, 6);
    EXPECT_EQ(runTask(comments.load()), std::nullopt);
    ASSERT_EQ(comments.items().size(), 1u);

    // The answer comes after a sign-out: nothing is added and the send failed.
    server->force(QStringLiteral("/api/statuses/stories/st1/comments"),
                  storyAnswer(201, R"({"id":"late"})", {}, 300));
    auto sending = comments.send("Поздно");
    // The sign-out falls between the request and its answer. The server accepts the comment with
    // 201, yet the thread drops it and still holds just "Красиво".
    signOutEverywhere();
    EXPECT_EQ(runTask(std::move(sending)), Send{Send::Failed{"Комментарий не отправился, попробуйте ещё раз"}});
    EXPECT_EQ(comments.items().size(), 1u);
}

TEST_F(StatusCommentsStoreTest, TheStatusesStoreFollowsItsOpenThreadsCount)
{
    const StatusItem item = seededStatus(0);
    // Puts the item into the store without a load, so the count has an entry to land on.
    store->setState(StatusesStore::State::loaded({item}));
    // The caller owns the thread and the store remembers it by a bare pointer. Destroying the
    // thread has to clear that pointer, which the reset below checks.
    std::unique_ptr<StatusCommentsStore> comments = store->commentsStore(item);
    EXPECT_EQ(store->openComments(), comments.get());
    runTask(comments->send("Первый"));
    EXPECT_EQ(store->items().front().comments, 1);
    comments.reset();
    EXPECT_EQ(store->openComments(), nullptr);
    store->statusCommentNotified("s1"); // nothing open: nothing to refresh
}

} // namespace
