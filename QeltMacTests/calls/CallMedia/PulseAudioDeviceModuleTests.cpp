// The call's device module against the private PulseAudio of scripts/audio-sink-test.sh:
// a null sink "qelt_test" and a microphone "qelt_mic" that hears what the sink plays.

#include "CallMediaHarness.h"

#include "CallMedia/MacCallAudio.h"
#include "CallMedia/MacCallDevices.h"
#include "CallMedia/MacCallSound.h"
#include "CallPorts/CallClock.h"
#include "CallWebRTC/PulseAudioDeviceModule.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr double pi = 3.14159265358979323846;

// The strength of one frequency in 16-bit mono samples at 48 kHz.
double goertzel(const std::vector<int16_t>& samples, double frequency)
{
    // The Goertzel filter's coefficient; for 440 Hz it is about 1.9967.
    const double k = 2 * std::cos(2 * pi * frequency / 48000);
    double s1 = 0, s2 = 0;
    for (int16_t sample : samples) {
        const double s = sample / 32768.0 + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Divided by the sample count, a steady sine gives about half its amplitude: 12000 / 32768 =
    // 0.37 comes out near 0.18. Silence mixed into the samples lowers the result in proportion.
    // The max() keeps an empty input from dividing by zero.
    return std::sqrt(s1 * s1 + s2 * s2 - k * s1 * s2) / double(std::max<size_t>(samples.size(), 1));
}

// The WebRTC side of the device module: it keeps what was captured and supplies a 440 Hz tone to
// play. The module calls it from its own threads while the test calls take(), so the recording is
// guarded by the mutex.
struct Transport final : webrtc::AudioTransport {
    int32_t RecordedDataIsAvailable(const void* audio, size_t samples, size_t, size_t, uint32_t, uint32_t, int32_t,
                                    uint32_t, bool, uint32_t& newMicLevel) override
    {
        newMicLevel = 0;
        std::lock_guard lock(mutex);
        const auto* data = static_cast<const int16_t*>(audio);
        recorded.insert(recorded.end(), data, data + samples);
        return 0;
    }
    int32_t NeedMorePlayData(size_t samples, size_t, size_t, uint32_t, void* audio, size_t& samplesOut, int64_t*,
                             int64_t*) override
    {
        auto* data = static_cast<int16_t*>(audio);
        // The counter n runs on from one call to the next, so the sine has no jump where two
        // buffers meet.
        for (size_t i = 0; i < samples; ++i)
            data[i] = int16_t(12000 * std::sin(2 * pi * 440 * double(n++) / 48000));
        samplesOut = samples;
        return 0;
    }
    void PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) override {}

    std::vector<int16_t> take()
    {
        std::lock_guard lock(mutex);
        // Leaves the store empty, so each call returns just what arrived since the last one.
        return std::exchange(recorded, {});
    }

    std::mutex mutex;
    std::vector<int16_t> recorded;
    uint64_t n = 0;
};

QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    // For load-module the output is the new module's index, which unload-module takes later. If
    // the command fails or cannot start, the result is empty.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A second of what the device plays, from its monitor, once sound flows (a server
