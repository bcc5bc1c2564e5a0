/*
 * Checks that the demo voice decodes to about three seconds of a 220 Hz tone whose samples stay
 * within 1.0, and that a text file with a sound file's name and an absent file both end in
 * std::runtime_error.
 */
#include "Media/VoiceDecoder.h"

#include "VoiceSoundFixture.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace qelt;
using namespace qelt::test;

TEST(VoiceDecoder, DecodesTheRecordedFormatToMonoAtTheOutputRate)
{
    const DecodedVoice voice = VoiceDecoder::decode(demoVoiceFile());
    EXPECT_NEAR(double(voice.durationMs()), 3'000, 80);
    EXPECT_NEAR(pitchOf(voice.samples, DecodedVoice::sampleRate, 2'400, DecodedVoice::sampleRate), 220, 6);
    float peak = 0;
    for (float s : voice.samples)
        peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.2f);
    EXPECT_LE(peak, 1.0f);
}

TEST(VoiceDecoder, RefusesWhatIsNoSound)
{
    QTemporaryDir folder;
    const QString text = folder.filePath(QStringLiteral("note.m4a"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a voice message at all, only text");
    // Closing flushes the buffered text to disk, so the decoder meets these bytes and not an empty
    // file.
    file.close();
    EXPECT_THROW(VoiceDecoder::decode(text), std::runtime_error);
    EXPECT_THROW(VoiceDecoder::decode(folder.filePath(QStringLiteral("missing.m4a"))), std::runtime_error);
}
