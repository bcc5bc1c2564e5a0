/*
 * Drives the stories client and its protected media transport against a local test server,
 * checking both what goes out and what is accepted back. Tests either seed the server with stories
 * and let it answer by its own rules, or force a prepared answer onto one path to see whether the
 * client takes it. Calls are coroutines: runTask drives one to its end, and settle turns its
 * outcome into a value, an error or a cancellation that can be inspected. The fixture signs in as
 * u1 first, so ownership, sessions and cancellations are judged from that account. Request counts
 * and logs on the server tell a refusal made before sending from one made after the answer. The
 * last test needs no server and checks the contact answer rules directly.
 */
#include "Push/EndpointFixture.h"

#include "Stories/StoriesAPI114.h"

#include <QtCore/QUrlQuery>

using namespace qelt;
using namespace qelt::test;

namespace {

using Failure = StoryMediaTransport114::Failure;
using ReadError = StoryReadError114;
using Read = StoryRead114;
using Kind = StoryContract114::Kind;
using Audience = StoryContract114::Audience;
using Variant = StoryMediaTransport114::Variant;

// Starts with FF D8 FF, the JPEG signature, and fills the rest with 'j'. The three indexed writes
// need a size of at least 3.
QByteArray jpegBytes(qsizetype size)
{
    QByteArray bytes(size, 'j');
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    bytes[2] = char(0xFF);
    return bytes;
}

// Puts "ftyp" at offset 4, where an MP4 file names its first box. A size of 8 or more keeps its
// length, since the four letters overwrite four filler bytes.
QByteArray mp4Bytes(qsizetype size)
{
    QByteArray bytes(size, 'v');
    bytes.replace(4, 4, "ftyp");
    return bytes;
}

// Encodes a cursor as unpadded base64url, so it can stand in a query without escaping. The 8 bytes
// of [1,"s0"] become 11 characters, the closing '=' being dropped.
QString cursorOf(const QByteArray& json)
{
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// One story item as the contract writes it.
QJsonObject itemJSON(const QString& id, const QString& author, const QString& audience = "public", bool mine = false)
{
    // The legacy_public audience changes four fields together: media is unprotected, the video
    // address is a plain upload path, and thumbnail and expiry are null. The mine flag is taken as
    // given and not derived from the author, which lets a case build an item that contradicts
    // itself.
    const QString base = "/api/statuses/stories/media/" + id;
    return QJsonObject{{"id", id},
                       {"audience", audience},
                       {"kind", "photo"},
                       {"protectedMedia", audience != "legacy_public"},
                       {"videoUrl", audience == "legacy_public" ? QString("/uploads/statuses/" + id + ".jpg") : base + "/original"},
                       {"thumbUrl", audience == "legacy_public" ? QJsonValue() : QJsonValue(base + "/thumb")},
                       {"caption", QJsonValue()},
                       {"durationMs", 5000},
                       {"width", QJsonValue()},
                       {"height", QJsonValue()},
                       {"views", 0},
                       {"likes", 0},
                       {"comments", 0},
                       {"likedByMe", false},
                       {"mine", mine},
                       {"author", QJsonObject{{"id", author}, {"firstName", "Имя"}, {"middleName", QJsonValue()},
                                              {"lastName", ""}, {"avatarUrl", QJsonValue()}}},
                       {"createdAt", "2026-01-01T00:00:00.000Z"},
                       {"expiresAt", audience == "legacy_public" ? QJsonValue() : QJsonValue("2026-01-02T00:00:00.000Z")}};
}

// Wraps items in the envelope of a feed or author page. Leaving out the second argument writes
// nextCursor as null, which marks the last page.
QByteArray pageJSON(const QJsonArray& items, const QJsonValue& next = QJsonValue())
{
    return QJsonDocument(QJsonObject{{"schemaVersion", 1},
                                     {"privacyEnforced", true},
                                     {"protectedMedia", true},
                                     {"authorContacts", true},
                                     {"privateStaging", true},
                                     {"items", items},
                                     {"nextCursor", next}})
        .toJson(QJsonDocument::Compact);
}

// Tests in this class share one signed-in client and server. Another account is reached by signing
// in again within the test, after which session() describes the new sign-in.
class StoriesClientTest : public EndpointTest {
protected:
    // With u1 signed in, an item by u1 has to say mine and an item by u2 must not; many cases
    // below rest on that.
    void SetUp() override { signIn(QStringLiteral("u1")); }

    // Switches the server to the stories contract with these stories.
    void seed(const QJsonArray& stories)
    {
        // The contract is switched on through a control path of the test server, so even a test
        // without stories calls this, with an empty array.
        const APIRequest request(HTTPMethod::Post, QStringLiteral("/__features/stories"), {},
                                 APIRequest::Body::json(JSONValue::fromData(QJsonDocument(QJsonObject{
                                     {"contract", true}, {"stories", stories}}).toJson())),
                                 false);
        runTask(client->transport().send(request));
        // Drops the seeding request from the server's record, so a later expectation of zero
        // requests counts just what the test itself caused.
        server->clearRequests();
    }
    static QJsonObject story(const QString& id, const QString& author, int minutesAgo = 0,
                             const QString& audience = "public")
    {
        // A larger minutesAgo means an older story, and the feed lists the newest first, so these
        // numbers fix the order that the tests expect.
        return QJsonObject{{"id", id}, {"authorId", author}, {"minutesAgo", minutesAgo}, {"audience", audience}};
    }
    // Reads the current sign-in at each call. A copy kept across signIn goes stale, which several
    // tests use on purpose.
    APIRequestSession session() const { return client->requestSession(); }
    QStringList queriesOf(const QString& path)
    {
        // Returns the raw query strings in the order the requests came, so both the paging
        // sequence and the parameter order can be checked.
        QStringList out;
        for (const auto& entry : server->requests(path))
            out.append(entry.toObject()["query"].toString());
        return out;
    }

    // Built with the test object, before SetUp signs in. The client is therefore shared, while the
    // session is handed over with each write.
    StoriesAPI114 stories{*client};
};

// A task without a value, as one that answers true once done.
QCoro::Task<bool> done(QCoro::Task<void> task)
{
    // Gives settle a value to hold for calls that return nothing. An exception from the inner task
    // passes through co_await, so the true is reached only on success.
    co_await std::move(task);
    co_return true;
}

// Gives the transport failure if the call ended in one. A cancelled call yields nullopt just as a
// successful one does, so tests that care check the value or the cancellation as well.
template<typename T>
std::optional<Failure> failureOf(const Settled<T>& settled)
{
    return settled.template errorAs<Failure>();
}
// Reduces a read error to its case, so that it compares directly with the expected refusal in a
// table. Nullopt means no read error, which by itself does not prove success.
template<typename T>
std::optional<ReadError::Case> readErrorOf(const Settled<T>& settled)
{
    const auto error = settled.template errorAs<ReadError>();
    return error ? std::optional(error->value()) : std::nullopt;
}

} // namespace

// MARK: - Reads

TEST_F(StoriesClientTest, FeedPagesFollowTheCursorToTheEndOfTheScope)
{
    // Seeds s00 to s24, each one minute older than the one before. The number is padded to two
    // digits, so 5 becomes s05 and the ids sort in the same order as the ages.
    QJsonArray seeded;
    for (int i = 0; i < 25; ++i)
        seeded.append(story(QStringLiteral("s%1").arg(i, 2, 10, QChar(u'0')), "u2", i));
    // One minute old, this contacts story would land near the front of the first page. The public
    // scope has to leave it out, which keeps the total at 25.
    seeded.append(story("hidden", "u2", 1, "contacts"));
    seed(seeded);

    std::vector<QString> ids;
    std::optional<Read::Cursor> cursor;
    int pages = 0;
    // The cursor is empty on the first pass and then carries over from page to page. The bound of
    // 10 ends the loop should the server never stop giving cursors.
    do {
        const Read::Page page = runTask(stories.feed(Read::Scope::public_, cursor, 10));
        for (const Read::Item& item : page.items)
            ids.push_back(item.id);
        cursor = page.nextCursor;
        ++pages;
    } while (cursor && pages < 10);
    // 25 stories at 10 a page make pages of 10, 10 and 5, and the third carries no further cursor.
    EXPECT_EQ(pages, 3);
    ASSERT_EQ(ids.size(), 25u);
    EXPECT_EQ(ids.front(), "s00");
    EXPECT_EQ(ids.back(), "s24");
    const QStringList queries = queriesOf("/api/statuses/stories");
    ASSERT_EQ(queries.size(), 3);
    // The first request has no cursor parameter at all. Later ones put it ahead of the others, so
    // the comparison is sensitive to parameter order.
    EXPECT_EQ(queries[0], "limit=10&scope=public");
    EXPECT_TRUE(queries[1].startsWith("cursor=")) << queries[1].toStdString();
}

TEST_F(StoriesClientTest, PagesAreCheckedAgainstTheRequest)
{
    // This cursor goes out with each request below, which lets one case send the same one back as
    // the next page.
    const QString sent = cursorOf(R"([1,"s0"])");
    struct Case {
        const char* name;
        Read::Scope scope;
        QJsonArray items;
        QJsonValue next;
        // Nullopt means the page must be accepted.
        std::optional<ReadError::Case> refusal;
    };
    // The first seven cases pair scope, audience and mine. Contacts takes the reader's own public
    // stories and legacy ones, but not another's public story; public takes no contacts story, not
    // even the reader's own. The mine flag has to agree with whether the author is u1. The last
    // two concern paging: a next cursor equal to the one sent would loop forever, so it is
    // refused.
    const std::vector<Case> cases{
        {"another's public story under contacts", Read::Scope::contacts, {itemJSON("s1", "u2")}, {}, ReadError::Case::invalidContract},
        {"own public story under contacts", Read::Scope::contacts, {itemJSON("s1", "u1", "public", true)}, {}, std::nullopt},
        {"legacy story under contacts", Read::Scope::contacts, {itemJSON("s1", "u2", "legacy_public")}, {}, std::nullopt},
        {"legacy story under public", Read::Scope::public_, {itemJSON("s1", "u2", "legacy_public")}, {}, std::nullopt},
        {"own contacts story under public", Read::Scope::public_, {itemJSON("s1", "u1", "contacts", true)}, {}, ReadError::Case::invalidContract},
        {"mine for another's story", Read::Scope::public_, {itemJSON("s1", "u2", "public", true)}, {}, ReadError::Case::invalidContract},
        {"not mine for one's own", Read::Scope::public_, {itemJSON("s1", "u1", "public", false)}, {}, ReadError::Case::invalidContract},
        {"next cursor is the one sent", Read::Scope::public_, {itemJSON("s1", "u2")}, sent, ReadError::Case::paginationCycle},
        {"a fresh cursor", Read::Scope::public_, {itemJSON("s1", "u2")}, cursorOf(R"([0,"s1"])"), std::nullopt},
    };
    for (const Case& c : cases) {
        // The forced answer bypasses the server's own filtering, so a refusal here comes from the
        // client's check of the page against its request.
        server->force("/api/statuses/stories", storyAnswer(200, pageJSON(c.items, c.next)));
        const auto settled = runTask(settle(stories.feed(c.scope, Read::Cursor{sent}, 10)));
        EXPECT_EQ(readErrorOf(settled), c.refusal) << c.name;
        // Checks the value separately, because a cancellation or an error of another type would
        // also leave the read error empty.
        EXPECT_EQ(settled.value.has_value(), !c.refusal.has_value()) << c.name;
    }
}

TEST_F(StoriesClientTest, LimitsOutsideOneToThirtyAreRefusedBeforeSending)
{
    // The accepted limits at the end need a working feed, though an empty one is enough.
    seed({});
    // 0 and 31 lie one step outside the range; -1 covers a negative number.
    for (qint64 limit : {0, 31, -1}) {
        EXPECT_EQ(readErrorOf(runTask(settle(stories.feed(Read::Scope::public_, std::nullopt, limit)))),
                  ReadError::Case::invalidQuery)
            << limit;
    }
    // The refusals happened in the client: nothing reached the server. This has to be checked
    // before the accepted limits below send their requests.
    EXPECT_EQ(server->requests().size(), 0);
    for (qint64 limit : {1, 30})
        EXPECT_TRUE(runTask(settle(stories.feed(Read::Scope::public_, std::nullopt, limit))).value.has_value());
}

TEST_F(StoriesClientTest, OneAuthorsStoriesComeInPagesOfThirtyUpToAHundred)
{
    // Exactly the most stories one author read may return, each one minute older than the last, so
    // a000 comes first and a099 last.
    QJsonArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(story(QStringLiteral("a%1").arg(i, 3, 10, QChar(u'0')), "u2", i));
    seed(hundred);
    const std::vector<Read::Item> all = runTask(stories.byAuthor("u2"));
    ASSERT_EQ(all.size(), 100u);
    EXPECT_EQ(all.front().id, "a000");
    EXPECT_EQ(all.back().id, "a099");
    QStringList limits;
    for (const QString& query : queriesOf("/api/statuses/stories/by/u2"))
        limits.append(QUrlQuery(query).queryItemValue("limit"));
    // Each request asks for no more than is still missing: after three pages of 30, only 10 remain
    // up to the hundred.
    EXPECT_EQ(limits, QStringList({"30", "30", "30", "10"}));

    // With a 101st story the read ends in an error instead of a list cut at one hundred, so the
    // caller cannot mistake a part for the whole.
    hundred.append(story("a100", "u2", 100));
    seed(hundred);
    EXPECT_EQ(readErrorOf(runTask(settle(stories.byAuthor("u2")))), ReadError::Case::paginationLimit);
}

TEST_F(StoriesClientTest, AuthorPagesThatRepeatOrWanderAreRefused)
{
    // Two different cursors, so that a case can come back to the first after passing through the
    // second.
    const QString c1 = cursorOf(R"([3,"s1"])");
    const QString c2 = cursorOf(R"([2,"s2"])");
    struct Case {
        const char* name;
        std::vector<QByteArray> pages;
        std::optional<ReadError::Case> refusal;
    };
    // In the third case the requests send no cursor, then c1, then c2, and the last answer offers
    // c1 again. That differs from the cursor just sent, so comparing neighbours would miss it; the
    // read has to remember the earlier cursors. A repeated story id counts as a cycle too, even
    // when no further cursor follows.
    const std::vector<Case> cases{
        {"two pages", {pageJSON({itemJSON("s1", "u2")}, c1), pageJSON({itemJSON("s2", "u2")})}, std::nullopt},
        {"a story repeated", {pageJSON({itemJSON("s1", "u2")}, c1), pageJSON({itemJSON("s1", "u2")})}, ReadError::Case::paginationCycle},
        {"the first cursor again", {pageJSON({itemJSON("s1", "u2")}, c1), pageJSON({itemJSON("s2", "u2")}, c2),
                                    pageJSON({itemJSON("s3", "u2")}, c1)}, ReadError::Case::paginationCycle},
        {"another author's story", {pageJSON({itemJSON("s1", "u3")})}, ReadError::Case::invalidContract},
    };
    for (const Case& c : cases) {
        // Forced answers queue up on the path and are handed out in order, one to each page
        // request.
        for (const QByteArray& page : c.pages)
            server->force("/api/statuses/stories/by/u2", storyAnswer(200, page));
        const auto settled = runTask(settle(stories.byAuthor("u2")));
        EXPECT_EQ(readErrorOf(settled), c.refusal) << c.name;
        EXPECT_EQ(settled.value.has_value(), !c.refusal) << c.name;
        runTask(settle(stories.byAuthor("u2"))); // spends any page left over
    }
    // The author id becomes part of the path, so its form is checked first. A dot is refused, and
    // so is a length of 192.
    for (const QString& bad : {QStringLiteral("a.b"), QString(192, u'a')}) {
        server->clearRequests();
        EXPECT_EQ(readErrorOf(runTask(settle(stories.byAuthor(bad)))), ReadError::Case::invalidQuery);
        EXPECT_EQ(server->requests().size(), 0);
    }
}

TEST_F(StoriesClientTest, ASignOutBetweenAuthorPagesReturnsNone)
{
    // The first page offers a cursor, so the client goes on to ask for a second one. That second
    // answer is held back to leave time for the sign-out.
    server->force("/api/statuses/stories/by/u2", storyAnswer(200, pageJSON({itemJSON("s1", "u2")}, cursorOf(R"([3,"s1"])"))));
    server->force("/api/statuses/stories/by/u2", storyAnswer(200, pageJSON({itemJSON("s2", "u2")}), {}, 400));
    auto reading = settle(stories.byAuthor("u2"));
    // Two requests seen means the first page has been read and the second is under way. Signing
    // out earlier would test the refusal before sending instead.
    ASSERT_TRUE(waitUntil([&] { return requestCount("/api/statuses/stories/by/u2") == 2; }));
    signOut();
    // The story already read from the first page is not handed out as a partial list: the whole
    // read ends cancelled.
    const auto settled = runTask(std::move(reading));
    EXPECT_TRUE(settled.cancelled());
    EXPECT_FALSE(settled.value.has_value());
}

TEST_F(StoriesClientTest, CapabilitiesReadUnderTheBoundSessionElseTheCurrentOne)
{
    seed({});
    EXPECT_TRUE(runTask(stories.capabilities()).contactsMatching114);
    // Captures u1's session, which goes stale with the sign-in of u2 on the next line.
    const TaskContext bound(session(), CancelToken());
    signIn(QStringLiteral("u2"));
    server->clearRequests();
    // The bound session wins over the current one: the call is cancelled without a request,
    // although u2 could have asked. Without a context the same call runs for u2.
    EXPECT_TRUE(runTask(settle(stories.capabilities(std::nullopt, bound))).cancelled());
    EXPECT_EQ(server->requests().size(), 0);
    EXPECT_TRUE(runTask(settle(stories.capabilities())).value.has_value());

    // This answer has just the five basic keys. Contact matching then reads as absent, not as a
    // malformed answer.
    server->force("/api/statuses/stories/capabilities",
                  storyAnswer(200, R"({"schemaVersion":1,"privacyEnforced":true,"protectedMedia":true,"authorContacts":true,"privateStaging":true})"));
    EXPECT_FALSE(runTask(stories.capabilities()).contactsMatching114);
    // The same answer with one unknown key is refused, so keys may be missing only where the
    // contract makes them optional and may not be added freely.
    server->force("/api/statuses/stories/capabilities",
                  storyAnswer(200, R"({"schemaVersion":1,"privacyEnforced":true,"protectedMedia":true,"authorContacts":true,"privateStaging":true,"x":1})"));
    EXPECT_EQ(readErrorOf(runTask(settle(stories.capabilities()))), ReadError::Case::invalidContract);
}

// MARK: - Writes

TEST_F(StoriesClientTest, LikesViewsCommentsReportsAndRemovalAgainstTheServer)
{
    // One story by another account and one by the reader, so that removal can be tried on both.
    seed({story("s1", "u2"), story("mine", "u1")});
    // The call flips the present state. From no likes the first gives liked with a count of 1, the
    // second takes it back to 0.
    EXPECT_EQ(runTask(stories.toggleLike("s1", session())), (StoriesAPI114::LikeResult{true, 1}));
    EXPECT_EQ(runTask(stories.toggleLike("s1", session())), (StoriesAPI114::LikeResult{false, 0}));
    runTask(stories.view("s1", session()));

    const StoriesAPI114::Comment added = runTask(stories.addComment("s1", "  Красиво  ", session()));
    // The spaces around the text survive the round trip; neither side trims it.
    EXPECT_EQ(added.text, "  Красиво  ");
    EXPECT_EQ(added.authorID, "u1");
    EXPECT_EQ(added.author.firstName, "Алиса");
    const std::vector<StoriesAPI114::Comment> listed = runTask(stories.comments("s1", session()));
    ASSERT_EQ(listed.size(), 1u);
    // The listed comment has to equal the one returned on creation, so both answers are read into
    // the same form.
    EXPECT_EQ(listed[0], added);

    const StoriesAPI114::ReportResult report =
        runTask(stories.reportStory("s1", ReportReason::violence, QString(), session()));
    EXPECT_EQ(report.reason, ReportReason::violence);
    EXPECT_EQ(report.targetID, "s1");
    // An empty QString is still sent, as a comment key with an empty string. Compare the report
    // below, where nullopt leaves the key out.
    EXPECT_EQ(featureLog("stories").last().toObject()["body"].toObject(), (QJsonObject{{"reason", "violence"}, {"comment", ""}}));
    EXPECT_EQ(runTask(stories.reportComment(added.id, ReportReason::hate, std::nullopt, session())).targetType,
              ReportTargetType::comment);
    // Without a comment the body holds the reason alone.
    EXPECT_EQ(featureLog("stories").last().toObject()["body"].toObject(), (QJsonObject{{"reason", "hate"}}));
    runTask(stories.deleteComment(added.id, session()));
    EXPECT_TRUE(runTask(stories.comments("s1", session())).empty());

    // Removing another's story is refused by the server, so the status comes back as a failure and
    // not as a cancellation.
    EXPECT_EQ(failureOf(runTask(settle(done(stories.remove("s1", session()))))), Failure::statusOf(403));
    runTask(stories.remove("mine", session()));
    // Only s1 is left: the refused removal did not touch it, and the reader's own story is gone.
    EXPECT_TRUE(runTask(stories.feed(Read::Scope::public_, std::nullopt, 30)).items.size() == 1);
}

// A write's answer arrives after the sign-in changed (or the caller withdrew): the
// server did the write, the caller gets a cancellation.
TEST_F(StoriesClientTest, WritesReCheckTheSignInAcrossTheAnswer)
{
    const QByteArray ok = R"({"ok":true})";
    const QByteArray comment =
        R"({"id":"c1","statusId":"s1","authorId":"u1","text":"hi","deletedAt":null,"createdAt":"2026-01-01T00:00:00.000Z","author":{"id":"u1","firstName":"A","lastName":"B","middleName":null,"avatarUrl":null}})";
    // Each case pairs a path and a well-formed answer with the call that leads to it. The answers
    // are valid, so a cancellation cannot be put down to a bad body.
    struct Case {
        const char* name;
        QString path;
        QByteArray answer;
        std::function<QCoro::Task<void>(StoriesAPI114&, APIRequestSession, StoriesAPI114::Admission)> run;
    };
    // Calls that return a value are wrapped in a coroutine that drops it, so one table holds them
    // all. These lambdas take what they need as parameters, which the coroutine frame keeps. A
    // capture would live in the lambda object instead and has to outlive the suspended call.
    const std::vector<Case> cases{
        {"like", "/api/statuses/stories/s1/like", R"({"liked":true,"likes":1})",
         [](StoriesAPI114& s, APIRequestSession e, StoriesAPI114::Admission a) -> QCoro::Task<void> {
             co_await s.toggleLike("s1", e, a);
         }},
        {"view", "/api/statuses/stories/s1/view", ok,
         [](StoriesAPI114& s, APIRequestSession e, StoriesAPI114::Admission a) { return s.view("s1", e, a); }},
        {"remove", "/api/statuses/stories/s1", ok,
         [](StoriesAPI114& s, APIRequestSession e, StoriesAPI114::Admission a) { return s.remove("s1", e, a); }},
        {"comment", "/api/statuses/stories/s1/comments", comment,
         [](StoriesAPI114& s, APIRequestSession e, StoriesAPI114::Admission a) -> QCoro::Task<void> {
             co_await s.addComment("s1", "hi", e, a);
         }},
    };
    for (const Case& c : cases) {
        for (const bool byAdmission : {false, true}) {
            // The previous round may have ended signed in as u2, so each round starts again from
            // u1.
            signIn(QStringLiteral("u1"));
            server->clearRequests();
            // The admission lambda holds this flag by reference, so the flag has to live until the
            // task has finished, as it does within one round.
            bool admits = true;
            server->force(c.path, storyAnswer(200, c.answer, {}, 400));
            auto writing = settle(done(c.run(stories, session(), [&admits] { return admits; })));
            // The change must come after the server has the request and before its delayed answer.
            // Any earlier and the write would be refused unsent, leaving a count of 0.
            ASSERT_TRUE(waitUntil([&] { return requestCount(c.path) == 1; })) << c.name;
            if (byAdmission)
                admits = false;
            else
                signIn(QStringLiteral("u2"));
            EXPECT_TRUE(runTask(std::move(writing)).cancelled()) << c.name << " " << byAdmission;
            EXPECT_EQ(requestCount(c.path), 1) << c.name; // the server saw the write
        }
    }
    // Refused before anything is sent.
    server->clearRequests();
    // An admission that already says no stops the write before it is sent.
    EXPECT_TRUE(runTask(settle(stories.toggleLike("s1", session(), [] { return false; }))).cancelled());
    // Signing in again as the same user still makes the earlier session stale: a session stands
    // for one sign-in, not for an account.
    APIRequestSession stale = session();
    signIn(QStringLiteral("u1"));
    EXPECT_TRUE(runTask(settle(done(stories.view("s1", stale)))).cancelled());
    EXPECT_EQ(server->requests().size(), 0);
}

TEST_F(StoriesClientTest, AnswersAreReadStrictly)
{
    // The author id is written both as authorId and inside the author object, so the two agree and
    // a case varies just who wrote the comment.
    const auto commentJSON = [](const QString& id, const QString& author) {
        return QJsonObject{{"id", id},          {"statusId", "s1"},       {"authorId", author},
                           {"text", "hi"},      {"deletedAt", QJsonValue()}, {"createdAt", "2026-01-01T00:00:00.000Z"},
                           {"author", QJsonObject{{"id", author}, {"firstName", "A"}, {"lastName", "B"},
                                                  {"middleName", QJsonValue()}, {"avatarUrl", QJsonValue()}}}};
    };
    // Makes n comments with the ids c0, c1 and so on. With repeat set, they share the id "c".
    const auto listOf = [&](int n, bool repeat = false) {
        QJsonArray list;
        for (int i = 0; i < n; ++i)
            list.append(commentJSON(repeat ? "c" : QStringLiteral("c%1").arg(i), "u2"));
        return QJsonDocument(list).toJson(QJsonDocument::Compact);
    };
    const auto compact = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    // The read flag says whether the answer must be accepted. The status stays 200 except for a
    // new comment, which is answered with 201.
    struct Case {
        const char* name;
        QString path;
        QByteArray answer;
        std::function<QCoro::Task<void>(StoriesAPI114&, APIRequestSession)> run;
        bool read;
        int status = 200;
    };
    const auto view = [](StoriesAPI114& s, APIRequestSession e) { return s.view("s1", e); };
    const auto comments = [](StoriesAPI114& s, APIRequestSession e) -> QCoro::Task<void> {
        co_await s.comments("s1", e);
    };
    const auto add = [](StoriesAPI114& s, APIRequestSession e) -> QCoro::Task<void> {
        co_await s.addComment("s1", "hi", e);
    };
    // An acknowledgement is exactly one key holding the boolean true; the number 1 does not pass.
    // A list may hold 200 comments, not 201, and no id twice. One bad entry, here the id c.2 with
    // its dot, refuses the whole list instead of being skipped. A new comment has to come back
    // under the signed-in user's id.
    const std::vector<Case> cases{
        {"ok", "/api/statuses/stories/s1/view", R"({"ok":true})", view, true},
        {"ok with a second key", "/api/statuses/stories/s1/view", R"({"ok":true,"x":1})", view, false},
        {"ok false", "/api/statuses/stories/s1/view", R"({"ok":false})", view, false},
        {"ok 1", "/api/statuses/stories/s1/view", R"({"ok":1})", view, false},
        {"200 comments", "/api/statuses/stories/s1/comments", listOf(200), comments, true},
        {"201 comments", "/api/statuses/stories/s1/comments", listOf(201), comments, false},
        {"a comment twice", "/api/statuses/stories/s1/comments", listOf(2, true), comments, false},
        {"one bad comment", "/api/statuses/stories/s1/comments",
         QJsonDocument(QJsonArray{commentJSON("c1", "u2"), commentJSON("c.2", "u2")}).toJson(), comments, false},
        {"own new comment", "/api/statuses/stories/s1/comments", compact(commentJSON("c1", "u1")), add, true, 201},
        {"new comment of another author", "/api/statuses/stories/s1/comments", compact(commentJSON("c1", "u2")), add, false, 201},
    };
    for (const Case& c : cases) {
        server->force(c.path, storyAnswer(c.status, c.answer));
        const auto settled = runTask(settle(done(c.run(stories, session()))));
        // One expected error serves for each refused case, since the status is right and only the
        // content breaks the contract.
        EXPECT_EQ(readErrorOf(settled), c.read ? std::nullopt : std::optional(ReadError::Case::invalidContract)) << c.name;
    }
}

// MARK: - Uploads and creation

TEST_F(StoriesClientTest, AnUploadedPhotoBecomesTheSessionUsersStory)
{
    seed({});
    const StoriesAPI114::PrivateAsset asset = runTask(stories.upload(jpegBytes(2048), Kind::photo, session()));
    EXPECT_EQ(asset.metadata.size, 2048);
    EXPECT_EQ(asset.metadata.kind, Kind::photo);
    // The asset remembers the client and session it was uploaded with; creation compares both
    // later.
    EXPECT_EQ(asset.client, client.get());
    // A photo may be its own thumbnail, so the same asset is passed twice. A video may not, as a
    // later test shows.
    const Read::Item item =
        runTask(stories.create(asset, asset, "Дача", std::nullopt, Audience::public_, session()));
    EXPECT_TRUE(item.mine);
    EXPECT_EQ(item.author.id, "u1");
    EXPECT_EQ(item.caption, "Дача");
    // The duration was not given, so the body has no key for it. Both asset keys carry the same
    // id.
    EXPECT_EQ(featureLog("stories").last().toObject()["body"].toObject(),
              (QJsonObject{{"mediaAssetId", asset.metadata.id}, {"kind", "photo"}, {"caption", "Дача"},
                           {"audience", "public"}, {"thumbAssetId", asset.metadata.id}}));
    const Read::Page page = runTask(stories.feed(Read::Scope::public_, std::nullopt, 10));
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items[0].id, item.id);

