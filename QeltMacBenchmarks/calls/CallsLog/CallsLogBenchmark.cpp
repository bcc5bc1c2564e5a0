// The calls section against bare baselines of the same run, over a history of 10,000 calls
// (about 6,000 rows once like calls are grouped): scrolling (one repainted frame per step)
// against a bare QListView with a one-line text delegate over as many rows, and typing a
// search (the rows filtered and the list reset) against a bare case-insensitive `contains`
// scan of the same titles. Prints the two ratios (CPU time) at the end.

#include "../../BareList.h"

#include "CallHistory/CallsLogStore.h"
#include "CallsLog/CallsLogView.h"
#include "Values/JSONValue.h"
#include "ViewKit/SearchField.h"

#include <QCoro/QCoroTimer>
#include <QtCore/QStringListModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace qelt;

namespace {

// Both sides get their rows from this one made-up history, so changing the count changes the pane
// and its baselines together.
constexpr int kEntries = 10000;
// A fixed moment, used both to date the entries and as the view's clock, so the dates and their
// distance from now are the same in every run.
const Date kNow = Date::fromMilliseconds(1'773'150'000'000);

const QStringList kNames{QStringLiteral("Сергей Смирнов"), QStringLiteral("Мария Ивановна"), QStringLiteral("Семья"),
                         QStringLiteral("Соседи по даче"), QStringLiteral("Дмитрий Петров"), QStringLiteral("Ольга"),
                         QStringLiteral("Работа"), QStringLiteral("Школа")};

// Runs of one to three like calls, of many chats, spread over months.
JSONValue history()
{
    JSONArray items;
    items.reserve(kEntries);
    qint64 minutes = 0;
    for (int i = 0; i < kEntries; ++i) {
        // Neighbours in pairs share a chat: entries 0 and 1 get chat 0, entries 2 and 3 chat 1,
        // and entry 1994 comes back to chat 0.
        const int chat = (i / 2) % 997;
        const bool direct = chat % 3 == 0;
        // Minutes count back from kNow and never shrink, so entries run newest first. Entry 0 is 7
        // minutes old, entry 1 keeps that same time, and entry 2 adds 9 to make 16.
        if (i % 5 != 1)
            minutes += 7 + i % 13;
        JSONObject entry({{"id", JSONValue(QString::number(i))},
                          {"chatId", JSONValue(QStringLiteral("chat%1").arg(chat))},
                          {"chatType", JSONValue(direct ? QStringLiteral("direct") : QStringLiteral("group"))},
                          {"chatTitle", JSONValue(kNames[chat % kNames.size()] + QStringLiteral(" %1").arg(chat))},
                          {"direction", JSONValue(i % 4 == 0 ? QStringLiteral("outgoing") : QStringLiteral("incoming"))},
                          {"status", JSONValue(i % 6 == 0 ? QStringLiteral("missed") : QStringLiteral("answered"))},
                          {"video", JSONValue(chat % 4 == 0)},
                          {"createdAt", JSONValue(QDateTime::fromMSecsSinceEpoch(kNow.milliseconds() - minutes * 60'000,
                                                                                 Qt::UTC)
                                                      .toString(Qt::ISODate))}});
        // Direct chats carry a peer and the others a caller's name. `setting` returns the changed
        // object, so its result has to be assigned back.
        if (direct)
            entry = entry.setting(QStringLiteral("peerId"), JSONValue(QStringLiteral("u%1").arg(chat)));
        else
            entry = entry.setting(QStringLiteral("callerName"), JSONValue(kNames[(chat + 1) % kNames.size()]));
        items.push_back(JSONValue(entry));
    }
    return JSONValue(JSONObject({{"items", JSONValue(std::move(items))}}));
}

struct PaneRig {
    PaneRig()
    {
        CallsLogLinks links;
        const JSONValue page = history();
        CallsLogRepository repository;
        // The page and, below, the repository are captured by value, because these locals end with
        // the constructor while the view keeps running.
        repository.savedFirstPage = [page] { return std::optional<JSONValue>(page); };
        // The fresh load never answers: the remembered page stays.
        repository.get = [](QString, CallsLogRepository::Query) -> QCoro::Task<JSONValue> {
            // The timer lives in the coroutine's frame and is set for an hour, so the task stays
            // suspended while the benchmarks run.
            QTimer never;
            never.start(3'600'000);
            co_await never;
            co_return JSONValue();
        };
        links.history = [repository] { return std::make_unique<CallsLogStore>(repository, [] {}); };
        links.names = [](const std::optional<QString>&, const QString& fallback) { return fallback; };
        links.now = [] { return kNow; };
        // The entries are written in UTC too, so the machine's own time zone does not move calls
        // to another day.
        links.zone = QTimeZone::utc();
        view = std::make_unique<CallsLogView>(links);
        view->resize(420, 800);
        view->show();
        // Events posted by show() are handled here, before the rows and titles are read.
        QCoreApplication::processEvents();
        rows = view->model().rowCount();
        for (int row = 0; row < view->model().groupCount(); ++row)
            titles << view->model().title(row);
    }
    std::unique_ptr<CallsLogView> view;
    int rows = 0;
    // One title per group; these fill the bare list and are what bareFilter scans.
    QStringList titles;
};

struct BareRig {
    explicit BareRig(const QStringList& titles, int rowHeight) : delegate(rowHeight)
    {
        model.setStringList(titles);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.setUniformItemSizes(true);
        // The bar then counts pixels, which the step in scroll() is measured in.
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(420, 800 - 60);
        view.show();
        QCoreApplication::processEvents();
    }
    // The view holds plain pointers to the model and the delegate. Declared last, it is destroyed
    // first, before either of them.
    QStringListModel model;
    bench::PlainDelegate delegate;
    QListView view;
};

// Benchmark functions receive only the state, so the rigs reach them through these pointers. They
// point at locals of main and are set before the benchmarks run.
PaneRig* paneRig = nullptr;
BareRig* bareRig = nullptr;
int rowHeight = 69;

// With a row height of 69 each step moves 3 * 69 + 11 = 218 pixels, so frames start at varying
// offsets within a row. Past the end it jumps back to the top.
void scroll(benchmark::State& state, QAbstractScrollArea& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value += 3 * rowHeight + 11;
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        // repaint() paints before it returns, whereas update() would only queue the frame and
        // leave it outside the timed iteration.
        view.viewport()->repaint();
    }
}

