// The families section's membership list against a bare baseline of the same run:
// scrolling 10,000 painted membership rows (crest, name, badges; one repainted frame per
// step) against a bare QListView with a one-line text delegate over as many rows of the
// same height. Prints the ratio (CPU time) at the end.

#include "../../BareList.h"

#include "Families/FamiliesSection.h"
#include "Families/FamilyRecords.h"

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

// Two registered benchmarks run the same scroll loop, one over the membership list and one over a
// plain list, and main divides their times. Registered functions receive only the state, so main
// builds both views and publishes them through the global pointers list and bare before it starts
// the run. RatioReporter prints as usual and also keeps each run's CPU time by name, which main
// looks up afterwards.
constexpr int kRows = 10000;

QList<Membership> memberships()
{
    const QStringList names{QStringLiteral("Петровы"), QStringLiteral("Смирновы"), QStringLiteral("Кузнецовы"),
                            QStringLiteral("Ивановы-Сергеевы")};
    const QStringList statuses{QStringLiteral("approved"), QStringLiteral("approved"), QStringLiteral("pending"),
                               QStringLiteral("rejected")};
    // The fields vary with the index: for i = 10 the role is moderator, the status is statuses[2],
    // pending, and the family is the third name followed by 10, with 10 members. Approved stands
    // twice in its list, so half of the rows have it.
    QList<Membership> out;
    for (int i = 0; i < kRows; ++i) {
        Membership m;
        m.id = QStringLiteral("m%1").arg(i);
        m.role = i % 5 == 0 ? QStringLiteral("moderator") : QStringLiteral("user");
        m.status = statuses[i % statuses.size()];
        m.family.id = QStringLiteral("f%1").arg(i);
        m.family.name = names[i % names.size()] + QStringLiteral(" %1").arg(i);
        m.family.membersCount = i % 40;
        out.push_back(m);
    }
    return out;
}

// Both point at locals of main and are valid only while it runs.
QListView* list = nullptr;
QListView* bare = nullptr;
int rowHeight = 68;

// Both sides share this loop, so they differ only in the view. Each call starts from the top,
// moves 40 px per frame and wraps to 0 past the end.
void scroll(benchmark::State& state, QAbstractScrollArea& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value += 40;
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        view.viewport()->repaint();
    }
}

void membershipScroll(benchmark::State& state) { scroll(state, *list); }
void bareScroll(benchmark::State& state) { scroll(state, *bare); }

// The two must keep the same unit, because the adjusted time the reporter stores is expressed in
// it and the ratio divides one by the other.
BENCHMARK(bareScroll)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(membershipScroll)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // A failed run leaves no entry, so the lookup in main can tell that its time is missing.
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
    // The platform is chosen when QApplication is constructed, so the default has to be set before
    // that; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The section's list as it is built there: its model, its delegate, its settings.
    QListView view;
    MembershipListModel model;
    model.setMemberships(memberships());
    view.setModel(&model);
    view.setItemDelegate(new MembershipRowDelegate(&view));
    view.setSpacing(4);
    view.setUniformItemSizes(true);
    view.setMouseTracking(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(900, 700);
    view.show();
    QCoreApplication::processEvents();
    // Replaces the initial 68 with the real row height, which the baseline's delegate then takes,
    // so both lists show equally tall rows.
    rowHeight = view.sizeHintForRow(0);
    QStringList titles;
    for (const Membership& m : model.memberships())
        titles << m.family.name;
    QStringListModel plain(titles);
    QListView baseline;
    bench::PlainDelegate delegate(rowHeight);
    baseline.setModel(&plain);
    baseline.setItemDelegate(&delegate);
    baseline.setSpacing(4);
    baseline.setUniformItemSizes(true);
    baseline.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    baseline.resize(view.size());
    baseline.show();
    QCoreApplication::processEvents();
    list = &view;
    bare = &baseline;
    std::printf("%d membership rows of %d px\n", model.rowCount(), rowHeight);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A minimum time is appended to the reported name after a slash, so a plain comparison would
    // miss it. Requiring the slash keeps a longer name with the same beginning from matching.
    const auto find = [&](const std::string& name) -> double {
        for (const auto& [key, time] : reporter.times)
            if (key == name || key.rfind(name + "/", 0) == 0)
                return time;
        return -1;
    };
    const double a = find("membershipScroll"), b = find("bareScroll");
    // If either time is missing, for instance when a filter left a benchmark out, -1.00 is printed
    // in place of a ratio.
    std::printf("scrolling, one frame: membership list / bare list = %.2fx (bound 2.5x)\n", a > 0 && b > 0 ? a / b : -1.0);
    benchmark::Shutdown();
    return 0;
}
