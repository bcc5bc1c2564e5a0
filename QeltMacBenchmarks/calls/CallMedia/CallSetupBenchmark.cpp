// A call's set-up on loopback, from the offer to both sides connected: two of our peer
// connections (each with its microphone stream) negotiating through the main thread, as
// a call does, against two bare connections of the same library and factory doing the
// same exchange (an audio track each, offer, answer, candidates once the far side has
// its description) from the library's own signalling thread. Bound: at most 1.5x. The
// pairs are timed back to back; the ratio is the median of the pairs.

#include "CallMediaHarness.h"

#include "../../PairedTimes.h"

#include "api/jsep.h"
#include "api/peer_connection_interface.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using namespace qelt;
using namespace qelt::test;
using bench::Clock;

// One bare connection's observer: hands its candidates to the other side and notes when it connects.
struct BareSide final : webrtc::PeerConnectionObserver {
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc;
    BareSide* other = nullptr;
    // Turned on once the remote description has been applied; until then a candidate cannot be
    // added and waits in `held`.
    bool described = false; // on the signalling thread
    std::vector<std::unique_ptr<webrtc::IceCandidateInterface>> held;
    // Written under `*lock` on the signalling thread and read by the waiting thread in bareSetup.
    std::atomic<bool> connected{false};
    // Borrowed from bareSetup's frame, like `changed`; both are set before the connection exists,
    // since its callbacks use them without a check.
    std::mutex* lock = nullptr;
    std::condition_variable* changed = nullptr;

    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override {}
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}
    // The candidate belongs to the caller only for this call, so a copy is made by way of its SDP
    // text and ownership of that passes to the other side.
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override
    {
        std::string sdp;
        candidate->ToString(&sdp);
        std::unique_ptr<webrtc::IceCandidateInterface> copy(
            webrtc::CreateIceCandidate(candidate->sdp_mid(), candidate->sdp_mline_index(), sdp, nullptr));
        other->take(std::move(copy));
    }
    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override
    {
        if (state == webrtc::PeerConnectionInterface::PeerConnectionState::kConnected) {
            // Setting the flag under the lock keeps the wake-up from falling between the waiter's
            // check of the flags and its going to sleep.
            std::lock_guard<std::mutex> guard(*lock);
            connected = true;
            changed->notify_all();
        }
    }
    void take(std::unique_ptr<webrtc::IceCandidateInterface> candidate)
    {
        // Side a starts gathering once its local offer is set, before b has that offer as its
        // remote description, so a's first candidates can arrive here early. They are kept in
        // order.
        if (!described) {
            held.push_back(std::move(candidate));
            return;
        }
        pc->AddIceCandidate(std::move(candidate), [](webrtc::RTCError) {});
    }
    void describedNow()
    {
        described = true;
        // The list is emptied as it is read, so each held candidate is added once; later ones go
        // straight through take().
        for (auto& candidate : std::exchange(held, {}))
            pc->AddIceCandidate(std::move(candidate), [](webrtc::RTCError) {});
    }
};

// `done` receives a raw pointer that it must take ownership of, as both uses in bareSetup do at
// once.
struct CreateObserver : webrtc::CreateSessionDescriptionObserver {
    std::function<void(webrtc::SessionDescriptionInterface*)> done;
    void OnSuccess(webrtc::SessionDescriptionInterface* description) override { done(description); }
    void OnFailure(webrtc::RTCError) override {}
};

// Runs the next step of the exchange when the local description has been processed; the error is
// not passed on.
struct SetLocalObserver : webrtc::SetLocalDescriptionObserverInterface {
    std::function<void()> done;
    void OnSetLocalDescriptionComplete(webrtc::RTCError) override { done(); }
};

struct SetRemoteObserver : webrtc::SetRemoteDescriptionObserverInterface {
    std::function<void()> done;
    void OnSetRemoteDescriptionComplete(webrtc::RTCError) override { done(); }
};

// Takes the description over, so a caller that still needs it for the far side copies it first.
void setLocal(BareSide& side, std::unique_ptr<webrtc::SessionDescriptionInterface> d, std::function<void()> then)
{
    auto observer = rtc::make_ref_counted<SetLocalObserver>();
    observer->done = std::move(then);
    side.pc->SetLocalDescription(std::move(d), rtc::scoped_refptr<webrtc::SetLocalDescriptionObserverInterface>(observer));
}

void setRemote(BareSide& side, std::unique_ptr<webrtc::SessionDescriptionInterface> d, std::function<void()> then)
{
    auto observer = rtc::make_ref_counted<SetRemoteObserver>();
    observer->done = std::move(then);
    side.pc->SetRemoteDescription(std::move(d),
                                  rtc::scoped_refptr<webrtc::SetRemoteDescriptionObserverInterface>(observer));
}

