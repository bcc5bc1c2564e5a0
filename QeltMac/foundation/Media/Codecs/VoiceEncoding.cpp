/*
 * Encodes 16-bit mono samples of a given rate into an AAC track in an M4A file. Each chunk is
 * resampled to the encoder's rate and format and queued in a FIFO, because the encoder wants
 * frames of a fixed size while chunks come in any length. The constructor builds the whole chain
 * and writes the file header, write may then be called repeatedly, and finish empties each stage
 * and completes the file. Errors are thrown as std::runtime_error.
 */
#include "Media/Codecs/Codecs.h"

#include "Media/Codecs/AVEncoding.h"
#include "Media/VoiceEncoder.h"
#include "Media/Codecs/PrivateAVOutput.h"

#include <QtCore/QFile>

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace qelt {

namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }

constexpr int sampleRate = VoiceEncoder::sampleRate;
constexpr int bitRate = VoiceEncoder::bitRate;

// Holds the raw FFmpeg objects apart from the encoder class: when that class's constructor throws
// halfway, this member is already complete, so its destructor still runs and frees what was made.
struct Impl {
    std::unique_ptr<PrivateAVOutput> file;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int inputRate = 0;
    int64_t nextPts = 0;
    // Counts samples as they came in, at the input rate, not those sent to the encoder.
    int64_t taken = 0;
    bool headerWritten = false;
    bool finished = false;

    ~Impl()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        if (fifo)
            av_audio_fifo_free(fifo);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        // The stream belongs to the format context and goes with it. The file member is destroyed
        // only after this body, so it is still there while the context is freed.
        if (format)
            avformat_free_context(format);
    }

    // A null frame marks the end of input and makes the encoder give up what it still holds.
    void encode(AVFrame* input)
    {
        if (avcodec_send_frame(codec, input) < 0)
            fail("voice encoder refused a frame");
        AVEncoding::writePackets(format, codec, stream, packet);
    }

    // Sends whole encoder frames from the FIFO; with `all`, also the short last one.
    void sendFrames(bool all)
    {
        AVEncoding::sendFifoFrames(fifo, codec, frame, nextPts, all, [this](AVFrame* f) { encode(f); });
    }

    // Resamples one chunk into the FIFO; null input with a count of 0 fetches the resampler's
    // remaining samples. The temporary buffer is freed before either later failure is thrown.
    void convert(const uint8_t* input, int count)
    {
        const int room = swr_get_out_samples(resampler, count);
        if (room < 0)
            fail("voice resampler failed");
        uint8_t* out = nullptr;
        if (room > 0 && av_samples_alloc(&out, nullptr, 1, room, codec->sample_fmt, 0) < 0)
            fail("voice buffer not allocated");
        const int made = room > 0 ? swr_convert(resampler, &out, room, input ? &input : nullptr, count) : 0;
        // The sound is mono, so the address of the single plane pointer serves as the whole array
        // of planes.
        if (made > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(&out), made) != made) {
            av_freep(&out);
            fail("voice buffer full");
        }
        av_freep(&out);
        if (made < 0)
            fail("voice resampler failed");
    }
};

// AAC in M4A through FFmpeg.
class AACVoiceEncoding final : public VoiceEncoding {
public:
    AACVoiceEncoding(const QString& path, int inputRate)
        : d(std::make_unique<Impl>())
    {
        if (inputRate <= 0)
            fail("no sample rate");
        d->inputRate = inputRate;
        // The library's notes go to stderr otherwise; a failure is reported by what we throw.
        av_log_set_level(AV_LOG_ERROR);
        d->file = std::make_unique<PrivateAVOutput>(path);

        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        // FFmpeg's name for its M4A muxer is "ipod".
        const AVOutputFormat* m4a = av_guess_format("ipod", nullptr, nullptr);
        if (!aac || !m4a)
            fail("no AAC encoder or M4A muxer");
        if (avformat_alloc_output_context2(&d->format, m4a, nullptr, nullptr) < 0 || !d->format)
            fail("no M4A muxer");
        d->file->attach(d->format);
        // The format context frees its url itself, so the string must come from FFmpeg's
        // allocator.
        d->format->url = av_strdup(QFile::encodeName(path).constData());

        d->codec = avcodec_alloc_context3(aac);
        if (!d->codec)
            fail("no memory");
        d->codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        d->codec->sample_rate = sampleRate;
        d->codec->bit_rate = bitRate;
        // One tick is one sample, so timestamps are plain sample counts.
        d->codec->time_base = AVRational{1, sampleRate};
        av_channel_layout_default(&d->codec->ch_layout, 1);
        d->stream = AVEncoding::openStream(d->format, d->codec, aac);

        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (swr_alloc_set_opts2(&d->resampler, &d->codec->ch_layout, d->codec->sample_fmt, sampleRate, &mono,
                                AV_SAMPLE_FMT_S16, inputRate, 0, nullptr)
                < 0
            || swr_init(d->resampler) < 0)
            fail("no resampler");
        // The encoder sets frame_size when it is opened, so the FIFO cannot be made earlier. With
        // AAC's usual 1024 samples a frame it starts at 4096, and it grows when a write needs
        // more.
        d->fifo = av_audio_fifo_alloc(d->codec->sample_fmt, 1, d->codec->frame_size * 4);
        d->frame = av_frame_alloc();
        d->packet = av_packet_alloc();
        if (!d->fifo || !d->frame || !d->packet)
            fail("no memory");
        if (avformat_write_header(d->format, nullptr) < 0)
            fail("voice file header not written");
        d->headerWritten = true;
    }

    void write(const std::int16_t* samples, std::size_t count) override
    {
        if (d->finished)
            fail("voice file already finished");
        // In slices, so that one large chunk never needs one large buffer.
        constexpr std::size_t slice = 8192;
        // A chunk of 20000 samples goes through as 8192, 8192 and 3616. Full frames leave the FIFO
        // after each slice, so it stays short.
        for (std::size_t at = 0; at < count; at += slice) {
            const int n = int(std::min(slice, count - at));
            d->convert(reinterpret_cast<const uint8_t*>(samples + at), n);
            d->taken += n;
            d->sendFrames(false);
        }
    }

    void finish() override
    {
        if (d->finished)
            return;
        // Set before the work, so a later finish returns at once and a later write throws, even if
        // this call fails midway.
        d->finished = true;
        // The order follows the sound: the resampler's tail enters the FIFO, the FIFO gives its
        // short last frame, the encoder is emptied, and only then can the trailer describe all the
        // packets.
        d->convert(nullptr, 0);
        d->sendFrames(true);
        d->encode(nullptr);
        if (av_write_trailer(d->format) < 0)
            fail("voice file not finished");
        if (!d->file->flush())
            fail("voice file not written");
    }

    std::int64_t samplesWritten() const override { return d->taken; }

private:
    std::unique_ptr<Impl> d;
};

} // namespace

std::unique_ptr<VoiceEncoding> Codecs::newVoiceEncoder(const QString& path, int inputRate)
{
    return std::make_unique<AACVoiceEncoding>(path, inputRate);
}

} // namespace qelt