// starting a stream takes up to a few seconds here).
std::vector<int16_t> listen(const QString& sink)
{
    QProcess parec;
    parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                                          QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                          QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    parec.waitForStarted(3000);
    QByteArray bytes;
    // 1.2 s of 16-bit mono, or 115200 bytes. That is 57600 samples, and the 9600 dropped below
    // leave 48000, one second.
    const qsizetype wanted = 48000 * 2 * 6 / 5;
    spinUntil([&] {
        bytes += parec.readAllStandardOutput();
        return bytes.size() >= wanted;
    }, 8000);
    parec.terminate();
    parec.waitForFinished(3000);
    // Halving the byte count drops an odd last byte. If the 8 s ran out first there are fewer
    // samples, perhaps none.
    std::vector<int16_t> samples(size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    // The first moments are the stream starting.
    if (samples.size() > 9600)
        samples.erase(samples.begin(), samples.begin() + 9600);
    return samples;
}

bool hearsTone(const std::vector<int16_t>& samples)
{
    // Needs more than 0.2 s of sound. Broad noise raises 440 and 1000 Hz alike, so the ratio
    // rejects it, and the floor of 0.01 rejects near silence, where a ratio means little. The test
    // tone reaches about 0.18.
    return samples.size() > 9600 && goertzel(samples, 440) > 20 * goertzel(samples, 1000)
        && goertzel(samples, 440) > 0.01;
}

// Listens until the tone comes (a loaded machine takes seconds to start a stream).
bool hearsToneWithin(const QString& sink, int seconds = 10)
{
    QElapsedTimer timer;
    timer.start();
    // The time is checked between listens, and one listen may itself take over 8 s, so the whole
    // wait can run past the limit.
    while (timer.elapsed() < seconds * 1000) {
        if (hearsTone(listen(sink)))
            return true;
    }
    return false;
}

bool names(const std::vector<PulseAudioDevice>& devices, const std::string& name)
{
    return std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.name == name; });
}

// Gives each test a connected device module and a place to register the PulseAudio modules it
// loads, so that the server is left as it was found.
class PulseDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("QELT_AUDIO_SINK").isEmpty())
            GTEST_SKIP() << "no private PulseAudio: run it through scripts/audio-sink-test.sh";
        adm->Init();
        ASSERT_TRUE(adm->connected());
        adm->RegisterAudioCallback(&transport);
    }
    void TearDown() override
    {
        // Runs after a skipped SetUp too, when Init was not called and no modules are listed.
        // Terminating first means the device module has let go of the sinks before they are
        // unloaded.
        adm->Terminate();
        for (const QString& module : modules)
            pactl({QStringLiteral("unload-module"), module});
    }
    QString loadSink(const QString& name)
    {
        const QString module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                      QStringLiteral("sink_name=") + name, QStringLiteral("rate=48000")});
        // Remembered for TearDown. A test that unloads the sink itself also has to take the index
        // off this list.
        modules.append(module);
        return module;
    }

    // Declared before adm and so destroyed after it, because adm holds a plain pointer to it.
    Transport transport;
    rtc::scoped_refptr<PulseAudioDeviceModule> adm = rtc::make_ref_counted<PulseAudioDeviceModule>();
    QStringList modules;
};

} // namespace

TEST_F(PulseDevices, ListsMicrophonesAndOutputsAndFollowsHotPlug)
{
    EXPECT_TRUE(names(adm->outputs(), "qelt_test"));
    EXPECT_TRUE(names(adm->inputs(), "qelt_mic"));
    // A monitor hears an output: it is no microphone.
    EXPECT_FALSE(names(adm->inputs(), "qelt_test.monitor"));
    EXPECT_EQ(adm->defaultOutput(), "qelt_test");
    EXPECT_EQ(adm->defaultInput(), "qelt_mic");
    EXPECT_EQ(adm->PlayoutDevices(), int16_t(adm->outputs().size()));

    // Held by the handler: the PulseAudio thread may still call it after this test's body,
    // until the module is terminated.
    const auto changes = std::make_shared<std::atomic<int>>(0);
    // The handler runs on another thread, hence the atomic counter.
    adm->setDevicesChanged([changes] { ++*changes; });
    const QString module = loadSink(QStringLiteral("qelt_plugged"));
    ASSERT_TRUE(spinUntil([&] { return names(adm->outputs(), "qelt_plugged"); }, 5000));
    // The handler is told after the new list is readable, so it may come a moment later.
    EXPECT_TRUE(spinUntil([&] { return changes->load() > 0; }, 5000));
    pactl({QStringLiteral("unload-module"), module});
    modules.removeAll(module);
    EXPECT_TRUE(spinUntil([&] { return !names(adm->outputs(), "qelt_plugged"); }, 5000));
}

