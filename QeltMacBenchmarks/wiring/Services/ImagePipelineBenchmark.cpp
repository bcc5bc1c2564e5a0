// The feed's picture pipeline: a picture served from its memory cache against a plain
// QHash lookup of a QImage (target: at most 2x), and a picture decoded from the disk cache
// through the media files against QImageReader reading the same file to the same bound
// (target: at most 1.5x), and the feed's thumbnail of a 24 MP JPEG through the media files
// against QImageReader's scaled decode of it alone (target: at most 1.5x). Ratios are
// medians of per-iteration pairs, as the load drifts.

#include "ChatAttachments/MediaImageRequest.h"

#include "Media/MediaFileCache.h"
#include "MediaCache/MediaFileService.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtNetwork/QNetworkAccessManager>

namespace {

using namespace qelt;
using bench::Clock;
using bench::median;
using bench::seconds;

const QUrl server(QStringLiteral("https://qelt.example"));

QImage photo(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(250, 180, 90));
    g.setColorAt(1, QColor(60, 40, 150));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < size.height(); i += 23)
        p.fillRect(0, i, size.width(), 2, Qt::white);
    return image;
}

// Waits in an event loop, as the program's main thread does: it sleeps until the worker
// answers rather than spinning beside it (a spin takes a core from the decode).
template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    QEventLoop loop;
    auto waiting = [](QCoro::Task<T> task, std::optional<T>& out, QEventLoop& loop) -> QCoro::Task<void> {
        out = co_await std::move(task);
        loop.quit();
    }(std::move(task), out, loop);
    if (!out)
        loop.exec();
    return *out;
}

struct Pipeline {
    QTemporaryDir folder;
    QNetworkAccessManager network;
    std::shared_ptr<MediaFileCache> cache =
        std::make_shared<MediaFileCache>(folder.filePath(QStringLiteral("cache")), 512 * 1024 * 1024);
    MediaFileService files{network, cache, {}, MediaFileService::Options{server, {}}};

    // A JPEG of `size` placed in the disk cache under `path`; answers its address and file.
    std::pair<QUrl, QString> place(const QString& path, QSize size)
    {
        const QString source = folder.filePath(QStringLiteral("source.jpg"));
        photo(size).save(source, "JPEG", 85);
        const QUrl url = server.resolved(QUrl(path));
        await(files.store(source, url));
        return {url, await(files.cachedFile(url)).value()};
    }
};

void ThumbnailFromMemory(benchmark::State& state)
{
    Pipeline pipeline;
    const auto [url, file] = pipeline.place(QStringLiteral("/uploads/thumb.jpg"), {320, 240});
    MediaImageLoader loader(pipeline.files);
    QObject context;
    QImage shown;
    loader.load(url, &context, [&](const QImage& image) { shown = image; });
    while (shown.isNull())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QHash<QUrl, QImage> plain{{url, shown}};
    constexpr int lookups = 2000;
    std::vector<double> ratios;
    qint64 sink = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        for (int i = 0; i < lookups; ++i)
            loader.load(url, &context, [&sink](const QImage& image) { sink += image.width(); });
        const auto b = Clock::now();
        for (int i = 0; i < lookups; ++i)
            sink += plain.value(url).width();
        const auto c = Clock::now();
        ratios.push_back(seconds(a, b) / std::max(1e-12, seconds(b, c)));
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ratio_vs_qhash"] = median(ratios);
    state.counters["bound"] = 2;
}
BENCHMARK(ThumbnailFromMemory)->Iterations(200);

void PictureFromDisk(benchmark::State& state)
{
    Pipeline pipeline;
    const auto [url, file] = pipeline.place(QStringLiteral("/uploads/photo.jpg"), {1600, 1200});
    constexpr int side = MediaImageLoader::maxSide;
    std::vector<double> ratios, service, reader;
    for (auto _ : state) {
        const auto a = Clock::now();
        const QImage viaCache = await(pipeline.files.image(url, side));
        const auto b = Clock::now();
        QImageReader read(file);
        read.setAutoTransform(true);
        QSize bounded = read.size();
        bounded.scale(QSize(side, side), Qt::KeepAspectRatio);
        read.setScaledSize(bounded);
        const QImage direct = read.read();
        const auto c = Clock::now();
        benchmark::DoNotOptimize(viaCache.width() + direct.width());
        service.push_back(seconds(a, b));
        reader.push_back(seconds(b, c));
        ratios.push_back(seconds(a, b) / std::max(1e-9, seconds(b, c)));
    }
    state.counters["ratio_vs_reader"] = median(ratios);
    state.counters["bound"] = 1.5;
    state.counters["cache_ms"] = median(service) * 1000;
    state.counters["reader_ms"] = median(reader) * 1000;
}
BENCHMARK(PictureFromDisk)->Iterations(40)->Unit(benchmark::kMillisecond);

void ThumbnailOf24MP(benchmark::State& state)
{
    Pipeline pipeline;
    const auto [url, file] = pipeline.place(QStringLiteral("/uploads/camera.jpg"), {6000, 4000});
    constexpr int side = MediaImageLoader::maxSide;
    bench::PairedSamples samples;
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        const QImage viaCache = await(pipeline.files.image(url, side));
        const auto b = Clock::now();
        QImageReader read(file);
        QSize bounded = read.size();
        bounded.scale(QSize(side, side), Qt::KeepAspectRatio);
        read.setScaledSize(bounded);
        const QImage direct = read.read();
        const auto c = Clock::now();
        benchmark::DoNotOptimize(viaCache.width() + direct.width());
        if (viaCache.size() != direct.size())
            state.SkipWithError("the thumbnail is not of the reader's size");
        bytes = viaCache.sizeInBytes();
        samples.add(a, b, c);
    }
    samples.report(state, "thumbnail_us", "reader_us", 1.5);
    state.counters["thumbnail_MB"] = double(bytes) / 1e6;
}
BENCHMARK(ThumbnailOf24MP)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return qelt::bench::runOffscreen(argc, argv); }
