/*
 * Feeds hand-made statistics reports to the parser and sequences of readings to the two gauges.
 * The parser reduces one batch to loss, round trip, packet count and network path. The gauges
 * judge over time: one tells from loss and round trip whether the link is strained, the other from
 * the packet count whether voice arrives. Their verdict depends on earlier readings, so the order
 * within a sequence matters.
 */
#include "CallPorts/LinkStats.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// The default id serves where no other report refers to this one. Pairs and candidates need their
// own, since reports find each other by id.
CallStatsReport report(const char* type, QHash<QString, JSONValue> values, const char* id = "x")
{
    return CallStatsReport{QString::fromLatin1(id), QString::fromLatin1(type), std::move(values)};
}

const JSONValue audio("audio");

// Builds a selected pair that refers to candidates L and R. A null type leaves that candidate out,
// so the pair's reference leads nowhere.
QList<CallStatsReport> pairBatch(const char* local, const char* remote)
{
    QList<CallStatsReport> batch{
        report("candidate-pair", {{"selected", JSONValue(true)}, {"localCandidateId", JSONValue("L")},
                                  {"remoteCandidateId", JSONValue("R")}},
               "p")};
    if (local)
        batch.append(report("local-candidate", {{"candidateType", JSONValue(local)}}, "L"));
    if (remote)
        batch.append(report("remote-candidate", {{"candidateType", JSONValue(remote)}}, "R"));
    return batch;
}

} // namespace

