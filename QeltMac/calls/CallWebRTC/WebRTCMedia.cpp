/*
 * Gives the calls their media port on top of one WebRTC engine: local streams, peer connections,
 * device lists and video views. The engine can be handed in or fetched at first need through
 * usedEngine(), which the device lists, the views, the camera check, the streams and the
 * connections all go through. The media remembers its newest stream only weakly, so the stream's
 * life is up to whoever asked for it. Optional handlers, when set, replace the built-in answers
 * about the application and the camera.
 */
#include "CallWebRTC/WebRTCMedia.h"

#include "CallWebRTC/CallCameraBackend.h"
#include "CallWebRTC/WebRTCEngine.h"
#include "CallWebRTC/WebRTCError.h"
#include "CallWebRTC/WebRTCLocalStream.h"
#include "CallWebRTC/PulseAudioDeviceModule.h"
#include "CallWebRTC/VideoTrackView.h"
#include "CallWebRTC/WebRTCPeer.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QGuiApplication>

#include <QCoro/QCoroTask>

namespace qelt {

// Filters the messages of this area under one name in Qt's logging rules.
Q_LOGGING_CATEGORY(lcCallMedia, "ru.soluvan.qelt.callmedia")

namespace {

// One factory with its threads for the process: the library keeps them for its whole run.
const std::shared_ptr<WebRTCEngine>& sharedEngine()
{
    // Made by the first caller and handed to all later ones; a function's static is initialised
    // once even if several threads arrive together.
    static const std::shared_ptr<WebRTCEngine> engine = WebRTCEngine::create({});
    return engine;
}

// The device's name serves as the id and its description as the text shown; the order is kept.
std::vector<CallMediaDevice> listed(const std::vector<PulseAudioDevice>& devices)
{
    std::vector<CallMediaDevice> list;
    for (const auto& device : devices)
        list.push_back({device.name, device.description});
    return list;
}

} // namespace

// The engine's PulseAudio module and cameras.
class WebRTCEngineDevices final : public CallMediaDevices {
public:
    // Holds a plain reference, so the engine must outlive it. In WebRTCMedia it does, because
    // m_engine is declared before m_devices and is destroyed after it.
    explicit WebRTCEngineDevices(WebRTCEngine& engine) : m_engine(engine) {}

    std::vector<CallMediaDevice> audioInputs() override
    {
        PulseAudioDeviceModule* pulse = ready();
        // An engine built with another audio module has no PulseAudio devices and gives an empty
        // list.
        return pulse ? listed(pulse->inputs()) : std::vector<CallMediaDevice>();
    }
    std::vector<CallMediaDevice> audioOutputs() override
    {
        PulseAudioDeviceModule* pulse = ready();
        return pulse ? listed(pulse->outputs()) : std::vector<CallMediaDevice>();
    }
    void setDevicesChanged(std::function<void()> handler) override
    {
        if (PulseAudioDeviceModule* pulse = m_engine.pulse())
            pulse->setDevicesChanged(std::move(handler));
    }
    void useAudioDevices(const std::string& input, const std::string& output) override
    {
        if (PulseAudioDeviceModule* pulse = m_engine.pulse()) {
            pulse->setInputName(input);
            pulse->setOutputName(output);
        }
    }
    std::vector<CallMediaDevice> cameras() override
    {
        std::vector<CallMediaDevice> list;
        for (const CallCameraDevice& camera : m_engine.camera().devices())
            list.push_back({camera.uniqueId, camera.name});
        return list;
    }

private:
    // Starts the audio module on demand, so devices can be listed before any call has used sound.
    PulseAudioDeviceModule* ready()
    {
        PulseAudioDeviceModule* pulse = m_engine.pulse();
        if (pulse && !pulse->Initialized())
            pulse->Init();
        return pulse;
    }

