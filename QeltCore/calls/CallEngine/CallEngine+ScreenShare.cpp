// Sending the screen instead of the camera, through the local stream when it can.

#include "CallEngine/CallEngine.h"

namespace qelt {

namespace {

// A share moves through prepareScreenShare, which asks for the capture, then
// handleScreenShareEvent, which reacts to the stream's start, failure or stop, and
// finishScreenShare, which puts the camera flag back. A failure and a stop from this side both go
// through stopScreenShare, which also restores the camera. Start and end finish alike: local
// tracks are updated first, then peers get the media state, then the change is published.
const QString kStartFailed = QStringLiteral("Не удалось начать показ экрана. Попробуйте ещё раз.");
const QString kSendFailed = QStringLiteral("Не удалось передать экран. Попробуйте ещё раз.");

} // namespace

bool CallEngine::prepareScreenShare()
{
    // Held for the whole call, so the engine cannot be destroyed midway if something below drops
    // its last other owner.
    const auto keep = shared_from_this();
    if (!m_active || !m_hold.live() || m_screenShare.session())
        return false;
    CallScreenShareStream* screen = CallScreenShare::screenOf(m_localStream);
    if (!screen)
        return false;
    // A camera that is switched on but gives no video counts as off: m_cameraOff false with
    // hasCameraVideo() false still passes true.
    if (!m_screenShare.ask(m_localStream, *screen, m_cameraOff || !screen->hasCameraVideo())) {
        m_lastError = kStartFailed;
        publishChange();
        return false;
    }
    return true;
}

void CallEngine::handleScreenShareEvent(const CallScreenShareEvent& event)
{
    const auto keep = shared_from_this();
    if (const auto* failed = std::get_if<CallScreenShareEvent::Failed>(&event.value)) {
        m_lastError = failed->description;
        stopScreenShare();
        return;
    }
    if (std::holds_alternative<CallScreenShareEvent::Stopped>(event.value)) {
        finishScreenShare();
        return;
    }
    const auto& started = std::get<CallScreenShareEvent::Started>(event.value);
    // A start that arrives during a hold, or a second one while already sharing, is dropped before
    // any flag changes.
    if (!m_hold.live() || m_screenShare.sharing())
        return;
    m_screenShare.started();
    m_isVideo = true;
    m_cameraOff = false;
    if (started.addedVideoTrack) {
        const auto peers = m_peers.ordered();
        for (const auto& peer : peers) {
            try {
                peer->pc->attachLocalVideo(*m_localStream);
            } catch (...) {
                m_lastError = kSendFailed;
                stopScreenShare();
                return;
            }
        }
        // New offers, one peer after the other, while this share still runs.
        Weak weak = weak_from_this();
        // The session and stream are captured by value, so the task can tell this share from a
        // later one.
        const QUuid session = *m_screenShare.session();
        const std::shared_ptr<CallLocalStream> stream = m_localStream;
        std::vector<std::pair<QString, std::shared_ptr<CallPeerConnection>>> targets;
        for (const auto& peer : peers)
            targets.emplace_back(peer->id, peer->pc);
        track([weak, session, stream, targets]() -> QCoro::Task<void> {
            for (const auto& [id, pc] : targets) {
                {
                    // Checked again before each peer: if the share ends after the first of three,
                    // the other two get no offer from here. The inner block releases the strong
                    // reference before co_await, so a slow renegotiation does not keep the engine
                    // alive.
                    const auto self = weak.lock();
                    if (!self || !self->m_active || self->m_localStream != stream
                        || !self->m_screenShare.isCurrent(session) || !self->m_hold.live())
                        co_return;
                }
                co_await renegotiate(weak, id, pc);
            }
        });
    }
    applyLocalTrackState();
    // The screen's senders are new: they take the group limits as well.
    applyVideoLimits();
    sendMediaState();
    publishChange();
}

SharedTask CallEngine::stopScreenShare()
{
    const auto keep = shared_from_this();
    if (!m_screenShare.stopCapture(m_localStream))
        return SharedTask::finished();
    // Flags and peers are updated at once, while the camera itself comes back later through the
    // returned task.
    finishScreenShare();
    // Read when the restore runs, on a later turn: a hold or the call's end that follows
    // the stop in this turn keeps the camera paused.
    return m_screenShare.restoreCamera(m_localStream, cameraMayResume(weak_from_this()));
}

QCoro::Task<bool> CallEngine::cameraMayResume(Weak weak)
{
    // The optional lets the sleep outlive the strong reference that created it, so the engine may
    // go away during the wait and the answer is then false.
    std::optional<QCoro::Task<void>> turn;
    if (const auto self = weak.lock())
        turn.emplace(self->sleep(0));
    if (!turn)
        co_return false;
    co_await std::move(*turn);
    const auto self = weak.lock();
    co_return self && self->m_active && self->m_hold.live();
}

void CallEngine::finishScreenShare()
{
    const std::optional<bool> cameraOffBefore = m_screenShare.end(m_localStream);
    // During a hold, or when end() has no earlier value to give, m_cameraOff stays as it is.
    if (!m_hold.onHold() && cameraOffBefore)
        m_cameraOff = *cameraOffBefore;
    applyLocalTrackState();
    sendMediaState();
    publishChange();
}

} // namespace qelt
