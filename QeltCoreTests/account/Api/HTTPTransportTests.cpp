// The transport end to end, over real HTTP against the fake server on 127.0.0.1.

#include "Api/APIPath.h"
#include "Api/HTTPTransport.h"

#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryFile>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <thread>

using namespace qelt;
using qelt::test::runTask;
using qelt::test::TestServer;

namespace {

// Every test gets its own fake server and a transport bound to it. A test may therefore replace
// the transport's baseURL or session in place without affecting the next one.
class HTTPTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<TestServer>();
        transport = HTTPTransport::make(server->baseURL());
    }

    APIResponse send(APIRequest request, std::optional<QString> bearer = std::nullopt,
                     CancelToken cancel = CancelToken())
    {
        // The 60 seconds bound a test that is stuck. They lie above the 20-second limits some
        // tests set, so the transport's own time-outs get the chance to fire first.
        return runTask(transport.send(std::move(request), std::move(bearer), cancel), std::chrono::seconds(60));
    }

    // The failure of a request that must fail.
    APIError failure(APIRequest request, std::optional<QString> bearer = std::nullopt,
                     CancelToken cancel = CancelToken())
    {
        // Only an APIError is caught; an exception of another type goes through to the test. If
        // the request is answered, the test is marked as failed and an error with code 0 comes
        // back, so the caller can still finish its comparison.
        try {
            const APIResponse response = send(std::move(request), std::move(bearer), cancel);
            ADD_FAILURE() << "answered with status " << response.status();
        } catch (const APIError& error) {
            return error;
        }
        return APIError::transport(0, "no failure");
    }

    // True when the request ends with the cancellation error.
    bool cancelled(APIRequest request, CancelToken cancel)
    {
        // An answer or a different exception gives false, so a time-out cannot pass for a cancel.
        try {
            send(std::move(request), std::nullopt, cancel);
        } catch (const CancellationError&) {
            return true;
        } catch (...) {
        }
        return false;
    }

    // Names are given in lower case, as the echo answers list them, and a header that was not sent
    // reads as null. The reference may point into the echo value, so a temporary can be passed
    // only when the result is used within the same expression.
    static const JSONValue& header(const JSONValue& echo, const char* name) { return echo["headers"][name]; }

    std::unique_ptr<TestServer> server;
    // Declared after the server, so it is destroyed before it.
    HTTPTransport transport;
};

qint64 transportCode(const APIError& error)
{
    // An APIError of another kind gives 0, so the null pointer is not dereferenced and the
    // caller's comparison reports the mismatch.
    const auto* transport = error.as<APIError::Transport>();
    return transport ? transport->code : 0;
}

} // namespace

TEST_F(HTTPTransportTest, GetCarriesTheFixedHeadersAndNoBody)
{
    const APIResponse response = send(APIRequest(HTTPMethod::Get, "/echo"));
    EXPECT_EQ(response.status(), 200);
    const JSONValue echo = response.json();
    EXPECT_EQ(echo["method"], JSONValue("GET"));
    EXPECT_EQ(header(echo, "accept"), JSONValue("application/json"));
    EXPECT_EQ(header(echo, "content-type"), JSONValue("application/json"));
    // Null means that the header is absent: without a bearer it is left out, not sent empty.
    EXPECT_TRUE(header(echo, "authorization").isNull());
    EXPECT_TRUE(header(echo, "cache-control").isNull());
    EXPECT_EQ(echo["bodyLength"], JSONValue(0));
    EXPECT_TRUE(echo["query"].isNull()) << "no \"?\" for an empty query";
}

TEST_F(HTTPTransportTest, BearerAndNoStore)
{
    APIRequest request(HTTPMethod::Get, "/echo");
    request.options.noStore = true;
    const JSONValue echo = send(request, QStringLiteral("tok.en-1")).json();
    EXPECT_EQ(header(echo, "authorization"), JSONValue("Bearer tok.en-1"));
    EXPECT_EQ(header(echo, "cache-control"), JSONValue("no-store"));
    // The option belongs to one request. A second one through the same transport goes out without
    // cache-control, so nothing is carried over.
    EXPECT_TRUE(header(send(APIRequest(HTTPMethod::Get, "/echo")).json(), "cache-control").isNull());
}

TEST_F(HTTPTransportTest, PathsJoinWithOneSlashAndIDsStayOneSegment)
{
    // The base with and without a trailing slash meets the path with and without a leading one.
    // All four combinations must give /api/echo/x, with the slash neither doubled nor missing.
    for (const QString& base : {server->baseURL().toString(), server->baseURL().toString() + "/"}) {
        transport.baseURL = QUrl(base);
        for (const char* path : {"/echo/x", "echo/x"})
            EXPECT_EQ(send(APIRequest(HTTPMethod::Get, path)).json()["rawPath"], JSONValue("/api/echo/x")) << base.toStdString() << path;
    }
    // Each part is percent-encoded on its own, so the characters of an id cannot open a new
    // segment, a query or a fragment. Here a/../b?c=1#d becomes a%2F..%2Fb%3Fc%3D1%23d; between
    // encoded slashes the two dots are no step to the parent.
    const JSONValue echo = send(APIRequest(HTTPMethod::Get, APIPath::join({u"echo", u"a/../b?c=1#d"}))).json();
    EXPECT_EQ(echo["rawPath"], JSONValue("/api/echo/a%2F..%2Fb%3Fc%3D1%23d"));
    EXPECT_TRUE(echo["query"].isNull());
}

