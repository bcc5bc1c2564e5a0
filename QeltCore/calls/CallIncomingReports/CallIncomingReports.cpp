#include "CallIncomingReports/CallIncomingReports.h"

#include "Support/OneShot.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>

#include <QCoro/QCoroFuture>

namespace qelt {

struct CallIncomingReports::Waiter : OneShot<std::optional<bool>> {};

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
    QFuture<std::optional<bool>> outcome = waiter->future();
    it->waiters.push_back(waiter);
    co_return co_await outcome;
}

} // namespace qelt