    // Fetching through the path in the returned item closes the circle: the bytes uploaded are the
    // bytes served.
    const QByteArray media = runTask(StoryMediaTransport114(*client).fetch(item.originalPath, item.id, Variant::original, session()));
    EXPECT_EQ(media, jpegBytes(2048));
}

TEST_F(StoriesClientTest, UploadsAreRefusedWhenEmptyTooLargeOrMisread)
{
    seed({});
    // An empty upload is reported under the same case as one that is too large.
    EXPECT_EQ(failureOf(runTask(settle(stories.upload({}, Kind::photo, session())))), Failure(Failure::Case::oversized));
    // One byte past the limit is enough.
    EXPECT_EQ(failureOf(runTask(settle(stories.upload(jpegBytes(StoryContract114::maxUploadBytes + 1), Kind::photo, session())))),
              Failure(Failure::Case::oversized));
    EXPECT_EQ(requestCount("/api/statuses/stories/upload"), 0);
    // The server took it for a photo.
    EXPECT_EQ(readErrorOf(runTask(settle(stories.upload(jpegBytes(10), Kind::video, session())))),
              ReadError::Case::invalidContract);
    // Left without its closing brace, so that each use below can end it plainly or add a key
    // first.
    const QByteArray staged = R"({"schemaVersion":1,"assetId":"0f8fad5b-d9cb-469f-a165-70867728950e","ownerBound":true,"privateStaging":true,"size":10,"kind":"photo")";
    server->force("/api/statuses/stories/upload", storyAnswer(201, staged + R"(,"x":1})"));
    EXPECT_EQ(readErrorOf(runTask(settle(stories.upload(jpegBytes(10), Kind::photo, session())))),
              ReadError::Case::invalidContract);
    server->force("/api/statuses/stories/upload", storyAnswer(201, staged + "}"));
    // The answer is well formed but speaks of 10 bytes where 11 were sent. The size has to match
    // the upload; the same answer passes below for 10 bytes.
    EXPECT_EQ(readErrorOf(runTask(settle(stories.upload(jpegBytes(11), Kind::photo, session())))),
              ReadError::Case::invalidContract);
    server->force("/api/statuses/stories/upload", storyAnswer(201, staged + "}"));
    EXPECT_TRUE(runTask(settle(stories.upload(jpegBytes(10), Kind::photo, session()))).value.has_value());
}

