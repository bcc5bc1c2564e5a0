// Repainting a 12 MP picture in the viewer's zoom view at rest at fit, at true size and
// at 4x, and along 30 wheel steps (painted fast while it moves), against drawing the same visible region from a QImage
// already scaled to it (target: at most 2x). The ratio is the median of per-iteration
// pairs, as the machine's load drifts.

#include "MediaViewer/ZoomImageView.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>

namespace {

using namespace qelt;
using bench::Clock;
using bench::median;
using bench::seconds;

using bench::twelveMegapixels;

// What the view shows, scaled beforehand: the baseline only draws it.
QImage visibleRegion(const ZoomImageView& view)
{
    QImage shown(view.size(), QImage::Format_RGB32);
    shown.fill(Qt::black);
    QPainter p(&shown);
    const qreal m = view.magnification();
    const QRectF target = QRectF(view.offset(), QSizeF(view.image().size()) * m).intersected(QRectF(view.rect()));
    const QRectF source((target.topLeft() - view.offset()) / m, target.size() / m);
    const QImage part = view.image().copy(source.toAlignedRect()).scaled(target.size().toSize(), Qt::IgnoreAspectRatio,
                                                                      Qt::SmoothTransformation);
    p.drawImage(target.topLeft(), part);
    return shown;
}

struct Pair {
    double view, bare;
};

// Both paint into an image of the view's size: the view through its own paint event.
Pair timePaint(ZoomImageView& view, QImage& canvas, const QImage& prepared)
{
    const auto a = Clock::now();
    view.render(&canvas);
    const auto b = Clock::now();
    {
        QPainter p(&canvas);
        p.fillRect(canvas.rect(), Qt::black);
        p.drawImage(QPoint(0, 0), prepared);
    }
    const auto c = Clock::now();
    return {seconds(a, b), seconds(b, c)};
}

void setUp(ZoomImageView& view)
{
    view.setDeviceScale(1);
    view.setAnimationDuration(0);
    view.resize(1200, 800);
    view.show();
    view.setImage(twelveMegapixels());
    // Its half-size copies are made on a worker once it is shown; a viewer has them long before the first wheel step.
    while (view.levels().empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
}

void ZoomRepaint(benchmark::State& state)
{
    ZoomImageView view;
    setUp(view);
    const int mode = int(state.range(0)); // 0 fit, 1 true size, 2 four times
    if (mode > 0) {
        const qreal target = mode == 1 ? 1.0 : 4.0;
        const QPointF at(600, 400);
        const qreal delta = std::log(target / view.magnification()) / 0.12;
        QWheelEvent wheel(at, view.mapToGlobal(at), {}, QPoint(0, int(std::lround(delta * 120))), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
    }
    // At rest: the view paints smoothly once it has settled.
    const auto settled = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < settled)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    view.repaint();
    QCoreApplication::processEvents();
    const QImage prepared = visibleRegion(view);
    QImage canvas(view.size(), QImage::Format_RGB32);
    std::vector<double> ratios, views, bares;
    for (auto _ : state) {
        const Pair t = timePaint(view, canvas, prepared);
        views.push_back(t.view);
        bares.push_back(t.bare);
        ratios.push_back(t.view / std::max(1e-9, t.bare));
    }
    state.counters["ratio_vs_prescaled"] = median(ratios);
    state.counters["bound"] = 2;
    state.counters["view_ms"] = median(views) * 1000;
    state.counters["prescaled_ms"] = median(bares) * 1000;
    state.counters["magnification"] = view.magnification();
}
BENCHMARK(ZoomRepaint)->Arg(0)->Arg(1)->Arg(2)->Iterations(60)->Unit(benchmark::kMillisecond);

void ThirtyWheelSteps(benchmark::State& state)
{
    std::vector<double> ratios, views, bares;
    for (auto _ : state) {
        ZoomImageView view;
        setUp(view);
        QImage canvas(view.size(), QImage::Format_RGB32);
        double viewTime = 0, bareTime = 0;
        for (int step = 0; step < 30; ++step) {
            const QPointF at(400 + step * 10, 300 + step * 5);
            QWheelEvent wheel(at, view.mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &wheel);
            const QImage prepared = visibleRegion(view);
            const Pair t = timePaint(view, canvas, prepared);
            viewTime += t.view;
            bareTime += t.bare;
        }
        views.push_back(viewTime);
        bares.push_back(bareTime);
        ratios.push_back(viewTime / std::max(1e-9, bareTime));
    }
    state.counters["ratio_vs_prescaled"] = median(ratios);
    state.counters["bound"] = 2;
    state.counters["view_ms"] = median(views) * 1000;
    state.counters["prescaled_ms"] = median(bares) * 1000;
}
BENCHMARK(ThirtyWheelSteps)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return qelt::bench::runOffscreen(argc, argv); }
