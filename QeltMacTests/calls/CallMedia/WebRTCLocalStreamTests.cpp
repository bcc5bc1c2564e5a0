/*
 * Exercises the local side of a call: how a camera format and frame rate are picked, how H.264
 * levels are raised, and when a local stream holds or releases its camera. The stream tests share
 * one pattern: a Harness is given a list of cameras, its media makes the stream, and the harness's
 * camera counters are compared with what the stream says of itself. A release ends later than the
 * call that asks for it, so the tests await the stop before they read the counters.
 */
#include "CallMediaHarness.h"

#include "CallWebRTC/VideoTrackView.h"
#include "CallWebRTC/WebRTCError.h"
#include "CallWebRTC/WebRTCLocalStream.h"
#include "CallWebRTC/WebRTCVideoTrack.h"

#include "api/video_codecs/sdp_video_format.h"

#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace qelt;
using namespace qelt::test;

namespace {

// ADD_FAILURE marks the test failed but does not leave the function, so the value returned after
// it only fills the return type. A test that expected closed would therefore still fail when
// nothing was thrown. An exception of another type passes through to the test.
WebRTCError::Case failureOf(QCoro::Task<void> task)
{
    try {
        runTask(std::move(task));
    } catch (const WebRTCError& error) {
        return error.which();
    }
    ADD_FAILURE() << "no media error";
    return WebRTCError::Case::closed;
}

// Drops the stream so that the task has the void type failureOf takes. The media is taken by
// value: the coroutine keeps its own share of it while suspended.
QCoro::Task<void> makeVideo(std::shared_ptr<WebRTCMedia> media)
{
    co_await media->makeLocalStream(true);
}

// Counts the frames a track hands it, on whichever thread delivers them.
struct CountingSink final : rtc::VideoSinkInterface<webrtc::VideoFrame> {
    void OnFrame(const webrtc::VideoFrame&) override { ++frames; }
    // Atomic because the delivering thread writes it while the test thread reads it.
    std::atomic<int> frames{0};
};

} // namespace

TEST(CallCameraRules, TheFormatNearest720pWinsAndTiesGoToThePreferredPixelFormat)
{
    const int yuy2 = 1, i420 = 2;
    struct Row {
        const char* what;
        std::vector<CallCameraFormat> formats;
        int preferred;
        // Index into formats; nullopt means that a null pointer is expected.
        std::optional<size_t> expected;
    };
    // In the fourth row the target adds up to 1280 + 720 = 2000, the first format to 560 and the
    // second to 1792, so the second is nearer although neither is 720p.
    const Row rows[] = {
        {"720p among others", {{640, 480, {30}, yuy2}, {1280, 720, {30}, yuy2}, {1920, 1080, {30}, yuy2}}, i420, 1},
        {"equal sizes: the preferred format", {{1280, 720, {30}, yuy2}, {1280, 720, {30}, i420}}, i420, 1},
        {"equal sizes, none preferred: the first", {{1280, 720, {30}, yuy2}, {1280, 720, {30}, yuy2}}, i420, 0},
        {"nearest by width plus height", {{320, 240, {}, yuy2}, {1024, 768, {}, yuy2}}, i420, 1},
        {"nothing offered", {}, i420, std::nullopt},
    };
    for (const Row& row : rows) {
        const CallCameraFormat* chosen = chooseCameraFormat(row.formats, row.preferred);
        if (!row.expected) {
            EXPECT_EQ(chosen, nullptr) << row.what;
            continue;
        }
        // Addresses are compared, not values: the two formats of the third row are equal, and only
        // the address tells that the first was taken. The result must thus point into the list
        // passed in, and is good only as long as that list.
        EXPECT_EQ(chosen, &row.formats[*row.expected]) << row.what;
    }
}

