// The screen in place of the camera, through the engine's local stream of the call media,
// and the video tracks the call screen draws.

#include "CallMedia/CallScreenState.h"

#include "CallMedia/CallDesktopMedia.h"

namespace qelt {

namespace {

std::shared_ptr<CallDesktopStream> desktopStream(const CallEngine& engine)
{
    return std::dynamic_pointer_cast<CallDesktopStream>(engine.localMedia());
}

QString errorText(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

QCoro::Task<bool> refused() { co_return false; }

} // namespace

CallVideoTrack EngineBackedCallState::localVideoTrack() const
{
    // The stream's own track: asking the stream would wait on the signalling thread, at
    // every change of the call.
    const auto stream = desktopStream(*engine());
    return stream ? stream->localVideo() : CallVideoTrack();
}

CallVideoTrack EngineBackedCallState::remoteVideoTrack(const QString& peerId) const
{
    const auto peer = engine()->peers().value(peerId);
    const auto* connection = peer ? dynamic_cast<const CallDesktopPeer*>(peer->pc.get()) : nullptr;
    return connection ? connection->remoteVideo() : CallVideoTrack();
}

bool EngineBackedCallState::hasRemoteVideo(const QString& peerId) const
{
    return remoteVideoTrack(peerId) != nullptr;
}

bool EngineBackedCallState::isScreenSharing() const
{
    const auto stream = desktopStream(*engine());
    return stream && stream->isScreenSharing();
}

QCoro::Task<bool> EngineBackedCallState::startScreenShare(ScreenShareTarget target)
{
    return shareOn(engine(), std::move(target), m_media);
}

void EngineBackedCallState::stopScreenShare(bool turnCameraOn) { endShareOn(*engine(), turnCameraOn, m_media); }

QCoro::Task<bool> CoordinatorCallState::startScreenShare(ScreenShareTarget target)
{
    if (transitionRuns())
        return refused();
    return EngineBackedCallState::startScreenShare(std::move(target));
}

QCoro::Task<bool> EngineBackedCallState::shareOn(std::shared_ptr<CallEngine> engine, ScreenShareTarget target,
                                                 CallScreenMedia media)
{
    if (!engine->active() || engine->onHold())
        co_return false;
    const std::shared_ptr<CallDesktopStream> stream = desktopStream(*engine);
    if (!stream || stream->isScreenSharing())
        co_return false;
    const QString title = QString::fromStdString(target.title);
    {
        std::weak_ptr<CallEngine> weak = engine;
        stream->onScreenStopped = [weak, media] {
            if (const auto engine = weak.lock())
                endShareOn(*engine, false, media);
        };
    }
    const bool sendsVideo = stream->sendsVideo();
    if (sendsVideo) {
        try {
            co_await stream->startScreenShare(target, target.pixelWidth, target.pixelHeight);
        } catch (const std::exception& error) {
            media.log(QStringLiteral("показ экрана не начался: ") + errorText(error));
            co_return false;
        }
        if (!engine->active() || engine->localMedia() != stream) {
            // The call ended or its media changed meanwhile: no capture may outlive it.
            stream->stopScreenShare(false);
            co_return false;
        }
        if (engine->cameraOff())
            engine->toggleCamera();
        else
            Q_EMIT engine->changed();
        media.log(QStringLiteral("показ экрана: ") + title);
        co_return true;
    }
    // An audio call: the stream takes the pending target when the video starts.
    stream->pendingScreen = target;
    co_await engine->enableVideo();
    stream->pendingScreen.reset();
    bool sharing = stream->isScreenSharing();
    if (sharing && (!engine->active() || engine->localMedia() != stream)) {
        // Ended meanwhile: a share of a call that is gone is no share.
        stream->stopScreenShare(false);
        sharing = false;
    }
    media.log((sharing ? QStringLiteral("показ экрана: ") : QStringLiteral("показ экрана не начался: ")) + title);
    co_return sharing;
}

void EngineBackedCallState::endShareOn(CallEngine& engine, bool turnCameraOn, const CallScreenMedia& media)
{
    const auto stream = desktopStream(engine);
    if (!stream || !stream->isScreenSharing())
        return;
    const bool cameraWanted = media.cameraGranted() && (turnCameraOn || stream->cameraBeforeShare());
    const bool cameraRuns = stream->stopScreenShare(cameraWanted);
    media.log(QStringLiteral("показ экрана остановлен"));
    if (engine.cameraOff() == cameraRuns)
        engine.toggleCamera();
    else
        Q_EMIT engine.changed();
}

} // namespace qelt
