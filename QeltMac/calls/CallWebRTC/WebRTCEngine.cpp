/*
 * Sets up the WebRTC library for calls and takes it down again. create() starts three threads,
 * picks the camera and audio backends, and hands the threads, audio module and codec factories to
 * one peer connection factory. The two video codec factories wrap the built-in ones so that both
 * advertise raised H.264 levels. In loopback mode the engine also owns a fake network and a socket
 * factory, which dependencies() lends to each connection's port allocator. Teardown depends on
 * order: what uses the threads goes before the threads stop.
 */
#include "CallWebRTC/WebRTCEngine.h"

#include "CallWebRTC/CallCameraBackend.h"
#include "CallWebRTC/H264DecoderLibrary.h"
#include "CallWebRTC/PulseAudioDeviceModule.h"

#include "api/audio_codecs/audio_decoder_factory_template.h"
#include "api/audio_codecs/audio_encoder_factory_template.h"
#include "api/audio_codecs/g711/audio_decoder_g711.h"
#include "api/audio_codecs/g711/audio_encoder_g711.h"
#include "api/audio_codecs/g722/audio_decoder_g722.h"
#include "api/audio_codecs/g722/audio_encoder_g722.h"
#include "api/audio_codecs/opus/audio_decoder_opus.h"
#include "api/audio_codecs/opus/audio_encoder_opus.h"
#include "api/create_peerconnection_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "api/video_codecs/h264_profile_level_id.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "media/base/media_constants.h"
#include "modules/audio_processing/include/audio_processing.h"
#include "p2p/base/basic_packet_socket_factory.h"
#include "p2p/client/basic_port_allocator.h"
#include "rtc_base/fake_network.h"
#include "rtc_base/logging.h"

#include <absl/strings/match.h>

namespace qelt {

// Works on its own copy of the list and keeps its order and length. An H.264 entry at level 5 or
// below is rewritten to 5.1 with its profile kept, so 42e01f (level 3.1) becomes 42e033. Other
// codecs, and entries with a missing or unreadable profile-level-id, pass through as they are.
std::vector<webrtc::SdpVideoFormat> raiseH264ProfileLevel(std::vector<webrtc::SdpVideoFormat> formats)
{
    for (webrtc::SdpVideoFormat& format : formats) {
        if (!absl::EqualsIgnoreCase(format.name, cricket::kH264CodecName))
            continue;
        const auto found = format.parameters.find(cricket::kH264FmtpProfileLevelId);
        if (found == format.parameters.end())
            continue;
        const auto parsed = webrtc::ParseH264ProfileLevelId(found->second.c_str());
        // The enum holds ten times the level, so 3.1 is 31 and 5 is 50; level 1b is 0 and is
        // raised too. Levels 5.1 and 5.2 are left alone, so nothing is ever lowered.
        if (!parsed || static_cast<int>(parsed->level) > static_cast<int>(webrtc::H264Level::kLevel5))
            continue;
        auto parameters = format.parameters;
        const auto raised =
            webrtc::H264ProfileLevelIdToString(webrtc::H264ProfileLevelId(parsed->profile, webrtc::H264Level::kLevel5_1));
        if (raised)
            parameters[cricket::kH264FmtpProfileLevelId] = *raised;
        else
            parameters.erase(cricket::kH264FmtpProfileLevelId);
        format = webrtc::SdpVideoFormat(cricket::kH264CodecName, parameters);
    }
    return formats;
}

namespace {

class H264LevelEncoderFactory final : public webrtc::VideoEncoderFactory {
public:
    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override
    {
        return raiseH264ProfileLevel(m_base->GetSupportedFormats());
    }
    // The format may carry the raised level; it goes to the built-in factory unchanged.
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) override
    {
        return m_base->CreateVideoEncoder(format);
    }

private:
    std::unique_ptr<webrtc::VideoEncoderFactory> m_base = webrtc::CreateBuiltinVideoEncoderFactory();
};

class H264LevelDecoderFactory final : public webrtc::VideoDecoderFactory {
public:
    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override
    {
        return raiseH264ProfileLevel(m_base->GetSupportedFormats());
    }
    // H.264 is listed by GetSupportedFormats() whether or not its libraries load; a failed load
    // shows up here, as a null decoder. Other codecs do not touch the library.
    std::unique_ptr<webrtc::VideoDecoder> CreateVideoDecoder(const webrtc::SdpVideoFormat& format) override
    {
        // The H.264 decoder's libraries load with the first one.
        if (absl::EqualsIgnoreCase(format.name, cricket::kH264CodecName) && !H264DecoderLibrary::load())
            return nullptr;
        return m_base->CreateVideoDecoder(format);
    }

private:
    std::unique_ptr<webrtc::VideoDecoderFactory> m_base = webrtc::CreateBuiltinVideoDecoderFactory();
};

} // namespace

