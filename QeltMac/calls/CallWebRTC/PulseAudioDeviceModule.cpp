#include "CallWebRTC/PulseAudioDeviceModule.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/simple.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace qelt {

namespace {

constexpr size_t frameBytes = PulseAudioDeviceModule::frameSamples * sizeof(int16_t);

pa_sample_spec sampleSpec()
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = PulseAudioDeviceModule::sampleRate;
    spec.channels = 1;
    return spec;
}

// Opens one stream on the device (nullptr: the default); none when the server refuses.
pa_simple* openStream(pa_stream_direction_t direction, const std::string& device)
{
    const pa_sample_spec spec = sampleSpec();
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    if (direction == PA_STREAM_RECORD) {
        attr.fragsize = frameBytes;
        attr.tlength = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
    } else {
        // 40 ms ahead: small enough for a call, large enough not to starve.
        attr.tlength = frameBytes * 4;
        attr.minreq = frameBytes;
        attr.fragsize = static_cast<uint32_t>(-1);
    }
    int error = 0;
    return pa_simple_new(nullptr, "VAMO", direction, device.empty() ? nullptr : device.c_str(),
                         direction == PA_STREAM_RECORD ? "Звонок: микрофон" : "Звонок", &spec, nullptr, &attr,
                         &error);
}

void copyName(const std::string& text, char* out, size_t size)
{
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

PulseAudioDeviceModule::PulseAudioDeviceModule() = default;

PulseAudioDeviceModule::~PulseAudioDeviceModule()
{
    Terminate();
}

std::vector<PulseAudioDevice> PulseAudioDeviceModule::inputs() const
{
    std::lock_guard lock(m_mutex);
    return m_inputs;
}

std::vector<PulseAudioDevice> PulseAudioDeviceModule::outputs() const
{
    std::lock_guard lock(m_mutex);
    return m_outputs;
}

std::string PulseAudioDeviceModule::defaultInput() const
{
    std::lock_guard lock(m_mutex);
    return m_defaultInput;
}

std::string PulseAudioDeviceModule::defaultOutput() const
{
    std::lock_guard lock(m_mutex);
    return m_defaultOutput;
}

bool PulseAudioDeviceModule::connected() const
{
    std::lock_guard lock(m_mutex);
    return m_connected;
}

void PulseAudioDeviceModule::setInputName(const std::string& name)
{
    {
        std::lock_guard lock(m_mutex);
        m_inputName = name;
    }
    ++m_generation;
}

void PulseAudioDeviceModule::setOutputName(const std::string& name)
{
    {
        std::lock_guard lock(m_mutex);
        m_outputName = name;
    }
    ++m_generation;
}

std::string PulseAudioDeviceModule::inputName() const
{
    std::lock_guard lock(m_mutex);
    return m_inputName;
}

std::string PulseAudioDeviceModule::outputName() const
{
    std::lock_guard lock(m_mutex);
    return m_outputName;
}

void PulseAudioDeviceModule::setDevicesChanged(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_devicesChanged = std::move(handler);
}

std::string PulseAudioDeviceModule::effectiveName(Direction direction) const
{
    std::lock_guard lock(m_mutex);
    const std::string& chosen = direction == Direction::capture ? m_inputName : m_outputName;
    const auto& list = direction == Direction::capture ? m_inputs : m_outputs;
    // A chosen device that is gone falls back to the default and comes back with it.
    if (chosen.empty() || std::none_of(list.begin(), list.end(), [&](const auto& d) { return d.name == chosen; }))
        return {};
    return chosen;
}

int32_t PulseAudioDeviceModule::ActiveAudioLayer(AudioLayer* audioLayer) const
{
    *audioLayer = kLinuxPulseAudio;
    return 0;
}

int32_t PulseAudioDeviceModule::RegisterAudioCallback(webrtc::AudioTransport* transport)
{
    m_transport.store(transport, std::memory_order_release);
    return 0;
}

void PulseAudioDeviceModule::contextState(pa_context*, void* self)
{
    auto* module = static_cast<PulseAudioDeviceModule*>(self);
    pa_threaded_mainloop_signal(module->m_mainloop, 0);
}

void PulseAudioDeviceModule::subscribed(pa_context*, int, uint32_t, void* self)
{
    static_cast<PulseAudioDeviceModule*>(self)->refresh();
}

int32_t PulseAudioDeviceModule::Init()
{
    if (m_initialized)
        return 0;
    m_initialized = true;
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop)
        return 0;
    pa_threaded_mainloop_set_name(m_mainloop, "qelt-pulse");
    pa_threaded_mainloop_lock(m_mainloop);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "VAMO");
    bool ready = false;
    if (m_context) {
        pa_context_set_state_callback(m_context, &PulseAudioDeviceModule::contextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0
            && pa_threaded_mainloop_start(m_mainloop) >= 0) {
            for (;;) {
                const pa_context_state_t state = pa_context_get_state(m_context);
                if (state == PA_CONTEXT_READY) {
                    ready = true;
                    break;
                }
                if (!PA_CONTEXT_IS_GOOD(state))
                    break;
                pa_threaded_mainloop_wait(m_mainloop);
            }
        }
    }
    if (ready) {
        pa_context_set_subscribe_callback(
            m_context,
            [](pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* self) {
                subscribed(c, static_cast<int>(type), index, self);
            },
            this);
        pa_operation_unref(pa_context_subscribe(
            m_context,
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                                | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr));
        refresh();
        // The first lists are there when Init returns.
        while (!m_connected)
            pa_threaded_mainloop_wait(m_mainloop);
    }
    pa_threaded_mainloop_unlock(m_mainloop);
    return 0;
}