TEST(CallCameraRules, FrameRatesStayWithinOneAndThirty)
{
    struct Row {
        std::vector<double> ranges;
        int expected;
    };
    // 60 is cut to 30 and 0.5 lifted to 1; no ranges at all means 30. Of 15 and 24.9 the higher
    // counts, and its fraction is dropped, not rounded: 24. A camera that manages only 5 keeps 5.
    const Row rows[] = {{{60}, 30}, {{0.5}, 1}, {{}, 30}, {{15, 24.9}, 24}, {{5}, 5}};
    for (const Row& row : rows)
        EXPECT_EQ(cameraFrameRate({640, 480, row.ranges, 0}), row.expected) << row.ranges.size();
}

TEST(WebRTCEngineCodecs, H264IsOfferedUpToLevelFiveOne)
{
    const auto h264 = [](const char* id) {
        return webrtc::SdpVideoFormat("H264", {{"profile-level-id", id}, {"packetization-mode", "1"}});
    };
    // The last two hex digits of the id are the level times ten: 1f is 31, level 3.1, and 33 is
    // 51, level 5.1. The checks below go by position, so the order here must match them.
    const std::vector<webrtc::SdpVideoFormat> given{
        webrtc::SdpVideoFormat("VP8"), h264("42e01f"), h264("640c34"), h264("42f00b"),
        webrtc::SdpVideoFormat("H264", {{"packetization-mode", "1"}}), h264("zz"), h264("4d0032")};
    const auto raised = raiseH264ProfileLevel(given);
    ASSERT_EQ(raised.size(), given.size());
    EXPECT_EQ(raised[0], given[0]);                                        // not H.264
    EXPECT_EQ(raised[1].parameters.at("profile-level-id"), "42e033");     // 3.1 → 5.1
    EXPECT_EQ(raised[1].parameters.at("packetization-mode"), "1");        // the rest kept
    EXPECT_EQ(raised[2], given[2]);                                        // 5.2 stays
    // Level 1b is written as 0b with a constraint bit set in the middle byte. Raising it has to
    // clear that bit as well, hence f0 becomes e0.
    EXPECT_EQ(raised[3].parameters.at("profile-level-id"), "42e033");     // 1b raised
    EXPECT_EQ(raised[4], given[4]);                                        // no level given
    EXPECT_EQ(raised[5], given[5]);                                        // unparsable
    EXPECT_EQ(raised[6].parameters.at("profile-level-id"), "4d0033");     // 5.0 raised
}

// A video call on a machine without a camera starts: with the camera off, the camera's
// start telling that there is none (not a refused permission).
TEST(WebRTCMediaAccess, NothingIsRefusedAndAMissingCameraIsNoRefusal)
{
    for (const bool camera : {true, false}) {
        SCOPED_TRACE(camera);
        Harness harness(camera ? std::vector<CallCameraDevice>{{"cam-1", "Камера 1"}} : std::vector<CallCameraDevice>{});
        EXPECT_TRUE(runTask(harness.media->requestMediaAccess(false)));
        EXPECT_TRUE(runTask(harness.media->requestMediaAccess(true)));
        EXPECT_EQ(runTask(harness.media->requestCameraAccess()), CallCameraAccess::granted);
        // Only this reading tells the two machines apart; the requests above say yes on both.
        EXPECT_EQ(harness.media->cameraAccess(),
                  camera ? CallCameraAccess::granted : CallCameraAccess::blocked);
        // Nothing to compare: the call just has to return.
        harness.media->openAccessSettings();
    }
}

