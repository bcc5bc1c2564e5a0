/*
 * Drives a VoiceRecorder through start, pause, resume, stop and cancel with a fake input in place
 * of a microphone, then decodes the written file with FFmpeg to check the sound itself. The
 * fixture owns the recorder and names a folder under a temporary home; a test plays chunks of
 * known length and level into the fake input, so durations, RMS values and waveform levels can be
 * worked out in advance. A recording has to be stopped before it is probed. The last test needs
 * neither fixture nor file, since the waveform reduction is a plain function of its levels.
 */
#include "Media/VoiceRecorder.h"

#include "FakeVoiceInput.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace qelt;
using namespace qelt::test;

namespace {

// What a decoder reads back from a recorded file.
struct Probe {
    bool aac = false;
    int channels = 0;
    int rate = 0;
    double seconds = 0;
    std::vector<float> samples;
    // Root mean square of the decoded samples from `from` to `to` seconds.
    double rms(double from, double to) const
    {
        // Seconds become sample indices: 0.2 to 0.8 at 24 kHz covers samples 4800 up to 19200. The
        // end is clamped to what was decoded but the start is not, so a span past the end leaves b
        // <= a, the loop does not run and the result is -1.
        const auto a = std::size_t(from * rate), b = std::min(samples.size(), std::size_t(to * rate));
        double sum = 0;
        for (std::size_t i = a; i < b; ++i)
            sum += double(samples[i]) * samples[i];
        return b > a ? std::sqrt(sum / double(b - a)) : -1;
    }
};

// A file that cannot be opened gives the default Probe, so it is the caller's checks on codec,
// rate and length that fail.
Probe probe(const QString& path)
{
    Probe out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return out;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        const AVCodecParameters* par = format->streams[0]->codecpar;
        out.aac = par->codec_id == AV_CODEC_ID_AAC;
        out.channels = par->ch_layout.nb_channels;
        out.rate = par->sample_rate;
        // The container counts its duration in AV_TIME_BASE units, which are microseconds:
        // 3'000'000 becomes 3.0.
        out.seconds = double(format->duration) / AV_TIME_BASE;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        // The decoder needs the stream's rate, channels and codec setup data before it is opened,
        // so the parameters are copied first.
        avcodec_parameters_to_context(ctx, par);
        if (avcodec_open2(ctx, codec, nullptr) >= 0) {
            AVPacket* packet = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            // A packet may yield no frame or several, so frames are taken until the decoder
            // returns a negative result, which means either that it wants more input or that it
            // has ended.
            auto drain = [&] {
                while (avcodec_receive_frame(ctx, frame) >= 0) {
                    // Samples are read as floats from plane 0 alone, which is the whole sound only
                    // for a mono file.
                    const auto* data = reinterpret_cast<const float*>(frame->data[0]);
                    out.samples.insert(out.samples.end(), data, data + frame->nb_samples);
                }
            };
            while (av_read_frame(format, packet) >= 0) {
                avcodec_send_packet(ctx, packet);
                av_packet_unref(packet);
                drain();
            }
            // A null packet marks the end of the input. The decoder then hands out the frames it
            // still holds, and without it the last samples would be missing from the count.
            avcodec_send_packet(ctx, nullptr);
            drain();
            av_frame_free(&frame);
            av_packet_free(&packet);
        }
        avcodec_free_context(&ctx);
    }
    avformat_close_input(&format);
    return out;
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot); }

class VoiceRecorderTest : public TempHomeTest {
protected:
    // The recorder owns the input through its unique_ptr; this pointer only lets a test steer it.
    // It must stay declared before the recorder, which is built from it.
    FakeVoiceInput* input = new FakeVoiceInput;
    VoiceRecorder recorder{std::unique_ptr<VoiceAudioInput>(input)};
    // Cyrillic letters and a space are part of the path on purpose of the checks below, which
    // compare it with the recording's URL. The folder is not created here; a start makes it.
    QString folder = home.path() + "/Исходящие файлы/chat 1";

    // Runs the start to its end, so it fits only where the input answers the access request by
    // itself. The test that holds the answer back begins its start by hand.
    VoiceRecorder::StartResult start() { return runTask(recorder.start(folder)); }
};