TEST_F(HTTPTransportTest, QueryIsSortedAndValuesReadBackExactly)
{
    // The value of "q" holds characters with a meaning of their own in a query: a bare + may be
    // read back as a space, and a bare & would start another item. The keys are given out of
    // order, and the server must see a, b, name, q.
    const QMap<QString, QString> query{{"b", "2"}, {"a", "1"}, {"q", "a b+c&d=e"}, {"name", "Пётр"}};
    const JSONValue echo = send(APIRequest(HTTPMethod::Get, "/echo", query)).json();
    EXPECT_TRUE(echo["query"].stringValue()->startsWith("a=1&b=2&name="));
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        EXPECT_EQ(echo["queryItems"][it.key()], JSONValue(it.value())) << it.key().toStdString();
}

TEST_F(HTTPTransportTest, AnAddressThatDoesNotParseFailsWithoutSending)
{
    // The bracket of the IPv6 host is never closed, so the address is invalid whatever path and
    // query are added to it.
    transport.baseURL = QUrl("http://[::1");
    EXPECT_EQ(transportCode(failure(APIRequest(HTTPMethod::Get, "/echo", {{"cursor", "x"}}))), URLErrorCode::badURL);
    transport.baseURL = server->baseURL();
    // %2E%2E is an encoded "..". Once decoded and resolved, the path would leave /api/echo and
    // arrive at /api/status/500, a different route from the one written, so the address is
    // refused.
    EXPECT_EQ(transportCode(failure(APIRequest(HTTPMethod::Get, "/echo/%2E%2E/status/500"))), URLErrorCode::badURL);
    // The empty log shows that both failures came before anything was sent.
    EXPECT_EQ(server->requests().size(), 0);
}

TEST_F(HTTPTransportTest, BodiesOfEachKind)
{
    {
        const JSONValue body = JSONValue::object({{"text", "привет"}, {"n", 2}});
        const JSONValue echo = send(APIRequest(HTTPMethod::Post, "/echo", {}, APIRequest::Body::json(body))).json();
        EXPECT_EQ(echo["method"], JSONValue("POST"));
        EXPECT_EQ(header(echo, "content-type"), JSONValue("application/json"));
        // Compared as parsed values, so the check does not depend on the spacing or escaping of
        // the encoded text.
        EXPECT_EQ(JSONValue::fromData(echo["body"].stringValue()->toUtf8()), body);
    }
    {
        // Split so that "\x01" stops before the "b": 9 bytes, a zero among them.
        const QByteArray bytes("\x00\x01" "binary\xff", 9);
        // The body is checked by its digest because 0xff is not valid UTF-8 and would not survive
        // being returned as JSON text. The length alone would not show a changed byte.
        const JSONValue echo = send(APIRequest(HTTPMethod::Put, "/echo", {}, APIRequest::Body::data(bytes, "application/octet-stream"))).json();
        EXPECT_EQ(echo["method"], JSONValue("PUT"));
        EXPECT_EQ(header(echo, "content-type"), JSONValue("application/octet-stream"));
        EXPECT_EQ(echo["bodyLength"], JSONValue(9));
        EXPECT_EQ(echo["bodySha256"], JSONValue(QString::fromLatin1(
                                          QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())));
    }
    {
        // Not every HTTP client sends a body with DELETE, so the body is read back as well as the
        // method.
        const JSONValue echo = send(APIRequest(HTTPMethod::Delete, "/echo", {}, APIRequest::Body::json(JSONValue::object({{"confirm", "УДАЛИТЬ"}})))).json();
        EXPECT_EQ(echo["method"], JSONValue("DELETE"));
        EXPECT_EQ(JSONValue::fromData(echo["body"].stringValue()->toUtf8())["confirm"], JSONValue("УДАЛИТЬ"));
    }
    {
        // Even without a body the request states the JSON content type, as the GET above does.
        const JSONValue echo = send(APIRequest(HTTPMethod::Patch, "/echo")).json();
        EXPECT_EQ(echo["method"], JSONValue("PATCH"));
        EXPECT_EQ(header(echo, "content-type"), JSONValue("application/json"));
        EXPECT_EQ(echo["bodyLength"], JSONValue(0));
    }
}

TEST_F(HTTPTransportTest, AJSONBodyThatCannotBeEncodedFailsUnchanged)
{
    // JSON has no form for NaN, so encoding throws. The encoder's own exception must reach the
    // caller, not one wrapped in an APIError, and the server must see nothing.
    const APIRequest request(HTTPMethod::Post, "/echo", {}, APIRequest::Body::json(JSONValue::array({std::nan("")})));
    EXPECT_THROW(send(request), JSONEncodeError);
    EXPECT_EQ(server->requests().size(), 0);
}

