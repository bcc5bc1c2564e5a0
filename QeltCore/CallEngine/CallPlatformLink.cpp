/*
 * Connects the call engine with the accept flow and the system's call controls, in both
 * directions. The constructor gives the flow its callbacks, and each change of the engine runs
 * sync, which reports hold and proximity only when they differ from the last value. Interruptions
 * are tied to a scope, a room with a fresh UUID, which is replaced with the join it belongs to.
 * Requests from the system come in through the remaining methods, which check the engine's state
 * where it matters and pass them on.
 */
#include "CallEngine/CallPlatformLink.h"

namespace qelt {

CallPlatformLink::CallPlatformLink(std::shared_ptr<CallEngine> engine, CallAcceptFlow& flow,
                                   std::function<void(bool)> holdToSystem, std::function<void(bool)> proximity)
    : m_engine(std::move(engine)), m_flow(flow), m_holdToSystem(std::move(holdToSystem)),
      m_proximity(std::move(proximity))
{
    // The flow lives outside this object and may keep these callbacks longer than the link, so
    // they hold the engine weakly and do nothing once it is gone.
    std::weak_ptr<CallEngine> weak = m_engine;
    m_flow.setIsCallActive([weak] {
        const auto engine = weak.lock();
        return engine && engine->active();
    });
    m_flow.setEndActiveCall([weak]() -> QCoro::Task<void> {
        const auto engine = weak.lock();
        if (!engine || !engine->active())
            co_return;
        const SharedTask leaving = engine->leave();
        // Whoever awaits this callback goes on only after the awaited leave, not merely after
        // asking for it.
        co_await leaving;
    });
    m_flow.setOnEnded([weak](const QString& room) {
        const auto engine = weak.lock();
        // A call that has no room id yet is taken for the ended one; otherwise the ids must be
        // equal, so the end of another room leaves this call alone.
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
    // The signal brings later changes only; this picks up an engine that is already in a call.
    trackInterruptionScope();
}

CallPlatformLink::~CallPlatformLink() = default;

void CallPlatformLink::sync()
{
    trackInterruptionScope();
    const CallEngine& engine = *m_engine;
    // A hold the engine took by itself gives false here, though onHold is true, so it is not
    // announced to the system as the user's hold.
    const bool held = engine.active() && engine.onHold() && !engine.autoHeld();
    if (held != m_lastHold) {
        m_lastHold = held;
        if (m_holdToSystem)
            m_holdToSystem(held);
    }
    if (m_proximity) {
        // The desktop engine selects no earpiece device: none counts as the receiver.
        const bool wanted = engine.active() && !engine.isVideo() && !engine.speakerOn() && !engine.bluetoothOn();
        if (wanted != m_lastProximity) {
            m_lastProximity = wanted;
            m_proximity(wanted);
        }
    }
}

void CallPlatformLink::trackInterruptionScope()
{
    const CallEngine& engine = *m_engine;
    std::optional<Scope> next;
    if (engine.active() && engine.transmissionAllowed()) {
        // The same join keeps its scope and UUID through repeated syncs; a new join generation
        // goes on to replace them.
        if (m_interruptionEngine == &engine && m_interruptionJoinGeneration == engine.joinGeneration())
            return;
        m_interruptionEngine = &engine;
        m_interruptionJoinGeneration = engine.joinGeneration();
        if (engine.roomId())
            next = Scope{*engine.roomId(), QUuid::createUuid()};
    } else {
        // Already cleared, so the callback is not told of the same empty scope again.
        if (!m_interruptionEngine && !m_interruptionJoinGeneration)
            return;
        m_interruptionEngine = nullptr;
        m_interruptionJoinGeneration.reset();
    }
    m_interruptionScope = next;
    if (m_onInterruptionScopeChanged)
        m_onInterruptionScopeChanged(m_interruptionScope);
}

void CallPlatformLink::setOnInterruptionScopeChanged(std::function<void(const std::optional<Scope>&)> callback)
{
    // A new callback hears the current scope at once, even an empty one, and need not wait for the
    // next change.
    m_onInterruptionScopeChanged = std::move(callback);
    if (m_onInterruptionScopeChanged)
        m_onInterruptionScopeChanged(m_interruptionScope);
}

void CallPlatformLink::setOpenCallScreen(
    std::function<void(const QString& room, bool video, const std::optional<QString>& name)> open)
{
    m_openCallScreen = std::move(open);
    if (m_openCallScreen) {
        // The flow's lambda gets its own copy of the function, so it does not reach into this
        // object.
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
    // The scope is refreshed before the comparison, so one kept from an earlier join is refused
    // even when the room is the same: its UUID differs.
    trackInterruptionScope();
    if (!m_interruptionScope || *m_interruptionScope != scope)
        return;
    m_engine->autoHold(hold);
}

void CallPlatformLink::systemHold(const QString& room, bool held)
{
    if (m_engine->roomId() == room)
        systemHold(held);
}

void CallPlatformLink::systemHold(bool held)
{
    // Noted before the engine is touched: when the engine then reports this same hold, sync finds
    // no difference and does not send the system its own request back.
    m_lastHold = held;
    CallEngine& engine = *m_engine;
    // The system only confirms the hold the engine took itself.
    if (engine.active() && engine.onHold() == held && engine.autoHeld()) {
        engine.confirmAutoHold();
        return;
    }
    engine.applyHold(held);
}

void CallPlatformLink::systemMute(const QString& room, bool muted)
{
    if (m_engine->roomId() == room)
        mute(*m_engine, muted);
}

void CallPlatformLink::systemMute(bool muted)
{
    mute(*m_engine, muted);
}

void CallPlatformLink::mute(CallEngine& engine, bool muted)
{
    if (!engine.active())
        return;
    // During a hold the request goes to the mute state kept from before it, and the current one is
    // not toggled.
    if (engine.onHold()) {
        engine.setMutedBeforeHold(muted);
        return;
    }
    // The engine offers a toggle here, so a repeated request must stop at this check: muting an
    // already muted call would unmute it.
    if (muted != engine.muted())
        engine.toggleMute();
}

void CallPlatformLink::callCancelled(const QString& roomId, const std::optional<QString>& callId)
{
    m_engine->pushCallCancelled(roomId, callId);
}

void CallPlatformLink::loggedOut()
{
    if (m_engine->active())
        m_engine->leave();
}

} // namespace qelt
