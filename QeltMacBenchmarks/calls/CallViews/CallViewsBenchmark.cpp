// The call views' hot paths against bare baselines of the same run:
// - six participants speaking and three invitations ringing, moving for 5 s in 0.2 s turns with
//   the same nine small rectangles repainted at 60 Hz with flat fills for as long: the main
//   thread's CPU time of each turn against its pair's, the median of the pairs (target: at
//   most 2x);
// - the invite sheet's search over 10,000 people, one keystroke (filter, sections in
//   alphabetical order) against a bare stable sort of the 10,000 lower-cased names
//   (target: at most 2x); beside it, the sheet's model reset and first paint (at most 16 ms).

#include "CallViews/CallAnimationClock.h"
#include "CallViews/CallTileView.h"
#include "CallViews/PendingHalo.h"
#include "CallViews/InviteScreen.h"
#include "CallHistory/InviteCandidatesStore.h"
#include "CallViews/InviteScreenModel.h"
#include "CallViews/VoiceWave.h"
#include "CallWindows/FixedCallState.h"
#include "ViewKit/SearchField.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtGui/QPainter>

#include <ctime>

namespace {

using namespace qelt;
using bench::Clock;
using bench::median;
using bench::seconds;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the event loop for `duration` and answers the main thread's CPU time spent.
double cpuWhileRunning(std::chrono::milliseconds duration)
{
    const double start = threadCpuSeconds();
    // The loop sleeps between events, as the application's does.
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
    return threadCpuSeconds() - start;
}

// The baseline: flat fills of the same rectangles at 60 Hz.
class FlatRect final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 255, 255, 200)); }
};

void WavesAndHalosFor5s(benchmark::State& state)
{
    CallAnimationClock clock;
    CallAnimationClock::setCurrent(&clock);
    std::vector<double> ratios, ourMs, bareMs;
    int subscribers = 0;
    for (auto _ : state) {
        QWidget stage;
        stage.resize(3 * 248, 3 * 178);
        std::vector<CallTileView*> tiles;
        std::vector<QRect> moving;
        for (int i = 0; i < 9; ++i) {
            auto* tile = new CallTileView(&stage);
            CallTileView::Tile record;
            record.id = QStringLiteral("u%1").arg(i);
            record.name = QStringLiteral("Участник %1").arg(i);
            if (i < 6) {
                record.speaking = true;
                record.level = 0.6;
            } else {
                InvitedPeer peer;
                peer.id = record.id;
                peer.name = record.name;
                record.pending = peer;
            }
            tile->setTile(record);
            tile->setGeometry(8 + (i % 3) * 248, 8 + (i / 3) * 178, 240, 170);
            tiles.push_back(tile);
        }
        stage.show();
        QCoreApplication::processEvents();
        for (CallTileView* tile : tiles) {
            QWidget* part = tile->tile().pending ? static_cast<QWidget*>(tile->halo()) : tile->wave();
            moving.push_back(QRect(part->mapTo(&stage, QPoint(0, 0)), part->size()));
        }

        QWidget flat;
        flat.resize(stage.size());
        std::vector<FlatRect*> rects;
        for (const QRect& r : moving) {
            auto* w = new FlatRect(&flat);
            w->setGeometry(r);
            rects.push_back(w);
        }
        QTimer timer;
        timer.setInterval(CallAnimationClock::tickMs);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (FlatRect* w : rects)
                w->update();
        });
        flat.show();
        QCoreApplication::processEvents();

        // Both shown, one moving at a time: the clock stops under reduce motion, as the
        // application's does, and the flat rectangles' timer stops. A still frame's repaint
        // is done before the next side's time begins.
        const auto ours = [&](std::chrono::milliseconds duration) {
            clock.setReduceMotion(false);
            const double cpu = cpuWhileRunning(duration);
            subscribers = clock.subscribers();
            clock.setReduceMotion(true);
            QCoreApplication::processEvents();
            return cpu;
        };
        const auto bare = [&](std::chrono::milliseconds duration) {
            timer.start();
            const double cpu = cpuWhileRunning(duration);
            timer.stop();
            QCoreApplication::processEvents();
            return cpu;
        };
        // The bars' and rings' images are drawn once, at their first frames.
        ours(std::chrono::milliseconds(300));
        bare(std::chrono::milliseconds(300));
        // Short turns, each side first in turn, the ratio the median of the pairs: the
        // machine's load drifts within 5 s, and one side's turn must not take its drift alone.
        constexpr int pairs = 25;
        constexpr auto turn = std::chrono::milliseconds(5000 / pairs);
        for (int i = 0; i < pairs; ++i) {
            double a = 0, b = 0;
            if (i % 2 == 0) {
                a = ours(turn);
                b = bare(turn);
            } else {
                b = bare(turn);
                a = ours(turn);
            }
            ratios.push_back(a / b);
            ourMs.push_back(a * 1000);
            bareMs.push_back(b * 1000);
        }
        clock.setReduceMotion(false);
    }
    state.counters["ratio"] = median(ratios);
    state.counters["bound"] = 2;
    state.counters["turn_cpu_ms"] = median(ourMs);
    state.counters["bare_turn_cpu_ms"] = median(bareMs);
    state.counters["subscribers"] = subscribers;
    CallAnimationClock::setCurrent(nullptr);
}
BENCHMARK(WavesAndHalosFor5s)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<CallUI::InviteCandidate> people(int count)
{
    static const char* firsts[] = {"Анна", "Борис", "Вера", "Григорий", "Дарья", "Елена", "Ёлка", "Жанна",
                                   "Зоя",  "Иван",  "Ким",  "Лев",      "Мария", "Ника",  "Олег", "Яков"};
    static const char* lasts[] = {"Иванова", "Петров", "Смирнова", "Кузнецов", "Соколова", "Морозов", "Волкова",
                                  "Зайцев"};
    QRandomGenerator random(34);
    std::vector<CallUI::InviteCandidate> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString first = QString::fromUtf8(firsts[random.bounded(16)]);
        const QString last = QString::fromUtf8(lasts[random.bounded(8)]) + QString::number(random.bounded(1000));
        out.push_back({QStringLiteral("u%1").arg(i), first, last, std::nullopt, std::nullopt,
                       QStringLiteral("user%1").arg(i), std::nullopt});
    }
    return out;
}

