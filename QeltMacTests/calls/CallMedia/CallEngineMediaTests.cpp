// Two call engines signed in to the fake server, each with the real WebRTC media port:
// a direct call is placed, answered, connects on loopback and carries the microphone.

#include "CallMediaHarness.h"

#include "CallEngine/CallEngineServerMember.h"
#include "CallPorts/CallTiming.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The ids match those given to the ServerMember objects below, which sign in as these users.
QByteArray twoUsers()
{
    return QByteArrayLiteral(R"({"users": [
        {"id": "u1", "login": "alice", "password": "alice-password", "name": "Алиса"},
        {"id": "u2", "login": "boris", "password": "boris-password", "name": "Борис"}],
        "appVersion": {"version": "1.0.0", "minVersion": "1.0.0"}})");
}

// Tells what one engine sees of one peer. An unknown peer gives a null connection and so false,
// and a full check of a link asks both sides.
bool linked(const CallEngine& engine, const QString& peer)
{
    const auto conn = engine.peers().value(peer);
    return conn && conn->pc->connectionState() == CallConnectionState::connected;
}

} // namespace

TEST(CallEngineMedia, ADirectCallBetweenTwoSignedInClientsCarriesSound)
{
    // Set before the harness, the server and the clients are made, so the values are in place from
    // the first connection.
    qputenv("QELT_TEST_PING_INTERVAL_MS", "300");
    qputenv("QELT_TEST_PING_TIMEOUT_MS", "20000");
    Harness harness;
    auto server = TestServer::withSeed(twoUsers());
    // Both engines share one clock, so a single advance moves the call's time for both.
    const auto clock = std::make_shared<FakeCallClock>();
    ServerMember alice(*server, QStringLiteral("u1"), clock, harness.media);
    ServerMember boris(*server, QStringLiteral("u2"), clock, harness.media);
    ASSERT_TRUE(waitConnected(*alice.client.service));
    ASSERT_TRUE(waitConnected(*boris.client.service));

    const QString room = QStringLiteral("dm-12");
    alice.engine->join(room, false, std::nullopt, std::nullopt, QStringLiteral("Борис"), true, true, false,
                       QStringLiteral("u2"));
    // The server must know of the call before Boris answers it.
    ASSERT_TRUE(waitUntil([&] { return alice.engine->serverAcked(); }));
    boris.engine->acceptIncoming(room, false, QStringLiteral("Алиса"));
    ASSERT_TRUE(waitUntil([&] {
        return linked(*alice.engine, QStringLiteral("u2")) && linked(*boris.engine, QStringLiteral("u1"));
    }, std::chrono::seconds(20))) << "no connection between the two clients";
    clock->advance(CallTiming::phaseMinInterval); // a phase shows for a second at least
    EXPECT_EQ(alice.engine->phase(), CallPhase::talking);
    // Both members use the same harness, so the peak shows that sound came through but not at
    // which end.
    ASSERT_TRUE(waitUntil([&] { return harness.heardPeak > 2000; })) << "peak " << harness.heardPeak;

    boris.engine->leave();
    EXPECT_TRUE(waitUntil([&] { return !alice.engine->active(); }));
}

// One voice heard in a group call is as loud as in a direct call: the same tone from Alice
// reaches Boris at the same level whether Vera, silent, is in the call too.
TEST(CallEngineMedia, AVoiceIsAsLoudInAGroupCallAsInADirectCall)
{
    qputenv("QELT_TEST_PING_INTERVAL_MS", "300");
    qputenv("QELT_TEST_PING_TIMEOUT_MS", "20000");
    const std::vector<CallCameraDevice> cameras{{"cam-1", "Камера 1"}};
    // Each member has its own harness here, so what Boris hears is measured apart from the others.
    // Alice's alone has a level above zero.
    Harness speaking(cameras, 8000);
    Harness listening(cameras, 0);
    Harness silent(cameras, 0);
    auto server = TestServer::withSeed(TestServer::threeUsersSeed());
    const auto clock = std::make_shared<FakeCallClock>();
    ServerMember alice(*server, QStringLiteral("u1"), clock, speaking.media);
    ServerMember boris(*server, QStringLiteral("u2"), clock, listening.media);
    ServerMember vera(*server, QStringLiteral("u3"), clock, silent.media);
    for (ServerMember* m : {&alice, &boris, &vera})
        ASSERT_TRUE(waitConnected(*m->client.service));

    // Boris's level once it has settled: the largest of a few half-second readings.
    auto heard = [&] {
        double best = 0;
        for (int i = 0; i < 6; ++i) {
            // Cleared so that the wait below takes a new reading and not the previous one again.
            listening.heardLevel = 0;
            // ASSERT_TRUE cannot be used in a lambda that returns a value, so silence gives 0,
            // which then fails the checks on the levels.
            if (!waitUntil([&] { return listening.heardLevel > 0; }))
                return 0.0;
            best = std::max(best, listening.heardLevel.load());
        }
        return best;
    };

    const QString direct = QStringLiteral("dm-12");
    alice.engine->join(direct, false, std::nullopt, std::nullopt, QStringLiteral("Борис"), true, true, false,
                       QStringLiteral("u2"));
    ASSERT_TRUE(waitUntil([&] { return alice.engine->serverAcked(); }));
    boris.engine->acceptIncoming(direct, false, QStringLiteral("Алиса"));
    ASSERT_TRUE(waitUntil([&] { return linked(*boris.engine, QStringLiteral("u1")); }, std::chrono::seconds(20)));
    // Measuring starts once the tone has come through, so the silence of connecting is left out.
    ASSERT_TRUE(waitUntil([&] { return listening.heardPeak > 2000; }));
    const double directLevel = heard();
    alice.engine->leave();
    // Boris must be out of the direct call before joining the group, or its sound could mix into
    // the second measurement.
    ASSERT_TRUE(waitUntil([&] { return !boris.engine->active(); }));

    const QString group = QStringLiteral("group-7");
    for (ServerMember* m : {&alice, &boris, &vera}) {
        m->engine->join(group, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        // Members enter one at a time, each admitted before the next one joins.
        ASSERT_TRUE(waitUntil([&] { return m->engine->admittedOnce(); }));
    }
    // Three members make three links, and each pair is checked from one side.
    ASSERT_TRUE(waitUntil([&] {
        return linked(*boris.engine, QStringLiteral("u1")) && linked(*boris.engine, QStringLiteral("u3"))
            && linked(*alice.engine, QStringLiteral("u3"));
    }, std::chrono::seconds(20)));
    const double groupLevel = heard();
    // Guards the division below and rejects a direct call that was close to silent.
    ASSERT_GT(directLevel, 100);
    // Level ratio in decibels: half the level gives about -6 dB and fails, while 2 dB allows a
    // ratio from about 0.79 to 1.26. A group level of 0 gives minus infinity and fails too.
    const double db = 20 * std::log10(groupLevel / directLevel);
    RecordProperty("directLevel", int(directLevel));
    RecordProperty("groupLevel", int(groupLevel));
    EXPECT_LT(std::abs(db), 2.0) << "direct " << directLevel << ", group " << groupLevel << " (" << db << " dB)";
    for (ServerMember* m : {&alice, &boris, &vera})
        m->engine->leave();
}