// The engine starts a camera, and retries a blocked one, only when both say yes.
TEST(WebRTCMediaAccess, CaptureNowNeedsTheApplicationInFrontAndAConnectedCamera)
{
    for (const auto& [active, cameras, camera] :
         {std::tuple{true, true, true}, std::tuple{false, true, true}, std::tuple{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << active << cameras);
        Harness harness(cameras ? std::vector<CallCameraDevice>{{"cam-1", "Камера 1"}} : std::vector<CallCameraDevice>{});
        // The init capture copies the flag, so the stored function does not refer to the loop's
        // binding.
        harness.media->applicationActive = [active = active] { return active; };
        const CallForegroundMediaPort070& port = *harness.media;
        EXPECT_EQ(port.isApplicationActive070(), active);
        // The second case has the application in the background and the camera still available:
        // the two answers do not depend on each other.
        EXPECT_EQ(port.isCameraAvailable070(), camera);
    }
}

TEST(WebRTCMediaStreams, VideoWithoutACameraFailsAndLeavesTheCurrentStream)
{
    Harness harness(std::vector<CallCameraDevice>{});
    const auto first = runTask(harness.media->makeLocalStream(false));
    EXPECT_EQ(harness.media->current().get(), first.get());
    EXPECT_EQ(failureOf(makeVideo(harness.media)), WebRTCError::Case::noCamera);
    // A failed request must not replace or empty the current stream, or a call would lose its
    // microphone by trying to turn video on.
    EXPECT_EQ(harness.media->current().get(), first.get());
    EXPECT_TRUE(first->hasAudio());
    EXPECT_FALSE(first->hasVideo());
}

TEST(WebRTCMediaStreams, VideoOffReleasesTheCameraAndOnTakesItBackAfterTheStop)
{
    Harness harness;
    // The cast is unchecked; it holds because this media makes its streams of that class.
    auto stream = std::static_pointer_cast<WebRTCLocalStream>(runTask(harness.media->makeLocalStream(true)));
    ASSERT_TRUE(stream->cameraRunning());
    EXPECT_EQ(harness.camera->running, 1);
    stream->setVideoEnabled(false);
    EXPECT_FALSE(stream->cameraRunning());
    // cameraRunning() turns false at once, while the device is let go later. Without this wait the
    // counter below could still read 1.
    runTask(stream->waitForStop());
    EXPECT_EQ(harness.camera->running, 0);
    EXPECT_TRUE(stream->hasVideo()); // the track stays while video is off

    stream->setVideoEnabled(true);
    // setVideoEnabled returns nothing to await, so the restart is polled for, up to 3 seconds.
    EXPECT_TRUE(spinUntil([&] { return stream->cameraRunning(); }, 3000));
    EXPECT_EQ(harness.camera->running, 1);
    // Counts starts over the whole test: one by makeLocalStream, one by turning video on again.
    EXPECT_EQ(harness.camera->started, 2);
}

TEST(WebRTCMediaStreams, SwitchingGoesToTheNextCameraOnlyWhenThereIsOne)
{
    Harness one;
    auto single = std::static_pointer_cast<WebRTCLocalStream>(runTask(one.media->makeLocalStream(true)));
    single->switchCamera();
    EXPECT_TRUE(single->cameraRunning());
    // Still the first start: with a single camera the switch does not even restart it.
    EXPECT_EQ(one.camera->started, 1);

    Harness two({{"cam-1", "Первая"}, {"cam-2", "Вторая"}});
    auto stream = std::static_pointer_cast<WebRTCLocalStream>(runTask(two.media->makeLocalStream(true)));
    std::string chosen;
    stream->onCameraChosen = [&](const std::string& id) { chosen = id; };
    ASSERT_EQ(stream->cameraId(), std::optional<std::string>("cam-1"));
    stream->switchCamera();
    // Read without waiting, so the choice has to be told inside switchCamera, before the new
    // camera runs.
    EXPECT_EQ(chosen, "cam-2");
    ASSERT_TRUE(spinUntil([&] { return stream->cameraRunning(); }, 3000));
    EXPECT_EQ(stream->cameraId(), std::optional<std::string>("cam-2"));
    EXPECT_EQ(two.camera->running, 1); // never two at once

    // With video off, nothing to switch.
    stream->setVideoEnabled(false);
    stream->switchCamera();
    runTask(stream->waitForStop());
    EXPECT_EQ(two.camera->running, 0);
}

TEST(WebRTCMediaStreams, TheChosenCameraIsUsedAndAnUnknownOneMeansTheFirst)
{
    Harness harness({{"cam-1", "Первая"}, {"cam-2", "Вторая"}});
    std::optional<std::string> choice = "cam-2";
    harness.media->cameraChoice = [&] { return choice; };
    auto stream = std::static_pointer_cast<WebRTCLocalStream>(runTask(harness.media->makeLocalStream(true)));
    EXPECT_EQ(stream->cameraId(), std::optional<std::string>("cam-2"));
    // The lambda reads choice by reference, so the new value is there for the next asking;
    // applyCameraChoice is what makes the stream act on it.
    choice = "gone";
    stream->applyCameraChoice();
    ASSERT_TRUE(spinUntil([&] { return stream->cameraRunning(); }, 3000));
    EXPECT_EQ(stream->cameraId(), std::optional<std::string>("cam-1"));
}

TEST(WebRTCMediaStreams, AStoppedStreamStartsNothingAgain)
{
    Harness harness;
    auto stream = runTask(harness.media->makeLocalStream(true));
    stream->stop();
    EXPECT_FALSE(stream->hasAudio());
    // Unlike turning video off, which keeps the track, a stop gives up both tracks for good.
    EXPECT_FALSE(stream->hasVideo());
    EXPECT_EQ(failureOf(stream->startVideo()), WebRTCError::Case::noCamera);
    runTask(stream->waitForStop());
    EXPECT_EQ(harness.camera->running, 0);
}

TEST(WebRTCMediaStreams, SuspendingHoldsTheCameraOffUntilResumed)
{
    Harness harness;
    auto stream = std::static_pointer_cast<WebRTCLocalStream>(runTask(harness.media->makeLocalStream(true)));
    runTask(stream->setCaptureSuspended(true));
    EXPECT_EQ(harness.camera->running, 0);
    // The camera is there, but a suspended stream answers as if there were none.
    EXPECT_EQ(failureOf(stream->startVideo()), WebRTCError::Case::noCamera);
    runTask(stream->setCaptureSuspended(false));
    EXPECT_TRUE(stream->cameraRunning());
    EXPECT_EQ(harness.camera->running, 1);
    // A second resume starts no second camera.
    runTask(stream->setCaptureSuspended(false));
    EXPECT_EQ(harness.camera->running, 1);
}

// The camera's frames never wait for the main thread: the capturer hands them to the stream's
// source on its own thread, and the preview scales them there and is only told. A main thread
// held for longer than a video sink's handover may take (300 ms) just after the preview's first
// picture stops neither the stream's frames nor the preview.
TEST(WebRTCMediaStreams, CameraFramesReachTheStreamWhileTheMainThreadIsHeld)
{
    Harness harness;
    auto stream = std::static_pointer_cast<WebRTCLocalStream>(runTask(harness.media->makeLocalStream(true)));
    ASSERT_TRUE(stream->cameraRunning());
    const auto track = stream->videoTrack();
    CountingSink sink;
    // BlockingCall returns only when the signaling thread is done, which makes capturing locals by
    // reference sound here.
    harness.engine->signaling().BlockingCall([&] { track->AddOrUpdateSink(&sink, rtc::VideoSinkWants()); });
    VideoTrackView preview(harness.engine->signaling());
    preview.resize(320, 240);
    preview.setTrack(stream->localVideo());
    ASSERT_TRUE(spinUntil([&] { return preview.frameReports() > 0; }, 5000));
    preview.grab();

    const int before = sink.frames;
    // A plain sleep runs no event loop, so nothing queued for the main thread is handled
    // meanwhile.
    QThread::msleep(500);
    // Half a second at 30 a second is about 15 frames; asking for 8 leaves room for a busy
    // machine.
    EXPECT_GE(sink.frames - before, 8) << "30 frames a second, for half a second";
    const int reports = preview.frameReports();
    EXPECT_TRUE(spinUntil([&] { return preview.frameReports() > reports + 5; }, 3000));
    EXPECT_EQ(harness.camera->running, 1);
    const QImage shot = preview.grab().toImage();
    // The picture is dark on the left and bright on the right; at a width of 320, x 80 and 240 are
    // the middles of the halves.
    EXPECT_LT(qGray(shot.pixel(80, 120)), 70);
    EXPECT_GT(qGray(shot.pixel(240, 120)), 170);

    preview.setTrack(nullptr);
    // The track holds a bare pointer to the sink, so it is taken off before the local goes out of
    // scope.
    harness.engine->signaling().BlockingCall([&] { track->RemoveSink(&sink); });
    stream->stop();
    runTask(stream->waitForStop());
}
