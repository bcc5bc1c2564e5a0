/*
 * Joins the accept flow and the system's call controls to either one engine or a coordinator; the
 * constructor used decides which, and later calls branch on m_coordinator. Requests from the flow
 * arrive through callbacks that hold weak pointers, so the flow does not keep the calls alive. The
 * other way round, each change signal runs sync(), which renews the interruption scope and reports
 * hold and proximity only when they differ from the value last recorded. Holds and mutes from the
 * system go straight to the engine or coordinator concerned.
 */
#include "CallEngine/CallPlatformLink.h"

namespace qelt {

CallPlatformLink::CallPlatformLink(std::shared_ptr<CallEngine> engine, CallAcceptFlow& flow,
                                   std::function<void(bool)> holdToSystem, std::function<void(bool)> proximity)
    : m_engine(std::move(engine)), m_flow(flow), m_holdToSystem(std::move(holdToSystem)),
      m_proximity(std::move(proximity))
{
    std::weak_ptr<CallEngine> weak = m_engine;
    m_flow.setIsCallActive([weak] {
        const auto engine = weak.lock();
        return engine && engine->active();
    });
    m_flow.setEndActiveCall([weak]() -> QCoro::Task<void> {
        const auto engine = weak.lock();
        if (!engine || !engine->active())
            co_return;
        // The leave is awaited, so whoever awaits this callback goes on only after it has
        // finished.
        const SharedTask leaving = engine->leave();
        co_await leaving;
    });
    m_flow.setOnEnded([weak](const QString& room) {
        const auto engine = weak.lock();
        // An active engine that has no room id yet is left whichever room ended; one in room A
        // ignores the end of room B.
        if (engine && engine->active() && (!engine->roomId() || *engine->roomId() == room))
            engine->leave();
    });
    m_flow.setOnDecline([](const QString&) {});
    auto accept = [weak](const QString& room, bool video, const QString& callerName) {
        if (const auto engine = weak.lock())
            engine->join(room, video, std::nullopt, std::nullopt, callerName, false, std::nullopt, false, std::nullopt);
    };
    // An accept the flow kept before the link existed is joined here at once.
    m_flow.setOnAccept(accept);
    QObject::connect(m_engine.get(), &CallEngine::changed, &m_context, [this] { sync(); });
    // A call may already be running when the link is made, and no change signal would announce it.
    trackInterruptionScope();
}

CallPlatformLink::CallPlatformLink(std::shared_ptr<CallCoordinator> coordinator, CallAcceptFlow& flow,
                                   std::function<void(bool)> holdToSystem, std::function<void(bool)> proximity)
    : m_coordinator(std::move(coordinator)), m_flow(flow), m_holdToSystem(std::move(holdToSystem)),
      m_proximity(std::move(proximity))
{
    std::weak_ptr<CallCoordinator> weak = m_coordinator;
    m_flow.setIsCallActive([weak] {
        const auto coordinator = weak.lock();
        return coordinator && coordinator->current()->active();
    });
    m_flow.setOnEnded([weak](const QString& room) {
        if (const auto coordinator = weak.lock()) {
            // An empty room names no particular call, so all are left.
            if (room.isEmpty())
                coordinator->leaveAll();
            else
                coordinator->end(room);
        }
    });
    m_flow.setOnDeclineSession([weak](const QString& room, const std::optional<QString>& callId) {
        if (const auto coordinator = weak.lock())
            coordinator->callCancelled(room, callId);
    });
    m_flow.setOnAcceptCall([weak](const CallAcceptFlow::Call& call) -> QCoro::Task<bool> {
        std::shared_ptr<CallCoordinator> coordinator = weak.lock();
        if (!coordinator)
            co_return false;
        // The coroutine holds only a reference to the call, so the room needed after the wait is
        // copied first.
        const QString room = call.roomId;
        SharedTask answering = coordinator->answer(room, call.video, call.callerName, std::nullopt, true);
        // Let go for the wait, so that this coroutine does not itself keep the coordinator alive;
        // it is locked again afterwards, and one gone meanwhile gives false.
        coordinator.reset();
        co_await answering;
        coordinator = weak.lock();
        // Finishing the answer is not enough: the current call must be active and in this very
        // room, as another may have taken its place during the wait.
        co_return coordinator && coordinator->current()->active() && coordinator->current()->roomId() == room;
    });
    QObject::connect(m_coordinator.get(), &CallCoordinator::changed, &m_context, [this] { sync(); });
    trackInterruptionScope();
}

CallPlatformLink::~CallPlatformLink() = default;

void CallPlatformLink::sync()
{
    // Done before the callbacks below, so that code they run finds the scope already brought up to
    // date.
    trackInterruptionScope();
    const CallEngine& engine = *this->engine();
    // An automatic hold counts as no hold here: onHold and autoHeld both true give false, so one
    // that starts on a running call reports nothing.
    const bool held = engine.active() && engine.onHold() && !engine.autoHeld();
    if (held != m_lastHold) {
        m_lastHold = held;
        if (m_holdToSystem)
            m_holdToSystem(held);
    }
    if (m_proximity) {
        // Only a call held to the ear: a selected headset or loudspeaker needs no sensor.
        const bool wanted = engine.proximityWanted();
        if (wanted != m_lastProximity) {
            m_lastProximity = wanted;
            m_proximity(wanted);
        }
    }
}

void CallPlatformLink::trackInterruptionScope()
{
    const CallEngine& engine = *this->engine();
    std::optional<Scope> next;
    if (engine.active() && engine.transmissionAllowed()) {
        // The engine's address and its join generation together identify a join. While both match,
        // the scope keeps its id through any number of change signals; a new join, or another
        // engine becoming current, gets a new id even in the same room.
        if (m_interruptionEngine == &engine && m_interruptionJoinGeneration == engine.joinGeneration())
            return;
        m_interruptionEngine = &engine;
        m_interruptionJoinGeneration = engine.joinGeneration();
        if (engine.roomId())
            next = Scope{*engine.roomId(), QUuid::createUuid()};
    } else {
        // Nothing was tracked, so the callback is not told again that there is no scope.
        if (!m_interruptionEngine && !m_interruptionJoinGeneration)
            return;
        m_interruptionEngine = nullptr;
        m_interruptionJoinGeneration.reset();
    }
    // Everything is stored before the callback runs: if that leads back here with the call
    // unchanged, the early returns above end it.
    m_interruptionScope = next;
    if (m_onInterruptionScopeChanged)
        m_onInterruptionScopeChanged(m_interruptionScope);
}

void CallPlatformLink::setOnInterruptionScopeChanged(std::function<void(const std::optional<Scope>&)> callback)
{
    m_onInterruptionScopeChanged = std::move(callback);
    // A callback set in the middle of a call learns the present scope at once, or that there is
    // none.
    if (m_onInterruptionScopeChanged)
        m_onInterruptionScopeChanged(m_interruptionScope);
}

void CallPlatformLink::setOpenCallScreen(
    std::function<void(const QString& room, bool video, const std::optional<QString>& name)> open)
{
    m_openCallScreen = std::move(open);
    // An empty function is passed on as empty; wrapped in the lambda it would look callable and
    // throw when called.
    if (m_openCallScreen) {
        auto forward = m_openCallScreen;
        m_flow.setOpenCallScreen(
            [forward](const QString& room, bool video, const QString& name) { forward(room, video, name); });
    } else {
        m_flow.setOpenCallScreen({});
    }
    m_flow.tryOpen();
}

void CallPlatformLink::interruption(const Scope& scope, bool hold)
{
    // Brought up to date first, so that an interruption begun under an earlier join fails the
    // comparison and cannot hold the present call.
    trackInterruptionScope();
    if (!m_interruptionScope || *m_interruptionScope != scope)
        return;
    engine()->autoHold(hold);
}

void CallPlatformLink::systemHold(const QString& room, bool held)
{
    if (m_coordinator)
        m_coordinator->systemHold(room, held);
    else if (m_engine->roomId() == room)
        systemHold(held);
}

void CallPlatformLink::systemHold(bool held)
{
    // Recorded before the engine acts: its change signal runs sync(), which would otherwise send
    // the same hold back to the system.
    m_lastHold = held;
    CallEngine& engine = *this->engine();
    // The system only confirms the hold the engine took itself.
    if (engine.active() && engine.onHold() == held && engine.autoHeld()) {
        engine.confirmAutoHold();
        return;
    }
    engine.applyHold(held);
}

void CallPlatformLink::systemMute(const QString& room, bool muted)
{
    // The room picks the engine, so a mute can reach the held call while another is current; a
    // room that matches neither is ignored.
    const std::shared_ptr<CallEngine>& current = engine();
    if (current->roomId() == room)
        mute(*current, muted);
    else if (m_coordinator && m_coordinator->heldEngine() && m_coordinator->heldEngine()->roomId() == room)
        mute(*m_coordinator->heldEngine(), muted);
}

void CallPlatformLink::systemMute(bool muted)
{
    mute(*engine(), muted);
}

void CallPlatformLink::mute(CallEngine& engine, bool muted)
{
    if (!engine.active())
        return;
    // During a hold the live mute state is left alone and the wish is handed over separately.
    if (engine.onHold()) {
        engine.setMutedBeforeHold(muted);
        return;
    }
    // The change is made by a toggle, so without this comparison a repeated mute would unmute the
    // call.
    if (muted != engine.muted())
        engine.toggleMute();
}

void CallPlatformLink::callCancelled(const QString& roomId, const std::optional<QString>& callId)
{
    if (m_coordinator)
        m_coordinator->callCancelled(roomId, callId);
    else
        m_engine->pushCallCancelled(roomId, callId);
}

void CallPlatformLink::loggedOut()
{
    // The coordinator is told even when no call runs; a lone engine only while active.
    if (m_coordinator)
        m_coordinator->leaveAll();
    else if (m_engine->active())
        m_engine->leave();
}

} // namespace qelt
