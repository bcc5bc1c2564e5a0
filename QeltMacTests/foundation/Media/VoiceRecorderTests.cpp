/*
 * Drives a VoiceRecorder with a fake microphone and checks its states, its meter readings and the
 * files it leaves. Sound goes in through input->play, is encoded by the recorder, and is read back
 * by probe with libavformat and libavcodec, so the checks cover the finished file as well as what
 * the recorder reports. The fixture keeps a raw pointer to the input that the recorder owns and
 * uses it to refuse access, fail an opening or change the rate between calls. The arithmetic of
 * levels and waveforms is also tested directly, without sound.
 */
#include "Media/VoiceRecorder.h"

#include "FakeVoiceInput.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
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
        // At 24 kHz, 0.2 to 0.8 seconds covers the samples from about 4,800 to 19,200, the end
        // excluded. The end is cut to what was decoded, so a range beyond the sound is empty.
        const auto a = std::size_t(from * rate), b = std::min(samples.size(), std::size_t(to * rate));
        double sum = 0;
        for (std::size_t i = a; i < b; ++i)
            sum += double(samples[i]) * samples[i];
        // An empty range gives -1, a value no real RMS can have, and avoids a division by zero.
        return b > a ? std::sqrt(sum / double(b - a)) : -1;
    }
};

Probe probe(const QString& path)
{
    Probe out;
    AVFormatContext* format = nullptr;
    // A file that cannot be opened gives the default Probe, with aac false and seconds 0, so the
    // caller's expectations fail and not the helper.
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return out;
    // More than one stream counts as a wrong file too and leaves the defaults in place.
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        const AVCodecParameters* par = format->streams[0]->codecpar;
        out.aac = par->codec_id == AV_CODEC_ID_AAC;
        out.channels = par->ch_layout.nb_channels;
        out.rate = par->sample_rate;
        // The container's duration is counted in units of 1/AV_TIME_BASE second, not in samples.
        out.seconds = double(format->duration) / AV_TIME_BASE;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, par);
        if (avcodec_open2(ctx, codec, nullptr) >= 0) {
            AVPacket* packet = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            // One packet may yield no frame or several, so this takes frames until the decoder has
            // none ready. FFmpeg's AAC decoder gives planar floats: data[0] is the first channel,
            // which for mono is the whole sound.
            auto drain = [&] {
                while (avcodec_receive_frame(ctx, frame) >= 0) {
                    const auto* data = reinterpret_cast<const float*>(frame->data[0]);
                    out.samples.insert(out.samples.end(), data, data + frame->nb_samples);
                }
            };
            while (av_read_frame(format, packet) >= 0) {
                avcodec_send_packet(ctx, packet);
                // av_read_frame hands over a new reference each time; without the unref each
                // packet's data would leak.
                av_packet_unref(packet);
                drain();
            }
            // A null packet tells the decoder that the input has ended. Without it the frames it
            // still holds back would be missing from the end.
            avcodec_send_packet(ctx, nullptr);
            drain();
            av_frame_free(&frame);
            av_packet_free(&packet);
        }
        // Outside the branch above, because the context is allocated even when the codec does not
        // open.
        avcodec_free_context(&ctx);
    }
    avformat_close_input(&format);
    return out;
}

// A folder that does not exist lists as empty, so a check for no files also holds when a start
// never got as far as making the folder.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot); }

class VoiceRecorderTest : public TempHomeTest {
protected:
    // Must stay declared before recorder, whose initializer takes ownership of it. The test steers
    // the input through this pointer but must not delete it.
    FakeVoiceInput* input = new FakeVoiceInput;
    VoiceRecorder recorder{std::unique_ptr<VoiceAudioInput>(input)};
    // Not created here, so a start has to make it; the spaces and Cyrillic letters put the path's
    // encoding to the test as well.
    QString folder = home.path() + "/Исходящие файлы/chat 1";

