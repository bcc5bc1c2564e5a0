// How the service gets out of bad states: a connect made while a back-off is
// pending, a server that never answers the namespace connect, a WebSocket upgrade
// answered with a web page, a refused token. The back-off and the connect
// time-out run on timers the test fires.

#include "RealtimeTestSupport.h"

#include "Realtime/SocketIOClient.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;

namespace {

class SocketRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = startRealtimeServer();
        token = server->issueTokens(QStringLiteral("u1")).first;
    }
    // The watchdog is kept out of the way unless a test wants it.
    void makeService(std::chrono::milliseconds stallLimit = 60s)
    {
        SocketService::Timing timing = fastTiming();
        timing.stallLimit = stallLimit;
        timing.connectTimeout = 7s; // only the value the timer is armed with; the test fires it
        timing.makeTimer = timers.factory();
        service = std::make_unique<SocketService>(socketBase(*server), SocketClientInfo{}, &api, timing);
        recorder = std::make_unique<EventRecorder>(*service);
        QObject::connect(service.get(), &SocketService::isConnectedChanged,
                         [this](bool connected) { connectedChanges.push_back(connected); });
        QObject::connect(service.get(), &SocketService::authRefusedChanged,
                         [this](bool refused) { refusedChanges.push_back(refused); });
    }
    void TearDown() override
    {
        recorder.reset();
        service.reset();
    }
    int attempts(const char* what) { return realtime(*server, "GET", "attempts")[what].toInt(); }
    int serverSockets() { return int(realtime(*server, "GET", "sockets")["sockets"].toArray().size()); }
    // A round trip through the server: whatever the service was going to do by now has happened.
    void settle()
    {
        const int before = recorder->count("echo:reply");
        service->emitEvent(QStringLiteral("echo"), JSONValue("settle"));
        ASSERT_TRUE(waitUntil([&] { return recorder->count("echo:reply") == before + 1; }));
    }

    FakeSessionSource api;
    ManualTimers timers;
    std::unique_ptr<TestServer> server;
    QString token;
    std::unique_ptr<SocketService> service;
    std::unique_ptr<EventRecorder> recorder;
    std::vector<bool> connectedChanges;
    std::vector<bool> refusedChanges;
};

} // namespace

// A back-off left armed would later replace the healthy connection made meanwhile,
// silently, and announce a second "socket:connected".
TEST_F(SocketRecoveryTest, ReconnectingByHandDuringABackOffCancelsIt)
{
    const std::vector<std::pair<const char*, std::function<void(SocketService&)>>> ways = {
        {"connectSocket", [this](SocketService& s) { s.connectSocket(token); }},
        {"ensureConnected", [](SocketService& s) { s.ensureConnected(); }},
    };
    for (const auto& [way, reconnect] : ways) {
        SCOPED_TRACE(way);
        makeService();
        service->connectSocket(token);
        ASSERT_TRUE(waitConnected(*service));

        realtime(*server, "POST", "drop");
        ASSERT_TRUE(waitUntil([&] { return recorder->count(SocketEvent::disconnected) == 1; }));
        ASSERT_TRUE(timers.reconnect().isActive());
        reconnect(*service);
        ASSERT_TRUE(waitUntil([&] { return recorder->count(SocketEvent::connected) == 2; }));

        EXPECT_FALSE(timers.reconnect().isActive());
        EXPECT_FALSE(timers.reconnect().fire());
        settle();
        EXPECT_TRUE(service->isConnected());
        EXPECT_EQ(recorder->count(SocketEvent::connected), 2);
        EXPECT_EQ(recorder->count(SocketEvent::disconnected), 1);
        EXPECT_EQ(connectedChanges, (std::vector<bool>{true, false, true}));
        EXPECT_EQ(serverSockets(), 1);

        service->disconnectSocket();
        ASSERT_TRUE(waitUntil([&] { return serverSockets() == 0; }));
        connectedChanges.clear();
        TearDown();
    }
}

// Whatever ends a link that is up says so: the state and the event always go together.
TEST_F(SocketRecoveryTest, AConnectErrorOnAnOpenLinkIsADisconnection)
{
    makeService();
    service->connectSocket(token);
    ASSERT_TRUE(waitConnected(*service));
    realtime(*server, "POST", "raw", {{"frames", QJsonArray{"44{\"message\":\"session revoked\"}"}}});
    ASSERT_TRUE(waitUntil([&] { return recorder->count(SocketEvent::refused) == 1; }));

    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(connectedChanges, (std::vector<bool>{true, false}));
    ASSERT_EQ(recorder->count(SocketEvent::disconnected), 1);
    // The loss comes before the reason.
    const auto last = recorder->events.end() - 2;
    EXPECT_EQ(last[0].name, SocketEvent::disconnected);
    EXPECT_EQ(last[1].name, SocketEvent::refused);
    EXPECT_EQ(last[1].data, JSONValue::object({{"message", "session revoked"}}));
    EXPECT_TRUE(service->authRefused());
}

