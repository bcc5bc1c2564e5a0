// Scrolling the administrator's 1,000 open complaints and the user's 5,000 blocked people,
// one repainted frame per step, against a bare QListView drawing the same texts at the
// same row height; each frame of a list is timed back to back with the baseline's, and
// the median ratio is reported (the bound is 2x).

#include "Admin/AdminReportsScreen.h"
#include "../PairedTimes.h"
#include "SafetyStores/AdminReportsStore.h"
#include "SafetyStores/BlockListStore.h"
#include "SafetyViews/BlockedUsersSheet.h"

#include <QtCore/QStringListModel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <cstdio>

using namespace qelt;

namespace {

// Compares the frame time of two real list screens with that of a plain list. Each benchmark fills
// a store in memory, shows the real screen and reads the row height and viewport size from its
// list, so the screen must be laid out before the plain copy is built. scrollPair then moves both
// lists by the same number of pixels in turn, and its counters carry the result.
class PlainDelegate final : public QStyledItemDelegate {
public:
    explicit PlainDelegate(int height) : m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), m_height};
    }

private:
    int m_height;
};

// The view does not own its model or delegate. Declared last, it is destroyed first, while both
// still exist.
struct Bare {
    Bare(const QStringList& texts, int rowHeight, QSize size) : delegate(rowHeight)
    {
        model.setStringList(texts);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        // Steps are given in pixels; in per-item mode the same scroll value would count rows.
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(size);
        view.show();
        QCoreApplication::processEvents();
    }
    QStringListModel model;
    PlainDelegate delegate;
    QListView view;
};

// One step of each list, painted at once.
void step(QListView& list, int& value, int by)
{
    QScrollBar* bar = list.verticalScrollBar();
    value += by;
    // Stepping past the end jumps to the top rather than stopping there, where later steps would
    // move nothing.
    if (value > bar->maximum())
        value = 0;
    bar->setValue(value);
    // repaint() paints before it returns, so the frame falls inside the timed span; update() would
    // leave it to the event loop.
    list.viewport()->repaint();
}

void scrollPair(benchmark::State& state, QListView& list, QListView& bare, int by, const char* name)
{
    bench::PairedSamples samples;
    // Each list keeps its own offset, as their scroll ranges can differ and they may wrap at
    // different steps.
    int a = 0, b = 0;
    for (auto _ : state) {
        const auto t0 = bench::Clock::now();
        step(list, a, by);
        const auto t1 = bench::Clock::now();
        step(bare, b, by);
        const auto t2 = bench::Clock::now();
        samples.add(t0, t1, t2);
    }
    samples.report(state, name, "bare_us", 2.0);
}

void BM_ComplaintsScroll(benchmark::State& state)
{
    AdminReportsStore reports(std::nullopt, nullptr, [] { return true; });
    std::vector<AdminReport> items;
    QStringList texts;
    for (int i = 0; i < 1000; ++i) {
        // The first arg fills every %1 and the second fills %2: i = 4 gives id r4, owner u4 and 1
        // + 4 % 3 = 2 open reports.
        const QByteArray json = QStringLiteral(R"({"id":"r%1","targetType":"message","targetId":"m%1","reason":"spam",)"
                                               R"("reporter":{"name":"Сергей %1"},"owner":{"id":"u%1","name":"Мария Ивановна"},)"
                                               R"("comment":"Рассылает рекламу всем в группе","openReportsOnTarget":%2,)"
                                               R"("preview":{"text":"Заработок без вложений! Пишите в личку %1","chat":{"title":"Семья"}}})")
                                    .arg(i)
                                    .arg(1 + i % 3)
                                    .toUtf8();
        items.push_back(*AdminReport::fromJSON(JSONValue::fromData(json)));
        texts << items.back().targetLabel() + QStringLiteral(" · ") + items.back().reasonLabel;
    }
    reports.showPreview(std::move(items), std::nullopt);
    AdminReportsScreen screen(reports, nullptr);
    screen.resize(640, 800);
    screen.show();
    QCoreApplication::processEvents();
    QListView* list = screen.list();
    const int rowHeight = list->sizeHintForRow(0);
    Bare bare(texts, rowHeight, list->viewport()->size());
    // With 80-pixel rows a step is 117 pixels, so the next frame cuts the rows at another offset.
    scrollPair(state, *list, bare.view, rowHeight + 37, "complaints_us");
}

void BM_BlockedScroll(benchmark::State& state)
{
    BlockListStore blocks(std::nullopt, nullptr, std::nullopt, nullptr);
    QStringList texts;
    for (int i = 0; i < 5000; ++i) {
        const QString name = QStringLiteral("Пользователь Номер %1").arg(i);
        blocks.note(QStringLiteral("u%1").arg(i), true, name);
        texts << name;
    }
    BlockedUsersView view(&blocks, {});
    view.resize(480, 700);
    view.show();
    QCoreApplication::processEvents();
    QListView* list = view.list();
    // sizeHintForRow gives -1 when there is no such row; the floor keeps the row height and the
    // step positive.
    const int rowHeight = std::max(1, list->sizeHintForRow(0));
    Bare bare(texts, rowHeight, list->viewport()->size());
    scrollPair(state, *list, bare.view, 3 * rowHeight + 11, "blocked_us");
}

} // namespace

// One iteration paints a frame of both lists, so the library's own time covers the two together.
BENCHMARK(BM_ComplaintsScroll)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_BlockedScroll)->Unit(benchmark::kMillisecond)->Iterations(300);

int main(int argc, char** argv) { return bench::runOffscreen(argc, argv); }
