/*
 * Runs the video transcoder on small clips built for each case and reads the results back,
 * checking codecs, sizes, frame rate, length, progress, cancelling, posters and playability.
 * Outputs are read along two paths: streams() goes straight to libavformat for what is stored in
 * the file, while the transcoder's own probe() and posterFrame() tell what a viewer would be
 * shown. The fixture gives the file tests a folder under a temporary home, made before the test
 * body runs. The rate and channel tests need no files and work from tables of plain values.
 */
#include "Media/VideoTranscoder.h"
#include "Media/VoiceEncoder.h"

#include "Harness/TempHome.h"
#include "VideoFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace qelt;
using namespace qelt::test;

namespace {

// The defaults double as answers: AV_CODEC_ID_NONE means no track of that kind was found, or that
// the file could not be opened at all.
struct Streams {
    int width = 0, height = 0;
    double fps = 0;
    AVCodecID video = AV_CODEC_ID_NONE, audio = AV_CODEC_ID_NONE;
    int audioRate = 0, channels = 0;
    double seconds = 0;
};

// Reads the file without the code under test, so a mistake shared by transcode() and probe() still
// shows. If a file had several tracks of one kind, the last would win.
Streams streams(const QString& path)
{
    Streams s;
    AVFormatContext* in = nullptr;
    // On failure avformat_open_input frees the context itself, so the early return has nothing to
    // close.
    if (avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return s;
    // Reads some packets to fill in what the header may leave out, such as the average frame rate
    // used below.
    avformat_find_stream_info(in, nullptr);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            s.video = st->codecpar->codec_id;
            // This is the coded size; a rotation asked of the player is not applied to it. The
            // upright test depends on that difference.
            s.width = st->codecpar->width;
            s.height = st->codecpar->height;
            s.fps = av_q2d(st->avg_frame_rate);
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            s.audio = st->codecpar->codec_id;
            s.audioRate = st->codecpar->sample_rate;
            s.channels = st->codecpar->ch_layout.nb_channels;
        }
    }
    // The container's duration counts in units of 1/AV_TIME_BASE second, so 1,500,000 becomes 1.5;
    // the cast keeps the fraction.
    s.seconds = double(in->duration) / AV_TIME_BASE;
    avformat_close_input(&in);
    return s;
}

class VideoTranscoderTest : public TempHomeTest {
protected:
    // The Cyrillic name with spaces sends non-ASCII paths through every file call. An empty name
    // gives the folder itself, which the cancel test lists.
    QString path(const QString& name) const { return home.path() + "/Видео с дачи/" + name; }
    void SetUp() override { QDir().mkpath(home.path() + "/Видео с дачи"); }
};

TEST_F(VideoTranscoderTest, EachPassWritesH264AndAACAtItsShortSideAndAtMost30FramesASecond)
{
    const QString source = path("клип 1.mp4");
    // At 60 frames a second the source is above the limit, so the output rate has to be halved.
    makeTestVideo(source, {960, 540, 60, 1.5, true, 0});
    // Low brings the short side from 540 to 360, and the long side follows in proportion: 960 *
    // 360 / 540 = 640.
    const struct {
        MediaRules::VideoQuality quality;
        int width, height;
    } cases[] = {
        {MediaRules::VideoQuality::standard, 960, 540}, // never enlarged
        {MediaRules::VideoQuality::low, 640, 360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.quality));
        const QString output = path(QStringLiteral("out %1.mp4").arg(int(c.quality)));
        VideoTranscoder transcoder;
        EXPECT_FALSE(transcoder.transcode(source, output, c.quality));
        // The share is the last frame's time over the length, as the frames went by.
        EXPECT_GT(transcoder.fraction(), 0.9);
        // The last frame starts before the clip ends, so the share stays short of 1: at 1.5
        // seconds it is about 0.989 for 60 frames a second and 0.978 for 30.
        EXPECT_LT(transcoder.fraction(), 1.0);
        const Streams out = streams(output);
        EXPECT_EQ(out.video, AV_CODEC_ID_H264);
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_NEAR(out.fps, 30, 0.5);
        EXPECT_EQ(out.audio, AV_CODEC_ID_AAC);
        EXPECT_EQ(out.audioRate, 44'100);
        EXPECT_EQ(out.channels, 2);
        EXPECT_NEAR(out.seconds, 1.5, 0.15);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(output).constData(), &info), 0);
        // The mask drops the file type bits; what is left must be read and write for the owner
        // alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        const std::optional<MediaRules::VideoInfo> probed = VideoTranscoder::probe(output);
        ASSERT_TRUE(probed);
        EXPECT_TRUE(probed->isH264);
        EXPECT_TRUE(probed->isMP4);
        EXPECT_EQ(probed->sizeBytes, QFileInfo(output).size());
    }
}

