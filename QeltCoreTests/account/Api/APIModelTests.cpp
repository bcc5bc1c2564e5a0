/*
 * Pins down the rules around a request that can be checked without a server: how its address is
 * built or refused, when the bearer token follows a redirect, what text an error shows the user
 * and which Retry-After values are accepted. Many tests walk a table of inputs and expected
 * results; in the address and Retry-After tables an empty expectation means refusal. The end is
 * about lifetime and threads: copies of a cancel token share one state, and a context made inside
 * a co_await must keep its token across a suspension.
 */
#include "Api/APIError.h"
#include "Api/APIPath.h"
#include "Api/APIRequest.h"
#include "Api/APIRequestSession.h"
#include "Api/APIResponse.h"
#include "Api/CancelToken.h"
#include "Api/HTTPTransport.h"
#include "Api/SameOriginAuthRedirectDelegate.h"
#include "Api/TaskContext.h"
#include "Harness/TestTask.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include <thread>
#include <type_traits>

using namespace qelt;

namespace {
// Shown for every error in the table below that carries neither a usable server message nor a text
// of its own.
const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");
}

TEST(HTTPMethodTest, RawValuesAreExactAndCaseSensitive)
{
    const std::vector<std::pair<QString, HTTPMethod>> known{
        {"GET", HTTPMethod::Get}, {"POST", HTTPMethod::Post}, {"PUT", HTTPMethod::Put},
        {"PATCH", HTTPMethod::Patch}, {"DELETE", HTTPMethod::Delete}};
    for (const auto& [raw, method] : known) {
        EXPECT_EQ(rawValue(method), raw);
        EXPECT_EQ(fromRawValue<HTTPMethod>(raw), method) << raw.toStdString();
    }
    // Near misses are refused rather than repaired: there is no trimming and no case folding. HEAD
    // is well formed but not among the known methods.
    for (const char* raw : {"patch", "Patch", " PATCH", "PATCH ", "", "HEAD"})
        EXPECT_EQ(fromRawValue<HTTPMethod>(QString::fromLatin1(raw)), std::nullopt) << raw;
}

TEST(APIRequestTest, CreationKeepsEveryFieldUnchecked)
{
    int calls = 0;
    // The values are odd on purpose: a path without a leading slash, empty data with an empty
    // content type and a zero timeout. Creation must store them as given, and empty data must stay
    // Data and not turn into None.
    APIRequest request(HTTPMethod::Patch, "users/me", {{"b", "2"}}, APIRequest::Body::data({}, {}), false, 7, 0, [&](qint64, qint64) { ++calls; });
    EXPECT_EQ(request.method, HTTPMethod::Patch);
    EXPECT_EQ(request.path, "users/me");
    EXPECT_EQ(request.query.value("b"), "2");
    ASSERT_NE(request.body.as<APIRequest::Body::Data>(), nullptr);
    EXPECT_EQ(request.body.as<APIRequest::Body::Data>()->contentType, QString());
    EXPECT_FALSE(request.authorized);
    EXPECT_EQ(request.runtimeUploadBuild, 7);
    EXPECT_EQ(request.timeout, 0);
    request.onProgress(1, 2);
    EXPECT_EQ(calls, 1);

    // The defaults matter to callers that name only a method and a path: such a request carries
    // the bearer, has no body and times out at 20.
    const APIRequest usual(HTTPMethod::Get, "/x");
    EXPECT_TRUE(usual.query.isEmpty());
    EXPECT_NE(usual.body.as<APIRequest::Body::None>(), nullptr);
    EXPECT_TRUE(usual.authorized);
    EXPECT_EQ(usual.runtimeUploadBuild, std::nullopt);
    EXPECT_EQ(usual.timeout, 20);
    EXPECT_FALSE(usual.onProgress);
}