// Each connection consumes the description given to it, so the far side gets its own, rebuilt from
// the type and the SDP text.
std::unique_ptr<webrtc::SessionDescriptionInterface> copyOf(const webrtc::SessionDescriptionInterface& d)
{
    std::string sdp;
    d.ToString(&sdp);
    return webrtc::CreateSessionDescription(d.GetType(), sdp);
}

// The bare exchange, run on the signalling thread; `connected` is when both sides are,
// before the connections are closed.
void bareSetup(WebRTCEngine& engine, Clock::time_point& connected)
{
    // The lock, the condition and both sides live in this frame while callbacks on the signalling
    // thread point at them; the closing call at the end must finish before the frame goes.
    std::mutex lock;
    std::condition_variable changed;
    BareSide a, b;
    a.other = &b;
    b.other = &a;
    for (BareSide* side : {&a, &b}) {
        side->lock = &lock;
        side->changed = &changed;
    }
    // This call returns once the offer has been asked for; the remaining steps follow as callbacks
    // on the signalling thread while this thread waits below.
    engine.signaling().BlockingCall([&] {
        webrtc::PeerConnectionInterface::RTCConfiguration config;
        config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
        for (BareSide* side : {&a, &b}) {
            side->pc = engine.factory().CreatePeerConnectionOrError(config, engine.dependencies(side)).MoveValue();
            auto source = engine.factory().CreateAudioSource(cricket::AudioOptions());
            // Both tracks are added before the offer is created, so the offer and the answer each
            // have audio to describe.
            auto added = side->pc->AddTrack(
                engine.factory().CreateAudioTrack(side == &a ? "bare-a" : "bare-b", source.get()), {"bare"});
            benchmark::DoNotOptimize(added.ok());
        }
        auto offered = rtc::make_ref_counted<CreateObserver>();
        offered->done = [&](webrtc::SessionDescriptionInterface* offer) {
            std::unique_ptr<webrtc::SessionDescriptionInterface> own(offer);
            auto forB = copyOf(*own);
            // The copy is made before `own` is moved away. It is held by a shared_ptr because
            // std::function needs a copyable callable, and by value because the enclosing callback
            // has returned when this one runs.
            setLocal(a, std::move(own), [&, forB = std::shared_ptr(std::move(forB))]() mutable {
                setRemote(b, copyOf(*forB), [&] {
                    // Only now does b have its remote description, so a's held candidates can be
                    // added, ahead of creating the answer.
                    b.describedNow();
                    auto answered = rtc::make_ref_counted<CreateObserver>();
                    answered->done = [&](webrtc::SessionDescriptionInterface* answer) {
                        std::unique_ptr<webrtc::SessionDescriptionInterface> mine(answer);
                        auto forA = std::shared_ptr(copyOf(*mine));
                        setLocal(b, std::move(mine), [&, forA] {
                            // The last step mirrors the first half: a gets the answer, then b's
                            // held candidates.
                            setRemote(a, copyOf(*forA), [&] { a.describedNow(); });
                        });
                    };
                    b.pc->CreateAnswer(answered.get(), {});
                });
            });
        };
        a.pc->CreateOffer(offered.get(), {});
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate is checked before sleeping too, so a connection made before this point is
        // not missed; the wait ends after 15 seconds at the latest.
        changed.wait_for(guard, std::chrono::seconds(15), [&] { return a.connected && b.connected; });
    }
    connected = Clock::now();
    // Closed and released on the signalling thread, and waited for, because the connections hold
    // `a` and `b` as their observers.
    engine.signaling().BlockingCall([&] {
        a.pc->Close();
        b.pc->Close();
        a.pc = nullptr;
        b.pc = nullptr;
    });
}

void CallSetupOnLoopback(benchmark::State& state)
{
    Harness harness;
    // The streams are made once, outside the timed part, and attached anew to each pair.
    auto streamA = runTask(harness.media->makeLocalStream(false));
    auto streamB = runTask(harness.media->makeLocalStream(false));
    bench::PairedSamples samples;
    int failed = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        {
            PeerPair pair(*harness.media);
            pair.a->attachLocalStream(*streamA);
            pair.b->attachLocalStream(*streamB);
            runTask(pair.negotiate());
            // A pair that does not connect is counted, and its time still enters the samples.
            if (!spinUntil([&] { return pair.connected(); }))
                ++failed;
        }
        const auto b = Clock::now();
        Clock::time_point c;
        bareSetup(*harness.engine, c);
        samples.add(a, b, c);
        // The closed connections' last work ends before the next pair starts.
        spinUntil([] { return false; }, 50);
    }
    samples.report(state, "ours_ms", "bare_ms", 1.5);
    // Set after report() so that these values stand under the two names: the medians divided by
    // 1000, 42000 becoming 42.
    state.counters["ours_ms"] = bench::median(samples.first) / 1000;
    state.counters["bare_ms"] = bench::median(samples.second) / 1000;
    state.counters["failed"] = failed;
}
BENCHMARK(CallSetupOnLoopback)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
