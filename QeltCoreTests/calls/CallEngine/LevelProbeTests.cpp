/*
 * Feeds hand-made audio statistics through the speaking detector, the report parser and the voice
 * meter, and checks when a call or a media view turns the awake policy on. Detector and meter both
 * work on differences between successive cumulative readings, so their steps share one object and
 * depend on the order in which they run. Parser and level arithmetic are checked on single inputs
 * without carried state.
 */
#include "CallEngine/LevelProbe.h"
#include "CallEngine/ScreenAwakePolicy.h"
#include "CallEngine/VoiceMeter.h"
#include "CallModel/CallStatsReport.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using J = std::optional<JSONValue>;

// Report members as a statistics reading carries them: their numbers only.
AudioLevelFigures figures(const J& energy, const J& samples, const J& level)
{
    return {statsNumber(energy), statsNumber(samples), statsNumber(level)};
}

CallStatsReport report(const char* type, QHash<QString, JSONValue> values)
{
    return CallStatsReport{QStringLiteral("r"), QString::fromLatin1(type), std::move(values)};
}

} // namespace

TEST(LevelProbeTests, DecidesFromCounterGrowthOrLevel)
{
    struct Step {
        J energy, samples, level;
        std::optional<bool> answer;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    const J none;
    // The rms is the square root of energy growth over sample growth: from (0.0, 1.0) to (0.0121,
    // 5.0) it is sqrt(0.0121 / 4) = 0.055. Counter values in a row therefore have to be
    // cumulative; changing one step alters the result of the following step as well.
    const std::vector<Row> rows{
        {"first pair only primes, the second decides: rms 0.055 speaks",
         {{0.0, 1.0, none, std::nullopt}, {0.0121, 5.0, none, true}}},
        {"rms 0.02 is a quiet reading, the second in a row turns to not speaking",
         {{0.0, 1.0, none, std::nullopt}, {0.0016, 5.0, none, std::nullopt}, {0.0032, 9.0, none, false},
          {0.0048, 13.0, none, false}}},
        {"counters restarting lower decide nothing and are followed",
         {{0.0, 1.0, none, std::nullopt}, {0.5, 2.0, none, true}, {0.001, 0.5, none, std::nullopt},
          {0.0131, 4.5, none, true}}},
        {"no new samples decide nothing", {{0.1, 1.0, none, std::nullopt}, {0.2, 1.0, none, std::nullopt}}},
        {"level path: 0.5 speaks, integer 1 speaks, integer 0 is quiet",
         {{none, none, 0.5, true}, {none, none, 1, true}, {none, none, 0, std::nullopt}, {none, none, 0, false}}},
        {"the level path does not prime the counters",
         {{none, none, 0.5, true}, {0.0, 1.0, 0.5, std::nullopt}}},
        {"texts are no numbers", {{JSONValue("0.5"), JSONValue("1"), JSONValue("0.9"), std::nullopt}}},
        {"speaking resets the quiet count",
         {{none, none, 0.0, std::nullopt}, {none, none, 0.9, true}, {none, none, 0.0, std::nullopt},
          {none, none, 0.0, false}}},
    };
    for (const Row& row : rows) {
        // A fresh probe per row keeps the primed counters and the quiet count of one scenario out
        // of the next.
        LevelProbe probe;
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            const Step& s = row.steps[i];
            EXPECT_EQ(probe.update(figures(s.energy, s.samples, s.level)), s.answer) << row.name << ", step " << i;
        }
    }
    LevelProbe probe;
    probe.update(figures(0.0, 1.0, none));
    probe.reset();
    EXPECT_EQ(probe, LevelProbe{});
}

TEST(LevelProbeTests, StatsTakeAudioReportsFirstComeFirstServed)
{
    const JSONValue audio("audio");
    // The parser fills each figure from the first audio report that offers it. The report without
    // a kind and the video one are passed over, the third counts through mediaType because its
    // kind is no text, and the track's energy of 7.0 comes too late to replace 1.5.
    const auto stats = LevelStats::parse({
        report("inbound-rtp", {}),
        report("inbound-rtp", {{"kind", JSONValue("video")}, {"totalAudioEnergy", JSONValue(9.0)}}),
        report("inbound-rtp", {{"kind", JSONValue(1)}, {"mediaType", audio}, {"totalAudioEnergy", JSONValue(1.5)}}),
        report("track", {{"kind", audio}, {"totalAudioEnergy", JSONValue(7.0)}, {"audioLevel", JSONValue("x")}}),
        report("media-source", {{"kind", audio}, {"audioLevel", JSONValue(0.25)}}),
        report("outbound-rtp", {{"kind", audio}, {"totalSamplesDuration", JSONValue(3.0)}}),
    });
    EXPECT_EQ(stats.inEnergy, JSONValue(1.5));
    EXPECT_FALSE(stats.inLevel); // taken as it came, a text: no number
    EXPECT_FALSE(stats.inSamples);
    EXPECT_EQ(stats.srcLevel, JSONValue(0.25));
    EXPECT_FALSE(stats.srcEnergy);
    EXPECT_TRUE(stats.hasSource());
    EXPECT_FALSE(LevelStats::parse({report("inbound-rtp", {{"kind", audio}, {"audioLevel", JSONValue(0.5)}})}).hasSource());
}