TEST_F(PulseDevices, PlaysOnTheChosenOutputAndFallsBackWhenItIsUnplugged)
{
    const QString module = loadSink(QStringLiteral("qelt_headset"));
    ASSERT_TRUE(spinUntil([&] { return names(adm->outputs(), "qelt_headset"); }, 5000));
    adm->setOutputName("qelt_headset");
    adm->InitPlayout();
    adm->StartPlayout();
    EXPECT_TRUE(hearsToneWithin(QStringLiteral("qelt_headset")));
    // The other sink has to be silent, otherwise playing on both would pass as well.
    EXPECT_FALSE(hearsTone(listen(QStringLiteral("qelt_test"))));

    // Back to the system's choice.
    adm->setOutputName("");
    EXPECT_TRUE(hearsToneWithin(QStringLiteral("qelt_test")));

    // The chosen device goes away mid-call: the default takes the sound, the choice stays.
    adm->setOutputName("qelt_headset");
    // A fixed 300 ms for the stream to move back to the headset before that sink is removed.
    spinUntil([] { return false; }, 300);
    pactl({QStringLiteral("unload-module"), module});
    modules.removeAll(module);
    ASSERT_TRUE(spinUntil([&] { return !names(adm->outputs(), "qelt_headset"); }, 5000));
    EXPECT_TRUE(adm->Playing());
    // The name remains the user's choice, not the device that is playing at the moment.
    EXPECT_EQ(adm->outputName(), "qelt_headset");
    EXPECT_TRUE(hearsToneWithin(QStringLiteral("qelt_test")));
    adm->StopPlayout();
    EXPECT_FALSE(adm->Playing());
}

TEST_F(PulseDevices, CapturesTheMicrophoneInTenMillisecondFrames)
{
    // What the sink plays, the private microphone hears.
    adm->InitPlayout();
    adm->StartPlayout();
    adm->InitRecording();
    adm->StartRecording();
    std::vector<int16_t> heard;
    // Gathers one second of samples, waiting up to ten for the streams to start.
    spinUntil([&] {
        auto more = transport.take();
        heard.insert(heard.end(), more.begin(), more.end());
        return heard.size() >= 48000u;
    }, 10000);
    adm->StopRecording();
    adm->StopPlayout();
    ASSERT_GE(heard.size(), 48000u);
    // A frame handed over in part would leave a remainder.
    EXPECT_EQ(heard.size() % PulseAudioDeviceModule::frameSamples, 0u);
    // The last half second, since the beginning may hold silence from before the tone reached the
    // microphone.
    std::vector<int16_t> tail(heard.end() - 24000, heard.end());
    EXPECT_TRUE(hearsTone(tail));
}

// A plain test without the fixture, so it runs where there is no private PulseAudio.
TEST(PulseAudioDeviceModuleAlone, WithoutAServerKeepsThePaceWithSilence)
{
    // A server address nobody answers: the call still runs, listen-only.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    // Set before the module is made and initialised, so that its connection attempt uses this
    // address.
    qputenv("PULSE_SERVER", "unix:/nonexistent/qelt-no-pulse");
    Transport transport;
    auto adm = rtc::make_ref_counted<PulseAudioDeviceModule>();
    adm->Init();
    EXPECT_FALSE(adm->connected());
    EXPECT_TRUE(adm->outputs().empty());
    adm->RegisterAudioCallback(&transport);
    adm->StartRecording();
    adm->StartPlayout();
    spinUntil([] { return false; }, 500);
    adm->StopRecording();
    adm->StopPlayout();
    // Put back for the tests that run later in this process. A variable that was set but empty
    // ends up unset.
    if (saved.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
    const auto heard = transport.take();
    // About fifty frames of silence in half a second, handed over at the frame pace.
    EXPECT_GT(heard.size(), 30 * PulseAudioDeviceModule::frameSamples);
    // Half a second at 10 ms a frame is 50 frames; 30 to 70 leaves room for a busy machine but
    // still catches a loop that runs without waiting.
    EXPECT_LT(heard.size(), 70 * PulseAudioDeviceModule::frameSamples);
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](int16_t s) { return s == 0; }));
    // Playout keeps the pace too: frames are still taken from the transport though nothing can
    // sound.
    EXPECT_GT(adm->playedFrames(), 30u);
}

