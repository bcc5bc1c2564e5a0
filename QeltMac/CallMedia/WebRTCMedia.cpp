/*
 * Hands out local streams, peer connections and capture answers, all drawn from a WebRTCEngine. A
 * media either starts with its engine in hand or keeps a function that makes it later;
 * usedEngine() settles which, and the other methods reach the engine through it. Even asking for
 * camera access therefore makes the engine if none is there yet.
 */
#include "CallMedia/WebRTCMedia.h"

#include "CallMedia/CallCameraBackend.h"
#include "CallMedia/WebRTCEngine.h"
#include "CallMedia/WebRTCError.h"
#include "CallMedia/WebRTCLocalStream.h"
#include "CallMedia/WebRTCPeer.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QGuiApplication>

#include <QCoro/QCoroTask>

namespace qelt {

Q_LOGGING_CATEGORY(lcCallMedia, "ru.soluvan.qelt.callmedia")

namespace {

// One factory with its threads for the process: the library keeps them for its whole run.
const std::shared_ptr<WebRTCEngine>& sharedEngine()
{
    static const std::shared_ptr<WebRTCEngine> engine = WebRTCEngine::create({});
    return engine;
}

} // namespace

const std::shared_ptr<WebRTCMedia>& WebRTCMedia::shared()
{
    static const std::shared_ptr<WebRTCMedia> media = std::make_shared<WebRTCMedia>(sharedEngine());
    return media;
}

std::shared_ptr<WebRTCMedia> WebRTCMedia::overSharedEngine()
{
    return madeAtFirstUse([] { return sharedEngine(); });
}

std::shared_ptr<WebRTCMedia> WebRTCMedia::madeAtFirstUse(std::function<std::shared_ptr<WebRTCEngine>()> make)
{
    auto media = std::make_shared<WebRTCMedia>(nullptr);
    media->m_make = std::move(make);
    return media;
}

WebRTCMedia::WebRTCMedia(std::shared_ptr<WebRTCEngine> engine) : m_engine(std::move(engine)) {}

const std::shared_ptr<WebRTCEngine>& WebRTCMedia::usedEngine() const
{
    // m_engine is mutable so that this const getter can fill it. It is set before engineTaken
    // runs, so a callback that asks for the engine gets this one instead of making a second. A
    // media built with an engine never calls engineTaken.
    if (!m_engine) {
        m_engine = m_make ? m_make() : sharedEngine();
        if (engineTaken)
            engineTaken();
    }
    return m_engine;
}

WebRTCMedia::~WebRTCMedia() = default;

CallCameraAccess WebRTCMedia::cameraAccess() const
{
    return engine().camera().devices().empty() ? CallCameraAccess::blocked : CallCameraAccess::granted;
}

QCoro::Task<bool> WebRTCMedia::requestMediaAccess(bool video)
{
    // Returning here keeps an audio-only request from making the engine just to list cameras.
    if (!video)
        co_return true;
    co_return cameraAccess() == CallCameraAccess::granted;
}

QCoro::Task<CallCameraAccess> WebRTCMedia::requestCameraAccess()
{
    co_return cameraAccess();
}

void WebRTCMedia::openAccessSettings()
{
    static bool told = false;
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
    // Both callbacks hold a plain this, so the media must outlive the stream's use of them.
    stream->onCameraChosen = [this](const std::string& id) {
        if (cameraChosen)
            cameraChosen(id);
    };
    if (video) {
        try {
            co_await stream->startVideo();
        } catch (...) {
            // The half-started stream is stopped before the error goes on to the caller, and
            // m_current still names the earlier stream.
            stream->stop();
            throw;
        }
    }
    // Only a weak reference stays here; the caller's pointer keeps the stream alive.
    m_current = stream;
    co_return stream;
}

std::shared_ptr<CallPeerConnection> WebRTCMedia::makePeerConnection(const QList<CallIceServer>& iceServers)
{
    return std::make_shared<WebRTCPeer>(usedEngine(), iceServers);
}

} // namespace qelt