TEST(VoiceMeterTests, LevelsNormaliseQuantiseAndStep)
{
    EXPECT_EQ(VoiceLevels::normalize(0.01), 0);
    EXPECT_EQ(VoiceLevels::normalize(0.3), 1);
    // The scale is logarithmic between 0.01 and 0.3: ln(0.1 / 0.01) / ln(0.3 / 0.01) = 2.303 /
    // 3.401 = 0.677. NaN has to come out as 0, or it would spread into later levels.
    EXPECT_NEAR(VoiceLevels::normalize(0.1), 0.677, 0.001);
    EXPECT_EQ(VoiceLevels::normalize(std::nan("")), 0);
    struct Row {
        double in, out;
    };
    // Levels snap to multiples of 0.05 and are held within 0 to 1; 0.674 and 0.676 lie on either
    // side of the midpoint 0.675.
    for (const Row& r : std::vector<Row>{{0.674, 0.65}, {0.676, 0.7}, {1.3, 1}, {-0.2, 0}})
        EXPECT_NEAR(VoiceLevels::quantize(r.in), r.out, 1e-12) << r.in;
    struct StepRow {
        double current, target, next;
    };
    // A rise covers 0.7 of the gap and a fall 0.35, then the result is quantised: 0.7 towards 1
    // gives 0.91, shown as 0.9, and 0.1 towards 0 gives 0.065, shown as 0.05.
    for (const StepRow& r : std::vector<StepRow>{{0, 1, 0.7}, {0.7, 1, 0.9}, {1, 0, 0.65}, {0.05, 0.04, 0.05},
                                                 {0.1, 0, 0.05}, {0.5, 0.5, 0.5}})
        EXPECT_NEAR(VoiceLevels::step(r.current, r.target), r.next, 1e-12) << r.current << " -> " << r.target;
    EXPECT_NEAR(VoiceLevels::waveBar(2, 1, 1), 1, 1e-12);
    EXPECT_NEAR(VoiceLevels::waveBar(0, 0, 0), 0.22 * 0.45 * 0.85, 1e-12);
    EXPECT_NEAR(VoiceLevels::waveBar(0, -1, std::nan("")), 0.22 * 0.45 * 0.85, 1e-12);
}

TEST(VoiceMeterTests, MeterPrimesFollowsRestartsAndFalls)
{
    VoiceMeter meter;
    EXPECT_EQ(meter.update(figures(0.0, 1.0, std::nullopt)), 0);            // primes only
    EXPECT_NEAR(meter.update(figures(0.36, 5.0, std::nullopt)), 0.7, 1e-12); // rms 0.3: full, risen by 0.7
    EXPECT_NEAR(meter.update(figures(0.1, 0.5, std::nullopt)), 0.7, 1e-12);  // restarted lower: unchanged
    EXPECT_NEAR(meter.update(figures(0.1, 1.5, std::nullopt)), 0.45, 1e-12); // silence from the new counters: 0.7 falls
    // With no counters the level alone drives the meter: 0.45 + 0.7 * 0.55 = 0.835, quantised to
    // 0.85.
    EXPECT_NEAR(meter.update(figures(std::nullopt, std::nullopt, 1)), 0.85, 1e-12);
    // Silence drops the meter to 0 at once, where a quiet reading would only take it part of the
    // way down.
    EXPECT_EQ(meter.silence(), 0);
    EXPECT_EQ(meter.value(), 0);
    meter.reset();
    EXPECT_EQ(meter, VoiceMeter{});
}

TEST(ScreenAwakePolicyTests, VideoCallOrMediaOnAnActiveScene)
{
    ScreenAwakePolicy p;
    p.mediaVisible = true;
    EXPECT_FALSE(p.disabled());
    p.sceneActive = true;
    EXPECT_TRUE(p.disabled());
    // Assigning a whole new value also clears mediaVisible, so the call conditions are now tested
    // without the media one.
    p = {.sceneActive = true, .callActive = true, .callVisible = true};
    EXPECT_FALSE(p.disabled()); // audio only
    p.video = true;
    EXPECT_TRUE(p.disabled());
    // A visible shell does not stand in for a visible call, even with video running.
    p.callVisible = false;
    p.shellVisible = true;
    EXPECT_FALSE(p.disabled());
}
