/*
 * Transcodes a video to an MPEG-4 file with H.264 and AAC, and reads facts and a poster picture
 * from one. transcodeVideo sets up a Job, then reads packets on the calling thread: pictures are
 * decoded, thinned to the output rate, scaled, turned and encoded there, while sound packets go to
 * a serial queue that decodes, resamples and encodes them. The two paths meet in the muxer, behind
 * a mutex, and in audioStop and audioFailure, which carry a sound error back. The probing
 * functions open the file on their own and answer an empty or false value when it cannot be
 * opened.
 */
#include "Media/Codecs/Codecs.h"

#include "Media/Codecs/AVEncoding.h"
#include "Media/Codecs/PrivateAVOutput.h"
#include "Media/MediaProbe.h"
#include "Media/VideoTranscoder.h"
#include "Support/SerialQueue.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qelt {

namespace {

constexpr int audioRate = 44'100;

[[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }

// Degrees the player turns the stored picture, from the stream's display matrix.
double rotationOf(const AVStream* stream)
{
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    return std::isfinite(degrees) ? degrees : 0;
}

// The player's counter-clockwise turn, to the nearest quarter: 0, 90, 180 or 270.
int quarterTurn(double degrees)
{
    // The remainder keeps the sign, so four is added before the second one: -90 gives -1, then 3,
    // hence 270. A full 360 gives 0.
    const long turns = std::lround(degrees / 90.0) % 4;
    return int((turns + 4) % 4) * 90;
}

// Turns one plane counter-clockwise by `ccw` degrees (90, 180 or 270) into `to`, whose
// sides are the turned ones.
void turnPlane(const uint8_t* from, int fromStride, int width, int height, uint8_t* to, int toStride, int ccw)
{
    if (ccw == 180) {
        // Half turn: rows are taken from the bottom and each is read backwards. Strides are kept
        // apart from widths, since libav may pad its lines.
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = from + (height - 1 - y) * fromStride;
            uint8_t* out = to + y * toStride;
            for (int x = 0; x < width; ++x)
                out[x] = row[width - 1 - x];
        }
        return;
    }
    // The turned picture is `height` wide and `width` high.
    for (int y = 0; y < width; ++y) {
        // At 90, output row 0 is the source's rightmost column read downwards; at 270 it is the
        // leftmost column read upwards.
        uint8_t* out = to + y * toStride;
        if (ccw == 90)
            for (int x = 0; x < height; ++x)
                out[x] = from[x * fromStride + (width - 1 - y)];
        else
            for (int x = 0; x < height; ++x)
                out[x] = from[(height - 1 - x) * fromStride + y];
    }
}

// Tells whether width and height trade places, within one degree of an odd quarter: -270 gives 3
// turns and true, 180 gives 2 and false, and 45 rounds to 1 but lies 45 degrees off, so false.
bool quarterTurned(double degrees)
{
    const long turns = std::lround(std::abs(degrees) / 90.0);
    return std::abs(std::abs(degrees) - 90.0 * turns) < 1 && turns % 2 == 1;
}

std::optional<double> frameRate(const AVStream* stream)
{
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return std::nullopt;
    return av_q2d(rate);
}

// Owns one opened file. libav clears the pointer when opening fails, and closing a null one does
// nothing, so the destructor fits each state.
struct Input {
    AVFormatContext* format = nullptr;
    ~Input() { avformat_close_input(&format); }
    void open(const QString& path)
    {
        if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
            fail("video not opened");
        if (avformat_find_stream_info(format, nullptr) < 0)
            fail("video not read");
    }
};

struct Codec {
    AVCodecContext* ctx = nullptr;
    ~Codec() { avcodec_free_context(&ctx); }
};

// Everything one transcoding holds, freed in one place.
struct Job {
    Input in;
    AVFormatContext* out = nullptr;
    std::unique_ptr<PrivateAVOutput> file;
    Codec videoDecoder, videoEncoder, audioDecoder, audioEncoder;
    AVStream* videoIn = nullptr;
    AVStream* audioIn = nullptr;
    AVStream* videoOut = nullptr;
    AVStream* audioOut = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* scaled = nullptr;
    AVFrame* turned = nullptr; // the scaled picture as it is shown, when the source is turned
    int ccw = 0;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    AVPacket* encoded = nullptr;
    // The audio pump's own: it decodes and encodes beside the video.
    AVFrame* audioDecoded = nullptr;
    AVPacket* audioEncoded = nullptr;
    std::mutex muxing;
    std::atomic<bool> audioStop = false;
    std::exception_ptr audioFailure;
    int R = 30;
    // Slot of the last frame encoded; -1 leaves slot 0 free for the first.
    int64_t lastIndex = -1;
    // In samples, as the audio time base is 1/44100. It runs on across calls of sendAudio, so the
    // sound has no gaps or overlaps in time.
    int64_t audioPts = 0;
    // Seconds; 0 when the length is unknown, and then the fraction is left alone.
    double total = 0;

