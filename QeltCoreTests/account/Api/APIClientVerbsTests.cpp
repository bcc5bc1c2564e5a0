/*
 * Drives the client's request methods against the fixture's server and checks what is sent, how
 * answers decode or fail, and which answers are remembered for which sign-in. The usual path is to
 * sign in, force an answer for a path, run the call with runTask and drain the cache before
 * reading back, because remembered answers are written after the call has returned. Where a call
 * may fail, settle turns the outcome into a value, so a cancelled call and an APIError can be told
 * apart. The cache key tests need no fixture.
 */
#include "ClientFixture.h"

#include "Support/Error.h"

#include <QtCore/QJsonDocument>

#include <future>

using namespace qelt;
using namespace qelt::test;

namespace {

class APIClientVerbsTest : public ClientTest {};

// Once written, the chat list is kept as its file's text, which is read on the cache's queue.
std::optional<JSONValue> keptChats(JSONDiskCache& cache)
{
    // result() waits for the queued read, so callers get a plain value; a list that was never
    // written comes back as nullopt.
    const auto snapshot = cache.readChatsSnapshot114(cache.scope()).result();
    return snapshot ? std::optional(snapshot->value) : std::nullopt;
}

// The second entry is a bare string, so comparing whole lists also shows that entries of an
// unexpected shape are kept. setting() gives back a changed copy, hence the assignment.
JSONValue chatList(bool withFlags)
{
    JSONObject chat{{QStringLiteral("id"), "c1"}, {QStringLiteral("title"), "Семья"}};
    if (withFlags)
        chat = chat.setting(QStringLiteral("peerHasStory114"), true);
    return JSONValue::array({JSONValue(chat), "not a chat"});
}

// The smallest type getAs can decode: it needs only a static fromJSON, which throws when "x" is
// missing or not an integer.
struct Point {
    qint64 x = 0;
    static Point fromJSON(const JSONValue& value)
    {
        const auto x = value[u"x"].intValue();
        if (!x)
            throw JSONParseError(QStringLiteral("no x"));
        return Point{*x};
    }
};

} // namespace

TEST(APIClientCacheKeyTest, KeysOfPathsAndQueries)
{
    using Q = APIClient::Query;
    EXPECT_EQ(APIClient::cacheKey(QStringLiteral("/feed"), {}), QStringLiteral("/feed"));
    // The query is written in name order, so the same pairs given in another order share one key.
    // An empty query adds no "?".
    EXPECT_EQ(APIClient::cacheKey(QStringLiteral("/a"), Q{{"b", "2"}, {"a", "1"}}), QStringLiteral("/a?a=1&b=2"));
    EXPECT_EQ(APIClient::cacheKey(QStringLiteral("/feed"), Q{{"limit", "30"}, {"before", "x"}}),
              QStringLiteral("/feed?before=x&limit=30"));
    // The key is not a URL: spaces and Cyrillic letters stay as they are.
    EXPECT_EQ(APIClient::cacheKey(QStringLiteral("/s"), Q{{"q", "Мама и папа"}}), QStringLiteral("/s?q=Мама и папа"));
}

TEST(APIClientCacheKeyTest, DifferentQueriesNeverShareAKey)
{
    using Q = APIClient::Query;
    // Each pair would collide if names and values were glued together unescaped or an empty query
    // were dropped. For example a = "1&b=2" would read "a=1&b=2", just like the two pairs a=1 and
    // b=2. The "%26" row shows that escaping "&" alone is not enough: the percent sign needs it
    // too.
    const std::vector<std::pair<std::pair<QString, Q>, std::pair<QString, Q>>> pairs{
        {{"/x", Q{{"a", "1&b=2"}}}, {"/x", Q{{"a", "1"}, {"b", "2"}}}},
        {{"/x", Q{{"a=1", ""}}}, {"/x", Q{{"a", "1="}}}},
        {{"/x", Q{{"a", "%26"}}}, {"/x", Q{{"a", "&"}}}},
        {{"/x?a=1", Q{}}, {"/x", Q{{"a", "1"}}}},
        {{"/x", Q{{"a", ""}}}, {"/x", Q{}}},
    };
    for (const auto& [left, right] : pairs)
        EXPECT_NE(APIClient::cacheKey(left.first, left.second), APIClient::cacheKey(right.first, right.second))
            << APIClient::cacheKey(left.first, left.second).toStdString();
}

