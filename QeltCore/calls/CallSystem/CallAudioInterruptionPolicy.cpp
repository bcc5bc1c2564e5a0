/*
 * Turns audio interruption events into hold decisions for the selected scope; an event for another
 * scope changes nothing. One flag records that this policy asked for the hold, the other that an
 * end notice allowed resuming, and recover weighs both against the current availability. The gate
 * shares none of that state and simply matches two queues front to front.
 */
#include "CallSystem/CallAudioInterruptionPolicy.h"

namespace qelt {

void CallAudioInterruptionPolicy::select(const std::optional<Scope>& scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    m_ownsInterruption = false;
    m_recoveryAllowed = false;
}

std::optional<bool> CallAudioInterruptionPolicy::handle(const Event& event, const Scope& scope,
                                                        const Availability& availability)
{
    if (!m_scope || *m_scope != scope)
        return std::nullopt;
    if (std::holds_alternative<Began>(event)) {
        // A new begin withdraws an earlier permission to resume, but asks for a hold only if none
        // is owned yet.
        m_recoveryAllowed = false;
        if (!availability.canCapture() && !m_ownsInterruption) {
            m_ownsInterruption = true;
            return true;
        }
        return std::nullopt;
    }
    if (const auto* ended = std::get_if<Ended>(&event)) {
        if (!m_ownsInterruption)
            return std::nullopt;
        // With shouldResume false the hold stays owned, so a later availability change alone
        // cannot lift it.
        m_recoveryAllowed = ended->shouldResume;
    }
    return recover(availability);
}

std::optional<bool> CallAudioInterruptionPolicy::recover(const Availability& availability)
{
    if (m_ownsInterruption && availability.canCapture() && m_recoveryAllowed) {
        m_ownsInterruption = false;
        m_recoveryAllowed = false;
        return false;
    }
    return std::nullopt;
}

std::optional<CallAudioInterruptionPolicy::BeginGate::Observation>
CallAudioInterruptionPolicy::BeginGate::nativeBegan(const std::optional<Scope>& scope, bool appWasSuspended)
{
    m_native.push_back({scope, appWasSuspended});
    return pair();
}

std::optional<CallAudioInterruptionPolicy::BeginGate::Observation>
CallAudioInterruptionPolicy::BeginGate::rtcBegan(const std::optional<Scope>& scope, const Availability& availability)
{
    m_rtc.push_back({scope, availability});
    return pair();
}

std::optional<CallAudioInterruptionPolicy::BeginGate::Observation> CallAudioInterruptionPolicy::BeginGate::pair()
{
    if (m_native.empty() || m_rtc.empty())
        return std::nullopt;
    const Native native = m_native.front();
    const Rtc rtc = m_rtc.front();
    m_native.pop_front();
    m_rtc.pop_front();
    // Both fronts are already consumed here, so a rejected pair is dropped and the queues stay in
    // step.
    if (native.appWasSuspended || !native.scope)
        return std::nullopt;
    if (rtc.scope && *rtc.scope == *native.scope)
        return Observation{*native.scope, rtc.availability};
    return std::nullopt;
}

} // namespace qelt