TEST(APIResponseTest, JSONIsNullUnlessTheBodyParses)
{
    // json() does not throw, so a body that fails to parse looks the same here as a literal null.
    for (const char* body : {"", "plain text", "{\"a\": [1, 2", "<html></html>"})
        EXPECT_TRUE(APIResponse(200, body).json().isNull()) << body;
    EXPECT_EQ(APIResponse(200, "[1]").json(), JSONValue::array({1}));
    // A whole number keeps its integer kind instead of becoming a double.
    EXPECT_EQ(APIResponse(200, "[1]").json()[0].kind(), JSONValue::Kind::Int);
    // The status plays no part in parsing; error bodies are read the same way, which is how the
    // server's message is reached.
    EXPECT_EQ(APIResponse(500, "{\"message\":\"x\"}").json()["message"], JSONValue("x"));
}

TEST(APIRequestSessionTest, EqualityLooksAtUserGenerationAndRevision)
{
    const APIRequestSession a{{QString("u1"), 3}, 5};
    EXPECT_EQ(a, (APIRequestSession{{QString("u1"), 3}, 5}));
    // Each comparison changes a single field, so leaving one out of the equality would fail
    // exactly one line.
    EXPECT_NE(a, (APIRequestSession{{QString("u1"), 3}, 6}));
    EXPECT_NE(a, (APIRequestSession{{QString("u1"), 4}, 5}));
    EXPECT_NE(a, (APIRequestSession{{QString("u2"), 3}, 5}));
    // Having no user is not the same as having a user with an empty id.
    EXPECT_NE((APIRequestSession{{std::nullopt, 0}, 0}), (APIRequestSession{{QString(""), 0}, 0}));
    EXPECT_EQ((APIRequestSession{{std::nullopt, 0}, 0}), (APIRequestSession{{std::nullopt, 0}, 0}));
}

