// Preparing five seconds of 1080p30 H.264 for sending: the transcoder's pass to 720p
// (standard) and to 360p (low), run as the application runs it (awaited on the GUI
// thread, the work on its own thread), against a bare libav pipeline of the same work on
// the same file: decode, swscale to the same size, libx264 with the same settings, the
// packets dropped (target: at most 1.3x). While the pass runs a 4 ms timer on the GUI
// thread measures how late it fires (target: at most 5 ms), beside the same probe run as
// long with nothing encoding (what the machine's own load costs). Ratios are the median of
// per-iteration pairs, as the machine's load drifts.

#include "Media/TempMedia.h"
#include "Media/VideoProcessor.h"
#include "Media/VideoTranscoder.h"

#include "../../PairedTimes.h"
#include "H264Source.h"

#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <cstdio>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace qelt;
using bench::Clock;
using bench::failRound;
using bench::makeSource;
using bench::median;
using bench::must;
using bench::seconds;
using bench::useOwnCaches;

constexpr int kProbeMs = 4;

// The bare pipeline: decode, scale, encode with the transcoder's settings; nothing is written.
void barePipeline(const QString& path, MediaRules::VideoQuality quality)
{
    AVFormatContext* in = nullptr;
    must(avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) >= 0, "open");
    avformat_find_stream_info(in, nullptr);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, in->streams[index]->codecpar);
    must(avcodec_open2(dec, codec, nullptr) >= 0, "decoder");
    const auto [w, h] = MediaRules::videoOutputSize(dec->width, dec->height, shortSide(quality));
    const int R = VideoTranscoder::wholeFrameRate(av_q2d(in->streams[index]->avg_frame_rate));
    const qint64 bitrate = MediaRules::videoBitrate(w, h, double(R));
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* enc = avcodec_alloc_context3(h264);
    enc->width = int(w);
    enc->height = int(h);
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational{1, R};
    enc->framerate = AVRational{R, 1};
    enc->bit_rate = bitrate;
    enc->rc_max_rate = bitrate * 3 / 2;
    enc->rc_buffer_size = int(bitrate * 2);
    enc->gop_size = 2 * R;
    enc->max_b_frames = 2;
    av_opt_set(enc->priv_data, "preset", "veryfast", 0);
    av_opt_set(enc->priv_data, "profile", "high", 0);
    must(avcodec_open2(enc, h264, nullptr) >= 0, "encoder");
    SwsContext* scaler = sws_getContext(dec->width, dec->height, dec->pix_fmt, int(w), int(h), AV_PIX_FMT_YUV420P,
                                        SWS_BICUBIC, nullptr, nullptr, nullptr);
    AVFrame* decoded = av_frame_alloc();
    AVFrame* scaled = av_frame_alloc();
    scaled->format = AV_PIX_FMT_YUV420P;
    scaled->width = int(w);
    scaled->height = int(h);
    av_frame_get_buffer(scaled, 0);
    AVPacket* packet = av_packet_alloc();
    AVPacket* encoded = av_packet_alloc();
    int64_t pts = 0;
    const auto take = [&] {
        while (avcodec_receive_frame(dec, decoded) >= 0) {
            av_frame_make_writable(scaled);
            sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, scaled->data, scaled->linesize);
            scaled->pts = pts++;
            avcodec_send_frame(enc, scaled);
            while (avcodec_receive_packet(enc, encoded) >= 0)
                av_packet_unref(encoded);
            av_frame_unref(decoded);
        }
    };
    while (av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(dec, packet);
        av_packet_unref(packet);
        take();
    }
    avcodec_send_packet(dec, nullptr);
    take();
    avcodec_send_frame(enc, nullptr);
    while (avcodec_receive_packet(enc, encoded) >= 0)
        av_packet_unref(encoded);
    av_packet_free(&encoded);
    av_packet_free(&packet);
    av_frame_free(&scaled);
    av_frame_free(&decoded);
    sws_freeContext(scaler);
    avcodec_free_context(&enc);
    avcodec_free_context(&dec);
    avformat_close_input(&in);
}

// Runs the GUI thread's loop until `done`; the worst lateness of a 4 ms tick, in ms.
double probe(const std::function<bool()>& done)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kProbeMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, double(now - last) / 1e6 - kProbeMs);
        last = now;
        if (done())
            loop.quit();
    });
    tick.start();
    loop.exec();
    return worst;
}

void VideoTranscodePass(benchmark::State& state)
{
    av_log_set_level(AV_LOG_ERROR);
    useOwnCaches();
    QTemporaryDir folder;
    const QString source = makeSource(folder.path());
    const auto pass = state.range(0) == 0 ? VideoCompressionPass::standard : VideoCompressionPass::low;
    std::vector<double> ratios, measured, bare, stalls, idleStalls;
    for (auto _ : state) {
        VideoPreparationJob job(QStringLiteral("bench"));
        std::optional<VideoCompressionPolicy::PassResult> result;
        std::optional<std::string> failure;
        const auto a = Clock::now();
        // Kept alive while the coroutine runs: it holds the captures.
        auto body = [&]() -> QCoro::Task<void> {
            try {
                auto encoding = VideoProcessor::transcodePass(QUrl::fromLocalFile(source), pass, &job,
                                                              std::make_shared<VideoTranscoder>());
                result = co_await std::move(encoding);
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "an exception of no known type";
            }
        };
        auto running = body();
        const double stall = probe([&] { return result.has_value() || failure.has_value(); });
        const auto b = Clock::now();
        if (!result || !result->output || result->cancelled) {
            // A failed pass is no measurement: its time would pass for a fast one.
            failRound(state, "the pass", failure ? *failure : std::string("cancelled, nothing written"));
            break;
        }
        removeTempMedia(*result->output);
        barePipeline(source, videoQuality(pass));
        const auto c = Clock::now();
        QElapsedTimer idle;
        idle.start();
        const qint64 passMs = qint64(seconds(a, b) * 1e3);
        idleStalls.push_back(probe([&] { return idle.elapsed() >= passMs; }));
        ratios.push_back(seconds(a, b) / seconds(b, c));
        measured.push_back(seconds(a, b) * 1e3);
        bare.push_back(seconds(b, c) * 1e3);
        stalls.push_back(stall);
    }
    state.counters["ratio"] = median(ratios);
    state.counters["pass_ms"] = median(measured);
    state.counters["bare_ms"] = median(bare);
    state.counters["gui_stall_ms"] = median(stalls);
    state.counters["gui_stall_idle_ms"] = median(idleStalls);
    state.counters["bound"] = 1.3;
}
BENCHMARK(VideoTranscodePass)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return qelt::bench::runOffscreen(argc, argv); }
