/*
 * Takes one incoming call from its ring to its end. observe() starts the ringtone, the
 * subscriptions and the time-out, and then a matching cancel, the time-out or the user's answer
 * finishes the call. Whichever ending comes first sets m_closed, so a later one does nothing. The
 * ending calls stop() before the owner's callback, because the owner may delete the model there.
 */
#include "CallHistory/IncomingCallModel.h"

#include "CallHistory/InviteCandidate.h"
#include "CallModel/CallSignal.h"

#include <QtCore/QPointer>

namespace qelt {

IncomingCallModel::IncomingCallModel(IncomingCallInfo info, std::optional<QString> avatarURL,
                                     IncomingCallActions actions, std::function<void(const IncomingCallInfo&)> onAccept,
                                     std::function<void()> onClose, QObject* parent)
    : QObject(parent), m_info(std::move(info)), m_avatarURL(std::move(avatarURL)), m_actions(std::move(actions)),
      m_onAccept(std::move(onAccept)), m_onClose(std::move(onClose))
{
}

IncomingCallModel::~IncomingCallModel()
{
    // Dropping the model cancels its watching; it never rings on.
    stop();
}

void IncomingCallModel::setAvatarURL(std::optional<QString> url)
{
    if (m_avatarURL == url)
        return;
    m_avatarURL = std::move(url);
    Q_EMIT avatarURLChanged();
}

void IncomingCallModel::observe()
{
    const QString key = m_info.key();
    // An already settled call closes before m_ringing is set, so stop() finds nothing to silence
    // and the ringtone is not touched.
    if (m_actions.wasCancelled && m_actions.wasCancelled(key)) {
        close();
        return;
    }
    m_ringing = true;
    if (m_actions.startRingtone)
        m_actions.startRingtone();
    m_bag = std::make_unique<QObject>();
    // The callbacks hold a guarded pointer rather than this, so one that runs after the model is
    // gone sees null and returns.
    QPointer<IncomingCallModel> self(this);
    if (m_actions.callEvents)
        m_actions.callEvents(m_bag.get(), [self](const CallEvent& event) {
            if (!self || event.kind != CallEvent::Kind::cancelled
                || !CallUI::Incoming::cancelMatches(event.server, self->m_info.roomId))
                return;
            // A late cancel of the room's earlier call must not end the call ringing now.
            const auto& cancelled = std::get<CallServerEvent::Cancelled>(event.server.value);
            // Ids are compared only when both are known. While call "b" rings, a cancel naming "a"
            // is ignored, but a cancel with no id or an empty one, or any matching cancel when the
            // ringing call has no id, still ends it.
            if (cancelled.callId && !cancelled.callId->isEmpty() && !self->m_info.callId.isEmpty()
                && *cancelled.callId != self->m_info.callId)
                return;
            self->close();
        });
    if (m_actions.pushCancels)
        m_actions.pushCancels(m_bag.get(), [self](const QString& room) {
            if (self && CallUI::Incoming::pushCancelMatches(room, self->m_info.roomId))
                self->close();
        });
    // The time-out sends its own decline, with false where the user's decline() passes true, and
    // ends through close(), so the key is not marked as it is after an answer.
    if (m_actions.clock)
        m_timeout = m_actions.clock->after(CallUI::Incoming::noAnswerTimeout, this, [self] {
            if (!self || self->m_closed)
                return;
            if (self->m_actions.emit)
                self->m_actions.emit(QStringLiteral("call:decline"),
                                     CallOutgoing::decline(self->m_info.roomId, false, std::nullopt));
            self->close();
        });
}

void IncomingCallModel::close()
{
    // The flag is set before anything else runs, so a call back into close() from refreshMissed or
    // the owner returns here.
    if (std::exchange(m_closed, true))
        return;
    stop();
    if (m_actions.refreshMissed)
        m_actions.refreshMissed();
    // Copies: the owner may free the model in its callback.
    if (const auto closed = m_onClose)
        closed();
}

void IncomingCallModel::stop()
{
    // Each resource is taken out of its member as it is released. That makes a second stop()
    // harmless, which matters because the destructor calls it again after any ending.
    if (const auto timeout = std::exchange(m_timeout, nullptr))
        timeout->cancel();
    m_bag.reset();
    if (std::exchange(m_ringing, false) && m_actions.stopRingtone)
        m_actions.stopRingtone();
}

void IncomingCallModel::decline()
{
    // Closed is set before the decline goes out, so a cancel that arrives as an echo of it cannot
    // run m_onClose a second time.
    if (std::exchange(m_closed, true))
        return;
    if (m_actions.emit)
        m_actions.emit(QStringLiteral("call:decline"), CallOutgoing::decline(m_info.roomId, true, std::nullopt));
    if (m_actions.markCancelled)
        m_actions.markCancelled(m_info.key());
    if (m_actions.refreshMissed)
        m_actions.refreshMissed();
    stop();
    // Copies: the owner may free the model in its callback.
    if (const auto closed = m_onClose)
        closed();
}

void IncomingCallModel::accept()
{
    if (m_closed)
        return;
    finishAccept(m_info);
}

void IncomingCallModel::acceptWithoutVideo()
{
    if (m_closed)
        return;
    if (!m_info.video) {
        finishAccept(m_info);
        return;
    }
    // Answers a video call as a voice call by passing on a rebuilt info with video false; m_info
    // itself is const and stays as it rang.
    finishAccept(IncomingCallInfo::make(m_info.roomId, m_info.callId, m_info.callerName, false));
}

void IncomingCallModel::finishAccept(const IncomingCallInfo& answered)
{
    m_closed = true;
    // Marks the key of the call that rang, not of the answered info, since observe() looks it up
    // by m_info's key.
    if (m_actions.markCancelled)
        m_actions.markCancelled(m_info.key());
    // accept() passes m_info itself by reference, which would dangle if the owner freed the model
    // inside the callback, hence the copy.
    const IncomingCallInfo call = answered;
    stop();
    if (const auto accepted = m_onAccept)
        accepted(call);
}

} // namespace qelt
