// The excerpts of a page of found messages: MessageSnippet for 1,000 hits against a bare
// case-insensitive find of the same query over the same texts, timed in the same
// iteration ("ratio").

#include "ChatSearch/MessageSnippet.h"

#include <QtCore/QStringList>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace qelt;
using Clock = std::chrono::steady_clock;

const QString query = QStringLiteral("дачу");

// Messages as people write them: Russian words with capitals, an emoji now and then,
// from one line to a long letter, the match early, in the middle or late, some twice.
std::vector<QString> foundTexts(int count)
{
    const QStringList words = {QStringLiteral("Привет! "), QStringLiteral("в субботу едем "),
                               QStringLiteral("Мама просила купить хлеба, "), QStringLiteral("😀 "),
                               QStringLiteral("Погода обещает дождь, "), QStringLiteral("возьмите куртки. ")};
    std::vector<QString> texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int length = 1 + (i * 7) % 40; // 1 to 40 pieces: about 15 to 1,000 units
        const int at = (i * 13) % length;
        QString text;
        for (int w = 0; w < length; ++w) {
            if (w == at)
                text += i % 3 ? QStringLiteral("на дачу ") : QStringLiteral("На Дачу ");
            text += words[(i + w) % words.size()];
        }
        if (i % 5 == 0)
            text += QStringLiteral("И снова на дачу!");
        texts.push_back(text);
    }
    return texts;
}

template <typename Build>
void run(benchmark::State& state, Build build)
{
    const std::vector<QString> texts = foundTexts(1000);
    double built = 0;
    double baseline = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        qsizetype found = 0;
        for (const QString& text : texts)
            found += text.indexOf(query, 0, Qt::CaseInsensitive);
        benchmark::DoNotOptimize(found);
        const auto t1 = Clock::now();
        for (const QString& text : texts)
            build(text);
        const auto t2 = Clock::now();
        baseline += std::chrono::duration<double, std::micro>(t1 - t0).count();
        built += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    state.counters["snippet_us"] = built / double(state.iterations());
    state.counters["find_us"] = baseline / double(state.iterations());
    state.counters["ratio"] = built / baseline;
}

// What a painted row lays out: the excerpt's text and its match ranges.
void BM_SnippetExcerpts(benchmark::State& state)
{
    run(state, [](const QString& text) { benchmark::DoNotOptimize(MessageSnippet::excerpt(text, query)); });
}
BENCHMARK(BM_SnippetExcerpts)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same excerpts as separate parts.
void BM_SnippetParts(benchmark::State& state)
{
    run(state, [](const QString& text) { benchmark::DoNotOptimize(MessageSnippet::parts(text, query)); });
}
BENCHMARK(BM_SnippetParts)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One long text against the same bare find: a 64 KB letter with the match near its end,
// and the worst case of the scan, a run of one letter that almost matches everywhere.
void BM_SnippetLongText(benchmark::State& state)
{
    const bool worst = state.range(0) == 1;
    QString text;
    QString needle;
    if (worst) {
        text = QString(65'536, u'a') + QStringLiteral("b");
        needle = QStringLiteral("aaab");
    } else {
        while (text.size() < 60 * 1024)
            text += QStringLiteral("Погода обещает дождь, возьмите куртки. ");
        text += QStringLiteral("Едем на ДАЧУ в субботу. ");
        while (text.size() < 64 * 1024)
            text += QStringLiteral("Мама просила купить хлеба. ");
        needle = query;
    }
    double built = 0;
    double baseline = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(text.indexOf(needle, 0, Qt::CaseInsensitive));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(MessageSnippet::excerpt(text, needle));
        const auto t2 = Clock::now();
        baseline += std::chrono::duration<double, std::micro>(t1 - t0).count();
        built += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    state.counters["snippet_us"] = built / double(state.iterations());
    state.counters["find_us"] = baseline / double(state.iterations());
    state.counters["ratio"] = built / baseline;
}
BENCHMARK(BM_SnippetLongText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