// On the PulseAudio thread (or under its lock): reads the three lists anew.
void PulseAudioDeviceModule::refresh()
{
    if (m_pendingReads > 0) {
        m_refreshAgain = true;
        return;
    }
    m_pendingReads = 3;
    m_readingInputs.clear();
    m_readingOutputs.clear();
    pa_operation_unref(pa_context_get_sink_info_list(
        m_context,
        [](pa_context*, const pa_sink_info* info, int eol, void* self) {
            auto* module = static_cast<PulseAudioDeviceModule*>(self);
            if (eol) {
                module->listsRead();
                return;
            }
            module->m_readingOutputs.push_back({info->name, info->description ? info->description : info->name});
        },
        this));
    pa_operation_unref(pa_context_get_source_info_list(
        m_context,
        [](pa_context*, const pa_source_info* info, int eol, void* self) {
            auto* module = static_cast<PulseAudioDeviceModule*>(self);
            if (eol) {
                module->listsRead();
                return;
            }
            // A monitor hears an output; it is no microphone.
            if (info->monitor_of_sink == PA_INVALID_INDEX)
                module->m_readingInputs.push_back({info->name, info->description ? info->description : info->name});
        },
        this));
    pa_operation_unref(pa_context_get_server_info(
        m_context,
        [](pa_context*, const pa_server_info* info, void* self) {
            auto* module = static_cast<PulseAudioDeviceModule*>(self);
            module->m_readingDefaultInput = info && info->default_source_name ? info->default_source_name : "";
            module->m_readingDefaultOutput = info && info->default_sink_name ? info->default_sink_name : "";
            module->listsRead();
        },
        this));
}

void PulseAudioDeviceModule::listsRead()
{
    if (--m_pendingReads > 0)
        return;
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        m_inputs = m_readingInputs;
        m_outputs = m_readingOutputs;
        m_defaultInput = m_readingDefaultInput;
        m_defaultOutput = m_readingDefaultOutput;
        m_connected = true;
        handler = m_devicesChanged;
    }
    ++m_generation;
    pa_threaded_mainloop_signal(m_mainloop, 0);
    if (handler)
        handler();
    if (std::exchange(m_refreshAgain, false))
        refresh();
}

int32_t PulseAudioDeviceModule::Terminate()
{
    stop(Direction::capture);
    stop(Direction::playout);
    if (m_mainloop) {
        pa_threaded_mainloop_lock(m_mainloop);
        if (m_context) {
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        pa_threaded_mainloop_unlock(m_mainloop);
        pa_threaded_mainloop_stop(m_mainloop);
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
    }
    std::lock_guard lock(m_mutex);
    m_initialized = false;
    m_connected = false;
    return 0;
}

bool PulseAudioDeviceModule::Initialized() const
{
    return m_initialized;
}

int16_t PulseAudioDeviceModule::PlayoutDevices()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int16_t>(m_outputs.size());
}

int16_t PulseAudioDeviceModule::RecordingDevices()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int16_t>(m_inputs.size());
}

int32_t PulseAudioDeviceModule::PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                                  char guid[webrtc::kAdmMaxGuidSize])
{
    std::lock_guard lock(m_mutex);
    if (index >= m_outputs.size())
        return -1;
    copyName(m_outputs[index].description, name, webrtc::kAdmMaxDeviceNameSize);
    if (guid)
        copyName(m_outputs[index].name, guid, webrtc::kAdmMaxGuidSize);
    return 0;
}

int32_t PulseAudioDeviceModule::RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                                    char guid[webrtc::kAdmMaxGuidSize])
{
    std::lock_guard lock(m_mutex);
    if (index >= m_inputs.size())
        return -1;
    copyName(m_inputs[index].description, name, webrtc::kAdmMaxDeviceNameSize);
    if (guid)
        copyName(m_inputs[index].name, guid, webrtc::kAdmMaxGuidSize);
    return 0;
}

// The engine's index choice: the call's device choice goes by name instead.
int32_t PulseAudioDeviceModule::SetPlayoutDevice(uint16_t)
{
    return 0;
}

int32_t PulseAudioDeviceModule::SetRecordingDevice(uint16_t)
{
    return 0;
}

int32_t PulseAudioDeviceModule::PlayoutIsAvailable(bool* available)
{
    *available = true;
    return 0;
}

int32_t PulseAudioDeviceModule::RecordingIsAvailable(bool* available)
{
    *available = true;
    return 0;
}

