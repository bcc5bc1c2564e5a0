// Building the embedded video's page 10,000 times against the least such a page costs: a
// bare QString::arg fill of the same template with the same two addresses, its validation
// and address forming left out. The bound is 3x; the ratio is the median of paired runs,
// as the machine's load drifts.

#include "Embed/YouTubeEmbed113.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace qelt;
using Clock = std::chrono::steady_clock;

constexpr int pages = 10'000;

void EmbedPage(benchmark::State& state)
{
    const QString id = QStringLiteral("dQw4w9WgXcQ");
    const QString origin = QStringLiteral("https://ru.soluvan.qelt/");
    const QString page = *buildYouTubeEmbedPage(id, origin);
    // The same page with its two addresses taken out again: the bare fill's template.
    const QString embed = QStringLiteral("https://www.youtube.com/embed/dQw4w9WgXcQ?autoplay=0&amp;controls=1&amp;"
                                         "fs=1&amp;playsinline=1&amp;enablejsapi=1&amp;origin=https://ru.soluvan.qelt");
    const QString watch = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    QString bareTemplate = page;
    bareTemplate.replace(embed, QStringLiteral("%1")).replace(watch, QStringLiteral("%2"));
    if (!bareTemplate.contains(QStringLiteral("%1")) || !bareTemplate.contains(QStringLiteral("%2"))) {
        state.SkipWithError("the page's addresses were not found");
        return;
    }
    std::vector<double> ratios, built, filled;
    qsizetype sink = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        for (int i = 0; i < pages; ++i)
            sink += buildYouTubeEmbedPage(id, origin)->size();
        const auto b = Clock::now();
        for (int i = 0; i < pages; ++i)
            sink += bareTemplate.arg(embed, watch).size();
        const auto c = Clock::now();
        const double page_s = std::chrono::duration<double>(b - a).count();
        const double fill_s = std::chrono::duration<double>(c - b).count();
        ratios.push_back(page_s / fill_s);
        built.push_back(page_s * 1e6 / pages);
        filled.push_back(fill_s * 1e6 / pages);
    }
    benchmark::DoNotOptimize(sink);
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ratio"] = median(ratios);
    state.counters["page_us"] = median(built);
    state.counters["bare_fill_us"] = median(filled);
    state.counters["bound"] = 3;
}
BENCHMARK(EmbedPage)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