    VoiceRecorder::StartResult start() { return runTask(recorder.start(folder)); }
};

TEST_F(VoiceRecorderTest, ARecordingIsMonoAACAt24kHzOfItsLengthWithItsWaveform)
{
    // The device's own rate is converted; the file always says 24 kHz.
    for (const int rate : {24'000, 48'000, 16'000}) {
        SCOPED_TRACE(rate);
        // Set before the start, since the recorder meets the device's rate when it opens the
        // input.
        input->rate = rate;
        ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
        EXPECT_EQ(recorder.state(), VoiceRecorder::State::recording);
        input->play(1000, 0.5);
        input->play(1000, 0.0);
        input->play(1000, 0.5);
        // Moved on only when its second changes, at the meter's 120 ms readings.
        EXPECT_EQ(recorder.elapsedMs(), 3000);
        // 3000 ms / 120 ms = 25 readings. The last falls exactly on 3000 ms, which is why the
        // elapsed time gets to the full three seconds.
        EXPECT_EQ(recorder.levels().size(), 25u);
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
        // The mask removes the file type bits; what remains must be read and write for the owner
        // alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        const Probe read = probe(path);
        EXPECT_TRUE(read.aac);
        EXPECT_EQ(read.channels, 1);
        EXPECT_EQ(read.rate, 24'000);
        EXPECT_NEAR(read.seconds, 3.0, 0.1);
        // 3 s at 24 kHz are 72,000 samples. The tolerance of 2,400 is 0.1 s, which leaves room for
        // the padding that AAC adds by working in whole frames.
        EXPECT_NEAR(double(read.samples.size()), 72'000, 2'400);
        // The tone where it was played (a sine of 0.5 has an RMS of 0.35), silence between.
        EXPECT_NEAR(read.rms(0.2, 0.8), 0.354, 0.04);
        // The measured ranges stay 0.2 s away from each change between tone and silence, so the
        // codec's smearing at the borders does not count.
        EXPECT_LT(read.rms(1.2, 1.8), 0.01);
        EXPECT_NEAR(read.rms(2.2, 2.8), 0.354, 0.04);
        // About 32 kbit/s: three seconds of tone stay far below a 48 kbit/s budget.
        EXPECT_LT(QFileInfo(path).size(), 3 * 48'000 / 8);

        // Loud, silent, loud: one level per 120 ms reading, a sine of 0.5 at -9 dB.
        const std::vector<double>& wave = recording.waveform;
        ASSERT_EQ(wave.size(), 25u);
        // An RMS of 0.354 is about -9 dB, and (45 - 9) / 45 = 0.8 on the scale of meterLevel.
        EXPECT_NEAR(wave.front(), 0.8, 0.02);
        // Level 12 covers 1440 to 1560 ms, well inside the silent second.
        EXPECT_EQ(wave[12], 0.0);
        EXPECT_NEAR(wave.back(), 0.8, 0.02);
        // The finished recording carries its own waveform; the recorder's live readings are
        // already reset for the next one.
        EXPECT_TRUE(recorder.levels().empty());
        EXPECT_EQ(recorder.elapsedMs(), 0);
        QFile::remove(path);
    }
}

TEST_F(VoiceRecorderTest, RecordingsOf800msOrLessAreDroppedWithTheirFile)
{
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
        // Empties the folder so that a kept file is not counted in the next case.
        for (const QString& name : filesIn(folder))
            QFile::remove(folder + "/" + name);
    }
}

TEST_F(VoiceRecorderTest, StartsThatCannotRecordLeaveNothingAndTheRecorderIdle)
{
    input->access = VoiceAudioInput::Access::denied;
    EXPECT_EQ(start(), VoiceRecorder::StartResult::permissionDenied);
    // Access is settled before the device is opened: a refusal must never start the input.
    EXPECT_EQ(input->starts, 0);
    input->access = VoiceAudioInput::Access::granted;

    input->opens = false;
    EXPECT_EQ(start(), VoiceRecorder::StartResult::failed);
    input->opens = true;

    // The folder is there but is a file: the recording cannot be created.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // A plain file at the folder's own path makes creating the folder impossible. Its parent has
    // to exist first, or the blocker itself could not be opened.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(start(), VoiceRecorder::StartResult::failed);
    // The failure lies with the file and not with the microphone, so the recorder must not leave
    // the input running behind it.
    EXPECT_FALSE(input->running);
    // Clears the way for the last start, which has to create the folder itself.
    QFile::remove(folder);

    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
    EXPECT_EQ(runTask(recorder.stop()).kind, VoiceRecorder::StopResult::Kind::notRecording);
    // A missing folder is made, only the user's.
    EXPECT_EQ(start(), VoiceRecorder::StartResult::started);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(VoiceRecorderTest, ACancelWhileTheMicrophoneIsAskedEndsTheStartCancelledUnlessAccessIsRefused)
{
    const struct {
        VoiceAudioInput::Access access;
        VoiceRecorder::StartResult result;
    } cases[] = {
        {VoiceAudioInput::Access::granted, VoiceRecorder::StartResult::cancelled},
        {VoiceAudioInput::Access::denied, VoiceRecorder::StartResult::permissionDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.access));
        // Keeps the access question open until answer() is called, which holds the start in its
        // starting state.
        input->holdAccess = true;
        input->access = c.access;
        std::optional<VoiceRecorder::StartResult> result;
        // The closure has a name because the coroutine reaches its captures through the closure
        // object; a temporary one would be gone when the coroutine resumes.
        auto starting = [&]() -> QCoro::Task<void> { result = co_await recorder.start(folder); };
        auto task = starting();
        EXPECT_EQ(recorder.state(), VoiceRecorder::State::starting);
        // Not idle: a second start is refused at once.
        EXPECT_EQ(runTask(recorder.start(folder)), VoiceRecorder::StartResult::busy);
        // The cancel has to finish while the question is still open. Only then comes the answer,
        // and the start learns of both: a refusal outranks the cancel, a grant does not.
        runTask(recorder.cancel());
        input->answer();
        runTask(std::move(task));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
        // Even with access granted, the cancelled start must not open the microphone.
        EXPECT_EQ(input->starts, 0);
        EXPECT_TRUE(filesIn(folder).isEmpty());
    }
}

TEST_F(VoiceRecorderTest, ACancelledRecordingLeavesNoFile)
{
    ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
    input->play(2000, 0.4);
    // Shows that the file exists while recording, so its absence below is the work of the cancel.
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
    // A resume is accepted only from the paused state, not while already recording.
    EXPECT_FALSE(recorder.resume());
    input->play(1000, 0.5);
    recorder.pause();
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::paused);
    EXPECT_FALSE(input->running);
    const std::vector<double> before = recorder.levels();
    // 1000 ms hold 8 whole readings of 120 ms, up to 960 ms. The remaining 40 ms are below a
    // reading, and no reading has reached a full second, so the elapsed time is still 0 below.
    EXPECT_EQ(before.size(), 8u);
    // A late chunk while paused is no part of the message.
    input->play(1000, 0.9);
    EXPECT_EQ(recorder.levels(), before);
    EXPECT_EQ(recorder.elapsedMs(), 0);

    ASSERT_TRUE(recorder.resume());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::recording);
    EXPECT_TRUE(input->running);
    input->play(1000, 0.2);
    // 2000 ms / 120 ms gives 16, so the 40 ms left before the pause count on after it; starting
    // afresh would give 8 + 8 as well, but then no reading would fall on 1080 ms.
    EXPECT_EQ(recorder.levels().size(), 16u);
    EXPECT_EQ(recorder.elapsedMs(), 1080);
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
    // A sine of 0.2 has an RMS of 0.2 / √2 = 0.141. Finding it from 1.2 s on shows that the paused
    // second took no room in the file.
    EXPECT_NEAR(read.rms(1.2, 1.8), 0.141, 0.03);

    // The waveform goes on after the resume: one level per 120 ms recorded, loud then
    // quiet, never the paused chunk.
    const std::vector<double>& wave = stopped.recording->waveform;
    ASSERT_EQ(wave.size(), 16u);
    EXPECT_NEAR(wave.front(), 0.8, 0.02);
    // An RMS of 0.141 is about -17 dB, and (45 - 17) / 45 = 0.62.
    EXPECT_NEAR(wave.back(), 0.62, 0.02);
    // The late chunk of 0.9 would have a level of about 0.91, so a maximum below 0.82 proves that
    // it did not get in.
    EXPECT_LT(*std::max_element(wave.begin(), wave.end()), 0.82);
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
    // A start accepts 48,000, but a resume has to go on with a recording that began at another
    // rate, so it is refused and the microphone is released.
    EXPECT_FALSE(recorder.resume());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::paused);
    EXPECT_FALSE(input->running);

    const VoiceRecorder::StopResult stopped = runTask(recorder.stop());
    ASSERT_EQ(stopped.kind, VoiceRecorder::StopResult::Kind::recorded);
    EXPECT_EQ(stopped.recording->durationMs, 1500);
    EXPECT_NEAR(probe(stopped.recording->url.toLocalFile()).seconds, 1.5, 0.1);
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);

    // A paused recording cancelled leaves no file.
    input->rate = 24'000;
    // Removes the kept recording, so that the empty folder at the end speaks for the cancelled one
    // alone.
    for (const QString& name : filesIn(folder))
        QFile::remove(folder + "/" + name);
    ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
    input->play(1000, 0.4);
    recorder.pause();
    runTask(recorder.cancel());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
    EXPECT_TRUE(filesIn(folder).isEmpty());
}

