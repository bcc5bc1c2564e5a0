/*
 * Drives the weak-network logic from single readings up to whole monitors, using a fake clock and
 * fake peers. A monitor samples its peer on clock ticks or is handed readings, passes them to its
 * ladder, and lets the ladder's step set the bit rate and the shared registry's view of the link.
 * Answers must be queued on the peer before the clock advances. The SDP tuning and the per-peer
 * values and candidate queue are checked separately.
 */
#include "CallEngine/PeerConn.h"
#include "Support/SharedTask.h"
#include "CallEngine/WeakNet.h"

#include "CallEngine/FakeCallClock.h"
#include "CallEngine/FakeCallPeer.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

using Reading = std::pair<std::optional<double>, std::optional<double>>;
constexpr std::optional<double> none;

// One remote-inbound audio report carrying only a loss fraction; there is no round trip in it, so
// loss alone decides the reading.
QList<CallStatsReport> lossBatch(double loss)
{
    return {CallStatsReport{QStringLiteral("ri"), QStringLiteral("remote-inbound-rtp"),
                            {{QStringLiteral("kind"), JSONValue(QStringLiteral("audio"))},
                             {QStringLiteral("fractionLost"), JSONValue(loss)}}}};
}


// The clock and registry shared by a test's monitors. The running count is held by a shared
// pointer that the callback copies, so a sample ending late still has a valid counter to write to.
struct Sampled {
    FakeCallClock clock;
    std::shared_ptr<WeakNetRegistry> registry = std::make_shared<WeakNetRegistry>();
    // Samples under way, as the monitors count them to their owner.
    std::shared_ptr<int> running = std::make_shared<int>(0);

    std::pair<std::shared_ptr<FakeCallPeer>, std::shared_ptr<WeakNetMonitor>> monitor(bool adapt)
    {
        auto peer = std::make_shared<FakeCallPeer>();
        auto m = std::make_shared<WeakNetMonitor>(adapt, peer, registry, clock,
                                                  [running = running](int delta) { *running += delta; });
        // The monitor comes back already attached, so the next clock advance samples it; queue
        // answers first.
        m->attach();
        return {peer, m};
    }
};

void feed(FakeCallPeer& peer, double loss, int times)
{
    for (int i = 0; i < times; ++i)
        peer.statsAnswers.push_back(lossBatch(loss));
}

} // namespace