TEST_F(StoriesClientTest, CreationRefusesAssetsOfAnotherSignInOrClientAndBadBodies)
{
    seed({});
    // Both assets are valid for the present session, so each refusal below comes from the one
    // thing its case changes.
    const StoriesAPI114::PrivateAsset video = runTask(stories.upload(mp4Bytes(64), Kind::video, session()));
    const StoriesAPI114::PrivateAsset photo = runTask(stories.upload(jpegBytes(64), Kind::photo, session()));
    // Takes the two uploads out of the record, so the count of zero after the loop speaks for the
    // creations alone.
    server->clearRequests();

    // The second client uses the same server and tokens, and the foreign asset is an accepted
    // photo apart from its client pointer. That shows the client itself is compared. The cache is
    // declared first and so is destroyed after the client using it.
    JSONDiskCache otherCache(folder.filePath(QStringLiteral("other_cache")));
    APIClient other(server->baseURL(), tokens, nullptr, otherCache);
    StoriesAPI114::PrivateAsset foreign = photo;
    foreign.client = &other;
    // Differs from the current session in the revision number alone, which is enough to count as
    // another sign-in.
    StoriesAPI114::PrivateAsset earlier = photo;
    earlier.session.authenticationRevision += 1;

    // A mismatch of client or session ends as a cancellation, a body that breaks the limits as a
    // failure; no case expects both.
    struct Case {
        const char* name;
        StoriesAPI114::PrivateAsset media;
        std::optional<StoriesAPI114::PrivateAsset> thumbnail;
        QString caption;
        std::optional<qint64> duration;
        bool cancelled;
        std::optional<Failure> failure;
    };
    // The second case has a valid photo as media and the mismatched asset as thumbnail, so the
    // thumbnail is checked as well. The numbers sit just outside the limits: 301 characters
    // against 300, and 32001 or -1 against a range that ends at 32000.
    const std::vector<Case> cases{
        {"another client", foreign, std::nullopt, "", std::nullopt, true, std::nullopt},
        {"another sign-in", photo, earlier, "", std::nullopt, true, std::nullopt},
        {"a video its own thumbnail", video, video, "", 1000, false, Failure(Failure::Case::invalidPayload)},
        {"a video thumbnail", photo, video, "", std::nullopt, false, Failure(Failure::Case::invalidPayload)},
        {"caption 301", photo, std::nullopt, QString(301, u'x'), std::nullopt, false, Failure(Failure::Case::invalidPayload)},
        {"duration 32001", video, photo, "", 32001, false, Failure(Failure::Case::invalidPayload)},
        {"duration -1", video, photo, "", -1, false, Failure(Failure::Case::invalidPayload)},
    };
    for (const Case& c : cases) {
        const auto settled =
            runTask(settle(stories.create(c.media, c.thumbnail, c.caption, c.duration, Audience::public_, session())));
        EXPECT_EQ(settled.cancelled(), c.cancelled) << c.name;
        EXPECT_EQ(failureOf(settled), c.failure) << c.name;
    }
    EXPECT_EQ(server->requests().size(), 0);

    // The same limits from the inside: exactly 300 characters and exactly 32000 are taken, with a
    // photo as the video's thumbnail.
    const Read::Item made = runTask(stories.create(video, photo, QString(300, u'x'), 32000, Audience::contacts, session()));
    EXPECT_EQ(made.durationMs, 32000);
    EXPECT_EQ(made.audience, Read::Audience::contacts);
    EXPECT_TRUE(made.thumbnailPath.has_value());
}

