/*
 * Drives story reads, writes and uploads through the signed-in client against the fixture's test
 * server, and checks both what was sent and how the answer was judged. The read and write helpers
 * start a task, settle turns its end into a value, an error or a cancellation, and failureOf picks
 * out the transport's own failure. Tests that must prove nothing was sent look for an empty
 * request log on the server. The last tests need no server: they check the request built for each
 * write operation, the rules for the base address and the whole-string matcher.
 */
#include "Push/EndpointFixture.h"

#include "Stories/StoriesAPI114.h"
#include "Stories/StoryEndpointURL.h"
#include "Stories/StoryEndpoints114.h"

using namespace qelt;
using namespace qelt::test;

namespace {

using Failure = StoryMediaTransport114::Failure;
using Op = StoryWriteOperation114;

// The read and write helpers each build a StoryEndpoints114 that is gone when the helper returns,
// so a task that has suspended can't lean on that object. Both take the request session at the
// moment of the call, so a test that changes the sign-in afterwards leaves the running task with
// the old session.
class StoriesEndpointsTest : public EndpointTest {
protected:
    QCoro::Task<JSONValue> read(QString path, QMap<QString, QString> query = {})
    {
        return StoryEndpoints114(*client).storiesJSONRead114(std::move(path), std::move(query),
                                                             client->requestSession());
    }
    // An empty admission means no check: the writes below that leave it out do reach the server. A
    // test passes its own callable to refuse a write or to withdraw it midway.
    QCoro::Task<JSONValue> write(Op op, StoryMediaTransport114::Admission admission = {})
    {
        return StoryEndpoints114(*client).storiesJSONWrite114(
            std::move(op), client->requestSession(), std::move(admission), StoryMediaTransport114::ephemeral());
    }
    // A missing request gives an empty object, and a check that some header is absent would pass
    // on it. Pair such a check with one for a value that has to be there, as the feed test does.
    QJsonObject lastRequest(const QString& path)
    {
        const QJsonArray all = server->requests(path);
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }
};

// Empty unless the task ended with the transport's Failure, so comparing the result with a Failure
// also checks the type of the error. A success and an error of another type both come back empty.
template<typename T>
std::optional<Failure> failureOf(const Settled<T>& settled)
{
    return settled.template errorAs<Failure>();
}

} // namespace

TEST_F(StoriesEndpointsTest, FeedReadSendsSortedQueryAndTheStrictHeaders)
{
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    // 256 characters is the longest cursor a read accepts; 257 are refused in the next test.
    const QString cursor(256, u'a');
    // The query is given as scope, limit, cursor and leaves as cursor, limit, scope: QMap keeps
    // its keys sorted, and the raw query has to follow that order.
    const JSONValue answer = runTask(read(QStringLiteral("/statuses/stories"),
                                          {{"scope", "contacts"}, {"limit", "30"}, {"cursor", cursor}}));
    EXPECT_EQ(answer[u"path"].stringValue(), std::optional<QString>("/api/statuses/stories"));
    EXPECT_EQ(answer[u"rawQuery"].stringValue(), std::optional<QString>("cursor=" + cursor + "&limit=30&scope=contacts"));
    const QJsonObject headers = lastRequest("/api/statuses/stories")["headers"].toObject();
    EXPECT_EQ(headers["authorization"].toString(), "Bearer " + access);
    EXPECT_EQ(headers["accept"].toString(), "application/json");
    EXPECT_EQ(headers["cache-control"].toString(), "no-store");
    EXPECT_EQ(headers["pragma"].toString(), "no-cache");
    // A read has no body and so names no content type, and the sign-in travels in the
    // authorization header, not in a cookie.
    EXPECT_FALSE(headers.contains("content-type"));
    EXPECT_FALSE(headers.contains("cookie"));
}

