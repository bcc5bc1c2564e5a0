// The intake of 30 picked photos of 50 MB each (sparse files, made for the run and
// deleted after it): the longest stall of the GUI thread while they are staged,
// against the longest stall of the same probe with nothing staged, run for as long
// (target: at most 2x). The probe is a 4 ms timer; a stall is how much later than
// due it fired. Ratios are medians over the iterations.

#include "ChatMedia/ChatMediaController.h"
#include "Media/TempMedia.h"
#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <functional>

namespace {

using namespace qelt;

constexpr int kFiles = 30;
constexpr qint64 kFileBytes = 50LL * 1024 * 1024;
constexpr int kProbeMs = 4;

using qelt::bench::median;

// Runs the event loop with the probe until `done` holds (checked on each tick) or, with
// no condition, for `forMs`; answers the longest lateness of a tick in milliseconds.
double probe(const std::function<bool()>& done, qint64 forMs)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kProbeMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, double(now - last) / 1e6 - kProbeMs);
        last = now;
        if (done ? done() : clock.elapsed() >= forMs)
            loop.quit();
    });
    last = clock.nsecsElapsed();
    tick.start();
    loop.exec();
    return worst;
}

void IntakeOfThirtyLargePhotos(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path() + "/cache"));
    QList<QUrl> picked;
    for (int i = 0; i < kFiles; ++i) {
        const QString path = dir.path() + QStringLiteral("/Фото/снимок %1.jpg").arg(i);
        QDir().mkpath(dir.path() + "/Фото");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("\xFF\xD8\xFF", 3);
        file.resize(kFileBytes); // sparse: quick to make, read back as zeros
        picked << QUrl::fromLocalFile(path);
    }
    std::vector<double> ratios, staged, idle, seconds;
    for (auto _ : state) {
        ChatMediaController media;
        QElapsedTimer took;
        took.start();
        media.add(picked, false);
        const double busyStall = probe([&] { return media.draft() != nullptr; }, 0);
        const qint64 ms = took.elapsed();
        const double idleStall = probe({}, ms);
        const bool all = media.draft() && media.draft()->session().photos().size() == size_t(kFiles);
        if (!all)
            state.SkipWithError("not every photo was staged");
        ratios.push_back(busyStall / std::max(idleStall, 0.5));
        staged.push_back(busyStall);
        idle.push_back(idleStall);
        seconds.push_back(ms / 1000.0);
        media.discardDraft();
        chatMediaWorker().drain();
    }
    state.counters["ratio_vs_idle"] = median(ratios);
    state.counters["bound"] = 2;
    state.counters["stall_staged_ms"] = median(staged);
    state.counters["stall_idle_ms"] = median(idle);
    state.counters["intake_s"] = median(seconds);
}
BENCHMARK(IntakeOfThirtyLargePhotos)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return qelt::bench::runOffscreen(argc, argv); }
