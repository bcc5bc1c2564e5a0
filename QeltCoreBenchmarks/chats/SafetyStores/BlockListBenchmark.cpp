// The block list's two hot paths against their bare baselines, timed back to back in each
// iteration so that both meet the same machine load and reported as the median ratio:
// isBlocked over 5,000 blocked people against a bare QSet::contains of the same ids (at
// most 1.3x), and reading a 5,000-entry "blocked.json" into its payload against a bare
// simdjson parse of the same bytes (at most 2x).

#include "SafetyStores/BlockListStore.h"
#include "SafetyStores/SafetyDiskFile.h"

#include <QtCore/QCoreApplication>
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace qelt;
using Clock = std::chrono::steady_clock;

constexpr int kPeople = 5000;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString idOf(int i) { return QStringLiteral("u-%1-8f3c2a").arg(i); }

SafetyDiskFile::Payload payload()
{
    SafetyDiskFile::Payload out;
    out.userId = QStringLiteral("d1");
    std::vector<BlockedUser> users;
    for (int i = 0; i < kPeople; ++i) {
        out.values << idOf(i);
        users.push_back(BlockedUser{idOf(i), QStringLiteral("Пользователь Номер %1").arg(i), std::nullopt});
    }
    out.users = std::move(users);
    return out;
}

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "BlockListBenchmark";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void BM_IsBlockedAgainstBareContains(benchmark::State& state)
{
    application();
    BlockListStore store(std::nullopt, nullptr, std::nullopt, nullptr);
    QSet<QString> bare;
    for (int i = 0; i < kPeople; ++i) {
        store.note(idOf(i), true, QString());
        bare.insert(idOf(i));
    }
    // Half blocked, half not, as chats and calls ask.
    std::vector<std::optional<QString>> asked;
    for (int i = 0; i < 2 * kPeople; ++i)
        asked.push_back(idOf(i));
    std::vector<double> ratios;
    for (auto _ : state) {
        int hits = 0;
        const auto a = Clock::now();
        for (const auto& id : asked)
            hits += store.isBlocked(id);
        const auto b = Clock::now();
        for (const auto& id : asked)
            hits += bare.contains(*id);
        const auto c = Clock::now();
        benchmark::DoNotOptimize(hits);
        ratios.push_back(seconds(a, b) / seconds(b, c));
    }
    state.counters["ratio"] = median(ratios);
    state.counters["bound"] = 1.3;
}

void BM_ReadFileAgainstBareParse(benchmark::State& state)
{
    const QByteArray bytes = SafetyDiskFile::encoded(payload());
    simdjson::dom::parser parser;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto a = Clock::now();
        const std::optional<SafetyDiskFile::Payload> read = SafetyDiskFile::decoded(bytes);
        const auto b = Clock::now();
        simdjson::dom::element root;
        const auto error = parser.parse(bytes.constData(), std::size_t(bytes.size())).get(root);
        const auto c = Clock::now();
        if (!read || read->values.size() != kPeople || error)
            state.SkipWithError("the file did not read back");
        benchmark::DoNotOptimize(root);
        ratios.push_back(seconds(a, b) / seconds(b, c));
    }
    state.counters["ratio"] = median(ratios);
    state.counters["bound"] = 2.0;
    state.counters["bytes"] = double(bytes.size());
}

} // namespace

BENCHMARK(BM_IsBlockedAgainstBareContains)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ReadFileAgainstBareParse)->Unit(benchmark::kMillisecond)->Iterations(30);
