// A status's video compressed as the publish road does it (the statuses' media port on
// its worker, awaited on the GUI thread), 30 s of 1080p30, against decoding the same
// clip alone (target: at most 6x). The compression runs on every core (the encoder's
// threads), the decode on one: a loaded machine grants the process a few cores, which the
// single-threaded decode hardly notices, and the ratio then tends to the two sides' CPU
// times over the cores the compression got. Both are reported (`cpu_over_decode`,
// `compress_cores`) so that a loaded run shows its floor.

#include "Media/MacStatusMedia.h"

#include "../../PairedTimes.h"
#include "H264Source.h"

#include <benchmark/benchmark.h>

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

using namespace qelt;
using bench::Clock;
using bench::failRound;
using bench::makeSource;
using bench::median;
using bench::must;
using bench::processCPUms;
using bench::seconds;
using bench::useOwnCaches;

// A status's longest video.
constexpr int kStatusSeconds = 30;

// Decoding the whole clip and nothing else: the baseline of a status's compression.
void decodeOnly(const QString& path)
{
    AVFormatContext* in = nullptr;
    must(avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) >= 0, "open");
    avformat_find_stream_info(in, nullptr);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, in->streams[index]->codecpar);
    must(avcodec_open2(dec, codec, nullptr) >= 0, "decoder");
    AVFrame* decoded = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const auto take = [&] {
        while (avcodec_receive_frame(dec, decoded) >= 0)
            av_frame_unref(decoded);
    };
    while (av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(dec, packet);
        av_packet_unref(packet);
        take();
    }
    avcodec_send_packet(dec, nullptr);
    take();
    av_packet_free(&packet);
    av_frame_free(&decoded);
    avcodec_free_context(&dec);
    avformat_close_input(&in);
}

// The status's compression against the decode alone.
void StatusCompressionAgainstDecode(benchmark::State& state)
{
    av_log_set_level(AV_LOG_ERROR);
    useOwnCaches();
    QTemporaryDir folder;
    const QString source = makeSource(folder.path(), kStatusSeconds);
    MacStatusMedia media;
    std::vector<double> ratios, measured, bare, measuredCPU, bareCPU;
    for (auto _ : state) {
        std::optional<QString> output;
        std::optional<std::string> failure;
        const double cpuA = processCPUms();
        const auto a = Clock::now();
        auto body = [&]() -> QCoro::Task<void> {
            try {
                auto compressing = media.compressVideo(source, StatusVideoQuality::medium);
                output = co_await std::move(compressing);
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "an exception of no known type";
            }
        };
        auto running = body();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (output || running.isReady())
                loop.quit();
        });
        poll.start(5);
        loop.exec();
        const auto b = Clock::now();
        const double cpuB = processCPUms();
        if (!output) {
            failRound(state, "the compression", failure ? *failure : std::string("no answer"));
            break;
        }
        QFile::remove(*output);
        decodeOnly(source);
        const auto c = Clock::now();
        const double cpuC = processCPUms();
        measuredCPU.push_back(cpuB - cpuA);
        bareCPU.push_back(cpuC - cpuB);
        ratios.push_back(seconds(a, b) / seconds(b, c));
        measured.push_back(seconds(a, b) * 1e3);
        bare.push_back(seconds(b, c) * 1e3);
    }
    state.counters["ratio_vs_decode"] = median(ratios);
    state.counters["compress_ms"] = median(measured);
    state.counters["decode_ms"] = median(bare);
    state.counters["compress_cpu_ms"] = median(measuredCPU);
    state.counters["decode_cpu_ms"] = median(bareCPU);
    // The ratio's floor when the process gets one core, and the cores the compression got.
    state.counters["cpu_over_decode"] = median(measuredCPU) / std::max(1e-6, median(bareCPU));
    state.counters["compress_cores"] = median(measuredCPU) / std::max(1e-6, median(measured));
    state.counters["bound"] = 6;
}
BENCHMARK(StatusCompressionAgainstDecode)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
