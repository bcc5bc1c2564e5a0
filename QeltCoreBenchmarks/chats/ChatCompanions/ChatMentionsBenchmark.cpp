// The mention rules on a 10,000-character text, per keystroke, against a plain scan of
// the same text in the same iteration: one pass over its code units that classifies
// each one (letters and numbers, "@", the rest), as a hand-written mention finder would.
// The ratios are medians of per-iteration pairs, as the machine's load drifts.

#include "ChatCompanions/ChatMentions089.h"

#include <benchmark/benchmark.h>

#include <QtCore/QChar>
#include <QtCore/QString>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

using namespace qelt;
using Rules = ChatMentionRules089;

QString longText()
{
    static const QString text = [] {
        const QStringList pieces = {
            QStringLiteral("Привет, @anna! Мы приедем в субботу к обеду, привезём пирог. "),
            QStringLiteral("Фото тут: https://qelt.example/albums/2024?from=@oleg&x=1 посмотрите. "),
            QStringLiteral("Пишите на family.petrov@example.org или @ivan_p. "),
            QStringLiteral("Напоминаю: собрание в четверг в 19:00, кабинет 12.\n"),
            QStringLiteral("Бабушка просила передать рецепт: мука, яйца, щепотка соли и много любви ❤️ "),
        };
        QString out;
        for (int i = 0; out.size() < 10'000; ++i)
            out += pieces[i % pieces.size()];
        out.truncate(9'995);
        return out + QStringLiteral(" @ma");
    }();
    return text;
}

// The baseline: every code unit looked at once.
qsizetype plainScan(QStringView text)
{
    qsizetype score = 0;
    for (const QChar c : text) {
        if (c == u'@')
            score += 7;
        else if (c.isLetterOrNumber())
            ++score;
    }
    return score;
}

ChatMentionContext089 roster()
{
    ChatMentionContext089 context;
    context.chatID = QStringLiteral("c1");
    context.viewerID = QStringLiteral("me");
    context.canAccess = true;
    for (const char* login : {"anna", "oleg", "ivan_p", "maria", "me_self"}) {
        ChatMember m;
        m.id = QStringLiteral("id_") + QString::fromUtf8(login);
        m.login = QString::fromUtf8(login);
        m.name = QString::fromUtf8(login).toUpper();
        context.members.push_back(m);
    }
    return context;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the baseline and the rule `rounds` times each in every iteration and reports the
// rule's time per call over the baseline's.
void paired(benchmark::State& state, const std::function<qsizetype()>& rule)
{
    using Clock = std::chrono::steady_clock;
    const QString text = longText();
    constexpr int rounds = 50;
    std::vector<double> ratios, ruleMicros, scanMicros;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(plainScan(text));
        const auto t1 = Clock::now();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(rule());
        const auto t2 = Clock::now();
        const double scan = std::chrono::duration<double, std::micro>(t1 - t0).count() / rounds;
        const double ruleTime = std::chrono::duration<double, std::micro>(t2 - t1).count() / rounds;
        scanMicros.push_back(scan);
        ruleMicros.push_back(ruleTime);
        ratios.push_back(ruleTime / scan);
    }
    state.counters["rule_us"] = median(ruleMicros);
    state.counters["plain_scan_us"] = median(scanMicros);
    state.counters["ratio"] = median(ratios);
}

void BM_QueryAtTheEnd(benchmark::State& state)
{
    const QString text = longText();
    paired(state, [&] {
        const auto q = Rules::query(text, {text.size(), 0});
        return q ? q->range.length : -1;
    });
}
BENCHMARK(BM_QueryAtTheEnd)->Iterations(40);

void BM_QueryInTheMiddle(benchmark::State& state)
{
    const QString text = longText();
    const qsizetype caret = text.indexOf(QStringLiteral("@ivan_p"), 5000) + 3;
    paired(state, [&] {
        const auto q = Rules::query(text, {caret, 0});
        return q ? q->range.length : -1;
    });
}
BENCHMARK(BM_QueryInTheMiddle)->Iterations(40);

// The worst case of the run-by-run link check: one 10,000-unit run without white space
// that holds links and addresses, so the whole run is matched against both patterns.
void BM_QueryInOneLongRun(benchmark::State& state)
{
    QString run = longText();
    run.replace(u' ', u'\u00A0').replace(u'\n', u'\u00A0');
    paired(state, [&] {
        const auto q = Rules::query(run, {run.size(), 0});
        return q ? q->range.length : -1;
    });
}
BENCHMARK(BM_QueryInOneLongRun)->Iterations(40);

void BM_Tokens(benchmark::State& state)
{
    const QString text = longText();
    paired(state, [&] { return qsizetype(Rules::tokens(text).size()); });
}
BENCHMARK(BM_Tokens)->Iterations(40);

void BM_Project(benchmark::State& state)
{
    const QString text = longText();
    const ChatMentionContext089 context = roster();
    paired(state, [&] {
        return Rules::project(text, context, [](const ChatMember& m) { return m.name; }).text.size();
    });
}
BENCHMARK(BM_Project)->Iterations(40);

} // namespace
