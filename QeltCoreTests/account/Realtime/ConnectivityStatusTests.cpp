/*
 * Checks how the socket's state, the network path and an HTTP probe are merged into one
 * connectivity status, against a fake server. Path reports are injected by calling the function
 * that the fake monitor stored. Changes of path, foreground and socket expectation show in the
 * status at once, while verdicts that rest on the probe have to be waited for. The probe and the
 * path watcher are also tested alone at the end.
 */
#include "RealtimeTestSupport.h"

#include "Realtime/ConnectivityStatus.h"
#include "Realtime/NetWatch.h"

#include <QtNetwork/QTcpServer>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;

namespace {

TestServer::Answer answer(int status, QByteArray body, int times)
{
    TestServer::Answer a;
    a.status = status;
    a.body = std::move(body);
    a.times = times;
    return a;
}

// Hands the watcher's callback out to the test, which then reports a path by calling it. The sink
// belongs to the test and must outlive the monitor's start.
struct FakePathMonitor : NetPathMonitor {
    std::function<void(NetKind)>* sink;
    explicit FakePathMonitor(std::function<void(NetKind)>* s) : sink(s) {}
    void start(std::function<void(NetKind)> onPath) override { *sink = std::move(onPath); }
};

class ConnectivityStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = startRealtimeServer();
        token = server->issueTokens(QStringLiteral("u1")).first;
        socket = std::make_unique<SocketService>(socketBase(*server), SocketClientInfo{}, &api, fastTiming());
        net = std::make_unique<NetWatch>(std::make_unique<FakePathMonitor>(&path));
        // Fills path with the watcher's callback. Calling path before this would call an empty
        // std::function, which throws.
        net->start();
    }
    // A probe of the fake server's version address with the shell's bounds.
    std::unique_ptr<ConnectivityStatus> make(std::optional<QUrl> probeURL = std::nullopt)
    {
        const QUrl url = probeURL.value_or(server->url(QStringLiteral("/api/app/version")));
        auto status = std::make_unique<ConnectivityStatus>(socket.get(), net.get(),
                                                           ConnectivityHTTPProbe::make(url, 3s, 4096), &Date::now,
                                                           true, 3000ms, 200ms);
        // Connected after construction, so stores holds only what is published from here on. The
        // connection ends with the status object, which the tests keep as a local and so destroy
        // before the fixture.
        QObject::connect(status.get(), &ConnectivityStatus::statusChanged, [this](NetStatus s) { stores.push_back(s); });
        return status;
    }
    bool waitFor(ConnectivityStatus& status, NetStatus wanted)
    {
        return waitUntil([&] { return status.status() == wanted; }, 15s);
    }

    // The order of the members matters, as they are destroyed in reverse: the watcher goes before
    // path, whose address its monitor was given, and the socket goes before the server and the
    // session source it uses.
    FakeSessionSource api;
    std::unique_ptr<TestServer> server;
    QString token;
    std::unique_ptr<SocketService> socket;
    std::function<void(NetKind)> path;
    std::unique_ptr<NetWatch> net;
    std::vector<NetStatus> stores;
};

} // namespace

TEST_F(ConnectivityStatusTest, StartsOnlineAndIsOnlineWhileTheExpectedSocketIsUp)
{
    auto status = make();
    EXPECT_EQ(status->status(), NetStatus::online);
    path(NetKind::wifi);
    status->setSocketExpected(true);
    // Expecting a socket that is not up changes the status at once, without waiting for a probe.
    EXPECT_EQ(status->status(), NetStatus::connecting);
    socket->connectSocket(token);
    ASSERT_TRUE(waitFor(*status, NetStatus::online));
    EXPECT_EQ(text(status->status()), QString());
}

TEST_F(ConnectivityStatusTest, NoNetworkPathMeansNoInternet)
{
    auto status = make();
    status->setForeground(true);
    path(NetKind::none);
    EXPECT_EQ(status->status(), NetStatus::noInternet);
    EXPECT_EQ(text(status->status()), "Нет интернета");
    path(NetKind::mobile);
    // Only leaving noInternet is asserted, since the verdict that follows depends on the socket
    // and the probe.
    EXPECT_NE(status->status(), NetStatus::noInternet);
}

TEST_F(ConnectivityStatusTest, AnExpectedSocketThatIsDownWhileTheServerAnswersIsConnecting)
{
    // Refused before the first connect, so the socket never comes up during the test.
    realtime(*server, "POST", "refuse", {{"all", true}});
    auto status = make();
    status->setForeground(true);
    status->setSocketExpected(true);
    socket->connectSocket(token);
    // The probe answers 200 but the socket stays down.
    ASSERT_TRUE(waitUntil([&] { return !server->requests(QStringLiteral("/api/app/version")).isEmpty(); }, 10s));
    // A wait that must run out: it passes only if no other status is seen for 600 ms after the
    // probe has reached the server.
    EXPECT_FALSE(waitUntil([&] { return status->status() != NetStatus::connecting; }, 600ms));
    EXPECT_EQ(text(status->status()), "Переподключение…");
}

