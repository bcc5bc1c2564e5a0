// The add-members sheet with 500 people found and 50 of them picked: one more pick (or
// its undoing) until the sheet has repainted, against a bare list view of the same 500
// names marking the same row, in the same iteration; the median of the per-iteration
// ratios is printed (bound 2x).

#include "ChatInfoStore/AddMembersStore.h"
#include "ChatSearch/AddMembersSheet.h"

#include "../../PairedTimes.h"

#include <QtCore/QStringListModel>
#include <QtGui/QPainter>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace qelt;

namespace {

constexpr int kResults = 500;
constexpr int kPicked = 50;

std::vector<UserSearchResult> people()
{
    const QStringList first{u"Анна"_qs, u"Иван"_qs, u"Мария"_qs, u"Пётр"_qs, u"Ольга"_qs, u"Сергей"_qs};
    const QStringList last{u"Иванова"_qs, u"Петрова"_qs, u"Смирнова"_qs, u"Кузнецова"_qs, u"Соколова"_qs};
    std::vector<UserSearchResult> out;
    for (int i = 0; i < kResults; ++i)
        out.push_back(UserSearchResult::make(QStringLiteral("u%1").arg(i), QStringLiteral("user%1").arg(i),
                                             first[i % first.size()], last[(i / 6) % last.size()], std::nullopt,
                                             std::nullopt, std::nullopt));
    return out;
}

// The baseline's rows: the name and a mark for the picked.
class MarkedRows final : public QStyledItemDelegate {
public:
    explicit MarkedRows(const QSet<int>& picked, QObject* parent) : QStyledItemDelegate(parent), m_picked(picked) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, 52}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->drawText(option.rect.adjusted(58, 0, -46, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        p->drawEllipse(QRectF(option.rect.right() - 36, option.rect.center().y() - 10, 20, 20));
        if (m_picked.contains(index.row()))
            p->fillRect(QRectF(option.rect.right() - 31, option.rect.center().y() - 5, 10, 10), Qt::blue);
    }

private:
    const QSet<int>& m_picked;
};

std::vector<double> ratios;

void addMembersPick(benchmark::State& state)
{
    const std::vector<UserSearchResult> found = people();
    AddMembersStore store(
        {}, [found](QString) -> QCoro::Task<std::vector<UserSearchResult>> { co_return found; },
        [](QStringList) -> QCoro::Task<void> { co_return; });
    AddMembersSheet sheet(store, [](std::optional<int>) {});
    sheet.show();
    for (int i = 0; i < 100 && store.results().size() < std::size_t(kResults); ++i)
        QCoreApplication::processEvents();
    if (store.results().size() != std::size_t(kResults)) {
        state.SkipWithError("the sheet found nobody");
        return;
    }
    for (int i = 0; i < kPicked; ++i)
        store.toggle(found[std::size_t(i) * 3]);
    QCoreApplication::processEvents();

    QStringList names;
    for (const UserSearchResult& person : found)
        names << AddMembersSheet::nameLine(person, {});
    QStringListModel model(names);
    QSet<int> picked;
    for (int i = 0; i < kPicked; ++i)
        picked.insert(i * 3);
    QListView bare;
    bare.setModel(&model);
    bare.setItemDelegate(new MarkedRows(picked, &bare));
    bare.setUniformItemSizes(true);
    bare.resize(sheet.size());
    bare.show();
    QCoreApplication::processEvents();
    // The sheet's rows sit in its scroll area: that viewport is what a pick repaints.
    QScrollArea* rows = sheet.findChild<QScrollArea*>();
    QWidget* rowsViewport = rows ? rows->viewport() : &sheet;

    int turn = 0;
    for (auto _ : state) {
        const int row = 1 + 3 * (turn++ % kPicked); // never one of the 50
        const auto a = bench::Clock::now();
        if (!picked.remove(row))
            picked.insert(row);
        Q_EMIT model.dataChanged(model.index(row), model.index(row));
        bare.viewport()->repaint();
        const auto b = bench::Clock::now();
        store.toggle(found[std::size_t(row)]);
        rowsViewport->repaint();
        const auto c = bench::Clock::now();
        ratios.push_back(bench::seconds(b, c) / bench::seconds(a, b));
    }
}

} // namespace

BENCHMARK(addMembersPick)->Unit(benchmark::kMillisecond)->MinTime(2.0);

namespace {
// The folder's program has its main elsewhere: this line prints after it has run.
const bench::Report report([] {
    std::printf("add members, 500 found and 50 picked, one pick: sheet / bare list view = %.2fx (bound 2x)\n",
                bench::median(ratios));
});
} // namespace