// Walks through the paths and query values a read allows. A refused row has to fail as invalidPath
// with no request made, so the rule is applied before the network is touched. The edges show in
// pairs: a limit of 30 passes and 31 fails, an author id of 191 characters passes and 192 fail. A
// limit has to be plain digits without a leading zero, sign or space, which is why 05, +5 and a
// padded 5 are refused although their number is in range.
TEST_F(StoriesEndpointsTest, ReadRuleRefusesBeforeAnythingIsSent)
{
    signIn(QStringLiteral("u1"));
    struct Case {
        QString path;
        QMap<QString, QString> query;
        bool passes;
    };
    const QString id191(191, u'A');
    // A key can be right on one path and wrong on another: limit fits the feed but is refused on
    // capabilities. A further segment, a trailing slash or a newline after the id also spoils a
    // path, so the rule has to match the path to its very end.
    const std::vector<Case> cases{
        {"/statuses/stories", {{"limit", "1"}}, true},
        {"/statuses/stories", {{"limit", "30"}}, true},
        {"/statuses/stories", {{"limit", "0"}}, false},
        {"/statuses/stories", {{"limit", "05"}}, false},
        {"/statuses/stories", {{"limit", "31"}}, false},
        {"/statuses/stories", {{"limit", "99"}}, false},
        {"/statuses/stories", {{"limit", "100"}}, false},
        {"/statuses/stories", {{"limit", "+5"}}, false},
        {"/statuses/stories", {{"limit", " 5"}}, false},
        {"/statuses/stories", {{"cursor", QString(257, u'a')}}, false},
        {"/statuses/stories", {{"cursor", "a.b"}}, false},
        {"/statuses/stories", {{"cursor", "a=b"}}, false},
        {"/statuses/stories", {{"page", "1"}}, false},
        {"/statuses/stories", {{"scope", "public"}}, true},
        {"/statuses/stories", {{"scope", "legacy_public"}}, false},
        {"/statuses/stories/by/" + id191, {}, true},
        {"/statuses/stories/by/" + id191 + "A", {}, false},
        {"/statuses/stories/by/", {}, false},
        {"/statuses/stories/by/abc/more", {}, false},
        {"/statuses/stories/by/abc\n", {}, false},
        {"/statuses/stories/", {}, false},
        {"/statuses/stories/capabilities", {}, true},
        {"/statuses/stories/capabilities", {{"limit", "5"}}, false},
        {"/statuses/stories/contacts/source", {}, true},
        {"/statuses/storiesx", {}, false},
        {"/users/me", {}, false},
    };
    for (const Case& c : cases) {
        // The log is shared by all rows. Without clearing it, the request of an accepted row would
        // be counted against the next refused one.
        server->clearRequests();
        const auto settled = runTask(settle(read(c.path, c.query)));
        const auto failure = failureOf(settled);
        if (c.passes) {
            EXPECT_TRUE(settled.value.has_value()) << c.path.toStdString();
        } else {
            EXPECT_EQ(failure, Failure(Failure::Case::invalidPath)) << c.path.toStdString();
            EXPECT_EQ(server->requests().size(), 0) << c.path.toStdString();
        }
    }
}

// Each row changes the status, a header or the body of storyAnswer's default, which passes as it
// stands in the accepted row. Cache directives, the vary list and the media type are matched
// without regard to case or extra spaces. A max-age of 0 is refused although it grants no
// lifetime: the presence of the directive is enough.
TEST_F(StoriesEndpointsTest, StrictAnswerChecks)
{
    signIn(QStringLiteral("u1"));
    const QString path = QStringLiteral("/api/statuses/stories/capabilities");
    struct Case {
        const char* name;
        TestServer::Answer answer;
        // Empty means the answer has to be accepted.
        std::optional<Failure> failure;
    };
    const QByteArray ok = R"({"ok":true})";
    const std::vector<Case> cases{
        {"accepted", storyAnswer(200, ok), std::nullopt},
        // Both directives: an answer a shared cache may keep could reach another account.
        {"no-store only", storyAnswer(200, ok, {{"Cache-Control", "no-store"}}), Failure(Failure::Case::invalidResponse)},
        {"private only", storyAnswer(200, ok, {{"Cache-Control", "private"}}), Failure(Failure::Case::invalidResponse)},
        {"directives in any order", storyAnswer(200, ok, {{"Cache-Control", "No-Store,  PRIVATE"}}), std::nullopt},
        {"public", storyAnswer(200, ok, {{"Cache-Control", "private, no-store, public"}}), Failure(Failure::Case::invalidResponse)},
        {"max-age", storyAnswer(200, ok, {{"Cache-Control", "private, no-store, max-age=0"}}), Failure(Failure::Case::invalidResponse)},
        {"s-maxage", storyAnswer(200, ok, {{"Cache-Control", "private, no-store, s-maxage=1"}}), Failure(Failure::Case::invalidResponse)},
        {"no cache control", storyAnswer(200, ok, {{"Cache-Control", ""}}), Failure(Failure::Case::invalidResponse)},
        {"no vary", storyAnswer(200, ok, {{"Vary", ""}}), Failure(Failure::Case::invalidResponse)},
        {"vary list", storyAnswer(200, ok, {{"Vary", "Accept, AUTHORIZATION"}}), std::nullopt},
        {"age", storyAnswer(200, ok, {{"Age", "3"}}), Failure(Failure::Case::invalidResponse)},
        {"content range", storyAnswer(200, ok, {{"Content-Range", "bytes 0-10/11"}}), Failure(Failure::Case::invalidResponse)},
        {"media type", storyAnswer(200, ok, {{"Content-Type", "text/plain"}}), Failure(Failure::Case::invalidResponse)},
        {"media type params", storyAnswer(200, ok, {{"Content-Type", " Application/JSON ; charset=utf-8"}}), std::nullopt},
        {"zero length", storyAnswer(200, {}), Failure(Failure::Case::invalidResponse)},
        {"oversized", storyAnswer(200, jsonOfSize(524289)), Failure(Failure::Case::oversized)},
        {"at the limit", storyAnswer(200, jsonOfSize(524288)), std::nullopt},
        {"status 201", storyAnswer(201, ok), Failure::statusOf(201)},
        {"unauthorised", storyAnswer(401, ok), Failure::statusOf(401)},
        {"redirect", storyAnswer(302, ok, {{"Location", "/api/statuses/stories"}}), Failure::statusOf(302)},
        {"challenge", storyAnswer(401, ok, {{"WWW-Authenticate", "Basic realm=\"x\""}}),
         Failure(Failure::Case::credentialsRefused)},
    };
    // A plain 401 comes back as its status, but a 401 with a Basic challenge becomes
    // credentialsRefused, and a 302 is reported instead of followed. The size edge is 512 KiB:
    // 524288 bytes pass and 524289 are oversized.
    for (const Case& c : cases) {
        server->clearRequests();
        server->force(path, c.answer);
        const auto settled = runTask(settle(read(QStringLiteral("/statuses/stories/capabilities"))));
        if (c.failure) {
            EXPECT_EQ(failureOf(settled), c.failure) << c.name;
        } else {
            EXPECT_TRUE(settled.value.has_value()) << c.name;
        }
        // Never refreshed, never repeated.
        EXPECT_EQ(server->requests(path).size(), 1) << c.name;
        // A 401 is the answer that could prompt a token refresh, so the two rows with that status
        // are the ones this count matters for most.
        EXPECT_EQ(requestCount("/api/auth/refresh"), 0) << c.name;
    }
}