TEST_F(APIClientVerbsTest, VerbsSendTheirMethodBodyAndBearer)
{
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    const JSONValue body = JSONValue::object({{QStringLiteral("k"), "v"}});
    struct Case {
        const char* name;
        // A function rather than a started task, so each request goes out only when the loop
        // reaches its row.
        std::function<QCoro::Task<JSONValue>()> call;
        const char* method;
        QString sentBody;
        QString authorization;
    };
    const QString bearer = "Bearer " + access;
    const std::vector<Case> cases{
        {"get", [&] { return client->get(QStringLiteral("/echo"), {{"q", "1"}}); }, "GET", "", bearer},
        {"post without body or bearer", [&] { return client->post(QStringLiteral("/echo"), std::nullopt, false); },
         "POST", "", ""},
        {"post", [&] { return client->post(QStringLiteral("/echo"), body); }, "POST", R"({"k":"v"})", bearer},
        {"put", [&] { return client->put(QStringLiteral("/echo"), body); }, "PUT", R"({"k":"v"})", bearer},
        {"patch", [&] { return client->patch(QStringLiteral("/echo"), body); }, "PATCH", R"({"k":"v"})", bearer},
        {"delete without body", [&] { return client->del(QStringLiteral("/echo")); }, "DELETE", "", bearer},
        {"delete with body", [&] { return client->del(QStringLiteral("/echo"), body); }, "DELETE", R"({"k":"v"})",
         bearer},
    };
    for (const Case& c : cases) {
        // /echo answers with the method, body and headers it received, so the checks below look at
        // what was really sent.
        const JSONValue echo = runTask(c.call());
        EXPECT_EQ(echo[u"method"].stringValue(), std::optional<QString>(QString::fromLatin1(c.method))) << c.name;
        EXPECT_EQ(echo[u"body"].stringValue(), std::optional<QString>(c.sentBody)) << c.name;
        // value_or makes a missing header read as an empty string, which is what the row without a
        // bearer expects.
        EXPECT_EQ(echo[u"headers"][u"authorization"].stringValue().value_or(QString()), c.authorization) << c.name;
    }
}

TEST_F(APIClientVerbsTest, UnreadableAnswersFailAndEmptyOnesGiveNullAndGetAsDecodes)
{
    signIn(QStringLiteral("u1"));
    const JSONValue body = JSONValue::object({{QStringLiteral("k"), "v"}});
    const std::vector<std::pair<const char*, std::function<QCoro::Task<JSONValue>()>>> verbs{
        {"get", [&] { return client->get(QStringLiteral("/answer")); }},
        {"remembered get", [&] { return client->get(QStringLiteral("/answer"), {}, true); }},
        {"post", [&] { return client->post(QStringLiteral("/answer"), body); }},
        {"put", [&] { return client->put(QStringLiteral("/answer"), body); }},
        {"patch", [&] { return client->patch(QStringLiteral("/answer"), body); }},
        {"delete", [&] { return client->del(QStringLiteral("/answer")); }},
    };
    struct Case {
        int status;
        QByteArray body;
        bool unreadable;
    };
    // An empty body is a valid null answer whether the status is 204 or 200, while text that is
    // not JSON fails even with a success status.
    const Case cases[] = {
        {200, "plain text", true},
        {200, R"({"cut": "of)", true},
        {201, "<html><body>OK</body></html>", true},
        {204, "", false},
        {200, "", false},
        {200, "null", false},
        {200, R"({"x": 1})", false},
    };
    for (const auto& [name, call] : verbs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.body.toStdString());
            // The forced path carries the /api prefix that the client puts in front of its own
            // paths: get("/answer") arrives as /api/answer.
            server->force(QStringLiteral("/api/answer"), answer(c.status, c.body));
            const auto result = runTask(settle(call()));
            if (c.unreadable) {
                const auto error = result.errorAs<APIError>();
                ASSERT_TRUE(error.has_value());
                EXPECT_TRUE(error->as<APIError::Undecodable>());
                // The server did answer with 200 or 201, yet status() stays empty, so callers
                // cannot mistake this for an HTTP error.
                EXPECT_EQ(error->status(), std::nullopt);
                EXPECT_EQ(error->userMessage(), QStringLiteral("Не удалось прочитать ответ сервера. Попробуйте позже."));
            } else {
                ASSERT_TRUE(result.value.has_value());
                EXPECT_EQ(*result.value, c.body.isEmpty() ? JSONValue() : JSONValue::fromData(c.body));
            }
        }
    }
    // An unreadable list never replaces the remembered one.
    server->force(QStringLiteral("/api/chats"), answer(200, chatList(false).encoded()));
    runTask(client->get(QStringLiteral("/chats"), {}, true));
    server->force(QStringLiteral("/api/chats"), answer(200, "<html>maintenance</html>"));
    EXPECT_TRUE(runTask(settle(client->get(QStringLiteral("/chats"), {}, true))).errorAs<APIError>());
    // Without the drain a wrongly queued write could still be pending, and the check below would
    // pass too early.
    cache->drain();
    EXPECT_EQ(keptChats(*cache), std::optional<JSONValue>(chatList(false)));
    server->force(QStringLiteral("/api/point"), answer(200, R"({"x": 7})"));
    EXPECT_EQ(runTask(client->getAs<Point>(QStringLiteral("/point"))).x, 7);
    server->force(QStringLiteral("/api/point"), answer(200, R"({"y": 7})"));
    // The body is valid JSON of the wrong shape, so the error is the one thrown by Point::fromJSON
    // and not an APIError.
    EXPECT_THROW(runTask(client->getAs<Point>(QStringLiteral("/point"))), JSONParseError);
}