TEST_F(StoriesClientTest, ACreatedStoryMustMatchTheRequest)
{
    seed({});
    const StoriesAPI114::PrivateAsset video = runTask(stories.upload(mp4Bytes(64), Kind::video, session()));
    const StoriesAPI114::PrivateAsset photo = runTask(stories.upload(jpegBytes(64), Kind::photo, session()));
    // Wraps one item in the creation envelope, which has the same five leading keys as a page.
    const auto created = [](QJsonObject item) {
        return QJsonDocument(QJsonObject{{"schemaVersion", 1}, {"privacyEnforced", true}, {"protectedMedia", true},
                                         {"authorContacts", true}, {"privateStaging", true}, {"item", item}})
            .toJson(QJsonDocument::Compact);
    };
    // The variants build on one another: own is a photo, ownVideo turns it into a video without a
    // duration, and the last two each change one field of that video. QJsonObject copies by value,
    // so a change does not reach back to the earlier ones.
    QJsonObject own = itemJSON("n1", "u1", "public", true);
    QJsonObject ownVideo = own;
    ownVideo["kind"] = "video";
    ownVideo["durationMs"] = QJsonValue();
    QJsonObject noThumb = ownVideo;
    noThumb["thumbUrl"] = QJsonValue();
    QJsonObject withDuration = ownVideo;
    withDuration["durationMs"] = 1000;
    struct Case {
        const char* name;
        QJsonObject item;
        bool videoWithThumbnail; // else a photo
        bool read;
    };
    // The plain photo is accepted although the request says 1234 and the answer 5000, so a photo's
    // duration is not compared. For a video it is: none was sent, so the answer's 1000 is refused.
    // Audience, author, kind and mine have to match the request too, and a thumbnail that was sent
    // has to come back.
    const std::vector<Case> cases{
        {"photo", own, false, true},
        {"not mine", itemJSON("n1", "u1", "public", false), false, false},
        {"legacy", itemJSON("n1", "u1", "legacy_public", true), false, false},
        {"contacts for public", itemJSON("n1", "u1", "contacts", true), false, false},
        {"another author", itemJSON("n1", "u2", "public", true), false, false},
        {"video without a duration", ownVideo, true, true},
        {"video that reports a duration", withDuration, true, false},
        {"thumbnail sent, none back", noThumb, true, false},
        {"video for a photo", ownVideo, false, false},
    };
    for (const Case& c : cases) {
        // The server's real creation is bypassed, so the item in the answer is the only thing that
        // varies between cases of the same kind.
        server->force("/api/statuses/stories", storyAnswer(201, created(c.item)));
        const auto settled = runTask(settle(c.videoWithThumbnail
            ? stories.create(video, photo, "", std::nullopt, Audience::public_, session())
            : stories.create(photo, std::nullopt, "", 1234, Audience::public_, session())));
        EXPECT_EQ(readErrorOf(settled), c.read ? std::nullopt : std::optional(ReadError::Case::invalidContract)) << c.name;
    }
    // The item itself is the accepted one; a single extra key beside it in the envelope is enough
    // to refuse the answer.
    QJsonObject extra = QJsonDocument::fromJson(created(own)).object();
    extra["extra"] = 1;
    server->force("/api/statuses/stories", storyAnswer(201, QJsonDocument(extra).toJson()));
    EXPECT_EQ(readErrorOf(runTask(settle(stories.create(photo, std::nullopt, "", std::nullopt, Audience::public_, session())))),
              ReadError::Case::invalidContract);
}

