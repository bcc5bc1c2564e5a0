/*
 * Checks that changing the playback speed alters how long a recording lasts but not its pitch. The
 * tests synthesise a sine tone, pull it through VoiceTempo in blocks, and judge the output by its
 * length, its zero crossings and its sample-to-sample steps. The position is counted in source
 * samples, whatever the speed, so it can be compared with the source's size and with seek targets.
 */
#include "Media/VoiceTempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace qelt;

namespace {

constexpr int rate = 24'000;

std::shared_ptr<const std::vector<float>> tone(double hz, double seconds)
{
    auto samples = std::make_shared<std::vector<float>>(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < samples->size(); ++i)
        (*samples)[i] = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return samples;
}

// The default chunk does not divide the usual lengths, so the last read is a partial one: 48000
// samples are 48 reads of 997 and one of 144. The loop ends when render returns 0.
std::vector<float> renderAll(VoiceTempo& tempo, qint64 chunk = 997)
{
    std::vector<float> out;
    std::vector<float> buffer(static_cast<std::size_t>(chunk));
    while (const qint64 got = tempo.render(buffer.data(), chunk))
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    return out;
}

// The tone's pitch from upward zero crossings.
double pitchOf(const std::vector<float>& samples)
{
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++crossings;
    }
    // Two seconds at 220 Hz give about 440 crossings in 48000 samples, and 440 * 24000 / 48000 =
    // 220.
    return double(crossings) * rate / double(samples.size());
}

} // namespace

TEST(VoiceTempo, FasterSpeedsShortenTheTimeAndKeepThePitch)
{
    for (const double speed : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(speed);
        const auto source = tone(220, 2.0);
        VoiceTempo tempo(source, rate);
        tempo.setSpeed(speed);
        const std::vector<float> out = renderAll(tempo);
        // At 1.5 the 48000 source samples should become about 32000, within 480 (20 ms).
        EXPECT_NEAR(double(out.size()), double(source->size()) / speed, rate * 0.02);
        EXPECT_NEAR(pitchOf(out), 220, 220 * 0.03); // a resampler would give 330 or 440
        EXPECT_TRUE(tempo.atEnd());
        EXPECT_EQ(tempo.position(), qint64(source->size()));
        // No clicks: a joined frame never jumps further than the tone itself can.
        double jump = 0;
        for (std::size_t i = 1; i < out.size(); ++i)
            jump = std::max(jump, double(std::abs(out[i] - out[i - 1])));
        // The steepest step of this sine is about 0.029 per sample; the factor 1.6 lets a join
        // reach about 0.046.
        EXPECT_LT(jump, 0.5 * 2 * std::numbers::pi * 220 / rate * 1.6);
    }
}

TEST(VoiceTempo, AtNormalSpeedTheSourceIsCopied)
{
    const auto source = tone(300, 0.5);
    VoiceTempo tempo(source, rate);
    EXPECT_EQ(renderAll(tempo), *source);
}

TEST(VoiceTempo, TheSpeedAndThePlaceChangeBetweenReads)
{
    const auto source = tone(220, 3.0);
    VoiceTempo tempo(source, rate);
    std::vector<float> first(static_cast<std::size_t>(rate / 2)); // half a second at 1x
    ASSERT_EQ(tempo.render(first.data(), qint64(first.size())), qint64(first.size()));
    EXPECT_EQ(tempo.position(), rate / 2);
    tempo.setSpeed(2.0);
    // Changing the speed must not move the place by more than a rounding of two samples.
    EXPECT_NEAR(double(tempo.position()), rate / 2, 2);
    const std::vector<float> rest = renderAll(tempo);
    // 2.5 s of the source left, heard in 1.25 s.
    EXPECT_NEAR(double(rest.size()), rate * 1.25, rate * 0.02);

    tempo.seek(rate); // back to one second
    EXPECT_FALSE(tempo.atEnd());
    EXPECT_NEAR(double(tempo.position()), rate, 2);
    // The seek leaves the speed at 2.0, so the two seconds still to come are heard in one.
    EXPECT_NEAR(double(renderAll(tempo).size()), rate * 1.0, rate * 0.02);
    tempo.seek(qint64(source->size()) + 500); // beyond the end: nothing left
    std::vector<float> none(10);
    EXPECT_EQ(tempo.render(none.data(), 10), 0);
}
