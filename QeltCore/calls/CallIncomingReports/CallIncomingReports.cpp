#include "CallIncomingReports/CallIncomingReports.h"

#include <coroutine>
#include <utility>

namespace qelt {

// One suspended wait, resumed inside the call that settles it. The wait's frame may go
// first (its task dropped): it then takes its handle back and nothing is resumed.
struct CallIncomingReports::Waiter {
    std::coroutine_handle<> handle;
    std::optional<bool> outcome;
    bool settled = false;

    void settle(std::optional<bool> value)
    {
        if (settled)
            return;
        settled = true;
        outcome = value;
        if (std::coroutine_handle<> waiting = std::exchange(handle, {}))
            waiting.resume();
    }
};

namespace {

struct WaiterAwait {
    std::shared_ptr<CallIncomingReports::Waiter> waiter;

    WaiterAwait(std::shared_ptr<CallIncomingReports::Waiter> w) : waiter(std::move(w)) {}
    WaiterAwait(WaiterAwait&& other) noexcept : waiter(std::move(other.waiter)) {}
    WaiterAwait& operator=(WaiterAwait&&) = delete;
    ~WaiterAwait()
    {
        if (waiter)
            waiter->handle = {};
    }
    bool await_ready() const noexcept { return waiter->settled; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { waiter->handle = waiting; }
    std::optional<bool> await_resume() const { return waiter->outcome; }
};

} // namespace

CallIncomingReports::~CallIncomingReports()
{
    // Nobody is left to finish the flights.
    for (Flight& flight : m_flights)
        for (const auto& waiter : flight.waiters)
            waiter->settle(std::nullopt);
}

CallIncomingReports::Ticket CallIncomingReports::begin(const QString& id)
{
    const QUuid token = QUuid::createUuid();
    m_flights[id].pending.insert(token);
    return {id, token};
}

std::optional<bool> CallIncomingReports::finish(const Ticket& ticket, bool shown)
{
    const auto it = m_flights.find(ticket.id);
    if (it == m_flights.end() || !it->pending.remove(ticket.token))
        return std::nullopt;
    const bool outcome = it->shown || shown;
    if (!it->pending.isEmpty()) {
        it->shown = outcome;
        return std::nullopt;
    }
    // Taken out before anyone is told: a waiter that runs again finds the flight gone.
    Flight ended = std::move(*it);
    m_flights.erase(it);
    if (!ended.forgotten && outcome)
        m_confirmed.insert(ticket.id);
    for (const auto& waiter : ended.waiters)
        waiter->settle(outcome);
    return outcome;
}

void CallIncomingReports::forget(const QString& id)
{
    m_confirmed.remove(id);
    const auto it = m_flights.find(id);
    if (it != m_flights.end())
        it->forgotten = true;
}

QCoro::Task<std::optional<bool>> CallIncomingReports::waitForPending(const QString& id)
{
    const auto it = m_flights.find(id);
    if (it == m_flights.end())
        co_return std::nullopt;
    auto waiter = std::make_shared<Waiter>();
    it->waiters.push_back(waiter);
    // Told inside the finish that ends the flight, not on a later turn of the loop.
    co_return co_await WaiterAwait(waiter);
}

} // namespace qelt