// MARK: - Protected media

TEST_F(StoriesClientTest, ProtectedMediaPathsAreRefusedBeforeAnyNetworkWork)
{
    seed({story("s1", "u2")});
    const StoryMediaTransport114 media(*client);
    struct Case {
        QString path;
        QString story;
        Variant variant;
    };
    // The path has to name exactly the story and variant asked for. The next two ids are refused
    // although path and id agree: one for its 192 characters, one for its dot. The last guards the
    // end of the id check, since a pattern closed with $ would let a trailing newline through.
    const std::vector<Case> cases{
        {"/api/statuses/stories/media/s1/thumb", "s1", Variant::original},
        {"/api/statuses/stories/media/s2/original", "s1", Variant::original},
        {"/api/statuses/stories/media/" + QString(192, u'a') + "/original", QString(192, u'a'), Variant::original},
        {"/api/statuses/stories/media/a.b/original", "a.b", Variant::original},
        {"/api/statuses/stories/media/s1\n/original", "s1\n", Variant::original},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(runTask(settle(media.fetch(c.path, c.story, c.variant, session())))),
                  Failure(Failure::Case::invalidPath))
            << c.path.toStdString();
        // The probe goes through the same path check as the fetch, so both must refuse alike.
        EXPECT_EQ(failureOf(runTask(settle(done(media.validate(c.path, c.story, c.variant, session()))))),
                  Failure(Failure::Case::invalidPath));
    }
    EXPECT_EQ(server->requests().size(), 0);
    // A matching path for the seeded story passes both calls, which shows that the refusals above
    // were not due to the story or the session.
    runTask(media.validate("/api/statuses/stories/media/s1/thumb", "s1", Variant::thumb, session()));
    EXPECT_FALSE(runTask(media.fetch("/api/statuses/stories/media/s1/thumb", "s1", Variant::thumb, session())).isEmpty());
}

