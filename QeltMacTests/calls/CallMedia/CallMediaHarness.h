/*
 * Builds a real WebRTC engine around a synthetic camera and a test audio device, then lets tests
 * wait until a call works and check how loud it is. The harness owns the engine and its media, and
 * a peer pair takes two connections from that media and signals between them. A test awaits the
 * pair's negotiation, then spins the event loop until both ends are connected. Played audio comes
 * back through two atomics that the renderer updates and the test reads.
 */
#pragma once
// Two peers of one process negotiating through a mailbox on the main thread, over
// loopback only, with an audio device that plays a tone and measures what it hears.

#include "CallWebRTC/SyntheticCamera.h"
#include "CallWebRTC/WebRTCEngine.h"
#include "CallWebRTC/WebRTCMedia.h"
#include "CallWebRTC/WebRTCPeer.h"

#include "Harness/TestTask.h"
#include "Support/SharedTask.h"

#include "api/task_queue/default_task_queue_factory.h"
#include "modules/audio_device/include/test_audio_device.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <atomic>
#include <cmath>
#include <functional>

namespace qelt::test {

// Spins the event loop until the condition holds or the time is up.
inline bool spinUntil(const std::function<bool()>& holds, int milliseconds = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!holds()) {
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // limit of 0. processEvents returns early when nothing is pending, so this loop polls
        // rather than sleeps.
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A sine of 440 Hz in 10 ms blocks: 480 samples at 48000 Hz. The counter runs on across blocks, so
// the wave has no jump where one block meets the next.
struct ToneCapturer final : webrtc::TestAudioDeviceModule::Capturer {
    explicit ToneCapturer(double amplitude = 8000) : amplitude(amplitude) {}
    int SamplingFrequency() const override { return 48000; }
    int NumChannels() const override { return 1; }
    bool Capture(rtc::BufferT<int16_t>* buffer) override
    {
        buffer->SetData(480, [this](rtc::ArrayView<int16_t> data) {
            for (auto& sample : data)
                sample = int16_t(amplitude * std::sin(2 * M_PI * 440 * double(n++) / 48000));
            return data.size();
        });
        return true;
    }
    double amplitude;
    uint64_t n = 0;
};

// The peak of everything played, and the level (RMS) of the last half second.
struct PeakRenderer final : webrtc::TestAudioDeviceModule::Renderer {
    PeakRenderer(std::atomic<int>& peak, std::atomic<double>& level) : peak(peak), level(level) {}
    int SamplingFrequency() const override { return 48000; }
    int NumChannels() const override { return 1; }
    bool Render(rtc::ArrayView<const int16_t> data) override
    {
        for (int16_t sample : data) {
            // The sample is widened to int before abs because -32768 has no positive counterpart
            // in 16 bits. Only the renderer writes the peak, so the separate load and store lose
            // no update.
            peak = std::max(peak.load(), std::abs(int(sample)));
            squares += double(sample) * double(sample);
        }
        counted += data.size();
        // 24000 samples are half a second at 48000 Hz. Until the first window is full the level
        // stays 0; an undistorted sine of amplitude 8000 would give about 8000 / 1.414 = 5657.
        if (counted >= 24000) {
            level = std::sqrt(squares / double(counted));
            squares = 0;
            counted = 0;
        }
        return true;
    }
    // Both atomics belong to the harness and have to outlive the audio device that holds this
    // renderer.
    std::atomic<int>& peak;
    std::atomic<double>& level;
    double squares = 0;
    size_t counted = 0;
};

// Members are destroyed in reverse order, so the harness lets go of media and engine before the
// task queues and the atomics that the audio device refers to. Keep those declared first.
struct Harness {
    std::atomic<int> heardPeak{0};
    std::atomic<double> heardLevel{0};
    std::unique_ptr<webrtc::TaskQueueFactory> queues = webrtc::CreateDefaultTaskQueueFactory();
    std::shared_ptr<SyntheticCamera> camera;
    std::shared_ptr<WebRTCEngine> engine;
    std::shared_ptr<WebRTCMedia> media;

    explicit Harness(std::vector<CallCameraDevice> cameras = {{"cam-1", "Камера 1"}}, double toneAmplitude = 8000)
        : camera(std::make_shared<SyntheticCamera>(
              std::move(cameras), std::vector<CallCameraFormat>{{320, 240, {30}, 0}, {640, 480, {30}, 0}}))
    {
        WebRTCEngine::Options options;
        options.audio =
            webrtc::TestAudioDeviceModule::Create(queues.get(), std::make_unique<ToneCapturer>(toneAmplitude),
                                                  std::make_unique<PeakRenderer>(heardPeak, heardLevel));
        options.camera = camera;
        options.loopbackOnly = true;
        engine = WebRTCEngine::create(options);
        media = std::make_shared<WebRTCMedia>(engine);
    }
};

// Two connections wired to each other: candidates wait for the remote description.
struct PeerPair {
    std::shared_ptr<WebRTCPeer> a, b;
    QList<CallIceCandidate> toA, toB;
    bool aReady = false, bReady = false;
    int failures = 0;

    explicit PeerPair(WebRTCMedia& media)
        : a(std::static_pointer_cast<WebRTCPeer>(media.makePeerConnection({}))),
          b(std::static_pointer_cast<WebRTCPeer>(media.makePeerConnection({})))
    {
        // The callbacks capture this pair, so it must stay at its address while either connection
        // can still report candidates.
        a->onIceCandidate = [this](const CallIceCandidate& c) { deliver(*b, bReady, toB, c); };
        b->onIceCandidate = [this](const CallIceCandidate& c) { deliver(*a, aReady, toA, c); };
    }

    void deliver(WebRTCPeer& to, bool ready, QList<CallIceCandidate>& held, const CallIceCandidate& c)
    {
        if (!ready) {
            held.append(c);
            return;
        }
        SharedTask::run(addQuietly(&to, c, &failures));
    }

    // The candidate is taken by value because the coroutine may outlive the callback's argument.
    // The peer and the counter are plain pointers, so the pair has to outlive the task. Nobody
    // awaits it, hence a failure is counted instead of thrown.
    static QCoro::Task<void> addQuietly(WebRTCPeer* to, CallIceCandidate c, int* failures)
    {
        try {
            co_await to->addCandidate(c);
        } catch (const std::exception&) {
            ++*failures;
        }
    }

    static QCoro::Task<void> add(std::shared_ptr<WebRTCPeer> peer, QList<CallIceCandidate> candidates)
    {
        for (const auto& c : candidates)
            co_await peer->addCandidate(c);
    }

    QCoro::Task<void> negotiate()
    {
        const auto offer = co_await a->createOffer();
        co_await a->setLocalDescription(offer);
        co_await b->setRemoteDescription(offer);
        // The flag goes up before the held list is drained: a candidate that arrives while add is
        // suspended is then delivered directly and not left in a list nobody reads again. Unlike
        // late candidates, a held one that fails throws out of negotiate.
        bReady = true;
        co_await add(b, std::exchange(toB, {}));
        const auto answer = co_await b->createAnswer();
        co_await b->setLocalDescription(answer);
        co_await a->setRemoteDescription(answer);
        aReady = true;
        co_await add(a, std::exchange(toA, {}));
    }

    bool connected() const
    {
        return a->connectionState() == CallConnectionState::connected
            && b->connectionState() == CallConnectionState::connected;
    }
};

} // namespace qelt::test