TEST(VoiceWaveform, FortyValuesAtMostEachTheLargestOfItsShare)
{
    EXPECT_TRUE(VoiceRecorder::downsample({}, 40).empty());
    std::vector<double> thirty(30);
    for (std::size_t i = 0; i < thirty.size(); ++i)
        thirty[i] = double(i) / 30;
    // Fewer values than asked for come back unchanged; nothing is stretched to 40.
    EXPECT_EQ(VoiceRecorder::downsample(thirty, 40), thirty);
    std::vector<double> hundred(100);
    for (std::size_t i = 0; i < hundred.size(); ++i)
        hundred[i] = double((i * 37) % 100) / 100;
    // As 37 and 100 share no factor, the input holds each of 0 to 99 hundredths once, in mixed
    // order. In a rising series the last value of each share would be its largest, and taking the
    // last would pass too.
    const auto wave = VoiceRecorder::downsample(hundred, 40);
    ASSERT_EQ(wave.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        // 100 / 40 = 2.5, so shares hold 2 and 3 values in turn: share 0 covers the indices 0 and
        // 1, share 1 covers 2 to 4.
        const auto from = std::size_t(std::floor(2.5 * i)), to = std::size_t(std::floor(2.5 * (i + 1)));
        EXPECT_EQ(wave[std::size_t(i)], *std::max_element(hundred.begin() + long(from), hundred.begin() + long(to))) << i;
    }
}

