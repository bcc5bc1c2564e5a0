#include "CallWebRTC/ScreenCastStream.h"

#include "modules/desktop_capture/desktop_frame.h"
#include "modules/desktop_capture/linux/wayland/shared_screencast_stream.h"
#include "modules/desktop_capture/shared_desktop_frame.h"

#include <libyuv/convert_argb.h>

// PipeWire comes through the WebRTC library's loader (its calls resolve to the library's
// stubs, filled once PipeWire is loaded), so only its headers are needed here.
#include <pipewire/pipewire.h>
#include <spa/buffer/buffer.h>
#include <spa/param/buffers.h>
#include <spa/param/format-utils.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace qelt {

struct ScreenCastStream::Private {
    int remote = -1;
    uint32_t node = 0;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook streamListener{};

    // On PipeWire's thread only.
    int width = 0;
    int height = 0;
    bool swapRedBlue = false;
    bool connected = false;

    std::atomic<bool> ended{false};
    std::mutex mutex;
    std::unique_ptr<webrtc::SharedDesktopFrame> latest;

    static void onCoreError(void* data, uint32_t id, int, int, const char*)
    {
        // An error of the connection itself: the remote went away.
        if (id == PW_ID_CORE)
            static_cast<Private*>(data)->ended = true;
    }

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
    {
        auto* self = static_cast<Private*>(data);
        if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && self->connected))
            self->ended = true;
        else if (state != PW_STREAM_STATE_UNCONNECTED)
            self->connected = true;
    }

    static void onParamChanged(void* data, uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<Private*>(data);
        if (!param || id != SPA_PARAM_Format)
            return;
        uint32_t mediaType = 0, mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video
            || mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
            return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0)
            return;
        self->width = int(info.size.width);
        self->height = int(info.size.height);
        self->swapRedBlue = info.format == SPA_VIDEO_FORMAT_RGBx || info.format == SPA_VIDEO_FORMAT_RGBA;
        // Memory we can read: no DMA buffers, which would need a GPU context.
        uint8_t buffer[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        pw_stream_update_params(self->stream, params, 1);
    }

    static void onProcess(void* data)
    {
        auto* self = static_cast<Private*>(data);
        // Only the newest buffer counts; older ones go straight back.
        pw_buffer* newest = nullptr;
        while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream)) {
            if (newest)
                pw_stream_queue_buffer(self->stream, newest);
            newest = next;
        }
        if (!newest)
            return;
        self->take(*newest->buffer);
        pw_stream_queue_buffer(self->stream, newest);
    }

    // Copies one buffer into a frame, trusting none of its numbers beyond its memory.
    void take(const spa_buffer& buffer)
    {
        if (buffer.n_datas < 1 || !buffer.datas[0].data || !buffer.datas[0].chunk)
            return;
        const spa_data& plane = buffer.datas[0];
        const spa_chunk& chunk = *plane.chunk;
        if ((chunk.flags & SPA_CHUNK_FLAG_CORRUPTED) || chunk.size == 0 || width < 2 || height < 2)
            return;
        const int64_t row = int64_t(width) * 4;
        const int64_t stride = chunk.stride > 0 ? chunk.stride : row;
        if (stride < row || int64_t(chunk.offset) + stride * (height - 1) + row > int64_t(plane.maxsize))
            return;
        const auto* source = static_cast<const uint8_t*>(plane.data) + chunk.offset;
        auto frame = std::make_unique<webrtc::BasicDesktopFrame>(webrtc::DesktopSize(width, height));
        if (swapRedBlue) {
            libyuv::ABGRToARGB(source, int(stride), frame->data(), frame->stride(), width, height);
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(frame->data() + int64_t(y) * frame->stride(), source + y * stride, size_t(row));
        }
        auto shared = webrtc::SharedDesktopFrame::Wrap(std::move(frame));
        std::lock_guard lock(mutex);
        latest = std::move(shared);
    }
};

bool ScreenCastStream::available()
{
    static const bool loaded = [] {
        if (!webrtc::InitPipewireStubs())
            return false;
        pw_init(nullptr, nullptr);
        return true;
    }();
    return loaded;
}