// The answer for the id chunked comes without a length and has to be accepted, unlike the
// zero-length answer in the test above. Text that isn't JSON passes the transport's checks and
// then ends in JSONParseError, not in a transport Failure, so a caller has to expect both types.
TEST_F(StoriesEndpointsTest, AnswerWithoutLengthIsAcceptedAndNotJSONIsTheParserFailure)
{
    signIn(QStringLiteral("u1"));
    const JSONValue value = runTask(read(QStringLiteral("/statuses/stories/by/chunked")));
    EXPECT_NE(value[u"items"].array(), nullptr);

    server->force("/api/statuses/stories", storyAnswer(200, "not json"));
    const auto settled = runTask(settle(read(QStringLiteral("/statuses/stories"))));
    EXPECT_TRUE(settled.errorAs<JSONParseError>().has_value());
}

TEST_F(StoriesEndpointsTest, ReadWithoutSessionUserEndsCancelledWithoutRequest)
{
    signIn(QStringLiteral("u1"));
    APIRequestSession session = client->requestSession();
    // Only this copy of the session loses its user; the client itself stays signed in. The read
    // has to judge the session it was handed, and it ends as a cancellation, not as a Failure.
    session.scope.user = QString();
    const auto settled =
        runTask(settle(StoryEndpoints114(*client).storiesJSONRead114(QStringLiteral("/statuses/stories"), {},
                                                                     session)));
    EXPECT_TRUE(settled.cancelled());
    EXPECT_EQ(server->requests().size(), 0);
}

// A failure before any answer carries the code the main transport gives it, so that
// callers read it the same: an address whose scheme nothing serves is an unsupported
// URL, not an unknown failure.
TEST(StoryMediaTransportTest, AFailureBeforeAnyAnswerCarriesTheTransportsCode)
{
    // The exchange is built by hand and given straight to the transport, since makeEndpointURL
    // would refuse this scheme with invalidOrigin before the transport saw it.
    StoryMediaTransport114::Exchange exchange;
    exchange.url = QUrl(QStringLiteral("qelt-none://127.0.0.1/api/statuses/stories"));
    exchange.bearer = QStringLiteral("tok-1");
    const auto error =
        runTask(settle(StoryMediaTransport114::exchange(std::move(exchange), CancelToken()))).errorAs<APIError>();
    // Both asserts have to stop the test, because the lines after them dereference the results.
    ASSERT_TRUE(error.has_value());
    ASSERT_TRUE(error->as<APIError::Transport>());
    EXPECT_EQ(error->as<APIError::Transport>()->code, URLErrorCode::unsupportedURL);
}

// The answer is valid, yet the session that asked for it is over when it arrives, so it must be
// dropped. The read covers a sign-out. The write covers another user signing in, where handing
// over the answer would give u2 a result meant for u1.
TEST_F(StoriesEndpointsTest, SessionChangeDuringTheExchangeDropsAValidAnswer)
{
    signIn(QStringLiteral("u1"));
    server->force("/api/statuses/stories", storyAnswer(200, R"({"items":[]})", {}, 400));
    auto reading = settle(read(QStringLiteral("/statuses/stories")));
    // Waiting until the request shows up on the server places the sign-out between sending and
    // answering. An earlier sign-out would exercise the check before sending instead.
    ASSERT_TRUE(waitUntil([&] { return requestCount("/api/statuses/stories") == 1; }));
    signOut();
    EXPECT_TRUE(runTask(std::move(reading)).cancelled());

    signIn(QStringLiteral("u1"));
    server->force("/api/statuses/stories/like-me/like", storyAnswer(200, R"({"ok":true})", {}, 400));
    auto writing = settle(write(Op{Op::Like{"like-me"}}));
    ASSERT_TRUE(waitUntil([&] { return requestCount("/api/statuses/stories/like-me/like") == 1; }));
    signIn(QStringLiteral("u2"));
    EXPECT_TRUE(runTask(std::move(writing)).cancelled());
}