TEST_F(VideoTranscoderTest, ATurnedVideoIsWrittenUpright)
{
    const QString source = path("вертикально.mp4");
    // Stored as 640x360 with a quarter turn, so probe() must report the sides swapped. The short
    // side is already 360, so the low pass has nothing to scale and any change of size comes from
    // the turn.
    makeTestVideo(source, {640, 360, 30, 0.5, false, -90});
    const std::optional<MediaRules::VideoInfo> before = VideoTranscoder::probe(source);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->width, 360);
    EXPECT_EQ(before->height, 640);
    EXPECT_FALSE(before->isH264);
    const QString output = path("turned.mp4");
    VideoTranscoder transcoder;
    EXPECT_FALSE(transcoder.transcode(source, output, MediaRules::VideoQuality::low));
    const std::optional<MediaRules::VideoInfo> after = VideoTranscoder::probe(output);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->width, 360);
    EXPECT_EQ(after->height, 640);
    // Upright frames, no turn left for the player to make.
    const Streams stored = streams(output);
    EXPECT_EQ(stored.width, 360);
    EXPECT_EQ(stored.height, 640);
    EXPECT_EQ(stored.audio, AV_CODEC_ID_NONE);
    // Turned the same way, not the opposite: the stored left edge (black) stays at the bottom.
    const QImage poster = VideoTranscoder::posterFrame(output, 320);
    // The longer side is held to 320, so 360x640 becomes 180x320. The size must match before
    // pixels near the edges are read.
    ASSERT_EQ(poster.size(), QSize(180, 320));
    EXPECT_LT(qGray(poster.pixel(90, 318)), 40);
    EXPECT_GT(qGray(poster.pixel(90, 2)), 80);

    // Upside down: the same sides, the stored left edge on the right.
    const QString upsideDown = path("вверх ногами.mp4");
    // A half turn keeps the sides as they were, so the size cannot show whether it was applied;
    // only the dark and bright edges can.
    makeTestVideo(upsideDown, {640, 360, 30, 0.5, false, 180});
    const QString righted = path("righted.mp4");
    VideoTranscoder again;
    EXPECT_FALSE(again.transcode(upsideDown, righted, MediaRules::VideoQuality::low));
    EXPECT_EQ(streams(righted).width, 640);
    EXPECT_EQ(streams(righted).height, 360);
    const QImage shown = VideoTranscoder::posterFrame(righted, 320);
    ASSERT_EQ(shown.size(), QSize(320, 180));
    EXPECT_LT(qGray(shown.pixel(318, 90)), 40);
    EXPECT_GT(qGray(shown.pixel(2, 90)), 80);
}