TEST_F(APIClientVerbsTest, RememberedAnswersAreReadBackPerSignInOnly)
{
    signIn(QStringLiteral("u1"));
    server->force(QStringLiteral("/api/feed"), answer(200, R"({"owner": "u1"})"));
    const APIClient::Query query{{"limit", "30"}};
    EXPECT_EQ(runTask(client->get(QStringLiteral("/feed"), query, true))[u"owner"].stringValue(),
              std::optional<QString>(QStringLiteral("u1")));
    cache->drain();
    // An entry is found only by the same path and query: the bare path and limit=31 below both
    // miss.
    EXPECT_EQ(client->remembered(QStringLiteral("/feed"), query),
              std::optional<JSONValue>(JSONValue::object({{QStringLiteral("owner"), "u1"}})));
    EXPECT_EQ(client->remembered(QStringLiteral("/feed")), std::nullopt);
    EXPECT_EQ(client->remembered(QStringLiteral("/feed"), {{"limit", "31"}}), std::nullopt);

    signOut();
    // Signing out hides the entry but does not delete it; u1 reads it again after signing back in
    // further down.
    EXPECT_EQ(client->remembered(QStringLiteral("/feed"), query), std::nullopt);
    signIn(QStringLiteral("u2"));
    EXPECT_EQ(client->remembered(QStringLiteral("/feed"), query), std::nullopt);

    // An answer asked for by u2 that arrives after the switch back to u1 is dropped, and stored nowhere.
    server->force(QStringLiteral("/api/feed"), answer(200, R"({"owner": "u2"})", 400));
    // The request is started as u2 but awaited only after the switch, so its answer belongs to a
    // sign-in that is over.
    auto late = settle(client->get(QStringLiteral("/feed"), query, true));
    signOut();
    signIn(QStringLiteral("u1"));
    EXPECT_TRUE(runTask(std::move(late)).cancelled());
    cache->drain();
    EXPECT_EQ(client->remembered(QStringLiteral("/feed"), query),
              std::optional<JSONValue>(JSONValue::object({{QStringLiteral("owner"), "u1"}})));
    signOut();
    signIn(QStringLiteral("u2"));
    // u2 finds nothing either, so the late answer was not stored under the user who had asked for
    // it.
    EXPECT_EQ(client->remembered(QStringLiteral("/feed"), query), std::nullopt);
}