void paneScroll(benchmark::State& state) { scroll(state, *paneRig->view->listView()); }
void bareScroll(benchmark::State& state) { scroll(state, bareRig->view); }

// Neighbouring queries differ, also from the last back to the first, so every iteration sets a new
// text. Case must be ignored: "школа 99" matches the title "Школа 991", chat 991 having name 991 %
// 8 = 7.
const QStringList kQueries{QStringLiteral("сос"), QStringLiteral("СЕМ"), QStringLiteral("петров 1"),
                           QStringLiteral("о"), QStringLiteral("школа 99")};

void paneFilter(benchmark::State& state)
{
    int next = 0;
    for (auto _ : state) {
        paneRig->view->searchField()->setText(kQueries[next++ % kQueries.size()]);
        benchmark::DoNotOptimize(paneRig->view->model().rowCount());
    }
    // The benchmark library may call this function several times with growing iteration counts;
    // clearing the field after the timed loop starts each call from the unfiltered list.
    paneRig->view->searchField()->setText(QString());
}

void bareFilter(benchmark::State& state)
{
    int next = 0;
    for (auto _ : state) {
        const QString& query = kQueries[next++ % kQueries.size()];
        int kept = 0;
        for (const QString& title : paneRig->titles)
            kept += title.contains(query, Qt::CaseInsensitive);
        benchmark::DoNotOptimize(kept);
    }
}

BENCHMARK(bareScroll)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(paneScroll)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(bareFilter)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(paneFilter)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Keeps each benchmark's CPU time per iteration for the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    // Failed runs are not stored, so their ratio later prints as -1.00. The base class is still
    // called to print the usual table.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so this must come first. A value
    // already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The order matters: widgets need the application object, and the bare rig needs the pane's
    // titles and row height.
    PaneRig pane;
    // As many rows as the pane shows, at its first row's height.
    rowHeight = pane.view->listView()->sizeHintForRow(0);
    BareRig bare(pane.titles, rowHeight);
    paneRig = &pane;
    bareRig = &bare;
    std::printf("%d calls in %d rows\n", kEntries, pane.rows);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // MinTime adds a suffix to the reported name, such as "paneScroll/min_time:1.000", so a name
    // matches either exactly or up to a slash. If either side did not run, for example because of
    // a filter, the result is -1.
    auto ratio = [&](const char* mine, const char* base) {
        auto find = [&](const std::string& name) -> double {
            for (const auto& [key, time] : reporter.times)
                if (key == name || key.rfind(name + "/", 0) == 0)
                    return time;
            return -1;
        };
        const double a = find(mine);
        const double b = find(base);
        return a > 0 && b > 0 ? a / b : -1.0;
    };
    std::printf("scrolling, one frame: calls list / bare list = %.2fx (bound 2x)\n", ratio("paneScroll", "bareScroll"));
    std::printf("typing a search: calls list / bare contains scan = %.2fx (bound 3x)\n", ratio("paneFilter", "bareFilter"));
    benchmark::Shutdown();
    return 0;
}
