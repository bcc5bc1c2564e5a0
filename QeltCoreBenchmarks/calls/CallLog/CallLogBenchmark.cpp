// CallLog::add() latency against its floor: an uncontended mutex lock and a push of the
// same line into a vector, measured one call at a time in the same run, the two in turn. Reported as
// p50 and p99 in nanoseconds and as the ratio of the p99s (the bound is 2), each the median over nine runs.

#include "CallLog/CallLog.h"

#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace qelt;
using Clock = std::chrono::steady_clock;

constexpr int kCalls = 200000;

double percentile(std::vector<qint64>& samples, double p)
{
    std::sort(samples.begin(), samples.end());
    return double(samples[size_t(double(samples.size() - 1) * p)]);
}

struct Line {
    Date time;
    QString text;
    std::function<void()> job;
};

void BM_CallLogAddLatency(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("call:signal room=r-5000123 from=u101 kind=candidate");
    // Each run's figures; the medians over the runs are reported, so that a run whose
    // whole tail a burst of the machine's load lifted does not decide the result alone.
    std::vector<double> ratio, floorP99, addP99, floorP50, addP50;
    for (auto _ : state) {
        std::vector<qint64> floor(kCalls), add(kCalls);
        // The floor: the queue that add() needs at the least, with the time taken too.
        std::mutex lock;
        std::vector<Line> queue;
        queue.reserve(1024);
        CallLog log([p = dir.path()]() -> std::optional<QString> { return p; }, &Date::now, QTimeZone::utc(), 0.4);
        // One call of each in turn, the first of the pair alternating, so that a burst of
        // the machine's load falls on both sides alike.
        const auto floorCall = [&](int i) {
            const auto t0 = Clock::now();
            {
                const Date time = Date::now();
                std::lock_guard guard(lock);
                queue.push_back(Line{time, text, {}});
            }
            floor[size_t(i)] = (Clock::now() - t0).count();
            if (queue.size() >= 1024)
                queue.clear(); // as the writer takes its batches
        };
        const auto addCall = [&](int i) {
            const auto t0 = Clock::now();
            log.add(text);
            add[size_t(i)] = (Clock::now() - t0).count();
        };
        for (int i = 0; i < kCalls; ++i) {
            if (i % 2 == 0) {
                floorCall(i);
                addCall(i);
            } else {
                addCall(i);
                floorCall(i);
            }
        }
        floorP50.push_back(percentile(floor, 0.5));
        addP50.push_back(percentile(add, 0.5));
        floorP99.push_back(percentile(floor, 0.99));
        addP99.push_back(percentile(add, 0.99));
        ratio.push_back(addP99.back() / std::max(floorP99.back(), 1.0));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["floorP50ns"] = median(floorP50);
    state.counters["addP50ns"] = median(addP50);
    state.counters["floorP99ns"] = median(floorP99);
    state.counters["addP99ns"] = median(addP99);
    state.counters["p99Ratio"] = median(ratio);
    state.counters["worst_run"] = ratio.empty() ? 0.0 : *std::max_element(ratio.begin(), ratio.end());
    state.counters["bound"] = 2;
}
BENCHMARK(BM_CallLogAddLatency)->Unit(benchmark::kMillisecond)->Iterations(9);

// The same under eight threads adding at once (for reference; the bound is the
// single-writer ratio above).
void BM_CallLogAddEightThreads(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("call:signal room=r-5000123 from=u101 kind=candidate");
    double p99 = 0;
    for (auto _ : state) {
        CallLog log([p = dir.path()]() -> std::optional<QString> { return p; }, &Date::now, QTimeZone::utc(), 0.4);
        std::vector<std::vector<qint64>> samples(8, std::vector<qint64>(10000));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 10000; ++i) {
                    const auto t0 = Clock::now();
                    log.add(text);
                    samples[size_t(t)][size_t(i)] = (Clock::now() - t0).count();
                }
            });
        for (auto& th : threads)
            th.join();
        std::vector<qint64> all;
        for (auto& s : samples)
            all.insert(all.end(), s.begin(), s.end());
        p99 = percentile(all, 0.99);
    }
    state.counters["addP99ns"] = p99;
}
BENCHMARK(BM_CallLogAddEightThreads)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