TEST_F(VideoTranscoderTest, ACancelOrAnUnreadableSourceLeavesNoOutput)
{
    const QString source = path("clip.mp4");
    makeTestVideo(source, {320, 240, 30, 0.5, true, 0});
    const QString output = path("out.mp4");
    VideoTranscoder cancelled;
    // A cancel made before the start still counts: transcode() returns true for cancelled and
    // false for finished.
    cancelled.cancel();
    EXPECT_TRUE(cancelled.transcode(source, output, MediaRules::VideoQuality::standard));
    EXPECT_FALSE(QFileInfo::exists(output));

    QFile text(path("not a video.mp4"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    VideoTranscoder failing;
    // A source that cannot be read is reported by an exception, not by the return value, so it
    // cannot be mistaken for a cancel. probe() answers the same file with an empty optional.
    EXPECT_THROW(failing.transcode(text.fileName(), output, MediaRules::VideoQuality::standard), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_FALSE(VideoTranscoder::probe(text.fileName()));

    // An item already at the output is replaced, never written through.
    QFile mine(path("mine.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    // Puts a symbolic link to mine.txt where the output goes. Writing through it would overwrite
    // mine.txt, so its contents are read back at the end.
    ASSERT_TRUE(QFile::link(mine.fileName(), output));
    VideoTranscoder replacing;
    EXPECT_FALSE(replacing.transcode(source, output, MediaRules::VideoQuality::standard));
    EXPECT_FALSE(QFileInfo(output).isSymLink());
    EXPECT_EQ(streams(output).video, AV_CODEC_ID_H264);
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");
}

TEST_F(VideoTranscoderTest, ACancelWhilePumpingStopsBothPumpsAndLeavesNoFile)
{
    const QString source = path("длинный.mp4");
    makeTestVideo(source, {960, 540, 30, 4.0, true, 0});
    const QString output = path("out.mp4");
    VideoTranscoder transcoder;
    // Stays -1 until transcode() returns, then holds 0 or 1. The waiting loop also watches it, so
    // a pass that ends before any progress is seen does not leave the loop spinning.
    std::atomic<int> answer = -1;
    // The thread uses these locals by reference, so it must be joined before they go out of scope.
    std::thread running([&] { answer = transcoder.transcode(source, output, MediaRules::VideoQuality::standard); });
    // Cancelled from another thread once the picture is on its way.
    while (transcoder.fraction() <= 0 && answer < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    transcoder.cancel();
    running.join();
    EXPECT_EQ(answer, 1);
    EXPECT_LT(transcoder.fraction(), 1.0);
    EXPECT_FALSE(QFileInfo::exists(output));
    // The wildcard also catches leftovers whose names begin with the output's name, such as one
    // with an added suffix.
    EXPECT_EQ(QDir(path("")).entryList({"out.mp4*"}, QDir::Files), QStringList());
}

TEST(VideoTranscoderRates, TheWholeFrameRateIsHeldWithinOneToThirty)
{
    // Unknown, zero and negative rates fall back to 30. The others are rounded and then held in
    // range: 0.3 rounds to 0 and is raised to 1, 29.97 becomes 30, and 60 is cut to 30.
    const struct {
        std::optional<double> nominal;
        int whole;
    } cases[] = {{std::nullopt, 30}, {0.0, 30}, {-5.0, 30}, {0.3, 1}, {0.6, 1}, {24.0, 24}, {29.97, 30}, {60.0, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(VideoTranscoder::wholeFrameRate(c.nominal), c.whole) << c.nominal.value_or(-1);
}

// A sound whose file gives no channel count (FFmpeg's 0) takes the first decoded frame's, for
// the resampler's input as for the track; with neither it is unknown, which the track takes
// for stereo.
TEST(VideoTranscoderChannels, AnUnknownCountIsTheFirstFramesAndTheTrackIsMonoOnlyForAMonoSource)
{
    // Six channels are kept as the source count but written as two. A first frame that also
    // reports 0 leaves the count unknown, just as having no frame does.
    const struct {
        int stream;
        std::optional<int> firstFrame;
        std::optional<int> source;
        int output;
    } cases[] = {
        {2, std::nullopt, 2, 2}, {1, std::nullopt, 1, 1}, {6, std::nullopt, 6, 2},
        {2, 1, 2, 2}, // the file's own count comes first
        {0, 1, 1, 1},           {0, 2, 2, 2}, {0, 6, 6, 2},
        {0, std::nullopt, std::nullopt, 2}, {0, 0, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stream << " / " << c.firstFrame.value_or(-1));
        const std::optional<int> source = VideoTranscoder::sourceChannels(c.stream, c.firstFrame);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(VideoTranscoder::outputChannels(source), c.output);
    }
}

// Beyond a file that is no video at all: an empty one and one cut short.
TEST_F(VideoTranscoderTest, AnEmptyOrCutFileHasNoPoster)
{
    const QString good = path("clip.mp4");
    makeTestVideo(good, {320, 240, 30, 0.3, true, 0});
    QFile whole(good);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"пусто.mp4", {}},
        {"cut.mp4", bytes.left(600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        EXPECT_TRUE(VideoTranscoder::posterFrame(file.fileName(), 320).isNull());
    }
    // A bound of zero gives a null image even for a good file.
    EXPECT_TRUE(VideoTranscoder::posterFrame(good, 0).isNull());
}

} // namespace

TEST_F(VideoTranscoderTest, ThePosterIsTheFirstPictureTurnedAsPlayedAndBounded)
{
    // The first picture darkens to the left; the stream asks for a quarter turn
    // counter-clockwise, which puts the bright right side on top.
    const QString turned = path("портрет.mp4");
    makeTestVideo(turned, {256, 144, 30, 0.3, false, -90});
    // Turned, 256x144 becomes 144x256, and the bound of 128 on the longer side halves it to
    // 72x128.
    const QImage poster = VideoTranscoder::posterFrame(turned, 128);
    ASSERT_FALSE(poster.isNull());
    EXPECT_EQ(poster.size(), QSize(72, 128));
    // Compares a point near the top with one near the bottom, by a margin instead of exact greys,
    // since lossy coding shifts the values.
    EXPECT_GT(qGray(poster.pixel(36, 4)), qGray(poster.pixel(36, 123)) + 60);

    const QString plain = path("clip.mp4");
    makeTestVideo(plain, {256, 144, 30, 0.3, true, 0});
    const QImage small = VideoTranscoder::posterFrame(plain, 1000); // never enlarged
    EXPECT_EQ(small.size(), QSize(256, 144));
    EXPECT_LT(qGray(small.pixel(4, 72)) + 60, qGray(small.pixel(250, 72)));

    QFile text(path("not a video.mp4"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    EXPECT_TRUE(VideoTranscoder::posterFrame(text.fileName(), 128).isNull());
    EXPECT_TRUE(VideoTranscoder::posterFrame(path("missing.mp4"), 128).isNull());
}

TEST_F(VideoTranscoderTest, OnlyAFileWithALastingDecodableVideoTrackPlays)
{
    const QString clip = path("clip.mp4");
    makeTestVideo(clip, {320, 240, 30, 0.5, true, 0});
    const QString silent = path("без звука.mp4");
    makeTestVideo(silent, {320, 240, 30, 0.5, false, 0});
    const QString empty = path("no frames.mp4");
    // A length of zero seconds makes a file with no pictures to play.
    makeTestVideo(empty, {320, 240, 30, 0, false, 0});
    // A voice message is a whole MP4 too (ftyp, moov, mdat), but holds no video.
    const QString voice = path("голос.m4a");
    {
        // The block ends the encoder's life before the file is examined, and finish() is called
        // first to complete it.
        VoiceEncoder encoder(voice, VoiceEncoder::sampleRate);
        const std::vector<std::int16_t> tone(VoiceEncoder::sampleRate, 1200);
        encoder.write(tone.data(), tone.size());
        encoder.finish();
    }
    QFile whole(clip);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = path("cut.mp4");
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    // Keeps only the first third of a clip that plays when whole, so the cut alone accounts for
    // the refusal.
    cutFile.write(bytes.left(bytes.size() / 3));
    cutFile.close();

    const std::vector<std::pair<QString, bool>> cases = {
        {clip, true}, {silent, true}, {empty, false}, {voice, false}, {cut, false}, {path("missing.mp4"), false},
    };
    for (const auto& [file, plays] : cases)
        EXPECT_EQ(VideoTranscoder::isPlayable(file), plays) << file.toStdString();
}
