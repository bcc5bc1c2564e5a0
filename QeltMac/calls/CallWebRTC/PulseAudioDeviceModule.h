#pragma once
// The call's microphone and speaker over PulseAudio (the packaged WebRTC library has none
// of its own). Device lists and hot-plug run on a threaded libpulse main loop; capture and
// playout each have their own thread moving 10 ms frames of 48 kHz mono. A device is
// chosen by its PulseAudio name; an empty name (or a chosen device that is gone) follows
// the server's default. With no server or device the threads keep the 10 ms pace with
// silence, so a call still connects. Include only where the WebRTC headers are wanted.

#include "modules/audio_device/include/audio_device_default.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;

namespace qelt {

struct PulseAudioDevice {
    std::string name;        // stable across launches
    std::string description; // for people
    friend bool operator==(const PulseAudioDevice&, const PulseAudioDevice&) = default;
};

class PulseAudioDeviceModule : public webrtc::webrtc_impl::AudioDeviceModuleDefault<webrtc::AudioDeviceModule> {
public:
    static constexpr int sampleRate = 48000;
    static constexpr size_t frameSamples = sampleRate / 100;

    PulseAudioDeviceModule();
    ~PulseAudioDeviceModule() override;

    // Microphones (monitors of outputs left out) and outputs, as last read.
    std::vector<PulseAudioDevice> inputs() const;
    std::vector<PulseAudioDevice> outputs() const;
    std::string defaultInput() const;
    std::string defaultOutput() const;
    // Whether the lists came from a server.
    bool connected() const;
    // "" follows the system's default; takes effect on the running stream.
    void setInputName(const std::string& name);
    void setOutputName(const std::string& name);
    std::string inputName() const;
    std::string outputName() const;
    // Called on the PulseAudio thread after the lists changed (a device came or went,
    // or the default moved).
    void setDevicesChanged(std::function<void()> handler);
    // Frames handed over since start, for tests and diagnostics.
    uint64_t recordedFrames() const { return m_recordedFrames; }
    uint64_t playedFrames() const { return m_playedFrames; }
    // One 10 ms frame handed to the engine, and one taken from it (silence when it has
    // none): what the capture and playout threads do per frame.
    void deliverCaptured(const int16_t* frame, uint32_t delayMs);
    void pullPlayout(int16_t* frame);

    // webrtc::AudioDeviceModule
    int32_t ActiveAudioLayer(AudioLayer* audioLayer) const override;
    int32_t RegisterAudioCallback(webrtc::AudioTransport* transport) override;
    int32_t Init() override;
    int32_t Terminate() override;
    bool Initialized() const override;
    int16_t PlayoutDevices() override;
    int16_t RecordingDevices() override;
    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override;
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                char guid[webrtc::kAdmMaxGuidSize]) override;
    int32_t SetPlayoutDevice(uint16_t index) override;
    int32_t SetRecordingDevice(uint16_t index) override;
    int32_t PlayoutIsAvailable(bool* available) override;
    int32_t RecordingIsAvailable(bool* available) override;
    int32_t InitPlayout() override;
    bool PlayoutIsInitialized() const override;
    int32_t InitRecording() override;
    bool RecordingIsInitialized() const override;
    int32_t StartPlayout() override;
    int32_t StopPlayout() override;
    bool Playing() const override;
    int32_t StartRecording() override;
    int32_t StopRecording() override;
    bool Recording() const override;
    int32_t PlayoutDelay(uint16_t* delayMS) const override;

private:
    enum class Direction { capture, playout };
    struct Loop {
        std::thread thread;
        std::atomic<bool> running{false};
        bool initialized = false;
    };

    void refresh();
    void listsRead();
    std::string effectiveName(Direction direction) const;
    // The thread of one direction.
    void run(Direction direction);
    int32_t start(Direction direction);
    int32_t stop(Direction direction);

    static void contextState(pa_context* context, void* self);
    static void subscribed(pa_context* context, int type, uint32_t index, void* self);

    mutable std::mutex m_mutex;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    bool m_initialized = false;
    bool m_connected = false;
    std::vector<PulseAudioDevice> m_inputs, m_outputs;
    std::vector<PulseAudioDevice> m_readingInputs, m_readingOutputs;
    std::string m_defaultInput, m_defaultOutput, m_readingDefaultInput, m_readingDefaultOutput;
    int m_pendingReads = 0;
    bool m_refreshAgain = false;
    std::string m_inputName, m_outputName;
    std::function<void()> m_devicesChanged;
    // Bumped whenever the device a stream should use may have changed.
    std::atomic<uint64_t> m_generation{0};

    // Read by the capture and playout threads every frame, so without the lock.
    std::atomic<webrtc::AudioTransport*> m_transport{nullptr};
    Loop m_capture, m_playout;
    std::atomic<uint32_t> m_playoutDelayMs{0};
    std::atomic<uint64_t> m_recordedFrames{0}, m_playedFrames{0};
};

} // namespace qelt
