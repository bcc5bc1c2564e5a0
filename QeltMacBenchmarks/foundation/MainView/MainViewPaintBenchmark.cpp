// Painting the section rail and a whole main window frame, each against a bare QWidget
// tree of the same size with the same widgets at the same places (nothing of its own
// to paint), measured in the same run; the ratios are printed at the end. Offscreen.

#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "MainView/SectionRail.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <cstdio>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

using namespace qelt;

namespace {

constexpr QSize kWindow(1100, 740);

// A plain widget for every widget below `source`, with the same geometry and parent.
void mirror(const QWidget& source, QWidget& target)
{
    for (QObject* object : source.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow())
            continue;
        auto* copy = new QWidget(&target);
        copy->setGeometry(child->geometry());
        copy->setVisible(child->isVisibleTo(&source));
        mirror(*child, *copy);
    }
}

int widgetsBelow(const QWidget& widget)
{
    return int(widget.findChildren<QWidget*>().size());
}

struct Views {
    MainState state;
    std::unique_ptr<MainView> frame;
    std::unique_ptr<QWidget> bareFrame;
    std::unique_ptr<QWidget> bareRail;
    QImage frameImage{kWindow, QImage::Format_ARGB32_Premultiplied};
    QImage railImage;

    Views()
    {
        frame = std::make_unique<MainView>(state);
        frame->resize(kWindow);
        SectionRail* rail = frame->rail();
        rail->setMissedCalls(3);
        rail->setStatuses(12);
        UserAvatarInput avatar;
        avatar.colorUserID = QStringLiteral("u1");
        avatar.firstName = QStringLiteral("Анна");
        avatar.lastName = QStringLiteral("Иванова");
        rail->setAvatar(avatar);
        // Lays the tree out as a shown window would, without a window on screen.
        frame->setAttribute(Qt::WA_DontShowOnScreen);
        frame->show();
        QApplication::processEvents();

        bareFrame = std::make_unique<QWidget>();
        bareFrame->resize(kWindow);
        mirror(*frame, *bareFrame);
        bareRail = std::make_unique<QWidget>();
        bareRail->resize(rail->size());
        mirror(*rail, *bareRail);
        railImage = QImage(rail->size(), QImage::Format_ARGB32_Premultiplied);
    }
};

// Made at the first benchmark, gone before the application object.
std::unique_ptr<Views> g_views;

Views& views()
{
    if (!g_views)
        g_views = std::make_unique<Views>();
    return *g_views;
}

void render(QWidget& widget, QImage& image, benchmark::State& state)
{
    for (auto _ : state) {
        image.fill(Qt::transparent);
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["widgets"] = widgetsBelow(widget);
}

void BM_RailBare(benchmark::State& state) { render(*views().bareRail, views().railImage, state); }
void BM_RailApp(benchmark::State& state) { render(*views().frame->rail(), views().railImage, state); }
void BM_FrameBare(benchmark::State& state) { render(*views().bareFrame, views().frameImage, state); }
void BM_FrameApp(benchmark::State& state) { render(*views().frame, views().frameImage, state); }

BENCHMARK(BM_RailBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RailApp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameApp)->Unit(benchmark::kMicrosecond);

// Prints as usual and keeps each benchmark's time per iteration for the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* name, const std::string& appRun, const std::string& bareRun) {
        if (reporter.times.count(appRun) && reporter.times.count(bareRun) && reporter.times[bareRun] > 0)
            std::printf("%s: %.2fx a bare widget tree of the same shape (at most 2x)\n", name,
                        reporter.times[appRun] / reporter.times[bareRun]);
    };
    ratio("section rail", "BM_RailApp", "BM_RailBare");
    ratio("main window frame", "BM_FrameApp", "BM_FrameBare");
    g_views.reset();
    benchmark::Shutdown();
    return 0;
}
