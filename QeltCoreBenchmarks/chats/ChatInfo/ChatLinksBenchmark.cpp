// Finding the links of a long message: ChatLinks::find against a bare global match of the
// same pattern over the same text, timed in the same iteration ("ratio").

#include "ChatInfo/ChatLinks.h"

#include <QtCore/QRegularExpression>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace qelt;
using Clock = std::chrono::steady_clock;

// About 75 UTF-16 units per link: Russian words, an emoji now and then, and an address.
QString textWithLinks(int links)
{
    const QStringList words = {QStringLiteral("Посмотрите, что нашла: "), QStringLiteral("вот ссылка 😀 "),
                               QStringLiteral("(подробности тут "), QStringLiteral("и ещё «сюда» — ")};
    QString text;
    for (int i = 0; i < links; ++i) {
        // Four lead-ins and three address slots (one www, two https) cycle separately, so the same
        // pairing returns after 12 links.
        text += words[i % words.size()];
        text += QStringLiteral("ещё немного слов про нашу поездку, ");
        if (i % 3 == 0)
            text += QStringLiteral("www.example%1.ru/a?b=%1. ").arg(i);
        else
            text += QStringLiteral("https://site.org/p/%1_(x)). ").arg(i);
    }
    return text;
}

void BM_FindLinks(benchmark::State& state)
{
    const int wanted = int(state.range(0));
    const QString text = textWithLinks(wanted);
    const QRegularExpression bare(QStringLiteral("(?:https?://|www\\.)[^\\s<>\"«»]+"),
                                  QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::UseUnicodePropertiesOption);
    // Compiles the pattern ahead of the loop, so that the first timed pass does not pay for it.
    bare.optimize();
    double found = 0;
    double baseline = 0;
    qsizetype count = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        qsizetype matches = 0;
        auto it = bare.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            benchmark::DoNotOptimize(m.capturedStart());
            ++matches;
        }
        const auto t1 = Clock::now();
        // The list lives until the end of the iteration, so freeing it falls after t2 and is not
        // timed.
        const QList<TextLink> links = ChatLinks::find(text);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(links);
        count = links.size();
        baseline += std::chrono::duration<double, std::milli>(t1 - t0).count();
        found += std::chrono::duration<double, std::milli>(t2 - t1).count();
        benchmark::DoNotOptimize(matches);
    }
    // Checks the last iteration's count alone; the text is the same in each.
    if (count != wanted)
        state.SkipWithError("not every link found");
    state.counters["kchars"] = double(text.size()) / 1000;
    state.counters["find_ms"] = found / double(state.iterations());
    state.counters["regex_ms"] = baseline / double(state.iterations());
    // Both sums cover the same iterations, so their quotient equals that of the two means above.
    state.counters["ratio"] = found / baseline;
}
BENCHMARK(BM_FindLinks)->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
