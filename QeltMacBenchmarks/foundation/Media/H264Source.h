#pragma once
// What the media benchmarks' sources share: a synthetic 1080p30 H.264 clip as a phone would
// hand it over, a caches folder of the run's own, and a failed round reported as a failure.

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace qelt::bench {

constexpr int kWidth = 1920, kHeight = 1080, kFps = 30, kSeconds = 5;

inline void must(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

// Five seconds (or as many as asked) of a moving gradient, H.264 as a phone would hand it over.
inline QString makeSource(const QString& folder, int seconds = kSeconds)
{
    const QString path = folder + QStringLiteral("/source.mp4");
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* out = nullptr;
    must(avformat_alloc_output_context2(&out, nullptr, "mp4", name.constData()) >= 0, "muxer");
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    must(h264, "libx264");
    AVCodecContext* enc = avcodec_alloc_context3(h264);
    enc->width = kWidth;
    enc->height = kHeight;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational{1, kFps};
    enc->framerate = AVRational{kFps, 1};
    enc->bit_rate = 8'000'000;
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(enc->priv_data, "preset", "ultrafast", 0);
    must(avcodec_open2(enc, h264, nullptr) >= 0, "encoder");
    AVStream* stream = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(stream->codecpar, enc);
    stream->time_base = enc->time_base;
    must(avio_open(&out->pb, name.constData(), AVIO_FLAG_WRITE) >= 0, "file");
    must(avformat_write_header(out, nullptr) >= 0, "header");
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    frame->format = enc->pix_fmt;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame, 0);
    const auto drain = [&] {
        while (avcodec_receive_packet(enc, packet) >= 0) {
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    for (int i = 0; i < kFps * seconds; ++i) {
        av_frame_make_writable(frame);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                frame->data[0][y * frame->linesize[0] + x] = uint8_t((x / 4 + y / 8 + i * 3) % 220 + 16);
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < kHeight / 2; ++y)
                for (int x = 0; x < kWidth / 2; ++x)
                    frame->data[p][y * frame->linesize[p] + x] = uint8_t(128 + ((x + y * p + i) % 64) - 32);
        frame->pts = i;
        avcodec_send_frame(enc, frame);
        drain();
    }
    avcodec_send_frame(enc, nullptr);
    drain();
    av_write_trailer(out);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&enc);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return path;
}

// The transcoder's outputs go to the caches folder: one of this run's own, not the user's,
// where a Qelt signing in empties the statuses' folder (a compression under way would lose
// its file) and another program's first look purges the media folder's empty subfolders.
inline void useOwnCaches()
{
    static QTemporaryDir caches;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(caches.path()));
}

// A round whose work failed: its reason on stderr and in the report, and the benchmark
// errs, so that a sweep counts it as a failure rather than as a fast round.
inline void failRound(benchmark::State& state, const char* what, const std::string& why)
{
    const std::string text = std::string(what) + " failed: " + why;
    std::fprintf(stderr, "%s\n", text.c_str());
    state.SkipWithError(text.c_str());
}

} // namespace qelt::bench