TEST_F(HTTPTransportTest, RuntimeUploadMarking)
{
    // Sends one request and reads the marking from what the server received. The log is cleared
    // first so that entry 0 belongs to this call. The two headers must come together or not at
    // all, which is why testing for one of them is enough to build the pair.
    const auto marked = [&](APIRequest request) {
        server->clearRequests();
        send(std::move(request));
        const QJsonArray requests = server->requests();
        EXPECT_EQ(requests.size(), 1);
        const QJsonObject headers = requests.at(0).toObject()["headers"].toObject();
        EXPECT_EQ(headers.contains("x-vamo-platform"), headers.contains("x-vamo-build"));
        return headers.contains("x-vamo-platform")
            ? std::optional(std::pair(headers["x-vamo-platform"].toString(), headers["x-vamo-build"].toString()))
            : std::nullopt;
    };
    // This request meets every condition at once: POST, authorized, the exact path and a build
    // other than 0. Each case below differs from it in one point, so a failure tells which
    // condition no longer holds.
    const APIRequest upload(HTTPMethod::Post, "/runtime/uploads", {}, APIRequest::Body::none(), true, 12);
    EXPECT_EQ(marked(upload), std::pair(QString("ios"), QString("12")));
    APIRequest r = upload;
    r.runtimeUploadBuild = 0;
    EXPECT_EQ(marked(r), std::nullopt);
    r.runtimeUploadBuild = std::nullopt;
    EXPECT_EQ(marked(r), std::nullopt);
    r = upload;
    r.authorized = false;
    EXPECT_EQ(marked(r), std::nullopt);
    r = upload;
    r.method = HTTPMethod::Put;
    EXPECT_EQ(marked(r), std::nullopt);
    // Only that path, written with its leading "/", is marked.
    for (const char* path : {"runtime/uploads", "/echo"}) {
        r = upload;
        r.path = path;
        EXPECT_EQ(marked(r), std::nullopt) << path;
    }
}

TEST_F(HTTPTransportTest, ErrorStatusesAreResponsesWithTheirBodies)
{
    const APIResponse notFound = send(APIRequest(HTTPMethod::Get, "/status/404", {{"message", "Нет такого чата"}}));
    EXPECT_EQ(notFound.status(), 404);
    EXPECT_EQ(notFound.json()["message"], JSONValue("Нет такого чата"));
    const APIResponse html = send(APIRequest(HTTPMethod::Get, "/status/500", {{"body", "html"}}));
    EXPECT_EQ(html.status(), 500);
    // A body that is not JSON is no error: data() gives the bytes as they came, and json() gives
    // null without throwing.
    EXPECT_EQ(html.data(), "<html><body>Error</body></html>");
    EXPECT_TRUE(html.json().isNull());
    // 407 too: from the server or a proxy, it is an answer with its status.
    for (int status : {400, 401, 403, 407, 409, 429, 503}) {
        // An error status comes back as a response and not as an exception, so the caller can
        // still read the message the server put in the body.
        const APIResponse response = send(APIRequest(HTTPMethod::Post, QString("/status/%1").arg(status)));
        EXPECT_EQ(response.status(), status);
        EXPECT_EQ(response.json()["message"], JSONValue(QString("status %1").arg(status)));
    }
    EXPECT_EQ(send(APIRequest(HTTPMethod::Get, "/status/204", {{"body", "empty"}})).data(), QByteArray());
}

// The disk cache keeps the chat list's body as its text for the whole session: the
// buffer holds the body and not the steps it was read in.
TEST_F(HTTPTransportTest, ABodyIsHeldInABufferOfItsOwnSize)
{
    // The sizes run from an empty body to one large enough to arrive in several pieces, since the
    // way the buffer grows matters only when it is filled in steps.
    for (const qsizetype sent : {qsizetype(0), qsizetype(2), qsizetype(20'000), qsizetype(300'000)}) {
        const APIResponse response =
            send(APIRequest(HTTPMethod::Post, "/echo", {}, APIRequest::Body::data(QByteArray(sent, 'x'), "text/plain")));
        ASSERT_EQ(response.status(), 200) << sent;
        EXPECT_EQ(response.json()["bodyLength"], JSONValue(qint64(sent)));
        // At most 64 bytes may be left over. A buffer grown by doubling would fail: 300000 bytes
        // could sit in one of 524288, with 224288 held for nothing.
        EXPECT_LE(response.data().capacity() - response.data().size(), 64) << sent << " bytes sent";
    }
}