// The server's pings count as traffic, so only a bound of its own ends an attempt
// whose namespace connect is never answered; then the service backs off and retries.
TEST_F(SocketRecoveryTest, AnUnansweredConnectTimesOutAndBacksOff)
{
    makeService(1500ms); // the watchdog runs as usual: pings keep it content
    realtime(*server, "POST", "hold-connects", {{"on", true}});
    service->connectSocket(token);
    ASSERT_TRUE(waitUntil([&] { return attempts("connects") == 1; }));
    ASSERT_TRUE(timers.connectTimeout().isActive());
    EXPECT_EQ(timers.connectTimeout().delay, 7s);
    EXPECT_FALSE(timers.reconnect().isActive());

    ASSERT_TRUE(timers.connectTimeout().fire());
    EXPECT_TRUE(timers.reconnect().isActive());
    EXPECT_FALSE(service->isConnected());
    EXPECT_TRUE(recorder->events.empty()); // it never was connected

    // The next attempt is bounded again, and a connection that succeeds disarms it.
    realtime(*server, "POST", "hold-connects", {{"on", false}});
    ASSERT_TRUE(timers.reconnect().fire());
    EXPECT_TRUE(timers.connectTimeout().isActive());
    EXPECT_EQ(timers.connectTimeout().starts, 2);
    ASSERT_TRUE(waitConnected(*service));
    EXPECT_FALSE(timers.connectTimeout().isActive());
    EXPECT_EQ(attempts("connects"), 2);
    EXPECT_EQ(recorder->count(SocketEvent::connected), 1);
    EXPECT_FALSE(timers.connectTimeout().fire());
    settle();
    EXPECT_TRUE(service->isConnected());
}

// A captive portal answers the upgrade with its page and leaves the connection open:
// the client gives up at once instead of waiting for silence.
TEST_F(SocketRecoveryTest, AnUpgradeAnsweredWithAWebPageEndsTheAttempt)
{
    realtime(*server, "POST", "portal", {{"on", true}});
    {
        SocketIOClient client;
        std::vector<QString> closes;
        QObject::connect(&client, &SocketIOClient::closed, [&](const QString& reason) { closes.push_back(reason); });
        client.open(socketBase(*server), JSONValue::object({{"token", token}}));
        ASSERT_TRUE(waitUntil([&] { return !closes.empty(); }, 10s));
        EXPECT_EQ(closes.size(), 1u);
        EXPECT_FALSE(client.isConnected());
        EXPECT_EQ(attempts("portalPages"), 1);
        // Nor is the page's connection left open.
        EXPECT_TRUE(waitUntil([&] { return attempts("portalOpen") == 0; }));
    }

    makeService();
    service->connectSocket(token);
    ASSERT_TRUE(waitUntil([&] { return timers.reconnect().isActive(); }, 10s));
    EXPECT_FALSE(timers.connectTimeout().isActive());
    EXPECT_EQ(attempts("portalPages"), 2);
    EXPECT_TRUE(recorder->events.empty());

    realtime(*server, "POST", "portal", {{"on", false}});
    ASSERT_TRUE(timers.reconnect().fire());
    ASSERT_TRUE(waitConnected(*service));
    EXPECT_EQ(recorder->count(SocketEvent::connected), 1);
}

// A refused token is a state the app can show and an event; the same token is not
// tried again by itself, only when asked, and the state clears once a connection is made.
TEST_F(SocketRecoveryTest, ARefusedTokenIsShownAndNotRetriedByItself)
{
    makeService();
    realtime(*server, "POST", "refuse", {{"all", true}});
    service->connectSocket(token);
    ASSERT_TRUE(waitUntil([&] { return service->authRefused(); }));
    EXPECT_EQ(refusedChanges, (std::vector<bool>{true}));
    ASSERT_EQ(recorder->count(SocketEvent::refused), 1);
    EXPECT_EQ(recorder->named(SocketEvent::refused).front().data, JSONValue::object({{"message", "unauthorized"}}));
    EXPECT_EQ(recorder->named(SocketEvent::refused).front().originalSession084, api.session);
    EXPECT_EQ(recorder->count(SocketEvent::disconnected), 0);
    // Nothing is armed that would try it again.
    EXPECT_FALSE(timers.reconnect().isActive());
    EXPECT_FALSE(timers.connectTimeout().isActive());

    // Asked again (activation), refused again: still one state change, one more event.
    service->ensureConnected();
    ASSERT_TRUE(waitUntil([&] { return recorder->count(SocketEvent::refused) == 2; }));
    EXPECT_EQ(attempts("refusals"), 2);
    EXPECT_EQ(refusedChanges, (std::vector<bool>{true}));
    EXPECT_FALSE(timers.reconnect().isActive());

    realtime(*server, "POST", "refuse", {{"off", true}});
    service->ensureConnected();
    ASSERT_TRUE(waitConnected(*service));
    EXPECT_FALSE(service->authRefused());
    EXPECT_EQ(refusedChanges, (std::vector<bool>{true, false}));

    // Signing out forgets a refusal too.
    realtime(*server, "POST", "refuse", {{"all", true}});
    realtime(*server, "POST", "drop");
    ASSERT_TRUE(waitUntil([&] { return recorder->count(SocketEvent::disconnected) == 1; }));
    ASSERT_TRUE(timers.reconnect().fire());
    ASSERT_TRUE(waitUntil([&] { return service->authRefused(); }));
    service->disconnectSocket();
    EXPECT_FALSE(service->authRefused());
    EXPECT_EQ(refusedChanges, (std::vector<bool>{true, false, true, false}));
}
