#pragma once
// A call's hold and the call waiting beside it: whether the call is held and whether the
// engine took the hold itself (a system interruption or a waiting call), the microphone
// and camera states the hold ends with, whether the call may send at all (a parked call sends and plays
// nothing), and the second call ringing meanwhile. The owner applies the tracks, tells the
// peers and publishes.

#include "CallModel/WaitingCall.h"

#include <QtCore/QtGlobal>

#include <optional>

namespace qelt {

class CallHold {
public:
    bool onHold() const { return m_onHold; }
    bool autoHeld() const { return m_autoHeld; }
    // The call sends and plays sound: neither held nor parked.
    bool live() const { return m_transmissionAllowed && !m_onHold; }

    // The hold begins with the microphone and the camera as they are, which its end gives back.
    void hold(bool muted, bool cameraOff, bool automatic);
    // What a hold gives back at its end; none when nothing was kept.
    struct Kept {
        std::optional<bool> muted;
        std::optional<bool> cameraOff;
    };
    // The hold ends: the states it began with.
    Kept release();
    // The system confirms the hold the engine took: it is the user's now.
    void confirmAuto() { m_autoHeld = false; }
    // The microphone state the hold is to end with.
    void setMutedBefore(bool muted) { m_mutedBefore = muted; }
    const std::optional<bool>& mutedBefore() const { return m_mutedBefore; }

    bool transmissionAllowed() const { return m_transmissionAllowed; }
    void setTransmissionAllowed(bool allowed) { m_transmissionAllowed = allowed; }
    // A park or a resume: each makes the capture's later steps of the ones before outdated.
    void transmit(bool allowed);
    // What a park's later step keeps, to ask parkCurrent() when it comes.
    quint64 parkRevision() const { return m_transmissionRevision; }
    // No park or resume, nor the call's end, came since the revision was read.
    bool parkCurrent(quint64 revision) const { return revision == m_transmissionRevision; }
    // The call ends: a park's later step finds itself outdated.
    void outdateParks() { ++m_transmissionRevision; }

    const std::optional<WaitingCall>& waitingCall() const { return m_waitingCall; }
    // That call, by room and call id, or none when none is waiting.
    bool isWaiting(const std::optional<WaitingCall>& call) const;
    // False when it was that call already.
    bool setWaiting(std::optional<WaitingCall> call);
    // The waiting call, gone from here.
    std::optional<WaitingCall> takeWaiting();
    // The caller withdrew a call of this room: the waiting call, when it is of that room and,
    // with an id, that call, goes.
    enum class Withdrawn { notWaiting, dropped, otherCall };
    Withdrawn withdraw(const QString& roomId, const std::optional<QString>& callId);

    // A join or a leave: not held, no microphone state kept, nothing waiting. A park stays
    // until the next join allows the call to send again.
    void clear();

private:
    bool m_onHold = false;
    bool m_autoHeld = false;
    std::optional<bool> m_mutedBefore;
    std::optional<bool> m_cameraOffBefore;
    bool m_transmissionAllowed = true;
    quint64 m_transmissionRevision = 0;
    std::optional<WaitingCall> m_waitingCall;
};

} // namespace qelt
