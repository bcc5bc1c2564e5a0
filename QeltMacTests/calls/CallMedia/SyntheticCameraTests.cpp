#include "CallMediaHarness.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

struct FrameCounter final : rtc::VideoSinkInterface<webrtc::VideoFrame> {
    void OnFrame(const webrtc::VideoFrame&) override { ++frames; }
    std::atomic<int> frames{0};
};

} // namespace

// A stream dropped during a call stops its camera later, on a worker, when its engine and
// the engine's camera may already be gone: the capturer still counts into its camera then.
TEST(SyntheticCamera, ACapturerKeepsItsCameraUntilItIsGone)
{
    auto camera = std::make_shared<SyntheticCamera>(std::vector<CallCameraDevice>{{"cam-1", "Камера 1"}},
                                                    std::vector<CallCameraFormat>{{64, 48, {30}, 0}});
    FrameCounter sink;
    auto capturer = camera->makeCapturer("cam-1", &sink);
    ASSERT_TRUE(capturer->start(camera->formats("cam-1").front(), 30));
    const std::weak_ptr<SyntheticCamera> weak = camera;
    camera.reset();
    ASSERT_FALSE(weak.expired()) << "the camera went while its capturer runs";

    const int before = sink.frames;
    ASSERT_TRUE(spinUntil([&] { return sink.frames > before + 1; }));
    capturer->stop();
    // Stopped: every frame delivered was counted, and nothing runs.
    EXPECT_EQ(weak.lock()->frames, uint64_t(sink.frames));
    EXPECT_EQ(weak.lock()->running, 0);
    capturer.reset();
    EXPECT_TRUE(weak.expired());
}