TEST_F(StoriesEndpointsTest, CancellingTheTaskStopsTheExchange)
{
    signIn(QStringLiteral("u1"));
    // The answer is held back for 5000, longer than the three seconds runTask is given below, so
    // the test can pass only if the cancellation itself ends the exchange.
    server->force("/api/statuses/stories", storyAnswer(200, R"({"items":[]})", {}, 5000));
    TaskContext ctx;
    auto reading = settle(StoryEndpoints114(*client).storiesJSONRead114(QStringLiteral("/statuses/stories"), {},
                                                                        client->requestSession(), ctx));
    ASSERT_TRUE(waitUntil([&] { return requestCount("/api/statuses/stories") == 1; }));
    // The context went in with the call, and cancelling it now has to reach the exchange that is
    // already running.
    ctx.cancel.cancel();
    EXPECT_TRUE(runTask(std::move(reading), std::chrono::seconds(3)).cancelled());
}

// Which statuses count as success depends on the operation, not on the path. Listing comments and
// adding one share the path s1/comments, but a 201 is refused for the first and accepted for the
// second. A delete doesn't accept 204 either. A refused status comes back as Failure::statusOf
// with its number, so the caller can still tell which one it was.
TEST_F(StoriesEndpointsTest, WriteStatusesFollowTheOperationTable)
{
    signIn(QStringLiteral("u1"));
    struct Case {
        const char* name;
        Op op;
        QString path;
        int status;
        bool accepted;
    };
    const JSONValue match = JSONValue::object({{"phones", JSONValue::array({})}});
    const std::vector<Case> cases{
        {"like 201", Op{Op::Like{"s1"}}, "/api/statuses/stories/s1/like", 201, true},
        {"like 200", Op{Op::Like{"s1"}}, "/api/statuses/stories/s1/like", 200, true},
        {"match 201", Op{Op::MatchContacts{match}}, "/api/statuses/stories/contacts/match", 201, false},
        {"report 201", Op{Op::ReportStory{"s1", ReportReason::spam, std::nullopt}},
         "/api/statuses/stories/s1/report", 201, false},
        {"report comment 201", Op{Op::ReportComment{"c1", ReportReason::abuse, std::nullopt}},
         "/api/statuses/stories/comments/c1/report", 201, false},
        {"delete 201", Op{Op::Remove{"s1"}}, "/api/statuses/stories/s1", 201, false},
        {"delete 204", Op{Op::Remove{"s1"}}, "/api/statuses/stories/s1", 204, false},
        {"comments get 201", Op{Op::Comments{"s1"}}, "/api/statuses/stories/s1/comments", 201, false},
        {"add comment 201", Op{Op::AddComment{"s1", " hi "}}, "/api/statuses/stories/s1/comments", 201, true},
    };
    for (const Case& c : cases) {
        server->force(c.path, storyAnswer(c.status, R"({"ok":true})"));
        const auto settled = runTask(settle(write(c.op)));
        if (c.accepted)
            EXPECT_TRUE(settled.value.has_value()) << c.name;
        else
            EXPECT_EQ(failureOf(settled), Failure::statusOf(c.status)) << c.name;
    }
}

// Without a forced answer the test server describes the request it got, so the method, the body
// and its length are read from the answer. A delete carries the JSON content type although its
// body has 0 bytes. Comment text goes out with its spaces and newline: text of nothing but
// whitespace is refused, but text that is sent isn't trimmed.
TEST_F(StoriesEndpointsTest, EveryWriteCarriesJSONContentTypeAndTheBodyUntrimmed)
{
    signIn(QStringLiteral("u1"));
    const JSONValue removed = runTask(write(Op{Op::Remove{"s1"}}));
    EXPECT_EQ(removed[u"method"].stringValue(), std::optional<QString>("DELETE"));
    EXPECT_EQ(lastRequest("/api/statuses/stories/s1")["headers"].toObject()["content-type"].toString(),
              "application/json");
    EXPECT_EQ(removed[u"bodyLength"].intValue(), std::optional<qint64>(0));

    const JSONValue added = runTask(write(Op{Op::AddComment{"s1", "  привет\n"}}));
    EXPECT_EQ(added[u"body"][u"text"].stringValue(), std::optional<QString>("  привет\n"));
    const JSONValue reported = runTask(write(Op{Op::ReportComment{"c9", ReportReason::nudity, "зачем"}}));
    EXPECT_EQ(reported[u"body"], JSONValue::object({{"reason", "nudity"}, {"comment", "зачем"}}));
}

