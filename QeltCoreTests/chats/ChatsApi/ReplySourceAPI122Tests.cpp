/*
 * Runs ReplySourceAPI122 against a local test server whose answers are forced per path. A fetch
 * needs valid identifiers, a live session and a lease that is not retired; the tests break these
 * one at a time, before sending and while the answer is on its way. The fixture's fetch() wraps
 * the call in settle(), so a test reads a value, a typed error or a cancellation from one result.
 * Request counts show whether anything left the client.
 */
#include "ChatsApi/ReplySourceAPI122.h"

#include "Api/ClientFixture.h"
#include "Stories/StoryMediaTransport114.h"

#include <QtCore/QJsonObject>

namespace qelt::test {
namespace {

using Failure = ReplyTargetTransport122::Failure;

class ReplySourceTest : public ClientTest {
protected:
    static inline const QString path = QStringLiteral("/api/chats/c1/messages/m1");

    // With no session given, the current one is read at the time of the call, because this is a
    // plain function and not a coroutine. A later signOut() therefore leaves the running fetch
    // with the old session.
    QCoro::Task<Settled<JSONValue>> fetch(QString chat = QStringLiteral("c1"), QString message = QStringLiteral("m1"),
                                          std::optional<APIRequestSession> session = std::nullopt,
                                          TaskContext ctx = {})
    {
        return settle(ReplySourceAPI122(*client).fetch(std::move(chat), std::move(message),
                                          session ? *session : client->requestSession(), lease, std::move(ctx)));
    }

    // `extra` is added after the content type, and `delayMs` holds the answer back so that a test
    // can act while the request is open.
    static TestServer::Answer json(int status, QByteArray body, QString type = QStringLiteral("application/json"),
                                   QList<std::pair<QString, QString>> extra = {}, int delayMs = 0)
    {
        QList<std::pair<QString, QString>> headers{{QStringLiteral("Content-Type"), type}};
        headers.append(extra);
        return TestServer::Answer(status, std::move(body), headers, delayMs);
    }

    // Shared with the fetch, so retiring it here also reaches one that is already running. A
    // retired lease is not reused: the test that needs another makes a new one.
    std::shared_ptr<ChatReplySourceLease122> lease = std::make_shared<ChatReplySourceLease122>();
};

TEST_F(ReplySourceTest, AnswersTheMessageAsJSONWithTheSessionsToken)
{
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    server->force(path, json(200, R"({"id":"m1","text":"привет"})"));
    const auto settled = runTask(fetch());
    ASSERT_FALSE(settled.error);
    EXPECT_EQ(*settled.value, JSONValue::fromData(R"({"id":"m1","text":"привет"})"));

    const QJsonArray seen = server->requests(path);
    ASSERT_EQ(seen.size(), 1);
    const QJsonObject headers = seen.first().toObject()[QStringLiteral("headers")].toObject();
    // The token must be the one this sign-in returned, and the answer must be asked for uncached.
    EXPECT_EQ(headers[QStringLiteral("authorization")].toString(), "Bearer " + access);
    EXPECT_EQ(headers[QStringLiteral("cache-control")].toString(), "no-store");
}

TEST_F(ReplySourceTest, IdentifiersOutsideTheRuleAreRefusedBeforeAnythingIsSent)
{
    signIn(QStringLiteral("u1"));
    // Empties the request list, so that the total of 0 checked after the loop covers the refused
    // fetches alone.
    server->clearRequests();
    // Each row spoils one of the two identifiers: a slash, an empty text, 129 characters, a blank,
    // non-Latin letters or a query mark. A slash or query mark let through would change which
    // address is asked.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("c1/x"), QStringLiteral("m1")},
        {QStringLiteral("c1"), QStringLiteral("m1/../../users/me")},
        {QString(), QStringLiteral("m1")},
        {QStringLiteral("c1"), QString()},
        {QString(129, u'a'), QStringLiteral("m1")},
        {QStringLiteral("c1"), QStringLiteral("m 1")},
        {QStringLiteral("чат"), QStringLiteral("m1")},
        {QStringLiteral("c1"), QStringLiteral("m1?x=1")},
    };
    for (const auto& [chat, message] : cases) {
        SCOPED_TRACE((chat + u'|' + message).toStdString());
        // A refusal the caller reports, not a cancellation it would drop.
        const auto settled = runTask(fetch(chat, message));
        EXPECT_TRUE(settled.errorAs<ValidationError>().has_value());
        EXPECT_FALSE(settled.cancelled());
    }
    EXPECT_EQ(server->requests().size(), 0);

