// The chat sounds the application ships and plays.

#include "Shell/ChatSoundEffects.h"

#include <QtCore/QFile>
#include <QtMultimedia/QSoundEffect>
#include <gtest/gtest.h>

namespace qelt {
namespace {

TEST(ChatSoundEffects, EachSoundIsAPlayableWaveResourceKeptAfterItsFirstPlay)
{
    ChatSoundEffects effects;
    for (ChatSound sound : allCases<ChatSound>) {
        SCOPED_TRACE(rawValue(sound).toStdString());
        QFile file(QLatin1Char(':') + ChatSoundEffects::source(sound).path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(36);
        ASSERT_EQ(head.size(), 36);
        EXPECT_EQ(head.left(4), "RIFF");
        EXPECT_EQ(head.mid(8, 4), "WAVE");
        EXPECT_EQ(head.mid(20, 2), QByteArray("\x01\x00", 2)) << "plain PCM, which QSoundEffect reads";

        EXPECT_EQ(effects.loaded(sound), nullptr);
        effects.play(sound);
        QSoundEffect* kept = effects.loaded(sound);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->source(), ChatSoundEffects::source(sound));
        effects.play(sound);
        EXPECT_EQ(effects.loaded(sound), kept) << "loaded once and reused";
    }
    EXPECT_NE(ChatSoundEffects::source(ChatSound::sent), ChatSoundEffects::source(ChatSound::received));
}

} // namespace
} // namespace qelt
