// The application's microphone input against a real sound server: a private PulseAudio
// whose default source is a null sink's monitor, into which the test plays a tone. Skipped
// where the machine has no PulseAudio. The test starts the server itself and ends it by
// its process id.

#include "Media/VoiceRecorder.h"

#include "Harness/SignalWait.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QAudioDevice>
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace qelt;
using namespace qelt::test;

namespace {

// Runs the event loop for about `ms` (the sound arrives through it).
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Root mean square of the decoded file, 0 when it cannot be read.
double loudness(const QString& path)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(in, nullptr);
    const AVCodecParameters* par = in->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, par);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double sum = 0;
    qint64 n = 0;
    while (av_read_frame(in, packet) >= 0) {
        avcodec_send_packet(ctx, packet);
        av_packet_unref(packet);
        while (avcodec_receive_frame(ctx, frame) >= 0) {
            const auto* data = reinterpret_cast<const float*>(frame->data[0]);
            for (int i = 0; i < frame->nb_samples; ++i, ++n)
                sum += double(data[i]) * data[i];
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&in);
    return n > 0 ? std::sqrt(sum / double(n)) : 0;
}

class PrivatePulse {
public:
    explicit PrivatePulse(const QString& home)
        : m_runtime(home + "/pulse-runtime")
    {
        QDir().mkpath(m_runtime);
        QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", home);
        m_env.insert("XDG_RUNTIME_DIR", m_runtime);
        m_server.setProcessEnvironment(m_env);
        m_server.setProgram(QStandardPaths::findExecutable("pulseaudio"));
        m_server.setArguments({"--daemonize=no", "-n", "--exit-idle-time=-1", "--disable-shm=yes",
                               "-L", "module-native-protocol-unix", "-L", "module-null-sink sink_name=speaker",
                               "-L", "module-remap-source master=speaker.monitor source_name=mic",
                               "-L", "module-always-sink"});
    }
    ~PrivatePulse()
    {
        if (m_player.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_player.processId()), SIGTERM);
            m_player.waitForFinished(3000);
        }
        if (m_server.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_server.processId()), SIGTERM);
            m_server.waitForFinished(5000);
        }
    }
    QString socket() const { return m_runtime + "/pulse/native"; }
    bool start()
    {
        if (m_server.program().isEmpty())
            return false;
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100 && !QFileInfo::exists(socket()); ++i)
            runFor(50);
        return QFileInfo::exists(socket());
    }
    // Plays a 440 Hz tone into the null sink, as long as it runs.
    bool playTone()
    {
        const QString pacat = QStandardPaths::findExecutable("pacat");
        if (pacat.isEmpty())
            return false;
        m_player.setProcessEnvironment(m_env);
        m_player.start(pacat, {"--playback", "--server=unix:" + socket(), "--device=speaker", "--rate=24000",
                               "--channels=1", "--format=s16le", "--latency-msec=50"});
        if (!m_player.waitForStarted(3000))
            return false;
        QByteArray pcm(24'000 * 2 * 6, Qt::Uninitialized);
        auto* out = reinterpret_cast<qint16*>(pcm.data());
        for (int i = 0; i < 24'000 * 6; ++i)
            out[i] = qint16(0.5 * 32767 * std::sin(2 * std::numbers::pi * 440 * i / 24'000.0));
        m_player.write(pcm);
        return true;
    }

private:
    QString m_runtime;
    QProcessEnvironment m_env;
    QProcess m_server;
    QProcess m_player;
};

class SystemVoiceInputTest : public TempHomeTest {};

TEST_F(SystemVoiceInputTest, RecordsAToneFromTheDefaultMicrophone)
{
    PrivatePulse pulse(home.path());
    if (!pulse.start())
        GTEST_SKIP() << "no PulseAudio on this machine";
    // Qt's audio backend finds the private server through this address.
    qputenv("PULSE_SERVER", QFile::encodeName("unix:" + pulse.socket()));
    qputenv("PULSE_SOURCE", "mic");
    if (QMediaDevices::defaultAudioInput().isNull())
        GTEST_SKIP() << "the sound server offers no input to Qt";
    ASSERT_TRUE(pulse.playTone());

    VoiceRecorder recorder(std::make_unique<SystemVoiceAudioInput>());
    const QString folder = home.path() + "/outbox";
    ASSERT_EQ(runTask(recorder.start(folder)), VoiceRecorder::StartResult::started);
    // The server takes a moment before the first sound arrives; then two seconds of it.
    ASSERT_TRUE(waitUntil(&recorder, &VoiceRecorder::levelChanged, [&] { return recorder.elapsedMs() >= 2000; }));
    EXPECT_GT(recorder.level(), 0.5);
    const VoiceRecorder::StopResult stopped = runTask(recorder.stop());
    ASSERT_EQ(stopped.kind, VoiceRecorder::StopResult::Kind::recorded);
    EXPECT_GT(stopped.recording->durationMs, 1500);
    // The tone came through: loud, far from silence.
    EXPECT_GT(loudness(stopped.recording->url.toLocalFile()), 0.1);
    qunsetenv("PULSE_SERVER");
    qunsetenv("PULSE_SOURCE");
}

} // namespace
