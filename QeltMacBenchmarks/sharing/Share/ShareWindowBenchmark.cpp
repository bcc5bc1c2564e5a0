// The share window over 5,000 chats: painting the list after a scroll, against a bare
// QListView of the same 5,000 titles as plain text rows (target: at most 2x); and the
// window's own part of its first paint, the chats read from disk included. The start to
// the first paint is bounded from the launch, against a bare program's (at most 2x):
// scripts/bench-startup measures that, since a process start is most of either side.
// Ratios are the median of per-iteration pairs, as the machine's load drifts.

#include "Extension/ShareWindowView.h"
#include "Share/ShareJobStore.h"
#include "Share/ShareSnapshot.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QStringListModel>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

namespace {

using namespace qelt;
using bench::Clock;

struct NoMedia final : ShareMediaPreparing {
    QCoro::Task<ShareJob::File> prepare(ShareIncoming, QString, std::function<void(double)>,
                                        std::shared_ptr<ShareCancellation>) override
    {
        throw CancellationError();
        co_return ShareJob::File{};
    }
};

struct Chats {
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("Share"));
    QStringList titles;
    Chats()
    {
        ShareSnapshot s;
        s.userId = QStringLiteral("u1");
        for (int i = 0; i < 5000; ++i) {
            ChatSummary c;
            c.id = QString::number(i);
            c.title = QStringLiteral("Чат номер %1").arg(i);
            c.type = i % 2 ? QStringLiteral("direct") : QStringLiteral("group");
            c.lastText = QStringLiteral("Последнее сообщение %1").arg(i);
            c.lastAt = Date::fromMicroseconds(1'800'000'000'000'000 - qint64(i) * 1'000'000);
            s.chats.push_back(c);
            titles << *c.title;
        }
        s.savedAt = Date::now();
        s.save(root);
    }
    std::unique_ptr<MacShareModel> model(NoMedia& media) const
    {
        MacShareModel::Dependencies deps;
        deps.jobs = ShareJobStore(root);
        deps.media = &media;
        auto m = std::make_unique<MacShareModel>(std::move(deps));
        m->start(ShareSnapshot::load(root));
        return m;
    }
};

void ShareWindowScrollPaint(benchmark::State& state)
{
    Chats chats;
    NoMedia media;
    auto model = chats.model(media);
    ShareWindowView window(*model, nullptr, [] { return false; });
    window.show();
    QListView bare;
    QStringListModel titles(chats.titles);
    bare.setModel(&titles);
    bare.setUniformItemSizes(true);
    bare.resize(window.list()->size());
    bare.show();
    QCoreApplication::processEvents();
    bench::PairedSamples samples;
    int step = 0;
    for (auto _ : state) {
        const int at = (step++ * 4000) % 200'000;
        const auto a = Clock::now();
        window.list()->verticalScrollBar()->setValue(at % std::max(1, window.list()->verticalScrollBar()->maximum()));
        window.list()->viewport()->repaint();
        const auto b = Clock::now();
        bare.verticalScrollBar()->setValue(at % std::max(1, bare.verticalScrollBar()->maximum()));
        bare.viewport()->repaint();
        const auto c = Clock::now();
        samples.add(a, b, c);
    }
    samples.report(state, "share_us", "bare_us", 2.0);
}
BENCHMARK(ShareWindowScrollPaint)->Iterations(50)->Unit(benchmark::kMicrosecond);

void ShareWindowFirstPaint(benchmark::State& state)
{
    Chats chats;
    NoMedia media;
    bench::PairedSamples samples;
    for (auto _ : state) {
        const auto a = Clock::now();
        {
            auto model = chats.model(media);
            ShareWindowView window(*model, nullptr, [] { return false; });
            window.show();
            window.repaint();
        }
        const auto b = Clock::now();
        {
            QWidget empty;
            empty.resize(440, 580);
            empty.show();
            empty.repaint();
        }
        const auto c = Clock::now();
        samples.add(a, b, c);
    }
    // No ratio: an empty window made inside a running program is no start's baseline.
    state.counters["share_us"] = bench::median(samples.first);
    state.counters["bare_window_us"] = bench::median(samples.second);
}
BENCHMARK(ShareWindowFirstPaint)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return qelt::bench::runOffscreen(argc, argv); }
