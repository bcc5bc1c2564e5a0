#pragma once
// The one peer-connection factory of the process with its own network, worker and
// signalling threads (the library wraps no main thread), and what the media objects made
// from it share. Include only inside the media area: the WebRTC headers are heavy.

#include "api/peer_connection_interface.h"
#include "api/video_codecs/sdp_video_format.h"
#include "modules/audio_device/include/audio_device.h"
#include "rtc_base/thread.h"

#include <memory>
#include <vector>

namespace rtc {
class NetworkManager;
class PacketSocketFactory;
} // namespace rtc

namespace qelt {

class CallCameraBackend;
class PulseAudioDeviceModule;

// Every H.264 entry up to level 5.0 (1b included) raised to 5.1 with the same profile;
// everything else, and the order, unchanged.
std::vector<webrtc::SdpVideoFormat> raiseH264ProfileLevel(std::vector<webrtc::SdpVideoFormat> formats);

class WebRTCEngine {
public:
    struct Options {
        // None: our PulseAudio module.
        rtc::scoped_refptr<webrtc::AudioDeviceModule> audio;
        // None: the V4L2 cameras.
        std::shared_ptr<CallCameraBackend> camera;
        // Gathers only 127.0.0.1 over UDP (tests on loopback).
        bool loopbackOnly = false;
    };

    static std::shared_ptr<WebRTCEngine> create(Options options);
    ~WebRTCEngine();

    webrtc::PeerConnectionFactoryInterface& factory() const { return *m_factory; }
    rtc::Thread& signaling() const { return *m_signaling; }
    rtc::Thread& worker() const { return *m_worker; }
    CallCameraBackend& camera() const { return *m_camera; }
    // None when the engine was given another audio module.
    PulseAudioDeviceModule* pulse() const { return m_pulse; }

    // The dependencies of one new connection (its own port allocator when loopback only).
    webrtc::PeerConnectionDependencies dependencies(webrtc::PeerConnectionObserver* observer);

private:
    WebRTCEngine() = default;

    std::unique_ptr<rtc::Thread> m_network, m_worker, m_signaling;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> m_audio;
    PulseAudioDeviceModule* m_pulse = nullptr;
    std::shared_ptr<CallCameraBackend> m_camera;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> m_factory;
    bool m_loopbackOnly = false;
    std::unique_ptr<rtc::NetworkManager> m_loopbackNetwork;
    std::unique_ptr<rtc::PacketSocketFactory> m_socketFactory;
};

} // namespace qelt
