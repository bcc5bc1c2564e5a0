/*
 * Moves each person of a call from asked to recorded and wakes whoever waits for them. An id
 * enters m_asked once, a cached answer is recorded at once, and the fetched one follows through
 * the same record(), which updates m_people, releases the waiters and then calls onChange.
 * Coroutines and timers hold the book by QPointer, since it may go away before they finish.
 */
#include "CallHistory/CallPeopleBook.h"

#include "CallHistory/CallPeopleSource.h"
#include "CallModel/CallCallerAvatar.h"
#include "CallPorts/CallClock.h"
#include "Support/SharedTask.h"

#include <QtCore/QPointer>

namespace qelt {

CallPeopleBook::CallPeopleBook(CallPeopleSource& source, const QString& roomId, CallClock& clock, QObject* parent)
    : QObject(parent), m_source(source), m_clock(clock)
{
    m_myAvatarUrl = source.myAvatarUrl();
    m_callerAvatarUrl = CallCallerAvatar::publicURL(source.callerAvatar(roomId));
    m_room = source.room(roomId);
    // A cached peer is recorded during this call, before the owner can set onChange, so the owner
    // finds that person through people().
    if (m_room && m_room->peerId)
        ask(*m_room->peerId);
}

CallPeopleBook::~CallPeopleBook()
{
    // Nobody stays suspended on a book that is gone.
    auto waiters = std::move(m_waiters);
    // The map was moved to a local, so code resumed by finish() cannot disturb this loop.
    for (auto& [key, waiter] : waiters)
        waiter.resume->finish();
}

std::optional<QString> CallPeopleBook::directAvatarUrl() const
{
    if (!m_room)
        return std::nullopt;
    std::optional<CallUI::Person> person;
    if (m_room->peerId) {
        if (const auto found = m_people.constFind(*m_room->peerId); found != m_people.cend())
            person = *found;
    }
    return CallUI::People::avatarOf(m_room->avatarUrl, person);
}

void CallPeopleBook::ask(const QString& userId)
{
    if (m_asked.contains(userId))
        return;
    // Marked before record() runs, so an onChange handler that asks for the same id again returns
    // at the check above. The id stays marked even after a failed fetch.
    m_asked.insert(userId);
    if (const auto known = m_source.cached(userId))
        record(userId, *known);
    startDetached([self = QPointer<CallPeopleBook>(this), source = &m_source, userId]() -> QCoro::Task<void> {
        const std::optional<CallUI::Person> fetched = co_await source->fetch(userId);
        if (!self)
            co_return;
        if (fetched) {
            self->record(userId, *fetched);
        } else {
            // Keeps a person recorded from the cache; otherwise an empty Person goes in, which is
            // enough to make pending() false.
            const auto earlier = self->m_people.constFind(userId);
            // A failed lookup still settles the person, so nobody waits longer than needed.
            self->record(userId, earlier != self->m_people.cend() ? *earlier : CallUI::Person{});
        }
    });
}

void CallPeopleBook::track(const std::vector<CallUI::Peer>& peers, const std::vector<InvitedPeer>& invited)
{
    for (const QString& id : CallUI::People::toAsk(peers, invited, m_asked))
        ask(id);
}

bool CallPeopleBook::pending(const QString& userId) const
{
    return m_asked.contains(userId) && !m_people.contains(userId);
}

QCoro::Task<void> CallPeopleBook::wait(QString userId, double timeout)
{
    if (!pending(userId))
        co_return;
    const quint64 key = ++m_nextWaiter;
    auto resume = std::make_shared<SharedTask>();
    m_waiters.emplace(key, Waiter{userId, resume});
    QPointer<CallPeopleBook> self(this);
    m_clock.after(timeout, this, [self, key] {
        if (!self)
            return;
        // Empty when record() released this waiter first; the late timer then does nothing. Keys
        // are per waiter, so two waits for one person time out separately.
        const auto node = self->m_waiters.extract(key);
        if (!node.empty())
            node.mapped().resume->finish();
    });
    // The local pointer keeps the task alive after its map entry is erased. No member is touched
    // past this point, because the book may be gone.
    co_await *resume;
}

void CallPeopleBook::record(const QString& userId, const CallUI::Person& person)
{
    const auto earlier = m_people.constFind(userId);
    bool waited = false;
    for (const auto& [key, waiter] : m_waiters)
        waited = waited || waiter.id == userId;
    // A fetch that confirms the cached person ends here, so onChange is not called twice for the
    // same data.
    if (earlier != m_people.cend() && *earlier == person && !waited)
        return;
    m_people.insert(userId, person);
    // Waiters leave the map before any is finished: resumed code may call wait() and change the
    // map, which would break an iteration still under way.
    std::vector<std::shared_ptr<SharedTask>> released;
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (it->second.id == userId) {
            released.push_back(it->second.resume);
            it = m_waiters.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& resume : released)
        resume->finish();
    if (onChange)
        onChange(userId);
}

} // namespace qelt
