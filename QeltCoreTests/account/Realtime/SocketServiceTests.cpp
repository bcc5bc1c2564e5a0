/*
 * Drives SocketService, and SocketIOClient beneath it, through real connections to a fake server.
 * Tests steer that server with realtime() requests, which push raw frames, drop links, stall them
 * or refuse tokens. They then spin the event loop in waitUntil until the recorder or a subscriber
 * has seen the outcome. A test that expects nothing to happen lets the wait run out, or sends one
 * last event and checks that only this one arrived. The fixture holds one service per test; the
 * plain tests build their own for the queue, the TLS loading, refused addresses and a killed
 * server.
 */
#include "RealtimeTestSupport.h"

#include "Api/SecureAddress.h"
#include "Realtime/SocketIOClient.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Harness/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>
#include <QtWebSockets/QWebSocket>

#include <map>
#if defined(__GLIBC__)
#include <dlfcn.h>
#endif
#include <numeric>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;

namespace {

// Fixture with a signed-in session and a service that is built but not connected, so that a test
// can change the session, the server or the queue first.
class SocketServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = startRealtimeServer();
        token = server->issueTokens(QStringLiteral("u1")).first;
        // The service gets the address of api, so a test that assigns api.session or api.token
        // changes what the service sees from then on, without telling it.
        service = std::make_unique<SocketService>(socketBase(*server), info, &api, fastTiming());
        recorder = std::make_unique<EventRecorder>(*service);
    }
    void TearDown() override
    {
        // The recorder is built on a reference to the service, so it has to go first.
        recorder.reset();
        service.reset();
    }

    // These three values are expected back from the server in the handshake test below; the two
    // have to change together.
    const SocketClientInfo info{QStringLiteral("macos"), QStringLiteral("1.2.3"), QStringLiteral("45")};
    // Declared before the service, so it is destroyed after it: the service holds a pointer to it.
    FakeSessionSource api;
    std::unique_ptr<TestServer> server;
    QString token;
    std::unique_ptr<SocketService> service;
    std::unique_ptr<EventRecorder> recorder;
};

} // namespace

TEST_F(SocketServiceTest, ConnectsWithTheTokenAndTheClientInfo)
{
    service->connectSocket(token);
    ASSERT_TRUE(waitConnected(*service));
    // The connection being up does not mean that the server's first event is in, so it is waited
    // for separately.
    ASSERT_TRUE(waitUntil([&] { return recorder->count("ready") == 1; }));

    // The server reports the auth data each socket presented, which shows what really went over
    // the wire rather than what the service meant to send.
    const QJsonArray sockets = realtime(*server, "GET", "sockets")["sockets"].toArray();
    ASSERT_EQ(sockets.size(), 1);
    const QJsonObject auth = sockets[0]["auth"].toObject();
    EXPECT_EQ(auth["token"].toString(), token);
    const QJsonObject client = auth["client"].toObject();
    EXPECT_EQ(client["platform"].toString(), "macos");
    EXPECT_EQ(client["version"].toString(), "1.2.3");
    EXPECT_EQ(client["build"].toString(), "45");
    // This field is not part of the SocketClientInfo given above; it is expected as the number 1,
    // not as a text or a boolean.
    EXPECT_EQ(client["callMerge"], QJsonValue(1));

    // The local event comes first, then the server's "ready"; both carry the session.
    ASSERT_GE(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].name, SocketEvent::connected);
    EXPECT_TRUE(recorder->events[0].data.isNull());
    const SocketEvent ready = recorder->named("ready").front();
    EXPECT_EQ(ready.data, JSONValue::object({{"callMerge", 1}}));
    for (const auto& e : recorder->events)
        EXPECT_EQ(e.originalSession084, api.session);
}