// The registration reads the header strictly, the metadata report laxly; every other
// path drops it.
TEST_F(HTTPTransportTest, RetryAfterIsKeptOnlyForTheTwoInstallationPaths)
{
    const QString registration = "/devices/installation-registration";
    const QString metadata = "/app/installation-metadata";
    struct Case {
        QString path;
        int status;
        QString header;
        std::optional<QString> kept;
    };
    // Both paths trim, so " 120 " is kept as "120". Of 200 ones the metadata path keeps nothing,
    // while the registration path gives 128 nines, the largest number of that length. A date is
    // kept as text. The registration path without its leading slash reaches the same route, yet
    // its header is dropped.
    const Case cases[] = {
        {registration, 429, " 120 ", QString("120")},
        {metadata, 429, " 120 ", QString("120")},
        {metadata, 429, "120", QString("120")},
        {metadata, 429, QString(200, u'1'), std::nullopt},
        {registration, 429, QString(200, u'1'), QString(128, u'9')},
        {registration, 503, "Wed, 21 Oct 2015 07:28:00 GMT", QString("Wed, 21 Oct 2015 07:28:00 GMT")},
        {"/echo", 429, "120", std::nullopt},
        {"devices/installation-registration", 429, "120", std::nullopt},
        {metadata, 200, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.path + " " + c.header.left(10)).toStdString());
        // An empty header in a row means that the server sends no Retry-After at all, not one with
        // an empty value.
        const TestServer::Answer answer = c.header.isEmpty()
            ? TestServer::Answer(c.status)
            : TestServer::Answer(c.status, QByteArray(), {{"Retry-After", c.header}});
        // The answer is set up under the path the server sees, which has the slash. The request
        // keeps the row's own spelling, so the test shows that it is this spelling that decides
        // whether the header is kept.
        QString forced = c.path;
        if (!forced.startsWith(u'/'))
            forced.prepend(u'/');
        server->force("/api" + forced, answer);
        const APIResponse response = send(APIRequest(HTTPMethod::Post, c.path));
        EXPECT_EQ(response.status(), c.status);
        EXPECT_EQ(response.retryAfter(), c.kept);
    }
}

TEST_F(HTTPTransportTest, SameOriginRedirectKeepsTheBearer)
{
    // The target is relative, so it resolves against the redirecting address and stays within its
    // origin. That is the condition for the token to be sent again.
    const JSONValue echo = send(APIRequest(HTTPMethod::Get, "/redirect", {{"code", "302"}, {"to", "/api/echo/next"}}),
                                QStringLiteral("secret"))
                               .json();
    EXPECT_EQ(echo["path"], JSONValue("/api/echo/next"));
    EXPECT_EQ(header(echo, "authorization"), JSONValue("Bearer secret"));
    EXPECT_EQ(header(echo, "accept"), JSONValue("application/json"));
}

TEST_F(HTTPTransportTest, CrossOriginRedirectDropsTheBearerForGood)
{
    // The second address differs in its port. The port is part of an origin, so this hop already
    // counts as leaving, and the bearer must not go along.
    const QString away = server->altURL("/api/echo/away").toString();
    const JSONValue echo = send(APIRequest(HTTPMethod::Get, "/redirect", {{"code", "302"}, {"to", away}}),
                                QStringLiteral("secret"))
                               .json();
    EXPECT_EQ(echo["port"], JSONValue(int(server->altPort())));
    EXPECT_TRUE(header(echo, "authorization").isNull());

    // Away and back home: the token stays dropped for that exchange.
    const QString home = server->url("/api/echo/home").toString();
    // The home address travels inside the query of another address, so it is percent-encoded to
    // stay one value. The exchange runs from the main port to the other one and back, and the last
    // hop lands where the token would be valid but still goes without it.
    const QString awayAndBack =
        server->altURL("/api/redirect?code=302&to=" + QUrl::toPercentEncoding(home)).toString();
    const JSONValue back = send(APIRequest(HTTPMethod::Get, "/redirect", {{"code", "307"}, {"to", awayAndBack}}),
                                QStringLiteral("secret"))
                               .json();
    EXPECT_EQ(back["port"], JSONValue(int(server->port())));
    EXPECT_EQ(back["path"], JSONValue("/api/echo/home"));
    EXPECT_TRUE(header(back, "authorization").isNull());

    // The next exchange of the same transport has its token again.
    EXPECT_EQ(header(send(APIRequest(HTTPMethod::Get, "/echo"), QStringLiteral("secret")).json(), "authorization"),
              JSONValue("Bearer secret"));
}

TEST_F(HTTPTransportTest, RefusedRedirectReturnsTheRedirectAnswer)
{
    APIRequest request(HTTPMethod::Get, "/redirect", {{"code", "302"}, {"to", "/api/echo"}});
    // Refusing is not a failure: the caller gets the 302 itself with its body. The log then shows
    // one request for the redirect and none for its target.
    request.options.refuseRedirects = true;
    const APIResponse response = send(request, QStringLiteral("secret"));
    EXPECT_EQ(response.status(), 302);
    EXPECT_TRUE(response.json()["redirected"].isTrue());
    EXPECT_EQ(server->requests("/api/echo").size(), 0);
    EXPECT_EQ(server->requests("/api/redirect").size(), 1);
}

