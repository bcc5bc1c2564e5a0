// Two call engines signed in to the fake server, each with the real WebRTC media port:
// a direct call is placed, answered, connects on loopback and carries the microphone.

#include "CallMediaHarness.h"

#include "CallEngine/CallEngineRig.h"
#include "CallPorts/CallSocketPort.h"
#include "CallPorts/CallTiming.h"

#include "Realtime/RealtimeTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

QByteArray twoUsers()
{
    return QByteArrayLiteral(R"({"users": [
        {"id": "u1", "login": "alice", "password": "alice-password", "name": "Алиса"},
        {"id": "u2", "login": "boris", "password": "boris-password", "name": "Борис"}],
        "appVersion": {"version": "1.0.0", "minVersion": "1.0.0"}})");
}

struct Member {
    SignedInSocket client;
    RigPorts fakes;
    std::shared_ptr<SocketServiceCallPort> port;
    std::shared_ptr<CallEngine> engine;

    Member(TestServer& server, const QString& id, std::shared_ptr<FakeCallClock> clock,
           std::shared_ptr<CallMediaPort> media)
        : client(server, id), fakes(id, std::move(clock), false),
          port(std::make_shared<SocketServiceCallPort>(*client.service))
    {
        CallEngine::Ports ports = fakes.ports();
        ports.socket = port;
        ports.media = std::move(media);
        FakeSessionSource* api = &client.api;
        ports.requestSession116 = [api] { return *api->session; };
        engine = CallEngine::create(std::move(ports));
    }
    ~Member() { engine->leave(); }
};

bool linked(const CallEngine& engine, const QString& peer)
{
    const auto conn = engine.peer(peer);
    return conn && conn->pc->connectionState() == CallConnectionState::connected;
}

} // namespace

TEST(CallEngineMedia, ADirectCallBetweenTwoSignedInClientsCarriesSound)
{
    qputenv("QELT_TEST_PING_INTERVAL_MS", "300");
    qputenv("QELT_TEST_PING_TIMEOUT_MS", "20000");
    Harness harness;
    auto server = TestServer::withSeed(twoUsers());
    const auto clock = std::make_shared<FakeCallClock>();
    Member alice(*server, QStringLiteral("u1"), clock, harness.media);
    Member boris(*server, QStringLiteral("u2"), clock, harness.media);
    ASSERT_TRUE(waitConnected(*alice.client.service));
    ASSERT_TRUE(waitConnected(*boris.client.service));

    const QString room = QStringLiteral("dm-12");
    alice.engine->join(room, false, std::nullopt, std::nullopt, QStringLiteral("Борис"), true, true, false,
                       QStringLiteral("u2"));
    ASSERT_TRUE(waitUntil([&] { return alice.engine->serverAcked(); }));
    boris.engine->acceptIncoming(room, false, QStringLiteral("Алиса"));
    ASSERT_TRUE(waitUntil([&] {
        return linked(*alice.engine, QStringLiteral("u2")) && linked(*boris.engine, QStringLiteral("u1"));
    }, std::chrono::seconds(20))) << "no connection between the two clients";
    clock->advance(CallTiming::phaseMinInterval); // a phase shows for a second at least
    EXPECT_EQ(alice.engine->phase(), CallPhase::talking);
    ASSERT_TRUE(waitUntil([&] { return harness.heardPeak > 2000; })) << "peak " << harness.heardPeak;

    boris.engine->leave();
    EXPECT_TRUE(waitUntil([&] { return !alice.engine->active(); }));
}
