/*
 * Exercises CallScreenShare, which runs a stream's screen capture under a session and remembers
 * the camera state from before the share. ShareRig plays the owner: one hook collects the reports,
 * the other runs and counts the work the share hands out. A share goes from ask, which sets the
 * session and the stream's report handler, through started to one of end, endForHold or tearDown,
 * which clear both. The tests compare that state with the calls logged by the stream.
 */
#include "CallEngine/CallEngineRig.h"
#include "CallEngine/CallScreenShare.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

using Camera = CallScreenShareState::Camera;

// share comes last because its hooks write to the members above it, and it is destroyed before
// them. The hooks hold this, so a ShareRig must not be moved.
struct ShareRig {
    std::shared_ptr<RigStream> stream = std::make_shared<RigStream>();
    std::vector<CallScreenShareEvent> reports;
    int running = 0;
    int counted = 0;
    std::unique_ptr<CallScreenShare> share = std::make_unique<CallScreenShare>(CallScreenShare::Hooks{
        [this](const std::shared_ptr<CallLocalStream>& from, const CallScreenShareEvent& event) {
            EXPECT_EQ(from, stream);
            reports.push_back(event);
        },
        [this](QCoro::Task<void> work) {
            // running falls again when the work ends, while counted only grows. Together they tell
            // work that has finished (1 counted, 0 running) from work that was never handed over
            // (0 and 0).
            ++running;
            ++counted;
            // The rig and the work are passed as parameters because a coroutine keeps its
            // parameters in its own frame, while captures would vanish with the lambda. If the
            // work throws, the decrement is skipped and running stays at 1.
            return SharedTask::run([](ShareRig* rig, QCoro::Task<void> work) -> QCoro::Task<void> {
                co_await std::move(work);
                --rig->running;
            }(this, std::move(work)));
        }});

    bool ask(bool cameraOff = false) { return share->ask(stream, *stream, cameraOff); }
};

CallScreenShareEvent startedEvent()
{
    return CallScreenShareEvent{CallScreenShareEvent::Started{false}};
}

} // namespace

TEST(CallScreenShareTests, ACaptureAskedForReportsUntilItEndsAndAnOlderOnesReportReachesNobody)
{
    ShareRig rig;
    ASSERT_TRUE(rig.ask());
    ASSERT_TRUE(rig.share->session());
    EXPECT_EQ(rig.stream->capturing, rig.share->session()) << "the capture runs under the session asked for";
    EXPECT_FALSE(rig.share->sharing()) << "until the stream says so";
    rig.stream->report(startedEvent());
    ASSERT_EQ(rig.reports.size(), 1u);
    rig.share->started();
    EXPECT_TRUE(rig.share->sharing());

    // A report the stream had queued for the first capture comes after a second was asked for.
    const auto older = rig.stream->onScreenShareEvent;
    // end clears the handler on the stream, so the copy taken above stands for a report that was
    // already on its way.
    rig.share->end(rig.stream);
    EXPECT_FALSE(rig.stream->onScreenShareEvent) << "an ended share hears the stream no more";
    older(startedEvent());
    EXPECT_EQ(rig.reports.size(), 1u);
    ASSERT_TRUE(rig.ask());
    // A session exists again here, so it is not enough to check that something is being shared:
    // the old handler has to be told apart by the session it was made for.
    older(CallScreenShareEvent{CallScreenShareEvent::Stopped{}});
    EXPECT_EQ(rig.reports.size(), 1u) << "not the session asked for last";
    rig.stream->report(CallScreenShareEvent{CallScreenShareEvent::Stopped{}});
    EXPECT_EQ(rig.reports.size(), 2u);

    // A stream that outlives the part reports to nobody.
    const auto last = rig.stream->onScreenShareEvent;
    // The handler copied above outlives the share, so it has to notice that the share is gone and
    // not touch it.
    rig.share.reset();
    last(startedEvent());
    EXPECT_EQ(rig.reports.size(), 2u);
}

TEST(CallScreenShareTests, ARefusedCaptureLeavesNothingAskedAndNoCameraStateToComeBackTo)
{
    ShareRig rig;
    rig.stream->failCapture = true;
    // Asked with the camera off on purpose: had the refused request been remembered, end below
    // would return true. Asking with false would prove nothing.
    EXPECT_FALSE(rig.ask(true));
    EXPECT_FALSE(rig.share->session());
    EXPECT_FALSE(rig.stream->onScreenShareEvent);
    EXPECT_FALSE(rig.share->end(rig.stream));
    EXPECT_FALSE(rig.share->stopCapture(rig.stream)) << "nothing to stop";
    EXPECT_TRUE(rig.stream->screenCalls.isEmpty());
}

