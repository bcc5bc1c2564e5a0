// The chat picker over 5,000 targets, each timed against a bare baseline in the same
// iteration (the median of the per-iteration ratios is printed; the machine's load drifts):
// - a search keystroke, from the typed text to the rows on screen repainted, against a
//   bare loop of the same normalised substring test over the titles and last texts;
// - scrolling by one page, against a bare list view painting the same titles as text.

#include "ChatInfo/ChatPickerSheet.h"
#include "ViewKit/SearchField.h"

#include "../../PairedTimes.h"

#include <QtGui/QPainter>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <QtCore/QStringListModel>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace qelt;

namespace {

// Both benchmarks build their chats from this count. The printed summaries spell out 5,000 as
// literal text, so a change here has to be made there too.
constexpr int kTargets = 5000;

// Deterministic, so runs compare like with like. Each third index is a group: i = 0 gives "Семья
// Иванова 0", while i = 13 gives a direct chat, "Иван Петрова" (first[1], last[1]).
std::vector<ChatSummary> targets()
{
    const QStringList first{u"Анна"_qs, u"Иван"_qs, u"Мария"_qs, u"Пётр"_qs, u"Ольга"_qs, u"Сергей"_qs,
                            u"Татьяна"_qs, u"Николай"_qs, u"Елена"_qs, u"Алексей"_qs, u"Дарья"_qs, u"Михаил"_qs};
    const QStringList last{u"Иванова"_qs, u"Петрова"_qs, u"Смирнова"_qs, u"Кузнецова"_qs, u"Соколова"_qs,
                           u"Попова"_qs, u"Лебедева"_qs};
    const QStringList texts{u"Приедем в субботу к обеду"_qs, u"Фото уже в альбоме"_qs, u"Ок"_qs,
                            u"Собрание в четверг в 19:00"_qs, u"Спасибо, дорогие!"_qs};
    std::vector<ChatSummary> out;
    out.reserve(kTargets);
    for (int i = 0; i < kTargets; ++i) {
        ChatSummary chat;
        chat.id = QStringLiteral("c%1").arg(i);
        chat.type = i % 3 ? u"direct"_qs : u"group"_qs;
        chat.title = i % 3 ? first[i % first.size()] + u' ' + last[(i / 12) % last.size()]
                           : u"Семья "_qs + last[i % last.size()] + u' ' + QString::number(i);
        chat.lastText = texts[i % texts.size()];
        out.push_back(std::move(chat));
    }
    return out;
}

// The baseline's rows: the title as one line of text.
class TextRows final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, 52}; }
    // Draws straight from the item's rectangle without calling the base class, so no selection or
    // focus state is painted.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->drawText(option.rect.adjusted(58, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data().toString());
    }
};

QString normalised(QString text)
{
    // Lowercasing comes before the replacement so that a capital Ё is folded as well: "Пётр"
    // becomes "петр".
    return text.trimmed().toLower().replace(u'ё', u'е');
}

// The library may call a benchmark several times while it settles the iteration count, and the
// ratios of all those calls gather here. Statics of one file are destroyed in reverse order, so
// both vectors outlive the report declared below them.
std::vector<double> keystrokeRatios;
std::vector<double> scrollRatios;

void pickerKeystroke(benchmark::State& state)
{
    const std::vector<ChatSummary> chats = targets();
    ChatPickerSheet sheet(u"Отправить контакт"_qs, chats, [](std::optional<ChatSummary>) {});
    sheet.show();
    // Delivers the pending show and layout events now, so that the first timed iteration does not
    // pay for them.
    QCoreApplication::processEvents();
    // The keys differ in how much they match: "сем" finds the 1,667 group titles, and the empty
    // text brings back the whole list.
    const QStringList keys{u"а"_qs, u"ан"_qs, u"сем"_qs, u"ив"_qs, u""_qs};
    int turn = 0;
    for (auto _ : state) {
        const QString query = keys[turn++ % keys.size()];
        const auto a = bench::Clock::now();
        const QString needle = normalised(query);
        int found = 0;
        // Titles and texts are normalised anew for each key. An empty needle short-circuits before
        // that work, so in one iteration of five the baseline merely counts; the median keeps
        // those outsized ratios from deciding the result.
        for (const ChatSummary& chat : chats) {
            if (needle.isEmpty() || normalised(chat.title.value_or(u"Чат"_qs)).contains(needle)
                || normalised(chat.lastText.value_or(QString())).contains(needle))
                ++found;
        }
        benchmark::DoNotOptimize(found);
        const auto b = bench::Clock::now();
        sheet.searchField()->setText(query);
        // repaint() paints before it returns, where update() would only queue the paint and leave
        // it outside the timing.
        sheet.list()->viewport()->repaint();
        const auto c = bench::Clock::now();
        keystrokeRatios.push_back(bench::seconds(b, c) / bench::seconds(a, b));
    }
}

void pickerScroll(benchmark::State& state)
{
    const std::vector<ChatSummary> chats = targets();
    ChatPickerSheet sheet(u"Отправить контакт"_qs, chats, [](std::optional<ChatSummary>) {});
    sheet.show();
    QStringList titles;
    for (const ChatSummary& chat : chats)
        titles << ChatPickerSheet::displayTitle(chat);
    QStringListModel model(titles);
    QListView bare;
    bare.setModel(&model);
    // The view does not take ownership of its delegate; the parent passed here deletes it.
    bare.setItemDelegate(new TextRows(&bare));
    bare.setUniformItemSizes(true);
    bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Equal sizes make both lists paint the same area per page.
    bare.resize(sheet.list()->size());
    bare.show();
    QCoreApplication::processEvents();
    QScrollBar* picked = sheet.list()->verticalScrollBar();
    QScrollBar* plain = bare.verticalScrollBar();
    for (auto _ : state) {
        const auto a = bench::Clock::now();
        // Wraps to the top once a further page would reach the end: with a page of 500 and a
        // maximum of 1200 the values run 0, 500, 1000, 0.
        plain->setValue(plain->value() + plain->pageStep() >= plain->maximum() ? 0 : plain->value() + plain->pageStep());
        bare.viewport()->repaint();
        const auto b = bench::Clock::now();
        // Wraps by its own range, so the two lists need not stand at the same row.
        picked->setValue(picked->value() + picked->pageStep() >= picked->maximum() ? 0
                                                                                      : picked->value() + picked->pageStep());
        sheet.list()->viewport()->repaint();
        const auto c = bench::Clock::now();
        scrollRatios.push_back(bench::seconds(b, c) / bench::seconds(a, b));
    }
}

} // namespace

// The time the library prints per iteration covers both sides together; only the ratios tell them
// apart.
BENCHMARK(pickerKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(pickerScroll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

namespace {
// The folder's program has its main elsewhere: these lines print after it has run.
const bench::Report report([] {
    std::printf("chat picker keystroke, 5,000 targets: sheet / bare filter = %.2fx (bound 2x)\n",
                bench::median(keystrokeRatios));
    std::printf("chat picker page scroll, 5,000 targets: sheet / bare list view = %.2fx (bound 2x)\n",
                bench::median(scrollRatios));
});
} // namespace