    // The pointers may still be null, so a job that failed halfway through its setup is released
    // too. This body runs before the members are destroyed, so the muxer context is gone before
    // its file is closed.
    ~Job()
    {
        av_packet_free(&audioEncoded);
        av_frame_free(&audioDecoded);
        av_packet_free(&encoded);
        av_packet_free(&packet);
        av_frame_free(&sound);
        av_frame_free(&turned);
        av_frame_free(&scaled);
        av_frame_free(&decoded);
        if (fifo)
            av_audio_fifo_free(fifo);
        swr_free(&resampler);
        sws_freeContext(scaler);
        if (out)
            avformat_free_context(out);
    }

    // Both pumps write into the one muxer.
    void write(AVCodecContext* encoder, AVStream* stream)
    {
        // The interleaving muxer takes one writer at a time; the lock is held until the encoder
        // has no more packets ready.
        std::lock_guard lock(muxing);
        AVEncoding::writePackets(out, encoder, stream, encoder == videoEncoder.ctx ? encoded : audioEncoded);
    }

    // A null frame ends the stream: the encoder then gives out the pictures it had held back.
    void encodeVideo(AVFrame* frame)
    {
        if (avcodec_send_frame(videoEncoder.ctx, frame) < 0)
            fail("video encoder refused a frame");
        write(videoEncoder.ctx, videoOut);
    }

    void takeVideoFrame(std::atomic<double>& fraction)
    {
        const int64_t at = decoded->best_effort_timestamp != AV_NOPTS_VALUE ? decoded->best_effort_timestamp
                                                                             : decoded->pts;
        // A frame without a timestamp counts as second 0, so it is kept only if no frame was taken
        // before it.
        const double seconds = at == AV_NOPTS_VALUE ? 0 : std::max(0.0, at * av_q2d(videoIn->time_base));
        if (total > 0)
            fraction = std::clamp(seconds / total, 0.0, 1.0);
        // At most R frames a second: a frame that falls on a slot already taken goes.
        const int64_t index = std::llround(seconds * R);
        // At 30 a second, 0.040 s gives 1.2 and takes slot 1; 0.048 s gives 1.44, the same slot,
        // and is dropped before any scaling is done. This also keeps the timestamps strictly
        // rising, as the encoder needs.
        if (index <= lastIndex)
            return;
        lastIndex = index;
        // The encoder may still hold the last picture's buffer by reference; without this the
        // scaling would overwrite a frame waiting to be encoded.
        if (av_frame_make_writable(scaled) < 0)
            fail("no memory");
        sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, scaled->data, scaled->linesize);
        AVFrame* shown = scaled;
        if (ccw != 0) {
            if (av_frame_make_writable(turned) < 0)
                fail("no memory");
            for (int p = 0; p < 3; ++p) {
                // In YUV 4:2:0 the two colour planes have half the width and height: 640 by 360
                // for a picture of 1280 by 720.
                const int shift = p == 0 ? 0 : 1;
                turnPlane(scaled->data[p], scaled->linesize[p], scaled->width >> shift, scaled->height >> shift,
                          turned->data[p], turned->linesize[p], ccw);
            }
            shown = turned;
        }
        shown->pts = index;
        encodeVideo(shown);
    }