TEST_F(SocketServiceTest, WithoutASignedInSessionItDoesNotConnect)
{
    // The token given below is a good one and the server is up, so the missing user id alone has
    // to stop both ways of connecting.
    api.session = APIRequestSession{{std::nullopt, 3}, 1};
    service->connectSocket(token);
    service->ensureConnected();
    // The wait is expected to run out: 600 ms in which a connection to a local server would have
    // come up.
    EXPECT_FALSE(waitUntil([&] { return service->isConnected(); }, 600ms));
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(SocketServiceTest, EventsFanOutInArrivalOrderToEverySubscriber)
{
    service->connectSocket(token);
    ASSERT_TRUE(waitConnected(*service));
    QObject context;
    // The call layer takes its stream from the router over the service.
    SocketEventRouter router(*service);
    // One stream is seen along three paths: the recorder, a direct subscription and the router.
    // Each list is compared whole, so a lost, doubled or swapped event shows.
    std::vector<qint64> second, third;
    service->subscribeEvents(&context, [&](const SocketEvent& e) {
        if (e.name == "call:seq")
            second.push_back(e.data.intValue().value_or(-1));
    });
    // The name "call:seq" is no call event the router knows, so it is delivered with the kind
    // "other" and told apart by its name.
    router.subscribeCallSignalling(&context, [&](const SocketEvent& e, const CallEvent& call) {
        if (call.kind == CallEvent::Kind::other && e.name == "call:seq")
            third.push_back(e.data.intValue().value_or(-1));
    });
    QJsonArray frames;
    // "42" is an Engine.IO message (4) holding a Socket.IO event (2). Of the arguments, the
    // event's data is the first: frame 7 is 42["call:seq",7,"extra argument"] and gives 7.
    for (int i = 0; i < 200; ++i)
        frames.append(QStringLiteral("42[\"call:seq\",%1,\"extra argument\"]").arg(i));
    realtime(*server, "POST", "raw", {{"frames", frames}});
    // Only the router's stream is waited for. The other two are compared straight after, so they
    // must have been served by the time it is complete.
    ASSERT_TRUE(waitUntil([&] { return third.size() == 200; }));

    std::vector<qint64> first;
    for (const auto& e : recorder->named("call:seq"))
        first.push_back(e.data.intValue().value_or(-1));
    std::vector<qint64> expected(200);
    // Gives 0 to 199. Data that was no integer was stored as -1, which is not in this range and so
    // fails the comparison.
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(third, expected);
}

// With a router over it, the service hands each plain event over unread, with its session
// (two arguments included: the router's worker reads them as the client would), and an
// acknowledged one as an event: the router's subscribers still see them all in the order the
// server sent them, and so do the subscribers of the events themselves.
TEST_F(SocketServiceTest, PlainEventsGoUnreadToTheRouterAndEveryEventKeepsItsPlace)
{
    QObject context;
    // The subscription has two handlers: one takes the frames handed over unread, the other the
    // events that could not go that way.
    std::vector<SocketFrame> frames;
    std::vector<QString> beside;
    service->subscribeFrames(
        &context, [&](const SocketFrame& frame) { frames.push_back(frame); },
        [&](const SocketEvent& event) {
            if (event.name == "seq")
                beside.push_back(QString::number(event.data.intValue().value_or(-1)));
        });
    // Subscribed and routed before connecting, so that the server's "ready" already takes the
    // frame path and is counted below.
    SocketEventRouter router(*service);
    std::vector<qint64> seen;
    router.subscribeOther(&context, [&](const SocketEvent& e, const OtherEvent&) {
        if (e.name == "seq") {
            EXPECT_EQ(e.originalSession084, api.session);
            seen.push_back(e.data.intValue().value_or(-1));
        }
    });
    service->connectSocket(token);
    ASSERT_TRUE(waitConnected(*service));
    QJsonArray sent;
    // Three shapes are mixed so that the two paths have to be merged again. Of 300, the 60 with i
    // % 5 == 0 carry acknowledgement id 1, the 60 with i % 5 == 1 have a second argument, and 180
    // are plain.
    for (int i = 0; i < 300; ++i) {
        if (i % 5 == 0)
            sent.append(QStringLiteral("421[\"seq\",%1]").arg(i));
        else if (i % 5 == 1)
            sent.append(QStringLiteral("42[\"seq\",%1,\"more\"]").arg(i));
        else
            sent.append(QStringLiteral("42[\"seq\",%1]").arg(i));
    }
    realtime(*server, "POST", "raw", {{"frames", sent}});
    // The count alone is not enough: the router reads on a worker, so the test also waits until it
    // has nothing left in hand.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 300 && !router.isReading(); }));
    std::vector<qint64> expected(300);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seen, expected);
    // The events' own subscribers still take every event, and in order.
    std::vector<qint64> recorded;
    for (const SocketEvent& e : recorder->named("seq"))
        recorded.push_back(e.data.intValue().value_or(-1));
    EXPECT_EQ(recorded, expected);
    EXPECT_EQ(recorder->count("ready"), 1);
    // Beside the frames came only the acknowledged ones.
    EXPECT_EQ(beside.size(), 60u);
    // 60 with two arguments and 180 plain ones make 240, and "ready" is the 241st. The 60
    // acknowledged ones are missing here and were counted in the line above.
    ASSERT_EQ(frames.size(), 241u); // the plain ones and "ready"
    // 299 % 5 is 4, so the last one sent is a plain event. The packet starts at the Socket.IO
    // type: the leading 4 of Engine.IO is already taken off.
    EXPECT_EQ(frames.back().packet, QByteArray("2[\"seq\",299]"));
    EXPECT_EQ(frames.back().originalSession084, api.session);
    EXPECT_TRUE(service->sessionCurrent(api.session));
    // A session is current only as compared with what the source says now. Changing the source is
    // enough to make the old stamp stale; the service is not told.
    const std::optional<APIRequestSession> before = api.session;
    api.session = APIRequestSession{{QStringLiteral("u2"), 2}, 2};
    EXPECT_FALSE(service->sessionCurrent(before));
}

TEST_F(SocketServiceTest, EchoRoundTripKeepsUnicode)
{
    service->connectSocket(token);
    ASSERT_TRUE(waitConnected(*service));
    // Over 512 KiB: Qt would split it inside a character if it were allowed to.
    const QString text = QString(QStringLiteral("ёж🦔")).repeated(75000);
    // The text is 8 bytes of UTF-8 (2 + 2 + 4) repeated 75000 times, 600000 bytes: past 512 KiB
    // (524288) and still under the server's limit.
    const JSONValue payload = JSONValue::object({{"text", text}, {"n", 1.5}});
    service->emitEvent(QStringLiteral("echo"), payload);
    ASSERT_TRUE(waitUntil([&] { return recorder->count("echo:reply") == 1; }, 20s));
    EXPECT_EQ(recorder->named("echo:reply").front().data, payload);

    // Over the server's 1 MB limit: dropped here rather than losing the connection.
    service->emitEvent(QStringLiteral("echo"), JSONValue(QString(QStringLiteral("x")).repeated(1100000)));
    service->emitEvent(QStringLiteral("echo"), JSONValue("small"));
    // The second reply has to be the small one. Had the oversized text gone out, it would have
    // been answered first or cost the connection, which the last check rules out.
    ASSERT_TRUE(waitUntil([&] { return recorder->count("echo:reply") == 2; }, 20s));
    EXPECT_EQ(recorder->named("echo:reply").back().data, JSONValue("small"));
    EXPECT_EQ(recorder->count(SocketEvent::disconnected), 0);
}