TEST_F(StoriesClientTest, ProtectedMediaAnswersFollowTheStrictRules)
{
    const QString path = "/api/statuses/stories/media/s1/original";
    const QByteArray body = jpegBytes(16);
    // Adds a case's headers after the three that a good answer has, so each case states just its
    // deviation.
    const auto mediaAnswer = [&](QList<std::pair<QString, QString>> extra, int status = 200, QByteArray bytes = {}) {
        QList<std::pair<QString, QString>> headers{{"Content-Type", "image/jpeg"},
                                                   {"X-Content-Type-Options", "nosniff"},
                                                   {"Accept-Ranges", "bytes"}};
        headers.append(extra);
        // A null array stands for the usual body, while QByteArray("") is empty but not null, so
        // the case without bytes really sends none.
        return storyAnswer(status, bytes.isNull() ? body : bytes, headers);
    };
    struct Case {
        const char* name;
        TestServer::Answer answer;
        std::optional<Failure> failure;
    };
    // Caching is judged by the whole header: private alone is too little, and max-age=0 or public
    // beside no-store is too much. Age, ETag and Last-Modified are refused as signs of a cached or
    // cacheable answer. A redirect is not followed, and a partial answer is not taken. The
    // declared 31457281 is one byte over 30 MiB and is refused as oversized although only 16 bytes
    // are sent; a declared 17 is merely a wrong length.
    const std::vector<Case> cases{
        {"accepted", mediaAnswer({{"Vary", "Authorization, Accept-Encoding"}}), std::nullopt},
        {"private only", mediaAnswer({{"Cache-Control", "private"}}), Failure(Failure::Case::invalidResponse)},
        {"max-age=0", mediaAnswer({{"Cache-Control", "private, no-store, max-age=0"}}), Failure(Failure::Case::invalidResponse)},
        {"public", mediaAnswer({{"Cache-Control", "private, no-store, public"}}), Failure(Failure::Case::invalidResponse)},
        {"no nosniff", mediaAnswer({{"X-Content-Type-Options", ""}}), Failure(Failure::Case::invalidResponse)},
        {"age", mediaAnswer({{"Age", "1"}}), Failure(Failure::Case::invalidResponse)},
        {"etag", mediaAnswer({{"ETag", "\"x\""}}), Failure(Failure::Case::invalidResponse)},
        {"last modified", mediaAnswer({{"Last-Modified", "Mon, 01 Jan 2026 00:00:00 GMT"}}), Failure(Failure::Case::invalidResponse)},
        {"redirect", mediaAnswer({{"Location", "/elsewhere"}}, 302), Failure::statusOf(302)},
        {"partial", mediaAnswer({{"Content-Range", "bytes 0-15/32"}}, 206), Failure::statusOf(206)},
        {"no bytes", mediaAnswer({}, 200, QByteArray("")), Failure(Failure::Case::invalidResponse)},
        {"declared 31457281", mediaAnswer({{"Content-Length", "31457281"}}), Failure(Failure::Case::oversized)},
        {"declares more than it sends", mediaAnswer({{"Content-Length", "17"}}), Failure(Failure::Case::invalidResponse)},
        {"a JSON answer is no media", storyAnswer(200, R"({"ok":true})"), Failure(Failure::Case::invalidResponse)},
    };
    for (const Case& c : cases) {
        // Qt sends a request again when the server closes the connection before it has
        // begun to read the answer (as the answers lying about their length do): each
        // sending gets the same answer, and what is left of it goes before the next case.
        TestServer::Answer answer = c.answer;
        answer.times = 3;
        server->force(path, answer);
        const auto settled =
            runTask(settle(StoryMediaTransport114(*client).fetch(path, "s1", Variant::original, session())));
        server->unforce(path);
        // The accepted case expects no failure, and the check below then makes sure that the bytes
        // arrived unchanged.
        EXPECT_EQ(failureOf(settled), c.failure) << c.name;
        if (!c.failure) {
            EXPECT_EQ(settled.value, body) << c.name;
        }
    }
}

TEST_F(StoriesClientTest, ProbesNameAMediaTypeTheirLengthAndByteRanges)
{
    // Serves the same 8 JPEG bytes whatever type the headers claim. The probe for video/mp4 still
    // succeeds, so it rests on the headers and not on the content.
    const auto probe = [&](Variant variant, QList<std::pair<QString, QString>> headers) {
        const QString path = "/api/statuses/stories/media/s1/" + rawValue(variant);
        QList<std::pair<QString, QString>> all{{"X-Content-Type-Options", "nosniff"}, {"Accept-Ranges", "bytes"}};
        all.append(headers);
        server->force(path, storyAnswer(200, jpegBytes(8), all));
        return runTask(settle(done(StoryMediaTransport114(*client).validate(path, "s1", variant, session()))));
    };
    struct Case {
        const char* name;
        Variant variant;
        QList<std::pair<QString, QString>> headers;
        bool confirmed;
    };
    // An original may be a video, a thumbnail must be an image. The type has to stand alone, so a
    // charset parameter is refused even behind image/jpeg.
    const std::vector<Case> cases{
        {"original video", Variant::original, {{"Content-Type", "video/mp4"}}, true},
        {"thumbnail video", Variant::thumb, {{"Content-Type", "video/mp4"}}, false},
        {"thumbnail image", Variant::thumb, {{"Content-Type", "image/webp"}}, true},
        {"charset parameter", Variant::original, {{"Content-Type", "image/jpeg; charset=x"}}, false},
        {"no byte ranges", Variant::original, {{"Content-Type", "image/jpeg"}, {"Accept-Ranges", ""}}, false},
        {"text", Variant::original, {{"Content-Type", "text/html"}}, false},
    };
    for (const Case& c : cases) {
        const auto settled = probe(c.variant, c.headers);
        EXPECT_EQ(settled.value.has_value(), c.confirmed) << c.name;
        if (!c.confirmed) {
            EXPECT_EQ(failureOf(settled), Failure(Failure::Case::invalidResponse)) << c.name;
        }
    }
    // Calls the exchange directly with combinations it must reject. Here a head request still
    // expects JSON, though an answer to HEAD has no body to read it from.
    StoryMediaTransport114::Exchange json;
    json.url = server->url("/api/statuses/stories/media/s1/original");
    json.head = true;
    EXPECT_EQ(failureOf(runTask(settle(StoryMediaTransport114::exchange(json, CancelToken())))),
              Failure(Failure::Case::invalidPayload));
    // Clearing json removes the first cause, so the refusal that follows is due to the two
    // accepted statuses.
    json.json = false;
    json.statuses = {200, 201};
    EXPECT_EQ(failureOf(runTask(settle(StoryMediaTransport114::exchange(json, CancelToken())))),
              Failure(Failure::Case::invalidPayload));
}

