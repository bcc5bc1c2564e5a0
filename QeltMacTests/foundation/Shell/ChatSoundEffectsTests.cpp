// The chat sounds the application ships and plays.

#include "Shell/ChatSoundEffects.h"
#include "Shell/ProgramModule.h"

#include "HeldMultimediaModule.h"

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace qelt {
namespace {

const MultimediaModule::Loaded& missingModule()
{
    static const MultimediaModule::Loaded loaded = MultimediaModule::load("libqelt-multimedia-missing.so");
    return loaded;
}

// The program's module, loaded at once on the test's thread.
const MultimediaModule::Loaded& sharedAtOnce() { return MultimediaModule::module().shared(); }

// Sounds over a module whose loads of the chosen addresses fail as Qt Multimedia's do: the
// failure is told once the load has run, and a later sound on an address that already
// failed stays loading, never told anything.
class FailingLoads final : public MultimediaPorts {
public:
    class Sound final : public SoundEffectPort {
    public:
        explicit Sound(FailingLoads& module) : m_module(module) {}
        void setSource(const QUrl& source) override
        {
            m_source = source;
            m_status = Status::loading;
            m_module.sources << source.toString();
            if (!m_module.failing.count(source.path()))
                return setStatus(Status::ready);
            if (!m_module.failed.insert(source).second)
                return;
            QTimer::singleShot(0, &m_timers, [this] { setStatus(Status::error); });
        }
        QUrl source() const override { return m_source; }
        void setLoopCount(int) override {}
        void setOutput(const std::optional<QString>&) override {}
        void play() override
        {
            if (m_status == Status::ready)
                m_module.played << m_source.fileName();
        }
        void stop() override {}
        bool isPlaying() const override { return false; }
        Status status() const override { return m_status; }

    private:
        void setStatus(Status status)
        {
            m_status = status;
            if (statusChanged)
                statusChanged();
        }
        FailingLoads& m_module;
        QUrl m_source;
        Status m_status = Status::none;
        QObject m_timers;
    };

    // The paths whose loads fail.
    std::set<QString> failing;
    // Every address a sound was given, and the sounds played.
    QStringList sources;
    QStringList played;

    MultimediaModule::Loader loader()
    {
        m_loaded.ports = this;
        return [this]() -> const MultimediaModule::Loaded& { return m_loaded; };
    }
    void loadBackend() override {}
    bool hasAudioInput() override { return false; }
    std::unique_ptr<SoundEffectPort> newSoundEffect() override { return std::make_unique<Sound>(*this); }
    std::unique_ptr<AudioCapturePort> newAudioCapture() override { return nullptr; }
    std::unique_ptr<AudioPlaybackPort> newAudioPlayback() override { return nullptr; }
    std::unique_ptr<MediaPlayerPort> newMediaPlayer() override { return nullptr; }
    std::unique_ptr<CameraPort> newCamera() override { return nullptr; }

private:
    std::set<QUrl> failed;
    MultimediaModule::Loaded m_loaded;
};

// A sound whose load fails is silent alone: every next play tries it again, each time on an
// address the module has not failed yet, so none is left loading; the other sounds play as ever.
TEST(ChatSoundEffects, ASoundThatFailsToLoadIsTriedAgainAtEveryPlayNeverLeftLoading)
{
    FailingLoads module;
    const QUrl sent = ChatSoundEffects::source(ChatSound::sent);
    module.failing.insert(sent.path());
    ChatSoundEffects effects(nullptr, module.loader());
    constexpr int attempts = 4;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        SCOPED_TRACE(attempt);
        effects.play(ChatSound::sent);
        ASSERT_NE(effects.loaded(ChatSound::sent), nullptr) << "loading";
        EXPECT_TRUE(QTest::qWaitFor([&] { return effects.loaded(ChatSound::sent) == nullptr; }, 2000))
            << "the load never ended";
    }
    ASSERT_EQ(module.sources.size(), attempts) << module.sources.join(u' ').toStdString();
    EXPECT_EQ(module.sources[0], sent.toString());
    EXPECT_EQ(QSet<QString>(module.sources.begin(), module.sources.end()).size(), attempts);
    EXPECT_TRUE(module.played.isEmpty());

    // Once it loads, it plays.
    module.failing.clear();
    effects.play(ChatSound::sent);
    EXPECT_EQ(module.played, QStringList{sent.fileName()});

    effects.play(ChatSound::received);
    ASSERT_NE(effects.loaded(ChatSound::received), nullptr);
    EXPECT_EQ(module.played, (QStringList{sent.fileName(), ChatSoundEffects::source(ChatSound::received).fileName()}));
}

// The retry's address is another to the module, whose failed loads are kept by address, and
// still reads the same resource.
TEST(ChatSoundEffects, TheRetrysAddressLoadsTheSameSoundThroughTheModule)
{
    const MultimediaModule::Loaded& module = sharedAtOnce();
    ASSERT_TRUE(module.ports) << module.error.toStdString();
    for (ChatSound sound : allCases<ChatSound>) {
        SCOPED_TRACE(rawValue(sound).toStdString());
        const QUrl again = ChatSoundEffects::attempt(ChatSoundEffects::source(sound), 1);
        EXPECT_NE(again, ChatSoundEffects::source(sound));
        const std::unique_ptr<SoundEffectPort> effect = module.ports->newSoundEffect();
        effect->setSource(again);
        EXPECT_TRUE(QTest::qWaitFor([&] { return effect->status() != SoundEffectPort::Status::loading; }, 5000));
        EXPECT_EQ(effect->status(), SoundEffectPort::Status::ready);
    }
}

TEST(ChatSoundEffects, EachSoundIsAPlayableWaveResourceKeptAfterItsFirstPlay)
{
    ChatSoundEffects effects(nullptr, sharedAtOnce);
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
        SoundEffectPort* kept = effects.loaded(sound);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->source(), ChatSoundEffects::source(sound));
        effects.play(sound);
        EXPECT_EQ(effects.loaded(sound), kept) << "loaded once and reused";
    }
    EXPECT_NE(ChatSoundEffects::source(ChatSound::sent), ChatSoundEffects::source(ChatSound::received));
    // Qt's sample cache ends at exit holding its lock while it waits for its loading thread,
    // which takes that lock when a sample is done: a sample still loading then hangs the exit.
    (void)QTest::qWaitFor([&] {
        for (ChatSound sound : allCases<ChatSound>)
            if (SoundEffectPort* kept = effects.loaded(sound); kept && kept->status() == SoundEffectPort::Status::loading)
                return false;
        return true;
    }, 5000);
}

