/*
 * Holds the state of each invitation in several containers that share the person's id as key. Time
 * moves an entry from ringing to unanswered to removed through expire(), and timerTarget() names
 * the next such moment. remove() keeps the known revision and marks the id retired, which is what
 * isFresh() later judges a decline by.
 */
#include "CallEngine/CallInvitations116.h"

#include <algorithm>

namespace qelt {

namespace {
Date plusMs(Date date, qint64 ms)
{
    return Date::fromMicroseconds(date.microsecondsSinceEpoch + ms * 1000);
}

qint64 clampedRing(qint64 remainingMs)
{
    return std::clamp<qint64>(remainingMs, 0, CallInvitationLifetime116::ringMs);
}
} // namespace

CallInvitationLifetime116 CallInvitationLifetime116::start(std::optional<qint64> remainingMs, Date now)
{
    const Date deadline = plusMs(now, remainingMs ? clampedRing(*remainingMs) : ringMs);
    return CallInvitationLifetime116{QUuid::createUuid(), deadline, plusMs(deadline, lingerMs)};
}

CallInvitationLifetime116 CallInvitationLifetime116::shortened(qint64 remainingMs, Date now) const
{
    CallInvitationLifetime116 result = *this;
    result.deadline = std::min(deadline, plusMs(now, clampedRing(remainingMs)));
    // Started at 0 s, the deadline is 45 s and the removal 50 s; 10 s left, reported at 20 s,
    // makes them 30 s and 35 s. The minimum also keeps an earlier removal that a decline has set.
    result.removeAt = std::min(removeAt, plusMs(result.deadline, lingerMs));
    return result;
}

CallInvitationLifetime116 CallInvitationLifetime116::declined(Date now) const
{
    CallInvitationLifetime116 result = *this;
    // A decline at 10 s moves the removal to 15 s, while one at 48 s leaves it at 50 s.
    result.removeAt = std::min(removeAt, plusMs(now, lingerMs));
    return result;
}

CallInvitations116::Expiry CallInvitations116::expire(Date now)
{
    Expiry expiry;
    // Removal changes the map: go through the lifetimes as they were when the pass began.
    const QList<QString> ids = lifetimes.keys();
    for (const QString& id : ids) {
        const auto lifetime = lifetimes.constFind(id);
        if (lifetime == lifetimes.cend())
            continue;
        // Removal is tested first, so a pass that comes late drops the entry without marking it
        // unanswered on the way.
        if (now >= lifetime->removeAt) {
            remove(id);
            expiry.changed = true;
            continue;
        }
        const auto entry = invited.find(id);
        if (now >= lifetime->deadline && entry != invited.end() && !entry->declined && !entry->noAnswer) {
            entry->noAnswer = true;
            expiry.rearm.append(id);
            expiry.changed = true;
        }
    }
    return expiry;
}

std::optional<Date> CallInvitations116::timerTarget(const QString& id) const
{
    const auto lifetime = lifetimes.constFind(id);
    const auto entry = invited.constFind(id);
    if (lifetime == lifetimes.cend() || entry == invited.cend())
        return std::nullopt;
    return entry->declined || entry->noAnswer ? lifetime->removeAt : lifetime->deadline;
}

void CallInvitations116::replaceTimer(const QString& id, std::shared_ptr<CallTimer> timer)
{
    if (const auto old = inviteTimers.take(id))
        old->cancel();
    if (timer)
        inviteTimers.insert(id, std::move(timer));
}

void CallInvitations116::remove(const QString& id)
{
    replaceTimer(id, nullptr);
    lifetimes.remove(id);
    invited.remove(id);
    invitedOrder.removeAll(id);
    awaitingRevision.remove(id);
    // knownRevisions keeps its value on purpose: a later revision has to be compared with the last
    // one seen.
    retired.insert(id);
}

void CallInvitations116::reinvite(const QString& id)
{
    remove(id);
    retired.remove(id);
    // Until a newer revision arrives, a decline carrying the known one is taken as an answer to
    // the earlier invitation.
    awaitingRevision.insert(id);
}

bool CallInvitations116::isFresh(const QString& id, const JSONValue* revision)
{
    // With no revision to compare, only retirement speaks against the decline.
    if (!revision)
        return !retired.contains(id);
    // The kind is tested before the value is read, since only an Int is expected to hold one here.
    if (revision->kind() != JSONValue::Kind::Int || *revision->intValue() <= 0)
        return false;
    const qint64 r = *revision->intValue();
    const auto known = knownRevisions.constFind(id);
    if (known != knownRevisions.cend()) {
        if (r < *known)
            return false;
        // With 3 known, 2 is refused and 4 accepted. 3 itself counts for an invitation that still
        // stands, but not after reinvite() or remove().
        if (r == *known && (awaitingRevision.contains(id) || retired.contains(id)))
            return false;
    }
    knownRevisions.insert(id, r);
    if (const auto entry = invited.find(id); entry != invited.end())
        entry->inviteRevision = r;
    awaitingRevision.remove(id);
    return true;
}

void CallInvitations116::clear()
{
    // The timers leave the member before they are cancelled, so the loop runs over a container
    // nothing else can change.
    const auto timers = std::exchange(inviteTimers, {});
    for (const auto& timer : timers)
        timer->cancel();
    *this = {};
}

} // namespace qelt