TEST_F(HTTPTransportTest, MethodRewriteOnRedirects)
{
    struct Case {
        int code;
        HTTPMethod method;
        const char* expectedMethod;
        bool keepsBody;
    };
    // 301 and 302 turn a POST into a GET without a body but leave PUT and DELETE as they are. 303
    // turns POST, PUT and DELETE alike into GET. 307 and 308 repeat the method with its body.
    const std::vector<Case> cases{
        {301, HTTPMethod::Post, "GET", false},   {302, HTTPMethod::Post, "GET", false},
        {302, HTTPMethod::Put, "PUT", true},     {301, HTTPMethod::Delete, "DELETE", true},
        {303, HTTPMethod::Post, "GET", false},   {303, HTTPMethod::Put, "GET", false},
        {303, HTTPMethod::Delete, "GET", false}, {307, HTTPMethod::Post, "POST", true},
        {307, HTTPMethod::Patch, "PATCH", true}, {308, HTTPMethod::Put, "PUT", true},
        {308, HTTPMethod::Post, "POST", true},
    };
    const JSONValue body = JSONValue::object({{"k", "v"}});
    for (const Case& c : cases) {
        const JSONValue echo = send(APIRequest(c.method, "/redirect", {{"code", QString::number(c.code)}, {"to", "/api/echo"}}, APIRequest::Body::json(body)),
                                    QStringLiteral("t"))
                                   .json();
        const std::string label = std::to_string(c.code) + " " + rawValue(c.method).toStdString();
        EXPECT_EQ(echo["path"], JSONValue("/api/echo")) << label;
        EXPECT_EQ(echo["method"], JSONValue(c.expectedMethod)) << label;
        // The expected length comes from encoding the same JSON here. A hop that keeps the body
        // must deliver all of it, and a rewritten one must deliver 0 bytes.
        EXPECT_EQ(echo["bodyLength"], JSONValue(c.keepsBody ? int(body.encoded().size()) : 0)) << label;
        EXPECT_EQ(header(echo, "authorization"), JSONValue("Bearer t")) << label;
    }
}

TEST_F(HTTPTransportTest, ABodyIsNeverCarriedToAnotherOrigin)
{
    const QString away = server->altURL("/api/echo").toString();
    // A 307 asks for the same method and body again, which would hand the body to the other
    // origin. The transport stops there and returns the 307 as the answer; the target's empty log
    // confirms that the hop was not made.
    const APIResponse response = send(APIRequest(HTTPMethod::Post, "/redirect", {{"code", "307"}, {"to", away}}, APIRequest::Body::json(JSONValue::object({{"secret", 1}}))),
                                      QStringLiteral("t"));
    EXPECT_EQ(response.status(), 307);
    EXPECT_EQ(server->requests("/api/echo").size(), 0);

    // Rewritten to a GET without body, the hop may leave (without the token).
    const JSONValue echo = send(APIRequest(HTTPMethod::Post, "/redirect", {{"code", "303"}, {"to", away}}, APIRequest::Body::json(JSONValue::object({{"secret", 1}}))),
                                QStringLiteral("t"))
                               .json();
    EXPECT_EQ(echo["method"], JSONValue("GET"));
    EXPECT_EQ(echo["port"], JSONValue(int(server->altPort())));
    EXPECT_TRUE(header(echo, "authorization").isNull());
}

TEST_F(HTTPTransportTest, RedirectHopLimit)
{
    // The number in the path falls by one with each redirect, so /hops/16 needs 16 of them to end
    // at /hops/0. That is the most a request may follow; the 17th ends it with an error.
    const APIResponse sixteen = send(APIRequest(HTTPMethod::Get, "/hops/16"));
    EXPECT_EQ(sixteen.status(), 200);
    EXPECT_EQ(sixteen.json()["path"], JSONValue("/api/hops/0"));
    EXPECT_EQ(transportCode(failure(APIRequest(HTTPMethod::Get, "/hops/17"))), URLErrorCode::httpTooManyRedirects);
}