TEST(APIErrorTest, UserMessageComesFromTheServersMessageOnly)
{
    // Puts the message where it is looked for, at the top level of an object. The "array body" row
    // wraps this object in an array to show that the search goes no deeper.
    const auto withMessage = [](JSONValue message) { return JSONValue::object({{"message", std::move(message)}}); };
    struct Case {
        const char* name;
        APIError error;
        QString expected;
    };
    // Strings, numbers and booleans in an array become lines, while null, objects and nested
    // arrays are skipped: ["первая", 2, true, null, {a: 1}, "вторая"] gives four lines. When
    // nothing is left, the network text is used. An empty string still counts as a message and is
    // shown as it is, and the whole double 2.0 is written as "2". The status does not change the
    // text.
    const std::vector<Case> cases{
        {"string 403", APIError::http(403, withMessage("Доступ запрещён")), "Доступ запрещён"},
        {"string 500", APIError::http(500, withMessage("Доступ запрещён")), "Доступ запрещён"},
        {"array of mixed", APIError::http(400, withMessage(JSONValue::array({"первая", 2, true, nullptr,
                                                                             JSONValue::object({{"a", 1}}), "вторая"}))),
         "первая\n2\ntrue\nвторая"},
        {"empty array", APIError::http(400, withMessage(JSONValue::array({}))), networkText},
        {"array of nulls", APIError::http(400, withMessage(JSONValue::array({nullptr, JSONValue::array({})}))),
         networkText},
        {"null message", APIError::http(400, withMessage(nullptr)), networkText},
        {"object message", APIError::http(400, withMessage(JSONValue::object({{"a", "b"}}))), networkText},
        {"empty string", APIError::http(400, withMessage("")), ""},
        {"whole double", APIError::http(400, withMessage(2.0)), "2"},
        {"fraction", APIError::http(400, withMessage(2.5)), "2.5"},
        {"false", APIError::http(400, withMessage(false)), "false"},
        {"integer", APIError::http(400, withMessage(42)), "42"},
        {"no message", APIError::http(400, JSONValue::object({{"error", "x"}})), networkText},
        {"empty object", APIError::http(400, JSONValue::object({})), networkText},
        {"array body", APIError::http(400, JSONValue::array({withMessage("x")})), networkText},
        {"null body", APIError::http(502, JSONValue()), networkText},
        {"transport", APIError::transport(-1009, "offline"), networkText},
        {"keychain locked", APIError::keychainLocked(), networkText},
        {"undecodable", APIError::undecodable(200, "bad"), "Не удалось прочитать ответ сервера. Попробуйте позже."},
        {"insecure address", APIError::transport(URLErrorCode::requiresSecureConnection, "x"),
         "Небезопасный адрес сервера: соединение должно использовать https://."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error.userMessage(), c.expected) << c.name;
}

TEST(APIErrorTest, StatusAndResponseFlags)
{
    // transport(401) carries a number that looks like an HTTP status. It must not be read as one,
    // or a network failure would pass for a rejected sign-in.
    for (const APIError& e : {APIError::transport(401, "x"), APIError::transport(-1001, "x"),
                              APIError::keychainLocked(), APIError::undecodable(200, "x")}) {
        EXPECT_EQ(e.status(), std::nullopt);
        EXPECT_FALSE(e.hasResponse());
        EXPECT_FALSE(e.isUnauthorized());
    }
    EXPECT_TRUE(APIError::http(401, {}).isUnauthorized());
    // Only 401 counts as unauthorized; a 403 has a response but says nothing about the token being
    // stale.
    EXPECT_FALSE(APIError::http(403, {}).isUnauthorized());
    EXPECT_TRUE(APIError::http(403, {}).hasResponse());
    EXPECT_EQ(APIError::http(404, {}).status(), 404);
}

TEST(APIPathTest, EachPieceStaysOneSegment)
{
    // Letters, digits and "-", "_", ".", "~" need no escaping in a URL and stay readable.
    EXPECT_EQ(APIPath::join({u"chats", u"abc-1_2.x~", u"messages"}), "/chats/abc-1_2.x~/messages");
    // The slash inside a piece becomes %2F, so the dots are part of a longer segment and cannot
    // climb to a parent path.
    EXPECT_EQ(APIPath::join({u"chats", u"../admin"}), "/chats/..%2Fadmin");
    EXPECT_EQ(APIPath::join({u"chats", u"a/b?c#d%e f"}), "/chats/a%2Fb%3Fc%23d%25e%20f");
    EXPECT_EQ(APIPath::join({u"users", u"Пётр"}), "/users/%D0%9F%D1%91%D1%82%D1%80");
    // Escaping cannot help with these: an empty piece would leave a double slash, and dot segments
    // keep their meaning even when percent-encoded. They are refused with an exception.
    for (QStringView bad : {QStringView(u""), QStringView(u"."), QStringView(u"..")}) {
        try {
            APIPath::join({u"chats", bad, u"read"});
            // Reached only when join returned normally, so a missing exception is reported for the
            // piece that caused it.
            ADD_FAILURE() << "accepted " << bad.toString().toStdString();
        } catch (const ValidationError& e) {
            EXPECT_EQ(e, ValidationError("unusable path segment"));
            EXPECT_EQ(e.userMessage(), ValidationError::userText);
        }
    }
}

TEST(HTTPTransportAddressTest, PathJoiningAndQueryOrder)
{
    struct Case {
        const char* base;
        const char* path;
        QMap<QString, QString> query;
        const char* expected; // nullptr: refused
    };
    // Base and path meet in exactly one slash whichever side brings it, while a trailing slash of
    // the path is kept. The query comes out in name order with "+" as %2B, since servers commonly
    // read a bare plus as a space. A "?" in the path becomes %3F and cannot start a query. Dot
    // segments are refused, also when written as %2E%2E, as is a base that does not parse.
    const std::vector<Case> cases{
        {"http://h/api", "/users/me", {}, "http://h/api/users/me"},
        {"http://h/api", "users/me", {}, "http://h/api/users/me"},
        {"http://h/api/", "/users/me", {}, "http://h/api/users/me"},
        {"http://h/api/", "users/me", {}, "http://h/api/users/me"},
        {"http://h/api", "/announcements/", {}, "http://h/api/announcements/"},
        {"http://h/api", "/x", {{"b", "2"}, {"a", "1"}}, "http://h/api/x?a=1&b=2"},
        {"http://h/api", "/x", {{"q", "a b+c&d=e"}}, "http://h/api/x?q=a%20b%2Bc%26d%3De"},
        {"http://h/api", "/x?y", {}, "http://h/api/x%3Fy"},
        {"http://h/api", "/chats/%2E%2E/admin", {}, nullptr},
        {"http://h/api", "/chats/../admin", {}, nullptr},
        {"http://h/api", "/chats/./x", {{"a", "1"}}, nullptr},
        {"http://[::1", "/x", {{"a", "1"}}, nullptr},
    };
    for (const Case& c : cases) {
        // Only the address is computed here, so the other two constructor arguments can be null.
        HTTPTransport transport{QUrl(QString::fromLatin1(c.base)), nullptr, nullptr};
        const auto address = transport.address(APIRequest(HTTPMethod::Get, QString::fromLatin1(c.path), c.query));
        if (!c.expected) {
            EXPECT_EQ(address, std::nullopt) << c.base << " " << c.path;
        } else {
            ASSERT_TRUE(address.has_value()) << c.base << " " << c.path;
            // Compared in encoded form, because the readable form of a QUrl may show escapes such
            // as %20 decoded.
            EXPECT_EQ(address->toEncoded().toStdString(), c.expected);
        }
    }
}

TEST(SameOriginTest, OriginComparison)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Scheme, host and port must all match, with case ignored for the first two and a missing port
    // filled in from the scheme: https with no port equals :443. Schemes other than http and https
    // never match, not even against the same address, and neither do relative addresses.
    const std::vector<Case> cases{
        {"https://api.example.org/a", "https://api.example.org/b?x=1", true},
        {"https://api.example.org/a", "https://api.example.org:443/b", true},
        {"HTTPS://API.Example.org/a", "https://api.example.ORG/b", true},
        {"https://api.example.org/a", "http://api.example.org/a", false},
        {"http://api.example.org/a", "http://api.example.org:80/b", true},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", false},
        {"https://api.example.org/a", "https://evil.example.org/a", false},
        {"ftp://api.example.org/a", "ftp://api.example.org/a", false},
        {"/relative", "/relative", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSameOrigin(QUrl(c.a), QUrl(c.b)), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(effectivePort(QUrl("https://h/")), 443);
    EXPECT_EQ(effectivePort(QUrl("HTTPS://h/")), 443);
    EXPECT_EQ(effectivePort(QUrl("http://h/")), 80);
    // Without a scheme the port falls back to 80.
    EXPECT_EQ(effectivePort(QUrl("//h/")), 80);
    EXPECT_EQ(effectivePort(QUrl("https://h:8443/")), 8443);
}

TEST(SameOriginTest, TokenNeverReturnsAfterLeavingTheOrigin)
{
    const QUrl api("https://api.example.org/api/x");
    const QByteArray token = "Bearer t";
    // The rule remembers that the origin was left, so one object serves one exchange and the order
    // of the calls below matters.
    SameOriginAuthRedirectDelegate rule;
    EXPECT_EQ(rule.authorizationForRedirect(api, token, api, QUrl("https://api.example.org:443/api/y")), token);
    EXPECT_EQ(rule.authorizationForRedirect(api, token, api, QUrl("https://cdn.example.org/y")), std::nullopt);
    EXPECT_TRUE(rule.crossedOrigin());
    // Coming back to the first origin does not bring the token back, and neither does a later
    // redirect that stays within it.
    EXPECT_EQ(rule.authorizationForRedirect(api, token, QUrl("https://cdn.example.org/y"), api), std::nullopt);
    EXPECT_EQ(rule.authorizationForRedirect(api, token, api, api), std::nullopt);

    SameOriginAuthRedirectDelegate other; // another exchange is not affected
    EXPECT_EQ(other.authorizationForRedirect(api, token, api, api), token);
    EXPECT_EQ(other.authorizationForRedirect(api, std::nullopt, api, api), std::nullopt);
    SameOriginAuthRedirectDelegate downgrade;
    // The host is the same but the scheme drops to http, which is a change of origin, so the token
    // is not sent in the clear.
    EXPECT_EQ(downgrade.authorizationForRedirect(api, token, api, QUrl("http://api.example.org/api/x")), std::nullopt);
}

TEST(RetryAfterTest, StrictAndLaxForms)
{
    const QString date = "Wed, 21 Oct 2015 07:28:00 GMT";
    // Longer than the 128 characters that are let through: the strict form answers with 128 nines,
    // still a very long wait, while the lax form gives nothing.
    const QByteArray digits200(200, '7');
    struct Case {
        std::optional<QByteArray> raw;
        std::optional<QString> strict;
        std::optional<QString> lax;
    };
    // A value is either plain digits or a date in the exact HTTP form. Dates must be real and
    // consistent, so a wrong weekday, 30 February, hour 24, a one-digit hour, lower case or UTC in
    // place of GMT are refused by both forms. The two differ only in tabs, no-break spaces and
    // digit runs that are too long.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, std::nullopt},
        {"120", "120", "120"},
        {" 120 ", "120", "120"},
        {"\t120\t", "120", std::nullopt}, // the lax form sees the raw tab
        {"\xC2\xA0" "120", "120", std::nullopt}, // a no-break space is trimmed, but is not printable ASCII
        {digits200, QString(128, u'9'), std::nullopt},
        {" " + digits200 + " ", QString(128, u'9'), std::nullopt},
        {QByteArray(128, '5'), QString(128, u'5'), QString(128, u'5')},
        {date.toLatin1(), date, date},
        {"Wed, 21 Oct 2015 7:28:00 GMT", std::nullopt, std::nullopt},
        {"wed, 21 oct 2015 07:28:00 gmt", std::nullopt, std::nullopt},
        {"Thu, 21 Oct 2015 07:28:00 GMT", std::nullopt, std::nullopt}, // wrong weekday
        {"Sat, 30 Feb 2016 07:28:00 GMT", std::nullopt, std::nullopt},
        {"Wed, 21 Oct 2015 24:28:00 GMT", std::nullopt, std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 UTC", std::nullopt, std::nullopt},
        {"120s", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"12\n0", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string label = c.raw ? c.raw->toStdString() : "<none>";
        EXPECT_EQ(HTTPTransport::retryAfterValue(c.raw, true), c.strict) << "strict " << label;
        EXPECT_EQ(HTTPTransport::retryAfterValue(c.raw, false), c.lax) << "lax " << label;
    }
}

TEST(CancelTokenTest, CallbacksRunOnceAndRegistrationsUnregister)
{
    CancelToken token;
    int first = 0, dropped = 0;
    // The returned registration has to be held: the callback stays registered only as long as this
    // object lives.
    auto keep = token.onCancel([&] { ++first; });
    {
        // Destroyed at the end of this block, before anything is cancelled, so its callback must
        // never run.
        auto gone = token.onCancel([&] { ++dropped; });
    }
    // Copies share one state, so cancelling the copy on another thread cancels the original too.
    const CancelToken copy = token;
    std::thread other([copy] { copy.cancel(); });
    // The join makes the other thread's increment of first visible here, so the plain int needs no
    // lock.
    other.join();
    // A second cancel has no further effect, which is why first stays at 1.
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(dropped, 0);
    int late = 0;
    auto registration = token.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1); // already cancelled: at once
    EXPECT_FALSE(CancelToken().isCancelled());
}

namespace {
// Suspends once, so the context must outlive the caller's full expression.
QCoro::Task<bool> cancelledAfterASuspension(TaskContext ctx = {})
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // Read after the resume, when a context that did not survive the suspension would already be
    // gone.
    co_return ctx.isCancelled();
}

// Covers three ways to make the context inside the awaiting expression: the default argument, a
// bare braced list and a named temporary.
QCoro::Task<bool> awaitContextsMadeInPlace(CancelToken token)
{
    const bool defaulted = co_await cancelledAfterASuspension();
    const bool listed = co_await cancelledAfterASuspension({std::nullopt, token});
    const bool braced = co_await cancelledAfterASuspension(TaskContext{std::nullopt, token});
    co_return defaulted || listed || braced;
}
} // namespace

TEST(TaskContextTest, ContextsMadeInsideACoAwaitKeepTheirToken)
{
    // GCC 12 destroys a braced aggregate temporary twice inside a co_await.
    static_assert(!std::is_aggregate_v<TaskContext>);
    // This copy outlives the three contexts, so the checks after the run show whether one of them
    // released the shared state too often.
    CancelToken token;
    EXPECT_FALSE(test::runTask(awaitContextsMadeInPlace(token)));
    // With a reference released twice the state would be gone by now.
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
}
