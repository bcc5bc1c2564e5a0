/*
 * Carries media from raw frames to the muxer in steps that must follow an order. openStream comes
 * first, since opening the encoder settles its frame size and parameters; the caller writes the
 * muxer's header before any packet. sendFifoFrames cuts sound into frames for the caller's
 * callback, and writePackets empties the encoder after frames were sent.
 */
#include "Media/Codecs/AVEncoding.h"

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
}

namespace qelt::AVEncoding {

AVStream* openStream(AVFormatContext* out, AVCodecContext* encoder, const AVCodec* codec)
{
    // Must be set before the encoder opens: the parameter sets then go to its extradata, which is
    // copied to the stream below.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder, codec, nullptr) < 0)
        throw std::runtime_error("encoder not opened");
    AVStream* stream = avformat_new_stream(out, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder) < 0)
        throw std::runtime_error("no output stream");
    stream->time_base = encoder->time_base;
    return stream;
}

void writePackets(AVFormatContext* out, AVCodecContext* encoder, AVStream* stream, AVPacket* packet)
{
    for (;;) {
        const int got = avcodec_receive_packet(encoder, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return;
        if (got < 0)
            throw std::runtime_error("encoder failed");
        if (packet->duration <= 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO)
            packet->duration = 1; // one frame; the muxer loses the last one without it
        // The muxer may change the stream's time base when it writes the header, so packets cannot
        // keep the encoder's units.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(out, packet);
        av_packet_unref(packet);
        if (written < 0)
            throw std::runtime_error("packet not written");
    }
}

void sendFifoFrames(AVAudioFifo* fifo, AVCodecContext* encoder, AVFrame* frame, int64_t& nextPts, bool all,
                    const std::function<void(AVFrame*)>& encode)
{
    const int size = encoder->frame_size;
    // With a size of 1024 and 2500 samples waiting, two frames go and 452 samples stay; with `all`
    // those go too.
    while (av_audio_fifo_size(fifo) >= size || (all && av_audio_fifo_size(fifo) > 0)) {
        const int n = std::min(size, av_audio_fifo_size(fifo));
        av_frame_unref(frame);
        frame->nb_samples = n;
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
            throw std::runtime_error("no memory");
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), n) != n)
            throw std::runtime_error("audio buffer short");
        frame->pts = nextPts;
        nextPts += n;
        encode(frame);
    }
}

} // namespace qelt::AVEncoding
