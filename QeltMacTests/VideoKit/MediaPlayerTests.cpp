// The views' media player over the multimedia module: a file's frames reach the sink it is
// given, and without the module a source fails with the module's reason, never a crash.

#include "VideoKit/MediaPlayer.h"

#include "Harness/MediaBackend.h"
#include "Harness/TempHome.h"
#include "VideoKit/VideoSink.h"
#include "../Media/VideoFixture.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

const MultimediaModule::Loaded& missingModule()
{
    static const MultimediaModule::Loaded loaded = MultimediaModule::load("libqelt-multimedia-missing.so");
    return loaded;
}

class MediaPlayerTest : public TempHomeTest {};

} // namespace

TEST_F(MediaPlayerTest, AFilesFramesReachItsSinkUntilTheSinkIsTakenAway)
{
    const QString path = home.path() + "/clip.mp4";
    // Without sound: the media backend of the tests crashes playing sound with no audio device.
    makeTestVideo(path, VideoSpec{160, 120, 25, 1.0, false, 0});
    MediaPlayer player;
    VideoSink sink;
    int frames = 0;
    QObject::connect(&sink, &VideoSink::videoFrameChanged, [&](const QImage& frame) {
        EXPECT_EQ(frame.size(), QSize(160, 120));
        ++frames;
    });
    player.setVideoSink(&sink);
    player.setSource(QUrl::fromLocalFile(path));
    EXPECT_FALSE(player.moduleMissing());
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, 10'000));
    EXPECT_EQ(player.error(), MediaPlayer::NoError);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.mediaStatus() == MediaPlayer::EndOfMedia; }, 10'000));
    EXPECT_EQ(player.playbackState(), MediaPlayer::StoppedState);

    player.setVideoSink(nullptr);
    const int before = frames;
    player.setPosition(0);
    player.play();
    QTest::qWait(300);
    EXPECT_EQ(frames, before) << "no sink, no frames";
}

TEST(MediaPlayer, WithoutTheModuleASourceFailsWithTheModulesReason)
{
    MediaPlayer player(nullptr, missingModule);
    VideoSink sink;
    player.setVideoSink(&sink);
    QSignalSpy errors(&player, &MediaPlayer::errorOccurred);
    QSignalSpy statuses(&player, &MediaPlayer::mediaStatusChanged);
    player.setSource(QUrl::fromLocalFile(QStringLiteral("/tmp/any.mp4")));
    player.play();
    EXPECT_EQ(player.playbackState(), MediaPlayer::StoppedState);
    ASSERT_TRUE(errors.wait(5000));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].value<MediaPlayer::Error>(), MediaPlayer::ResourceError);
    EXPECT_EQ(errors[0][1].toString(),
              QStringLiteral("не найден модуль мультимедиа libqelt-multimedia-missing.so, переустановите приложение"));
    EXPECT_TRUE(player.moduleMissing());
    EXPECT_EQ(player.mediaStatus(), MediaPlayer::InvalidMedia);
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_EQ(statuses[0][0].value<MediaPlayer::MediaStatus>(), MediaPlayer::InvalidMedia);
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.duration(), 0);

    // A source taken back before the turn reports nothing.
    player.setSource(QUrl::fromLocalFile(QStringLiteral("/tmp/other.mp4")));
    player.setSource({});
    QTest::qWait(50);
    EXPECT_EQ(errors.size(), 1);
}