    void sendAudio(bool all)
    {
        AVEncoding::sendFifoFrames(fifo, audioEncoder.ctx, sound, audioPts, all, [this](AVFrame* frame) {
            if (avcodec_send_frame(audioEncoder.ctx, frame) < 0)
                fail("audio encoder refused a frame");
            write(audioEncoder.ctx, audioOut);
        });
    }

    void takeAudioFrame(const AVFrame* frame)
    {
        // An upper bound that includes samples the resampler still holds. A null frame asks for
        // that tail alone.
        const int room = swr_get_out_samples(resampler, frame ? frame->nb_samples : 0);
        if (room <= 0)
            return;
        uint8_t** buffers = nullptr;
        const int channels = audioEncoder.ctx->ch_layout.nb_channels;
        if (av_samples_alloc_array_and_samples(&buffers, nullptr, channels, room, audioEncoder.ctx->sample_fmt, 0) < 0)
            fail("no memory");
        const auto** input = frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr;
        const int made = swr_convert(resampler, buffers, room, input, frame ? frame->nb_samples : 0);
        // The result is kept until the buffers are freed, so that a failure does not leak them.
        // Zero samples made is no failure: the resampler may be holding them back.
        const bool stored = made <= 0 || av_audio_fifo_write(fifo, reinterpret_cast<void**>(buffers), made) == made;
        av_freep(&buffers[0]);
        av_freep(&buffers);
        if (made < 0 || !stored)
            fail("audio not converted");
        sendAudio(false);
    }

    // EAGAIN means that the decoder wants another packet, and EOF that it has been emptied after a
    // null packet; both end the round without an error.
    void drainVideo(std::atomic<double>& fraction)
    {
        for (;;) {
            const int got = avcodec_receive_frame(videoDecoder.ctx, decoded);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0)
                fail("decoder failed");
            takeVideoFrame(fraction);
            av_frame_unref(decoded);
        }
    }

    void drainAudio()
    {
        for (;;) {
            const int got = avcodec_receive_frame(audioDecoder.ctx, audioDecoded);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0)
                fail("decoder failed");
            takeAudioFrame(audioDecoded);
            av_frame_unref(audioDecoded);
        }
    }

    // On the audio pump: one packet (none: the end of the sound) into the sound track.
    void pumpAudio(AVPacket* given)
    {
        // Packets queued behind a failure or a cancellation are passed over; the submitted closure
        // still frees them.
        if (audioStop)
            return;
        try {
            const int sent = avcodec_send_packet(audioDecoder.ctx, given);
            // Damaged data is skipped and the sound goes on; other errors end the transcoding.
            if (given && sent < 0 && sent != AVERROR_INVALIDDATA)
                fail("decoder refused a packet");
            drainAudio();
            if (!given) {
                // The end passes down the chain in order: decoder, resampler, the short last frame
                // in the FIFO, then the encoder. Flushing a later stage sooner would cut off what
                // the earlier ones still hold.
                takeAudioFrame(nullptr);
                sendAudio(true);
                avcodec_send_frame(audioEncoder.ctx, nullptr);
                write(audioEncoder.ctx, audioOut);
            }
        } catch (...) {
            // The exception is kept for checkAudio, which throws it again on the transcoding
            // thread. The release store publishes it together with the flag.
            audioFailure = std::current_exception();
            audioStop.store(true, std::memory_order_release);
        }
    }
};

void openDecoder(Codec& codec, const AVStream* stream)
{
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    // The context belongs to `codec` from here on, so its destructor frees it when a later step
    // fails.
    codec.ctx = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!codec.ctx || avcodec_parameters_to_context(codec.ctx, stream->codecpar) < 0
        || avcodec_open2(codec.ctx, decoder, nullptr) < 0)
        fail("no decoder");
    codec.ctx->pkt_timebase = stream->time_base;
}

