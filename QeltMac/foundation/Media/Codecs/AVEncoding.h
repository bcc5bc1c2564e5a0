#pragma once
// The encoding steps the voice encoder and the video transcoder share: opening an
// encoder with its output stream, moving encoded packets into the muxer, and feeding an
// audio encoder whole frames from a sample FIFO. Each throws std::runtime_error.

struct AVAudioFifo;
struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

#include <cstdint>
#include <functional>

namespace qelt::AVEncoding {

// Opens the configured encoder and adds its stream to the muxer.
AVStream* openStream(AVFormatContext* out, AVCodecContext* encoder, const AVCodec* codec);
// Everything the encoder has ready goes into the muxer, in the stream's time base.
void writePackets(AVFormatContext* out, AVCodecContext* encoder, AVStream* stream, AVPacket* packet);
// Hands whole encoder frames from the FIFO to `encode`, with running timestamps; with
// `all`, also the short last one.
void sendFifoFrames(AVAudioFifo* fifo, AVCodecContext* encoder, AVFrame* frame, int64_t& nextPts, bool all,
                    const std::function<void(AVFrame*)>& encode);

} // namespace qelt::AVEncoding