TEST(ChatSoundEffects, EachAudibleMessageSoundIsAWaveResourceOfItsOwn)
{
    ChatSoundEffects effects(nullptr, sharedAtOnce);
    std::set<QString> seen;
    for (MessageSoundChoice choice : allCases<MessageSoundChoice>) {
        SCOPED_TRACE(rawValue(choice).toStdString());
        const QUrl url = ChatSoundEffects::source(choice);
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
        test::HeldMultimediaModule module(ports);
        ChatSoundEffects effects(nullptr, module.loader());
        effects.play(ChatSound::sent);
        effects.play(MessageSoundChoice::vamoBell);
        effects.play(ChatSound::sent);
        EXPECT_EQ(effects.loaded(ChatSound::sent), nullptr) << "nothing before the module is there";
        module.release();
        ASSERT_TRUE(module.settle());
        const QString sent = QStringLiteral("play ") + ChatSoundEffects::source(ChatSound::sent).fileName();
        const QString bell =
            QStringLiteral("play ") + ChatSoundEffects::source(MessageSoundChoice::vamoBell).fileName();
        if (ports) {
            EXPECT_EQ(module.told, QStringList({sent, bell, sent}));
            EXPECT_TRUE(effects.error().isEmpty());
        } else {
            EXPECT_TRUE(module.told.isEmpty());
            EXPECT_EQ(effects.error(),
                      QStringLiteral("не найден модуль мультимедиа libqelt-multimedia.so, переустановите приложение"));
        }
        EXPECT_EQ(module.loadsOnMainThread(), 0);
    }
}

TEST(ChatSoundEffects, WithoutTheModuleEverySoundIsSilentAndTheReasonKept)
{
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