// The first decoded frame's channel count, for a sound whose file gives none: read from an
// opening of its own, so that the job's reading still starts at the beginning.
std::optional<int> firstFrameChannels(const QString& path, int audioIndex)
{
    Input probe;
    Codec decoder;
    try {
        probe.open(path);
        openDecoder(decoder, probe.format->streams[audioIndex]);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::optional<int> count;
    // A sound that gives no frame in its first packets is taken for one without a count.
    for (int sent = 0; packet && frame && !count && sent < 100 && av_read_frame(probe.format, packet) >= 0;) {
        // Packets of other streams are read past and do not count towards the hundred.
        if (packet->stream_index == audioIndex) {
            ++sent;
            if (avcodec_send_packet(decoder.ctx, packet) >= 0 && avcodec_receive_frame(decoder.ctx, frame) >= 0
                && frame->ch_layout.nb_channels > 0)
                count = frame->ch_layout.nb_channels;
            av_frame_unref(frame);
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return count;
}

} // namespace

// Answers true when cancelled and false when the file is complete; failures throw. A file already
// at the output path is replaced, and a cancellation or error while writing removes the new one as
// well.
bool Codecs::transcodeVideo(const QString& input, const QString& output, MediaRules::VideoQuality quality,
                            const std::atomic<bool>& cancelled, std::atomic<double>& fraction)
{
    av_log_set_level(AV_LOG_ERROR);
    Job job;
    job.in.open(input);
    const int videoIndex = av_find_best_stream(job.in.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0)
        throw VideoCodecError(VideoCodecError::Failure::noVideoTrack, "no video stream");
    job.videoIn = job.in.format->streams[videoIndex];
    const int audioIndex = av_find_best_stream(job.in.format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
    job.audioIn = audioIndex >= 0 ? job.in.format->streams[audioIndex] : nullptr;
    openDecoder(job.videoDecoder, job.videoIn);
    const int w = job.videoDecoder.ctx->width, h = job.videoDecoder.ctx->height;
    if (w < 2 || h < 2)
        throw VideoCodecError(VideoCodecError::Failure::cannotRead, "no picture");
    // The container's duration is in microseconds: 12,500,000 is 12.5 s.
    job.total = job.in.format->duration > 0 ? double(job.in.format->duration) / AV_TIME_BASE : 0;

    // The stored picture is scaled, then turned as the player would show it: the file holds
    // upright frames and no turn. The short side is the same either way.
    const auto [storedW, storedH] = MediaRules::videoOutputSize(w, h, shortSide(quality));
    job.ccw = quarterTurn(rotationOf(job.videoIn));
    // A stored size of 1280 by 720 with a quarter turn gives 720 by 1280; a half turn leaves the
    // sides as they are.
    const bool sideways = job.ccw == 90 || job.ccw == 270;
    const qint64 outW = sideways ? storedH : storedW;
    const qint64 outH = sideways ? storedW : storedH;
    const std::optional<double> nominal = frameRate(job.videoIn);
    const double fps = MediaRules::effectiveFPS(nominal && *nominal > 0 ? nominal : std::nullopt);
    job.R = VideoTranscoder::wholeFrameRate(nominal);
    const qint64 bitrate = MediaRules::videoBitrate(outW, outH, fps);

    // Nothing has been written yet, and an older file at the output path is still there.
    if (cancelled)
        return true;
    if (avformat_alloc_output_context2(&job.out, nullptr, "mp4", nullptr) < 0 || !job.out)
        throw VideoCodecError(VideoCodecError::Failure::cannotWrite, "no MPEG-4 muxer");
    // The muxer context frees this string, so it must come from libav's allocator. The faststart
    // step opens the file again by this name to read it back.
    job.out->url = av_strdup(QFile::encodeName(output).constData());

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264)
        throw VideoCodecError(VideoCodecError::Failure::cannotWrite, "no H.264 encoder");
    job.videoEncoder.ctx = avcodec_alloc_context3(h264);
    AVCodecContext* venc = job.videoEncoder.ctx;
    venc->width = int(outW);
    venc->height = int(outH);
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->time_base = AVRational{1, job.R};
    venc->framerate = AVRational{job.R, 1};
    venc->bit_rate = bitrate;
    // A bitrate of 2,000,000 allows peaks of 3,000,000 over a buffer of 4,000,000 bits, two
    // seconds' worth.
    venc->rc_max_rate = bitrate * 3 / 2;
    venc->rc_buffer_size = int(bitrate * 2);
    // At the full rate, at most two seconds lie between key frames, which bounds how far a seek
    // has to decode.
    venc->gop_size = 2 * job.R;
    venc->max_b_frames = 2;
    venc->color_primaries = AVCOL_PRI_BT709;
    venc->color_trc = AVCOL_TRC_BT709;
    venc->colorspace = AVCOL_SPC_BT709;
    venc->sample_aspect_ratio = AVRational{1, 1};
    // Options of libx264. Another H.264 encoder that lacks them keeps its own settings, as a
    // refusal here is ignored.
    av_opt_set(venc->priv_data, "preset", "veryfast", 0);
    av_opt_set(venc->priv_data, "profile", "high", 0);
    job.videoOut = AVEncoding::openStream(job.out, venc, h264);

    // From here on a null audioIn means that the output has no sound; a sound without a usable
    // decoder does not fail the video.
    if (job.audioIn) {
        try {
            openDecoder(job.audioDecoder, job.audioIn);
        } catch (const std::exception&) {
            job.audioIn = nullptr; // the picture goes without its sound
        }
    }
    std::optional<int> channels;
    if (job.audioIn) {
        const int given = job.audioDecoder.ctx->ch_layout.nb_channels;
        channels = VideoTranscoder::sourceChannels(given, given > 0 ? std::nullopt : firstFrameChannels(input, audioIndex));
        // No frame decodes to a count: there is no sound to resample.
        if (!channels)
            job.audioIn = nullptr;
    }
    if (job.audioIn) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            fail("no AAC encoder");
        job.audioEncoder.ctx = avcodec_alloc_context3(aac);
        AVCodecContext* aenc = job.audioEncoder.ctx;
        aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        aenc->sample_rate = audioRate;
        aenc->bit_rate = MediaRules::videoAudioBitrate;
        aenc->time_base = AVRational{1, audioRate};
        av_channel_layout_default(&aenc->ch_layout, VideoTranscoder::outputChannels(channels));
        job.audioOut = AVEncoding::openStream(job.out, aenc, aac);
        AVChannelLayout source = job.audioDecoder.ctx->ch_layout;
        // The resampler needs to know which channel is which, so a layout without an order, or
        // with another count, is replaced by the default one for the count.
        if (source.order == AV_CHANNEL_ORDER_UNSPEC || source.nb_channels != *channels)
            av_channel_layout_default(&source, *channels);
        if (swr_alloc_set_opts2(&job.resampler, &aenc->ch_layout, aenc->sample_fmt, audioRate, &source,
                                job.audioDecoder.ctx->sample_fmt, job.audioDecoder.ctx->sample_rate, 0, nullptr)
                < 0
            || swr_init(job.resampler) < 0)
            fail("no resampler");
        // The frame size is known only once the encoder is open. Room for four frames is just a
        // start: writing grows the FIFO.
        job.fifo = av_audio_fifo_alloc(aenc->sample_fmt, aenc->ch_layout.nb_channels, aenc->frame_size * 4);
        job.sound = av_frame_alloc();
        if (!job.fifo || !job.sound)
            fail("no memory");
    }

    // The target is the stored orientation, since the turn comes after the scaling.
    job.scaler = sws_getContext(w, h, job.videoDecoder.ctx->pix_fmt, int(storedW), int(storedH), AV_PIX_FMT_YUV420P,
                                SWS_BICUBIC, nullptr, nullptr, nullptr);
    job.decoded = av_frame_alloc();
    job.scaled = av_frame_alloc();
    job.packet = av_packet_alloc();
    job.encoded = av_packet_alloc();
    job.audioDecoded = av_frame_alloc();
    job.audioEncoded = av_packet_alloc();
    if (!job.scaler || !job.decoded || !job.scaled || !job.packet || !job.encoded || !job.audioDecoded
        || !job.audioEncoded)
        fail("no memory");
    job.scaled->format = AV_PIX_FMT_YUV420P;
    job.scaled->width = int(storedW);
    job.scaled->height = int(storedH);
    if (av_frame_get_buffer(job.scaled, 0) < 0)
        fail("no memory");
    if (job.ccw != 0) {
        job.turned = av_frame_alloc();
        if (!job.turned)
            fail("no memory");
        job.turned->format = AV_PIX_FMT_YUV420P;
        job.turned->width = int(outW);
        job.turned->height = int(outH);
        if (av_frame_get_buffer(job.turned, 0) < 0)
            fail("no memory");
    }

    if (cancelled)
        return true;
    // PrivateAVOutput creates its file exclusively and would fail on one that exists.
    QFile::remove(output);
    job.file = std::make_unique<PrivateAVOutput>(output);
    // The sound is decoded and encoded on a pump of its own while this thread does the
    // picture; made after the job, it is gone before the job is.
    std::unique_ptr<SerialQueue> audioPump;
    if (job.audioIn)
        audioPump = std::make_unique<SerialQueue>(QStringLiteral("qelt.video.transcode"), SerialQueue::Priority::utility);
    // With the stop set, waiting packets are only freed, not decoded. This must come before the
    // file is removed or `job` is unwound, as the closures refer to `job`.
    const auto stopAudio = [&] {
        job.audioStop = true;
        if (audioPump)
            audioPump->drain();
    };
    // The pump writes its failure before it sets the stop, and writes nothing after:
    // read after the stop, the failure is whole.
    const auto checkAudio = [&] {
        if (job.audioStop.load(std::memory_order_acquire) && job.audioFailure)
            std::rethrow_exception(job.audioFailure);
    };
    bool written = false;
    try {
        job.file->attach(job.out);
        AVDictionary* options = nullptr;
        // Moves the index to the front when the trailer is written, so that playback can start
        // before the whole file has arrived.
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int header = avformat_write_header(job.out, &options);
        av_dict_free(&options);
        if (header < 0)
            fail("video header not written");
        while (!cancelled) {
            // Ends the loop soon after a sound failure instead of finishing the picture first.
            checkAudio();
            const int read = av_read_frame(job.in.format, job.packet);
            if (read == AVERROR_EOF)
                break;
            if (read < 0)
                fail("video not read");
            if (job.packet->stream_index == videoIndex) {
                const int sent = avcodec_send_packet(job.videoDecoder.ctx, job.packet);
                av_packet_unref(job.packet);
                if (sent < 0 && sent != AVERROR_INVALIDDATA)
                    fail("decoder refused a packet");
                job.drainVideo(fraction);
            } else if (audioPump && job.packet->stream_index == job.audioIn->index) {
                // The pump works while this loop reads on into job.packet, so the data moves to a
                // packet of its own, which the closure frees.
                AVPacket* handed = av_packet_alloc();
                if (!handed)
                    fail("no memory");
                av_packet_move_ref(handed, job.packet);
                audioPump->submit([&job, handed]() mutable {
                    job.pumpAudio(handed);
                    av_packet_free(&handed);
                });
            } else {
                av_packet_unref(job.packet);
            }
        }
        if (!cancelled) {
            // The null packet brings out the frames the decoder held back; only after those are
            // encoded may the encoder be ended in its turn.
            avcodec_send_packet(job.videoDecoder.ctx, nullptr);
            job.drainVideo(fraction);
            job.encodeVideo(nullptr);
            if (audioPump) {
                // The trailer needs both tracks complete, so the pump is drained first. Its
                // failure is checked once more, as the last packets may have caused it.
                audioPump->submit([&job] { job.pumpAudio(nullptr); });
                audioPump->drain();
                checkAudio();
            }
            if (av_write_trailer(job.out) < 0 || !job.file->flush())
                fail("video not finished");
            written = true;
        }
        stopAudio();
    } catch (...) {
        stopAudio();
        QFile::remove(output);
        throw;
    }
    if (!written) {
        QFile::remove(output);
        return true;
    }
    return false;
}

std::optional<MediaRules::VideoInfo> Codecs::probeVideo(const QString& path)
{
    av_log_set_level(AV_LOG_ERROR);
    Input in;
    try {
        in.open(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const int index = av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    const AVStream* stream = in.format->streams[index];
    MediaRules::VideoInfo info;
    info.sizeBytes = MediaProbe::fileSize(path);
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    // The size as shown: 1920 by 1080 stored with a quarter turn is reported as 1080 by 1920.
    if (quarterTurned(rotationOf(stream)))
        std::swap(info.width, info.height);
    info.fps = frameRate(stream);
    // Microseconds to milliseconds: 12,345,678 becomes 12,346. Without a length the field keeps
    // its default.
    if (in.format->duration > 0)
        info.durationMs = std::llround(double(in.format->duration) / 1000.0);
    info.isH264 = stream->codecpar->codec_id == AV_CODEC_ID_H264;
    const QString ext = QFileInfo(path).suffix().toLower();
    // Judged by the file name's suffix alone, not by the container libav found.
    info.isMP4 = ext == u"mp4" || ext == u"m4v";
    return info;
}

bool Codecs::isPlayableVideo(const QString& path)
{
    av_log_set_level(AV_LOG_ERROR);
    Input in;
    try {
        in.open(path);
    } catch (const std::exception&) {
        return false;
    }
    if (in.format->duration <= 0) // also AV_NOPTS_VALUE: no length known
        return false;
    for (unsigned i = 0; i < in.format->nb_streams; ++i) {
        const AVStream* stream = in.format->streams[i];
        // An audio file's cover is a "video" stream of one picture: it is no video.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            && stream->codecpar->width > 0 && stream->codecpar->height > 0
            && avcodec_find_decoder(stream->codecpar->codec_id))
            return true;
    }
    return false;
}

QImage Codecs::posterFrame(const QString& path, int side)
{
    av_log_set_level(AV_LOG_ERROR);
    Input in;
    try {
        in.open(path);
    } catch (const std::exception&) {
        return {};
    }
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec || side < 1)
        return {};
    const AVStream* stream = in.format->streams[index];
    Codec decoder;
    decoder.ctx = avcodec_alloc_context3(codec);
    if (!decoder.ctx || avcodec_parameters_to_context(decoder.ctx, stream->codecpar) < 0
        || avcodec_open2(decoder.ctx, codec, nullptr) < 0)
        return {};
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    bool got = false;
    // A bounded number of packets: a stream that never yields a picture gives none.
    for (int read = 0; !got && read < 600 && av_read_frame(in.format, packet.get()) >= 0; ++read) {
        // The first picture is enough. The budget of 600 counts packets of other streams too.
        if (packet->stream_index == index && avcodec_send_packet(decoder.ctx, packet.get()) >= 0)
            got = avcodec_receive_frame(decoder.ctx, frame.get()) >= 0;
        av_packet_unref(packet.get());
    }
    if (!got) {
        // A decoder that delays its output may give its first picture only when a null packet
        // tells it that the input has ended, as can happen in a very short video.
        avcodec_send_packet(decoder.ctx, nullptr);
        got = avcodec_receive_frame(decoder.ctx, frame.get()) >= 0;
    }
    if (!got || frame->width < 1 || frame->height < 1)
        return {};
    // Only ever shrinks: 1920 by 1080 with a side of 320 gives 320 by 180. The lower bound of 1
    // keeps a very flat picture from rounding to no height.
    const double scale = std::min(1.0, double(side) / double(std::max(frame->width, frame->height)));
    const int w = std::max(1, int(std::lround(frame->width * scale)));
    const int h = std::max(1, int(std::lround(frame->height * scale)));
    SwsContext* scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                                        AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return {};
    // Both RGB32 formats are 32-bit words in the machine's own byte order, so libav can write
    // straight into the image, given its stride.
    QImage picture(w, h, QImage::Format_RGB32);
    uint8_t* planes[1] = {picture.bits()};
    const int strides[1] = {int(picture.bytesPerLine())};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    // The display matrix turns counter-clockwise; QTransform's positive angles turn
    // clockwise on the screen's downward y.
    const double degrees = rotationOf(stream);
    // Turns of up to half a degree are taken as none. A quarter turn swaps the sides, so the
    // picture still fits within `side`.
    if (std::abs(degrees) > 0.5)
        picture = picture.transformed(QTransform().rotate(-degrees));
    return picture;
}

} // namespace qelt