// Frames are converted into one reused buffer: a long one followed by short ones must
// leave nothing of itself behind, and the texts come through whole.
TEST_F(SocketServiceTest, FramesOfEverySizeKeepTheirText)
{
    service->connectSocket(token);
    ASSERT_TRUE(waitConnected(*service));
    // 9 bytes of UTF-8 repeated 40000 times, 360000 bytes in one frame.
    const QString big = QString(QStringLiteral("ёж🦔x")).repeated(40000); // past the buffer kept between frames
    // The order matters: a long text is followed by a 2-byte one, then by middling and tiny
    // values, then by the long one again and an empty text. left(5000) cuts between two repeats of
    // 5 UTF-16 units, so no surrogate pair is split.
    const std::vector<JSONValue> sent = {JSONValue(big), JSONValue("ё"), JSONValue(big.left(5000)), JSONValue(1),
                                         JSONValue::object({{"k", "🦔"}}), JSONValue(big), JSONValue("")};
    QJsonArray frames;
    for (const auto& data : sent)
        frames.append(QString::fromUtf8("42[\"size\"," + data.encoded() + "]"));
    realtime(*server, "POST", "raw", {{"frames", frames}});
    ASSERT_TRUE(waitUntil([&] { return recorder->count("size") == int(sent.size()); }, 20s));
    const auto got = recorder->named("size");
    // Compared by position, so a text that arrived whole but in another's place fails too.
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(got[i].data, sent[i]) << i;
}

// The fake server's bulk push: many frames to one read, frames split across reads.
TEST_F(SocketServiceTest, BulkPushedEventsArriveWhole)
{
    service->connectSocket(token);
    ASSERT_TRUE(waitConnected(*service));
    const JSONValue data = JSONValue::object({{"chatId", "c1"}, {"text", "привет 🦔"}, {"n", 7}});
    const QJsonObject answer = realtime(
        *server, "POST", "emit",
        {{"event", "bulk"},
         {"args", QJsonArray{QJsonObject{{"chatId", "c1"}, {"text", QStringLiteral("привет 🦔")}, {"n", 7}}}},
         {"count", 5000},
         {"bulk", true}});
    // One socket was reached, so the 5000 events counted next came over a single connection.
    EXPECT_EQ(answer["sockets"].toInt(), 1);
    ASSERT_TRUE(waitUntil([&] { return recorder->count("bulk") == 5000; }, 30s));
    const auto got = recorder->named("bulk");
    // The events are all alike, so this says nothing of their order; it shows that no frame was
    // cut short or joined to its neighbour.
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [&](const SocketEvent& e) { return e.data == data; }));
    EXPECT_TRUE(service->isConnected());
}

TEST_F(SocketServiceTest, EmitsQueuedWhileDownLeaveInOrderBeforeTheConnectedEvent)
{
    // Queued before the first connection.
    service->emitEvent(QStringLiteral("echo"), JSONValue("q1"));
    service->emitEvent(QStringLiteral("echo"), JSONValue("q2"));
    EXPECT_EQ(service->pendingEmitCount(), 2);

    // Starts at a value the queue cannot have, so that the 0 expected later must come from the
    // handler.
    qsizetype pendingAtConnected = -1;
    int connectedEvents = 0;
    QObject context;
    // The queue is read inside the handler, at the moment of the event. Reading it after the wait
    // would not tell whether it was emptied before or after the event went out.
    QObject::connect(service.get(), &SocketService::events, &context, [&](const SocketEvent& e) {
        if (e.name == SocketEvent::connected) {
            pendingAtConnected = service->pendingEmitCount();
            ++connectedEvents;
        }
        // Emitted while the socket is down after the drop: these must wait.
        if (e.name == SocketEvent::disconnected) {
            // These are emitted from within the disconnected event itself, so the service must
            // already treat the link as down there, or they would go into a dead socket. Of the
            // three, "other" is taken out again by name and r1 and r2 stay.
            service->emitEvent(QStringLiteral("echo"), JSONValue("r1"));
            service->emitEvent(QStringLiteral("other"), JSONValue("x"));
            service->emitEvent(QStringLiteral("echo"), JSONValue("r2"));
            service->dropBuffered(QStringLiteral("other"));
        }
    });
    service->connectSocket(token);
    ASSERT_TRUE(waitUntil([&] { return connectedEvents == 1; }));
    EXPECT_EQ(pendingAtConnected, 0);

    realtime(*server, "POST", "drop");
    ASSERT_TRUE(waitUntil([&] { return connectedEvents == 2; }));
    // Checked again because the first value was 0 as well: the handler has overwritten it on the
    // second connection, after r1 and r2 were queued.
    EXPECT_EQ(pendingAtConnected, 0);
    // The server's list runs on over both connections: q1 and q2 from the first, r1 and r2 from
    // the second.
    ASSERT_TRUE(waitUntil([&] { return received(*server, "echo").size() == 4; }));
    QStringList order;
    for (const auto& e : received(*server, "echo"))
        order << e.toObject()["args"].toArray()[0].toString();
    EXPECT_EQ(order, QStringList({"q1", "q2", "r1", "r2"}));
    EXPECT_TRUE(received(*server, "other").isEmpty());
    EXPECT_EQ(recorder->count(SocketEvent::disconnected), 1);
}

