// Preparing a 24 MP camera JPEG for sending (standard quality, WebP): the image
// processor against a bare scaled QImageReader read and QImageWriter WebP write of the
// same bytes at quality 80 (target: at most 1.3x). The picture is never decoded whole:
// both decode at the reduced size. Ratios are the median of per-iteration pairs.

#include "Media/ImageProcessor.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

namespace {

using namespace qelt;
using bench::Clock;

QByteArray cameraJPEG()
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 6000, 4000);
    g.setColorAt(0, QColor(90, 140, 210));
    g.setColorAt(1, QColor(230, 170, 90));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 4000; i += 23)
        p.fillRect(0, i, 6000, 2, QColor(255, 255, 255, 120));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

QByteArray bare(const QByteArray& data)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    reader.setAutoTransform(true);
    reader.setScaledSize(reader.size().scaled(1600, 1600, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(80);
    writer.write(image);
    return out;
}

void PhotoProcessStandardWebP(benchmark::State& state)
{
    const QByteArray data = cameraJPEG();
    if (!ImageProcessor::canEncodeWebP()) {
        state.SkipWithError("no WebP writer");
        return;
    }
    bench::PairedSamples samples;
    for (auto _ : state) {
        const auto a = Clock::now();
        const ProcessedImage out = ImageProcessor::process(data, PhotoQuality::standard);
        const auto b = Clock::now();
        benchmark::DoNotOptimize(bare(data));
        const auto c = Clock::now();
        QFile::remove(out.url.toLocalFile());
        samples.add(a, b, c);
    }
    samples.report(state, "process_us", "bare_us", 1.3);
}
BENCHMARK(PhotoProcessStandardWebP)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