// Request limits belong to the operation: Create takes 102400 bytes (100 KiB) and MatchContacts
// 409600 (400 KiB). Answer limits differ as well: 16385 bytes are too many for a report, while
// Comments may return 2097152 (2 MiB), four times what the capabilities read accepts. Both
// directions use the same oversized failure.
TEST_F(StoriesEndpointsTest, WriteBodyAndAnswerLimits)
{
    signIn(QStringLiteral("u1"));
    // The bytes are parsed into a value and encoded again for sending, so the one-byte edges below
    // hold only if jsonOfSize makes JSON that keeps its length through both steps.
    const auto body = [](qsizetype size) { return JSONValue::fromData(jsonOfSize(size)); };
    const auto outcome = [&](Op op) { return runTask(settle(write(std::move(op)))); };
    EXPECT_TRUE(outcome(Op{Op::Create{body(102400)}}).value.has_value());
    // The accepted Create above left a request in the log, which would spoil the count of 0 below.
    server->clearRequests();
    EXPECT_EQ(failureOf(outcome(Op{Op::Create{body(102401)}})), Failure(Failure::Case::oversized));
    EXPECT_EQ(server->requests().size(), 0);
    EXPECT_TRUE(outcome(Op{Op::MatchContacts{body(409600)}}).value.has_value());
    EXPECT_EQ(failureOf(outcome(Op{Op::MatchContacts{body(409601)}})), Failure(Failure::Case::oversized));
    EXPECT_EQ(failureOf(outcome(Op{Op::Contacts{body(102401)}})), Failure(Failure::Case::oversized));

    server->force("/api/statuses/stories/s1/report", storyAnswer(200, jsonOfSize(16385)));
    EXPECT_EQ(failureOf(outcome(Op{Op::ReportStory{"s1", ReportReason::spam, {}}})),
              Failure(Failure::Case::oversized));
    server->force("/api/statuses/stories/s1/comments", storyAnswer(200, jsonOfSize(2097152)));
    EXPECT_TRUE(outcome(Op{Op::Comments{"s1"}}).value.has_value());
}

// The admission counts before sending and again once the answer is on its way, and a refusal at
// either point ends the write as a cancellation. The session's user must also fit the identifier
// rule: the dot in a.b and a length of 192, one over the limit, each stop the write before a
// request is made.
TEST_F(StoriesEndpointsTest, WriteAdmissionAndTheSessionUserRule)
{
    signIn(QStringLiteral("u1"));
    EXPECT_TRUE(runTask(settle(write(Op{Op::Like{"s1"}}, [] { return false; }))).cancelled());
    EXPECT_EQ(server->requests().size(), 0);

    // The admission withdraws while the answer is on its way.
    bool admits = true;
    server->force("/api/statuses/stories/s1/view", storyAnswer(200, R"({"ok":true})", {}, 400));
    // The callable holds admits by reference, so the change below is seen by the write that is
    // already running. The variable has to outlive the task.
    auto viewing = settle(write(Op{Op::View{"s1"}}, [&] { return admits; }));
    ASSERT_TRUE(waitUntil([&] { return requestCount("/api/statuses/stories/s1/view") == 1; }));
    admits = false;
    EXPECT_TRUE(runTask(std::move(viewing)).cancelled());

    for (const QString& user : {QStringLiteral("a.b"), QString(192, u'u')}) {
        signInAs(user, QStringLiteral("token-") + user);
        server->clearRequests();
        EXPECT_TRUE(runTask(settle(write(Op{Op::Like{"s1"}}))).cancelled());
        EXPECT_EQ(server->requests().size(), 0);
    }
}

// The user rule holds one layer up as well: StoriesAPI114 ends a capabilities call as cancelled
// when the session's user has a dot in it.
TEST_F(StoriesEndpointsTest, StoriesAPIChecksTheSessionUserBeforeReading)
{
    StoriesAPI114 stories(*client);
    signInAs(QStringLiteral("a.b"), QStringLiteral("token-ab"));
    EXPECT_TRUE(runTask(settle(stories.capabilities(client->requestSession()))).cancelled());
    EXPECT_EQ(server->requests().size(), 0);

    signIn(QStringLiteral("u1"));
    // The factory is set after the refused call, so made counts the two reads below and nothing
    // else.
    int made = 0;
    stories.configuration = [&made] {
        ++made;
        return std::make_unique<QNetworkAccessManager>();
    };
    const JSONValue feed =
        runTask(stories.readJSON("/statuses/stories", {{"scope", "public"}, {"limit", "5"}}, client->requestSession()));
    EXPECT_EQ(feed[u"rawQuery"].stringValue(), std::optional<QString>("limit=5&scope=public"));
    const JSONValue byAuthor = runTask(stories.readJSON("/statuses/stories/by/u2", {}, client->requestSession()));
    EXPECT_EQ(byAuthor[u"path"].stringValue(), std::optional<QString>("/api/statuses/stories/by/u2"));
    EXPECT_EQ(made, 2); // a fresh manager for every call
}

// MARK: - Upload