void InviteSearchKeystrokeOver10000(benchmark::State& state)
{
    const std::vector<CallUI::InviteCandidate> all = people(10000);
    const std::vector<CallUI::InviteCandidate> recent(all.begin(), all.begin() + 20);
    const CallUI::InviteSearchIndex index(recent, all, [](const CallUI::InviteCandidate& c) { return c.displayName(); });
    std::vector<QString> lowered;
    for (const CallUI::InviteCandidate& c : all)
        lowered.push_back(c.displayName().toLower());
    const QStringList keystrokes{u"а"_qs, u"ан"_qs, u"анн"_qs, u"анна"_qs, u"ив"_qs, u"е"_qs};
    std::vector<double> ratios;
    std::size_t kept = 0;
    for (auto _ : state) {
        for (const QString& query : keystrokes) {
            const auto a = Clock::now();
            const CallUI::InviteSections sections = index.sections(query);
            const auto b = Clock::now();
            std::vector<QString> names = lowered;
            const auto c = Clock::now();
            std::stable_sort(names.begin(), names.end());
            const auto d = Clock::now();
            benchmark::DoNotOptimize(names.data());
            kept += sections.rest.size();
            ratios.push_back(seconds(a, b) / seconds(c, d));
        }
    }
    state.counters["ratio"] = median(ratios);
    state.counters["bound"] = 2;
    state.counters["kept_per_keystroke"] = double(kept) / double(state.iterations() * keystrokes.size());
}
BENCHMARK(InviteSearchKeystrokeOver10000)->Iterations(30)->Unit(benchmark::kMillisecond);

void InviteSheetResetAndFirstPaint(benchmark::State& state)
{
    auto call = std::make_shared<FixedCallState>();
    InviteDirectory directory;
    const std::vector<CallUI::InviteCandidate> all = people(10000);
    directory.allUsers = [all]() -> QCoro::Task<std::vector<CallUI::InviteCandidate>> { co_return all; };
    directory.history = [](int) -> QCoro::Task<std::vector<CallLogEntry>> { co_return {}; };
    InviteScreen sheet(std::make_unique<InviteScreenModel>(call, std::make_unique<InviteCandidatesStore>(directory),
                                                           std::nullopt, [](const QString&) {}, [](bool) {}));
    sheet.show();
    while (sheet.model().store().loading())
        QCoreApplication::processEvents();
    QImage canvas(sheet.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    bool flip = false;
    for (auto _ : state) {
        const auto a = Clock::now();
        sheet.search()->setText(flip ? u"а"_qs : QString());
        sheet.render(&canvas);
        const auto b = Clock::now();
        flip = !flip;
        ms.push_back(seconds(a, b) * 1000);
    }
    state.counters["median_ms"] = median(ms);
    state.counters["median_ms_bound"] = 16;
}
BENCHMARK(InviteSheetResetAndFirstPaint)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return qelt::bench::runOffscreen(argc, argv);
}