TEST_F(StoriesClientTest, MediaOfAStaleSignInOrAWithdrawnCallerIsDropped)
{
    seed({story("s1", "u2")});
    const QString path = "/api/statuses/stories/media/s1/original";
    const StoryMediaTransport114 media(*client);
    // A bearer the server no longer knows.
    server->expireTokensOf(QStringLiteral("u1"));
    EXPECT_EQ(failureOf(runTask(settle(media.fetch(path, "s1", Variant::original, session())))), Failure::statusOf(401));

    // A fresh sign-in gives a bearer the server knows, so the second half fails for no other
    // reason than the withdrawn admission.
    signIn(QStringLiteral("u1"));
    server->clearRequests();
    bool admits = true;
    server->force(path, storyAnswer(200, jpegBytes(16),
                                    {{"Content-Type", "image/jpeg"}, {"X-Content-Type-Options", "nosniff"}}, 400));
    // The admission is asked again after the answer: it holds when the request leaves and is
    // withdrawn while the bytes are still awaited.
    auto fetching = settle(media.fetch(path, "s1", Variant::original, session(), [&admits] { return admits; }));
    ASSERT_TRUE(waitUntil([&] { return requestCount(path) == 1; }));
    admits = false;
    const auto settled = runTask(std::move(fetching));
    EXPECT_TRUE(settled.cancelled());
    EXPECT_FALSE(settled.value.has_value());
}

// MARK: - Contact calls

TEST_F(StoriesClientTest, TheContactSourceIsReadUnderTheBoundSessionAndSelectedAndFed)
{
    seed({});
    const StoryContract114::ContactSource first = runTask(stories.contactSource());
    // Revision 0 belongs to an account that has not yet selected a source. Each write names the
    // revision it builds on and moves it up by one, so this test runs through 0, 1 and 2.
    EXPECT_EQ(first.revision, "0");
    EXPECT_FALSE(first.selected);

    const StoryContract114::ContactSource selected = runTask(stories.selectContactSource("0", session()));
    EXPECT_EQ(selected.revision, "1");
    EXPECT_TRUE(selected.selected && selected.isCurrentSource && selected.canWrite);
    // Selecting makes this device the source but brings no contacts, so nothing is available and
    // no validity end is set yet.
    EXPECT_FALSE(selected.available || selected.validUntil);

    // Built on revision 1, the one the selection returned. The result of make is optional and is
    // dereferenced below because these arguments are valid.
    const auto full = StoryContract114::ContactsSnapshotRequest::make("1", true, true, {"u2"});
    const StoryContract114::ContactSource fed = runTask(stories.putContacts(*full, session()));
    EXPECT_EQ(fed.revision, "2");
    EXPECT_TRUE(fed.available && fed.complete && fed.validUntil);
    EXPECT_EQ(featureLog("stories").last().toObject()["body"].toObject()["userIds"].toArray(), QJsonArray({"u2"}));
    // A withdrawal is a snapshot with both flags false and no ids. It builds on revision 2 and
    // leaves the source without available contacts.
    const auto withdrawal = StoryContract114::ContactsSnapshotRequest::make("2", false, false, {});
    EXPECT_FALSE(runTask(stories.putContacts(*withdrawal, session())).available);

    // Bound to u1 and stale once u2 signs in, so the read must not quietly answer for the other
    // account.
    const TaskContext bound(session(), CancelToken());
    signIn(QStringLiteral("u2"));
    EXPECT_TRUE(runTask(settle(stories.contactSource(std::nullopt, bound))).cancelled());

    // Ends without its brace, like the staged upload answer, so a key can be added or the version
    // changed.
    const QByteArray record = R"({"schemaVersion":1,"revision":"5","selected":true,"isCurrentSource":false,"canWrite":false,"available":false,"complete":false,"validUntil":null)";
    // A plain read of the source tolerates an unknown key. An answer to a put or a selection does
    // not, as the ninth key in the last test shows.
    server->force("/api/statuses/stories/contacts/source", storyAnswer(200, record + R"(,"extra":1})"));
    EXPECT_EQ(runTask(stories.contactSource()).revision, "5");
    server->force("/api/statuses/stories/contacts/source",
                  storyAnswer(200, QByteArray(record).replace("\"schemaVersion\":1", "\"schemaVersion\":2") + "}"));
    EXPECT_EQ(readErrorOf(runTask(settle(stories.contactSource()))), ReadError::Case::invalidContract);
}

// The server keeps a contacts-only story to its author and the people his own contacts
// name: nobody else finds it in a feed or on the author's page, nor reaches it; and each
// account's contact source and contacts are its own.
TEST_F(StoriesClientTest, AContactsStoryIsSeenOnlyByTheContactsItsAuthorNamed)
{
    // The contacts story is a minute newer, so where both are visible near comes before open.
    seed({story("near", "u2", 1, "contacts"), story("open", "u2", 2)});
    const auto feed = [&](Read::Scope scope) {
        QStringList ids;
        for (const Read::Item& item : runTask(stories.feed(scope, std::nullopt, 30)).items)
            ids << item.id;
        return ids;
    };
    const auto page = [&] {
        QStringList ids;
        for (const Read::Item& item : runTask(stories.byAuthor("u2")))
            ids << item.id;
        return ids;
    };
    // Selects this device as the account's source and uploads the contacts; the revision after.
    const auto name = [&](const QStringList& contacts) {
        // Selecting from revision 0 works only for an account that has made no selection yet, so
        // this is called once for each account. The selection gives revision 1 and the upload 2,
        // hence the "2" expected below.
        const QString selected = runTask(stories.selectContactSource("0", session())).revision;
        const auto snapshot = StoryContract114::ContactsSnapshotRequest::make(selected, true, true, contacts);
        return runTask(stories.putContacts(*snapshot, session())).revision;
    };

    EXPECT_TRUE(feed(Read::Scope::contacts).isEmpty());
    EXPECT_EQ(page(), QStringList{"open"});
    // The server answers 404 and not 403, so the answer looks the same as for a story that does
    // not exist.
    EXPECT_EQ(failureOf(runTask(settle(stories.toggleLike("near", session())))), Failure::statusOf(404));
    // Alice's own contacts name Boris: that shows her nothing of his.
    EXPECT_EQ(name({"u2"}), "2");
    EXPECT_TRUE(feed(Read::Scope::contacts).isEmpty());

    signIn(QStringLiteral("u2"));
    EXPECT_EQ(runTask(stories.contactSource()).revision, "0") << "Alice's source is not his";
    EXPECT_EQ(feed(Read::Scope::contacts), (QStringList{"near", "open"})); // his own, of either audience
    EXPECT_EQ(name({"u1"}), "2");

    // The author has now named u1, and without any change on u1's own side the story shows up in
    // the contacts feed and on the author's page, and can be liked.
    signIn(QStringLiteral("u1"));
    EXPECT_EQ(feed(Read::Scope::contacts), QStringList{"near"});
    EXPECT_EQ(page(), (QStringList{"near", "open"}));
    EXPECT_TRUE(runTask(stories.toggleLike("near", session())).liked);
    EXPECT_TRUE(feed(Read::Scope::public_).contains("open"));
    // Being a contact does not move the story into the public scope; it stays in the contacts feed
    // alone.
    EXPECT_FALSE(feed(Read::Scope::public_).contains("near"));
}

