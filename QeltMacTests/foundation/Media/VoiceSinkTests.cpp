// The voice output against a real sound server: the private PulseAudio of
// scripts/audio-sink-test.sh, whose null sink's monitor the test records. Skipped outside
// that script and where no PulseAudio can run.

#include "Media/VoiceDecoder.h"
#include "Media/VoiceOutput.h"

#include "Harness/TestTask.h"
#include "VoiceSoundFixture.h"

#include <QtCore/QProcess>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Has to agree with the --rate given to parec below; otherwise both the measured seconds and the
// pitch would be off by the ratio of the two.
constexpr int rate = 24'000;

std::vector<float> samplesOf(const QByteArray& bytes)
{
    std::vector<float> out;
    // Each sample is two bytes, low byte first. The quint8 casts prevent sign extension before the
    // halves are joined: 00 C0 becomes 0xC000, as a qint16 -16384, so -0.5. An odd byte at the end
    // is left out.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(float(qint16(quint16(quint8(bytes[i])) | quint16(quint8(bytes[i + 1])) << 8)) / 32768.f);
    return out;
}

struct Heard {
    double seconds = 0; // of sound, in 10 ms windows above the floor
    double pitch = 0;
};

Heard listen(const std::vector<float>& samples)
{
    // 240 samples, or 10 ms. An incomplete window at the end is not counted.
    constexpr std::size_t window = rate / 100;
    std::size_t loud = 0, firstLoud = samples.size();
    for (std::size_t at = 0; at + window <= samples.size(); at += window) {
        double energy = 0;
        for (std::size_t i = at; i < at + window; ++i)
            energy += double(samples[i]) * samples[i];
        if (std::sqrt(energy / window) > 0.05) {
            ++loud;
            firstLoud = std::min(firstLoud, at);
        }
    }
    Heard heard;
    // Adds up the loud windows and not the span from first to last, so gaps in the playback
    // shorten the result.
    heard.seconds = double(loud) / 100;
    // Needs more than 0.4 s of sound, so that a start 0.2 s after the onset and the 2,400 samples
    // behind it lie within the recording. Otherwise the pitch stays 0 and the test fails.
    if (loud > 40)
        heard.pitch = pitchOf(samples, firstLoud + rate / 5, 2'400, rate);
    return heard;
}

} // namespace

TEST(VoiceSink, TheDemoVoicePlaysAtNormalAndDoubleSpeedWithTheSamePitch)
{
    const QByteArray sink = qgetenv("QELT_AUDIO_SINK");
    if (sink.isEmpty())
        GTEST_SKIP() << "no private sink: run it through scripts/audio-sink-test.sh";
    auto voice = std::make_shared<const std::vector<float>>(VoiceDecoder::decode(demoVoiceFile()).samples);

    for (const double speed : {1.0, 2.0}) {
        SCOPED_TRACE(speed);
        QProcess recorder;
        recorder.start(QStringLiteral("parec"),
                       {QStringLiteral("--device=") + QString::fromLatin1(sink) + QStringLiteral(".monitor"),
                        QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=24000"),
                        QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
        // The capture must be running before play, or the beginning of the sound would be lost.
        ASSERT_TRUE(recorder.waitForStarted(5000));
        QByteArray bytes;
        QObject::connect(&recorder, &QProcess::readyReadStandardOutput, [&] { bytes += recorder.readAllStandardOutput(); });

        SinkVoiceOutput output;
        QSignalSpy started(&output, &VoiceOutput::started);
        QSignalSpy finished(&output, &VoiceOutput::finished);
        QSignalSpy failed(&output, &VoiceOutput::failed);
        std::vector<qint64> positions;
        QObject::connect(&output, &VoiceOutput::progressed, [&](qint64 ms) { positions.push_back(ms); });
        output.play(voice, DecodedVoice::sampleRate, 0, speed);
        // Waits for either outcome, so a failure is reported at once and not after 15 seconds.
        ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }, std::chrono::seconds(15)));
        EXPECT_TRUE(failed.isEmpty());
        EXPECT_EQ(started.size(), 1);
        ASSERT_FALSE(positions.empty());
        EXPECT_NEAR(double(positions.back()), 3'000, 80); // message time, whatever the speed
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
        // Let the last of the sound reach the monitor.
        waitUntil([] { return false; }, std::chrono::milliseconds(400));
        recorder.kill();
        recorder.waitForFinished(2000);
        // Fetches what arrived after the last readyRead signal was handled.
        bytes += recorder.readAllStandardOutput();

        const Heard heard = listen(samplesOf(bytes));
        // At double speed 3 s shrink to 1.5 s, while the pitch has to stay at 220 Hz; merely
        // faster samples would give 440.
        EXPECT_NEAR(heard.seconds, 3.0 / speed, 0.25);
        EXPECT_NEAR(heard.pitch, 220, 12);
    }
}
