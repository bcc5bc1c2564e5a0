#pragma once
// Lets a notification step look up the names it shows within a fixed time: a
// deadline with cancellation that any thread may ask, the two time limits, a table
// of outstanding lookups held under tickets, and a session counter whose tickets go
// stale when the session is invalidated or the owner changes.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <functional>
#include <mutex>
#include <optional>

namespace qelt {

// Shared by reference between the threads that ask it.
class NotificationNamesReadBudget final {
public:
    // Times are seconds on the caller's clock.
    NotificationNamesReadBudget(double duration, double now) : m_deadline(now + duration) {}

    void cancel()
    {
        std::lock_guard guard(m_lock);
        m_cancelled = true;
    }
    // Nothing is permitted from the deadline on.
    bool permits(double now) const
    {
        std::lock_guard guard(m_lock);
        return !m_cancelled && now < m_deadline;
    }
    double deadline() const { return m_deadline; }

private:
    mutable std::mutex m_lock;
    const double m_deadline;
    bool m_cancelled = false;
};

struct NotificationNamesTiming {
    static constexpr double contactsBudget = 4;   // seconds for reading names from the contacts
    static constexpr double completionBudget = 5; // seconds until the notification step completes
};

// A plain value: its holder keeps it on one thread or under its own lock.
template<typename Value>
struct NotificationNamesRequests {
    struct Ticket {
        QUuid id;
        friend bool operator==(const Ticket&, const Ticket&) = default;
        friend size_t qHash(const Ticket& t, size_t seed = 0) { return qHash(t.id, seed); }
    };

    QHash<Ticket, Value> values;

    QList<Ticket> tickets() const { return values.keys(); }
    Ticket insert(Value value)
    {
        const Ticket ticket{QUuid::createUuid()};
        values.insert(ticket, std::move(value));
        return ticket;
    }
    // Whether the ticket was held; the operation runs on a copy that is then stored.
    bool update(const Ticket& ticket, const std::function<void(Value&)>& change)
    {
        const auto it = values.find(ticket);
        if (it == values.end())
            return false;
        Value copy = *it;
        change(copy);
        *it = std::move(copy);
        return true;
    }
    std::optional<Value> take(const Ticket& ticket)
    {
        const auto it = values.find(ticket);
        if (it == values.end())
            return std::nullopt;
        Value value = std::move(*it);
        values.erase(it);
        return value;
    }
};

struct NotificationNamesSession {
    struct Ticket {
        quint64 generation = 0;
        QString owner;
        friend bool operator==(const Ticket&, const Ticket&) = default;
    };

    quint64 generation = 0;

    void invalidate() { ++generation; } // wraps from the largest value to 0
    std::optional<Ticket> ticket(const std::optional<QString>& owner) const
    {
        if (!owner || owner->isEmpty())
            return std::nullopt;
        return Ticket{generation, *owner};
    }
    bool accepts(const Ticket& ticket, const std::optional<QString>& owner) const
    {
        return ticket.generation == generation && owner && *owner == ticket.owner;
    }
};

} // namespace qelt
