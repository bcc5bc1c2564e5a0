// People asked into the running call: the invite, the server's lists merged by revision,
// the end of one invitation, and the picker state of the call screen.

#include "CallEngine/CallEngine.h"

#include "CallPorts/CallPhaseRules.h"
#include "CallPorts/CallTexts.h"
#include "CallPorts/CallTiming.h"

namespace qelt {

namespace {

// The server's time left, within the most an invitation rings.
qint64 clampedRemaining(qint64 ms)
{
    return std::clamp<qint64>(ms, 0, InvitedPeer::maxRemainingMs);
}

} // namespace

CallEngine::InviteResult CallEngine::invite(const QList<InvitedPeer>& people)
{
    const auto keep = shared_from_this();
    // The system peer refuses the whole request, even when others are named beside it.
    for (const InvitedPeer& person : people)
        if (person.id == systemPeerId)
            return InviteResult::notInCall;
    if (!isJoinCurrent(m_joinGen) || !m_roomId)
        return InviteResult::notInCall;
    // Settles lapsed invitations first, so the people in them count as unanswered below and can be
    // asked again.
    expireInvitations116();
    QList<InvitedPeer> chosen;
    QSet<QString> seen;
    for (const InvitedPeer& person : people) {
        if (person.id.isEmpty() || std::optional<QString>(person.id) == m_myId || m_peers.contains(person.id)
            || seen.contains(person.id))
            continue;
        seen.insert(person.id);
        // Someone still ringing is not asked again.
        const auto entry = m_invitations.invited.constFind(person.id);
        if (entry != m_invitations.invited.cend() && !entry->declined && !entry->noAnswer)
            continue;
        chosen.append(person);
    }
    // Everyone named is here already, still ringing or not a possible guest; that counts as sent,
    // and it is checked before the room so that a full one does not turn it into a refusal.
    if (chosen.isEmpty())
        return InviteResult::sent;
    // m_peers leaves out the local user, hence the minus one: with a limit of 8, 7 peers fill the
    // room.
    if (m_peers.size() >= kCallRoomMax - 1)
        return InviteResult::noRoom;
    QList<JSONValue> ids;
    QList<InvitedPeer> fresh;
    for (const InvitedPeer& person : std::as_const(chosen)) {
        m_invitations.reinvite(person.id);
        ids.append(JSONValue(person.id));
        // The copy leaves out any old revision, remaining time and refusal marks, so markInvited()
        // takes it as our own ask with no server time yet.
        fresh.append(InvitedPeer{person.id, person.name, person.avatarUrl, std::nullopt, std::nullopt, false, false});
    }
    send(QStringLiteral("call:invite-users"),
         JSONValue::object({{"room", *m_roomId},
                            {"userIds", JSONValue(JSONArray(std::vector<JSONValue>(ids.begin(), ids.end())))},
                            {"name", m_myName.value_or(CallTexts::defaultTitle)},
                            {"video", m_isVideo}}));
    m_inviteError.reset();
    markInvited(fresh);
    return InviteResult::sent;
}

CallEngine::InviteResult CallEngine::reinvite(const InvitedPeer& person)
{
    return invite({person});
}

// Merges people into the book, both from our own invite, which has no revision, and from lists
// that carry one. The revision decides whether an entry is stale, a repeat or a new invitation; a
// new one gets its place, entry, lifetime and timer together, as orderedInvited() skips an id that
// lacks any of the first three.
void CallEngine::markInvited(const QList<InvitedPeer>& people)
{
    const auto keep = shared_from_this();
    if (!isJoinCurrent(m_joinGen))
        return;
    expireInvitations116();
    CallInvitations116& book = m_invitations;
    const Date now = m_ports.clock->now();
    bool started = false;
    for (const InvitedPeer& person : people) {
        const QString& id = person.id;
        if (id.isEmpty() || std::optional<QString>(id) == m_myId || m_peers.contains(id))
            continue;
        // Read now, because the id leaves the set below once a newer revision arrives, and the
        // start-over test still needs the earlier answer.
        const bool awaited = book.awaitingRevision.contains(id);
        const std::optional<qint64> rev = person.inviteRevision;
        const auto known = book.knownRevisions.constFind(id);
        bool fresh = false;
        if (rev) {
            // With 5 known, 4 is skipped as old; 5 is skipped while our own invitation awaits its
            // revision and otherwise updates the entry; 6 counts as fresh.
            if (known != book.knownRevisions.cend() && (*rev < *known || (*rev == *known && awaited)))
                continue;
            fresh = known == book.knownRevisions.cend() || *rev > *known;
            book.knownRevisions.insert(id, *rev);
            if (fresh)
                book.awaitingRevision.remove(id);
        }
        // A retired invitation comes back by a fresh revision alone; a repeated list or one with
        // no revision cannot revive it.
        if (book.retired.contains(id)) {
            if (!fresh)
                continue;
            book.retired.remove(id);
        }
        // A newer invitation from someone else starts over; the first revision of our own
        // invitation only adopts the server's time.
        if (fresh && !awaited && book.lifetimes.contains(id)) {
            removeInvited116(id);
            // The id must not stay retired, or later lists with this same revision would be
            // skipped above.
            book.retired.remove(id);
        }
        if (!book.lifetimes.contains(id)) {
            if (person.avatarUrl)
                m_peerRoster.setAvatarURL(id, *person.avatarUrl);
            book.invitedOrder.append(id);
            book.invited.insert(id, person);
            book.lifetimes.insert(id, CallInvitationLifetime116::start(
                                          person.remainingMs ? std::optional(clampedRemaining(*person.remainingMs))
                                                             : std::nullopt,
                                          now));
            startInvitation116(id);
            started = true;
            continue;
        }
        if (rev && !fresh)
            if (const auto entry = book.invited.find(id); entry != book.invited.end())
                entry->inviteRevision = rev;
        if (person.remainingMs) {
            book.lifetimes[id] = book.lifetimes[id].shortened(clampedRemaining(*person.remainingMs), now);
            startInvitation116(id);
        }
    }
    expireInvitations116();
    if (started)
        publishChange();
}

void CallEngine::endInvitation(const QString& id, bool declined)
{
    const auto keep = shared_from_this();
    expireInvitations116();
    CallInvitations116& book = m_invitations;
    const auto entry = book.invited.find(id);
    if (declined && entry != book.invited.end()) {
        // A second refusal, or one after no answer, must not restart the time the entry stays
        // shown.
        if (entry->declined || entry->noAnswer || !book.lifetimes.contains(id))
            return;
        entry->declined = true;
        entry->noAnswer = false;
        book.lifetimes[id] = book.lifetimes[id].declined(m_ports.clock->now());
        startInvitation116(id);
        publishChange();
        return;
    }
    // Without a refusal, or for an id not in the book, nothing is kept on show.
    removeInvited116(id);
    publishChange();
}

// Being const it cannot expire entries, so it applies the times itself. With a deadline at 30 s
// and removal at 35 s an entry shows as ringing at 29, as unanswered from 30 and not at all from
// 35.
QList<InvitedPeer> CallEngine::orderedInvited() const
{
    QList<InvitedPeer> out;
    const Date now = m_ports.clock->now();
    for (const QString& id : m_invitations.invitedOrder) {
        const auto entry = m_invitations.invited.constFind(id);
        const auto lifetime = m_invitations.lifetimes.constFind(id);
        if (entry == m_invitations.invited.cend() || lifetime == m_invitations.lifetimes.cend()
            || now >= lifetime->removeAt)
            continue;
        InvitedPeer shown = *entry;
        // Past its deadline an invitation reads as unanswered before the next check marks it.
        if (now >= lifetime->deadline && !shown.declined)
            shown.noAnswer = true;
        out.append(shown);
    }
    return out;
}

void CallEngine::setScreenOpen(bool open)
{
    const auto keep = shared_from_this();
    expireInvitations116();
    m_screenOpen = open;
    publishChange();
}

void CallEngine::beginPicking()
{
    const auto keep = shared_from_this();
    m_picking = true;
    // No ring timeout runs while people are being chosen; endPicking() arms it again if the call
    // goes on.
    if (m_ringTimeout)
        m_ringTimeout->cancel();
    m_ringTimeout.reset();
    updateRingback();
}

void CallEngine::endPicking(bool invited)
{
    const auto keep = shared_from_this();
    m_picking = false;
    if (!m_active)
        return;
    // Nobody asked and nobody here: the call has no one to wait for.
    if (!invited && m_peers.isEmpty()) {
        leave();
        return;
    }
    armRingTimeout();
    updateRingback();
}

void CallEngine::expireInvitations116()
{
    // Runs with every phase check; most calls ring nobody.
    if (!m_active || m_invitations.lifetimes.isEmpty())
        return;
    const CallInvitations116::Expiry expiry = m_invitations.expire(m_ports.clock->now());
    for (const QString& id : expiry.rearm)
        startInvitation116(id);
    if (expiry.changed)
        publishChange();
}

void CallEngine::startInvitation116(const QString& id)
{
    const std::optional<Date> target = m_invitations.timerTarget(id);
    const auto lifetime = m_invitations.lifetimes.constFind(id);
    // With nothing left to wait for, the old timer is dropped too.
    if (!target || lifetime == m_invitations.lifetimes.cend()) {
        m_invitations.replaceTimer(id, nullptr);
        return;
    }
    // A moment already past gives a wait of 0, not a negative one.
    const double wait = std::max(0.0, secondsBetween(m_ports.clock->now(), *target));
    Weak weak = weak_from_this();
    const quint64 generation = m_joinGen;
    const QUuid token = lifetime->token;
    // The timer does not keep the engine alive and may fire late. The generation rules out a later
    // join, the token an invitation of the same id that has been replaced; expireInvitations116()
    // then checks the whole book, not this id alone.
    m_invitations.replaceTimer(id, m_ports.clock->after(wait, this, [weak, generation, id, token] {
        const auto self = weak.lock();
        if (!self || self->m_joinGen != generation)
            return;
        const auto current = self->m_invitations.lifetimes.constFind(id);
        if (current != self->m_invitations.lifetimes.cend() && current->token == token)
            self->expireInvitations116();
    }));
}

void CallEngine::removeInvited116(const QString& id)
{
    m_invitations.remove(id);
}

} // namespace qelt
