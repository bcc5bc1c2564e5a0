// Grouping 1,000 statuses of 200 authors into the viewer's people (own group, then those
// with unseen statuses, then those all seen, each newest first), with 300 of them seen,
// against a bare std::stable_sort of the same statuses by date (target: at most 3x). Both
// are timed back to back in each iteration; the ratio is the median of the pairs, as the
// machine's load drifts.

#include "StatusesStore/StatusGroups.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace qelt;
using Clock = std::chrono::steady_clock;

constexpr int statusCount = 1000;
constexpr int authorCount = 200;
constexpr int seenCount = 300;

std::vector<StatusItem> statuses()
{
    const qint64 now = 1767225600LL * 1000000;
    std::vector<StatusItem> out;
    for (int i = 0; i < statusCount; ++i) {
        StatusItem item;
        item.id = QStringLiteral("s%1").arg(i);
        item.kind = QStringLiteral("photo");
        item.videoUrl = QStringLiteral("/uploads/statuses/s%1.jpg").arg(i);
        // Authors and times interleaved, as a page of several people reads.
        item.author.id = QStringLiteral("a%1").arg((i * 37) % authorCount);
        item.author.firstName = QStringLiteral("Имя");
        item.createdAt = Date::fromMicroseconds(now - qint64((i * 7919) % statusCount) * 45 * 1000000);
        item.mine = item.author.id == u"a0";
        out.push_back(item);
    }
    return out;
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StatusGroupsAgainstSortByDate(benchmark::State& state)
{
    const std::vector<StatusItem> items = statuses();
    QSet<QString> seen;
    for (int i = 0; i < seenCount; ++i)
        seen.insert(QStringLiteral("s%1").arg(i * 3));
    const std::optional<QString> me = QStringLiteral("a0");
    std::vector<double> ratios, grouping, sorting;
    for (auto _ : state) {
        const auto a = Clock::now();
        StatusGroups groups = StatusGroups::make(items, seen, me);
        benchmark::DoNotOptimize(groups);
        const auto b = Clock::now();
        std::vector<StatusItem> sorted = items;
        std::stable_sort(sorted.begin(), sorted.end(), [](const StatusItem& x, const StatusItem& y) {
            return x.createdAt > y.createdAt;
        });
        benchmark::DoNotOptimize(sorted);
        const auto c = Clock::now();
        if (groups.recent.size() + groups.viewed.size() + (groups.mine ? 1 : 0) != authorCount)
            state.SkipWithError("not every author was grouped");
        grouping.push_back(seconds(a, b));
        sorting.push_back(seconds(b, c));
        ratios.push_back(seconds(a, b) / std::max(1e-9, seconds(b, c)));
    }
    state.counters["ratio_vs_sort"] = median(ratios);
    state.counters["bound"] = 3;
    state.counters["grouping_us"] = median(grouping) * 1e6;
    state.counters["sort_us"] = median(sorting) * 1e6;
}
BENCHMARK(BM_StatusGroupsAgainstSortByDate)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace
