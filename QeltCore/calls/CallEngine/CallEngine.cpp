/*
 * Builds the call engine and drives one call at a time through it: entering a room, mute, camera
 * and hold, parking, a waiting second call, and the end. The engine owns its parts, which reach
 * back through hooks with weak references. join() clears what the previous call left and starts
 * the join sequence; leave() takes the call apart at once and queues the slow platform steps
 * behind those still running. Coroutines that wake late compare the join generation, and often the
 * stream, before they touch anything. publishChange() is the common way out, refreshing the
 * ringback and the system's view before it emits changed().
 */
#include "CallEngine/CallEngine.h"

#include "CallModel/CallSignal.h"
#include "CallPorts/CallRoles.h"
#include "CallPorts/CallTexts.h"
#include "CallPorts/CallTiming.h"

#include <algorithm>

namespace qelt {

namespace {


QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Only noLocalStream has a text of its own; another case reads as a missing SDP.
CallEngineError::CallEngineError(Case c)
    : std::runtime_error(c == Case::noLocalStream ? "локальный поток недоступен — вход в звонок отменён" : "нет SDP"),
      m_case(c)
{
}

// The second half of construction. The parts made here need a weak reference to the engine, which
// exists only once a shared pointer owns it, so they cannot be built in the constructor. Code that
// gets an engine by another way would find these parts null.
std::shared_ptr<CallEngine> CallEngine::create(Ports ports)
{
    std::shared_ptr<CallEngine> engine(new CallEngine(std::move(ports)));
    Weak weak = engine;
    engine->m_weakNet->onPoorLinkChange = [weak](bool poor) {
        if (const auto self = weak.lock())
            self->poorLinkChanged(poor);
    };
    // The hooks the parts share; each holds the engine weakly.
    const auto record = [weak](const QString& id) {
        const auto self = weak.lock();
        return self ? self->m_peers.value(id) : nullptr;
    };
    // Asked on every tick: a look at the owner's count instead of taking a share of it,
    // which is safe as the engine and its parts live on one thread.
    const auto running = [weak, raw = engine.get()] { return !weak.expired() && raw->m_active; };
    const auto sendTo = [weak](const QString& to, const JSONValue& data) {
        if (const auto self = weak.lock())
            self->sendSignal(to, data);
    };
    const auto logLine = [weak](const QString& line) {
        if (const auto self = weak.lock())
            self->log(line);
    };
    const auto trackJob = [weak](std::function<QCoro::Task<void>()> job) {
        if (const auto self = weak.lock())
            self->track(std::move(job));
    };
    const auto touched = [weak] {
        if (const auto self = weak.lock())
            self->m_peers.touch();
    };
    const auto publish = [weak] {
        if (const auto self = weak.lock())
            self->publishChange();
    };
    const auto countInFlight = [weak](int delta) {
        if (const auto self = weak.lock())
            self->m_inFlight += delta;
    };
    const auto platform = [weak](std::function<QCoro::Task<void>()> step) {
        const auto self = weak.lock();
        // With the engine gone the step is not run, and a finished task is returned so that a
        // caller waiting on it can go on.
        return self ? self->enqueuePlatform(std::move(step)) : SharedTask::finished();
    };
    engine->m_audioRoute = CallAudioRoute::create(
        {engine->m_ports.audio, engine->m_ports.clock},
        {[weak]() -> std::shared_ptr<void> { return weak.lock(); },
         running,
         [weak] {
             const auto self = weak.lock();
             return self ? self->m_join->generation() : quint64(0);
         },
         platform,
         [weak] {
             const auto self = weak.lock();
             // A missing engine, no platform step so far and a finished last step all count as an
             // idle queue.
             return !self || !self->m_platformTail || self->m_platformTail->isDone();
         },
         [weak](SharedTask step) {
             // The given step becomes the end of the queue, so the next enqueuePlatform() waits
             // for it.
             if (const auto self = weak.lock())
                 self->m_platformTail = std::move(step);
         },
         countInFlight,
         trackJob,
         publish,
         logLine});
    // A hook of the join runs only while its step holds the engine.
    engine->m_join = CallJoinSequence::create(
        {engine->m_ports.socket, engine->m_ports.media, engine->m_ports.audio, engine->m_ports.voip,
         engine->m_ports.requestSession116, engine->m_ports.isCurrentSession116},
        {[weak]() -> std::shared_ptr<void> { return weak.lock(); },
         [weak](quint64 generation) {
             const auto self = weak.lock();
             return self && self->isJoinCurrent(generation);
         },
         [weak](const QString& error) {
             if (const auto self = weak.lock()) {
                 // Error and reason are set before leave(), which copies the reason for the
                 // system. The error outlives the call, since leave() does not clear it; the next
                 // join() does.
                 self->m_lastError = error;
                 self->m_systemEndReason = CallSystemEndReason::failed;
                 self->leave();
             }
         },
         logLine,
         countInFlight,
         platform,
         [weak]() -> std::optional<QString> {
             const auto self = weak.lock();
             if (!self)
                 return std::nullopt;
             return self->m_roomId;
         },
         [weak] {
             const auto self = weak.lock();
             return self && self->m_isVideo;
         },
         [weak](std::shared_ptr<CallLocalStream> stream, bool voiceOnly) {
             const auto self = weak.lock();
             if (!self)
                 return false;
             // A stream that came without its camera turns the call into a voice call, and the
             // audio route started later reads that changed flag.
             if (voiceOnly)
                 self->m_isVideo = false;
             self->m_localStream = std::move(stream);
             self->applyLocalTrackState();
             // Tells the join sequence that transmission is parked. The stream is stored and its
             // tracks are set by then, so a parked call does not send in between.
             return !self->m_hold.transmissionAllowed();
         },
         [weak] { return weak.lock()->m_audioRoute->readAudioRoute(); },
         [weak](bool bluetooth) {
             if (const auto self = weak.lock())
                 self->m_audioRoute->follow(bluetooth);
         },
         [weak] { return weak.lock()->m_audioRoute->refreshAudioDevices(); },
         [weak] {
             const auto self = weak.lock();
             // Without a settings port the route preference is automatic.
             const AudioRoutePref pref = self->m_ports.settings ? self->m_ports.settings->callAudioRoutePref()
                                                                : AudioRoutePref::automatic;
             return self->m_audioRoute->start(pref, self->m_isVideo);
         },
         publish,
         [weak](quint64 generation, const SocketEvent& event, const CallEvent& call) {
             // receive() checks the join in full; the reference taken here holds the engine
             // while it handles the event. The engine's one sequence is the one that subscribed.
             if (const auto self = weak.lock(); self && self->m_join->generation() == generation)
                 self->receive(event, call);
         },
         [weak] {
             if (const auto self = weak.lock())
                 self->m_phaseClock.joinSent();
         },
         [weak] {
             const auto self = weak.lock();
             if (!self)
                 return;
             // What starts here is stopped in leave(): the join retry, the tick, the level timer,
             // the network watch and the ring timeout. A new periodic part needs its line in both
             // places.
             self->m_joinRetry.start();
             self->m_phaseClock.startTicking();
             self->m_levels.start(*self->m_ports.clock, self.get(), [weak] {
                 if (const auto engine = weak.lock())
                     engine->levelTimerFired();
             });
             self->m_netWatch.start([weak](std::optional<NetKind> kind) {
                 if (const auto engine = weak.lock(); engine && kind)
                     engine->netKindChanged(*kind);
             });
             self->m_phaseClock.armRing(self->m_initiator);
         },
         [weak](quint64 generation) {
             const auto self = weak.lock();
             // A stream that already has video is left alone, because enableVideo() on a running
             // camera is a toggle and would switch it off.
             if (self && (!self->m_localStream || !self->m_localStream->hasVideo()) && self->isJoinCurrent(generation))
                 self->enableVideo();
         }});
    // The negotiation asks for a peer's record by id each time instead of keeping one, so a peer
    // dropped during a wait is found missing.
    engine->m_negotiation = CallNegotiation::create(
        engine->m_ports.clock,
        {record,
         running,
         sendTo,
         logLine,
         trackJob,
         countInFlight,
         [weak](const QString& sdp) {
             const auto self = weak.lock();
             return self ? self->tunedSdp(sdp) : sdp;
         },
         [weak](CallPeerConnection& pc) {
             if (const auto self = weak.lock())
                 self->applyAudioStep(pc);
         },
         touched,
         // The peer hears this side's states with its answer.
         [weak](const QString& id) {
             const auto self = weak.lock();
             if (!self)
                 return;
             self->sendMediaState(id);
             self->sendNetState(id);
             if (self->m_hold.onHold())
                 self->sendHoldState(id);
         },
         // A crossing offer that could not be taken back: the connection is rebuilt.
         [weak](const QString& id) {
             const auto self = weak.lock();
             if (!self)
                 return;
             self->m_recovery->rebuild(id);
         },
         [weak](const QString& id) {
             if (const auto self = weak.lock())
                 self->m_recovery->arm(id, CallTiming::watchdogAnswerFailed);
         }});
    // Has to come after the negotiation is made: the offer hook below copies a weak reference to
    // it, which would be empty in the other order.
    engine->m_recovery = CallLinkRecovery::create(
        engine->m_ports.clock, engine.get(),
        {[weak]() -> std::shared_ptr<void> { return weak.lock(); },
         record,
         running,
         [weak](const QString& id) {
             const auto self = weak.lock();
             return self && CallRoles::isPolite(self->m_myId, id);
         },
         sendTo,
         [weak](const QString& id, const std::shared_ptr<CallPeerConnection>& pc) {
             if (const auto self = weak.lock())
                 self->m_negotiation->restartIce(id, pc);
         },
         [negotiation = std::weak_ptr<CallNegotiation>(engine->m_negotiation)](
             std::shared_ptr<CallPeerConnection> pc) { return CallNegotiation::makeOffer(negotiation, std::move(pc), true); },
         [weak](const QString& id) {
             if (const auto self = weak.lock())
                 self->dropPeer(id, false);
         },
         [weak](const QString& id) -> std::shared_ptr<CallPeerConnection> {
             const auto self = weak.lock();
             return self ? self->ensurePeer(id, std::nullopt) : nullptr;
         },
         [weak] {
             const auto self = weak.lock();
             return self && std::any_of(self->m_peers.ordered().begin(), self->m_peers.ordered().end(),
                                        [](const auto& peer) { return peer->isConnected(); });
         },
         [weak](const std::shared_ptr<PeerConn>& record) {
             // With a record, that peer's own history picks the text; without one, it is whether a
             // peer ever joined the call. A link that once worked was lost, and one that never did
             // was not established.
             if (const auto self = weak.lock())
                 self->m_lastError = (record ? record->everConnected : self->m_peerEverJoined)
                                         ? CallTexts::connectionLost
                                         : CallTexts::notEstablished;
         },
         [weak] {
             const auto self = weak.lock();
             // True when the table is empty and either a peer had joined or the call is one to
             // one. A group room that nobody has entered yet is therefore not taken for a deserted
             // one.
             return self && self->m_peers.isEmpty() && (self->m_peerEverJoined || self->m_direct);
         },
         [weak] {
             if (const auto self = weak.lock()) {
                 self->m_systemEndReason = CallSystemEndReason::failed;
                 self->leave();
             }
         },
         logLine,
         trackJob,
         touched,
         [weak] {
             if (const auto self = weak.lock())
                 self->refreshPhase();
         },
         publish});
    engine->m_moderation = CallModerator116::create(
        *engine->m_ports.socket, *engine->m_ports.clock, engine->m_ports.requestSession116,
        {[weak] {
             CallModerator116::Standing call;
             const auto self = weak.lock();
             if (!self)
                 return call;
             // Being in the room takes four things together: an active call, an admission, the
             // server's acknowledgement and a connected socket. If one is missing, the other
             // fields keep their defaults, so inRoom has to be read first.
             call.inRoom = self->m_active && self->m_admittedOnce && self->serverAcked()
                           && self->m_ports.socket->isConnected();
             if (!call.inRoom)
                 return call;
             call.room = self->m_roomId;
             call.callId = self->m_serverCallId;
             call.myId = self->m_myId;
             call.sameAccount = true;
             if (self->m_ports.app) {
                 const std::optional<CallIdentity> user = self->m_ports.app->myIdentity();
                 // Compares the identity signed in now with the account of the join. Without an
                 // app port there is nothing to compare, and the account counts as the same.
                 call.sameAccount = (user ? user->id : std::nullopt) == self->m_join->accountId();
             }
             call.sessionCurrent = self->isSessionCurrent116();
             call.session = self->m_join->session();
             call.transmissionAllowed = self->m_hold.transmissionAllowed();
             return call;
         },
         [weak] {
             const auto self = weak.lock();
             return self && self->m_conference116.latched();
         },
         record,
         [weak] {
             const auto self = weak.lock();
             return self ? self->m_join->generation() : 0;
         },
         [weak](quint64 generation) {
             const auto self = weak.lock();
             return self && self->isJoinCurrent(generation);
         },
         publish,
         [weak](const QString& text) {
             if (const auto self = weak.lock()) {
                 self->m_lastError = text;
                 self->publishChange();
             }
         },
         // A mute asked on hold applies when the hold ends.
         [weak] {
             const auto self = weak.lock();
             if (!self)
                 return;
             self->m_muted = true;
             // During a hold m_muted is already true and the value to return to lies in m_hold.
             // Were that copy left alone, release() would hand back the old state and undo this
             // mute.
             if (self->m_hold.onHold())
                 self->m_hold.setMutedBefore(true);
             self->m_levels.clearLocal();
             self->applyLocalTrackState();
             self->sendMediaState();
             self->publishChange();
         }});
    // Waits for the shared pointer: the fetch runs its jobs through track(), and inside the
    // constructor weak_from_this() is empty, so m_inFlight would go up and not come down again.
    if (engine->m_ports.prefetchIce)
        engine->m_ice->start();
    return engine;
}

// The callbacks capture this, yet lock weak_from_this() when they fire. The share keeps the engine
// alive while the method runs, even if a listener of changed() lets go of the last outside owner.
CallEngine::CallEngine(Ports ports)
    : m_ports(std::move(ports)),
      // The fetch lives inside the engine: its attempts run only while the engine does.
      m_ice(std::make_shared<IceServerFetch>(IceServerFetch::Ports{
          m_ports.clock, m_ports.fetchIce, m_ports.log,
          [this](std::function<QCoro::Task<void>()> job) { track(std::move(job)); }, this})),
      // Its ring timers end with the engine, and each one due runs the expiry.
      m_invites(m_ports.clock, this, [this] {
          if (const auto self = weak_from_this().lock())
              self->expireInvitations116();
      }),
      // The stream's reports reach the engine while it runs; the camera's return counts in inFlight.
      m_screenShare({[this](const std::shared_ptr<CallLocalStream>& stream, const CallScreenShareEvent& event) {
                         const auto self = weak_from_this().lock();
                         // A report from a replaced stream, or one that arrives after the call
                         // ended, is dropped here.
                         if (self && m_active && m_localStream == stream)
                             handleScreenShareEvent(event);
                     },
                     [this](QCoro::Task<void> work) {
                         ++m_inFlight;
                         // The weak pointer and the work are parameters and not captures: the
                         // lambda object is gone once this call returns, while parameters live in
                         // the coroutine's frame.
                         return SharedTask::run([](Weak weak, QCoro::Task<void> work) -> QCoro::Task<void> {
                             co_await std::move(work);
                             if (const auto self = weak.lock())
                                 --self->m_inFlight;
                         }(weak_from_this(), std::move(work)));
                     }}),
      // The tick, a held-back phase change and the ring timeout end with the engine.
      m_phaseClock(m_ports.clock, this,
                   {[this] {
                        if (const auto self = weak_from_this().lock())
                            self->phaseTick();
                    },
                    [this] {
                        if (const auto self = weak_from_this().lock())
                            self->refreshPhase();
                    },
                    [this] {
                        if (const auto self = weak_from_this().lock())
                            self->ringTimedOut();
                    }}),
      // A switch that waits to hold ends with the engine.
      m_netWatch(m_ports.clock, this, m_ports.netKinds, [this] {
          if (const auto self = weak_from_this().lock())
              self->netSwitched();
      }),
      m_joinRetry(m_ports.clock, this,
                  {[this] { return m_active && m_roomId.has_value(); }, [this] { return m_peers.isEmpty(); },
                   [this] {
                       if (const auto self = weak_from_this().lock())
                           self->m_join->sendJoin(false);
                   }})
{
}

CallEngine::~CallEngine()
{
    // Monitors hold the registry, the registry holds monitors: break the ring.
    for (const auto& peer : m_peers.ordered())
        if (peer->monitor)
            peer->monitor->detach();
}

void CallEngine::log(const QString& line) const
{
    if (m_ports.log)
        m_ports.log(line);
}

// Starts background work that nobody awaits. m_inFlight counts it from before the start, since the
// job may run to its end inside this very call.
void CallEngine::track(std::function<QCoro::Task<void>()> job)
{
    ++m_inFlight;
    runTracked(weak_from_this(), std::move(job));
}

// Takes the job by value so that its frame owns the function object. A lambda coroutine reads its
// captures from that object, and they would dangle after the first suspension if it were
// destroyed. An exception ends the job quietly and the count still goes down.
QCoro::Task<void> CallEngine::runTracked(Weak weak, std::function<QCoro::Task<void>()> job)
{
    try {
        co_await job();
    } catch (...) {
    }
    if (const auto self = weak.lock())
        --self->m_inFlight;
}

// The ringback and the system are brought up to date before changed() goes out, so a listener sees
// them agree with the engine. A session that is no longer current reports nothing to the system.
void CallEngine::publishChange()
{
    // A listener may release its owner of the engine while the signal is being delivered.
    const auto keep = shared_from_this();
    m_phaseCheck.published();
    updateRingback();
    if (isSessionCurrent116()) {
        m_ports.voip->callMuteChanged(m_muted);
        if (m_active)
            m_ports.voip->callVideoChanged(m_isVideo);
    }
    Q_EMIT changed();
}

void CallEngine::poorLinkChanged(bool poor)
{
    m_poorLink = poor;
    publishChange();
}

void CallEngine::send(const QString& name, const JSONValue& body)
{
    m_ports.socket->send(name, body);
}

bool CallEngine::isSessionCurrent116() const
{
    return m_join->sessionCurrent();
}

// Not a plain question: if the identity or the session no longer matches the join, it ends the
// call with leave() before it answers false. After false a caller must not rely on the stream, the
// peers or the room. An outdated generation answers false first, so a late coroutine of an old
// call cannot end the new one.
bool CallEngine::isJoinCurrent(quint64 generation)
{
    if (!m_active || generation != m_join->generation())
        return false;
    if (m_ports.app) {
        if (!m_ports.app->isMyIdentityID(m_join->accountId())) {
            leave();
            return false;
        }
    }
    if (!isSessionCurrent116()) {
        leave();
        return false;
    }
    return true;
}

// Runs platform steps strictly one after another: each new step awaits the one that was last when
// it was queued. With A running, B awaits A and C awaits B. A step that throws is treated as done,
// so it does not block those behind it.
SharedTask CallEngine::enqueuePlatform(std::function<QCoro::Task<void>()> operation)
{
    const std::optional<SharedTask> previous = m_platformTail;
    ++m_inFlight;
    Weak weak = weak_from_this();
    SharedTask task = SharedTask::run(
        [](Weak weak, std::optional<SharedTask> previous, std::function<QCoro::Task<void>()> operation)
            -> QCoro::Task<void> {
            if (previous)
                co_await *previous;
            try {
                co_await operation();
            } catch (...) {
            }
            // Lowered even when the operation failed; if the engine is gone there is no count left
            // to correct.
            if (const auto self = weak.lock())
                --self->m_inFlight;
        }(weak, previous, std::move(operation)));
    m_platformTail = task;
    return task;
}

// Turns a clock timer into something to await: the timer's callback and this coroutine hold copies
// of one shared task. The method reads m_ports as it starts, so it has to be called on a living
// engine.
QCoro::Task<void> CallEngine::sleep(double seconds)
{
    SharedTask done;
    const auto timer = m_ports.clock->after(seconds, nullptr, [done] { done.finish(); });
    co_await done;
}

// Derives the tone from the call's state and compares it with m_ringbackOn, so repeated calls
// neither restart nor stop a tone twice. It can be called after a change without knowing what
// changed.
void CallEngine::updateRingback()
{
    // Silent while the people picker is open: the user is choosing, not waiting.
    const bool wanted = m_initiator && m_active && serverAcked() && m_peers.isEmpty() && !m_invites.picking()
        && !m_hold.onHold();
    if (wanted) {
        // An unanswered call that is parked falls silent here, and the tone comes back once
        // transmission is allowed again.
        const bool desired = m_hold.transmissionAllowed();
        if (desired != m_ringbackOn) {
            m_ringbackOn = desired;
            if (desired)
                m_ports.sound->startRingback();
            else
                m_ports.sound->stopRingback();
        }
    } else if (m_ringbackOn) {
        m_ringbackOn = false;
        m_ports.sound->stopRingback();
    }
}

// Refusals come first and change nothing: an outgoing call to systemPeerId, and the room the
// engine is already in. Another running call is ended, then the state is reset in full before the
// join sequence starts. The returned task is that of the join sequence.
SharedTask CallEngine::join(const QString& room, bool video, std::optional<QString> myName, std::optional<QString> myId,
                            std::optional<QString> title, bool initiator, std::optional<bool> direct,
                            bool ownAudioSession, std::optional<QString> peerId)
{
    const auto keep = shared_from_this();
    if (initiator) {
        // The peer named by the caller wins over the app's lookup by room. An incoming call skips
        // this check.
        const std::optional<QString> callee = peerId ? peerId : (m_ports.app ? m_ports.app->callPeerID(room) : std::nullopt);
        if (callee == systemPeerId)
            return SharedTask::finished();
    }
    if (m_active && m_roomId == room)
        return SharedTask::finished();
    if (m_active) {
        log(QStringLiteral("вход в ") + room + QStringLiteral(" при живом звонке ") + m_roomId.value_or("null")
            + QStringLiteral(" — прежний завершаем"));
        // The old call's fields are cleared when this returns, while its platform steps go on in
        // the queue.
        leave();
    }

    const std::optional<CallIdentity> user = m_ports.app ? m_ports.app->myIdentity() : std::nullopt;
    const std::optional<QString> announce = myName ? myName : (user ? user->name : std::nullopt);

    m_join->open(user ? user->id : std::nullopt, initiator);
    m_moderation->reset();
    m_conference116.reset(true);
    // The default reason: an end that no timeout or failure explains counts as this side's own.
    m_systemEndReason = CallSystemEndReason::local;

    m_roomId = room;
    m_roomTitle = title;
    m_isVideo = video;
    m_lastError.reset();
    m_active = true;
    // An explicit answer wins, even an explicit false; otherwise the app is asked, and without an
    // app port the room counts as a group. markDirectRoom() can correct this later.
    m_direct = direct ? *direct : (m_ports.app && m_ports.app->isDirectRoom(room));
    m_myId = myId ? myId : (user ? user->id : std::nullopt);
    m_weak = m_ports.settings && m_ports.settings->weakNetMode();
    m_initiator = initiator;
    m_phaseCheck.forget();
    m_invites.clear();
    forgetServerState();
    m_phaseClock.begin();
    m_hold.clear();
    m_hold.setTransmissionAllowed(true);
    log(QStringLiteral("join room=") + room + QStringLiteral(" видео=") + flag(video) + QStringLiteral(" исходящий=")
        + flag(initiator) + QStringLiteral(" 1на1=") + flag(m_direct));

    const std::shared_ptr<VoIPPort> voip = m_ports.voip;
    // Goes through the queue because the teardown of a previous call ends with removeActiveRoom().
    // Run directly, this step could come first and have the new room removed by the old call. The
    // port and the room are copied, so the step does not need the engine.
    enqueuePlatform([voip, room]() -> QCoro::Task<void> { co_await voip->setActiveRoom(room); });
    publishChange();

    return m_join->start(room, video, announce, initiator, ownAudioSession, title.value_or(CallTexts::defaultTitle));
}

// What the server told of the room: its acknowledgement, the call id, the admission.
void CallEngine::forgetServerState()
{
    // Both join() and leave() come through here, so a new room does not begin with the call id or
    // the admission of the one before.
    m_phaseClock.forgetAck();
    m_serverCallId.reset();
    m_admittedOnce = false;
    m_conference116.forgetAdmitted();
    m_joinRetry.cancelMine();
}

// Does nothing once the talk has started. An outgoing call that the server acknowledged and nobody
// entered ends as unanswered, with the no-answer text. If a peer is there but the talk did not
// start, or the server stayed silent, the reason is failed and no text is set here.
void CallEngine::ringTimedOut()
{
    if (!m_active || m_phaseClock.talkStartedAt())
        return;
    const bool unanswered = serverAcked() && m_peers.isEmpty();
    if (m_initiator && unanswered)
        m_lastError = CallTexts::noAnswer;
    m_systemEndReason = unanswered ? CallSystemEndReason::unanswered : CallSystemEndReason::failed;
    log(QStringLiteral("не дождались ответа — завершаем"));
    leave();
}

// The server is told of the acceptance before the join starts. A repeated accept for the running
// room stops before that message, so it goes out once. The caller's name serves as the title of
// the call.
SharedTask CallEngine::acceptIncoming(const QString& room, bool video, const QString& callerName)
{
    const auto keep = shared_from_this();
    if (m_active && m_roomId == room) {
        log(QStringLiteral("звонок ") + room + QStringLiteral(" уже принят — повторный приём пропускаем"));
        return SharedTask::finished();
    }
    send(QStringLiteral("call:accepted"), CallOutgoing::accepted(room));
    return join(room, video, std::nullopt, std::nullopt, callerName, false, std::nullopt, false, std::nullopt);
}

void CallEngine::markDirectRoom()
{
    // Works in one direction: a call already marked as direct is not turned back into a group
    // call.
    if (m_active && !m_direct) {
        m_direct = true;
        log(QStringLiteral("комната определена как личная (кэш дочитан после join)"));
        publishChange();
    }
}

// Can be called at any time and repeatedly. The call's state is gone when it returns; the task
// covers what takes longer, namely stopping the capture, the pause for the tone and the platform's
// cleanup.
SharedTask CallEngine::leave()
{
    const auto keep = shared_from_this();
    // A park or resume still waiting finds its revision outdated when it wakes and leaves the
    // capture alone.
    m_hold.outdateParks();
    m_join->close();
    m_moderation->reset();
    m_conference116.reset(true);
    m_ports.sound->stopLostBeep();
    m_lostBeepOn = false;
    // Read and cleared even when no call is active, so an old busy mark does not change the tone
    // of a later call.
    const bool busy = std::exchange(m_endWithBusy, false);
    m_phaseClock.cancelRing();
    m_ringbackOn = false;
    m_ports.sound->stopRingback();

    if (!m_active) {
        // A second leave() joins the teardown already under way: the whole one if it is known,
        // otherwise the media part. This covers a leave() made again from within the first.
        if (m_callTeardownTask)
            return *m_callTeardownTask;
        if (m_mediaTeardownTask)
            return *m_mediaTeardownTask;
        return SharedTask::finished();
    }

    // Room, system call and reason are copied now, because the queued teardown needs them after
    // the fields are reset.
    const std::optional<QString> room = m_roomId;
    const CallJoinSequence::SystemCall system = m_join->takeSystemCall();
    const std::optional<QUuid> uuid = system.uuid;
    const bool managed = system.managed;
    const CallSystemEndReason reason = m_systemEndReason;
    log(QStringLiteral("leave room=") + room.value_or("null") + QStringLiteral(" участников=")
        + QString::number(m_peers.size()));
    m_audioRoute->unfollow();
    m_leaving = true;
    if (busy)
        m_ports.sound->busyTone();
    else
        m_ports.sound->hangupTone();
    // An unmanaged system call is ended at once; a managed one waits for the queued teardown
    // below.
    if (uuid && !managed)
        m_ports.voip->endOutgoing(*uuid, reason);
    m_joinRetry.stop();
    m_phaseClock.stopTicking();
    m_netWatch.stop();
    m_levels.stop();
    m_netStateSent = false;

    if (isSessionCurrent116()) {
        if (m_phaseClock.acked()) {
            send(QStringLiteral("call:leave"), CallOutgoing::leave(room));
        } else if (room) {
            // Without an acknowledgement the join may still sit in the socket's buffer, where a
            // reconnect would send it after the call ended, so it is withdrawn. It may also have
            // gone out already, and so a connected socket sends the leave as well.
            m_ports.socket->dropBuffered(QStringLiteral("call:join"), *room);
            if (m_ports.socket->isConnected())
                send(QStringLiteral("call:leave"), CallOutgoing::leave(room));
        }
    }
    m_join->unsubscribe();

    m_recovery->clear();
    m_phaseCheck.forget();
    // A monitor's detach can publish a poor-link change: the records leave the table first.
    const auto peers = m_peers.takeAll();
    for (const auto& peer : peers) {
        peer->restarting = false;
        stopMonitor(*peer);
        peer->pc->close();
    }
    m_early.removeAll();
    m_peerRoster.clear();

    m_screenShare.tearDown(m_localStream);
    // The field is emptied before the stream stops, so reports the stream makes while stopping no
    // longer match m_localStream and are ignored.
    const std::shared_ptr<CallLocalStream> stream = std::exchange(m_localStream, nullptr);
    if (stream)
        stream->stop();
    // Kept apart from the platform queue so that the capture winds down at once instead of waiting
    // behind earlier platform steps.
    m_mediaTeardownTask = SharedTask::run([](std::shared_ptr<CallLocalStream> stream) -> QCoro::Task<void> {
        if (stream)
            co_await stream->waitForStop();
    }(stream));

    // Inactive from here on, so a publish or a late callback finds no call. The fields after it
    // return to what the next join() expects.
    m_active = false;
    m_peerEverJoined = false;
    m_recovery->settle();
    forgetServerState();
    m_leaving = false;
    m_phaseClock.end();
    m_roomId.reset();
    m_audioRoute->forget();
    m_muted = false;
    m_cameraOff = false;
    m_videoCapped = false;
    // A camera request of this call must not block the next one's.
    m_videoPermissionTask.reset();
    m_cameraSettingsGeneration070.reset();
    m_cameraSendersPending070 = false;
    m_invites.clear();
    m_hold.clear();

    const SharedTask media = *m_mediaTeardownTask;
    const std::shared_ptr<VoIPPort> voip = m_ports.voip;
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    // The teardown uses local copies alone, which keeps this out of the [=] capture: it can finish
    // after the engine is gone. Using a member inside the lambda would break that.
    const double grace = hangupToneGrace;
    Weak weak = weak_from_this();
    m_callTeardownTask = enqueuePlatform([=]() -> QCoro::Task<void> {
        co_await media;
        if (grace > 0) {
            if (const auto self = weak.lock()) {
                // self stays in scope and holds the engine through the pause. If the engine is
                // already gone, the pause is skipped and the cleanup goes on.
                QCoro::Task<void> pause = self->sleep(grace);
                co_await std::move(pause);
            }
        }
        // The managed call is reported as ended only after the capture has stopped and the pause
        // has passed, with the reason copied at the start.
        if (uuid && managed)
            voip->endOutgoing(*uuid, reason);
        co_await voip->clearAcceptedCall();
        if (room)
            co_await voip->finishRoom(*room);
        else
            co_await voip->finishAllRooms();
        co_await audio->deactivateSession();
        co_await voip->removeActiveRoom();
    });
    publishChange();
    return *m_callTeardownTask;
}

// The one place that turns the flags into track states, so callers change m_muted, m_cameraOff or
// the hold first and then call it. Held and not muted gives false && true, and the microphone
// stays off without m_muted being touched. It also works without a stream, for the peers' sound.
void CallEngine::applyLocalTrackState()
{
    const bool live = m_hold.live();
    if (m_localStream) {
        m_localStream->setAudioEnabled(live && !m_muted);
        m_localStream->setVideoEnabled(live && !m_cameraOff);
    }
    // A held or parked call neither sends nor plays sound.
    const auto peers = m_peers.ordered();
    for (const auto& peer : peers)
        peer->pc->setRemoteAudioEnabled(live);
}

void CallEngine::toggleMute()
{
    const auto keep = shared_from_this();
    // On hold the flag holds the state to come back to.
    if (m_hold.onHold())
        return;
    m_muted = !m_muted;
    // The level measured last would otherwise stay on show for a muted microphone.
    if (m_muted)
        m_levels.clearLocal();
    applyLocalTrackState();
    sendMediaState();
    publishChange();
}

// Flips the track on or off but keeps it and its senders, so no new offer is needed. Bringing up a
// camera that is not there yet is the work of enableVideo().
void CallEngine::toggleCamera()
{
    const auto keep = shared_from_this();
    if (m_hold.onHold())
        return;
    m_cameraOff = !m_cameraOff;
    applyLocalTrackState();
    sendMediaState();
    publishChange();
}

void CallEngine::switchCamera()
{
    if (m_localStream)
        m_localStream->switchCamera();
}

// Group calls send a small picture to each peer; a call back to one peer gets the full one.
void CallEngine::applyVideoLimits()
{
    if (m_direct)
        return;
    const bool cap = CallVideoLimits::shouldCap(int(m_peers.ordered().size()));
    // Without a need for a cap and with none set, the encoders are left alone. After a cap this
    // line lets one more pass through, which writes the solo values back.
    if (!cap && !m_videoCapped)
        return;
    const int bps = cap ? CallVideoLimits::groupBps : CallVideoLimits::soloBps;
    const int fps = cap ? CallVideoLimits::groupFps : CallVideoLimits::soloFps;
    // The factor depends on the width the camera delivers, if known; outside a group it is 1, the
    // full size.
    const double scale =
        cap ? CallVideoLimits::scaleDown(m_localStream ? m_localStream->captureWidth() : std::nullopt) : 1;
    // Written again even if the cap was already on, because a connection added since then does not
    // have it yet.
    for (const auto& peer : m_peers.ordered())
        peer->pc->setVideoEncoding(bps, fps, scale);
    if (cap != m_videoCapped)
        log(cap ? QStringLiteral("видео зажато: 320x240, 15 к/с") : QStringLiteral("видео вернули в обычное качество"));
    m_videoCapped = cap;
}

void CallEngine::setHold(bool on)
{
    const auto keep = shared_from_this();
    // Read before confirmAuto(), which clears the mark that is being asked for.
    const bool wasAuto = m_hold.autoHeld();
    m_hold.confirmAuto();
    // Pressing hold during the system's hold makes it the user's: the audio's return no longer lifts it.
    if (m_active && on == m_hold.onHold() && wasAuto) {
        publishChange();
        return;
    }
    holdChange(on, false);
}

// The way into and out of a hold for the user, the system and a park; a request for the state the
// call is already in does nothing. The flags change first, then the tracks, then the peers are
// told. With the microphone on and the camera off, the hold keeps (false, true), shows (true,
// true) and gives (false, true) back at the end.
void CallEngine::holdChange(bool on, bool automatic)
{
    const auto keep = shared_from_this();
    if (!m_active || m_hold.onHold() == on)
        return;
    if (on) {
        // Ends a screen share before the state is kept, because its end may decide the camera flag
        // to be restored later.
        if (const std::optional<bool> cameraOff = m_screenShare.endForHold(m_localStream))
            m_cameraOff = *cameraOff;
        m_hold.hold(m_muted, m_cameraOff, automatic);
        // Peers see a held call as silent and dark; the states come back at its end.
        m_muted = true;
        m_cameraOff = true;
        m_levels.clearLocal();
    } else {
        const CallHold::Kept kept = m_hold.release();
        m_muted = kept.muted.value_or(false);
        m_cameraOff = kept.cameraOff.value_or(false);
    }
    applyLocalTrackState();
    log(on ? QStringLiteral("разговор на удержании") : QStringLiteral("удержание снято"));
    sendHoldState();
    sendMediaState();
    updateLostBeep();
    updateRingback();
    publishChange();
    // A camera started during the hold is sent now.
    if (!on && m_hold.transmissionAllowed() && m_cameraSendersPending070)
        enableVideo();
}

// For the system taking the sound and giving it back. The return lifts a hold only while it still
// carries the automatic mark, which setHold(), confirmAutoHold() and parkTransmission() remove.
void CallEngine::autoHold(bool on)
{
    const auto keep = shared_from_this();
    if (!m_active)
        return;
    if (on) {
        // A hold the user made stays the user's.
        if (m_hold.onHold())
            return;
        log(QStringLiteral("звук забрала система (скорее всего звонок по телефону) — удержание"));
        holdChange(true, true);
    } else if (m_hold.autoHeld()) {
        m_hold.confirmAuto();
        log(QStringLiteral("звук вернулся — снимаем удержание"));
        holdChange(false, false);
    }
}

// Makes the current hold the user's own without lifting it, so the return of the sound no longer
// ends it.
void CallEngine::confirmAutoHold()
{
    const auto keep = shared_from_this();
    m_hold.confirmAuto();
    updateRingback();
    if (isSessionCurrent116()) {
        m_ports.voip->callMuteChanged(m_muted);
        if (m_active)
            m_ports.voip->callVideoChanged(m_isVideo);
    }
    publishChange();
}

// When this returns, transmission is barred and an active call is on hold; only the preparation
// and the stop of the capture are left to the returned task.
SharedTask CallEngine::parkTransmission()
{
    const auto keep = shared_from_this();
    m_hold.transmit(false);
    // A park makes any hold of the call the user's.
    m_hold.confirmAuto();
    holdChange(true, false);
    // holdChange() returns early for a call already on hold, so the tracks and the listeners are
    // served here as well.
    applyLocalTrackState();
    publishChange();
    const std::shared_ptr<CallLocalStream> stream = m_localStream;
    const std::function<SharedTask()> prepare = prepareForHold;
    if (!prepare && !stream)
        return SharedTask::finished();
    // The capture stops after the hold preparation, unless a later park or resume, or
    // the call's end, came first.
    return SharedTask::run([](Weak weak, std::function<SharedTask()> prepare, quint64 revision) -> QCoro::Task<void> {
        if (prepare) {
            const SharedTask preparing = prepare();
            co_await preparing;
        }
        std::shared_ptr<CallLocalStream> stream;
        // The stream is read after the preparation and only if this park is still the latest, so a
        // call resumed in the meantime keeps its capture.
        if (const auto self = weak.lock(); self && self->m_active && self->m_hold.parkCurrent(revision))
            stream = self->m_localStream;
        if (stream)
            co_await stream->setCaptureSuspended(true);
    }(weak_from_this(), prepare, m_hold.parkRevision()));
}

SharedTask CallEngine::resumeTransmission()
{
    const auto keep = shared_from_this();
    if (!isJoinCurrent(m_join->generation()))
        return SharedTask::finished();
    // Comes before parkRevision() is read below: a park still preparing becomes outdated, while
    // this resume carries the newest revision.
    m_hold.outdateParks();
    // The capture runs again first; the call sends only when no park or new join came meanwhile.
    return SharedTask::run([](Weak weak, std::shared_ptr<CallLocalStream> stream, quint64 revision,
                              quint64 join) -> QCoro::Task<void> {
        if (stream)
            co_await stream->setCaptureSuspended(false);
        const auto self = weak.lock();
        // Checked after the wait, as the call may have ended, changed or been parked again while
        // the capture came back.
        if (!self || !self->isJoinCurrent(join) || !self->m_hold.parkCurrent(revision))
            co_return;
        // Allowed before the hold is lifted, because holdChange() looks at this permission when it
        // decides whether to send a camera that was started during the hold.
        self->m_hold.setTransmissionAllowed(true);
        // A resume ends a hold of the call, whoever made it.
        self->m_hold.confirmAuto();
        self->holdChange(false, false);
        self->applyLocalTrackState();
        self->updateRingback();
        self->publishChange();
    }(weak_from_this(), m_localStream, m_hold.parkRevision(), m_join->generation()));
}

void CallEngine::setWaitingCall(std::optional<WaitingCall> call)
{
    const auto keep = shared_from_this();
    // Only the coordinator's current engine takes a second call; clearing is always taken.
    if (call && !acceptsWaitingEvents)
        return;
    // A copy for the log, since the call itself is moved into m_hold on the next line. A false
    // answer from there means that nothing changed, and nothing is logged or published.
    const std::optional<WaitingCall> shown = call;
    if (!m_hold.setWaiting(std::move(call)))
        return;
    if (shown)
        log(QStringLiteral("ожидающий вызов от ") + callLogText(shown->callerName) + QStringLiteral(" (")
            + callLogText(shown->roomId) + QStringLiteral(")"));
    else
        log(QStringLiteral("ожидающий вызов снят"));
    publishChange();
}

// This engine carries one call, so the answer is handed to onWaitingAnswer. Without that hook the
// running call goes on and the user gets a message.
SharedTask CallEngine::acceptWaiting()
{
    const auto keep = shared_from_this();
    if (onWaitingAnswer)
        return onWaitingAnswer();
    m_lastError = QStringLiteral("Ответ на второй звонок пока недоступен. Текущий разговор продолжается.");
    publishChange();
    return SharedTask::finished();
}

void CallEngine::declineWaiting()
{
    const auto keep = shared_from_this();
    // Taken out before anything is sent, so a second press finds no waiting call and sends no
    // second decline.
    const std::optional<WaitingCall> waiting = m_hold.takeWaiting();
    if (!waiting)
        return;
    const WaitingCall& call = *waiting;
    // An empty call id is sent as absent, not as an empty string.
    send(QStringLiteral("call:decline"),
         CallOutgoing::decline(call.roomId, true, call.callId.isEmpty() ? std::nullopt : std::optional(call.callId)));
    log(QStringLiteral("ожидающий вызов отклонён"));
    publishChange();
}

// Acts only when m_hold reports that it dropped a waiting call for this room and id. An empty room
// or an inactive engine changes nothing, and the running call is left as it is.
void CallEngine::pushCallCancelled(const QString& roomId, const std::optional<QString>& callId)
{
    const auto keep = shared_from_this();
    // The push only withdraws the waiting call; the call itself ends by the server's own word.
    if (!m_active || roomId.isEmpty() || m_hold.withdraw(roomId, callId) != CallHold::Withdrawn::dropped)
        return;
    log(QStringLiteral("ожидающий вызов отменён (пуш)"));
    log(QStringLiteral("ожидающий вызов снят"));
    publishChange();
}

} // namespace qelt
