// Sending an edited 12 MP photo: the renderer with a sepia filter, a crop, 20 strokes
// and 2 stickers, at the standard and the HD size, against the least any send of that
// photo costs: decoding it at the output's size and encoding that in the same format
// at the same quality (`ratio`, bound 1.5x). That baseline keeps the encode: a sent
// photo is WebP wherever the platform writes it, and the WebP encode alone takes about
// four times the decode, so no renderer comes near the decode alone. Beside it, for
// information, the ratio to decoding at the output's size alone (`decode_ratio`, no
// bound) and the encode over the decode (`encode_over_decode`). Ratios are medians of
// per-iteration pairs, as the machine's load drifts; the renderer's milliseconds and
// bytes are reported too, and the CPU time of each side (every thread's) and of the
// render's own thread: the render draws its overlays beside the decode and Qt scales on
// its painting threads, which a loaded machine no longer runs alongside, so that there
// the ratio tends to the two CPU times' ratio. The program's main is the intake
// benchmark's.

#include "Media/MediaRules.h"
#include "Media/PhotoStage.h"
#include "Media/TempMedia.h"
#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>

namespace {

using namespace qelt;
using bench::Clock;
using bench::median;
using bench::seconds;

QString writePhoto(const QString& folder)
{
    const QString path = folder + QStringLiteral("/photo.jpg");
    bench::twelveMegapixels().save(path, "JPEG", 90);
    return path;
}

PhotoEdits edits()
{
    PhotoEdits e;
    e.filter = PhotoFilter::sepia;
    e.geometry.crop = {0.05, 0.05, 0.95, 0.95};
    for (int s = 0; s < 20; ++s) {
        StrokeOverlay stroke{s + 1, {}, 0xFFE53935, 0.01};
        for (int i = 0; i < 40; ++i)
            stroke.points.push_back({0.1 + 0.02 * i, 0.1 + 0.04 * s + 0.01 * (i % 3)});
        e.overlays.push_back(stroke);
    }
    e.overlays.push_back(StickerOverlay{100, QStringLiteral("С днём\nрождения!"), 0xFFFFFFFF, {0.5, 0.5}, 0.12, 15});
    e.overlays.push_back(StickerOverlay{101, QStringLiteral("🎉"), 0xFFFFFFFF, {0.8, 0.2}, 0.2, 0, true});
    return e;
}

// Decoded at the output's size, as a bare reader does.
QImage decoded(const QString& path, PhotoQuality quality)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const qint64 side = maxSide(quality);
    reader.setScaledSize(reader.size().scaled(int(side), int(side), Qt::KeepAspectRatio));
    return reader.read();
}

// Decoded at the output's size and encoded as the renderer would encode it.
qint64 bare(const QString& path, PhotoQuality quality)
{
    const QImage image = decoded(path, quality);
    const bool webp = PhotoStage::canWriteWebP();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const MediaRules::PhotoFormat format = webp ? MediaRules::PhotoFormat::webp : MediaRules::PhotoFormat::jpeg;
    image.save(&buffer, webp ? "WEBP" : "JPEG", int(std::lround(qelt::quality(quality, format) * 100)));
    return bytes.size();
}

void PhotoRender(benchmark::State& state)
{
    const PhotoQuality quality = state.range(0) ? PhotoQuality::hd : PhotoQuality::standard;
    QTemporaryDir folder;
    const QString path = writePhoto(folder.path());
    const PhotoEdits edited = edits();
    std::vector<double> ratios, decodeRatios, renders, encodes, renderCPU, renderOwnCPU, bareCPU;
    qint64 bytes = 0;
    for (auto _ : state) {
        const double cpuA = bench::processCPUms(), ownA = bench::threadCPUms();
        const auto a = Clock::now();
        const ProcessedImage out = PhotoStage::render(path, edited, quality);
        const auto b = Clock::now();
        const double cpuB = bench::processCPUms(), ownB = bench::threadCPUms();
        benchmark::DoNotOptimize(bare(path, quality));
        const auto c = Clock::now();
        const double cpuC = bench::processCPUms();
        renderCPU.push_back(cpuB - cpuA);
        renderOwnCPU.push_back(ownB - ownA);
        bareCPU.push_back(cpuC - cpuB);
        benchmark::DoNotOptimize(decoded(path, quality).constBits());
        const auto d = Clock::now();
        QFile::remove(out.url.toLocalFile());
        bytes = out.sizeBytes;
        renders.push_back(seconds(a, b) * 1000);
        ratios.push_back(seconds(a, b) / seconds(b, c));
        decodeRatios.push_back(seconds(a, b) / seconds(c, d));
        // What the encoding alone costs, over the bare decode: the floor of decode_ratio.
        encodes.push_back((seconds(b, c) - seconds(c, d)) / seconds(c, d));
    }
    state.counters["ratio"] = median(ratios);
    state.counters["decode_ratio"] = median(decodeRatios);
    state.counters["bound"] = 1.5;
    state.counters["encode_over_decode"] = median(encodes);
    state.counters["render_ms"] = median(renders);
    state.counters["render_cpu_ms"] = median(renderCPU);
    state.counters["render_own_cpu_ms"] = median(renderOwnCPU);
    state.counters["bare_cpu_ms"] = median(bareCPU);
    state.counters["bytes"] = double(bytes);
    state.counters["webp"] = PhotoStage::canWriteWebP() ? 1 : 0;
}
BENCHMARK(PhotoRender)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