TEST_F(SocketServiceTest, QueuedEmitsOfAnEndedSessionAreDropped)
{
    // Each queued emit keeps the session it was made in: "old" the fixture's first one, "new" the
    // one set on the next line.
    service->emitEvent(QStringLiteral("echo"), JSONValue("old"));
    api.session = APIRequestSession{{QStringLiteral("u1"), 2}, 2};
    service->emitEvent(QStringLiteral("echo"), JSONValue("new"));
    api.session = APIRequestSession{{std::nullopt, 3}, 3};
    service->emitEvent(QStringLiteral("echo"), JSONValue("signed out")); // dropped at once
    // "old" is still counted: a change of session does not clear the queue. The ended session's
    // emits are sorted out when the queue is sent.
    EXPECT_EQ(service->pendingEmitCount(), 2);
    // The session equals the one "new" was queued in, so that one may leave on connecting.
    api.session = APIRequestSession{{QStringLiteral("u1"), 2}, 2};
    service->connectSocket(token);
    ASSERT_TRUE(waitConnected(*service));
    // Sent last over the same connection, so once it has arrived anything queued before it would
    // have arrived too. Two echoes, "new" and "marker", prove that "old" was never sent.
    service->emitEvent(QStringLiteral("echo"), JSONValue("marker"));
    ASSERT_TRUE(waitUntil([&] { return received(*server, "echo").size() == 2; }));
    const QJsonArray echoes = received(*server, "echo");
    EXPECT_EQ(echoes[0]["args"][0].toString(), "new");
    EXPECT_EQ(echoes[1]["args"][0].toString(), "marker");
}

// The TLS libraries opened ahead, bound within themselves, are the ones Qt's backend then
// takes: it loads over them and reads the system's roots through them.
TEST(SocketServiceTransportTests, TheTlsBackendLoadsOverTheLibrariesOpenedAhead)
{
    // Called twice because a second call must do no harm.
    SocketService::openTlsLibraries();
    SocketService::openTlsLibraries();
    // Asking this makes Qt load its TLS backend, which has to happen after the libraries were
    // opened.
    ASSERT_TRUE(QSslSocket::supportsSsl());
    EXPECT_EQ(QSslSocket::activeBackend(), QStringLiteral("openssl"));
    EXPECT_FALSE(QSslSocket::sslLibraryVersionString().isEmpty());
    EXPECT_FALSE(QSslConfiguration::systemCaCertificates().isEmpty());
}

// The libraries are initialised without their error texts, which the backend would otherwise
// load and keep: a failed handshake still names its error by code.
TEST(SocketServiceTransportTests, AFailedHandshakeIsReportedByItsCodeWithoutTheLibrariesTexts)
{
#if defined(__GLIBC__)
    // With RTLD_NOLOAD dlopen loads nothing and returns a handle only if the library is already in
    // the process. It may then have been initialised with its error texts, which cannot be undone,
    // so the test would prove nothing.
    if (dlopen("libssl.so.3", RTLD_LAZY | RTLD_NOLOAD))
        GTEST_SKIP() << "the TLS libraries were opened before this test; it needs a process of its own";
#endif
    SocketService::openTlsLibraries();
    ASSERT_TRUE(QSslSocket::supportsSsl());
    QTcpServer server;
    // No port is given, so the system picks a free one, read back below with serverPort().
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Plain text where a TLS server's hello belongs.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        server.nextPendingConnection()->write("HTTP/1.1 400 Bad Request\r\n\r\n");
    });
    QSslSocket socket;
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return socket.error() == QAbstractSocket::SslHandshakeFailedError; }));
    const QString text = socket.errorString();
    // The code is there whether or not the texts are loaded. "SSL routines" is the library's name
    // in OpenSSL's text table, so its absence shows that the table was not loaded.
    EXPECT_TRUE(text.contains(QStringLiteral("error:0A00010B"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("SSL routines"))) << text.toStdString();
}

// The transport's loading takes a thread for its one job and gives it back: a worker
// kept after it held its stack for the whole session.
TEST(SocketServiceTransportTests, TheTransportsLoadingEndsItsThread)
{
    // Linux keeps one directory per thread of the process here. Where there is no such directory
    // the list is empty, both counts are 0 and the comparison says nothing.
    const auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    // Counted before the service exists, so that any thread the service keeps counts against it.
    const qsizetype before = threads();
    // Nothing is connected here, so the service needs no session source, and the address is never
    // used.
    SocketService service(QUrl(QStringLiteral("ws://127.0.0.1:9")), SocketClientInfo{}, nullptr);
    service.prepareTransport();
    service.prepareTransport(); // once only
    EXPECT_TRUE(waitUntil([&] { return threads() == before; })) << threads() << " threads, " << before << " before";
    EXPECT_TRUE(QSslSocket::supportsSsl());
}

TEST(SocketServiceQueueTests, AnEmitBeforeSignInIsDroppedWithADebugLineOnly)
{
    FakeSessionSource api;
    api.session = APIRequestSession{{std::nullopt, 1}, 1};
    SocketService service(QUrl("http://127.0.0.1:9"), {}, &api);
    test::LogCapture log("ru.soluvan.qelt.socket", true);
    service.emitEvent("presence:ping", JSONValue::object({}));
    EXPECT_EQ(service.pendingEmitCount(), 0);
    // A start before sign-in is no fault to report.
    EXPECT_EQ(log.of(QtDebugMsg).size(), 1u);
    // The debug line is the whole log: with one message of that type and one in all, there is no
    // room for a warning.
    EXPECT_EQ(log.captured().size(), 1u);
}

// Works on the queue alone: the service is never connected, so what is emitted stays until it is
// dropped.
TEST(SocketServiceQueueTests, DropBufferedAndClear)
{
    FakeSessionSource api;
    SocketService service(QUrl("http://127.0.0.1:9"), {}, &api);
    service.emitEvent("call:signal", JSONValue::object({{"room", "a"}, {"sdp", "1"}}));
    service.emitEvent("call:signal", JSONValue::object({{"room", "b"}}));
    service.emitEvent("call:signal", JSONValue("room a"));
    service.emitEvent("call:leave", JSONValue::object({{"room", "a"}}));
    service.emitEvent("chat:typing", JSONValue::object({{"chatId", "c"}, {"typing", false}}));
    // Both the event's name and the "room" in its data must match. Of the five, only the first
    // goes: the second has another room, the third is a plain text without a "room", and
    // "call:leave" has room "a" but another name.
    service.dropBuffered("call:signal", "a");
    EXPECT_EQ(service.pendingEmitCount(), 4);
    // Without a room the name alone decides, so the remaining two "call:signal" emits go, whatever
    // their data: 4 becomes 2.
    service.dropBuffered("call:signal");
    EXPECT_EQ(service.pendingEmitCount(), 2);
    // A name that is not in the queue leaves it as it is.
    service.dropBuffered("nothing");
    EXPECT_EQ(service.pendingEmitCount(), 2);
    service.clearPendingEmits();
    EXPECT_EQ(service.pendingEmitCount(), 0);
    // No origin: nothing to reconnect.
    service.ensureConnected();
    EXPECT_FALSE(service.isConnected());
}