    WebRTCEngine& m_engine;
};

const std::shared_ptr<WebRTCMedia>& WebRTCMedia::shared()
{
    // Takes the engine right away, unlike overSharedEngine(), which leaves that to the first use.
    static const std::shared_ptr<WebRTCMedia> media = std::make_shared<WebRTCMedia>(sharedEngine());
    return media;
}

std::shared_ptr<WebRTCMedia> WebRTCMedia::overSharedEngine()
{
    // The lambda delays the call: passing sharedEngine() itself would start the engine's threads
    // here.
    return madeAtFirstUse([] { return sharedEngine(); });
}

std::shared_ptr<WebRTCMedia> WebRTCMedia::madeAtFirstUse(std::function<std::shared_ptr<WebRTCEngine>()> make)
{
    auto media = std::make_shared<WebRTCMedia>(nullptr);
    media->m_make = std::move(make);
    return media;
}

WebRTCMedia::WebRTCMedia(std::shared_ptr<WebRTCEngine> engine) : m_engine(std::move(engine)) {}

// Reached from const methods too, which is why m_engine is mutable. Even a question such as
// cameraAccess() creates the engine; hasEngine() tells without doing so.
const std::shared_ptr<WebRTCEngine>& WebRTCMedia::usedEngine() const
{
    if (!m_engine) {
        m_engine = m_make ? m_make() : sharedEngine();
        // Told after m_engine is set, so a handler may ask for the engine without making another.
        // An engine given to the constructor is not announced.
        if (engineTaken)
            engineTaken();
    }
    return m_engine;
}

// Defined here because the header only names the types that its unique_ptr members must delete.
WebRTCMedia::~WebRTCMedia() = default;

// Null once the last owner has released the stream.
std::shared_ptr<CallDesktopStream> WebRTCMedia::current() const { return m_current.lock(); }

CallMediaDevices* WebRTCMedia::devices()
{
    if (!m_devices)
        m_devices = std::make_unique<WebRTCEngineDevices>(engine());
    return m_devices.get();
}

CallVideoViews* WebRTCMedia::videoViews()
{
    if (!m_views)
        m_views = std::make_unique<VideoTrackViews>(engine().signaling());
    return m_views.get();
}

CallCameraAccess WebRTCMedia::cameraAccess() const
{
    return engine().camera().devices().empty() ? CallCameraAccess::blocked : CallCameraAccess::granted;
}

QCoro::Task<bool> WebRTCMedia::requestMediaAccess(bool)
{
    // Nothing here is refused: a video call on a machine without a camera starts with the
    // camera off, and the camera's start tells that there is none.
    co_return true;
}

QCoro::Task<CallCameraAccess> WebRTCMedia::requestCameraAccess()
{
    // Permission is granted even with no camera present; only cameraAccess() answers blocked in
    // that case.
    co_return CallCameraAccess::granted;
}

void WebRTCMedia::openAccessSettings()
{
    static bool told = false;
    // The flag belongs to the process, so the line is logged once however many media objects are
    // asked.
    if (!std::exchange(told, true))
        qCInfo(lcCallMedia) << "no capture privacy settings to open on this system";
}

bool WebRTCMedia::isApplicationActive070() const
{
    if (applicationActive)
        return applicationActive();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool WebRTCMedia::isCameraAvailable070() const
{
    if (cameraAvailable)
        return cameraAvailable();
    return cameraAccess() == CallCameraAccess::granted;
}

QCoro::Task<std::shared_ptr<CallLocalStream>> WebRTCMedia::makeLocalStream(bool video)
{
    // Asked at every camera start, so a choice made later still counts.
    auto stream = WebRTCLocalStream::create(usedEngine(), [this] { return cameraChoice ? cameraChoice() : std::nullopt; });
    // This handler and the choice above hold a bare pointer to the media, so it must live as long
    // as the stream can call them.
    stream->onCameraChosen = [this](const std::string& id) {
        if (cameraChosen)
            cameraChosen(id);
    };
    if (video) {
        try {
            co_await stream->startVideo();
        } catch (...) {
            // Releases what the stream holds before the error goes on. m_current is untouched, so
            // an earlier stream remains the current one.
            stream->stop();
            throw;
        }
    }
    m_current = stream;
    co_return stream;
}

std::shared_ptr<CallPeerConnection> WebRTCMedia::makePeerConnection(const QList<CallIceServer>& iceServers)
{
    // Each call makes a separate connection; the constructor throws when the engine refuses to
    // create one.
    return std::make_shared<WebRTCPeer>(usedEngine(), iceServers);
}

} // namespace qelt
