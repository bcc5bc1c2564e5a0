#pragma once
// The call engine's port to the system-call integration. Optional operations carry
// defaults; where an operation exists without a room and, newer, with one, the newer
// form's default calls the older one and drops the room, so an adapter written against
// either generation works. Called on the main thread; the coroutine defaults complete there.

#include "CallModel/WaitingCall.h"
#include "CallPorts/OutgoingCallStart.h"
#include "Values/Date.h"

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <QCoro/QCoroTask>

namespace qelt {

class VoIPPort {
public:
    virtual ~VoIPPort() = default;

    // The room-less generation, which every adapter supplies.
    virtual QCoro::Task<void> removeActiveRoom() = 0;
    virtual QCoro::Task<void> clearAcceptedCall() = 0;

    // The system-call layer does not take the call over unless the adapter says so.
    virtual QCoro::Task<OutgoingCallStart> startOutgoing(QUuid uuid, QString room, bool video, QString title);
    virtual void outgoingConnected(const QUuid& uuid);
    virtual void endOutgoing(const QUuid& uuid, CallSystemEndReason reason);

    virtual void callMuteChanged(bool muted);
    virtual void callVideoChanged(bool video);
    // The room whose call is in the foreground; the teardown of one room's call, and of
    // every room's. A platform without system calls does nothing.
    virtual QCoro::Task<void> setActiveRoom(QString room);
    virtual QCoro::Task<void> finishRoom(QString room);
    virtual QCoro::Task<void> finishAllRooms();
    virtual void callMuteChanged(bool muted, const QString& room);
    virtual void callVideoChanged(bool video, const QString& room);
    virtual void callHoldChanged(bool onHold, const QString& room);
    virtual QCoro::Task<void> removeActiveRoom(QString room);
    virtual QCoro::Task<void> clearAcceptedCall(QString room);

    // Waiting calls: without an adapter of its own a waiting call is presented, claimed
    // and answered, and keeps its expiry time.
    virtual QCoro::Task<void> cancelWaitingCall(QString room, QString callId);
    virtual Date retainWaitingCall(const WaitingCall& call, Date expiresAt);
    virtual QCoro::Task<bool> presentWaitingAsIncoming(WaitingCall call, Date expiresAt);
    virtual bool claimWaitingAnswer(const WaitingCall& call, Date expiresAt);
    virtual void releaseWaitingAnswerClaim(const WaitingCall& call);
    virtual QCoro::Task<bool> answerWaitingCall(WaitingCall call);
};

} // namespace qelt