TEST_F(HTTPTransportTest, IdleTimeOutWholeTimeOutAndCancelAreToldApart)
{
    // Headers that never come within the request's idle time-out.
    EXPECT_EQ(transportCode(failure(APIRequest(HTTPMethod::Get, "/slow", {{"ms", "30000"}}, APIRequest::Body::none(), true, std::nullopt, 0.3))),
              URLErrorCode::timedOut);

    // A body trickling faster than the idle time-out passes the idle check ...
    const APIResponse trickled = send(APIRequest(HTTPMethod::Get, "/trickle", {{"bytes", "6"}, {"intervalMs", "150"}}, APIRequest::Body::none(), true, std::nullopt, 3));
    EXPECT_EQ(trickled.data(), "xxxxxx");

    // ... and is ended by the whole-transfer limit of its session.
    transport.session = std::make_shared<HTTPSession>(
        HTTPSession::Configuration{std::chrono::seconds(20), std::chrono::milliseconds(500)});
    // 1000 bytes at 50 ms each would take about 50 seconds. The gaps stay far below the idle limit
    // of 20 seconds, so only the session's 500 ms can end the transfer. Both limits report the
    // same code, which is why the idle one is set out of reach here.
    EXPECT_EQ(transportCode(failure(APIRequest(HTTPMethod::Get, "/trickle", {{"bytes", "1000"}, {"intervalMs", "50"}}, APIRequest::Body::none(), true, std::nullopt, 20))),
              URLErrorCode::timedOut);

    // A cancel while waiting is a cancel, not a time-out.
    CancelToken cancel;
    // The timer fires in the event loop that runs while the request is awaited. The lambda holds a
    // copy of the token, and copies share one state, so cancelling the copy cancels the request.
    QTimer::singleShot(100, [cancel] { cancel.cancel(); });
    EXPECT_TRUE(cancelled(APIRequest(HTTPMethod::Get, "/slow", {{"ms", "30000"}}, APIRequest::Body::none(), true, std::nullopt, 20), cancel));
}

TEST_F(HTTPTransportTest, CancelFromAnotherThreadAndBeforeSending)
{
    CancelToken cancel;
    // The cancel comes from a thread other than the one that waits for the request, so it has to
    // reach the waiting side across threads. The pause gives the request time to be under way
    // first.
    std::thread canceller([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel.cancel();
    });
    EXPECT_TRUE(cancelled(APIRequest(HTTPMethod::Get, "/slow", {{"ms", "30000"}}), cancel));
    canceller.join();

    server->clearRequests();
    // The token stays cancelled after its first use. A request that starts with it must end before
    // anything is sent, as the empty log shows.
    EXPECT_TRUE(cancelled(APIRequest(HTTPMethod::Get, "/echo"), cancel));
    EXPECT_EQ(server->requests().size(), 0);
}

// The owner of the transport may go while a request runs, leaving the request the last
// copy of a session that owns its manager: the manager must outlive the turn of the event
// loop whose reply signal ends the request (deleted there, it deletes the reply under it).
TEST_F(HTTPTransportTest, ARequestThatOutlivesItsTransportEndsBeforeTheManagerGoes)
{
    struct Case {
        const char* name;
        APIRequest request;
        bool cancel;
    };
    const Case cases[] = {
        {"answered", APIRequest(HTTPMethod::Get, "/echo"), false},
        {"cancelled", APIRequest(HTTPMethod::Get, "/slow", {{"ms", "30000"}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HTTPTransport own = HTTPTransport::make(server->baseURL());
        // A QPointer does not keep the manager alive and turns null when it is destroyed, so the
        // test can watch its lifetime without changing it.
        const QPointer<QNetworkAccessManager> manager = own.session->manager();
        // Asked on the turn after the reply's end, which the manager announces first.
        auto aliveAfterTheEnd = std::make_shared<std::optional<bool>>();
        QObject::connect(manager, &QNetworkAccessManager::finished, QCoreApplication::instance(),
                         [aliveAfterTheEnd, manager] {
                             // Queued from within finished(), so the question is asked only after
                             // the slots of that signal have returned. The shared optional has
                             // three states: unset until asked, then true if the manager still
                             // exists or false if it is gone.
                             QMetaObject::invokeMethod(
                                 QCoreApplication::instance(),
                                 [aliveAfterTheEnd, manager] { *aliveAfterTheEnd = !manager.isNull(); },
                                 Qt::QueuedConnection);
                         });
        CancelToken cancel;
        // The coroutine swallows every exception, because one of the cases ends in a cancel and
        // the test is about lifetime, not about the outcome.
        auto awaiting = [](QCoro::Task<APIResponse> task) -> QCoro::Task<void> {
            try {
                // Let go on its end, as a caller's temporary is: the request's frame then
                // goes inside the reply's signal.
                QCoro::Task<APIResponse> owned = std::move(task);
                co_await std::move(owned);
            } catch (...) {
            }
        };
        // A QCoro task runs at once up to its first suspension, so the request has already begun
        // when the next line clears the transport. From then on the request holds the session. The
        // order matters: clearing first would leave nothing to send with.
        QCoro::Task<void> ending = awaiting(own.send(c.request, std::nullopt, cancel));
        own = HTTPTransport{};
        if (c.cancel)
            QTimer::singleShot(100, [cancel] { cancel.cancel(); });
        // qWaitFor keeps the event loop turning; without it neither the reply nor the queued
        // question would arrive. Waiting for the answer to be present, whatever it is, leaves the
        // verdict to the next line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return aliveAfterTheEnd->has_value(); }, 20000));
        EXPECT_EQ(*aliveAfterTheEnd, std::optional<bool>(true));
        EXPECT_TRUE(QTest::qWaitFor([&] { return manager.isNull(); }, 5000)) << "the manager is let go after";
    }
}

TEST_F(HTTPTransportTest, FileUploadReportsGrowingProgressEndingAtTheFileSize)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // The pattern repeats every 251 bytes, out of step with blocks whose size is a power of two.
    // Neighbouring blocks therefore differ, and swapping them would change the digest.
    QByteArray chunk(1 << 20, '\0');
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 31 % 251);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = 0; i < 8; ++i) {
        file.write(chunk);
        hash.addData(chunk);
    }
    // Closing flushes what is still buffered, so the upload reads the whole file. The file itself
    // stays on disk until the QTemporaryFile object is destroyed.
    file.close();
    // Eight chunks of 1 MiB make 8388608 bytes.
    const qint64 size = 8 << 20;

    std::vector<std::pair<qint64, qint64>> reports;
    const APIResponse response = send(APIRequest(HTTPMethod::Post, "/upload", {}, APIRequest::Body::file(file.fileName(), "video/mp4"), true, std::nullopt, 20, [&](qint64 sent, qint64 total) { reports.emplace_back(sent, total); }));
    EXPECT_EQ(response.json()["bytes"], JSONValue(size));
    EXPECT_EQ(response.json()["sha256"], JSONValue(QString::fromLatin1(hash.result().toHex())));
    EXPECT_EQ(response.json()["contentType"], JSONValue("video/mp4"));
    ASSERT_FALSE(reports.empty());
    // A report may repeat the previous number but not fall below it, and the total is the full
    // size from the first report on. Together with the last check this means that a progress
    // display never runs backwards and ends full.
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, size);
        if (i > 0) {
            EXPECT_GE(reports[i].first, reports[i - 1].first);
        }
    }
    EXPECT_EQ(reports.back().first, size);

    // Bytes in memory report nothing.
    int dataReports = 0;
    // The same callback is given with a body in memory, so the count of 0 shows that the kind of
    // body decides, not a missing callback.
    send(APIRequest(HTTPMethod::Post, "/upload", {}, APIRequest::Body::data(chunk, "application/octet-stream"), true, std::nullopt, 20, [&](qint64, qint64) { ++dataReports; }));
    EXPECT_EQ(dataReports, 0);
}

