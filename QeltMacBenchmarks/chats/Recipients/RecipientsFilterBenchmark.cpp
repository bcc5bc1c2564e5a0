// The recipients picker over 5,000 chats: one keystroke of the search (the candidates and
// their titles worked out again, the list repainted) against a bare case-insensitive
// contains loop over the same titles feeding a bare list view of the same size, in the same
// iteration; and a scroll by a page against the bare list scrolled the same. The medians of
// the per-iteration ratios are printed (bound 2x).

#include "Recipients/MacRecipients054.h"

#include "../../BareList.h"
#include "../../PairedTimes.h"

#include <QtCore/QStringListModel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace qelt;

namespace {

constexpr int kChats = 5000;

std::vector<ChatSummary> chats()
{
    const QStringList names{u"Анна"_qs, u"Иван"_qs, u"Мария"_qs, u"Пётр"_qs, u"Ольга"_qs, u"Сергей"_qs, u"Дача"_qs};
    std::vector<ChatSummary> out;
    for (int i = 0; i < kChats; ++i) {
        ChatSummary c;
        c.id = QStringLiteral("c%1").arg(i);
        c.title = names[i % names.size()] + QStringLiteral(" %1").arg(i);
        c.type = i % 2 ? u"direct"_qs : u"group"_qs;
        out.push_back(c);
    }
    return out;
}

const QStringList queries{u"а"_qs, u"ан"_qs, u"анн"_qs, u"анна"_qs, u"анна 1"_qs, u"анна 12"_qs, u""_qs};
bench::PairedSamples filterSamples, scrollSamples;

struct Rig {
    std::vector<ChatSummary> targets = chats();
    QStringList titles;
    MacRecipients054 sheet{nullptr, targets};
    QStringListModel model;
    QListView bare;

    Rig()
    {
        for (const ChatSummary& c : targets)
            titles << MacRecipients054::title(c, nullptr);
        sheet.show();
        QCoreApplication::processEvents();
        // Rows as tall as the picker's, so both paint as many rows per page.
        bare.setItemDelegate(new bench::PlainDelegate(sheet.list()->sizeHintForRow(0), &bare));
        bare.setModel(&model);
        bare.setUniformItemSizes(true);
        bare.resize(sheet.list()->size());
        bare.show();
        QCoreApplication::processEvents();
    }
    void bareFilter(const QString& query)
    {
        QStringList shown;
        for (const QString& title : std::as_const(titles))
            if (query.isEmpty() || title.contains(query, Qt::CaseInsensitive))
                shown << title;
        model.setStringList(shown);
        bare.viewport()->repaint();
    }
};

void pickerKeystroke(benchmark::State& state)
{
    Rig rig;
    int turn = 0;
    for (auto _ : state) {
        const QString query = queries[turn++ % queries.size()];
        const auto a = bench::Clock::now();
        rig.sheet.searchField()->setText(query);
        rig.sheet.list()->viewport()->repaint();
        const auto b = bench::Clock::now();
        rig.bareFilter(query);
        const auto c = bench::Clock::now();
        filterSamples.add(a, b, c);
    }
    filterSamples.report(state, "picker_us", "bare_us", 2);
}

void pickerScroll(benchmark::State& state)
{
    Rig rig;
    rig.sheet.searchField()->setText(QString());
    rig.bareFilter(QString());
    // Both lists laid out (scroll ranges set, scroll bars shown) before either scrolls.
    QCoreApplication::processEvents();
    QScrollBar* ours = rig.sheet.list()->verticalScrollBar();
    QScrollBar* theirs = rig.bare.verticalScrollBar();
    if (ours->maximum() <= 0 || theirs->maximum() <= 0 || !theirs->isVisible()) {
        state.SkipWithError("a list has nothing to scroll");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        const int step = (turn++ % 50) * 300;
        const auto a = bench::Clock::now();
        ours->setValue(step % std::max(1, ours->maximum()));
        rig.sheet.list()->viewport()->repaint();
        const auto b = bench::Clock::now();
        theirs->setValue(step % std::max(1, theirs->maximum()));
        rig.bare.viewport()->repaint();
        const auto c = bench::Clock::now();
        scrollSamples.add(a, b, c);
    }
    scrollSamples.report(state, "picker_us", "bare_us", 2);
}

} // namespace

BENCHMARK(pickerKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(pickerScroll)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    const int code = bench::runOffscreen(argc, argv);
    std::printf("recipients picker over %d chats: keystroke %.2fx, scroll %.2fx a bare contains loop and list view "
                "(bound 2x)\n",
                kChats, bench::median(filterSamples.ratios), bench::median(scrollSamples.ratios));
    return code;
}
