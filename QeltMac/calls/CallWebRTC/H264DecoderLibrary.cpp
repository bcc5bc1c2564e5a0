#include "CallWebRTC/H264DecoderLibrary.h"

#include <QtCore/QLoggingCategory>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

namespace qelt {

namespace {

Q_LOGGING_CATEGORY(lcH264, "ru.soluvan.qelt.call.h264")

#define QELT_SONAME(lib, major) lib ".so." AV_STRINGIFY(major)

struct Libraries {
    // Local: the libraries' symbols stay out of the program's own lookups. The versions are
    // those this program was built against.
    void* codec = dlopen(QELT_SONAME("libavcodec", LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* util = dlopen(QELT_SONAME("libavutil", LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);

    Libraries()
    {
        if (!codec || !util)
            qCWarning(lcH264) << "H.264 decoding is unavailable:" << dlerror();
    }
};

const Libraries& libraries()
{
    static const Libraries loaded;
    return loaded;
}

template <typename Function>
Function resolve(void* library, const char* name)
{
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

} // namespace

bool H264DecoderLibrary::load() { return libraries().codec && libraries().util; }

} // namespace qelt

// The functions the library's decoder calls, each resolved once. Without the libraries
// (load() said false and no decoder was made) they fail as FFmpeg does when out of memory.
#define QELT_FORWARD(library, name)                                                                          \
    static const auto real = qelt::resolve<decltype(&name)>(qelt::libraries().library, #name)

extern "C" {

AVBufferRef* av_buffer_create(uint8_t* data, size_t size, void (*free)(void* opaque, uint8_t* data), void* opaque,
                              int flags)
{
    QELT_FORWARD(util, av_buffer_create);
    return real ? real(data, size, free, opaque, flags) : nullptr;
}

void* av_buffer_get_opaque(const AVBufferRef* buf)
{
    QELT_FORWARD(util, av_buffer_get_opaque);
    return real ? real(buf) : nullptr;
}

AVFrame* av_frame_alloc(void)
{
    QELT_FORWARD(util, av_frame_alloc);
    return real ? real() : nullptr;
}

void av_frame_free(AVFrame** frame)
{
    QELT_FORWARD(util, av_frame_free);
    if (real)
        real(frame);
}

void av_frame_unref(AVFrame* frame)
{
    QELT_FORWARD(util, av_frame_unref);
    if (real)
        real(frame);
}

int av_image_check_size(unsigned int w, unsigned int h, int log_offset, void* log_ctx)
{
    QELT_FORWARD(util, av_image_check_size);
    return real ? real(w, h, log_offset, log_ctx) : AVERROR(ENOMEM);
}

AVPacket* av_packet_alloc(void)
{
    QELT_FORWARD(codec, av_packet_alloc);
    return real ? real() : nullptr;
}

void av_packet_free(AVPacket** pkt)
{
    QELT_FORWARD(codec, av_packet_free);
    if (real)
        real(pkt);
}

void avcodec_align_dimensions(AVCodecContext* s, int* width, int* height)
{
    QELT_FORWARD(codec, avcodec_align_dimensions);
    if (real)
        real(s, width, height);
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec)
{
    QELT_FORWARD(codec, avcodec_alloc_context3);
    return real ? real(codec) : nullptr;
}

const AVCodec* avcodec_find_decoder(enum AVCodecID id)
{
    QELT_FORWARD(codec, avcodec_find_decoder);
    return real ? real(id) : nullptr;
}

void avcodec_free_context(AVCodecContext** avctx)
{
    QELT_FORWARD(codec, avcodec_free_context);
    if (real)
        real(avctx);
}

int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options)
{
    QELT_FORWARD(codec, avcodec_open2);
    return real ? real(avctx, codec, options) : AVERROR(ENOMEM);
}

int avcodec_receive_frame(AVCodecContext* avctx, AVFrame* frame)
{
    QELT_FORWARD(codec, avcodec_receive_frame);
    return real ? real(avctx, frame) : AVERROR(ENOMEM);
}

int avcodec_send_packet(AVCodecContext* avctx, const AVPacket* avpkt)
{
    QELT_FORWARD(codec, avcodec_send_packet);
    return real ? real(avctx, avpkt) : AVERROR(ENOMEM);
}

} // extern "C"
