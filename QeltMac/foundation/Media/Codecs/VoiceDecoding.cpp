/*
 * Decodes the best audio stream of a file into mono float samples at one fixed rate, all held in
 * memory. Packets from the container go to the decoder, its frames go through the resampler, and
 * the result is appended to one growing buffer. At the end of the file the decoder and then the
 * resampler are emptied, since both can hold sound back. A file that cannot be opened, runs too
 * long or yields no samples ends in a std::runtime_error, and the owning pointers then release the
 * FFmpeg objects.
 */
#include "Media/Codecs/Codecs.h"

#include <QtCore/QFile>

#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace qelt {

namespace {

// One hour of mono sound, which bounds the memory a single file can take.
constexpr std::size_t maxSamples = std::size_t(DecodedVoice::sampleRate) * 3600;

struct FormatCloser {
    // FFmpeg nulls the pointer whose address it gets; here that is the parameter, not the
    // unique_ptr's own copy.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ResamplerFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

[[noreturn]] void refuse(const char* what) { throw std::runtime_error(what); }

} // namespace

DecodedVoice Codecs::decodeVoice(const QString& path)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        refuse("the voice file cannot be opened");
    // Owned only from here on: when avformat_open_input fails it has already freed the context.
    std::unique_ptr<AVFormatContext, FormatCloser> in(opened);
    if (avformat_find_stream_info(in.get(), nullptr) < 0)
        refuse("the voice file has no readable streams");
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        refuse("the voice file has no sound");
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), in->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        refuse("the voice decoder cannot be opened");

    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* made = nullptr;
    if (swr_alloc_set_opts2(&made, &mono, AV_SAMPLE_FMT_FLT, DecodedVoice::sampleRate, &decoder->ch_layout,
                            decoder->sample_fmt, decoder->sample_rate, 0, nullptr)
            < 0
        || swr_init(made) < 0) {
        // No unique_ptr owns the resampler yet, so it is freed by hand before the throw.
        swr_free(&made);
        refuse("the voice resampler cannot be opened");
    }
    std::unique_ptr<SwrContext, ResamplerFreer> resampler(made);
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());

    DecodedVoice voice;
    // Grows the buffer by the most the resampler may give, then cuts it to what came. With 1000
    // samples held, room for 600 and 550 written, it goes to 1600 and back to 1550. The limit is
    // tested against the upper estimate, before anything is allocated.
    auto convert = [&](const uint8_t** data, int count) {
        const int room = swr_get_out_samples(resampler.get(), count);
        if (room <= 0)
            return;
        const std::size_t at = voice.samples.size();
        if (at + std::size_t(room) > maxSamples)
            refuse("the voice message is too long");
        voice.samples.resize(at + std::size_t(room));
        auto* out = reinterpret_cast<uint8_t*>(voice.samples.data() + at);
        const int got = swr_convert(resampler.get(), &out, room, data, count);
        voice.samples.resize(at + std::size_t(std::max(got, 0)));
    };
    auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(in.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream)
            avcodec_send_packet(decoder.get(), packet.get()); // a damaged packet is skipped
        av_packet_unref(packet.get());
        drain();
    }
    // A null packet tells the decoder that the input is over, so it releases its delayed frames.
    // They must pass through the resampler before the null convert empties that too, or the end of
    // the sound would be lost.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    convert(nullptr, 0);
    if (voice.samples.empty())
        refuse("the voice file holds no sound");
    return voice;
}

} // namespace qelt
