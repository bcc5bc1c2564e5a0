/*
 * Joins the invitation book to the call's clock. askable() filters the people, ask() resets what
 * was kept of them, and merge() starts or shortens their invitations. Every change of an entry's
 * next moment goes through arm(), whose timer only reports that something is due; the owner then
 * calls expire(), which marks or removes entries and arms again. Picker flags and the last error
 * sit beside the book and are reset with it.
 */
#include "CallEngine/CallInvitePicker116.h"

#include "CallPorts/CallPhaseRules.h"

#include <QtCore/QSet>

#include <algorithm>

namespace qelt {

namespace {

// The server's time left, within the most an invitation rings.
qint64 clampedRemaining(qint64 ms)
{
    return std::clamp<qint64>(ms, 0, InvitedPeer::maxRemainingMs);
}

} // namespace

CallInvitePicker116::CallInvitePicker116(std::shared_ptr<CallClock> clock, QObject* context, std::function<void()> due)
    : m_clock(std::move(clock)), m_context(context), m_due(std::move(due))
{
}

// The timers' actions reach this object: none may outlive it.
CallInvitePicker116::~CallInvitePicker116() { m_book.clear(); }

QList<InvitedPeer> CallInvitePicker116::askable(const QList<InvitedPeer>& people, const std::optional<QString>& me,
                                                const std::function<bool(const QString&)>& inCall) const
{
    QList<InvitedPeer> chosen;
    QSet<QString> seen;
    for (const InvitedPeer& person : people) {
        // An absent own id equals no person's id, so that test then excludes nobody.
        if (person.id.isEmpty() || std::optional<QString>(person.id) == me || inCall(person.id)
            || seen.contains(person.id))
            continue;
        seen.insert(person.id);
        // Someone still ringing is not asked again.
        const auto entry = m_book.invited.constFind(person.id);
        // Someone shown as declined or unanswered may be asked again at once, without waiting for
        // the removal.
        if (entry != m_book.invited.cend() && !entry->declined && !entry->noAnswer)
            continue;
        chosen.append(person);
    }
    return chosen;
}

QList<InvitedPeer> CallInvitePicker116::ask(const QList<InvitedPeer>& people)
{
    QList<InvitedPeer> fresh;
    for (const InvitedPeer& person : people) {
        // Dropping the old lifetime here is what makes merge() treat the person as a new
        // invitation instead of shortening the old one.
        m_book.reinvite(person.id);
        fresh.append(InvitedPeer{person.id, person.name, person.avatarUrl, std::nullopt, std::nullopt, false, false});
    }
    return fresh;
}

QList<InvitedPeer> CallInvitePicker116::merge(const QList<InvitedPeer>& people, const std::optional<QString>& me,
                                              const std::function<bool(const QString&)>& inCall)
{
    CallInvitations116& book = m_book;
    // One reading of the clock serves the whole list, so people who start together with equal time
    // left share a deadline.
    const Date now = m_clock->now();
    QList<InvitedPeer> started;
    for (const InvitedPeer& person : people) {
        const QString& id = person.id;
        if (id.isEmpty() || std::optional<QString>(id) == me || inCall(id))
            continue;
        const bool awaited = book.awaitingRevision.contains(id);
        const std::optional<qint64> rev = person.inviteRevision;
        const auto known = book.knownRevisions.constFind(id);
        bool fresh = false;
        if (rev) {
            // With 3 known, a list carrying 2 is skipped. 3 is skipped too while our own new
            // invitation awaits its revision, because it still describes the earlier one.
            if (known != book.knownRevisions.cend() && (*rev < *known || (*rev == *known && awaited)))
                continue;
            fresh = known == book.knownRevisions.cend() || *rev > *known;
            book.knownRevisions.insert(id, *rev);
            if (fresh)
                book.awaitingRevision.remove(id);
        }
        // Only a newer revision brings a retired person back; a list without revisions cannot, so
        // a repeated old list does not make a removed invitation ring again.
        if (book.retired.contains(id)) {
            if (!fresh)
                continue;
            book.retired.remove(id);
        }
        // A newer invitation from someone else starts over; the first revision of our own
        // invitation only adopts the server's time.
        if (fresh && !awaited && book.lifetimes.contains(id)) {
            // remove() also retires the id, which is undone at once so that the person can start
            // below with a new token, at the end of the order.
            book.remove(id);
            book.retired.remove(id);
        }
        if (!book.lifetimes.contains(id)) {
            book.invitedOrder.append(id);
            book.invited.insert(id, person);
            book.lifetimes.insert(id, CallInvitationLifetime116::start(
                                          person.remainingMs ? std::optional(clampedRemaining(*person.remainingMs))
                                                             : std::nullopt,
                                          now));
            arm(id);
            started.append(person);
            continue;
        }
        if (rev && !fresh)
            if (const auto entry = book.invited.find(id); entry != book.invited.end())
                entry->inviteRevision = rev;
        if (person.remainingMs) {
            // With the deadline at 45 s, a list read at 20 s that reports 30 s left would mean 50
            // s and changes nothing; 10 s left brings it to 30 s. The timer is armed again because
            // its target may have moved.
            book.lifetimes[id] = book.lifetimes[id].shortened(clampedRemaining(*person.remainingMs), now);
            arm(id);
        }
    }
    return started;
}

bool CallInvitePicker116::end(const QString& id, bool declined)
{
    const auto entry = m_book.invited.find(id);
    if (declined && entry != m_book.invited.end()) {
        // A repeated decline, or one after the time ran out, must not alter the entry or its
        // removal time.
        if (entry->declined || entry->noAnswer || !m_book.lifetimes.contains(id))
            return false;
        // Set before arm(), because timerTarget() picks the removal time instead of the deadline
        // by this flag.
        entry->declined = true;
        entry->noAnswer = false;
        m_book.lifetimes[id] = m_book.lifetimes[id].declined(m_clock->now());
        arm(id);
        return true;
    }
    // Also reached by a decline for someone without an entry. The id is retired then, so merge()
    // skips that person until a fresh revision comes.
    m_book.remove(id);
    return true;
}

bool CallInvitePicker116::joined(const QString& id)
{
    // Without this test remove() would retire people who were never invited, and a later list
    // without revisions could not ring them.
    if (!m_book.lifetimes.contains(id) && !m_book.invited.contains(id))
        return false;
    m_book.remove(id);
    return true;
}

bool CallInvitePicker116::expire()
{
    // Runs with every phase check; most calls ring nobody.
    if (m_book.lifetimes.isEmpty())
        return false;
    const CallInvitations116::Expiry expiry = m_book.expire(m_clock->now());
    // Those just marked unanswered have used up their deadline timer and need another for the
    // removal.
    for (const QString& id : expiry.rearm)
        arm(id);
    return expiry.changed;
}

QList<InvitedPeer> CallInvitePicker116::ordered() const
{
    QList<InvitedPeer> out;
    const Date now = m_clock->now();
    for (const QString& id : m_book.invitedOrder) {
        const auto entry = m_book.invited.constFind(id);
        const auto lifetime = m_book.lifetimes.constFind(id);
        // The time is checked here as well, so an invitation past its removal is not shown even if
        // expire() has not run yet.
        if (entry == m_book.invited.cend() || lifetime == m_book.lifetimes.cend() || now >= lifetime->removeAt)
            continue;
        InvitedPeer shown = *entry;
        // Past its deadline an invitation reads as unanswered before the next check marks it.
        if (now >= lifetime->deadline && !shown.declined)
            shown.noAnswer = true;
        out.append(shown);
    }
    return out;
}

bool CallInvitePicker116::askToPick()
{
    // The exchange returns the former flag, so only the first ask since it was last lowered gives
    // true.
    return !std::exchange(m_pickPeers, true);
}

void CallInvitePicker116::clear()
{
    m_book.clear();
    m_pickPeers = false;
    m_picking = false;
    m_error.reset();
}

void CallInvitePicker116::arm(const QString& id)
{
    const std::optional<Date> target = m_book.timerTarget(id);
    const auto lifetime = m_book.lifetimes.constFind(id);
    if (!target || lifetime == m_book.lifetimes.cend()) {
        m_book.replaceTimer(id, nullptr);
        return;
    }
    // A target already past gives a wait of zero rather than a negative one.
    const double wait = std::max(0.0, secondsBetween(m_clock->now(), *target));
    const QUuid token = lifetime->token;
    // The token is made by start() and kept when a lifetime is shortened or declined. A timer
    // armed for an earlier invitation of the same person therefore finds another token and reports
    // nothing.
    m_book.replaceTimer(id, m_clock->after(wait, m_context, [this, id, token] {
                            const auto current = m_book.lifetimes.constFind(id);
                            if (current != m_book.lifetimes.cend() && current->token == token)
                                m_due();
                        }));
}

} // namespace qelt
