/*
 * Follows the presence state from the reporter to the socket across connections, a stalled link
 * and the reporter's own end. Two tests use a hand-driven socket that collects what is emitted;
 * the last runs a real SocketService against the fake server. In each the router comes first,
 * because the reporter takes the router's connectedEvents when it is built.
 */
#include "RealtimeTestSupport.h"

#include "Realtime/PresenceReporter.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QPointer>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;

namespace {
// A presence socket whose event stream the test drives.
struct DrivenPresenceSocket : PresenceSocket {
    std::vector<std::pair<QString, JSONValue>> emitted;
    std::vector<std::pair<QPointer<QObject>, std::function<void(const SocketEvent&)>>> subscribers;
    QMetaObject::Connection subscribeEvents(QObject* context, std::function<void(const SocketEvent&)> handler) override
    {
        // The QPointer turns null when the context is destroyed, which is how deliver knows whom
        // to skip; the empty connection returned below cannot be used to unsubscribe.
        subscribers.emplace_back(context, std::move(handler));
        return {};
    }
    bool isConnected() const override { return true; }
    void emitEvent(const QString& name, const JSONValue& data) override { emitted.emplace_back(name, data); }
    // Like the service: only subscribers whose context is still alive.
    void deliver(const QString& name)
    {
        for (const auto& [context, handler] : subscribers)
            if (context)
                handler(SocketEvent{name, JSONValue(), std::nullopt});
    }
};

JSONValue state(bool active) { return JSONValue::object({{"active", active}}); }
} // namespace

// Presence is a state, not a message: every (re)connection carries the current one,
// whatever was lost in the link before. The reporter hears the connections the router
// reads from the socket's events.
TEST(PresenceReporterTests, TheCurrentStateIsSentOnEveryConnection)
{
    struct Case {
        const char* event;
        bool sends;
    };
    const std::vector<Case> cases = {
        {"socket:connected", true},
        {"socket:disconnected", false},
        {"socket:refused", false},
        {"ready", false},
        {"presence:update", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        DrivenPresenceSocket socket;
        SocketEventRouter router(socket);
        PresenceReporter reporter(&socket, false, router.connectedEvents());
        // Routed once while inactive and once after the change: a connection gives false, true,
        // true, while the other events leave only the single true that setActive sends itself.
        router.route(SocketEvent{QString::fromLatin1(c.event), JSONValue(), std::nullopt});
        reporter.setActive(true);
        router.route(SocketEvent{QString::fromLatin1(c.event), JSONValue(), std::nullopt});
        std::vector<std::pair<QString, JSONValue>> expected;
        if (c.sends)
            expected.emplace_back("presence:state", state(false));
        expected.emplace_back("presence:state", state(true));
        if (c.sends)
            expected.emplace_back("presence:state", state(true));
        EXPECT_EQ(socket.emitted, expected);
    }
}

TEST(PresenceReporterTests, AGoneReporterSendsNothing)
{
    DrivenPresenceSocket socket;
    SocketEventRouter router(socket);
    {
        // Starts active and is destroyed at the end of this block, while the router and the socket
        // live on to take the event that follows.
        PresenceReporter reporter(&socket, true, router.connectedEvents());
    }
    socket.deliver(SocketEvent::connected);
    EXPECT_TRUE(socket.emitted.empty());
}

// A change written into a link that died unnoticed is lost there; the server learns
// it on the new link.
TEST(PresenceReporterTests, AChangeLostInADeadLinkReachesTheServerAfterTheReconnect)
{
    auto server = startRealtimeServer();
    const QString token = server->issueTokens(QStringLiteral("u1")).first;
    FakeSessionSource api;
    // The fake server pings every 300 ms, so the 1500 ms stall limit spans five pings before the
    // link counts as dead.
    SocketService service(socketBase(*server), SocketClientInfo{}, &api, fastTiming());
    EventRecorder recorder(service);
    SocketEventRouter router(service);
    PresenceReporter reporter(&service, false, router.connectedEvents());
    // Asks the server afresh on each call. The const result picks the array's const operator[],
    // which returns a value instead of a reference into a temporary.
    const auto presence = [&]() -> const QJsonArray { return received(*server, QStringLiteral("presence:state")); };

    service.connectSocket(token);
    ASSERT_TRUE(waitUntil([&] { return presence().size() == 1; }));
    EXPECT_EQ(presence()[0]["args"][0].toObject(), QJsonObject({{"active", false}}));
    const QString firstSocket = presence()[0]["socket"].toString();

    realtime(*server, "POST", "stall");
    reporter.setActive(true); // sent into the dead link
    // The stall must still be unnoticed here; otherwise the change would not have been written
    // into the old link and the test would prove nothing.
    ASSERT_TRUE(service.isConnected());
    // The recorder counts from the start, so two means the first connection plus the reconnect.
    ASSERT_TRUE(waitUntil([&] { return recorder.count(SocketEvent::connected) == 2; }, 15s));
    // One state from each link: false from the first, true from the second. The true written
    // during the stall is not among them.
    ASSERT_TRUE(waitUntil([&] { return presence().size() == 2; }));
    const QJsonArray got = presence();
    EXPECT_EQ(got[1]["args"][0].toObject(), QJsonObject({{"active", true}}));
    // A different socket id shows that the state came over the new link, not late over the old
    // one.
    EXPECT_NE(got[1]["socket"].toString(), firstSocket);
    EXPECT_EQ(received(*server, QStringLiteral("presence:state")).size(), 2);
}
