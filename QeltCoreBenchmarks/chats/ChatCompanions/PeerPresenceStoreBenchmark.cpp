// The shared presence store with 500 tracked peers, on a simulated clock:
// - the request rate over 10 simulated minutes of 1-second ticks, with answers that
//   arrive on the next turn of the event loop: requests per second (500 peers fetched
//   every 30 s is 16.7/s) and the most fetches ever in flight (the bound is 4);
// - the cost of one tick with nothing due, against a baseline in the same run: the
//   same walk done by hand, a freshness test per tracked peer into a new set.

#include "ChatCompanions/PeerPresenceStore.h"

#include "Harness/BenchmarkApp.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QTimer>
#include <QCoro/QCoroFuture>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>

using namespace qelt;

namespace {

constexpr int peerCount = 500;
constexpr qint64 second = 1'000'000;

using Clock = std::chrono::steady_clock;

struct Simulation {
    qint64 now = 1'000 * second;
    int inFlight = 0;
    int maxInFlight = 0;
    qint64 requests = 0;

    PeerPresenceStore::Load load()
    {
        return [this](QString, CancelToken) -> QCoro::Task<std::optional<PeerPresence>> {
            ++requests;
            maxInFlight = std::max(maxInFlight, ++inFlight);
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            QTimer::singleShot(0, [promise] { promise->finish(); });
            QFuture<void> answered = promise->future();
            co_await answered;
            --inFlight;
            PeerPresence presence;
            presence.online = true;
            co_return presence;
        };
    }
};

// Runs a refresh to its end, turning the event loop as the application's would.
void refreshToEnd(PeerPresenceStore& store)
{
    bool done = false;
    auto run = [](PeerPresenceStore& s, bool& d) -> QCoro::Task<void> {
        co_await s.refresh();
        d = true;
    };
    auto refreshing = run(store, done);
    while (!done)
        QCoreApplication::processEvents();
}

std::unique_ptr<PeerPresenceStore> makeStore(Simulation& sim)
{
    auto store = std::make_unique<PeerPresenceStore>(sim.load(), [&sim] { return Date{sim.now}; }, false);
    store->setSession(QStringLiteral("me"));
    store->setActive(true);
    store->setNetworkAvailable(true);
    QSet<QString> peers;
    for (int i = 0; i < peerCount; ++i)
        peers << QStringLiteral("peer%1").arg(i, 4, 10, QLatin1Char('0'));
    store->track(peers, QUuid::createUuid());
    return store;
}

void BM_RequestRate(benchmark::State& state)
{
    test::benchmarkApp();
    for (auto _ : state) {
        Simulation sim;
        auto store = makeStore(sim);
        constexpr int ticks = 600;
        for (int t = 0; t < ticks; ++t) {
            refreshToEnd(*store);
            sim.now += second;
            store->tick();
        }
        state.counters["requests_per_s"] = double(sim.requests) / ticks;
        state.counters["bound_requests_per_s"] = double(peerCount) / 30.0;
        state.counters["max_in_flight"] = sim.maxInFlight;
        state.counters["max_in_flight_bound"] = 4;
        state.counters["online"] = double(store->onlinePeerIDs().size());
    }
}

void BM_TickCost(benchmark::State& state)
{
    test::benchmarkApp();
    Simulation sim;
    auto store = makeStore(sim);
    refreshToEnd(*store);

    // The baseline: per tracked peer, one lookup and a freshness test into a new set.
    QHash<QString, Date> verified;
    for (const QString& id : store->peers())
        verified.insert(id, Date{sim.now});
    std::vector<double> tickNs, baselineNs;
    for (auto _ : state) {
        auto start = Clock::now();
        store->tick();
        tickNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        start = Clock::now();
        QSet<QString> online;
        for (const QString& id : store->peers()) {
            const auto it = verified.constFind(id);
            if (it != verified.constEnd() && sim.now - it->microsecondsSinceEpoch < 35 * second)
                online.insert(id);
        }
        benchmark::DoNotOptimize(online);
        baselineNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    std::sort(tickNs.begin(), tickNs.end());
    std::sort(baselineNs.begin(), baselineNs.end());
    const double tick = tickNs[tickNs.size() / 2], baseline = baselineNs[baselineNs.size() / 2];
    state.counters["tick_median_us"] = tick / 1000;
    state.counters["baseline_median_us"] = baseline / 1000;
    state.counters["median_ratio"] = tick / baseline;
}

} // namespace

BENCHMARK(BM_RequestRate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickCost)->Unit(benchmark::kMicrosecond);
