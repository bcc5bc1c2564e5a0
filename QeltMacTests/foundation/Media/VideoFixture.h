/*
 * Encodes generated pictures and samples with FFmpeg and muxes them into one MP4 file. Both
 * streams are set up before the header is written, because the header describes them. Then all the
 * video is encoded and flushed, after it all the sound, and the trailer closes the file. Both
 * encoders hand their packets to the muxer through one shared step, and a failed check throws
 * std::runtime_error.
 */
#pragma once
// A small video made for a test: moving grey bars at the given size and rate, MPEG-4
// Part 2 in an MP4 (so never already fit for sending), optionally with a stereo tone and a
// display rotation.

#include <QtCore/QFile>
#include <QtCore/QString>

#include <cmath>
#include <numbers>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
}

namespace qelt::test {

struct VideoSpec {
    // Width and height should be even: the colour planes are filled at half of each, rounded down.
    int width = 320;
    int height = 240;
    int fps = 60;
    double seconds = 1.0;
    bool audio = true;
    // In degrees; 0 writes no display matrix at all.
    double rotation = 0;
};

inline void makeTestVideo(const QString& path, const VideoSpec& spec)
{
    const auto must = [](bool ok, const char* what) {
        if (!ok)
            throw std::runtime_error(what);
    };
    AVFormatContext* out = nullptr;
    must(avformat_alloc_output_context2(&out, nullptr, "mp4", QFile::encodeName(path).constData()) >= 0, "muxer");
    const AVCodec* mpeg4 = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* venc = avcodec_alloc_context3(mpeg4);
    venc->width = spec.width;
    venc->height = spec.height;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->time_base = AVRational{1, spec.fps};
    venc->framerate = AVRational{spec.fps, 1};
    venc->bit_rate = 800'000;
    // MP4 stores the codec's setup data in its header, so the encoder has to put it into
    // extradata, which is copied to the stream below. The flag works only if set before the
    // encoder is opened.
    venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    must(avcodec_open2(venc, mpeg4, nullptr) >= 0, "mpeg4");
    AVStream* vs = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(vs->codecpar, venc);
    vs->time_base = venc->time_base;
    if (spec.rotation != 0) {
        // The matrix is 3 by 3 entries of 32 bits, hence 36 bytes.
        auto* m = reinterpret_cast<int32_t*>(av_stream_new_side_data(vs, AV_PKT_DATA_DISPLAYMATRIX, 36));
        av_display_rotation_set(m, spec.rotation);
    }
    AVCodecContext* aenc = nullptr;
    AVStream* as = nullptr;
    if (spec.audio) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        aenc = avcodec_alloc_context3(aac);
        aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        aenc->sample_rate = 48'000;
        aenc->bit_rate = 128'000;
        aenc->time_base = AVRational{1, 48'000};
        av_channel_layout_default(&aenc->ch_layout, 2);
        aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        must(avcodec_open2(aenc, aac, nullptr) >= 0, "aac");
        as = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(as->codecpar, aenc);
        as->time_base = aenc->time_base;
    }
    must(avio_open(&out->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE) >= 0, "file");
    must(avformat_write_header(out, nullptr) >= 0, "header");
    AVPacket* packet = av_packet_alloc();
    const auto drain = [&](AVCodecContext* enc, AVStream* st) {
        while (avcodec_receive_packet(enc, packet) >= 0) {
            // An encoder may leave the duration unset. One tick of the video encoder's time base
            // is exactly one frame, so this has to happen before the rescaling.
            if (packet->duration <= 0 && enc == venc)
                packet->duration = 1;
            // Writing the header may change a stream's time base. If the muxer chose 1/15360 for
            // 60 fps, frame 1 moves from time 1 to time 256.
            av_packet_rescale_ts(packet, enc->time_base, st->time_base);
            packet->stream_index = st->index;
            // Takes over the packet's data and leaves the packet blank for the next turn. It also
            // orders packets across the streams, which is needed since the sound comes after all
            // the video.
            av_interleaved_write_frame(out, packet);
        }
    };
    AVFrame* frame = av_frame_alloc();
    frame->format = venc->pix_fmt;
    frame->width = spec.width;
    frame->height = spec.height;
    av_frame_get_buffer(frame, 0);
    const int frames = int(spec.seconds * spec.fps);
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold the previous picture's buffer; in that case this gives the
        // frame a copy to draw on.
        av_frame_make_writable(frame);
        // Brightness is the column plus four per frame, wrapped at 256: column 10 of frame 3 gets
        // 22. Rows are addressed by linesize, which can be larger than the width.
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                frame->data[0][y * frame->linesize[0] + x] = uint8_t((x + i * 4) % 256);
        // 128 is the neutral colour value, which keeps the picture grey.
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < spec.height / 2; ++y)
                for (int x = 0; x < spec.width / 2; ++x)
                    frame->data[p][y * frame->linesize[p] + x] = 128;
        frame->pts = i;
        avcodec_send_frame(venc, frame);
        drain(venc, vs);
    }
    // A null frame ends the input, so that the packets the encoder held back come out.
    avcodec_send_frame(venc, nullptr);
    drain(venc, vs);
    if (aenc) {
        AVFrame* sound = av_frame_alloc();
        const int total = int(spec.seconds * 48'000);
        // One second is 48000 samples: with a frame size of 1024 that makes 46 full frames and a
        // last one of 896.
        for (int at = 0; at < total; at += aenc->frame_size) {
            sound->nb_samples = std::min(aenc->frame_size, total - at);
            sound->format = AV_SAMPLE_FMT_FLTP;
            sound->sample_rate = 48'000;
            av_channel_layout_copy(&sound->ch_layout, &aenc->ch_layout);
            av_frame_get_buffer(sound, 0);
            // The planar format has a separate buffer for each channel. The phase counts from the
            // start of the sound, so the tone has no jumps between frames.
            for (int c = 0; c < 2; ++c) {
                auto* data = reinterpret_cast<float*>(sound->data[c]);
                for (int i = 0; i < sound->nb_samples; ++i)
                    data[i] = float(0.3 * std::sin(2 * std::numbers::pi * 440 * (at + i) / 48'000.0));
            }
            sound->pts = at;
            avcodec_send_frame(aenc, sound);
            drain(aenc, as);
            // Drops the buffer and resets the fields, which is why they are filled in again on
            // each turn.
            av_frame_unref(sound);
        }
        avcodec_send_frame(aenc, nullptr);
        drain(aenc, as);
        av_frame_free(&sound);
        avcodec_free_context(&aenc);
    }
    // Has to follow both flushes and come before the file is closed, since it writes the index of
    // the packets.
    av_write_trailer(out);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&venc);
    avio_closep(&out->pb);
    avformat_free_context(out);
}

} // namespace qelt::test
