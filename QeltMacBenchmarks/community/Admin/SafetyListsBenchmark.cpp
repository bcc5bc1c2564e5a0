// Scrolling the administrator's 1,000 open complaints and the user's 5,000 blocked people,
// one repainted frame per step, against a bare QListView drawing the same texts at the
// same row height; each frame of a list is timed back to back with the baseline's, and
// the median ratio is reported (the bound is 2x). The complaints are measured twice:
// against a list that draws only each card's title, and against one that draws every
// text of the card (title, lines, footer, count and button titles) with QTextLayout,
// laid out once, as the bound is defined.

#include "Admin/AdminReportsScreen.h"
#include "AdminStorePorts/AdminStorePorts.h"
#include "../../BareList.h"
#include "../../PairedTimes.h"
#include "SafetyStores/AdminReportsStore.h"
#include "SafetyStores/BlockListStore.h"
#include "SafetyViews/BlockedUsersSheet.h"

#include "ViewKit/ViewTheme.h"

#include <QtCore/QStringListModel>
#include <QtGui/QTextLayout>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <cstdio>
#include <memory>

using namespace qelt;

namespace {

// Each benchmark fills a store with fixed data, shows the app's view over it, builds a plain list
// of the same viewport size and row height, and hands both to scrollPair, which steps and times
// them in turn. The view has to be shown before the baseline is built, because the row height, the
// viewport size and the step length are all read from it. Bare holds the plain side for two of the
// benchmarks; QListView owns neither its model nor its delegate, so view is declared last and
// destroyed first. The third benchmark builds its baseline around SameTextsDelegate instead.
struct Bare {
    Bare(const QStringList& texts, int rowHeight, QSize size) : delegate(rowHeight)
    {
        model.setStringList(texts);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(size);
        view.show();
        // Pending show and layout events are delivered here, so the first timed step does not pay
        // for them.
        QCoreApplication::processEvents();
    }
    QStringListModel model;
    bench::PlainDelegate delegate;
    QListView view;
};

// Each row draws the texts of its card, laid out once with QTextLayout where the card
// puts them, and nothing else.
class SameTextsDelegate final : public QStyledItemDelegate {
public:
    // QTextLayout cannot be copied, so it is held by pointer and a row can only be moved into
    // m_rows. The position is relative to the row's top left corner.
    struct Text {
        std::unique_ptr<QTextLayout> layout;
        QPointF at;
    };
    // All layout work happens here, for one fixed width, so paint only draws. The delegate has to
    // be rebuilt if the list's width changes, since the stored lines do not wrap again.
    SameTextsDelegate(const std::vector<AdminReport>& reports, int width)
    {
        const ViewTheme& theme = ViewTheme::current();
        for (const AdminReport& report : reports) {
            const AdminReportCard card = AdminReportCard::layout(report, width);
            // One height serves every row, and the last report's card decides it, so the reports
            // passed in should give cards of equal height.
            m_height = card.height;
            std::vector<Text> row;
            const auto add = [&](const QString& text, const QFont& font, QPointF at, qreal lineWidth) {
                auto layout = std::make_unique<QTextLayout>(text, font);
                layout->beginLayout();
                qreal y = 0;
                // createLine returns an invalid line once the text is used up, which ends the
                // loop. The width must be set before height is read, because it decides how much
                // text the line takes; y then stacks the wrapped lines.
                for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                    line.setLineWidth(lineWidth);
                    line.setPosition(QPointF(0, y));
                    y += line.height();
                }
                layout->endLayout();
                row.push_back({std::move(layout), at});
            };
            // For a width of 640 this gives 596: the title wraps at 516, and the count starts at
            // 22 + 596 - 120 = 498 and ends at 618, which leaves the same 22 px on the right as on
            // the left.
            const qreal inner = width - 2 * 14 - 16;
            qreal y = 22;
            add(card.title, theme.styleFont(KitTextStyle::headline), {22, y}, inner - 80);
            y += card.titleHeight + 6;
            for (int i = 0; i < card.lines.size(); ++i) {
                // Only the first besideThumb lines are shifted right by linesIndent; later ones
                // return to the 22 px margin.
                add(card.lines[i], theme.styleFont(KitTextStyle::subheadline), {22.0 + (i < card.besideThumb ? card.linesIndent : 0), y},
                    inner);
                y += card.lineHeights[std::size_t(i)] + 4;
            }
            add(card.footer, theme.styleFont(KitTextStyle::footnote), {22, y}, inner);
            if (card.more)
                add(*card.more, theme.styleFont(KitTextStyle::footnote), {22 + inner - 120, y}, 120);
            for (const auto& [action, rect] : card.buttons)
                add(title(action), theme.styleFont(KitTextStyle::subheadline, QFont::DemiBold), rect.topLeft() + QPointF(12, 6),
                    rect.width());
            m_rows.push_back(std::move(row));
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), m_height};
    }
    // The row number picks the prepared texts and the model's data is not read, so the model must
    // not have more rows than there were reports.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->setPen(Qt::black);
        for (const Text& text : m_rows[std::size_t(index.row())])
            text.layout->draw(p, option.rect.topLeft() + text.at);
    }