TEST_F(VoiceRecorderTest, ARecordingIsMonoAACAt24kHzOfItsLengthWithItsWaveform)
{
    // The device's own rate is converted; the file always says 24 kHz.
    for (const int rate : {24'000, 48'000, 16'000}) {
        SCOPED_TRACE(rate);
        input->rate = rate;
        ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
        EXPECT_EQ(recorder.state(), VoiceRecorder::State::recording);
        input->play(1000, 0.5);
        input->play(1000, 0.0);
        input->play(1000, 0.5);
        EXPECT_EQ(recorder.elapsedMs(), 3000);
        const VoiceRecorder::StopResult stopped = runTask(recorder.stop());
        ASSERT_EQ(stopped.kind, VoiceRecorder::StopResult::Kind::recorded);
        ASSERT_TRUE(stopped.recording);
        const VoiceRecording& recording = *stopped.recording;
        EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
        EXPECT_EQ(recording.durationMs, 3000);

        const QString path = recording.url.toLocalFile();
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        EXPECT_TRUE(QRegularExpression("^voice_\\d{13}\\.m4a$").match(QFileInfo(path).fileName()).hasMatch())
            << path.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask drops the file type bits and keeps the nine permission bits: the owner may read
        // and write, nobody else may do anything.
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        const Probe read = probe(path);
        EXPECT_TRUE(read.aac);
        EXPECT_EQ(read.channels, 1);
        EXPECT_EQ(read.rate, 24'000);
        // AAC works in blocks of 1024 samples, about 43 ms at 24 kHz, so the decoded length is not
        // exact. The two tolerances agree: 0.1 s is 2'400 samples, and 3 s are 72'000.
        EXPECT_NEAR(read.seconds, 3.0, 0.1);
        EXPECT_NEAR(double(read.samples.size()), 72'000, 2'400);
        // The tone where it was played (a sine of 0.5 has an RMS of 0.35), silence between.
        EXPECT_NEAR(read.rms(0.2, 0.8), 0.354, 0.04);
        // Each span stays 0.2 s clear of the joins between tone and silence, where the codec's
        // blocks mix the two.
        EXPECT_LT(read.rms(1.2, 1.8), 0.01);
        EXPECT_NEAR(read.rms(2.2, 2.8), 0.354, 0.04);
        // About 32 kbit/s: three seconds of tone stay far below a 48 kbit/s budget.
        EXPECT_LT(QFileInfo(path).size(), 3 * 48'000 / 8);

        // Loud, silent, loud: what the feed's bars draw.
        const std::vector<double>& wave = recording.waveform;
        ASSERT_EQ(wave.size(), std::size_t(VoiceRecorder::waveformSamples));
        // A waveform level follows the peak, not the RMS: the tone of 0.5 gives 0.5 here but 0.354
        // in the decoded samples above.
        EXPECT_NEAR(wave.front(), 0.5, 0.02);
        EXPECT_EQ(wave[wave.size() / 2], 0.0);
        EXPECT_NEAR(wave.back(), 0.5, 0.02);
        QFile::remove(path);
    }
}

TEST_F(VoiceRecorderTest, RecordingsOf800msOrLessAreDroppedWithTheirFile)
{
    // The last two cases pin the limit: exactly 800 ms is still too short, and 820 ms is kept.
    const struct {
        int ms;
        VoiceRecorder::StopResult::Kind kind;
    } cases[] = {
        {500, VoiceRecorder::StopResult::Kind::tooShort},
        {800, VoiceRecorder::StopResult::Kind::tooShort},
        {820, VoiceRecorder::StopResult::Kind::recorded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
        input->play(c.ms, 0.3);
        const VoiceRecorder::StopResult stopped = runTask(recorder.stop());
        EXPECT_EQ(stopped.kind, c.kind);
        EXPECT_EQ(filesIn(folder).size(), c.kind == VoiceRecorder::StopResult::Kind::recorded ? 1 : 0);
        for (const QString& name : filesIn(folder))
            QFile::remove(folder + "/" + name);
    }
}

TEST_F(VoiceRecorderTest, StartsThatCannotRecordLeaveNothingAndTheRecorderIdle)
{
    input->access = VoiceAudioInput::Access::denied;
    EXPECT_EQ(start(), VoiceRecorder::StartResult::denied);
    // A refusal has to be acted on before the device is touched, so the input was not started even
    // once.
    EXPECT_EQ(input->starts, 0);
    input->access = VoiceAudioInput::Access::granted;

    // Access is granted but the device does not open, which must be told apart from a refusal:
    // failed, not denied.
    input->opens = false;
    EXPECT_EQ(start(), VoiceRecorder::StartResult::failed);
    input->opens = true;

    // The folder is there but is a file: the recording cannot be created.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(start(), VoiceRecorder::StartResult::failed);
    // Whether the device or the file is opened first, a failed start must not leave the microphone
    // running.
    EXPECT_FALSE(input->running);
    QFile::remove(folder);

    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
    EXPECT_EQ(runTask(recorder.stop()).kind, VoiceRecorder::StopResult::Kind::notRecording);
    // A missing folder is made, only the user's.
    EXPECT_EQ(start(), VoiceRecorder::StartResult::started);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(VoiceRecorderTest, ACancelWhileTheMicrophoneIsAskedEndsTheStartCancelled)
{
    input->holdAccess = true;
    std::optional<VoiceRecorder::StartResult> result;
    // The lambda is kept in a variable because its coroutine reaches the captures through the
    // lambda object. A temporary would be gone by the time the coroutine resumes.
    auto starting = [&]() -> QCoro::Task<void> { result = co_await recorder.start(folder); };
    // A QCoro task runs at once up to its first suspension, here the unanswered access request, so
    // the recorder is already starting on the next line.
    auto task = starting();
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::starting);
    // Not idle: a second start is refused at once.
    EXPECT_EQ(runTask(recorder.start(folder)), VoiceRecorder::StartResult::busy);
    // The cancel comes before the answer, so the access that arrives afterwards must not start the
    // device; `starts` staying 0 shows it.
    runTask(recorder.cancel());
    input->answer();
    runTask(std::move(task));
    EXPECT_EQ(result, VoiceRecorder::StartResult::cancelled);
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
    EXPECT_EQ(input->starts, 0);
    EXPECT_TRUE(filesIn(folder).isEmpty());
}

TEST_F(VoiceRecorderTest, ACancelledRecordingLeavesNoFile)
{
    ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
    input->play(2000, 0.4);
    // The file exists while the recording is still running, so the empty folder below proves that
    // the cancel removed it.
    ASSERT_EQ(filesIn(folder).size(), 1);
    runTask(recorder.cancel());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
    EXPECT_FALSE(input->running);
    EXPECT_TRUE(filesIn(folder).isEmpty());
    EXPECT_EQ(runTask(recorder.stop()).kind, VoiceRecorder::StopResult::Kind::notRecording);
    // Idle, a cancel does nothing.
    runTask(recorder.cancel());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
}

TEST_F(VoiceRecorderTest, APausedRecordingResumesInTheSameFileWithoutThePause)
{
    // Not recording: neither acts.
    recorder.pause();
    EXPECT_FALSE(recorder.resume());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);

    ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
    // Resume acts only on a paused recording; during a running one it is refused and the recording
    // goes on.
    EXPECT_FALSE(recorder.resume());
    input->play(1000, 0.5);
    recorder.pause();
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::paused);
    EXPECT_FALSE(input->running);
    EXPECT_EQ(recorder.level(), 0.0);
    // A late chunk while paused is no part of the message.
    input->play(1000, 0.9);
    EXPECT_EQ(recorder.elapsedMs(), 1000);

    ASSERT_TRUE(recorder.resume());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::recording);
    EXPECT_TRUE(input->running);
    input->play(1000, 0.2);
    EXPECT_GT(recorder.level(), 0.0);
    EXPECT_EQ(recorder.elapsedMs(), 2000);
    const VoiceRecorder::StopResult stopped = runTask(recorder.stop());
    ASSERT_EQ(stopped.kind, VoiceRecorder::StopResult::Kind::recorded);
    EXPECT_EQ(stopped.recording->durationMs, 2000);
    ASSERT_EQ(filesIn(folder).size(), 1);

    // One file, two seconds: the first part, then straight on the second.
    const Probe read = probe(stopped.recording->url.toLocalFile());
    EXPECT_TRUE(read.aac);
    EXPECT_NEAR(read.seconds, 2.0, 0.1);
    EXPECT_NEAR(double(read.samples.size()), 48'000, 2'400);
    EXPECT_NEAR(read.rms(0.2, 0.8), 0.354, 0.04);
    // A sine of 0.2 has an RMS of 0.2 / √2, about 0.141. Finding it from 1.2 s on shows that the
    // second part follows the first without a gap.
    EXPECT_NEAR(read.rms(1.2, 1.8), 0.141, 0.03);

    // The waveform goes on after the resume: one level per 50 ms recorded, loud then
    // quiet, never the paused chunk.
    const std::vector<double>& wave = stopped.recording->waveform;
    // 2000 ms in windows of 50 ms make 40 levels, few enough to be kept without reduction.
    ASSERT_EQ(wave.size(), 2000u / VoiceRecorder::windowMs);
    EXPECT_NEAR(wave.front(), 0.5, 0.02);
    EXPECT_NEAR(wave.back(), 0.2, 0.02);
    // The paused chunk was played at 0.9, louder than both recorded parts, so any leak of it would
    // push the maximum past 0.55.
    EXPECT_LT(*std::max_element(wave.begin(), wave.end()), 0.55);
}

TEST_F(VoiceRecorderTest, AResumeThatCannotRecordStaysPausedAndKeepsTheRecording)
{
    ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
    input->play(1500, 0.4);
    recorder.pause();
    // The microphone is gone, then comes back at another rate than the file's.
    input->opens = false;
    EXPECT_FALSE(recorder.resume());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::paused);
    input->opens = true;
    input->rate = 48'000;
    // The rate is fixed for the life of a recording: 48 kHz would do for a new start, but not for
    // going on with this one.
    EXPECT_FALSE(recorder.resume());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::paused);
    EXPECT_FALSE(input->running);

    // A stop works straight from the paused state, and the refused resumes have cost none of the
    // 1500 ms.
    const VoiceRecorder::StopResult stopped = runTask(recorder.stop());
    ASSERT_EQ(stopped.kind, VoiceRecorder::StopResult::Kind::recorded);
    EXPECT_EQ(stopped.recording->durationMs, 1500);
    EXPECT_NEAR(probe(stopped.recording->url.toLocalFile()).seconds, 1.5, 0.1);
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);

    // A paused recording cancelled leaves no file.
    input->rate = 24'000;
    for (const QString& name : filesIn(folder))
        QFile::remove(folder + "/" + name);
    ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
    input->play(1000, 0.4);
    recorder.pause();
    runTask(recorder.cancel());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
    EXPECT_TRUE(filesIn(folder).isEmpty());
}

// Traced by share: six levels over a count of 3 form the pairs (0.1, 0.9), (0.3, 0.2) and (0.5,
// 0.4), whose maxima are 0.9, 0.3 and 0.5. Fewer levels than the count are returned as they are,
// not stretched. In the last case nothing is merged: 1.7 is cut to 1, NaN and -0.2 become 0, and
// 0.12345 is rounded to three places.
TEST(VoiceWaveform, TheLoudestLevelOfEachShareAtMostTheCount)
{
    EXPECT_EQ(VoiceRecorder::reduceWaveform({}, 60), std::vector<double>{});
    EXPECT_EQ(VoiceRecorder::reduceWaveform({0.2, 0.4}, 60), (std::vector<double>{0.2, 0.4}));
    EXPECT_EQ(VoiceRecorder::reduceWaveform({0.1, 0.9, 0.3, 0.2, 0.5, 0.4}, 3), (std::vector<double>{0.9, 0.3, 0.5}));
    // Out of range and broken levels never reach the message.
    EXPECT_EQ(VoiceRecorder::reduceWaveform({1.7, std::nan(""), -0.2, 0.12345}, 4),
              (std::vector<double>{1.0, 0.0, 0.0, 0.123}));
}

} // namespace