    // 128 bytes is still an identifier.
    server->force(QStringLiteral("/api/chats/") + QString(128, u'a') + QStringLiteral("/messages/m-1_Z"), json(200, "{}"));
    // The other side of the limit: 128 characters pass where 129 were refused, and the hyphen,
    // underscore and capital letter are allowed.
    EXPECT_FALSE(runTask(fetch(QString(128, u'a'), QStringLiteral("m-1_Z"))).error);
}

TEST_F(ReplySourceTest, TheReadersRefusalsArePassedOn)
{
    signIn(QStringLiteral("u1"));
    struct Case {
        const char* name;
        TestServer::Answer answer;
        Failure failure;
    };
    // The oversized body is one byte above maximumBytes, 524288 + 1 = 524289, so it is the
    // smallest one that must be refused.
    const Case cases[] = {
        {"another media type", json(200, "<html>", QStringLiteral("text/html")),
         Failure(Failure::Case::invalidResponse)},
        {"524289 bytes", json(200, QByteArray(ReplyTargetTransport122::maximumBytes + 1, ' ')),
         Failure(Failure::Case::oversized)},
        {"404", json(404, R"({"message":"Сообщение не найдено"})"), Failure::statusOf(404)},
        {"a redirect", json(302, "{}", QStringLiteral("application/json"),
                            {{QStringLiteral("Location"), QStringLiteral("/api/chats/c1/messages/m2")}}),
         Failure(Failure::Case::invalidResponse)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->force(path, c.answer);
        // The redirect's target would answer 200, so following it would end in success and a
        // request there. The count of 0 below shows that it is not followed.
        server->force(QStringLiteral("/api/chats/c1/messages/m2"), json(200, "{}"));
        const auto failure = runTask(fetch()).errorAs<Failure>();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, c.failure);
        EXPECT_EQ(requestCount(QStringLiteral("/api/chats/c1/messages/m2")), 0);
        server->reset();
    }
}

TEST_F(ReplySourceTest, ABodyThatIsNotJSONFailsToParse)
{
    signIn(QStringLiteral("u1"));
    server->force(path, json(200, "{not json"));
    // The status and media type are fine here, so the error comes from the parser and not from the
    // reader's Failure.
    EXPECT_TRUE(runTask(fetch()).errorAs<JSONParseError>());
}

TEST_F(ReplySourceTest, ARetiredLeaseStopsTheFetch)
{
    signIn(QStringLiteral("u1"));
    // Retired before the call, so the fetch must stop without sending anything.
    lease->retire();
    EXPECT_TRUE(runTask(fetch()).cancelled());
    EXPECT_EQ(requestCount(path), 0);

    // Retired while the answer is on its way: the answer is dropped.
    lease = std::make_shared<ChatReplySourceLease122>();
    server->force(path, json(200, R"({"id":"m1"})", QStringLiteral("application/json"), {}, 400));
    auto fetching = fetch();
    // Waits until the server has the request; the 400 ms delay then leaves time to retire the
    // lease before the answer arrives. Retiring earlier would only repeat the case above.
    ASSERT_TRUE(waitUntil([&] { return requestCount(path) == 1; }));
    lease->retire();
    EXPECT_TRUE(runTask(std::move(fetching)).cancelled());
}

TEST_F(ReplySourceTest, AStaleSessionEndsWithCancellation)
{
    // No user, or stale from the start: nothing is sent.
    signIn(QStringLiteral("u1"));
    // A copy of a live session with just its user emptied, so the missing user alone has to stop
    // the fetch.
    APIRequestSession noUser = client->requestSession();
    noUser.scope.user = QString();
    EXPECT_TRUE(runTask(fetch(QStringLiteral("c1"), QStringLiteral("m1"), noUser)).cancelled());
    // Still current when taken; the sign-in of u2 on the next line is what makes it stale.
    const APIRequestSession first = client->requestSession();
    signIn(QStringLiteral("u2"));
    EXPECT_TRUE(runTask(fetch(QStringLiteral("c1"), QStringLiteral("m1"), first)).cancelled());
    EXPECT_EQ(requestCount(path), 0);

    // Signed out while the answer is on its way.
    server->force(path, json(200, R"({"id":"m1"})", QStringLiteral("application/json"), {}, 400));
    auto fetching = fetch();
    ASSERT_TRUE(waitUntil([&] { return requestCount(path) == 1; }));
    signOut();
    EXPECT_TRUE(runTask(std::move(fetching)).cancelled());
}

TEST_F(ReplySourceTest, CancellingTheTaskStopsTheFetch)
{
    signIn(QStringLiteral("u1"));
    // The answer takes 8 seconds and the wait below allows 4, so the test passes only if
    // cancelling ends the fetch without waiting for the server.
    server->force(path, json(200, "{}", QStringLiteral("application/json"), {}, 8000));
    TaskContext ctx;
    // The context is passed by value, so the copy in the fetch must share its cancel token with
    // the one cancelled below.
    auto fetching = fetch(QStringLiteral("c1"), QStringLiteral("m1"), std::nullopt, ctx);
    ASSERT_TRUE(waitUntil([&] { return requestCount(path) == 1; }));
    ctx.cancel.cancel();
    EXPECT_TRUE(runTask(std::move(fetching), std::chrono::seconds(4)).cancelled());
}

TEST_F(ReplySourceTest, ABaseAddressThatCannotCarryTheFetchIsRefused)
{
    signIn(QStringLiteral("u1"));
    const APIRequestSession session = client->requestSession();
    // Same server, tokens and cache, but a base address with a path, /v2. The session is a current
    // one, so the address is the reason for the refusal.
    APIClient other(QUrl(QStringLiteral("http://127.0.0.1:%1/v2").arg(server->port())), tokens, nullptr, *cache);
    const auto failure = runTask(settle(ReplySourceAPI122(other).fetch(QStringLiteral("c1"), QStringLiteral("m1"), session,
                                                            lease)))
                             .errorAs<StoryMediaTransport114::Failure>();
    ASSERT_TRUE(failure.has_value());
    // The failure is of the story media transport's type, not the reader's Failure used in the
    // other tests.
    EXPECT_EQ(failure->value(), StoryMediaTransport114::Failure::Case::invalidOrigin);
    EXPECT_EQ(requestCount(path), 0);
}

} // namespace
} // namespace qelt::test
