/*
 * Keeps the hold state and the one waiting call as plain values. hold() stores the microphone and
 * camera states, and release() hands them back. The revision that transmit() raises lets a delayed
 * step notice that it is outdated.
 */
#include "CallEngine/CallHold.h"

#include <utility>

namespace qelt {

void CallHold::hold(bool muted, bool cameraOff, bool automatic)
{
    m_onHold = true;
    m_autoHeld = automatic;
    m_mutedBefore = muted;
    m_cameraOffBefore = cameraOff;
}

CallHold::Kept CallHold::release()
{
    m_onHold = false;
    m_autoHeld = false;
    // Both states are emptied as they are read, so a second release() with no hold between gives
    // back none instead of old values.
    return {std::exchange(m_mutedBefore, std::nullopt), std::exchange(m_cameraOffBefore, std::nullopt)};
}

void CallHold::transmit(bool allowed)
{
    ++m_transmissionRevision;
    m_transmissionAllowed = allowed;
}

bool CallHold::isWaiting(const std::optional<WaitingCall>& call) const
{
    // One call is one room and one call id, whatever else its invitation said.
    if (!call || !m_waitingCall)
        return !call && !m_waitingCall;
    return call->roomId == m_waitingCall->roomId && call->callId == m_waitingCall->callId;
}

bool CallHold::setWaiting(std::optional<WaitingCall> call)
{
    if (isWaiting(call))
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
    // Without a call id the room alone decides, so whichever call waits from that room is dropped.
    if (callId && *callId != m_waitingCall->callId)
        return Withdrawn::otherCall;
    m_waitingCall.reset();
    return Withdrawn::dropped;
}

void CallHold::clear()
{
    // The transmission revision is left as it is: a revision read before clear() still matches
    // afterwards until outdateParks() or transmit() raises it.
    m_onHold = false;
    m_autoHeld = false;
    m_mutedBefore.reset();
    m_cameraOffBefore.reset();
    m_waitingCall.reset();
}

} // namespace qelt
