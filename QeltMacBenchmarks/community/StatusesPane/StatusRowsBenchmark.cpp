// The statuses list against a bare baseline of the same run: 10,000 person rows (ring,
// avatar, name, stamp) scrolled one repainted frame per step, against a bare QListView of
// 10,000 one-line text rows of the same height, both stepped back to back in each iteration.
// Prints the median ratio at the end; the bound is 2.

#include "../../BareList.h"
#include "../../PairedTimes.h"

#include "StatusesPane/StatusRows.h"

#include <QtCore/QStringListModel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <cstdio>

using namespace qelt;

namespace {

constexpr int kPeople = 10000;

// The two lists have six and four entries and are walked together by row number, so twelve
// different full names come up before row 12 repeats row 0.
const QStringList kFirst{QStringLiteral("Сергей"), QStringLiteral("Мария"), QStringLiteral("Дмитрий"),
                         QStringLiteral("Ольга"), QStringLiteral("Анна"), QStringLiteral("Пётр")};
const QStringList kLast{QStringLiteral("Смирнов"), QStringLiteral("Петрова"), QStringLiteral("Иванов"),
                        QStringLiteral("Кузнецова")};

// Carries the median out of the benchmark function to the report below; it stays 0 if the
// benchmark is filtered out.
double ratio = 0;

void statusRowsScroll(benchmark::State& state)
{
    StatusRowModel model;
    std::vector<StatusRow> rows;
    QStringList titles;
    const Date now = Date::now();
    for (int i = 0; i < kPeople; ++i) {
        StatusRow row;
        row.authorId = QStringLiteral("u%1").arg(i);
        row.name = kFirst[i % kFirst.size()] + u' ' + kLast[i % kLast.size()];
        row.firstName = kFirst[i % kFirst.size()];
        row.lastName = kLast[i % kLast.size()];
        row.segments = 1 + i % 5;
        row.unseen = i % 3;
        // Each row is one minute older than the one before, so the list runs newest first. The
        // cast keeps the product in 64 bits: 36 * 60,000,000 is already 2.16 billion, past a
        // 32-bit int.
        row.latest = Date::fromMicroseconds(now.microsecondsSinceEpoch - qint64(i) * 60 * 1000000);
        rows.push_back(row);
        titles << row.name;
    }
    model.setRows(std::move(rows));
    StatusRowList list(&model);
    list.resize(360, 800);
    list.show();
    QCoreApplication::processEvents();
    // Taken from the real row, so the bare delegate gets the same height and one scroll offset
    // means the same row in both lists.
    const int height = list.sizeHintForRow(0);

    QStringListModel bareModel(titles);
    bench::PlainDelegate delegate(height);
    QListView bare;
    bare.setModel(&bareModel);
    bare.setItemDelegate(&delegate);
    bare.setUniformItemSizes(true);
    // Scroll values must be pixels here, as the loop hands the same value to both bars.
    bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    bare.resize(list.size());
    bare.show();
    QCoreApplication::processEvents();

    bench::PairedSamples samples;
    int value = 0;
    for (auto _ : state) {
        // The odd 11 pixels shift where rows are cut at the edges from frame to frame: with 60 px
        // rows a step is 191.
        value += 3 * height + 11;
        if (value > list.verticalScrollBar()->maximum())
            value = 0;
        const auto a = bench::Clock::now();
        list.verticalScrollBar()->setValue(value);
        // repaint() paints before it returns, so the frame falls inside the timed span; update()
        // would leave it to the event loop.
        list.viewport()->repaint();
        const auto b = bench::Clock::now();
        bare.verticalScrollBar()->setValue(std::min(value, bare.verticalScrollBar()->maximum()));
        bare.viewport()->repaint();
        const auto c = bench::Clock::now();
        samples.add(a, b, c);
    }
    samples.report(state, "rows_us", "bare_us", 2.0);
    ratio = bench::median(samples.ratios);
}

BENCHMARK(statusRowsScroll)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

const bench::Report report([] { std::printf("10,000 status rows scrolled / bare QListView: %.2fx (bound 2)\n", ratio); });

} // namespace

int main(int argc, char** argv)
{
    return bench::runOffscreen(argc, argv);
}