TEST_F(HTTPTransportTest, MissingUploadFileFails)
{
    // A missing file has a code of its own, so a caller can tell it from a network failure.
    EXPECT_EQ(transportCode(failure(APIRequest(HTTPMethod::Post, "/upload", {}, APIRequest::Body::file("/nonexistent/qelt-upload.bin", "image/jpeg")))),
              URLErrorCode::fileDoesNotExist);
}

TEST_F(HTTPTransportTest, RefusedConnectionFailsAtOnce)
{
    std::optional<QUrl> closed;
    {
        // The server is started only to learn an address and is destroyed at the end of the block.
        // Nothing listens on that port afterwards, so the connection is refused at once and does
        // not run into a time-out.
        TestServer gone;
        closed = gone.baseURL();
    }
    transport.baseURL = *closed;
    EXPECT_EQ(transportCode(failure(APIRequest(HTTPMethod::Get, "/echo"))), URLErrorCode::cannotConnectToHost);
}

TEST_F(HTTPTransportTest, FakeServerSignInRoutes)
{
    const APIResponse login = send(APIRequest(HTTPMethod::Post, "/auth/login", {}, APIRequest::Body::json(JSONValue::object(
                                        {{"identifier", "alice"}, {"password", "alice-password"}})), false));
    ASSERT_EQ(login.status(), 200);
    const QString access = *login.json()["accessToken"].stringValue();
    const QString refresh = *login.json()["refreshToken"].stringValue();
    EXPECT_EQ(login.json()["user"]["id"], JSONValue("u1"));
    EXPECT_EQ(send(APIRequest(HTTPMethod::Get, "/users/me"), access).json()["id"], JSONValue("u1"));
    EXPECT_EQ(send(APIRequest(HTTPMethod::Get, "/users/me")).status(), 401);

    EXPECT_EQ(server->expireToken(access), 1);
    // The same token that was accepted a moment ago now gives 401. This is how a test can bring a
    // client to the point where it has to refresh.
    EXPECT_EQ(send(APIRequest(HTTPMethod::Get, "/users/me"), access).status(), 401);
    const auto refreshWith = [&](const QString& token) {
        return send(APIRequest(HTTPMethod::Post, "/auth/refresh", {}, APIRequest::Body::json(JSONValue::object({{"refreshToken", token}})), false));
    };
    // A refresh token works once. The first exchange yields a new access token; the second, with
    // the same refresh token, gets the same 401 as a token the server never issued.
    const APIResponse refreshed = refreshWith(refresh);
    ASSERT_EQ(refreshed.status(), 200);
    EXPECT_EQ(send(APIRequest(HTTPMethod::Get, "/users/me"), *refreshed.json()["accessToken"].stringValue()).status(), 200);
    EXPECT_EQ(refreshWith(refresh).status(), 401) << "a used refresh token is gone";
    EXPECT_EQ(refreshWith("unknown").status(), 401);

    const APIResponse wrong = send(APIRequest(HTTPMethod::Post, "/auth/login", {}, APIRequest::Body::json(JSONValue::object(
                                        {{"identifier", "alice"}, {"password", "nope"}}))));
    EXPECT_EQ(wrong.status(), 401);
    EXPECT_EQ(send(APIRequest(HTTPMethod::Get, "/app/version")).status(), 200);
}