// The user is the same before and after, so comparing user ids cannot tell the two sign-ins apart;
// the cache and client have to go by the sign-in itself.
TEST_F(APIClientVerbsTest, AnswerOfAFinishedSignInIsNeverServedToTheNextOne)
{
    // The same user signs in again before the answer of the first sign-in arrives.
    signIn(QStringLiteral("u1"));
    server->force(QStringLiteral("/api/feed"), answer(200, R"({"sign-in": 1})", 400));
    auto late = settle(client->get(QStringLiteral("/feed"), {}, true));
    signOut();
    signIn(QStringLiteral("u1"));
    EXPECT_TRUE(runTask(std::move(late)).cancelled());
    cache->drain();
    EXPECT_EQ(client->remembered(QStringLiteral("/feed")), std::nullopt);

    // The sign-in ends after the answer was handed to the cache but before its file is written.
    std::promise<void> gate;
    // Shared because the lambda below captures it by copy, which a plain std::future does not
    // allow.
    std::shared_future<void> opened = gate.get_future().share();
    // This entry holds up the cache's queue: its commit step waits for the gate, so the write of
    // the next answer stays pending while the test signs out and in again.
    cache->store(QStringLiteral("/blocker"), JSONValue(1), QStringLiteral("u1"), cache->scope().generation,
                 CapturedAuthCommit084{[opened]() -> std::shared_ptr<AuthCommitLease084> {
                     opened.wait();
                     throw CancellationError();
                 }});
    server->force(QStringLiteral("/api/feed"), answer(200, R"({"sign-in": 2})"));
    EXPECT_TRUE(runTask(client->get(QStringLiteral("/feed"), {}, true)).object());
    signOut();
    signIn(QStringLiteral("u1"));
    // Checked on both sides of the gate: first the pending write must not be visible to the new
    // sign-in, and later it must not have reached the disk.
    EXPECT_EQ(client->remembered(QStringLiteral("/feed")), std::nullopt);
    // The gate has to open before the drain, which would otherwise wait forever for the blocked
    // entry.
    gate.set_value();
    cache->drain();
    EXPECT_EQ(client->remembered(QStringLiteral("/feed")), std::nullopt);
}

TEST_F(APIClientVerbsTest, RememberingStoresTheStoredFormAndAnswersTheWholeAnswer)
{
    signIn(QStringLiteral("u1"));
    const JSONValue whole = JSONValue::object({{QStringLiteral("keep"), 1}, {QStringLiteral("drop"), 2}});
    // Applied only to the copy that goes to the cache: the caller gets {keep: 1, drop: 2} while
    // {keep: 1} is stored.
    const APIClient::StoredForm storedForm = [](const JSONValue& answer) {
        return JSONValue(answer.object()->removing(u"drop"));
    };
    const JSONValue answered = runTask(client->remembering(
        QStringLiteral("/k"), [&](TaskContext) -> QCoro::Task<JSONValue> { co_return whole; }, {},
        storedForm));
    EXPECT_EQ(answered, whole);
    cache->drain();
    EXPECT_EQ(client->remembered(QStringLiteral("/k")), JSONValue::object({{QStringLiteral("keep"), 1}}));

    // The client knows no path of its own: a chat list is remembered as it came.
    server->force(QStringLiteral("/api/chats"), answer(200, chatList(true).encoded()));
    runTask(client->get(QStringLiteral("/chats"), {}, true));
    cache->drain();
    EXPECT_EQ(keptChats(*cache), std::optional<JSONValue>(chatList(true)));
}

TEST_F(APIClientVerbsTest, RememberingWithAStaleSessionRunsNoFetch)
{
    signIn(QStringLiteral("u1"));
    // Taken before u2 signs in, so binding it below presents a session that is no longer current.
    const APIRequestSession old = client->requestSession();
    signIn(QStringLiteral("u2"));
    bool fetched = false;
    const auto result = runTask(settle(client->remembering(QStringLiteral("/k"), [&](TaskContext) {
        // Set as the first step, so even a fetch that was started and then cancelled would be
        // noticed.
        fetched = true;
        return client->get(QStringLiteral("/users/me"));
    }, TaskContext().binding(old))));
    EXPECT_TRUE(result.cancelled());
    EXPECT_FALSE(fetched);

    // The fetch runs bound to the session it was asked for.
    std::optional<APIRequestSession> bound;
    // No context is passed to the call below, so the session seen in the fetch must have been
    // bound by remembering itself.
    const APIRequestSession current = client->requestSession();
    runTask(client->remembering(QStringLiteral("/k"), [&](TaskContext ctx) -> QCoro::Task<JSONValue> {
        bound = ctx.session;
        co_return JSONValue(1);
    }));
    EXPECT_EQ(bound, std::optional<APIRequestSession>(current));
}