TEST_F(StoriesClientTest, ContactWritesRefuseWhatMustNotBeSent)
{
    seed({});
    // Building this snapshot succeeds, because make is not told who is signed in. The upload
    // compares the list with the session and refuses it for naming u1 itself.
    const auto own = StoryContract114::ContactsSnapshotRequest::make("0", true, true, {"u2", "u1"});
    EXPECT_EQ(failureOf(runTask(settle(stories.putContacts(*own, session())))), Failure(Failure::Case::invalidPayload));
    // Filled in directly instead of through make, so it lacks the user list and the put has to
    // notice that itself.
    StoryContract114::ContactsSnapshotRequest noList{JSONValue::object({{"schemaVersion", 1}, {"baseRevision", "0"}})};
    EXPECT_EQ(failureOf(runTask(settle(stories.putContacts(noList, session())))), Failure(Failure::Case::invalidPayload));
    // A revision with a leading zero is not in the contract's form, although its value would be 1.
    EXPECT_EQ(failureOf(runTask(settle(stories.selectContactSource("01", session())))),
              Failure(Failure::Case::invalidPayload));
    // One number more than the 2000 that a single match may carry.
    EXPECT_EQ(failureOf(runTask(settle(stories.matchContacts(QStringList(2001, "1"), session())))),
              Failure(Failure::Case::invalidPayload));
    EXPECT_EQ(server->requests().size(), 0);

    // A put answered 201 is refused; a selection answered 201 is taken.
    const auto withdrawal = StoryContract114::ContactsSnapshotRequest::make("0", false, false, {});
    // The body is one that a withdrawal from revision 0 should get, so the status alone causes the
    // refusal.
    server->force("/api/statuses/stories/contacts",
                  storyAnswer(201, R"({"schemaVersion":1,"revision":"1","selected":true,"isCurrentSource":true,"canWrite":true,"available":false,"complete":false,"validUntil":null})"));
    EXPECT_EQ(failureOf(runTask(settle(stories.putContacts(*withdrawal, session())))), Failure::statusOf(201));

    // The admission goes while the upload is in flight.
    bool admits = true;
    server->force("/api/statuses/stories/contacts",
                  storyAnswer(200, R"({"schemaVersion":1,"revision":"1","selected":true,"isCurrentSource":true,"canWrite":true,"available":false,"complete":false,"validUntil":null})", {}, 400));
    auto putting = settle(stories.putContacts(*withdrawal, session(), [&admits] { return admits; }));
    // The count is 2 because the put answered 201 above went to the same path and the record was
    // not cleared in between.
    ASSERT_TRUE(waitUntil([&] { return requestCount("/api/statuses/stories/contacts") == 2; }));
    admits = false;
    EXPECT_TRUE(runTask(std::move(putting)).cancelled());
}

TEST_F(StoriesClientTest, MatchesGoOutWithTheLargerBodyLimit)
{
    seed({});
    // 2000 numbers of 32 two-byte characters: past 102400 bytes, within 409600.
    const QStringList phones(2000, QString(32, u'ж'));
    const StoryMatch114::Receipt receipt = runTask(stories.matchContacts(phones, session()));
    EXPECT_EQ(receipt.inputCount, 2000);
    // None of these is a phone number, yet the match succeeds: unusable entries are counted in the
    // receipt and do not fail the call.
    EXPECT_EQ(receipt.invalidCount, 2000);
    EXPECT_GT(server->requests("/api/statuses/stories/contacts/match").last().toObject()["bodyLength"].toInt(), 102400);

    // The counts fit the single number sent, so they give no ground for refusal. What remains is
    // the signed-in user's own id among the matches, which is not accepted.
    server->force("/api/statuses/stories/contacts/match",
                  storyAnswer(200, R"({"schemaVersion":1,"complete":true,"inputCount":1,"normalizedCount":1,"invalidCount":0,"userIds":["u1"]})"));
    EXPECT_EQ(readErrorOf(runTask(settle(stories.matchContacts({"+79990001234"}, session())))),
              ReadError::Case::invalidContract);
}

TEST(StoryContactAnswerTest, APutOrSelectAnswerIsExactlyWhatTheRequestImplies)
{
    // The answer to a snapshot built on revision 41: one higher, with the source selected, current
    // and writable. setting returns a changed copy, so the cases below can derive from it without
    // altering it.
    const JSONObject answer{{"schemaVersion", 1},     {"revision", "42"},  {"selected", true},
                            {"isCurrentSource", true}, {"canWrite", true},  {"available", true},
                            {"complete", true},        {"validUntil", "2026-05-01T12:00:00.000Z"}};
    // A withdrawal and a selection both leave no contacts available, so this one answer fits
    // either request.
    const JSONObject withdrawn = answer.setting("available", false).setting("complete", false).setting("validUntil", nullptr);
    const JSONValue full = StoryContract114::ContactsSnapshotRequest::make("41", true, true, {"u2"})->body;
    const JSONValue withdrawal = StoryContract114::ContactsSnapshotRequest::make("41", false, false, {})->body;
    const JSONValue selection = *StoryContract114::sourceSelectionBody("41");
    // The base is one below the largest signed 64-bit number, so the revision after it,
    // 9223372036854775807, can still be expressed.
    const JSONValue top = *StoryContract114::sourceSelectionBody("9223372036854775806");
    struct Case {
        const char* name;
        JSONObject answer;
        JSONValue request;
        bool accepted;
    };
    // Base 41 allows 42 and neither 41 nor 43. Available and complete must mirror the request, and
    // a validity end belongs to available contacts alone, written in UTC with milliseconds. The
    // bases +41 and 041 both read as 41, while 4a and a lone sign are no numbers. A base past
    // either end of the 64-bit range cannot be read, and the largest one has no successor, so
    // repeating it in the answer does not help.
    const std::vector<Case> cases{
        {"full snapshot", answer, full, true},
        {"withdrawal", withdrawn, withdrawal, true},
        {"selection", withdrawn, selection, true},
        {"the largest revision", withdrawn.setting("revision", "9223372036854775807"), top, true},
        {"revision r+2", answer.setting("revision", "43"), full, false},
        {"revision r", answer.setting("revision", "41"), full, false},
        {"a ninth key", answer.setting("extra", 1), full, false},
        {"not writable", answer.setting("canWrite", false), full, false},
        {"not current", answer.setting("isCurrentSource", false), full, false},
        {"selection answered available", answer, selection, false},
        {"full snapshot without a validity end", answer.setting("validUntil", nullptr), full, false},
        {"withdrawal with a validity end", withdrawn.setting("validUntil", "2026-05-01T12:00:00.000Z"), withdrawal, false},
        {"validity end with an offset", answer.setting("validUntil", "2026-05-01T15:00:00.000+03:00"), full, false},
        {"validity end without fraction", answer.setting("validUntil", "2026-05-01T12:00:00Z"), full, false},
        {"complete differs", answer.setting("complete", false), full, false},
        // The base revision is read as any signed decimal; the answer's is the contract's form.
        {"signed base revision", answer, JSONValue(full.object()->setting("baseRevision", "+41")), true},
        {"base revision with a leading zero", answer, JSONValue(full.object()->setting("baseRevision", "041")), true},
        {"base revision that is no number", answer, JSONValue(full.object()->setting("baseRevision", "4a")), false},
        {"base revision of a bare sign", answer, JSONValue(full.object()->setting("baseRevision", "+")), false},
        {"base revision past 64 bits", withdrawn.setting("revision", "0"),
         JSONValue(selection.object()->setting("baseRevision", "-9223372036854775809")), false},
        {"the largest base revision", withdrawn.setting("revision", "9223372036854775807"),
         JSONValue(selection.object()->setting("baseRevision", "9223372036854775807")), false},
    };
    for (const Case& c : cases) {
        bool accepted = true;
        // Acceptance shows by returning and refusal by throwing, so no result is needed. An
        // exception of another type is not caught here and fails the test.
        try {
            StoriesAPI114::acceptSource(JSONValue(c.answer), c.request);
        } catch (const StoryReadError114& error) {
            EXPECT_EQ(error.value(), StoryReadError114::Case::invalidContract);
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.name;
    }
}
