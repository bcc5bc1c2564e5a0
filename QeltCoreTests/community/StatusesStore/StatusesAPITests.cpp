/*
 * Calls StatusesAPI directly against the test server and compares what it returns with what it
 * remembers. Answers go into the disk cache and are read back through the saved... and viewed...
 * methods, so most tests make a request first and then look at the saved copy. The last two tests
 * change the sign-in in between, to show that an old scope or session is no longer accepted.
 */
#include "StatusesStore/StatusesFixture.h"

using namespace qelt;
using namespace qelt::test;

namespace {

class StatusesAPITest : public StatusesTest {
protected:
    // A new object for each call, so anything remembered between two calls must live outside
    // StatusesAPI.
    StatusesAPI api() const { return StatusesAPI(*client); }
};

TEST_F(StatusesAPITest, TheFirstPageIsRememberedPerLimitAndLaterPagesAreNot)
{
    seedClassic(QJsonArray{classic("a", "u2", 1), classic("b", "u2", 2), classic("c", "u2", 3)});
    const std::vector<StatusItem> first = runTask(api().feed(std::nullopt, 2));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(api().savedFeed(2), first);
    // The limit is part of what a saved page is found by: the page saved for 2 isn't offered for
    // 20.
    EXPECT_FALSE(api().savedFeed(20));
    const std::vector<StatusItem> next = runTask(api().feed(first.back().id, 2));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next.front().id, "c");
    EXPECT_EQ(api().savedFeed(2), first); // the cursor page wrote nothing
}

TEST_F(StatusesAPITest, AnswersOfTheWrongShapeFailAsTheServersFault)
{
    switchClassic(QJsonObject{{"objectAnswer", true}});
    try {
        runTask(api().feed(std::nullopt, 10));
        // Reached only if nothing was thrown, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "an object was read as a page";
    } catch (const APIError& error) {
        EXPECT_EQ(error.status(), 500);
    }
    // A comment list that is no list is remembered, yet fails, and reads back as none.
    seedClassic(QJsonArray{classic("s1", "u2")});
    server->force(QStringLiteral("/api/statuses/s1/comments"), TestServer::Answer(200, R"({"items":[]})"));
    EXPECT_THROW(runTask(api().comments("s1")), APIError);
    EXPECT_FALSE(api().savedComments("s1"));
}

TEST_F(StatusesAPITest, LikesReadLooselyAndViewsNeverFail)
{
    struct Case {
        QByteArray body;
        StatusesAPI::Like like;
    };
    // Missing fields read as not liked and 0, and texts are taken for their values: "true" as
    // true, "3" as 3.
    const std::vector<Case> cases = {
        {"{}", {false, 0}},
        {R"({"liked":"true","likes":"3"})", {true, 3}},
        {R"({"liked":true,"likes":1})", {true, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server->force(QStringLiteral("/api/statuses/s1/like"), TestServer::Answer(200, c.body));
        EXPECT_EQ(runTask(api().toggleLike("s1")), c.like);
    }
    server->force(QStringLiteral("/api/statuses/s1/view"), TestServer::Answer(500, R"({"message":"сбой"})"));
    // There is nothing to compare: an error thrown out of either call would fail the test, so
    // returning at all is the check.
    runTask(api().view("s1"));
    runTask(api().view("no such status"));
}

TEST_F(StatusesAPITest, CommentsAreAddedReadAndRemovedWithTheServersRefusals)
{
    seedClassic(QJsonArray{classic("s1", "u2")});
    const StatusComment added = runTask(api().addComment("s1", "Привет"));
    EXPECT_EQ(added.text, "Привет");
    EXPECT_EQ(added.author.id, "u1");
    EXPECT_EQ(runTask(api().comments("s1")), std::vector<StatusComment>{added});
    // Filled by the read just before it.
    EXPECT_EQ(api().savedComments("s1"), std::vector<StatusComment>{added});
    runTask(api().removeComment(added.id));
    EXPECT_TRUE(runTask(api().comments("s1")).empty());
    try {
        // The second removal shows that the server's refusal reaches the caller with its status.
        runTask(api().removeComment(added.id));
        ADD_FAILURE() << "a deleted comment was deleted again";
    } catch (const APIError& error) {
        EXPECT_EQ(error.status(), 404);
    }
}

TEST_F(StatusesAPITest, DraftsSendOnlyWhatIsSetWithTheCaptionTrimmed)
{
    StatusDraft draft{"photo", "/uploads/p.jpg", std::nullopt, " \n ", std::nullopt, 720, std::nullopt};
    // A caption of nothing but white space is empty once trimmed and is left out, as are the
    // fields without a value.
    EXPECT_EQ(draft.jsonValue(), JSONValue::fromData(R"({"kind":"photo","videoUrl":"/uploads/p.jpg","width":720})"));
    draft.caption = "  Дача  ";
    draft.thumbUrl = "/uploads/t.jpg";
    EXPECT_EQ(draft.jsonValue()["caption"].stringValue(), "Дача");
    const StatusItem created = runTask(api().create(draft));
    EXPECT_TRUE(created.mine);
    EXPECT_EQ(created.caption, "Дача");
    EXPECT_EQ(created.thumbUrl, "/uploads/t.jpg");
    EXPECT_EQ(runTask(api().byAuthor("u1", session())).size(), 1u);
}

TEST_F(StatusesAPITest, TheViewedRecordReadsTextsAndIsWrittenOnlyForItsSignIn)
{
    cache->write(StatusesAPI::viewedKey, JSONValue::fromData(R"(["a", 5, true, null, {"x":1}])"), cache->scope());
    // Numbers and booleans are taken as their text, so 5 becomes "5"; null and the object are
    // dropped.
    EXPECT_EQ(api().viewed075(), (QSet<QString>{"a", "5", "true"}));

    // Taken before the sign-out. The same u1 signs in again, yet the write under the old scope is
    // ignored, so a late save can't reach the new sign-in's record.
    const JSONDiskCache::Scope before = api().ownership075();
    signOut();
    signIn(QStringLiteral("u1"));
    api().saveViewed075({"late"}, before);
    EXPECT_FALSE(api().viewed075().contains("late"));
}

TEST_F(StatusesAPITest, AnAuthorsListForAnEndedSessionIsRefused)
{
    // Kept from before the new sign-in. Being the same user isn't enough: the call ends as a
    // cancellation, not as a server error.
    const APIRequestSession old = session();
    signIn(QStringLiteral("u1"));
    EXPECT_THROW(runTask(api().byAuthor("u2", old)), CancellationError);
}

} // namespace
