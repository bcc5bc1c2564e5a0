// The call media module as the program loads it, in a test program that links no WebRTC
// (as the program does not): the real module beside the program gives a media that makes a
// peer connection and an offer; a missing module and one of another version are refused
// with a Russian reason, and a call over a missing module ends with that reason, no crash.

#include "CallMedia/CallMediaModule.h"

#include "CallEngine/CallEngineRig.h"
#include "CallPorts/CallTexts.h"
#include "Harness/TestTask.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace qelt;

namespace {

const QString missingReason =
    QStringLiteral("не найден модуль звонков libqelt-callmedia-missing.so, переустановите приложение");

} // namespace

TEST(CallMediaModule, LoadingTellsWhyAModuleIsRefused)
{
    struct Row {
        const char* file;
        QString error;
    };
    const std::vector<Row> rows{
        {"libqelt-callmedia-missing.so", missingReason},
        {"libqelt-callmedia-other-version.so",
         QStringLiteral("модуль звонков libqelt-callmedia-other-version.so другой версии (999, нужна 1), "
                        "переустановите приложение")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const CallMediaModule::Loaded loaded = CallMediaModule::load(row.file);
        EXPECT_EQ(loaded.entry, nullptr);
        EXPECT_EQ(loaded.error, row.error);
    }
}

TEST(CallMediaModule, TheProgramsModuleGivesAMediaThatMakesAnOffer)
{
    // The test program itself has none of the library: it all comes with the module.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN6webrtc13TaskQueueBase7CurrentEv"), nullptr);
    const CallMediaModule::Loaded& loaded = CallMediaModule::shared();
    ASSERT_NE(loaded.entry, nullptr) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.error.isEmpty());

    const std::shared_ptr<CallDesktopMedia> media = CallMediaModule::mediaAtFirstUse();
    int taken = 0;
    media->engineTaken = [&] { ++taken; };
    const std::shared_ptr<CallPeerConnection> peer = media->makePeerConnection({});
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(taken, 1) << "the first connection makes the engine";
    EXPECT_NE(dynamic_cast<CallDesktopPeer*>(peer.get()), nullptr) << "its peers are the program's kind";
    const CallSessionDescription offer = test::runTask(peer->createOffer());
    EXPECT_TRUE(offer.sdp.contains(QStringLiteral("m=audio"))) << offer.sdp.toStdString();
    EXPECT_NE(media->videoViews(), nullptr);
    peer->close();
}

// A call's first need is its stream: the module loads on a worker, awaited, and its
// media starts the microphone (silence where no sound server runs).
TEST(CallMediaModule, ACallsFirstStreamLoadsTheModuleOnAWorker)
{
    const std::shared_ptr<CallDesktopMedia> media = CallMediaModule::mediaAtFirstUse();
    int taken = 0;
    media->engineTaken = [&] { ++taken; };
    const std::shared_ptr<CallLocalStream> stream = test::runTask(media->makeLocalStream(false));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->hasAudio());
    EXPECT_FALSE(stream->hasVideo());
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(media->current().get(), dynamic_cast<CallDesktopStream*>(stream.get()));
    ASSERT_NE(media->devices(), nullptr);
    for (const CallMediaDevice& input : media->devices()->audioInputs())
        EXPECT_FALSE(input.id.empty());
    stream->stop();
    test::runTask(stream->waitForStop());
}

TEST(CallMediaModule, ACallOverAMissingModuleEndsWithTheReasonAndNothingElse)
{
    const auto missing = [] () -> const CallMediaModule::Loaded& {
        static const CallMediaModule::Loaded loaded = CallMediaModule::load("libqelt-callmedia-missing.so");
        return loaded;
    };
    const std::shared_ptr<CallDesktopMedia> media = CallMediaModule::mediaAtFirstUse(missing);
    test::EngineRig rig(QStringLiteral("u1"));
    CallEngine::Ports ports = rig.ports();
    ports.media = media;
    const std::shared_ptr<CallEngine> engine = CallEngine::create(ports);

    engine->join(QStringLiteral("room-1"), true, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, false,
                 QStringLiteral("u2"));
    ASSERT_TRUE(test::waitUntil([&] { return engine->lastError().has_value(); }));
    EXPECT_EQ(*engine->lastError(), CallTexts::deviceFailed(missingReason));
    EXPECT_FALSE(engine->active());
    EXPECT_TRUE(test::waitUntil([&] { return engine->inFlight() == 0; }));
    // The rest of the media reads as none: no devices to list, placeholders for video.
    EXPECT_EQ(media->devices(), nullptr);
    EXPECT_EQ(media->videoViews(), nullptr);
    EXPECT_EQ(media->cameraAccess(), CallCameraAccess::blocked);
    EXPECT_EQ(media->current(), nullptr);
}