TEST(VoiceWaveform, PowerBecomesALevelOverTheLast45Decibels)
{
    const struct {
        double db, level;
    } table[] = {{-50, 0}, {-45, 0}, {-22.5, 0.5}, {0, 1}, {3, 1}, {-200, 0}};
    // The level is (db + 45) / 45 held within 0 and 1: -22.5 gives 0.5, while 3 stays at 1.
    for (const auto& c : table)
        EXPECT_DOUBLE_EQ(VoiceRecorder::meterLevel(c.db), c.level) << c.db;
    // NaN compares false with everything, so it could slip through a plain range check; it must
    // come out as 0.
    EXPECT_EQ(VoiceRecorder::meterLevel(std::nan("")), 0);
}

TEST_F(VoiceRecorderTest, ReadingsKeepTheNewest48LevelsAndTheSecondOfTheTime)
{
    ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
    const qint64 token = recorder.token();
    std::vector<qint64> shown;
    for (int i = 1; i <= 60; ++i) {
        // Stands in for the meter's timer: reading i comes at i * 120 ms, with its power rising
        // from -44.25 dB to 0 dB.
        recorder.meter(-45 + 45.0 * i / 60, 0.120 * i, token);
        shown.push_back(recorder.elapsedMs());
    }
    ASSERT_EQ(recorder.levels().size(), 48u);
    // Of 60 readings the oldest 12 have been dropped, so the front is number 13.
    EXPECT_DOUBLE_EQ(recorder.levels().front(), VoiceRecorder::meterLevel(-45 + 45.0 * 13 / 60));
    EXPECT_DOUBLE_EQ(recorder.levels().back(), 1.0);
    // 0 until the 1080 ms reading, then 1080 until the first one at or past 2000 ms.
    EXPECT_EQ(shown[7], 0);
    // Index 8 is the ninth reading, 9 * 120 = 1080 ms. Likewise index 15 is at 1920 ms, still
    // within the first second, and index 16 at 2040 ms.
    EXPECT_EQ(shown[8], 1080);
    EXPECT_EQ(shown[15], 1080);
    EXPECT_EQ(shown[16], 2040);
    // A reading of an earlier recording, or one arriving while paused, is dropped.
    recorder.meter(0, 9, token - 1);
    recorder.pause();
    recorder.meter(0, 9, token);
    // Reading 59, at 7080 ms, was the first in its second, and reading 60 at 7200 ms did not move
    // the time. A reading let through would have shown 9000.
    EXPECT_EQ(recorder.elapsedMs(), 7080);
    ASSERT_TRUE(recorder.resume());
    const VoiceRecorder::StopResult stopped = runTask(recorder.stop());
    // A reading of the stopped recording changes nothing of the next.
    recorder.meter(0, 9, token);
    EXPECT_TRUE(recorder.levels().empty());
    EXPECT_EQ(stopped.kind, VoiceRecorder::StopResult::Kind::tooShort); // no sound came
}

