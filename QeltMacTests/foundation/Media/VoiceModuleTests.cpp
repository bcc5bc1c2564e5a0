// The voice message's microphone and output over the multimedia module: without it a
// recording does not start and says why, and a playback fails instead of hanging.

#include "Media/VoiceAudioInput.h"
#include "Media/VoiceOutput.h"
#include "Media/VoiceRecorder.h"

#include "Harness/TempHome.h"
#include "Harness/TestTask.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

const MultimediaModule::Loaded& missingModule()
{
    static const MultimediaModule::Loaded loaded = MultimediaModule::load("libqelt-multimedia-missing.so");
    return loaded;
}

const QString missingReason =
    QStringLiteral("не найден модуль мультимедиа libqelt-multimedia-missing.so, переустановите приложение");

} // namespace

TEST(VoiceModule, WithoutTheModuleARecordingFailsToStartAndSaysWhy)
{
    TempHome home;
    VoiceRecorder recorder(std::make_unique<SystemVoiceAudioInput>(nullptr, missingModule));
    EXPECT_EQ(runTask(recorder.start(home.path() + QStringLiteral("/outbox"))), VoiceRecorder::StartResult::failed);
    EXPECT_EQ(recorder.inputFailure(), missingReason);
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
}

TEST(VoiceModule, WithoutTheModuleAPlaybackFails)
{
    SinkVoiceOutput output(nullptr, missingModule);
    QSignalSpy failed(&output, &VoiceOutput::failed);
    QSignalSpy started(&output, &VoiceOutput::started);
    output.play(std::make_shared<const std::vector<float>>(4800, 0.25f), 48'000, 0, 1.0);
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(started.size(), 0);
    // Its controls after the failure change nothing.
    output.pause();
    output.seek(10);
    output.stop();
    EXPECT_EQ(failed.size(), 1);
}
