#pragma once
// Glue between a system-call integration and one call engine or one coordinator (whose
// current call is then the link's engine): the accept flow's callbacks,
// the system's hold indicator and proximity request kept in step with the engine, and the
// system's hold, mute, interruption, cancellation and sign-out events handed to the
// engine. The desktop application makes none; the core carries it for integrations that
// have a system call screen. Main thread only.

#include "CallEngine/CallCoordinator.h"
#include "CallEngine/CallEngine.h"
#include "CallSystem/CallAcceptFlow.h"
#include "CallSystem/CallAudioInterruptionPolicy.h"

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class CallPlatformLink {
public:
    using Scope = CallAudioInterruptionPolicy::Scope;

    CallPlatformLink(std::shared_ptr<CallEngine> engine, CallAcceptFlow& flow, std::function<void(bool)> holdToSystem,
                     std::function<void(bool)> proximity = {});
    CallPlatformLink(std::shared_ptr<CallCoordinator> coordinator, CallAcceptFlow& flow,
                     std::function<void(bool)> holdToSystem, std::function<void(bool)> proximity = {});
    ~CallPlatformLink();
    CallPlatformLink(const CallPlatformLink&) = delete;
    CallPlatformLink& operator=(const CallPlatformLink&) = delete;

    const std::shared_ptr<CallEngine>& engine() const { return m_coordinator ? m_coordinator->current() : m_engine; }
    const std::optional<Scope>& interruptionScope() const { return m_interruptionScope; }
    // Called at once with the current scope, then on every change.
    void setOnInterruptionScopeChanged(std::function<void(const std::optional<Scope>&)> callback);
    // Also handed to the flow, which may open a screen for an accept that waited.
    void setOpenCallScreen(std::function<void(const QString& room, bool video, const std::optional<QString>& name)> open);

    void systemHold(const QString& room, bool held);
    void systemHold(bool held);
    void systemMute(const QString& room, bool muted);
    void systemMute(bool muted);
    void interruption(const Scope& scope, bool hold);
    void callCancelled(const QString& roomId, const std::optional<QString>& callId);
    void loggedOut();

private:
    void sync();
    void trackInterruptionScope();
    void mute(CallEngine& engine, bool muted);

    const std::shared_ptr<CallEngine> m_engine;
    const std::shared_ptr<CallCoordinator> m_coordinator;
    CallAcceptFlow& m_flow;
    const std::function<void(bool)> m_holdToSystem;
    const std::function<void(bool)> m_proximity;
    QObject m_context; // the change subscription ends with the link
    bool m_lastHold = false;
    bool m_lastProximity = false;
    const CallEngine* m_interruptionEngine = nullptr;
    std::optional<quint64> m_interruptionJoinGeneration;
    std::optional<Scope> m_interruptionScope;
    std::function<void(const std::optional<Scope>&)> m_onInterruptionScopeChanged;
    std::function<void(const QString&, bool, const std::optional<QString>&)> m_openCallScreen;
};

} // namespace qelt
