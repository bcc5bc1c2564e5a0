// The application's microphone input against a real sound server: the private PulseAudio
// of scripts/audio-sink-test.sh, whose default source hears its null sink, into which the
// test plays a tone. Skipped outside that script and where no PulseAudio can run.

#include "Media/VoiceRecorder.h"

#include "Shell/ProgramModule.h"
#include "Harness/SignalWait.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"

#include <QtCore/QProcess>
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

// Plays a 440 Hz tone into the sink for a few seconds, as long as it lives.
class TonePlayer {
public:
    ~TonePlayer()
    {
        if (m_player.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_player.processId()), SIGTERM);
            m_player.waitForFinished(3000);
        }
    }
    bool play(const QString& sink)
    {
        m_player.start(QStringLiteral("pacat"), {"--playback", "--device=" + sink, "--rate=24000", "--channels=1",
                                                 "--format=s16le", "--latency-msec=50"});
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
    QProcess m_player;
};

class SystemVoiceInputTest : public TempHomeTest {};

TEST_F(SystemVoiceInputTest, RecordsAToneFromTheDefaultMicrophone)
{
    const QByteArray sink = qgetenv("QELT_AUDIO_SINK");
    if (sink.isEmpty() || qgetenv("QELT_AUDIO_SOURCE").isEmpty())
        GTEST_SKIP() << "no private microphone: run it through scripts/audio-sink-test.sh";
    const MultimediaModule::Loaded& module = MultimediaModule::module().shared();
    ASSERT_NE(module.ports, nullptr) << module.error.toStdString();
    if (!module.ports->hasAudioInput())
        GTEST_SKIP() << "the sound server offers no input to Qt";
    TonePlayer tone;
    ASSERT_TRUE(tone.play(QString::fromLatin1(sink)));

    VoiceRecorder recorder(std::make_unique<SystemVoiceAudioInput>());
    const QString folder = home.path() + "/outbox";
    ASSERT_EQ(runTask(recorder.start(folder)), VoiceRecorder::StartResult::started);
    // The server takes a moment before the first sound arrives; then two seconds of it.
    ASSERT_TRUE(waitUntil(&recorder, &VoiceRecorder::levelsChanged, [&] { return recorder.elapsedMs() >= 2000; }));
    ASSERT_FALSE(recorder.levels().empty());
    EXPECT_GT(recorder.levels().back(), 0.5);
    const VoiceRecorder::StopResult stopped = runTask(recorder.stop());
    ASSERT_EQ(stopped.kind, VoiceRecorder::StopResult::Kind::recorded);
    EXPECT_GT(stopped.recording->durationMs, 1500);
    // The tone came through: loud, far from silence.
    EXPECT_GT(loudness(stopped.recording->url.toLocalFile()), 0.1);
}

} // namespace
