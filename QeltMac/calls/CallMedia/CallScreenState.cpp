/*
 * Forwards what a call window reads or does to a CallEngine, reached through the virtual engine():
 * a fixed one in EngineCallState, the coordinator's current one in CoordinatorCallState. Change
 * signals travel the other way, from the engine or coordinator to objectWillChange, and carry no
 * values, so a listener has to read the state again. The coordinator form sends the actions that
 * concern more than one call to the coordinator and holds others back while transitionRuns() is
 * true. CallScreenMedia brings in the camera check, the log and the video views as callbacks.
 */
#include "CallMedia/CallScreenState.h"

#include "CallMedia/CallDesktopMedia.h"
#include "CallLog/CallLog.h"

namespace qelt {

// The callbacks hold the media weakly, so neither a call state nor the copy that a running share
// keeps prolongs the media's life. Once the media is gone, the camera counts as not granted and
// there are no views.
CallScreenMedia CallScreenMedia::over(const std::shared_ptr<CallDesktopMedia>& media)
{
    std::weak_ptr<CallDesktopMedia> weak = media;
    return {[weak] {
                const auto media = weak.lock();
                return media && media->cameraAccess() == CallCameraAccess::granted;
            },
            [](const QString& line) { CallLog::shared().add(line); },
            [weak]() -> CallVideoViews* {
                // This lock ends when the lambda returns, so the plain pointer handed out keeps
                // nothing alive: something else must own the media while the pointer is in use.
                const auto media = weak.lock();
                return media ? media->videoViews() : nullptr;
            }};
}

// engine() is asked anew in each of these calls. Over a coordinator, two reads in a row can
// therefore come from different engines if the current call changed between them.
bool EngineBackedCallState::active() const { return engine()->active(); }
std::optional<QString> EngineBackedCallState::roomId() const { return engine()->roomId(); }
std::optional<QString> EngineBackedCallState::roomTitle() const { return engine()->roomTitle(); }
bool EngineBackedCallState::isVideo() const { return engine()->isVideo(); }
CallPhase EngineBackedCallState::phase() const { return engine()->phase(); }
bool EngineBackedCallState::direct() const { return engine()->direct(); }
std::optional<Date> EngineBackedCallState::talkStartedAt() const { return engine()->talkStartedAt(); }
std::optional<QString> EngineBackedCallState::lastError() const { return engine()->lastError(); }
QString EngineBackedCallState::statusText() const { return engine()->statusText(); }
NetTroubleCause EngineBackedCallState::netTroubleCause() const { return engine()->netTroubleCause(); }
std::optional<QString> EngineBackedCallState::netBannerText() const { return engine()->netBannerText(); }
bool EngineBackedCallState::netTrouble() const { return engine()->netTrouble(); }
CallLinkReport EngineBackedCallState::linkReport() const { return engine()->linkReport(); }
bool EngineBackedCallState::canMinimize() const { return engine()->canMinimize(); }

QSet<QString> EngineBackedCallState::admittedWith() const
{
    return engine()->admittedWith();
}

// The rows are filled at the time of the call and do not follow the peers afterwards; a new level
// or name shows only in the next list.
QList<CallUI::Peer> EngineBackedCallState::peers() const
{
    const CallEngine& call = *engine();
    QList<CallUI::Peer> rows;
    rows.reserve(qsizetype(call.peers().ordered().size()));
    for (const auto& peer : call.peers().ordered()) {
        CallUI::Peer row;
        row.id = peer->id;
        row.name = peer->name;
        row.connection = peer->connectionState();
        row.remoteMuted = peer->remoteMuted;
        row.remoteCameraOff = peer->remoteCameraOff;
        row.remoteHold = peer->remoteHold;
        row.remoteRecovering = peer->remoteRecovering;
        row.serverLost = peer->serverLost;
        row.speaking = peer->speaking;
        // A peer may have no monitor yet or any more; its row then keeps the default probe.
        if (peer->monitor)
            row.probe = peer->monitor->probe();
        row.avatarUrl = call.peerAvatarURL(peer->id);
        row.level = peer->voiceLevel();
        // Whether a peer shares its screen is not told here.
        row.screenSharing = false;
        rows.append(std::move(row));
    }
    return rows;
}

QList<InvitedPeer> EngineBackedCallState::orderedInvited() const { return engine()->orderedInvited(); }
int EngineBackedCallState::freeSlots() const { return engine()->freeSlots(); }
bool EngineBackedCallState::pickPeers() const { return engine()->invites().pickPeers(); }
std::optional<QString> EngineBackedCallState::inviteError() const { return engine()->invites().error(); }
std::optional<WaitingCall> EngineBackedCallState::waitingCall() const { return engine()->waitingCall(); }
bool EngineBackedCallState::muted() const { return engine()->muted(); }
bool EngineBackedCallState::cameraOff() const { return engine()->cameraOff(); }
bool EngineBackedCallState::hasLocalVideo() const { return engine()->hasLocalVideo(); }
bool EngineBackedCallState::localSpeaking() const { return engine()->levels().localSpeaking(); }
double EngineBackedCallState::localLevel() const { return engine()->localLevel(); }
bool EngineBackedCallState::onHold() const { return engine()->onHold(); }
bool EngineBackedCallState::heldByPeer() const { return engine()->heldByPeer(); }
bool EngineBackedCallState::screenOpen() const { return engine()->screenOpen(); }
void EngineBackedCallState::setScreenOpen(bool open) { engine()->setScreenOpen(open); }

// The route's `incoming` flag goes in negated: an incoming route passes false in that place, an
// outgoing one true.
SharedTask EngineBackedCallState::join(const CallUI::Route& route)
{
    return engine()->join(route.roomId, route.video, std::nullopt, std::nullopt, route.title, !route.incoming,
                          route.direct, false, std::nullopt);
}

SharedTask EngineBackedCallState::leave() { return engine()->leave(); }
void EngineBackedCallState::toggleMute() { engine()->toggleMute(); }
SharedTask EngineBackedCallState::enableVideo() { return engine()->enableVideo(); }
void EngineBackedCallState::switchCamera() { engine()->switchCamera(); }
void EngineBackedCallState::setHold(bool on) { engine()->setHold(on); }
SharedTask EngineBackedCallState::acceptWaiting() { return engine()->acceptWaiting(); }
void EngineBackedCallState::declineWaiting() { engine()->declineWaiting(); }

CallEngine::InviteResult EngineBackedCallState::invite(const QList<InvitedPeer>& people)
{
    return engine()->invite(people);
}

CallEngine::InviteResult EngineBackedCallState::reinvite(const InvitedPeer& person)
{
    return engine()->reinvite(person);
}

void EngineBackedCallState::clearInviteError() { engine()->clearInviteError(); }
void EngineBackedCallState::pickPeersShown() { engine()->pickPeersShown(); }
void EngineBackedCallState::beginPicking() { engine()->beginPicking(); }
void EngineBackedCallState::endPicking(bool invited) { engine()->endPicking(invited); }

EngineCallState::EngineCallState(std::shared_ptr<CallEngine> engine, CallScreenMedia media)
    : EngineBackedCallState(std::move(media)), m_engine(std::move(engine))
{
    // Connects through the member because the parameter was moved from above and is null by now.
    // Qt drops the connection when either object is destroyed, so no disconnect is needed.
    connect(m_engine.get(), &CallEngine::changed, this, &CallScreenState::objectWillChange);
}

// Nothing is connected to an engine directly: the current one can be replaced, and such a
// connection would stay with the old one.
CoordinatorCallState::CoordinatorCallState(std::shared_ptr<CallCoordinator> coordinator, CallScreenMedia media)
    : EngineBackedCallState(std::move(media)), m_coordinator(std::move(coordinator))
{
    // The coordinator also tells every change of the engines it holds.
    connect(m_coordinator.get(), &CallCoordinator::changed, this, &CallScreenState::objectWillChange);
}

// A held call counts too. With the foreground call ended and another still on hold this is true,
// although roomId(), phase() and the other reads still describe the current engine.
bool CoordinatorCallState::active() const
{
    if (m_coordinator->current()->active())
        return true;
    const auto& held = m_coordinator->heldEngine();
    return held && held->active();
}

// Picks between two ways in. With a call active in room A, a route to room B goes to the
// coordinator as an answer, while a route to A, or any route when the current engine is idle,
// joins on the current engine.
SharedTask CoordinatorCallState::join(const CallUI::Route& route)
{
    // The refusal is an already finished task, so a caller that awaits it goes on at once and has
    // to read the state to learn whether a join took place.
    if (transitionRuns())
        return SharedTask::finished();
    const CallEngine& current = *m_coordinator->current();
    // roomId() is optional, and an empty optional differs from every room, so an active call that
    // has no room yet also takes the coordinator's path.
    if (current.active() && current.roomId() != route.roomId)
        return m_coordinator->answer(route.roomId, route.video, route.title, std::nullopt, false);
    return EngineBackedCallState::join(route);
}

// Not held back by a running transition, unlike join: the coordinator gets the request at any
// time.
SharedTask CoordinatorCallState::leave() { return m_coordinator->leave(); }

void CoordinatorCallState::toggleMute()
{
    if (!transitionRuns())
        EngineBackedCallState::toggleMute();
}

SharedTask CoordinatorCallState::enableVideo()
{
    // Checked only when called from outside: a share that is already starting calls the engine's
    // own enableVideo() and does not pass through here.
    return transitionRuns() ? SharedTask::finished() : EngineBackedCallState::enableVideo();
}

void CoordinatorCallState::switchCamera()
{
    if (!transitionRuns())
        EngineBackedCallState::switchCamera();
}

// These three go to the coordinator without the transition check, so what happens to them during a
// transition is decided there.
void CoordinatorCallState::setHold(bool on) { m_coordinator->setHold(on); }
SharedTask CoordinatorCallState::acceptWaiting() { return m_coordinator->acceptWaiting(); }
void CoordinatorCallState::declineWaiting() { m_coordinator->declineWaiting(); }

} // namespace qelt