TEST(CallScreenShareTests, TheUsersStopStopsTheCaptureAndTheShareGivesBackItsCameraStateOnce)
{
    for (const bool cameraOff : {true, false}) {
        SCOPED_TRACE(cameraOff);
        ShareRig rig;
        EXPECT_FALSE(rig.share->stopCapture(rig.stream));
        ASSERT_TRUE(rig.ask(cameraOff));
        rig.share->started();
        // Stopping the capture does not end the share: the session and the camera state stay until
        // end, which returns the state and clears it.
        EXPECT_TRUE(rig.share->stopCapture(rig.stream));
        EXPECT_EQ(rig.stream->screenCalls, QStringList({"startCapture", "stopCapture"}));
        EXPECT_EQ(rig.share->end(rig.stream), cameraOff);
        EXPECT_FALSE(rig.share->sharing());
        EXPECT_FALSE(rig.share->end(rig.stream)) << "given back once";
        EXPECT_FALSE(rig.share->stopCapture(rig.stream)) << "nothing asked any more";
    }
}

// A hold ends the share with the camera as the stream says it was, else as the share began.
TEST(CallScreenShareTests, AHoldEndsTheShareWithTheCameraAsTheStreamOrTheShareKnewIt)
{
    struct Case {
        const char* name;
        std::optional<Camera> prior;
        bool cameraOffBefore;
        bool cameraOff;
    };
    // With a camera state from the stream, the result is off unless the camera is both there and
    // on, so {false, true} gives off. Without one, the value given to ask decides. The first three
    // rows pass ask the opposite of the expected result, so a share that ignored the stream would
    // fail them.
    const std::vector<Case> cases{
        {"camera there and on", Camera{true, true}, true, false},
        {"camera there, off", Camera{true, false}, false, true},
        {"no camera", Camera{false, true}, false, true},
        {"the stream does not know", std::nullopt, true, true},
        {"the stream does not know, camera was on", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShareRig rig;
        rig.stream->prior = c.prior;
        ASSERT_TRUE(rig.ask(c.cameraOffBefore));
        EXPECT_EQ(rig.share->endForHold(rig.stream), c.cameraOff);
        EXPECT_FALSE(rig.share->session());
        EXPECT_FALSE(rig.stream->onScreenShareEvent);
        EXPECT_EQ(rig.stream->screenCalls, QStringList({"startCapture", "stopCapture", "restoreCamera 0"}))
            << "the camera comes back paused";
        // The camera's return is handed to the owner as work, and it has already ended when
        // endForHold returns.
        EXPECT_EQ(rig.running, 0);
    }

    ShareRig none;
    EXPECT_FALSE(none.share->endForHold(none.stream)) << "no share, no camera state";
    EXPECT_TRUE(none.stream->screenCalls.isEmpty());
}

TEST(CallScreenShareTests, TheCallsEndStopsTheCaptureAndPutsThePausedCameraBackEvenWithoutAShare)
{
    ShareRig rig;
    // stopCapture does nothing without a session, but tearDown does not depend on one: this rig
    // never asked for a capture and still sees both calls.
    rig.share->tearDown(rig.stream);
    EXPECT_EQ(rig.stream->screenCalls, QStringList({"stopCapture", "restoreCamera 0"}));

    ShareRig sharing;
    ASSERT_TRUE(sharing.ask());
    sharing.share->started();
    sharing.share->tearDown(sharing.stream);
    EXPECT_FALSE(sharing.share->sharing());
    EXPECT_FALSE(sharing.share->session());
    EXPECT_FALSE(sharing.stream->onScreenShareEvent);
    EXPECT_FALSE(sharing.share->end(sharing.stream)) << "nothing left of the share";

    // A stream that cannot send the screen has nothing to stop.
    ShareRig plain;
    plain.share->tearDown(nullptr);
    // counted is checked because running would be 0 as well after work that had been started and
    // finished.
    EXPECT_EQ(plain.counted, 0);
}

struct FailingRestoreStream : RigStream {
    QCoro::Task<void> restoreCamera(bool) override
    {
        screenCalls << QStringLiteral("restoreCamera failed");
        throw std::runtime_error("camera gone");
        // Never reached, but it makes the function a coroutine. The exception is therefore kept in
        // the task and comes out where the task is awaited, not where restoreCamera is called.
        co_return;
    }
};

// The camera's return is the owner's work until it ends, and ends even when the stream fails it.
TEST(CallScreenShareTests, TheCamerasReturnIsCountedUntilItEndsAndAFailedOneEndsToo)
{
    ShareRig rig;
    const SharedTask resumed = rig.share->restoreCamera(rig.stream, true);
    EXPECT_TRUE(resumed.isDone());
    EXPECT_EQ(rig.counted, 1);
    EXPECT_EQ(rig.running, 0);
    EXPECT_EQ(rig.stream->screenCalls, QStringList({"restoreCamera 1"}));

    ShareRig failing;
    // The stream can be swapped after the share was built, because each call on the share is given
    // the stream to work on.
    failing.stream = std::make_shared<FailingRestoreStream>();
    const SharedTask failed = failing.share->restoreCamera(failing.stream, false);
    EXPECT_TRUE(failed.isDone());
    // The hook lowers running only when the work returns normally, so 0 shows that the exception
    // was caught inside the work, before it reached the owner.
    EXPECT_EQ(failing.running, 0);
    EXPECT_EQ(failing.stream->screenCalls, QStringList({"restoreCamera failed"}));
}