TEST_F(PulseDevices, ACallCarriesTheMicrophoneToTheFarSpeakerAndMuteSilencesIt)
{
    // A tone played into "qelt_feed" is what the microphone "qelt_feedmic" hears; the call
    // plays on "qelt_speaker".
    loadSink(QStringLiteral("qelt_feed"));
    loadSink(QStringLiteral("qelt_speaker"));
    // Wraps the sink's monitor in a source of its own, because the device module does not list
    // monitors as microphones.
    modules.append(pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                          QStringLiteral("master=qelt_feed.monitor"), QStringLiteral("source_name=qelt_feedmic")}));
    // 30 s of tone, longer than the 15 s wait for sound and the 10 s wait for silence together.
    std::vector<int16_t> tone(48000 * 30);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(12000 * std::sin(2 * pi * 440 * double(i) / 48000));
    QProcess pacat;
    pacat.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("-d"), QStringLiteral("qelt_feed"),
                                          QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                          QStringLiteral("--channels=1")});
    ASSERT_TRUE(pacat.waitForStarted(3000));
    pacat.write(reinterpret_cast<const char*>(tone.data()), qint64(tone.size() * 2));

    WebRTCEngine::Options options;
    // A camera source with no cameras, as the test concerns sound alone.
    options.camera = std::make_shared<SyntheticCamera>(std::vector<CallCameraDevice>{}, std::vector<CallCameraFormat>{});
    options.loopbackOnly = true;
    const auto engine = WebRTCEngine::create(options);
    ASSERT_NE(engine->pulse(), nullptr);
    // Chosen before the streams exist, so the call's audio starts on these devices.
    engine->pulse()->setInputName("qelt_feedmic");
    engine->pulse()->setOutputName("qelt_speaker");
    WebRTCMedia media(engine);
    // Both ends share one engine, and with it one microphone and one speaker.
    auto streamA = runTask(media.makeLocalStream(false));
    auto streamB = runTask(media.makeLocalStream(false));
    PeerPair pair(media);
    pair.a->attachLocalStream(*streamA);
    pair.b->attachLocalStream(*streamB);
    runTask(pair.negotiate());
    ASSERT_TRUE(spinUntil([&] { return pair.connected(); }));
    ASSERT_TRUE(hearsToneWithin(QStringLiteral("qelt_speaker"), 15));

    // Both are muted because both streams carry the same microphone: with one still on, the tone
    // would go on reaching the shared speaker.
    streamA->setAudioEnabled(false);
    streamB->setAudioEnabled(false);
    // What the server still holds plays out; then silence.
    QElapsedTimer muted;
    muted.start();
    bool silent = false;
    // Sound already buffered may still be heard in the first listens, so the loop goes on until
    // one comes back without the tone.
    while (!silent && muted.elapsed() < 10000)
        silent = !hearsTone(listen(QStringLiteral("qelt_speaker")));
    EXPECT_TRUE(silent);
    pair.a->close();
    pair.b->close();
    // It may still have tone left to play, so it is not waited for to finish by itself.
    pacat.kill();
    pacat.waitForFinished(3000);
}