private:
    std::vector<std::vector<Text>> m_rows;
    int m_height = 0;
};

// One step of each list, painted at once.
void step(QListView& list, int& value, int by)
{
    // The position is kept by the caller, one per list, and goes back to the top once it passes
    // that list's own maximum. repaint draws before it returns, where update would only queue the
    // drawing and leave it outside the timed span.
    QScrollBar* bar = list.verticalScrollBar();
    value += by;
    if (value > bar->maximum())
        value = 0;
    bar->setValue(value);
    list.viewport()->repaint();
}

// The middle time stamp ends the first span and starts the second, so nothing runs untimed between
// the two lists and a slow moment of the machine tends to touch both.
void scrollPair(benchmark::State& state, QListView& list, QListView& bare, int by, const char* name)
{
    bench::PairedSamples samples;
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

// The thousand complaints both scroll measurements show.
std::vector<AdminReport> thousandComplaints()
{
    std::vector<AdminReport> items;
    for (int i = 0; i < 1000; ++i) {
        // The first arg fills every %1 and the second fills %2. For i = 4 the ids are r4, m4 and
        // u4, and openReportsOnTarget is 1 + 4 % 3 = 2.
        const QByteArray json = QStringLiteral(R"({"id":"r%1","targetType":"message","targetId":"m%1","reason":"spam",)"
                                               R"("reporter":{"name":"Сергей %1"},"owner":{"id":"u%1","name":"Мария Ивановна"},)"
                                               R"("comment":"Рассылает рекламу всем в группе","openReportsOnTarget":%2,)"
                                               R"("preview":{"text":"Заработок без вложений! Пишите в личку %1","chat":{"title":"Семья"}}})")
                                    .arg(i)
                                    .arg(1 + i % 3)
                                    .toUtf8();
        items.push_back(*AdminReport::fromJSON(JSONValue::fromData(json)));
    }
    return items;
}

void BM_ComplaintsScroll(benchmark::State& state)
{
    AdminReportsStore reports(std::nullopt, nullptr, [] { return true; });
    std::vector<AdminReport> items = thousandComplaints();
    // The texts are collected before items is moved into the store, as the vector cannot be relied
    // on afterwards.
    QStringList texts;
    for (const AdminReport& item : items)
        texts << item.targetLabel() + QStringLiteral(" · ") + item.reasonLabel;
    reports.showPreview(std::move(items), std::nullopt);
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(reports), nullptr);
    screen.resize(640, 800);
    screen.show();
    QCoreApplication::processEvents();
    QListView* list = screen.list();
    const int rowHeight = list->sizeHintForRow(0);
    Bare bare(texts, rowHeight, list->viewport()->size());
    // The extra 37 px keep the step from being a whole number of rows, so successive frames cut
    // the rows at different heights.
    scrollPair(state, *list, bare.view, rowHeight + 37, "complaints_us");
}

void BM_ComplaintsScrollAgainstTheSameTexts(benchmark::State& state)
{
    AdminReportsStore reports(std::nullopt, nullptr, [] { return true; });
    std::vector<AdminReport> items = thousandComplaints();
    // The delegate needs the reports after items has been moved away, hence this copy.
    const std::vector<AdminReport> shown = items;
    reports.showPreview(std::move(items), std::nullopt);
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(reports), nullptr);
    screen.resize(640, 800);
    screen.show();
    QCoreApplication::processEvents();
    QListView* list = screen.list();
    const int rowHeight = list->sizeHintForRow(0);
    // The strings are empty because the model only supplies the row count; the texts come from the
    // delegate.
    QStringListModel model(QStringList(int(shown.size()), QString()));
    SameTextsDelegate delegate(shown, list->viewport()->width());
    QListView bare;
    bare.setModel(&model);
    bare.setItemDelegate(&delegate);
    bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    bare.resize(list->viewport()->size());
    bare.show();
    QCoreApplication::processEvents();
    scrollPair(state, *list, bare, rowHeight + 37, "complaints_us");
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
    // sizeHintForRow gives -1 when there is no row, and the floor of 1 keeps the height and the
    // step positive. With a height of 44 the step is 3 * 44 + 11 = 143 px.
    const int rowHeight = std::max(1, list->sizeHintForRow(0));
    Bare bare(texts, rowHeight, list->viewport()->size());
    scrollPair(state, *list, bare.view, 3 * rowHeight + 11, "blocked_us");
}

} // namespace

// The fixed count gives each benchmark 300 pairs to take the median from, however fast the machine
// is.
BENCHMARK(BM_ComplaintsScroll)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_ComplaintsScrollAgainstTheSameTexts)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_BlockedScroll)->Unit(benchmark::kMillisecond)->Iterations(300);

int main(int argc, char** argv) { return bench::runOffscreen(argc, argv); }
