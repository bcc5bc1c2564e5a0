/*
 * Gives the ports bodies that need nothing behind them: notices are dropped, tasks finish without
 * waiting, and yes-or-no questions about a waiting call are answered with yes. Several forms with
 * an extra argument ignore it and pass on to the form without it, so both end in the same code.
 */
#include "CallPorts/CallAppPort.h"
#include "CallPorts/CallMediaPorts.h"
#include "CallPorts/CallPeerConnection.h"
#include "CallPorts/CallSocketPort.h"
#include "CallPorts/VoIPPort.h"

namespace qelt {

QCoro::Task<OutgoingCallStart> VoIPPort::startOutgoing(QUuid, QString, bool, QString)
{
    co_return OutgoingCallStart::unmanaged;
}

void VoIPPort::outgoingConnected(const QUuid&) {}
void VoIPPort::endOutgoing(const QUuid&, CallSystemEndReason) {}
void VoIPPort::callMuteChanged(bool) {}
void VoIPPort::callVideoChanged(bool) {}

QCoro::Task<void> VoIPPort::setActiveRoom(QString)
{
    // The co_return makes this body a coroutine; without it the function would end with no Task to
    // hand back.
    co_return;
}

QCoro::Task<void> VoIPPort::finishRoom(QString)
{
    co_return;
}

QCoro::Task<void> VoIPPort::finishAllRooms()
{
    co_return;
}

void VoIPPort::callMuteChanged(bool muted, const QString&)
{
    callMuteChanged(muted);
}

void VoIPPort::callVideoChanged(bool video, const QString&)
{
    callVideoChanged(video);
}

void VoIPPort::callHoldChanged(bool, const QString&) {}

QCoro::Task<void> VoIPPort::removeActiveRoom(QString)
{
    co_await removeActiveRoom();
}

QCoro::Task<void> VoIPPort::clearAcceptedCall(QString)
{
    co_await clearAcceptedCall();
}

QCoro::Task<void> VoIPPort::cancelWaitingCall(QString, QString)
{
    co_return;
}

// Hands the given expiry back unchanged, neither shortened nor extended.
Date VoIPPort::retainWaitingCall(const WaitingCall&, Date expiresAt)
{
    return expiresAt;
}

QCoro::Task<bool> VoIPPort::presentWaitingAsIncoming(WaitingCall, Date)
{
    co_return true;
}

bool VoIPPort::claimWaitingAnswer(const WaitingCall&, Date)
{
    return true;
}

void VoIPPort::releaseWaitingAnswerClaim(const WaitingCall&) {}

QCoro::Task<bool> VoIPPort::answerWaitingCall(WaitingCall)
{
    co_return true;
}

QCoro::Task<void> CallLocalStream::waitForStop()
{
    co_return;
}

QCoro::Task<void> CallLocalStream::setCaptureSuspended(bool)
{
    co_return;
}

std::optional<QString> CallAppPort::callPeerID(const QString&) const
{
    return std::nullopt;
}

bool CallAppPort::isMyIdentityID(const std::optional<QString>& id) const
{
    // Without an identity of one's own only an absent id matches; with one, an absent id does not.
    const std::optional<CallIdentity> user = myIdentity();
    return user ? user->id == id : !id;
}

void CallSocketPort::dropBuffered(const QString& name, const QString&)
{
    dropBuffered(name);
}

} // namespace qelt