TEST_F(SocketServiceTest, AStalledServerIsNoticedAndReconnected)
{
    service->connectSocket(token);
    ASSERT_TRUE(waitConnected(*service));
    // The server goes quiet without closing the link, so no socket error reports the loss; the
    // service has to notice the silence by itself.
    realtime(*server, "POST", "stall");
    ASSERT_TRUE(waitUntil([&] { return recorder->count(SocketEvent::disconnected) == 1; }, 15s));
    ASSERT_TRUE(waitUntil([&] { return recorder->count(SocketEvent::connected) == 2; }, 15s));
    EXPECT_TRUE(service->isConnected());
    // The server's "ready" may arrive just after the local "socket:connected".
    EXPECT_TRUE(waitUntil([&] { return recorder->count("ready") == 2; }, 15s));
}

TEST_F(SocketServiceTest, ServerSideDisconnectsAndClosesAreReconnected)
{
    service->connectSocket(token);
    ASSERT_TRUE(waitConnected(*service));
    // The recorder counts from the start of the test. The first connection makes 1, and each way
    // of dropping adds one, up to 4.
    int expected = 1;
    for (const char* mode : {"disconnect", "close", "terminate"}) {
        realtime(*server, "POST", "drop", {{"mode", mode}});
        ++expected;
        ASSERT_TRUE(waitUntil([&] { return recorder->count(SocketEvent::connected) == expected; }, 15s)) << mode;
    }
    // One loss for each of the three ways: none is passed over and none is announced twice.
    EXPECT_EQ(recorder->count(SocketEvent::disconnected), 3);
}

TEST_F(SocketServiceTest, DisconnectStopsReconnecting)
{
    service->connectSocket(token);
    ASSERT_TRUE(waitConnected(*service));
    service->disconnectSocket();
    // Checked without waiting: the state and the event are there when disconnectSocket() returns.
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(recorder->count(SocketEvent::disconnected), 1);
    EXPECT_TRUE(recorder->named(SocketEvent::disconnected).front().data.isNull());
    ASSERT_TRUE(waitUntil([&] { return realtime(*server, "GET", "sockets")["sockets"].toArray().isEmpty(); }));
    // Longer than one fast back-off of at most 400 ms, so a retry left armed would show.
    EXPECT_FALSE(waitUntil([&] { return service->isConnected(); }, 700ms));
    service->ensureConnected(); // the origin is gone
    EXPECT_FALSE(waitUntil([&] { return service->isConnected(); }, 300ms));
    // Queued emits survive a disconnect until they are cleared.
    service->emitEvent("echo", JSONValue(1));
    // The session is still signed in, so the emit is queued although nothing is going to connect.
    EXPECT_EQ(service->pendingEmitCount(), 1);
}

TEST_F(SocketServiceTest, ARefusedTokenDoesNotLoop)
{
    realtime(*server, "POST", "refuse", {{"all", true}});
    service->connectSocket(token);
    // The server's own count is used, since it also shows attempts that the service would not
    // announce.
    ASSERT_TRUE(waitUntil([&] { return realtime(*server, "GET", "refusals")["refusals"].toInt() == 1; }));
    // Long enough for several back-off rounds of 50-400 ms.
    EXPECT_FALSE(waitUntil([&] { return realtime(*server, "GET", "refusals")["refusals"].toInt() > 1; }, 1500ms));
    EXPECT_FALSE(service->isConnected());
    // The link never was up, so there is no loss to announce.
    EXPECT_EQ(recorder->count(SocketEvent::disconnected), 0);

    // Activation retries once the service accepts again.
    realtime(*server, "POST", "refuse", {{"off", true}});
    service->ensureConnected();
    EXPECT_TRUE(waitConnected(*service));
}

TEST_F(SocketServiceTest, ARefreshedTokenIsUsedOnTheNextAttempt)
{
    // Only this one token is refused, so the next attempt can succeed only with another.
    realtime(*server, "POST", "refuse", {{"token", token}});
    const QString fresh = server->issueTokens(QStringLiteral("u1")).first;
    api.token = token; // the first attempt uses the token at hand
    service->connectSocket(token);
    ASSERT_TRUE(waitUntil([&] { return realtime(*server, "GET", "refusals")["refusals"].toInt() == 1; }));
    api.token = fresh; // the API client refreshed it meanwhile
    // The token is asked of the session source for this attempt. The one handed to connectSocket()
    // is refused by now and must not be used again.
    service->ensureConnected();
    ASSERT_TRUE(waitConnected(*service));
    const QJsonArray sockets = realtime(*server, "GET", "sockets")["sockets"].toArray();
    ASSERT_EQ(sockets.size(), 1);
    // The connection alone would not tell which token was sent; the server's record of it does.
    EXPECT_EQ(sockets[0]["auth"]["token"].toString(), fresh);
}