TEST(LinkStatsTests, LossRoundTripAndPackets)
{
    struct Row {
        const char* name;
        QHash<QString, JSONValue> values;
        std::optional<double> loss;
    };
    // A value up to 1 is taken as a share, a larger one as 256ths: 12 gives 12/256, about 0.047,
    // while 1 means total loss and not 1/256. A report without any kind counts as audio.
    const std::vector<Row> rows{
        {"a share stays", {{"fractionLost", JSONValue(0.04)}}, 0.04},
        {"RTCP fixed point", {{"fractionLost", JSONValue(12)}}, 12.0 / 256},
        {"1 stays 1", {{"fractionLost", JSONValue(1)}}, 1.0},
        {"video is ignored", {{"kind", JSONValue("video")}, {"fractionLost", JSONValue(0.5)}}, std::nullopt},
        {"null kind is judged by media type",
         {{"kind", JSONValue()}, {"mediaType", JSONValue("video")}, {"fractionLost", JSONValue(0.5)}},
         std::nullopt},
        {"null kind, audio media type",
         {{"kind", JSONValue()}, {"mediaType", audio}, {"fractionLost", JSONValue(0.5)}},
         0.5},
        {"a kind that is no text is not excluded", {{"kind", JSONValue(3)}, {"fractionLost", JSONValue(0.5)}}, 0.5},
        {"a text is no number", {{"fractionLost", JSONValue("0.5")}}, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(LinkStats::parse({report("remote-inbound-rtp", row.values)}).fractionLost, row.loss) << row.name;

    // Reports are merged field by field. The second has no loss, so 0.2 from the first survives
    // while its round trip of 0.1 is replaced by 0.25. Video packets are left out: the count is
    // 120, not 9120.
    const auto stats = LinkStats::parse({
        report("remote-inbound-rtp", {{"kind", audio}, {"roundTripTime", JSONValue(0.1)}, {"fractionLost", JSONValue(0.2)}}),
        report("remote-inbound-rtp", {{"roundTripTime", JSONValue(0.25)}}), // later one overwrites; loss kept
        report("inbound-rtp", {{"kind", audio}, {"packetsReceived", JSONValue(120)}}),
        report("inbound-rtp", {{"kind", JSONValue("video")}, {"packetsReceived", JSONValue(9000)}}),
        report("candidate-pair", {{"selected", JSONValue(true)}, {"currentRoundTripTime", JSONValue(0.18)}}, "p"),
    });
    EXPECT_EQ(stats.rtt, 0.25);
    // The round trip from the RTP report wins over the pair's 180 ms.
    EXPECT_EQ(stats.rttMs, 250.0);
    EXPECT_EQ(stats.fractionLost, 0.2);
    EXPECT_EQ(stats.packetsIn, 120.0);
    const auto fromPair = LinkStats::parse(
        {report("candidate-pair", {{"selected", JSONValue(true)}, {"currentRoundTripTime", JSONValue(0.18)}}, "p")});
    // The pair's time serves for rttMs alone; rtt stays empty unless an RTP report gives it.
    EXPECT_FALSE(fromPair.rtt);
    EXPECT_NEAR(*fromPair.rttMs, 180, 1e-9);
    EXPECT_EQ(LinkStats::parse({}), LinkStats{});
}

TEST(LinkStatsTests, ChosenPairAndPath)
{
    // The transport names a pair that is missing: the selected/nominated rule decides.
    const auto fallback = LinkStats::parse({
        report("transport", {{"selectedCandidatePairId", JSONValue("gone")}}),
        report("candidate-pair", {{"nominated", JSONValue(true)}, {"state", JSONValue("in-progress")},
                                  {"currentRoundTripTime", JSONValue(0.9)}},
               "a"),
        report("candidate-pair", {}, "empty"),
        report("candidate-pair", {{"nominated", JSONValue(true)}, {"currentRoundTripTime", JSONValue(0.05)}}, "b"),
    });
    // Pair a is nominated but still in progress, and the empty one has no mark at all. Pair b is
    // nominated without any state, which does not rule it out, so 0.05 s gives 50 ms.
    EXPECT_NEAR(*fallback.rttMs, 50, 1e-9);
    const auto named = LinkStats::parse({
        report("candidate-pair", {{"selected", JSONValue(true)}, {"currentRoundTripTime", JSONValue(0.9)}}, "a"),
        report("candidate-pair", {{"currentRoundTripTime", JSONValue(0.01)}}, "b"),
        report("transport", {{"selectedCandidatePairId", JSONValue("b")}}),
        report("candidate-pair", {{"currentRoundTripTime", JSONValue(0.02)}}, "b"), // replaced in place
    });
    // The transport's choice beats the selected mark on a, although it comes later in the batch.
    // Of the two reports with id b the last counts: 20 ms, not 10 or 900.
    EXPECT_NEAR(*named.rttMs, 20, 1e-9);
    const auto selectedAnyState = LinkStats::parse({report(
        "candidate-pair", {{"selected", JSONValue(true)}, {"state", JSONValue("failed")}, {"currentRoundTripTime", JSONValue(0.3)}},
        "a")});
    // A selected pair counts even in a failed state, unlike a nominated one that is still in
    // progress.
    EXPECT_NEAR(*selectedAnyState.rttMs, 300, 1e-9);

    struct Row {
        const char* local;
        const char* remote;
        VoicePath path;
    };
    // One relay end is enough for a relayed path, even if the other end is missing. A direct path
    // needs both ends known and neither of them a relay; the rest is unknown.
    for (const Row& r : std::vector<Row>{{"relay", nullptr, VoicePath::relay},
                                         {"host", nullptr, VoicePath::unknown},
                                         {"srflx", "relay", VoicePath::relay},
                                         {nullptr, "host", VoicePath::unknown},
                                         {"host", "srflx", VoicePath::direct}})
        EXPECT_EQ(LinkStats::parse(pairBatch(r.local, r.remote)).path, r.path)
            << (r.local ? r.local : "-") << "/" << (r.remote ? r.remote : "-");
    EXPECT_EQ(LinkStats::parse({report("local-candidate", {{"candidateType", JSONValue("relay")}}, "L")}).path,
              VoicePath::unknown); // no pair chosen
}

TEST(LinkStatsTests, StrainRisesAfterFourBadAndClearsAfterSixGood)
{
    struct Reading {
        std::optional<double> loss, rttMs;
    };
    // Either measure can make a reading bad: 6% loss alone, or 450 ms with just 1% loss. A reading
    // without values counts as good, and 4% loss lies between the limits.
    const Reading bad{0.06, std::nullopt}, slow{0.01, 450}, good{std::nullopt, std::nullopt}, neutral{0.04, std::nullopt};
    struct Row {
        const char* name;
        std::vector<Reading> readings;
        bool strained;
    };
    const std::vector<Row> rows{
        {"a good reading resets the bad count", {bad, bad, bad, good, bad}, false},
        {"four bad in a row", {bad, slow, bad, bad}, true},
        {"neutral readings change no count", {bad, bad, neutral, bad, neutral, bad}, true},
        {"five good keep the strain", {bad, bad, bad, bad, good, good, good, good, good}, true},
        {"the sixth clears it", {bad, bad, bad, bad, good, good, good, good, good, good}, false},
        {"a round trip of 300 to 400 is neutral", {bad, bad, bad, bad, {0.0, 350}, {0.0, 350}}, true},
    };
    for (const Row& row : rows) {
        // A fresh gauge for each row, as counts left from the previous one would shift the result.
        StrainGauge gauge;
        bool last = false;
        for (const Reading& r : row.readings)
            last = gauge.update(r.loss, r.rttMs);
        EXPECT_EQ(last, row.strained) << row.name;
        EXPECT_EQ(gauge.strained, row.strained) << row.name;
    }
}

TEST(LinkStatsTests, VoiceArrivesWhileThePacketCountMoves)
{
    VoiceArrivalGauge gauge;
    EXPECT_EQ(gauge.update(std::nullopt, true), true); // nothing read: nothing changes
    EXPECT_EQ(gauge, VoiceArrivalGauge{});
    std::optional<bool> verdict = true;
    std::vector<std::optional<bool>> seen;
    // The first 100 is stored and the second is one repeat, so the verdict stays true. The third
    // is the second repeat in a row and turns it false. The step to 130 makes it true again, and a
    // single repeat of 130 does not change that.
    for (double count : {100.0, 100.0, 100.0, 100.0, 130.0, 130.0}) {
        // The gauge is handed the previous verdict each time and returns it when the reading
        // decides nothing.
        verdict = gauge.update(count, verdict);
        seen.push_back(verdict);
    }
    EXPECT_EQ(seen, (std::vector<std::optional<bool>>{true, true, false, false, true, true}));
    EXPECT_EQ(gauge.update(std::nullopt, false), false);
    // Drops the stored count, so the 5 below is not compared with 130 and the unset verdict comes
    // back as given.
    gauge.forget();
    EXPECT_EQ(gauge.update(5, std::nullopt), std::nullopt); // first reading only stores
}