TEST_F(StoriesEndpointsTest, UploadSendsOneExactMultipartPart)
{
    // Sends the largest allowed upload and then a tiny one that looks like multipart framing. The
    // server reports the size of the part it parsed and the length of the whole body. Their
    // difference is a fixed 215 bytes of framing, which UploadBodyLayout checks byte for byte at
    // both ends.
    signIn(QStringLiteral("u1"));
    QByteArray media(StoryContract114::maxUploadBytes, 'm');
    const JSONValue first = runTask(StoryEndpoints114(*client).storiesMediaUpload114(
                                        media, client->requestSession(), StoryMediaTransport114::ephemeral()),
                                    std::chrono::seconds(60));
    EXPECT_EQ(first[u"media"][u"size"].intValue(), std::optional<qint64>(StoryContract114::maxUploadBytes));
    EXPECT_EQ(first[u"media"][u"bodyLength"].intValue(), std::optional<qint64>(StoryContract114::maxUploadBytes + 215));

    // These seven bytes (2 + 3 + 2) imitate a delimiter line. They arrive whole because the part
    // is closed by a long boundary they don't contain, and the check below shows that the second
    // upload got a boundary of its own.
    const JSONValue second = runTask(StoryEndpoints114(*client).storiesMediaUpload114(
        QByteArray("\r\n--x\r\n"), client->requestSession(), StoryMediaTransport114::ephemeral()));
    EXPECT_EQ(second[u"media"][u"size"].intValue(), std::optional<qint64>(7));
    EXPECT_NE(first[u"media"][u"boundary"], second[u"media"][u"boundary"]);
    EXPECT_TRUE(first[u"media"][u"boundary"].stringValue()->startsWith("Stories114-"));
}

TEST_F(StoriesEndpointsTest, UploadBodyLayout)
{
    // The prefix Stories114- takes 11 of the 47 characters and leaves 36. Uppercasing the whole
    // and then restoring the prefix must change nothing, so those 36 hold no lowercase letter.
    const QByteArray boundary = StoryEndpoints114::uploadBoundary();
    EXPECT_EQ(boundary.size(), 47);
    EXPECT_EQ(boundary, boundary.toUpper().replace("STORIES", "Stories"));
    const QByteArray body = StoryEndpoints114::uploadBody("abc", boundary);
    EXPECT_EQ(body.size(), 3 + 215);
    EXPECT_TRUE(body.startsWith("--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"media.bin\"\r\n"));
    EXPECT_TRUE(body.endsWith("\r\nabc\r\n--" + boundary + "--\r\n"));
}

// An empty upload and one that is a single byte too long share the oversized failure, and neither
// reaches the server. The rest covers the answer's status, an admission that refuses and a user
// name with a space in it; the last two end as cancellations, not as failures.
TEST_F(StoriesEndpointsTest, UploadRefusals)
{
    signIn(QStringLiteral("u1"));
    const auto upload = [&](QByteArray media) {
        return runTask(settle(StoryEndpoints114(*client).storiesMediaUpload114(
                           std::move(media), client->requestSession(), StoryMediaTransport114::ephemeral())),
                       std::chrono::seconds(60));
    };
    EXPECT_EQ(failureOf(upload({})), Failure(Failure::Case::oversized));
    EXPECT_EQ(failureOf(upload(QByteArray(StoryContract114::maxUploadBytes + 1, 'm'))), Failure(Failure::Case::oversized));
    EXPECT_EQ(requestCount("/api/statuses/stories/upload"), 0);

    // The forced answer takes the place of the server's description of the upload, and its JSON
    // has to come back unchanged.
    server->force("/api/statuses/stories/upload", storyAnswer(200, R"({"id":"m1"})"));
    EXPECT_EQ(upload("x").value, JSONValue::object({{"id", "m1"}}));
    for (int status : {204, 400}) {
        server->force("/api/statuses/stories/upload", storyAnswer(status, R"({"id":"m1"})"));
        EXPECT_EQ(failureOf(upload("x")), Failure::statusOf(status));
    }

    EXPECT_TRUE(runTask(settle(StoryEndpoints114(*client).storiesMediaUpload114(
                            "x", client->requestSession(), [] { return false; }, StoryMediaTransport114::ephemeral())))
                    .cancelled());
    signInAs(QStringLiteral("bad user"), QStringLiteral("token-bad"));
    // The uploads above are still in the log and have to go before the final count of 0.
    server->clearRequests();
    EXPECT_TRUE(upload("x").cancelled());
    EXPECT_EQ(server->requests().size(), 0);
}

// MARK: - Values