TEST_F(SocketServiceTest, MalformedPacketsAreDroppedAndTheStreamGoesOn)
{
    service->connectSocket(token);
    ASSERT_TRUE(waitConnected(*service));
    // "ready" must be in before the events are counted; arriving later, it would look like an
    // event made from a bad frame.
    ASSERT_TRUE(waitUntil([&] { return recorder->count("ready") == 1; }));
    const std::size_t before = recorder->events.size();
    // The first character is the Engine.IO type and the second the Socket.IO type, so "42[7,1]" is
    // a message holding an event whose name is a number. Some frames, such as "6", are valid but
    // carry no event, and they too must add none.
    const QStringList frames = {
        "",                              // empty frame
        "9",                             // unknown Engine.IO type
        "0{\"sid\":\"again\",\"pingInterval\":1,\"pingTimeout\":1}", // a second open
        "4",                             // empty Socket.IO packet
        "49",                            // unknown Socket.IO type
        "42",                            // event without data
        "42[",                           // broken JSON
        "42{}",                          // not an array
        "42[]",                          // no name
        "42[7,1]",                       // name not a text
        "42[\"x\",undefined]",           // not JSON
        "42[\"x\",NaN]",                 //
        "42[\"x\"] trailing",            //
        "4/other,2[\"elsewhere\",1]",    // another namespace
        "40",                            // a CONNECT while connected
        "43[1]",                         // ACK without id
        "431[true]",                     // ACK we never asked for
        "451-[\"bin\",{\"_placeholder\":true,\"num\":0}]", // binary event
        "41x",                           // DISCONNECT with junk
        "6", "5",                        // noop, upgrade
    };
    // The same request sends a binary frame. Its length is given because the bytes contain a zero,
    // at which a plain C string would end.
    realtime(*server, "POST", "raw",
             {{"frames", QJsonArray::fromStringList(frames)},
              {"binaryBase64", QJsonArray{QString::fromLatin1(QByteArray("\x04\x00\xff", 3).toBase64())}}});
    // Sent after the bad frames on the same connection, so when it arrives they have all been
    // dealt with.
    realtime(*server, "POST", "raw", {{"frames", QJsonArray{"42[\"after\",{\"ok\":true}]"}}});
    ASSERT_TRUE(waitUntil([&] { return recorder->count("after") == 1; }));
    // Exactly one event more than before: "after", and nothing from the list.
    ASSERT_EQ(recorder->events.size(), before + 1);
    EXPECT_EQ(recorder->events.back().data, JSONValue::object({{"ok", true}}));
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(recorder->count(SocketEvent::disconnected), 0);
}

// A handler that spins the event loop while the next event is arriving (Qt 6.4 holds that
// one back until the handler returns; should it ever come inside): the handlers after it
// still see each event with its own arguments.
TEST(SocketIOClientTests, AHandlerMaySpinTheEventLoop)
{
    auto server = startRealtimeServer();
    const QString token = server->issueTokens(QStringLiteral("u1")).first;
    SocketIOClient client;
    std::vector<std::pair<QString, JSONArray>> seen;
    bool spun = false;
    // Connected before the recording handler, so Qt calls it first. It spins while the recorder
    // has not seen "outer" yet, which is when a shared argument buffer could be overwritten.
    QObject::connect(&client, &SocketIOClient::eventReceived, [&](const QString& name, const JSONArray&) {
        // The flag lets it spin once only.
        if (name != "outer" || spun)
            return;
        spun = true;
        realtime(*server, "POST", "raw", {{"frames", QJsonArray{"42[\"inner\",2,\"b\"]"}}});
        // The result is not checked: if Qt holds "inner" back, the wait runs out after 300 ms, and
        // that is a valid course too.
        waitUntil([&] { return !seen.empty(); }, 300ms);
    });
    QObject::connect(&client, &SocketIOClient::eventReceived,
                     [&](const QString& name, const JSONArray& arguments) {
                         if (name != "ready")
                             seen.emplace_back(name, arguments);
                     });
    bool connected = false;
    QObject::connect(&client, &SocketIOClient::connected, [&] { connected = true; });
    client.open(socketBase(*server), JSONValue::object({{"token", token}}));
    ASSERT_TRUE(waitUntil([&] { return connected; }));
    realtime(*server, "POST", "raw", {{"frames", QJsonArray{"42[\"outer\",1,\"a\",[true]]"}}});
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    // Looked up by name, since either event may be recorded first, depending on whether "inner"
    // came inside the handler.
    std::map<QString, JSONArray> byName(seen.begin(), seen.end());
    EXPECT_EQ(byName["inner"], (JSONArray{2, "b"}));
    EXPECT_EQ(byName["outer"], (JSONArray{1, "a", JSONValue::array({true})}));
}

