// The multimedia module as the program loads it: the real one beside the program makes
// every port, a missing one is refused with a Russian reason, and a wait for the module on
// a worker answers on the main thread, never after its context has gone.

#include "Shell/MultimediaModule.h"
#include "Shell/ProgramModule.h"

#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qelt;

TEST(MultimediaModule, AMissingModuleIsRefusedWithTheReason)
{
    const MultimediaModule::Loaded loaded = MultimediaModule::load("libqelt-multimedia-missing.so");
    EXPECT_EQ(loaded.ports, nullptr);
    EXPECT_EQ(loaded.error,
              QStringLiteral("не найден модуль мультимедиа libqelt-multimedia-missing.so, переустановите приложение"));
}

namespace {

bool mapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

TEST(MultimediaModule, TheProgramsModuleMakesEveryPortAndIsWaitedForOnTheMainThread)
{
    // Run alone (as the suite runs each test), nothing has loaded it yet.
    const bool loadedBefore = MultimediaModule::module().done();
    if (!loadedBefore) {
        EXPECT_FALSE(mapped("libQt6Multimedia")) << "this program links none of Qt Multimedia";
        EXPECT_FALSE(mapped("libpulse"));
    }
    QObject gone;
    bool reachedGone = false;
    {
        auto* context = new QObject;
        MultimediaModule::module().whenLoaded(context, [&](const MultimediaModule::Loaded&) { reachedGone = true; });
        delete context;
    }
    const MultimediaModule::Loaded* answered = nullptr;
    QThread* answeredOn = nullptr;
    MultimediaModule::module().whenLoaded(&gone, [&](const MultimediaModule::Loaded& loaded) {
        answered = &loaded;
        answeredOn = QThread::currentThread();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered != nullptr; }, 10'000));
    EXPECT_EQ(answeredOn, QThread::currentThread());
    if (!loadedBefore) {
        EXPECT_FALSE(reachedGone) << "a context gone before the module came hears nothing";
    }
    ASSERT_NE(answered->ports, nullptr) << answered->error.toStdString();
    EXPECT_EQ(answered, &MultimediaModule::module().shared());
    EXPECT_TRUE(MultimediaModule::module().done());

    // Qt Multimedia came with the module.
    EXPECT_TRUE(mapped("libQt6Multimedia"));

    MultimediaPorts& ports = *answered->ports;
    for (const bool made : {ports.newSoundEffect() != nullptr, ports.newAudioCapture() != nullptr,
                            ports.newAudioPlayback() != nullptr, ports.newMediaPlayer() != nullptr,
                            ports.newCamera() != nullptr})
        EXPECT_TRUE(made);
    const std::unique_ptr<SoundEffectPort> sound = ports.newSoundEffect();
    int changes = 0;
    sound->statusChanged = [&] { ++changes; };
    sound->setSource(QUrl(QStringLiteral("file:///nonexistent/qelt-sound.wav")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sound->status() == SoundEffectPort::Status::error; }, 5000));
    EXPECT_GT(changes, 0);
    EXPECT_FALSE(sound->isPlaying());
}