TEST_F(VoiceRecorderTest, AStopAfterAPauseLeavesTheRecorderFreeForTheNext)
{
    // The window losing focus pauses, then Return sends: the recorder ends idle, and a
    // later pause or resume of the finished recording changes nothing.
    ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
    input->play(1200, 0.4);
    recorder.pause();
    const VoiceRecorder::StopResult stopped = runTask(recorder.stop());
    ASSERT_EQ(stopped.kind, VoiceRecorder::StopResult::Kind::recorded);
    // The recorder is idle by now; a late pause must not put it into the paused state, or the next
    // start would find it busy.
    recorder.pause();
    EXPECT_FALSE(recorder.resume());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
    ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
    runTask(recorder.cancel());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
}

TEST_F(VoiceRecorderTest, TheLongestRecordingIsSignalledOnceAt95PercentOfTheLimit)
{
    // 4,000 bytes a second at 32 kbit/s: a limit of 8,000 bytes ends at 1.9 s.
    recorder.setSendLimitBytes(8'000);
    EXPECT_EQ(recorder.maxDurationMs(), 1900);
    QSignalSpy reached(&recorder, &VoiceRecorder::limitReached);
    ASSERT_EQ(start(), VoiceRecorder::StartResult::started);
    input->play(1800, 0.4);
    EXPECT_EQ(reached.count(), 0);
    // The sound now totals 2300 ms. It crosses 1900 ms and runs on for several more readings, yet
    // the signal must not repeat.
    input->play(500, 0.4);
    EXPECT_EQ(reached.count(), 1);
    runTask(recorder.cancel());
}

} // namespace
