/*
 * Decides whether an announced call is shown, offered as a waiting call or dropped, and remembers
 * enough to recognise repeats. route() turns a server event into call info, decide() judges it
 * against recent cancellations and the last call shown, and markCancelled() feeds those
 * cancellations. Calls are matched by key, the call id or else the room. The caller passes in the
 * time, so nothing here reads a clock.
 */
#include "CallEngine/IncomingCallGate.h"

#include "CallModel/CallCallerAvatar.h"

namespace qelt {

namespace {
// Seconds from `since` to `now`; a stored time after `now` is negative, so it counts as recent.
double elapsed(Date since, Date now)
{
    return double(now.microsecondsSinceEpoch - since.microsecondsSinceEpoch) / 1e6;
}
} // namespace

IncomingCallInfo IncomingCallInfo::make(QString roomId, QString callId, QString callerName, bool video,
                                        std::optional<QString> callerId,
                                        const std::optional<QString>& callerAvatarUrl)
{
    return IncomingCallInfo{std::move(roomId), std::move(callId), std::move(callerName), std::move(callerId),
                            CallCallerAvatar::publicURL(callerAvatarUrl), video};
}

WaitingCall IncomingCallInfo::asWaiting() const
{
    return WaitingCall::make(roomId, key(), callerName, video, callerId, callerAvatarUrl);
}

std::optional<IncomingCallInfo> CallOngoingRoute::route(const CallServerEvent& event, const std::optional<QString>& myId,
                                                        bool callActive, bool isIOS)
{
    const auto* ongoing = std::get_if<CallServerEvent::Ongoing>(&event.value);
    if (!ongoing || !ongoing->by || (myId && *myId == *ongoing->by))
        return std::nullopt;
    if (!ongoing->waiting && !callActive && isIOS)
        return std::nullopt;
    // A missing chat id becomes an empty room, which decide() drops; a missing call id leaves the
    // room as the key.
    return IncomingCallInfo::make(ongoing->chatId.value_or(QString()), ongoing->callId.value_or(QString()),
                                  ongoing->name.value_or(unnamedCaller), ongoing->video, ongoing->by);
}

QString IncomingCallGate::callKey(const std::optional<QString>& callId, const std::optional<QString>& roomId)
{
    if (callId && !callId->isEmpty())
        return *callId;
    return roomId.value_or(QString());
}

IncomingCallGate::Decision IncomingCallGate::decide(const IncomingCallInfo& info, bool callActive, Date now)
{
    if (info.roomId.isEmpty())
        return Drop{};
    const QString key = info.key();
    // Checked before the active call, so a cancelled call does not come back as a waiting one
    // either.
    if (wasCancelled(key, now))
        return Drop{};
    // Returned before the last shown call is recorded, so repeats during a call each give a
    // waiting call again.
    if (callActive)
        return info.asWaiting();
    // Only the latest shown call is compared: a repeat 44 s after it is dropped, one at 45 s shows
    // again.
    if (m_lastShownKey == key && m_lastShownAt && elapsed(*m_lastShownAt, now) < showDedupWindow)
        return Drop{};
    m_lastShownKey = key;
    m_lastShownRoom = info.roomId;
    m_lastShownAt = now;
    return Show{};
}

bool IncomingCallGate::wasCancelled(const QString& key, Date now) const
{
    const auto it = m_cancelled.constFind(key);
    return it != m_cancelled.cend() && elapsed(*it, now) < cancelledValid;
}

void IncomingCallGate::markCancelled(const QString& key, Date now)
{
    if (key.isEmpty())
        return;
    m_cancelled.insert(key, now);
    // With room r1 last shown under call id c7, cancelling r1 stores both r1 and c7.
    if (m_lastShownRoom == key && m_lastShownKey && *m_lastShownKey != key)
        m_cancelled.insert(*m_lastShownKey, now);
    m_cancelled.removeIf([&](const auto& entry) { return elapsed(entry.value(), now) > cancelledPrune; });
}

bool IncomingCallGate::shouldOpenAccepted(const QString& roomId, Date now)
{
    if (roomId.isEmpty())
        return false;
    // A refused repeat does not renew the window: accepts at 0, 3 and 5 s open at 0 and 5.
    if (m_lastAcceptedRoom == roomId && m_lastAcceptedAt && elapsed(*m_lastAcceptedAt, now) < acceptDedupWindow)
        return false;
    m_lastAcceptedRoom = roomId;
    m_lastAcceptedAt = now;
    return true;
}

bool IncomingCallGate::isPendingFresh(Date savedAt, Date now)
{
    return elapsed(savedAt, now) <= pendingFresh;
}

bool IncomingCallGate::isAcceptedFresh(Date savedAt, Date now)
{
    return elapsed(savedAt, now) <= acceptedFresh;
}

} // namespace qelt
