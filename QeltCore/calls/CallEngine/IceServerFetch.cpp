/*
 * Fetches a call's server list through repeated attempts that each race a time limit. schedule()
 * arms one attempt, on the clock or at once, and attempt() ends by scheduling its successor, so
 * the chain is sequential. A parsed list in m_servers ends the chain, as does running out of
 * delays. Callbacks and coroutines hold the object weakly, so dropping it ends the chain too.
 */
#include "CallEngine/IceServerFetch.h"

#include "CallPorts/CallTiming.h"
#include "Support/SharedTask.h"

namespace qelt {

void IceServerFetch::schedule(int attempt)
{
    if (!m_ports.fetch || m_servers || attempt >= int(CallTiming::icePrefetchDelays.size()))
        return;
    std::weak_ptr<IceServerFetch> weak = weak_from_this();
    auto start = [weak, attempt] {
        const auto self = weak.lock();
        if (!self || self->m_servers)
            return;
        self->m_ports.track([weak, attempt] { return IceServerFetch::attempt(weak, attempt); });
    };
    const double delay = CallTiming::icePrefetchDelays[std::size_t(attempt)];
    if (delay > 0)
        m_ports.clock->after(delay, m_ports.context, start);
    else
        start();
}

// A fetch that loses the race runs on (a task cannot be cancelled) and its late answer is dropped.
QCoro::Task<void> IceServerFetch::attempt(std::weak_ptr<IceServerFetch> weak, int attempt)
{
    struct Race {
        SharedTask decided;
        std::optional<JSONValue> answer;
    };
    auto race = std::make_shared<Race>();
    std::shared_ptr<CallTimer> limit;
    {
        // The strong reference ends with this block, so waiting for the race does not keep the
        // object alive.
        const auto self = weak.lock();
        if (!self)
            co_return;
        // A copy, because the detached fetch may run on after the object is gone.
        std::function<QCoro::Task<JSONValue>()> fetch = self->m_ports.fetch;
        limit = self->m_ports.clock->after(CallTiming::iceFetchTimeout, nullptr, [race] { race->decided.finish(); });
        startDetached([race, fetch]() -> QCoro::Task<void> {
            try {
                JSONValue answer = co_await fetch();
                if (!race->decided.isDone()) {
                    race->answer = std::move(answer);
                    race->decided.finish();
                }
            } catch (...) {
                race->decided.finish();
            }
        });
    }
    co_await race->decided;
    limit->cancel();
    const auto self = weak.lock();
    if (!self)
        co_return;
    // No answer means the limit passed or the fetch threw; both go on to the next attempt without
    // a log line.
    if (race->answer) {
        const std::optional<QList<CallIceServer>> servers = IceConfig::parse(*race->answer);
        if (servers)
            self->m_servers = servers;
        if (self->m_ports.log)
            self->m_ports.log(servers ? QStringLiteral("ICE-конфигурация получена с сервера (")
                                            + QString::number(servers->size()) + QStringLiteral(" записей)")
                                      : QStringLiteral("ICE-конфигурация с сервера непригодна — остаёмся на зашитой"));
    }
    // Also reached after success, where schedule() returns at once because m_servers is set.
    self->schedule(attempt + 1);
}

} // namespace qelt