ScreenCastStream::ScreenCastStream(int remote, uint32_t node, std::function<bool()> sessionOpen)
    : m_private(std::make_unique<Private>()), m_sessionOpen(std::move(sessionOpen))
{
    m_private->remote = remote;
    m_private->node = node;
}

ScreenCastStream::~ScreenCastStream()
{
    Private& p = *m_private;
    if (p.loop)
        pw_thread_loop_stop(p.loop);
    if (p.stream) {
        pw_stream_disconnect(p.stream);
        pw_stream_destroy(p.stream);
    }
    if (p.core)
        pw_core_disconnect(p.core);
    if (p.context)
        pw_context_destroy(p.context);
    if (p.loop)
        pw_thread_loop_destroy(p.loop);
    if (p.remote >= 0)
        ::close(p.remote);
}

bool ScreenCastStream::GetSourceList(SourceList* sources)
{
    // The portal granted exactly one stream.
    sources->clear();
    Source source;
    source.id = SourceId(m_private->node);
    sources->push_back(source);
    return true;
}

bool ScreenCastStream::SelectSource(SourceId id)
{
    return id == SourceId(m_private->node);
}

void ScreenCastStream::Start(Callback* callback)
{
    m_callback = callback;
    Private& p = *m_private;
    if (!available() || p.remote < 0) {
        p.ended = true;
        return;
    }
    static const pw_core_events coreEvents = [] {
        pw_core_events events{};
        events.version = PW_VERSION_CORE_EVENTS;
        events.error = &Private::onCoreError;
        return events;
    }();
    static const pw_stream_events streamEvents = [] {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = &Private::onStateChanged;
        events.param_changed = &Private::onParamChanged;
        events.process = &Private::onProcess;
        return events;
    }();
    p.loop = pw_thread_loop_new("qelt-screencast", nullptr);
    if (!p.loop) {
        p.ended = true;
        return;
    }
    p.context = pw_context_new(pw_thread_loop_get_loop(p.loop), nullptr, 0);
    if (!p.context || pw_thread_loop_start(p.loop) < 0) {
        p.ended = true;
        return;
    }
    pw_thread_loop_lock(p.loop);
    // The core owns the descriptor from here on, also when it fails.
    p.core = pw_context_connect_fd(p.context, std::exchange(p.remote, -1), nullptr, 0);
    if (p.core) {
        pw_core_add_listener(p.core, &p.coreListener, &coreEvents, &p);
        // A stream whose source went is not moved to another one.
        p.stream = pw_stream_new(p.core, "qelt-screen",
                                 pw_properties_new_string("media.type=Video media.category=Capture media.role=Screen "
                                                          "node.dont-reconnect=true"));
    }
    if (p.stream) {
        pw_stream_add_listener(p.stream, &p.streamListener, &streamEvents, &p);
        uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_rectangle size{1280, 720}, smallest{1, 1}, largest{8192, 8192};
        spa_fraction rate{15, 1}, slowest{0, 1}, fastest{60, 1};
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
        if (pw_stream_connect(p.stream, PW_DIRECTION_INPUT, p.node,
                              pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1)
            < 0)
            p.ended = true;
    } else {
        p.ended = true;
    }
    pw_thread_loop_unlock(p.loop);
}

void ScreenCastStream::CaptureFrame()
{
    if (!m_callback)
        return;
    Private& p = *m_private;
    if (p.ended || (m_sessionOpen && !m_sessionOpen())) {
        m_callback->OnCaptureResult(Result::ERROR_PERMANENT, nullptr);
        return;
    }
    std::unique_ptr<webrtc::DesktopFrame> frame;
    {
        std::lock_guard lock(p.mutex);
        // The newest frame again while nothing changes on screen: the share stays alive.
        if (p.latest)
            frame = p.latest->Share();
    }
    if (frame)
        m_callback->OnCaptureResult(Result::SUCCESS, std::move(frame));
    else
        m_callback->OnCaptureResult(Result::ERROR_TEMPORARY, nullptr);
}

} // namespace qelt