int32_t PulseAudioDeviceModule::InitPlayout()
{
    m_playout.initialized = true;
    return 0;
}

bool PulseAudioDeviceModule::PlayoutIsInitialized() const
{
    return m_playout.initialized;
}

int32_t PulseAudioDeviceModule::InitRecording()
{
    m_capture.initialized = true;
    return 0;
}

bool PulseAudioDeviceModule::RecordingIsInitialized() const
{
    return m_capture.initialized;
}

int32_t PulseAudioDeviceModule::StartPlayout()
{
    return start(Direction::playout);
}

int32_t PulseAudioDeviceModule::StopPlayout()
{
    return stop(Direction::playout);
}

bool PulseAudioDeviceModule::Playing() const
{
    return m_playout.running;
}

int32_t PulseAudioDeviceModule::StartRecording()
{
    return start(Direction::capture);
}

int32_t PulseAudioDeviceModule::StopRecording()
{
    return stop(Direction::capture);
}

bool PulseAudioDeviceModule::Recording() const
{
    return m_capture.running;
}

int32_t PulseAudioDeviceModule::PlayoutDelay(uint16_t* delayMS) const
{
    *delayMS = static_cast<uint16_t>(std::min<uint32_t>(m_playoutDelayMs, 0xFFFF));
    return 0;
}

int32_t PulseAudioDeviceModule::start(Direction direction)
{
    Loop& loop = direction == Direction::capture ? m_capture : m_playout;
    if (loop.running)
        return 0;
    loop.initialized = true;
    loop.running = true;
    loop.thread = std::thread([this, direction] {
        pthread_setname_np(pthread_self(), direction == Direction::capture ? "qelt-adm-capture" : "qelt-adm-playout");
        run(direction);
    });
    return 0;
}

int32_t PulseAudioDeviceModule::stop(Direction direction)
{
    Loop& loop = direction == Direction::capture ? m_capture : m_playout;
    loop.running = false;
    if (loop.thread.joinable())
        loop.thread.join();
    loop.initialized = false;
    return 0;
}

void PulseAudioDeviceModule::deliverCaptured(const int16_t* frame, uint32_t delayMs)
{
    webrtc::AudioTransport* const transport = m_transport.load(std::memory_order_acquire);
    if (transport) {
        uint32_t newMicLevel = 0;
        transport->RecordedDataIsAvailable(frame, frameSamples, sizeof(int16_t), 1, sampleRate, delayMs, 0, 0, false,
                                           newMicLevel);
    }
    ++m_recordedFrames;
}

void PulseAudioDeviceModule::pullPlayout(int16_t* frame)
{
    webrtc::AudioTransport* const transport = m_transport.load(std::memory_order_acquire);
    size_t got = 0;
    if (transport) {
        int64_t elapsed = 0, ntp = 0;
        transport->NeedMorePlayData(frameSamples, sizeof(int16_t), 1, sampleRate, frame, got, &elapsed, &ntp);
    }
    if (got < frameSamples)
        std::fill(frame + got, frame + frameSamples, int16_t(0));
    ++m_playedFrames;
}

void PulseAudioDeviceModule::run(Direction direction)
{
    const bool capture = direction == Direction::capture;
    const Loop& loop = capture ? m_capture : m_playout;
    std::array<int16_t, frameSamples> frame{};
    pa_simple* stream = nullptr;
    std::string openName;
    uint64_t openGeneration = ~uint64_t(0);
    auto next = std::chrono::steady_clock::now();
    unsigned silentFrames = 0;
    while (loop.running) {
        if (m_generation != openGeneration) {
            openGeneration = m_generation;
            const std::string wanted = effectiveName(direction);
            if (!stream || wanted != openName) {
                if (stream)
                    pa_simple_free(stream);
                openName = wanted;
                stream = connected() ? openStream(capture ? PA_STREAM_RECORD : PA_STREAM_PLAYBACK, openName) : nullptr;
                next = std::chrono::steady_clock::now();
            }
        }
        if (!capture)
            pullPlayout(frame.data());
        uint32_t delayMs = m_playoutDelayMs;
        if (stream) {
            int error = 0;
            const int moved = capture ? pa_simple_read(stream, frame.data(), frameBytes, &error)
                                      : pa_simple_write(stream, frame.data(), frameBytes, &error);
            if (moved < 0) {
                // The device went away: open again (the default, when it is not listed).
                pa_simple_free(stream);
                stream = nullptr;
                openGeneration = ~uint64_t(0);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            const auto latencyMs = static_cast<uint32_t>(pa_simple_get_latency(stream, &error) / 1000);
            if (capture)
                delayMs += latencyMs;
            else
                m_playoutDelayMs = latencyMs;
        } else {
            // Silence at the frame pace keeps the call going listen-only; a second a try.
            if (capture)
                frame.fill(0);
            else
                m_playoutDelayMs = 0;
            if (++silentFrames % 100 == 0)
                openGeneration = ~uint64_t(0);
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
        if (capture)
            deliverCaptured(frame.data(), delayMs);
    }
    if (stream)
        pa_simple_free(stream);
}

} // namespace qelt