TEST_F(HTTPTransportTest, LineBreaksInHeaderValuesAreRefused)
{
    // A line break would end the header early, and the rest would be read as a header of its own,
    // here X-Injected. The check covers the bearer and the content type of a body, the latter with
    // a lone \n, and both fail before sending.
    EXPECT_EQ(transportCode(failure(APIRequest(HTTPMethod::Get, "/echo"), QStringLiteral("a\r\nX-Injected: 1"))),
              URLErrorCode::unknown);
    EXPECT_EQ(transportCode(failure(APIRequest(HTTPMethod::Post, "/echo", {},
                                               APIRequest::Body::data("x", "text/plain\nX-Injected: 1")))),
              URLErrorCode::unknown);
    EXPECT_EQ(server->requests().size(), 0);
}

TEST_F(HTTPTransportTest, RedirectsThatCannotBeFollowed)
{
    // No Location: the answer itself.
    server->force("/api/echo", TestServer::Answer(302, "moved"));
    const APIResponse noLocation = send(APIRequest(HTTPMethod::Get, "/echo"));
    EXPECT_EQ(noLocation.status(), 302);
    EXPECT_EQ(noLocation.data(), "moved");
    // A target that is not HTTP.
    EXPECT_EQ(transportCode(failure(APIRequest(HTTPMethod::Get, "/redirect", {{"code", "302"}, {"to", "ftp://127.0.0.1/x"}}))),
              URLErrorCode::unsupportedURL);
}

namespace {
QCoro::Task<std::pair<APIResponse, APIResponse>> both(QCoro::Task<APIResponse> a, QCoro::Task<APIResponse> b)
{
    // Both tasks are already running when they get here, so awaiting one after the other only
    // collects the results and does not put them in sequence. Taking them by value keeps them
    // alive in this coroutine until both are done.
    APIResponse first = co_await std::move(a);
    APIResponse second = co_await std::move(b);
    co_return std::pair(std::move(first), std::move(second));
}
} // namespace

TEST_F(HTTPTransportTest, ConcurrentExchangesKeepTheirOwnRedirectState)
{
    // Both run at once; one leaving the origin does not strip the other's token.
    const QString away = server->altURL("/api/echo").toString();
    // Both requests share one transport and one session. If the note that the token was dropped
    // were kept there and not with the exchange, the first request could take the token from the
    // second.
    auto crossing = transport.send(APIRequest(HTTPMethod::Get, "/redirect", {{"code", "302"}, {"to", away}}),
                                   QStringLiteral("t"));
    auto staying = transport.send(APIRequest(HTTPMethod::Get, "/redirect", {{"code", "302"}, {"to", "/api/echo/home"}}),
                                  QStringLiteral("t"));
    const auto [left, home] = runTask(both(std::move(crossing), std::move(staying)), std::chrono::seconds(60));
    EXPECT_TRUE(header(left.json(), "authorization").isNull());
    EXPECT_EQ(header(home.json(), "authorization"), JSONValue("Bearer t"));
}

TEST(TestServerTest, SeededUsersAndTokens)
{
    QTemporaryFile seed;
    ASSERT_TRUE(seed.open());
    seed.write(R"({"users": [{"id": "u7", "login": "boris", "password": "pw", "name": "Борис",
                              "accessToken": "seed-access", "refreshToken": "seed-refresh"}]})");
    // The seed is passed by file name, so it has to be flushed to disk before the server opens it.
    seed.close();
    TestServer server(seed.fileName());
    const HTTPTransport transport = HTTPTransport::make(server.baseURL());
    const APIResponse me = runTask(transport.send(APIRequest(HTTPMethod::Get, "/users/me"), QStringLiteral("seed-access")));
    EXPECT_EQ(me.status(), 200);
    EXPECT_EQ(me.json()["name"], JSONValue("Борис"));
    // The password is in the seed but must not appear in the profile answer.
    EXPECT_TRUE(me.json()["password"].isNull());
    EXPECT_EQ(server.expireTokensOf("u7"), 1);
    EXPECT_EQ(runTask(transport.send(APIRequest(HTTPMethod::Get, "/users/me"), QStringLiteral("seed-access"))).status(), 401);
    // Tokens can also be issued directly, without a sign-in request. The new access token is
    // accepted at once, although the seeded one of the same user has just expired.
    const auto [access, refresh] = server.issueTokens("u7");
    EXPECT_EQ(runTask(transport.send(APIRequest(HTTPMethod::Get, "/users/me"), access)).status(), 200);
    EXPECT_FALSE(refresh.isEmpty());
    EXPECT_EQ(server.emitEvent("message:new", QJsonArray{QJsonObject{{"id", "m1"}}}), 0);
}
