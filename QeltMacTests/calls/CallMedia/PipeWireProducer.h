/*
 * Publishes a PipeWire video source with its own loop thread and fills its frames with a constant
 * byte. start() offers one fixed format and returns; the rest happens in callbacks on the loop
 * thread, where the state change supplies the node id, the agreed format is answered with buffer
 * needs, and each process call fills and queues a frame. The node id and the frame count are
 * atomics because the caller reads them from another thread. stop() takes everything down in the
 * reverse order and also runs from the destructor.
 */
#pragma once
// A video source on the private PipeWire of scripts/screencast-test.sh, standing in for
// a compositor's screen cast: BGRx frames of one grey level, until it stops.

#include <pipewire/pipewire.h>
#include <spa/param/buffers.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qelt::test {

class PipeWireProducer {
public:
    PipeWireProducer(int width, int height, uint8_t level) : m_width(width), m_height(height), m_level(level) {}
    ~PipeWireProducer() { stop(); }

    // True means the connect request was accepted, not that frames flow: node() stays
    // SPA_ID_INVALID until the stream is paused or streaming. After a failure the objects made so
    // far are left for stop() to free.
    bool start()
    {
        // Static because the listener keeps a pointer to this table, so it has to outlive the
        // stream.
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &PipeWireProducer::onState;
            e.param_changed = &PipeWireProducer::onParam;
            e.process = &PipeWireProducer::onProcess;
            return e;
        }();
        m_loop = pw_thread_loop_new("qelt-test-source", nullptr);
        m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
        if (!m_context || pw_thread_loop_start(m_loop) < 0)
            return false;
        // The loop's thread is running from here on, so the calls on the core and the stream need
        // its lock.
        pw_thread_loop_lock(m_loop);
        m_core = pw_context_connect(m_context, nullptr, 0);
        if (m_core)
            m_stream = pw_stream_new(m_core, "qelt-test-screen",
                                     pw_properties_new_string("media.class=Video/Source media.type=Video "
                                                              "media.category=Source media.role=Screen"));
        bool connected = false;
        if (m_stream) {
            // Added before connecting, so that no state or format change is missed. The object
            // passes itself as the callbacks' data and must stay at its address while the stream
            // lives.
            pw_stream_add_listener(m_stream, &m_listener, &events, this);
            uint8_t buffer[512];
            spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
            spa_rectangle size{uint32_t(m_width), uint32_t(m_height)};
            spa_fraction rate{15, 1};
            // One format with fixed values at 15 frames a second: a reader has to accept exactly
            // this size and pixel layout.
            const spa_pod* params[1];
            params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
                SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size,
                SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
            // Mapped buffers give onProcess a pointer it can write to. No automatic link is asked
            // for, so a reader connects by the id from node().
            connected = pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                          pw_stream_flags(PW_STREAM_FLAG_MAP_BUFFERS), params, 1)
                        >= 0;
        }
        pw_thread_loop_unlock(m_loop);
        return connected;
    }

    // The node a reader connects to, once PipeWire has given one.
    uint32_t node() const { return m_node.load(); }
    // Counts frames that were filled, not buffers that were queued.
    int framesSent() const { return m_frames.load(); }

    // The source goes away, as a cast does when the compositor ends it.
    void stop()
    {
        // Makes a second call harmless, such as the destructor's after an explicit stop.
        if (!m_loop)
            return;
        pw_thread_loop_lock(m_loop);
        if (m_stream) {
            // The stream goes before the core it was made on, both under the lock, so no callback
            // runs meanwhile.
            pw_stream_disconnect(m_stream);
            pw_stream_destroy(m_stream);
            m_stream = nullptr;
        }
        if (m_core)
            pw_core_disconnect(m_core);
        m_core = nullptr;
        // The lock has to be released before the loop is stopped, because stopping waits for a
        // thread that may need the lock to finish. The context is destroyed after that thread has
        // ended but before the loop it uses.
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
        if (m_context)
            pw_context_destroy(m_context);
        pw_thread_loop_destroy(m_loop);
        m_context = nullptr;
        m_loop = nullptr;
    }

    // A new connection to the private PipeWire, as the portal's remote is; -1 without one.
    static int connectRemote()
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime)
            return -1;
        const std::string path = std::string(runtime) + "/pipewire-0";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Equality is refused too, because the copy below includes the terminating zero: with a
        // 108-byte sun_path the longest path is 107 characters.
        if (path.size() >= sizeof address.sun_path)
            return -1;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        // The caller owns the descriptor and has to close it or hand it on.
        return fd;
    }

private:
    static void onState(void* data, pw_stream_state, pw_stream_state state, const char*)
    {
        auto* self = static_cast<PipeWireProducer*>(data);
        // The node id is valid once the stream has reached one of these states. Later states do
        // not clear it, so node() still returns the last id after stop().
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
            self->m_node = pw_stream_get_node_id(self->m_stream);
    }
    static void onParam(void* data, uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<PipeWireProducer*>(data);
        // A null param means the format was withdrawn, and other ids need no answer here.
        if (!param || id != SPA_PARAM_Format)
            return;
        uint8_t buffer[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        // Four bytes a pixel and no padding: 640 x 480 gives a stride of 2560 and a buffer of
        // 1228800 bytes.
        const int stride = self->m_width * 4;
        const spa_pod* params[1];
        // Asks for four buffers but accepts two to eight, each a single block in memfd shared
        // memory.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(stride * self->m_height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
        pw_stream_update_params(self->m_stream, params, 1);
    }
    static void onProcess(void* data)
    {
        auto* self = static_cast<PipeWireProducer*>(data);
        // Null when the reader still holds every buffer; this frame is then skipped.
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->m_stream);
        if (!buffer)
            return;
        spa_data& plane = buffer->buffer->datas[0];
        const uint32_t size = uint32_t(self->m_width * 4 * self->m_height);
        if (plane.data && plane.maxsize >= size) {
            // Every byte of a pixel gets the same level, so the picture is grey whatever the order
            // of the colour channels.
            std::memset(plane.data, self->m_level, size);
            // The chunk tells the reader which part of the buffer is valid and how long its rows
            // are.
            plane.chunk->offset = 0;
            plane.chunk->size = size;
            plane.chunk->stride = self->m_width * 4;
            plane.chunk->flags = 0;
            ++self->m_frames;
        }
        // Queued even when it was not filled, because a dequeued buffer that is not given back is
        // lost to the stream.
        pw_stream_queue_buffer(self->m_stream, buffer);
    }

    const int m_width;
    const int m_height;
    const uint8_t m_level;
    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_stream* m_stream = nullptr;
    spa_hook m_listener{};
    std::atomic<uint32_t> m_node{SPA_ID_INVALID};
    std::atomic<int> m_frames{0};
};

} // namespace qelt::test
