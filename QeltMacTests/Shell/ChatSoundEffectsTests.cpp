// The chat sounds the application ships and plays.

#include "Shell/ChatSoundEffects.h"
#include "Shell/ProgramModule.h"

#include "HeldMultimediaModule.h"

#include <QtCore/QFile>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <set>

namespace qelt {
namespace {

// Loaded once and kept in a static, because the callers hold a reference that must outlive each
// ChatSoundEffects. No module has this name, so the result carries a reason instead of ports.
const MultimediaModule::Loaded& missingModule()
{
    static const MultimediaModule::Loaded loaded = MultimediaModule::load("libqelt-multimedia-missing.so");
    return loaded;
}

// The program's module, loaded at once on the test's thread.
const MultimediaModule::Loaded& sharedAtOnce() { return MultimediaModule::module().shared(); }

TEST(ChatSoundEffects, EachSoundIsAPlayableWaveResourceKeptAfterItsFirstPlay)
{
    ChatSoundEffects effects(nullptr, sharedAtOnce);
    for (ChatSound sound : allCases<ChatSound>) {
        SCOPED_TRACE(rawValue(sound).toStdString());
        // The leading colon makes QFile read the URL's path from the resources built into the
        // program.
        QFile file(QLatin1Char(':') + ChatSoundEffects::source(sound).path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A RIFF header takes 12 bytes, a chunk header 8 and a plain format chunk 16, together 36.
        // The format tag therefore starts at 12 + 8 = 20.
        const QByteArray head = file.read(36);
        ASSERT_EQ(head.size(), 36);
        EXPECT_EQ(head.left(4), "RIFF");
        EXPECT_EQ(head.mid(8, 4), "WAVE");
        // The length is given because the second byte is zero, where a plain C string would end.
        // The tag is little-endian, so 01 00 reads as 1.
        EXPECT_EQ(head.mid(20, 2), QByteArray("\x01\x00", 2)) << "plain PCM, which QSoundEffect reads";

        // Asking whether a sound is loaded must not load it: the answer stays null until the first
        // play.
        EXPECT_EQ(effects.loaded(sound), nullptr);
        effects.play(sound);
        SoundEffectPort* kept = effects.loaded(sound);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->source(), ChatSoundEffects::source(sound));
        effects.play(sound);
        EXPECT_EQ(effects.loaded(sound), kept) << "loaded once and reused";
    }
    EXPECT_NE(ChatSoundEffects::source(ChatSound::sent), ChatSoundEffects::source(ChatSound::received));
}

TEST(ChatSoundEffects, EachAudibleMessageSoundIsAWaveResourceOfItsOwn)
{
    ChatSoundEffects effects(nullptr, sharedAtOnce);
    std::set<QString> seen;
    for (MessageSoundChoice choice : allCases<MessageSoundChoice>) {
        SCOPED_TRACE(rawValue(choice).toStdString());
        const QUrl url = ChatSoundEffects::source(choice);
        // Silence has no file, so the choice ends here, before the resource checks. Playing it
        // must still be accepted.
        if (choice == MessageSoundChoice::silent) {
            EXPECT_TRUE(url.isEmpty());
            effects.play(choice);
            continue;
        }
        QFile file(QLatin1Char(':') + url.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(36);
        ASSERT_EQ(head.size(), 36);
        EXPECT_EQ(head.left(4), "RIFF");
        EXPECT_EQ(head.mid(20, 2), QByteArray("\x01\x00", 2));
        effects.play(choice);
        ASSERT_NE(effects.loaded(url), nullptr);
        // The system choice is left out of the comparison, so it may share its path with another
        // choice; a repeat among the others fails the insert.
        if (choice != MessageSoundChoice::system) {
            EXPECT_TRUE(seen.insert(url.path()).second) << "a sound of its own";
        }
    }
    EXPECT_EQ(ChatSoundEffects::source(MessageSoundChoice::vamoReceived), ChatSoundEffects::source(ChatSound::received));
}

// The first sounds load the module on a worker: each asked for meanwhile plays once it is there.
TEST(ChatSoundEffects, SoundsAskedForWhileTheModuleLoadsPlayOnceItIsThere)
{
    ChatSoundEffects effects;
    effects.play(ChatSound::sent);
    effects.play(MessageSoundChoice::vamoBell);
    // The wait runs the event loop, so the worker's result can reach the main thread and the two
    // waiting sounds can be made.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return effects.loaded(ChatSound::sent) && effects.loaded(ChatSoundEffects::source(MessageSoundChoice::vamoBell));
    }, 10'000)) << effects.error().toStdString();
    EXPECT_TRUE(effects.error().isEmpty());
}

// Sounds asked while the module loads on its worker play once it is there, each once and in
// the order asked; a failed load leaves each of them silent with the module's reason.
TEST(ChatSoundEffects, SoundsAskedDuringTheLoadPlayInTheOrderAskedOnceItEnds)
{
    for (const bool ports : {true, false}) {
        SCOPED_TRACE(ports ? "a module" : "none");
        // With false the held module ends its load without ports, which takes the same path as a
        // module that is not found.
        test::HeldMultimediaModule module(ports);
        ChatSoundEffects effects(nullptr, module.loader());
        effects.play(ChatSound::sent);
        effects.play(MessageSoundChoice::vamoBell);
        effects.play(ChatSound::sent);
        EXPECT_EQ(effects.loaded(ChatSound::sent), nullptr) << "nothing before the module is there";
        // Until this call the load is held, so the three plays above are certain to come before
        // its end. Settling then lets the result arrive before anything is compared.
        module.release();
        ASSERT_TRUE(module.settle());
        const QString sent = QStringLiteral("play ") + ChatSoundEffects::source(ChatSound::sent).fileName();
        const QString bell =
            QStringLiteral("play ") + ChatSoundEffects::source(MessageSoundChoice::vamoBell).fileName();
        if (ports) {
            // The second request for the sent sound is neither merged with the first nor moved
            // next to it: three plays give three entries.
            EXPECT_EQ(module.told, QStringList({sent, bell, sent}));
            EXPECT_TRUE(effects.error().isEmpty());
        } else {
            EXPECT_TRUE(module.told.isEmpty());
            EXPECT_EQ(effects.error(),
                      QStringLiteral("не найден модуль мультимедиа libqelt-multimedia.so, переустановите приложение"));
        }
        // Holds for both outcomes: a failed load must not be tried again on the main thread
        // either.
        EXPECT_EQ(module.loadsOnMainThread(), 0);
    }
}

TEST(ChatSoundEffects, WithoutTheModuleEverySoundIsSilentAndTheReasonKept)
{
    // This loader answers at once with a failure, so no waiting is needed. The repeated play must
    // leave the reason as it was, naming the file that was asked for.
    ChatSoundEffects effects(nullptr, missingModule);
    effects.play(ChatSound::received);
    effects.play(MessageSoundChoice::vamoDrops);
    effects.play(ChatSound::received);
    EXPECT_EQ(effects.loaded(ChatSound::received), nullptr);
    EXPECT_EQ(effects.error(),
              QStringLiteral("не найден модуль мультимедиа libqelt-multimedia-missing.so, переустановите приложение"));
}

} // namespace
} // namespace qelt