// With a frame handler, a plain event (no acknowledgement id, one argument or none) comes to
// it with its argument still in the frame; every other shape, and anything the frame does not
// read as the decoder would, comes as eventReceived or is dropped, as before.
TEST(SocketIOClientTests, PlainEventsComeInTheirFrameAndTheRestAsBefore)
{
    auto server = startRealtimeServer();
    const QString token = server->issueTokens(QStringLiteral("u1")).first;
    SocketIOClient client;
    std::vector<std::pair<QString, JSONValue>> inFrame;
    std::vector<std::pair<QString, JSONArray>> received;
    // Once this handler is set, a plain event comes here and not as eventReceived; the two exact
    // lists below would show one that came twice.
    client.setFrameHandler([&](const QString& name, const JSONFrameData& argument) {
        if (name == "ready")
            return;
        // "bare" has no argument, so there is no JSON in its frame, and its value() is null.
        EXPECT_EQ(argument.frame().present(), name != "bare") << name.toStdString();
        inFrame.emplace_back(name, argument.value());
    });
    QObject::connect(&client, &SocketIOClient::eventReceived, [&](const QString& name, const JSONArray& arguments) {
        if (name != "ready")
            received.emplace_back(name, arguments);
    });
    bool connected = false;
    QObject::connect(&client, &SocketIOClient::connected, [&] { connected = true; });
    client.open(socketBase(*server), JSONValue::object({{"token", token}}));
    ASSERT_TRUE(waitUntil([&] { return connected; }));
    // Nine frames, three for each outcome. "plain", "bare" and "last" come in their frame. "two",
    // "acked" and "mended" come as eventReceived, the last because its lone surrogate is read as
    // U+FFFD and so differs from the frame's text. The broken JSON, the other namespace and the
    // numeric name are dropped.
    realtime(*server, "POST", "raw",
             {{"frames", QJsonArray{R"(42["plain",{"room":"r","n":[1,2.5],"t":"\u00e9"}])", R"(42["bare"])",
                                    R"(42["two",1,"b"])", R"(421["acked",{}])", R"(42["mended","\ud800"])",
                                    R"(42["bad",{])", R"(42/other,["elsewhere",{}])", R"(42[7,{}])",
                                    R"(42["last",true])"}}});
    // "last" is a plain event and was sent last, so the others have been handled when it is there.
    ASSERT_TRUE(waitUntil([&] { return !inFrame.empty() && inFrame.back().first == "last"; }));
    const std::vector<std::pair<QString, JSONValue>> expectedInFrame{
        {QStringLiteral("plain"), JSONValue::fromData(R"({"room":"r","n":[1,2.5],"t":"é"})")},
        {QStringLiteral("bare"), JSONValue()},
        {QStringLiteral("last"), JSONValue(true)}};
    EXPECT_EQ(inFrame, expectedInFrame);
    const std::vector<std::pair<QString, JSONArray>> expectedReceived{
        {QStringLiteral("two"), JSONArray{1, "b"}},
        {QStringLiteral("acked"), JSONArray{JSONValue(JSONObject{})}},
        {QStringLiteral("mended"), JSONArray{JSONValue(QString(QChar(0xFFFD)))}}};
    EXPECT_EQ(received, expectedReceived);
}

// The token goes over plain ws only to this machine, like the REST side's http.
TEST(SocketIOClientTests, PlainWSIsOpenedOnlyToThisMachine)
{
    struct Case {
        const char* base;
        bool allowed;
    };
    // The rule goes by the host as a whole and not by how it begins: "localhost.example.com" is
    // refused. An address in a private network is not this machine either, and the scheme counts
    // in any letter case.
    const Case cases[] = {
        {"https://qelt.soluvan.ru", true},
        {"wss://203.0.113.5:8443", true},
        {"http://127.0.0.1:3000", true},
        {"ws://localhost:3000", true},
        {"http://[::1]:3000", true},
        {"http://qelt.soluvan.ru", false},
        {"ws://qelt.soluvan.ru", false},
        {"WS://10.0.0.1:3000", false},
        {"http://192.0.2.1", false},
        {"http://localhost.example.com", false},
        // Any other scheme becomes plain ws.
        {"ftp://qelt.soluvan.ru", false},
    };
    for (const Case& c : cases) {
        const QUrl base(QString::fromLatin1(c.base));
        EXPECT_EQ(SocketIOClient::allows(base), c.allowed) << c.base;
        // The allowed addresses are only asked about; opening them here would reach out to the
        // network.
        if (c.allowed)
            continue;
        SocketIOClient client;
        int emitted = 0;
        QObject::connect(&client, &SocketIOClient::closed, [&] { ++emitted; });
        QObject::connect(&client, &SocketIOClient::refused, [&] { ++emitted; });
        EXPECT_FALSE(client.open(base, JSONValue::object({{"token", "secret"}}))) << c.base;
        // The client's web socket is its child object, as the one child counted for the loopback
        // server below shows. Having none means that no connection was even begun.
        EXPECT_TRUE(client.findChildren<QWebSocket*>().isEmpty()) << c.base;
        EXPECT_FALSE(client.isConnected());
        // Lets queued calls run, so that a signal sent late would be counted too.
        QCoreApplication::processEvents();
        EXPECT_EQ(emitted, 0) << c.base;
    }

    // The loopback server by both of its names is opened and connects.
    auto server = startRealtimeServer();
    const QString token = server->issueTokens(QStringLiteral("u1")).first;
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        // Only the host is replaced, so both rounds reach the same port of the same server.
        QUrl base = socketBase(*server);
        base.setHost(host);
        SocketIOClient client;
        bool connected = false;
        QObject::connect(&client, &SocketIOClient::connected, [&] { connected = true; });
        EXPECT_TRUE(client.open(base, JSONValue::object({{"token", token}}))) << host.toStdString();
        EXPECT_EQ(client.findChildren<QWebSocket*>().size(), 1) << host.toStdString();
        EXPECT_TRUE(waitUntil([&] { return connected; })) << host.toStdString();
    }
}

