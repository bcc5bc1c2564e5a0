// Two call engines signed in to the fake server, each with the real WebRTC media port:
// a direct call is placed, answered, connects on loopback and carries the microphone.

#include "CallMediaHarness.h"

#include "CallEngine/CallEngineServerMember.h"
#include "CallPorts/CallTiming.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The ids u1 and u2 are repeated in the test, where the members sign in with them and each engine
// looks up its peer, so they must change together.
QByteArray twoUsers()
{
    return QByteArrayLiteral(R"({"users": [
        {"id": "u1", "login": "alice", "password": "alice-password", "name": "Алиса"},
        {"id": "u2", "login": "boris", "password": "boris-password", "name": "Борис"}],
        "appVersion": {"version": "1.0.0", "minVersion": "1.0.0"}})");
}

// False while the engine has no such peer yet, so it can be polled from the moment the call is
// placed.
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
    // One clock for both engines, so a single advance moves the timing of both.
    const auto clock = std::make_shared<FakeCallClock>();
    ServerMember alice(*server, QStringLiteral("u1"), clock, harness.media);
    ServerMember boris(*server, QStringLiteral("u2"), clock, harness.media);
    ASSERT_TRUE(waitConnected(*alice.client.service));
    ASSERT_TRUE(waitConnected(*boris.client.service));

    const QString room = QStringLiteral("dm-12");
    alice.engine->join(room, false, std::nullopt, std::nullopt, QStringLiteral("Борис"), true, true, false,
                       QStringLiteral("u2"));
    // Boris answers only after the server has acknowledged Alice's join; otherwise he could accept
    // a call the server does not know yet.
    ASSERT_TRUE(waitUntil([&] { return alice.engine->serverAcked(); }));
    boris.engine->acceptIncoming(room, false, QStringLiteral("Алиса"));
    // Both ends are asked, because one side can report connected before the other.
    ASSERT_TRUE(waitUntil([&] {
        return linked(*alice.engine, QStringLiteral("u2")) && linked(*boris.engine, QStringLiteral("u1"));
    }, std::chrono::seconds(20))) << "no connection between the two clients";
    clock->advance(CallTiming::phaseMinInterval); // a phase shows for a second at least
    EXPECT_EQ(alice.engine->phase(), CallPhase::talking);
    // Sound arrives some time after the connection, so the peak is polled, and a failure prints
    // the loudest value heard.
    ASSERT_TRUE(waitUntil([&] { return harness.heardPeak > 2000; })) << "peak " << harness.heardPeak;

    // Only Boris leaves; Alice's engine has to end the call by itself once it learns of that.
    boris.engine->leave();
    EXPECT_TRUE(waitUntil([&] { return !alice.engine->active(); }));
}