std::shared_ptr<WebRTCEngine> WebRTCEngine::create(Options options)
{
    // The library logs every step at its default level; only its errors are ours to see.
    rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
    std::shared_ptr<WebRTCEngine> engine(new WebRTCEngine);
    engine->m_loopbackOnly = options.loopbackOnly;
    // This thread gets a socket server because it does the network I/O; the other two only run
    // tasks.
    engine->m_network = rtc::Thread::CreateWithSocketServer();
    engine->m_network->SetName("qelt-webrtc-network", nullptr);
    engine->m_network->Start();
    engine->m_worker = rtc::Thread::Create();
    engine->m_worker->SetName("qelt-webrtc-worker", nullptr);
    engine->m_worker->Start();
    engine->m_signaling = rtc::Thread::Create();
    engine->m_signaling->SetName("ru.soluvan.webrtc.sdk", nullptr);
    engine->m_signaling->Start();

    engine->m_camera = options.camera ? options.camera : std::shared_ptr<CallCameraBackend>(makeV4l2CameraBackend());
    if (options.audio) {
        engine->m_audio = options.audio;
    } else {
        auto pulse = rtc::make_ref_counted<PulseAudioDeviceModule>();
        // Set only when the engine makes its own audio module; with a supplied one, m_pulse is not
        // assigned here.
        engine->m_pulse = pulse.get();
        engine->m_audio = pulse;
    }
    if (engine->m_loopbackOnly) {
        // The fake network posts to the thread it was made on: the network thread.
        engine->m_network->BlockingCall([&] {
            auto network = std::make_unique<rtc::FakeNetworkManager>();
            network->AddInterface(rtc::SocketAddress("127.0.0.1", 0));
            engine->m_loopbackNetwork = std::move(network);
            engine->m_socketFactory =
                std::make_unique<rtc::BasicPacketSocketFactory>(engine->m_network->socketserver());
        });
    }
    // The factory keeps plain pointers to the three threads, so they have to outlive it. The null
    // argument is the audio mixer, for which the library makes its default.
    engine->m_factory = webrtc::CreatePeerConnectionFactory(
        engine->m_network.get(), engine->m_worker.get(), engine->m_signaling.get(), engine->m_audio,
        webrtc::CreateAudioEncoderFactory<webrtc::AudioEncoderOpus, webrtc::AudioEncoderG722,
                                          webrtc::AudioEncoderG711>(),
        webrtc::CreateAudioDecoderFactory<webrtc::AudioDecoderOpus, webrtc::AudioDecoderG722,
                                          webrtc::AudioDecoderG711>(),
        std::make_unique<H264LevelEncoderFactory>(), std::make_unique<H264LevelDecoderFactory>(), nullptr,
        webrtc::AudioProcessingBuilder().Create());
    // The factory can be null if the library fails to build it; the engine is still returned, with
    // m_factory null.
    if (engine->m_factory)
        engine->m_factory->SetOptions(webrtc::PeerConnectionFactoryInterface::Options());
    return engine;
}

WebRTCEngine::~WebRTCEngine()
{
    // Released while all three threads still run, since its own teardown does work on them.
    m_factory = nullptr;
    if (m_loopbackOnly) {
        // Both objects are destroyed on the thread they were made on, which must happen before
        // Stop(): a stopped thread would not run the call.
        m_network->BlockingCall([&] {
            m_loopbackNetwork.reset();
            m_socketFactory.reset();
        });
    }
    m_audio = nullptr;
    m_signaling->Stop();
    m_worker->Stop();
    m_network->Stop();
}

// Outside loopback mode the allocator stays empty and the library makes its own over the machine's
// real interfaces.
webrtc::PeerConnectionDependencies WebRTCEngine::dependencies(webrtc::PeerConnectionObserver* observer)
{
    webrtc::PeerConnectionDependencies deps(observer);
    if (m_loopbackOnly) {
        // The allocator borrows both pointers without owning them, so a loopback connection must
        // be gone before the engine is destroyed.
        auto allocator = std::make_unique<cricket::BasicPortAllocator>(m_loopbackNetwork.get(), m_socketFactory.get());
        // The flag is added to the defaults, leaving loopback connections with UDP candidates
        // alone.
        allocator->set_flags(allocator->flags() | cricket::PORTALLOCATOR_DISABLE_TCP);
        deps.allocator = std::move(allocator);
    }
    return deps;
}

} // namespace qelt
