// People asked into the running call: the invite, the server's lists, the end of one
// invitation, and the picker of the call screen, kept by m_invites; here the join's checks,
// the message to the server and the published changes.

#include "CallEngine/CallEngine.h"

#include "CallPorts/CallTexts.h"

namespace qelt {

// Asks people into the running call and keeps their invitations in step with the server and the
// screen. An ask is filtered by m_invites, sent as one message, then passed to markInvited, which
// also takes the server's own lists. Lapsed invitations are dropped before the lists are read or
// changed. Picking suspends the ring limit, and ending it either arms the limit again or leaves
// the call.
CallEngine::InviteResult CallEngine::invite(const QList<InvitedPeer>& people)
{
    const auto keep = shared_from_this();
    for (const InvitedPeer& person : people)
        if (person.id == systemPeerId)
            return InviteResult::notInCall;
    if (!isJoinCurrent(m_join->generation()) || !m_roomId)
        return InviteResult::notInCall;
    expireInvitations116();
    const QList<InvitedPeer> chosen =
        m_invites.askable(people, m_myId, [this](const QString& id) { return m_peers.contains(id); });
    // Nobody left to ask after the filter counts as success, and the server gets no message.
    if (chosen.isEmpty())
        return InviteResult::sent;
    // m_peers leaves out this user, hence the minus one: a maximum of 8 would refuse at 7 peers.
    // Only present peers count, not pending invitations.
    if (m_peers.size() >= kCallRoomMax - 1)
        return InviteResult::noRoom;
    const QList<InvitedPeer> fresh = m_invites.ask(chosen);
    QList<JSONValue> ids;
    for (const InvitedPeer& person : fresh)
        ids.append(JSONValue(person.id));
    send(QStringLiteral("call:invite-users"),
         JSONValue::object({{"room", *m_roomId},
                            {"userIds", JSONValue(JSONArray(std::vector<JSONValue>(ids.begin(), ids.end())))},
                            {"name", m_join->name().value_or(CallTexts::defaultTitle)},
                            {"video", m_isVideo}}));
    m_invites.clearError();
    markInvited(fresh);
    return InviteResult::sent;
}

CallEngine::InviteResult CallEngine::reinvite(const InvitedPeer& person)
{
    return invite({person});
}

void CallEngine::markInvited(const QList<InvitedPeer>& people)
{
    const auto keep = shared_from_this();
    if (!isJoinCurrent(m_join->generation()))
        return;
    expireInvitations116();
    const QList<InvitedPeer> started =
        m_invites.merge(people, m_myId, [this](const QString& id) { return m_peers.contains(id); });
    for (const InvitedPeer& person : started)
        if (person.avatarUrl)
            m_peerRoster.setAvatarURL(person.id, *person.avatarUrl);
    expireInvitations116();
    if (!started.isEmpty())
        publishChange();
}

void CallEngine::endInvitation(const QString& id, bool declined)
{
    const auto keep = shared_from_this();
    expireInvitations116();
    // A decline passes true, a departure false; an id that changes nothing publishes nothing.
    if (m_invites.end(id, declined))
        publishChange();
}

void CallEngine::setScreenOpen(bool open)
{
    const auto keep = shared_from_this();
    // Runs before the flag changes, so a change published here still shows the old screen state.
    expireInvitations116();
    m_screenOpen = open;
    publishChange();
}

void CallEngine::beginPicking()
{
    const auto keep = shared_from_this();
    m_invites.setPicking(true);
    m_phaseClock.cancelRing();
    updateRingback();
}

void CallEngine::endPicking(bool invited)
{
    const auto keep = shared_from_this();
    // Cleared even when the call is already over, so the picker never outlives it.
    m_invites.setPicking(false);
    if (!m_active)
        return;
    // Nobody asked and nobody here: the call has no one to wait for.
    if (!invited && m_peers.isEmpty()) {
        leave();
        return;
    }
    m_phaseClock.armRing(m_initiator);
    updateRingback();
}

void CallEngine::expireInvitations116()
{
    // Once the call is inactive, expire() is not run at all.
    if (m_active && m_invites.expire())
        publishChange();
}

} // namespace qelt
