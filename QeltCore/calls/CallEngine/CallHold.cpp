#include "CallEngine/CallHold.h"

#include <utility>

namespace qelt {

void CallHold::hold(bool muted, bool automatic)
{
    m_onHold = true;
    m_autoHeld = automatic;
    m_mutedBefore = muted;
}

std::optional<bool> CallHold::release()
{
    m_onHold = false;
    m_autoHeld = false;
    return std::exchange(m_mutedBefore, std::nullopt);
}

void CallHold::transmit(bool allowed)
{
    ++m_transmissionRevision;
    m_transmissionAllowed = allowed;
}

bool CallHold::setWaiting(std::optional<WaitingCall> call)
{
    if (call == m_waitingCall)
        return false;
    m_waitingCall = std::move(call);
    return true;
}

std::optional<WaitingCall> CallHold::takeWaiting()
{
    return std::exchange(m_waitingCall, std::nullopt);
}

CallHold::Withdrawn CallHold::withdraw(const QString& roomId, const std::optional<QString>& callId)
{
    if (!m_waitingCall || m_waitingCall->roomId != roomId)
        return Withdrawn::notWaiting;
    if (callId && *callId != m_waitingCall->callId)
        return Withdrawn::otherCall;
    m_waitingCall.reset();
    return Withdrawn::dropped;
}

void CallHold::clear()
{
    m_onHold = false;
    m_autoHeld = false;
    m_mutedBefore.reset();
    m_waitingCall.reset();
}

} // namespace qelt