TEST(StoryWriteOperationTest, RequestsPerCase)
{
    // The rows pin the method, path and body each operation turns into. They have to stand in the
    // order of Op::allCases, as each row is compared with the entry at its own index, so a new
    // operation needs its row at the matching place.
    struct Case {
        Op op;
        HTTPMethod method;
        QString path;
        // Empty means the request has to carry Body::none, which is not the same as an empty JSON
        // object.
        std::optional<JSONValue> body;
    };
    const JSONValue body = JSONValue::object({{"a", 1}});
    const std::vector<Case> cases{
        {Op{Op::Create{body}}, HTTPMethod::Post, "/statuses/stories", body},
        {Op{Op::Like{"a_B-9"}}, HTTPMethod::Post, "/statuses/stories/a_B-9/like", std::nullopt},
        {Op{Op::View{"s"}}, HTTPMethod::Post, "/statuses/stories/s/view", std::nullopt},
        {Op{Op::Remove{"s"}}, HTTPMethod::Delete, "/statuses/stories/s", std::nullopt},
        {Op{Op::Comments{"s"}}, HTTPMethod::Get, "/statuses/stories/s/comments", std::nullopt},
        {Op{Op::AddComment{"s", "t"}}, HTTPMethod::Post, "/statuses/stories/s/comments", JSONValue::object({{"text", "t"}})},
        {Op{Op::DeleteComment{"c"}}, HTTPMethod::Delete, "/statuses/stories/comments/c", std::nullopt},
        {Op{Op::Contacts{body}}, HTTPMethod::Put, "/statuses/stories/contacts", body},
        {Op{Op::SelectSource{body}}, HTTPMethod::Post, "/statuses/stories/contacts/source", body},
        {Op{Op::MatchContacts{body}}, HTTPMethod::Post, "/statuses/stories/contacts/match", body},
        {Op{Op::ReportStory{"s", ReportReason::abuse, std::nullopt}}, HTTPMethod::Post,
         "/statuses/stories/s/report", JSONValue::object({{"reason", "abuse"}})},
        {Op{Op::ReportComment{"c", ReportReason::spam, "x"}}, HTTPMethod::Post,
         "/statuses/stories/comments/c/report", JSONValue::object({{"reason", "spam"}, {"comment", "x"}})},
    };
    // This has to be an ASSERT: with more rows than entries, the loop would index past the end of
    // allCases.
    ASSERT_EQ(cases.size(), Op::allCases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const APIRequest request = cases[i].op.request();
        EXPECT_EQ(cases[i].op.kind(), Op::allCases[i]);
        EXPECT_EQ(request.method, cases[i].method) << i;
        // The operation's path has no /api in front, while the paths the server sees in the tests
        // above do.
        EXPECT_EQ(request.path, cases[i].path) << i;
        EXPECT_TRUE(request.query.isEmpty());
        EXPECT_TRUE(request.authorized);
        EXPECT_EQ(request.timeout, 20);
        if (cases[i].body)
            EXPECT_EQ(request.body, APIRequest::Body::json(*cases[i].body)) << i;
        else
            EXPECT_EQ(request.body, APIRequest::Body::none()) << i;
    }
}

// Checks each reason's word in both directions: the request body must carry it, and fromRawValue
// must turn it back into the same reason. The size check makes a reason added to allReportReasons
// fail here until it has a row.
TEST(StoryWriteOperationTest, EveryReportReasonGoesOnTheWire)
{
    const std::vector<std::pair<ReportReason, QString>> reasons{
        {ReportReason::spam, "spam"},         {ReportReason::abuse, "abuse"}, {ReportReason::nudity, "nudity"},
        {ReportReason::violence, "violence"}, {ReportReason::hate, "hate"},   {ReportReason::other, "other"}};
    ASSERT_EQ(reasons.size(), allReportReasons.size());
    for (const auto& [reason, wire] : reasons) {
        const Op op{Op::ReportStory{"s", reason, std::nullopt}};
        EXPECT_EQ(op.request().body, APIRequest::Body::json(JSONValue::object({{"reason", wire}})));
        EXPECT_EQ(fromRawValue<ReportReason>(wire), reason);
    }
    // An empty comment isn't the same as none: it is sent as an empty string, while nullopt leaves
    // the key out of the body.
    const Op withComment{Op::ReportComment{"c", ReportReason::violence, ""}};
    EXPECT_EQ(withComment.request().body,
              APIRequest::Body::json(JSONValue::object({{"reason", "violence"}, {"comment", ""}})));
}