TEST_F(PulseDevices, TheCallsDeviceListFollowsHotPlugAndKeepsAnUnpluggedChoice)
{
    WebRTCEngine::Options options;
    options.camera = std::make_shared<SyntheticCamera>(std::vector<CallCameraDevice>{}, std::vector<CallCameraFormat>{});
    options.loopbackOnly = true;
    auto media = std::make_shared<WebRTCMedia>(WebRTCEngine::create(options));
    UserDefaults defaults{UserDefaults::inMemory};
    MacCallDevices devices(media, defaults);
    devices.refresh();
    // Reads the list anew on each call, so the waits below see devices come and go.
    const auto listedOutput = [&](const QString& id) {
        return std::any_of(devices.outputs().begin(), devices.outputs().end(), [&](const auto& d) { return d.id == id; });
    };
    EXPECT_TRUE(listedOutput(QStringLiteral("qelt_test")));
    const QString module = loadSink(QStringLiteral("qelt_usb"));
    ASSERT_TRUE(spinUntil([&] { return listedOutput(QStringLiteral("qelt_usb")); }, 5000));

    devices.setOutputId(QStringLiteral("qelt_usb"));
    // The choice reaches the device module within the call itself, and the store as well.
    EXPECT_EQ(media->engine().pulse()->outputName(), "qelt_usb");
    EXPECT_EQ(defaults.string(MacCallDevices::outputKey), QStringLiteral("qelt_usb"));
    pactl({QStringLiteral("unload-module"), module});
    modules.removeAll(module);
    ASSERT_TRUE(spinUntil([&] { return !listedOutput(QStringLiteral("qelt_usb")); }, 5000));
    // Unplugging takes the device off the list but leaves the choice, ready for when it returns.
    EXPECT_EQ(devices.outputId(), QStringLiteral("qelt_usb"));
    // Choosing it again stores and applies again.
    media->engine().pulse()->setOutputName("");
    devices.setOutputId(QStringLiteral("qelt_usb"));
    EXPECT_EQ(media->engine().pulse()->outputName(), "qelt_usb");
    // So does every start of a call's audio.
    MacCallAudio audio(&devices);
    // Covers both ways a call's audio can start: activated by the app, or adopted from the system.
    for (const bool adopted : {false, true}) {
        media->engine().pulse()->setOutputName("");
        // A stray input name, to show that having no microphone chosen is applied as well: the
        // start resets it to the empty name, the system's default.
        media->engine().pulse()->setInputName("elsewhere");
        runTask(adopted ? audio.adoptSystemSession() : audio.activateSession());
        EXPECT_EQ(media->engine().pulse()->outputName(), "qelt_usb") << adopted;
        EXPECT_EQ(media->engine().pulse()->inputName(), "") << adopted;
    }
}

TEST_F(PulseDevices, TheRingbackIsHeardOnTheChosenCallOutput)
{
    loadSink(QStringLiteral("qelt_call_out"));
    ASSERT_TRUE(spinUntil([&] { return names(adm->outputs(), "qelt_call_out"); }, 5000));
    // Real players and the real clock here, so the tone has to travel through the server to the
    // sink. The fixture's own module serves just to list the outputs.
    MacCallSound sound(makeQtCallTonePlayers(), std::make_shared<SystemCallClock>(),
                       [] { return std::optional<QString>(QStringLiteral("qelt_call_out")); });
    sound.startRingback();
    // The 425 Hz ringback plays for a second out of every four.
    std::vector<int16_t> heard;
    // A one-second listen can fall into the pause, so the listens are joined until the tone shows
    // or more than 6 s are gathered. Pauses thin the average: a second of tone in four seconds
    // keeps about a quarter of its strength.
    spinUntil([&] {
        const auto more = listen(QStringLiteral("qelt_call_out"));
        heard.insert(heard.end(), more.begin(), more.end());
        return goertzel(heard, 425) > 0.01 || heard.size() > 48000 * 6;
    }, 15000);
    EXPECT_GT(goertzel(heard, 425), 10 * goertzel(heard, 1000));
    // Set below the 0.01 that ends the wait, so a recording that reached the length limit with a
    // weaker tone can still pass.
    EXPECT_GT(goertzel(heard, 425), 0.005);
    sound.stopRingback();
}