TEST(WeakNetLadderTests, StepsWithHysteresis)
{
    // Only the last answers of a row are compared, which keeps long runs short to write. A row
    // must not list more answers than readings, or the tail would start before the beginning of
    // the vector.
    struct Row {
        const char* name;
        std::vector<Reading> readings;
        std::vector<std::optional<int>> answers; // what the last readings returned, in order
        int step;
        bool poor;
    };
    // A loss of 0.08 is bad, 0.03 is neutral, and a reading with neither figure counts as good.
    const Reading bad{0.08, none}, good{none, none}, neutral{0.03, none};
    auto times = [](Reading r, int n) { return std::vector<Reading>(std::size_t(n), r); };
    auto cat = [](std::vector<std::vector<Reading>> parts) {
        std::vector<Reading> all;
        for (auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // A ladder starts at step 2, within 0 to 3. Four bad readings in a row lower it by one, ten
    // good ones raise it by one, and an answer comes only when the step changes. With three bad,
    // one neutral and one bad, the count runs 3, 2, 3, so the step holds; one more bad reaches 4
    // and gives step 1. Steps 1 and 0 are the poor ones here.
    const std::vector<Row> rows{
        {"four bad readings step down on the fourth", times(bad, 4), {none, none, none, 1}, 1, true},
        {"eight bad reach the floor, more return nothing", times(bad, 10), {0, none, none}, 0, true},
        {"a good reading in between starts the count again", cat({times(bad, 3), {good}, times(bad, 3)}),
         {none, none, none}, 2, false},
        {"a neutral reading only takes one off", cat({times(bad, 3), {neutral}, {bad}}), {none, none}, 2, false},
        {"and the next bad after that steps down", cat({times(bad, 3), {neutral}, times(bad, 2)}), {none, 1}, 1, true},
        {"round trip alone above half a second is bad", times(Reading{none, 0.6}, 4), {1}, 1, true},
        {"little loss with a slow round trip is neutral", times(Reading{0.01, 0.4}, 20), {none}, 2, false},
        {"ten readings without statistics climb to the top, then rest", times(good, 14), {3, none, none, none, none}, 3,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WeakNetLadder ladder;
        std::vector<std::optional<int>> answers;
        for (const auto& [frac, rtt] : row.readings)
            answers.push_back(ladder.decide(frac, rtt));
        const std::vector<std::optional<int>> tail(answers.end() - qsizetype(row.answers.size()), answers.end());
        EXPECT_EQ(tail, row.answers);
        EXPECT_EQ(ladder.step, row.step);
        EXPECT_EQ(ladder.poor, row.poor);
    }
}

TEST(WeakNetStepsTests, TunesOpusInAudioSectionsOnly)
{
    const QString sdp = QStringLiteral("v=0\r\n"
                                       "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                       "c=IN IP4 0.0.0.0\r\n"
                                       "b=AS:30\r\n"
                                       "a=rtpmap:111 opus/48000/2\r\n"
                                       "a=fmtp:111 minptime=10;useinbandfec=1\r\n"
                                       "a=ptime:60\r\n"
                                       "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                                       "c=IN IP4 0.0.0.0\r\n"
                                       "b=AS:500\r\n");
    // In the audio section the bandwidth line becomes 56, the old ptime of 60 is removed, and the
    // new ptime and maxptime follow the rtpmap line. The missing fmtp parameters are appended
    // while minptime and useinbandfec stay as they were. The video section keeps its own limit of
    // 500.
    const QString expected = QStringLiteral("v=0\r\n"
                                            "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                            "c=IN IP4 0.0.0.0\r\n"
                                            "b=AS:56\r\n"
                                            "a=rtpmap:111 opus/48000/2\r\n"
                                            "a=ptime:40\r\n"
                                            "a=maxptime:60\r\n"
                                            "a=fmtp:111 minptime=10;useinbandfec=1;usedtx=1;"
                                            "maxaveragebitrate=40000;stereo=0;cbr=0\r\n"
                                            "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                                            "c=IN IP4 0.0.0.0\r\n"
                                            "b=AS:500\r\n");
    EXPECT_EQ(WeakNetSteps::tuneOpus(sdp, 40), expected);

    struct Row {
        const char* name;
        QString sdp;
    };
    // Without a lower-case opus mapping that has a payload number the text comes back whole: in
    // the first row even b=AS:30 stays, so the bandwidth is not touched before the codec is found.
    const std::vector<Row> unchanged{
        {"Opus in other letter case", QStringLiteral("m=audio 9 X 111\nc=IN\nb=AS:30\na=rtpmap:111 OPUS/48000/2\n")},
        {"no Opus mapping", QStringLiteral("m=audio 9 X 0\nc=IN\na=rtpmap:0 PCMU/8000\n")},
        {"a mapping without a payload number", QStringLiteral("m=audio 9 X\na=rtpmap: opus/48000/2\n")},
    };
    for (const Row& row : unchanged) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WeakNetSteps::tuneOpus(row.sdp, 20), row.sdp);
    }
    // Line feeds only stay line feeds, and the final one is kept.
    EXPECT_EQ(WeakNetSteps::tuneOpus(QStringLiteral("m=audio 1 X 9\na=rtpmap:9 opus/48000/2\n"), 20),
              QStringLiteral("m=audio 1 X 9\na=rtpmap:9 opus/48000/2\na=ptime:20\na=maxptime:60\n"));
}

TEST(WeakNetMonitorTests, RegistryFollowsAdaptingMonitorsAndReportsPoorLinkOnce)
{
    Sampled s;
    QList<bool> changes;
    s.registry->onPoorLinkChange = [&](bool poor) { changes.push_back(poor); };
    auto [topPeer, top] = s.monitor(true);
    auto [lowPeer, low] = s.monitor(true);
    auto [floorPeer, floor] = s.monitor(false);
    // Ten clean readings take the first ladder from 2 to 3, four lossy ones the second to 1, and
    // eight the third to 0.
    feed(*topPeer, 0.0, 10);
    feed(*lowPeer, 0.1, 4);
    feed(*floorPeer, 0.1, 8);
    s.clock.advance(10);

    EXPECT_EQ(top->ladder().step, 3);
    EXPECT_EQ(low->ladder().step, 1);
    EXPECT_EQ(floor->ladder().step, 0);
    // The SDP step is the lowest among adapting monitors: 3 and 1 give 1, while the non-adapting
    // one at 0 is left out. That one still counts towards the poor link.
    EXPECT_EQ(s.registry->sdpStep(), 1);
    EXPECT_EQ(s.registry->sdpPtime(), 40);
    EXPECT_TRUE(s.registry->poorLink());
    // Two monitors turned poor, yet the callback ran once, because it reports changes of the
    // combined state.
    EXPECT_EQ(changes, QList<bool>{true});
    // Bit rates only where the monitor adapts, one per step change.
    EXPECT_EQ(topPeer->bitrates, QList<int>{40000});
    EXPECT_EQ(lowPeer->bitrates, QList<int>{24000});
    EXPECT_TRUE(floorPeer->bitrates.isEmpty());

    top->detach();
    low->detach();
    // With no adapting monitor left the step falls back to 2, the ladder's starting step. The poor
    // link lasts until the remaining monitor detaches.
    EXPECT_EQ(s.registry->sdpStep(), 2) << "a monitor that does not adapt never sets the SDP step";
    EXPECT_TRUE(s.registry->poorLink());
    floor->detach();
    EXPECT_FALSE(s.registry->poorLink());
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_EQ(s.registry->liveCount(), 0);
    EXPECT_EQ(floor->ladder(), WeakNetLadder{});
    // No timer may be left waiting on the clock once the monitors are detached.
    EXPECT_EQ(s.clock.pending(), 0);
}

TEST(WeakNetMonitorTests, FailedOrLateSamplesChangeNothing)
{
    Sampled s;
    auto [peer, monitor] = s.monitor(true);
    // The order of answers matters: the first tick takes the failure, the second the loss of 0.2.
    peer->statsAnswers.push_back(std::nullopt);
    feed(*peer, 0.2, 1);
    s.clock.advance(1);
    EXPECT_FALSE(monitor->isTicking()) << "a failed request lets the next tick sample";
    EXPECT_EQ(*s.running, 0) << "a failed sample is counted as ended";
    EXPECT_EQ(monitor->probe(), LinkProbe{});
    s.clock.advance(1);
    EXPECT_EQ(monitor->ladder().bad, 1);
    EXPECT_EQ(monitor->probe().loss, 0.2);

    // A tick while a sample is out is skipped; a sample that returns after detach is dropped.
    peer->statsGate = SharedTask();
    feed(*peer, 0.2, 1);
    s.clock.advance(3);
    // Two calls came before the gate. Of the three ticks now, the first sends the third request
    // and the other two find it still out.
    EXPECT_EQ(peer->statsCalls, 3);
    EXPECT_EQ(*s.running, 1) << "the sample out is counted until it returns";
    monitor->detach();
    // The held answer arrives only after the detach. It must still lower the running count, but
    // its loss of 0.2 must not reach the cleared ladder or probe.
    peer->statsGate->finish();
    EXPECT_FALSE(monitor->isTicking());
    EXPECT_EQ(*s.running, 0);
    EXPECT_EQ(monitor->ladder(), WeakNetLadder{});
    EXPECT_EQ(monitor->probe(), LinkProbe{});
    // Attach again after a detach samples again.
    peer->statsGate.reset();
    monitor->attach();
    s.clock.advance(1);
    EXPECT_EQ(peer->statsCalls, 4);
}

TEST(WeakNetMonitorTests, AFedMonitorTakesOnlyTheReadingsHandedToIt)
{
    Sampled s;
    auto peer = std::make_shared<FakeCallPeer>();
    auto monitor = std::make_shared<WeakNetMonitor>(true, peer, s.registry, s.clock, nullptr);
    // Attaching as fed registers the monitor without starting its own sampling, so the three
    // queued answers stay unused however far the clock moves.
    monitor->attachFed();
    EXPECT_TRUE(monitor->isAttached());
    EXPECT_EQ(s.registry->liveCount(), 1);
    feed(*peer, 0.0, 3);
    s.clock.advance(3);
    EXPECT_EQ(peer->statsCalls, 0) << "no request of its own";
    EXPECT_EQ(monitor->probe(), LinkProbe{});

    const LinkStats bad{0.2, std::nullopt, 500.0, std::nullopt, VoicePath::direct};
    // Exactly downAfter bad readings are needed to go from step 2 to 1; one fewer would leave both
    // the bit rate and the poor link unchanged.
    for (int i = 0; i < WeakNetLadder::downAfter; ++i)
        monitor->take(bad);
    EXPECT_EQ(monitor->ladder().step, 1);
    EXPECT_EQ(peer->bitrates, QList<int>{24000});
    EXPECT_EQ(monitor->probe().loss, 0.2);
    EXPECT_TRUE(s.registry->poorLink());

    monitor->detach();
    EXPECT_FALSE(monitor->isAttached());
    monitor->take(bad);
    EXPECT_EQ(monitor->ladder(), WeakNetLadder{}) << "a reading after detach is dropped";
    EXPECT_EQ(monitor->probe(), LinkProbe{});
    EXPECT_FALSE(s.registry->poorLink());
}

TEST(PeerConnTests, DerivedValues)
{
    auto pc = std::make_shared<FakeCallPeer>();
    PeerConn peer(QStringLiteral("u2"), pc);
    EXPECT_EQ(peer.displayName(), QStringLiteral("Участник"));
    EXPECT_EQ(peer.probe(), LinkProbe{});
    // The first update only primes the meter. The second gives an rms of sqrt(0.5 / 1), about
    // 0.71, which is enough to raise it above 0.
    peer.meter.update(AudioLevelFigures{0.0, 1.0, std::nullopt});
    peer.meter.update(AudioLevelFigures{0.5, 2.0, std::nullopt});
    ASSERT_GT(peer.meter.value(), 0);
    EXPECT_EQ(peer.voiceLevel(), 0) << "the meter counts only while speaking";
    peer.speaking = true;
    EXPECT_EQ(peer.voiceLevel(), peer.meter.value());
    EXPECT_TRUE(peer.showsSpeaking());
    peer.remoteHold = true;
    EXPECT_FALSE(peer.showsSpeaking()) << "on hold never speaks";
    EXPECT_TRUE(peer.showsVideoOff());
    // The connection state is read from the shared peer object, so changing it there shows through
    // at once.
    pc->state = CallConnectionState::connected;
    EXPECT_TRUE(peer.isConnected());
}

TEST(PeerConnTests, QueuedCandidatesAreBounded)
{
    PeerConn peer(QStringLiteral("u2"), std::make_shared<FakeCallPeer>());
    int dropped = 0;
    for (int i = 0; i < 1000; ++i)
        dropped += peer.queueCandidate(CallIceCandidate{QByteArray::number(i), std::nullopt, std::nullopt});
    EXPECT_EQ(peer.pending.size(), PeerConn::maxPending);
    EXPECT_EQ(dropped, 1000 - PeerConn::maxPending);
    // Candidates are numbered from 0, so after the drops the front holds the number equal to the
    // count dropped. Newer candidates are kept in arrival order behind it.
    EXPECT_EQ(peer.pending.front().candidate, QByteArray::number(1000 - PeerConn::maxPending)) << "the oldest go";
}