// Building the request throws when an identifier or a payload breaks a rule, so a bad operation
// fails before there is anything to send. An identifier can't be empty, hold a slash, a percent
// sign or a letter such as ё, or be longer than 191 characters. Comment text made of whitespace
// alone is refused, and U+00A0, U+3000, U+FEFF and U+2028 count as whitespace here.
TEST(StoryWriteOperationTest, RefusedIdentifiersAndPayloads)
{
    struct Case {
        Op op;
        Failure::Case failure;
    };
    const std::vector<Case> cases{
        {Op{Op::Like{""}}, Failure::Case::invalidPath},
        {Op{Op::Like{"a/b"}}, Failure::Case::invalidPath},
        {Op{Op::Remove{"a%2F"}}, Failure::Case::invalidPath},
        {Op{Op::Remove{QString(192, u'a')}}, Failure::Case::invalidPath},
        {Op{Op::DeleteComment{"ё"}}, Failure::Case::invalidPath},
        {Op{Op::AddComment{"s", ""}}, Failure::Case::invalidPayload},
        {Op{Op::AddComment{"s", QString::fromUtf16(u" \t\u00A0\u3000\uFEFF\u2028")}}, Failure::Case::invalidPayload},
        {Op{Op::AddComment{"s", QString(1001, u'x')}}, Failure::Case::invalidPayload},
        {Op{Op::ReportStory{"s", ReportReason::spam, QString(1001, u'x')}}, Failure::Case::invalidPayload},
        {Op{Op::SelectSource{std::nullopt}}, Failure::Case::invalidPayload},
        // The text is checked before the identifier.
        {Op{Op::AddComment{"a/b", QString(1001, u' ')}}, Failure::Case::invalidPayload},
        {Op{Op::AddComment{"a/b", QString(3, u' ')}}, Failure::Case::invalidPayload},
        {Op{Op::AddComment{"a/b", "hi"}}, Failure::Case::invalidPath},
        {Op{Op::ReportStory{"a/b", ReportReason::hate, QString(1001, u'x')}}, Failure::Case::invalidPayload},
        {Op{Op::ReportComment{"a/b", ReportReason::other, QString(1001, u'x')}}, Failure::Case::invalidPayload},
        {Op{Op::ReportComment{"a/b", ReportReason::other, std::nullopt}}, Failure::Case::invalidPath},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        try {
            // Only the throw matters, so the request itself is discarded. The next line runs when
            // a row was let through, and an exception of another type isn't caught and fails the
            // test too.
            cases[i].op.request();
            ADD_FAILURE() << "case " << i << " passed";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.value(), cases[i].failure) << i;
        }
    }
    // The accepted side of the edges: 1000 characters of text pass where 1001 fail, and an id of
    // 191 passes where 192 fail. A zero-width space in front of visible text is no reason to
    // refuse it.
    EXPECT_NO_THROW((Op{Op::AddComment{"s", QString(1000, u'x')}}.request()));
    EXPECT_NO_THROW((Op{Op::AddComment{"s", QString::fromUtf16(u"\u200Bx")}}.request()));
    EXPECT_NO_THROW((Op{Op::Like{QString(191, u'a')}}.request()));
}

TEST(StoryEndpointURLTest, BaseAddressRule)
{
    struct Case {
        const char* base;
        const char* url; // empty: refused
    };
    const std::vector<Case> cases{
        {"https://example.org/api", "https://example.org/api/statuses/stories"},
        {"https://example.org:8443/api/", "https://example.org:8443/api/statuses/stories"},
        {"http://127.0.0.1:9/api", "http://127.0.0.1:9/api/statuses/stories"},
        {"http://localhost/api", "http://localhost/api/statuses/stories"},
        {"http://[::1]:80/api", "http://[::1]:80/api/statuses/stories"},
        {"http://example.org/api", ""},
        {"http://127.0.0.2/api", ""},
        {"ftp://example.org/api", ""},
        {"https://example.org/v2", ""},
        {"https://example.org/", ""},
        {"https://example.org/api?x=1", ""},
        {"https://example.org/api#f", ""},
        {"https://user@example.org/api", ""},
        {"https://user:pw@example.org/api", ""},
        {"https:///api", ""},
    };
    for (const Case& c : cases) {
        try {
            // The given path isn't appended to the base's own /api, so the result holds /api once
            // and not twice. If a row that should be refused gets this far, its empty url can't
            // equal the result and the row fails.
            const QUrl url = makeEndpointURL(QUrl(c.base), "/api/statuses/stories", {});
            EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(), std::string(c.url)) << c.base;
        } catch (const Failure& failure) {
            EXPECT_EQ(std::string(c.url), "") << c.base;
            EXPECT_EQ(failure.value(), Failure::Case::invalidOrigin);
        }
    }
    // The & and = inside a value are percent-encoded, so 1&c=3 stays the value of a and can't turn
    // into a parameter named c.
    const QUrl sorted = makeEndpointURL(QUrl("https://e.org/api"), "/api/x", {{"b", "2"}, {"a", "1&c=3"}});
    EXPECT_EQ(sorted.query(QUrl::FullyEncoded), "a=1%26c%3D3&b=2");
}

// The pattern has to cover the whole string. In a Perl-style expression $ also matches before a
// final newline, so abc followed by a newline is the input that tells a strict end anchor from a
// plain $.
TEST(StoryEndpointURLTest, WholeMatch)
{
    EXPECT_TRUE(wholeMatch(u"abc", "[a-c]+"));
    EXPECT_FALSE(wholeMatch(u"abcd", "[a-c]+"));
    EXPECT_FALSE(wholeMatch(u"abc\n", "[a-c]+"));
    EXPECT_FALSE(wholeMatch(u"xa", "x|a")); // alternatives stay inside the anchors
    EXPECT_TRUE(wholeMatch(u"a", "x|a"));
}