TEST(SocketServiceAddressTests, ARefusedAddressIsNeverConnectedAndIsReported)
{
    const SocketClientInfo info{QStringLiteral("macos"), QStringLiteral("1.2.3"), QStringLiteral("45")};
    // These are only built and asked, never connected: the refusal is known from the address
    // alone.
    for (const char* allowed : {"https://qelt.soluvan.ru", "wss://qelt.soluvan.ru", "http://127.0.0.1:1"}) {
        FakeSessionSource api;
        SocketService service(QUrl(QString::fromLatin1(allowed)), info, &api);
        EXPECT_EQ(service.addressRefusal(), std::nullopt) << allowed;
    }
    for (const char* refused : {"http://192.0.2.1:3000", "ws://qelt.soluvan.ru", "http://[2001:db8::1]"}) {
        ManualTimers timers;
        SocketService::Timing timing = fastTiming();
        // With timers that the test holds, "nothing was opened" can be read from the number of
        // starts, without waiting for something not to happen.
        timing.makeTimer = timers.factory();
        FakeSessionSource api;
        api.token = QStringLiteral("secret-token-2");
        SocketService service(QUrl(QString::fromLatin1(refused)), info, &api, timing);
        EventRecorder recorder(service);
        EXPECT_EQ(service.addressRefusal(), SecureAddress::refusedText) << refused;
        // Static because a message handler is a plain function pointer: its lambda can capture
        // nothing. Being shared by the rounds, the list is cleared in each.
        static QStringList warnings;
        warnings.clear();
        // Puts the previous handler back even when an ASSERT leaves the test early; otherwise the
        // test's handler would stay installed for those that follow.
        struct Restore {
            QtMessageHandler previous;
            ~Restore() { qInstallMessageHandler(previous); }
        };
        std::optional<Restore> restore;
        const QtMessageHandler handler = [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtWarningMsg && QByteArray(context.category) == "ru.soluvan.qelt.socket")
                warnings << text;
        };
        restore.emplace(qInstallMessageHandler(handler));

        service.connectSocket(QStringLiteral("secret-token-1"));
        // No attempt was opened (it would arm the connect time-out) and none is scheduled.
        EXPECT_EQ(timers.connectTimeout().starts, 0) << refused;
        EXPECT_FALSE(timers.reconnect().active) << refused;
        EXPECT_FALSE(service.isConnected());
        // A refused address is not a refused token: the event goes out, but the state that
        // concerns the token stays unset.
        EXPECT_FALSE(service.authRefused());
        ASSERT_EQ(recorder.count(SocketEvent::refused), 1) << refused;
        // The data is the bare text, unlike a refusal by the server, which comes as an object with
        // a "message".
        EXPECT_EQ(recorder.named(SocketEvent::refused)[0].data, JSONValue(SecureAddress::refusedText));

        // Activation asks again and is told again; still nothing is opened.
        service.ensureConnected();
        EXPECT_EQ(timers.connectTimeout().starts, 0) << refused;
        EXPECT_FALSE(timers.reconnect().active) << refused;
        EXPECT_EQ(recorder.count(SocketEvent::refused), 2) << refused;
        EXPECT_EQ(recorder.count(SocketEvent::connected) + recorder.count(SocketEvent::disconnected), 0);
        // A third request, so that the single warning counted below stands against three refusals.
        service.ensureConnected();
        restore.reset();
        // Told once per service, and without the token.
        ASSERT_EQ(warnings.size(), 1) << refused;
        EXPECT_TRUE(warnings[0].contains(QStringLiteral("address refused"))) << warnings[0].toStdString();
        // The common beginning covers both tokens: the one passed to connectSocket() and the one
        // the session source holds.
        EXPECT_FALSE(warnings[0].contains(QStringLiteral("secret-token")));
    }
}

namespace {
// The fake server in a process of our own, so that it can be killed and started
// again on the same port.
class KillableServer {
public:
    explicit KillableServer(QString seed) : m_seed(std::move(seed)) {}
    ~KillableServer() { kill(); }
    // Returns the port the server listens on, or 0 if it did not start or printed no port. Given
    // 0, the server picks a port itself; given a port, it has to come back on that one.
    quint16 start(quint16 port)
    {
        m_process = std::make_unique<QProcess>();
        // The server's errors go to the test's own output, while its standard output stays
        // readable here for the line with the port.
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QStandardPaths::findExecutable("node"),
                         {QStringLiteral(QELT_SOURCE_DIR "/testserver/server.js"), "--port", QString::number(port),
                          "--seed", m_seed});
        if (!m_process->waitForStarted(10000))
            return 0;
        // Output may come in pieces, so it waits for a whole line; half of one could be read as a
        // wrong port.
        while (!m_process->canReadLine())
            if (!m_process->waitForReadyRead(15000))
                return 0;
        return quint16(m_process->readLine().trimmed().toUShort());
    }
    void kill()
    {
        // Called by the test and again by the destructor, so it must bear having no process.
        if (!m_process)
            return;
        m_process->kill();
        // Waits for the process to be gone, since the same port is to be taken again by the next
        // start.
        m_process->waitForFinished(5000);
        m_process.reset();
    }

private:
    QString m_seed;
    // Null before the first start and after kill().
    std::unique_ptr<QProcess> m_process;
};
} // namespace

TEST(SocketServiceRestartTests, AKilledServerIsReconnectedWhenItComesBack)
{
    QTemporaryDir dir;
    const QString seedPath = dir.filePath("seed.json");
    QFile seed(seedPath);
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    // The server is another process, so no token can be issued from here. The seed fixes one, and
    // as it is read again at the restart, the token is still good afterwards.
    seed.write(R"({"users":[{"id":"u1","login":"alice","password":"p","accessToken":"seeded-token"}]})");
    seed.close();
    // Set before the start because the child process takes over the environment as it is then.
    qputenv("QELT_TEST_PING_INTERVAL_MS", "300");

    KillableServer server(seedPath);
    const quint16 port = server.start(0);
    ASSERT_NE(port, 0);
    FakeSessionSource api;
    SocketService service(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), {}, &api, fastTiming());
    EventRecorder recorder(service);
    service.connectSocket(QStringLiteral("seeded-token"));
    ASSERT_TRUE(waitConnected(service));

    server.kill();
    ASSERT_TRUE(waitUntil([&] { return recorder.count(SocketEvent::disconnected) == 1; }, 15s));
    // Let a few attempts fail against the closed port.
    EXPECT_FALSE(waitUntil([&] { return service.isConnected(); }, 800ms));
    // Queued while no server is there; its reply at the end shows that the queue outlived the
    // failed attempts.
    service.emitEvent("echo", JSONValue("while down"));
    // The service keeps the address it was built with, so the server must come back on the same
    // port to be found.
    ASSERT_EQ(server.start(port), port);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(SocketEvent::connected) == 2; }, 20s));
    EXPECT_TRUE(waitUntil([&] { return recorder.count("echo:reply") == 1; }));
}
