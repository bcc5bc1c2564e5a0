/*
 * Checks the WAV bytes that CallTones builds: first the 44-byte header field by field, then the
 * rate fields for rates no header can hold, then single samples of the finished tones. The small
 * helpers above the tests read little-endian numbers out of the byte array, so the checks do not
 * depend on the byte order of the machine. Expected samples are recomputed from the sine formula
 * at chosen positions and compared exactly, including the cut to 16 bits.
 */
#include "CallSystem/CallTones.h"

#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace qelt {

namespace {
quint32 le32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
// Samples follow the 44-byte header, two bytes each: sample 100 is at byte 244.
qint16 sampleAt(const QByteArray& wav, int i) { return qint16(le16(wav, 44 + 2 * i)); }
} // namespace

TEST(CallTones, EmptyWavIsTheBareHeader)
{
    const QByteArray wav = CallTones::wav({}, 8000);
    ASSERT_EQ(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own tag and length field: 44 - 8 = 36 with no samples.
    EXPECT_EQ(le32(wav, 4), 36u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1u);
    EXPECT_EQ(le16(wav, 22), 1u);
    EXPECT_EQ(le32(wav, 24), 8000u);
    EXPECT_EQ(le32(wav, 28), 16000u);
    EXPECT_EQ(le16(wav, 32), 2u);
    EXPECT_EQ(le16(wav, 34), 16u);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), 0u);
}

TEST(CallTones, RatesTheHeaderCannotHoldAreWrittenAsDefinedValues)
{
    struct Case {
        double rate;
        quint32 written;
    } cases[] = {
        {44100.9, 44100},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-1, 0},
        {std::numeric_limits<double>::infinity(), 0xFFFFFFFFu / 2},
        {1e30, 0xFFFFFFFFu / 2},
    };
    for (const Case& c : cases) {
        const QByteArray wav = CallTones::wav({1, -1}, c.rate);
        EXPECT_EQ(le32(wav, 24), c.written) << c.rate;
        // The byte rate is twice the sample rate, so the cap of 0xFFFFFFFF / 2 = 2147483647 keeps
        // the doubled 4294967294 within 32 bits.
        EXPECT_EQ(le32(wav, 28), c.written * 2) << c.rate;
    }
}

TEST(CallTones, SampleValues)
{
    const QByteArray ringback = CallTones::ringbackWAV();
    ASSERT_EQ(ringback.size(), 44 + 64000);
    const double w = 2 * std::numbers::pi * 425;
    // Sample 2000 is 2000 * 425 / 8000 = 106.25 cycles in, a crest of the sine, so the full
    // amplitude is checked.
    EXPECT_EQ(sampleAt(ringback, 2000), qint16(std::sin(2000.0 * w / 8000) * 0.9 * 32767));
    EXPECT_EQ(sampleAt(ringback, 8000), 0);
    EXPECT_EQ(sampleAt(ringback, 31999), 0);

    const QByteArray lost = CallTones::lostBeepWAV();
    ASSERT_EQ(lost.size(), 44 + 8800);
    for (const int zero : {0, 1599, 2800, 4399})
        EXPECT_EQ(sampleAt(lost, zero), 0) << zero;
    for (int i = 1600; i < 2800; ++i)
        ASSERT_EQ(sampleAt(lost, i), 0) << i;
    const double beep = 2 * std::numbers::pi * 1000;
    // One sample into the second beep the fade-in is at 1/40 of its height; sample 42 below is
    // already past the fade.
    EXPECT_EQ(sampleAt(lost, 2801), qint16(std::sin(1.0 * beep / 8000) * 0.9 * (1.0 / 40) * 32767));
    EXPECT_EQ(sampleAt(lost, 42), qint16(std::sin(42.0 * beep / 8000) * 0.9 * 32767));

    const CallTones::Samples hangup = CallTones::hangupSamples();
    ASSERT_EQ(hangup.size(), 2400u);
    for (int i = 280; i < 1880; ++i)
        ASSERT_EQ(hangup[i], 0) << i;
    for (int i = 2160; i < 2400; ++i)
        ASSERT_EQ(hangup[i], 0) << i;
    const double j = 100;
    const double expected = (0 + std::sin(400 * 2 * std::numbers::pi * j / 8000) * 0.5
                             + std::sin(1200 * 2 * std::numbers::pi * j / 8000) * 0.5)
                            * 0.54 * 1 * 32767;
    EXPECT_EQ(hangup[1880 + 100], qint16(expected));
    EXPECT_EQ(hangup[100], qint16(expected));
}

} // namespace qelt
