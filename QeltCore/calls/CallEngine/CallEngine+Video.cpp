// Turning video on in a running call: camera access, the camera track, a sender on every
// peer connection and a fresh offer to each peer.

#include "CallEngine/CallEngine.h"

#include "CallCaptureReadiness070/CallCaptureReadiness070.h"
#include "CallPorts/CallTexts.h"

namespace qelt {

// Without a local stream there is no camera. A screen share stream is asked for its camera track
// alone, so startCamera() does not take a shared screen for a camera that already runs.
bool CallEngine::cameraPresent() const
{
    if (!m_localStream)
        return false;
    // Screen frames are no camera.
    if (const CallScreenShareStream* screen = CallScreenShare::screenOf(m_localStream))
        return screen->hasCameraVideo();
    return m_localStream->hasVideo();
}

// Passes on the stream's own answer, with no look at what kind of stream it is; cameraPresent()
// makes that distinction.
bool CallEngine::hasLocalVideo() const
{
    return m_localStream && m_localStream->hasVideo();
}

// The first matching state decides. An inactive or held call does nothing, a request under way is
// shared, a screen share is ended, a camera that runs with its senders attached is toggled, and
// otherwise videoSequence() starts. The returned task finishes on failure too, so a caller reads
// the outcome from the engine's state.
SharedTask CallEngine::enableVideo()
{
    const auto keep = shared_from_this();
    if (!m_active || !m_localStream)
        return SharedTask::finished();
    if (m_videoPermissionTask)
        return *m_videoPermissionTask;
    if (m_hold.onHold())
        return SharedTask::finished();
    if (m_screenShare.sharing() || m_screenShare.session())
        return stopScreenShare();
    // While m_cameraSendersPending070 is set, a track may exist that the peer connections do not
    // send yet. Toggling would only flip its flag, so the whole sequence runs again.
    if (cameraPresent() && !m_cameraSendersPending070) {
        toggleCamera();
        return SharedTask::finished();
    }
    const SharedTask done;
    // Stored before the job starts: a QCoro task runs at once up to its first suspension, and the
    // reset at its end must find this task in place.
    m_videoPermissionTask = done;
    Weak weak = weak_from_this();
    const quint64 generation = m_join->generation();
    const std::shared_ptr<CallLocalStream> stream = m_localStream;
    track([weak, generation, stream, done]() -> QCoro::Task<void> {
        try {
            co_await videoSequence(weak, generation, stream);
        } catch (...) {
        }
        // leave() empties the slot itself, and a later call may have put its own request there, so
        // an outdated job leaves it alone.
        if (const auto self = weak.lock(); self && self->m_join->generation() == generation)
            self->m_videoPermissionTask.reset();
        done.finish();
    });
    return done;
}

// Picks up a camera request that videoSequence() found blocked. The mark of that request must
// belong to the current join, the call must be live, the app in front and the camera available. If
// the app or the camera is not ready, the mark stays and a later call of this method can try
// again.
SharedTask CallEngine::resumeCameraPermission070()
{
    const auto keep = shared_from_this();
    const auto* foreground = dynamic_cast<const CallForegroundMediaPort070*>(m_ports.media.get());
    if (!m_cameraSettingsGeneration070 || !isJoinCurrent(*m_cameraSettingsGeneration070) || !m_hold.live()
        || !foreground || !foreground->isApplicationActive070()
        || !foreground->isCameraAvailable070())
        return SharedTask::finished();
    m_cameraSettingsGeneration070.reset();
    return enableVideo();
}

// The engine is held only between suspensions: self is released before each co_await, so a
// permission question left open does not keep a finished engine alive.
QCoro::Task<void> CallEngine::videoSequence(Weak weak, quint64 generation, std::shared_ptr<CallLocalStream> stream)
{
    std::shared_ptr<CallEngine> self = weak.lock();
    // Fills self as a side effect, so it has to run after each wait and before self is used. It
    // also refuses a stream that was replaced within the same call.
    auto current = [&] {
        self = weak.lock();
        return self && self->isJoinCurrent(generation) && self->m_localStream == stream;
    };
    if (!current())
        co_return;
    const std::shared_ptr<CallMediaPort> media = self->m_ports.media;
    self.reset();
    const CallCameraAccess access = co_await media->requestCameraAccess();
    if (!current() || !self->m_hold.live())
        co_return;
    switch (access) {
    case CallCameraAccess::granted: {
        self->m_cameraSettingsGeneration070.reset();
        self.reset();
        if (!co_await startCamera(weak))
            co_return;
        if (!current())
            co_return;
        // The peers of now, in call order; each offer waits for the one before.
        std::vector<std::pair<QString, std::shared_ptr<CallPeerConnection>>> targets;
        // Ids and connections are copied, as peers may come and go during the waits; renegotiate()
        // then drops a connection its record no longer holds.
        for (const auto& peer : self->m_peers.ordered())
            targets.emplace_back(peer->id, peer->pc);
        self.reset();
        for (const auto& [id, pc] : targets) {
            if (!current())
                co_return;
            self.reset();
            co_await renegotiate(weak, id, pc);
        }
        break;
    }
    case CallCameraAccess::denied:
        self->m_lastError = CallTexts::noPermissions;
        self->publishChange();
        break;
    case CallCameraAccess::blocked:
        // Unlike a plain denial, this leaves a mark for resumeCameraPermission070(), set before
        // the settings open.
        self->m_cameraSettingsGeneration070 = generation;
        self->m_lastError = CallTexts::noPermissions;
        self->publishChange();
        media->openAccessSettings();
        break;
    }
}

void CallEngine::cameraFailed(const QString& description)
{
    m_cameraOff = true;
    applyLocalTrackState();
    m_lastError = CallTexts::deviceFailed(description);
    publishChange();
}

// True means that the call is still the same and its camera track has been handed to the peers, so
// offers may follow. A failure is reported here through cameraFailed(), not by the caller.
QCoro::Task<bool> CallEngine::startCamera(Weak weak)
{
    std::shared_ptr<CallEngine> self = weak.lock();
    if (!self || !self->m_localStream)
        co_return false;
    if (self->cameraPresent() && !self->m_cameraSendersPending070)
        co_return true;
    const quint64 generation = self->m_join->generation();
    const std::shared_ptr<CallLocalStream> stream = self->m_localStream;
    self.reset();
    std::optional<QString> error;
    try {
        co_await stream->startVideo();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    self = weak.lock();
    if (!self)
        co_return false;
    if (error) {
        if (self->isJoinCurrent(generation) && self->m_localStream == stream)
            self->cameraFailed(*error);
        co_return false;
    }
    if (self->m_join->generation() != generation || self->m_localStream != stream)
        co_return false;
    // Set before the hold check and lowered after the last peer got its sender. If the call is
    // held or an attach throws, the mark survives and the next enableVideo() comes back here.
    self->m_cameraSendersPending070 = true;
    // A parked or held call keeps the new track off; lifting the hold sends it.
    if (!self->m_hold.live()) {
        self->applyLocalTrackState();
        co_return false;
    }
    const auto peers = self->m_peers.ordered();
    for (const auto& peer : peers) {
        try {
            peer->pc->attachLocalVideo(*stream);
        } catch (const std::exception& e) {
            self->cameraFailed(QString::fromUtf8(e.what()));
            co_return false;
        }
    }
    self->m_cameraSendersPending070 = false;
    self->applyVideoLimits();
    self->m_isVideo = true;
    self->m_cameraOff = false;
    self->m_lastError.reset();
    self->applyLocalTrackState();
    self->sendMediaState();
    // A call that gains video moves to the loudspeaker.
    SharedTask speaker = self->m_audioRoute->setSpeaker(true);
    self.reset();
    co_await speaker;
    self = weak.lock();
    if (!self || self->m_join->generation() != generation || self->m_localStream != stream)
        co_return false;
    self->publishChange();
    co_return true;
}

// Sends one offer. Recovery may have rebuilt the connection while the offer was made, so it goes
// out only if the record still holds the same pc.
QCoro::Task<void> CallEngine::renegotiate(Weak weak, QString id, std::shared_ptr<CallPeerConnection> pc)
{
    quint64 generation = 0;
    std::weak_ptr<CallNegotiation> negotiation;
    if (const auto self = weak.lock()) {
        generation = self->m_join->generation();
        negotiation = self->m_negotiation;
    } else {
        co_return;
    }
    QString sdp;
    try {
        sdp = co_await CallNegotiation::makeOffer(negotiation, pc, true);
    } catch (...) {
        co_return; // the peer keeps its description until the next negotiation
    }
    const auto self = weak.lock();
    if (!self || !self->isJoinCurrent(generation))
        co_return;
    const auto record = self->m_peers.value(id);
    if (!record || record->pc != pc)
        co_return;
    record->awaitingAnswer = true;
    self->sendSignal(id, CallSignal::offerData(sdp));
}

} // namespace qelt