TEST_F(ConnectivityStatusTest, AServiceAnsweringWithServerErrorsIsUnavailable)
{
    // Enough forced answers for the repeated probes to go on getting 503 while the test waits.
    server->force(QStringLiteral("/api/app/version"), answer(503, "busy", 1000));
    auto status = make();
    status->setForeground(true);
    status->setSocketExpected(true);
    ASSERT_TRUE(waitFor(*status, NetStatus::serviceUnavailable));
    EXPECT_EQ(text(status->status()), "Сервис VAMO временно недоступен");
    // The socket coming up wins over the probe.
    socket->connectSocket(token);
    // The forced 503 answers are still in place, so online can only come from the socket.
    EXPECT_TRUE(waitFor(*status, NetStatus::online));
}

TEST_F(ConnectivityStatusTest, AServerThatIsDownIsUnreachable)
{
    socket->connectSocket(token);
    ASSERT_TRUE(waitConnected(*socket));
    // Probe a port nobody listens on: what the probe sees once the server is gone.
    QTcpServer closed;
    // Listening lets the system pick a free port. Once it is closed again, a connection to that
    // port is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    auto status = make(QUrl(QStringLiteral("http://127.0.0.1:%1/api/app/version").arg(port)));
    status->setForeground(true);
    status->setSocketExpected(true);
    // While the socket is up, a probe address that cannot be reached does not count.
    EXPECT_EQ(status->status(), NetStatus::online);
    // Refusing comes before dropping, or the socket could reconnect at once and keep the status
    // online. The server itself goes on running; only the probe's address is dead.
    realtime(*server, "POST", "refuse", {{"all", true}});
    realtime(*server, "POST", "drop");
    ASSERT_TRUE(waitFor(*status, NetStatus::vamoUnreachable));
    EXPECT_EQ(text(status->status()), "Нет связи с VAMO");
}

TEST_F(ConnectivityStatusTest, EveryStoreIsPublishedAndForegroundResets)
{
    auto status = make();
    path(NetKind::none);
    // Drops what the path report published, so that the indexes below count from the foreground
    // change.
    stores.clear();
    status->setForeground(true); // reset (online), then the verdict again
    ASSERT_GE(stores.size(), 2u);
    EXPECT_EQ(stores[0], NetStatus::online);
    EXPECT_EQ(stores.back(), NetStatus::noInternet);
    stores.clear();
    status->setForeground(true); // unchanged: nothing
    EXPECT_TRUE(stores.empty());
    // Ticking re-stores the same verdict.
    EXPECT_TRUE(waitUntil([&] { return stores.size() >= 2; }, 5s));
    // No online may appear among the repeats: the reset belongs to the switch to foreground, not
    // to each tick.
    for (NetStatus s : stores)
        EXPECT_EQ(s, NetStatus::noInternet);
}

TEST(ConnectivityHTTPProbeTests, BoundsTheBodyAndTheTime)
{
    auto server = startRealtimeServer();
    // A body over the bound still counts as an answer.
    server->force(QStringLiteral("/api/app/version"), answer(200, QByteArray(100000, 'x'), 1));
    auto probe = ConnectivityHTTPProbe::make(server->url(QStringLiteral("/api/app/version")), 3s, 4096);
    // The forced body has 100000 bytes against a bound of 4096, yet the status code still comes
    // through. The answer is forced for one request, so the second call meets the server's usual
    // one and shows that a probe can be used again.
    EXPECT_EQ(runTask(probe()).httpStatus, 200);
    EXPECT_EQ(runTask(probe()).httpStatus, 200);
    // A redirect is an answer, not followed.
    auto redirect = ConnectivityHTTPProbe::make(server->url(QStringLiteral("/api/redirect?code=302")), 3s, 4096);
    EXPECT_EQ(runTask(redirect()).httpStatus, 302);
    // No headers within the time-out: no answer.
    auto slow = ConnectivityHTTPProbe::make(server->url(QStringLiteral("/api/slow?ms=5000")), 300ms, 4096);
    // The server waits 5000 ms and the probe 300 ms. An empty status means that no answer came, as
    // opposed to an answer with an error code.
    EXPECT_EQ(runTask(slow()).httpStatus, std::nullopt);
}

TEST(NetWatchTests, DeliversTheCurrentValueAtOnceAndEveryReport)
{
    // Declared before the watcher, whose monitor keeps the address of this function.
    std::function<void(NetKind)> path;
    NetWatch watch(std::make_unique<FakePathMonitor>(&path));
    QObject context;
    std::vector<std::optional<NetKind>> seen;
    watch.subscribeKind(&context, [&](std::optional<NetKind> k) { seen.push_back(k); });
    ASSERT_EQ(seen.size(), 1u);
    // The first delivery happens inside subscribeKind, before start, and is empty because no path
    // has been reported yet.
    EXPECT_EQ(seen[0], std::nullopt);
    watch.start();
    watch.start(); // later calls do nothing
    path(NetKind::wifi);
    path(NetKind::wifi);
    path(NetKind::none);
    // The two equal wifi reports are both delivered: the watcher does not merge repeats, so a
    // subscriber must bear being told the same value twice.
    EXPECT_EQ(seen, (std::vector<std::optional<NetKind>>{std::nullopt, NetKind::wifi, NetKind::wifi, NetKind::none}));
    std::vector<std::optional<NetKind>> late;
    watch.subscribeKind(&context, [&](std::optional<NetKind> k) { late.push_back(k); });
    // A late subscriber gets the latest value alone, not the reports before it.
    EXPECT_EQ(late, (std::vector<std::optional<NetKind>>{NetKind::none}));
}
