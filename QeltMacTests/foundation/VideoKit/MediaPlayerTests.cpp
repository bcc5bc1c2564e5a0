// The views' media player over the multimedia module: a file's frames reach the sink it is
// given, and without the module a source fails with the module's reason, never a crash;
// while the module loads on its worker the player keeps what it is asked.

#include "VideoKit/MediaPlayer.h"

#include "Harness/MediaBackend.h"
#include "Harness/TempHome.h"
#include "../Shell/HeldMultimediaModule.h"
#include "VideoKit/VideoSink.h"
#include "../Media/VideoFixture.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// A loader for a library that does not exist. The static keeps the result for the whole run, so
// the returned reference stays valid and the load is tried once.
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
    // Counts what reaches the sink and checks that frames arrive at the clip's own 160 by 120, not
    // scaled.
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
    // Nobody stops the player: the one-second clip runs out by itself, and reaching the end also
    // leaves the playing state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.mediaStatus() == MediaPlayer::EndOfMedia; }, 10'000));
    EXPECT_EQ(player.playbackState(), MediaPlayer::StoppedState);

    player.setVideoSink(nullptr);
    const int before = frames;
    // The player stands at the end of the clip, so it is rewound before playing again. Otherwise
    // the unchanged count could just mean that there was nothing left to show.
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
    // play() does not enter the playing state here, and the error has not been told yet: the wait
    // below needs a signal that arrives from the event loop after these calls.
    EXPECT_EQ(player.playbackState(), MediaPlayer::StoppedState);
    ASSERT_TRUE(errors.wait(5000));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].value<MediaPlayer::Error>(), MediaPlayer::ResourceError);
    EXPECT_EQ(errors[0][1].toString(),
              QStringLiteral("не найден модуль мультимедиа libqelt-multimedia-missing.so, переустановите приложение"));
    EXPECT_TRUE(player.moduleMissing());
    EXPECT_EQ(player.mediaStatus(), MediaPlayer::InvalidMedia);
    // One status change in all: the source goes straight to invalid without passing through
    // loading, unlike the held loads below.
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_EQ(statuses[0][0].value<MediaPlayer::MediaStatus>(), MediaPlayer::InvalidMedia);
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.duration(), 0);

    // A source taken back before the turn reports nothing.
    player.setSource(QUrl::fromLocalFile(QStringLiteral("/tmp/other.mp4")));
    // Setting and clearing the source in one turn withdraws the pending failure, so the error
    // count stays at 1.
    player.setSource({});
    QTest::qWait(50);
    EXPECT_EQ(errors.size(), 1);
}

// What a view asks of a player while the module loads on its worker is kept and handed to
// the module's player, in order, once it is there.
TEST(MediaPlayer, AskedToPlayDuringTheLoadItPlaysFromTheAskedPositionOnceTheLoadEnds)
{
    // Holds the load on its worker until release(), which gives the test time to ask things of a
    // player that has no module yet.
    test::HeldMultimediaModule module;
    MediaPlayer player(nullptr, module.loader());
    VideoSink sink;
    QSignalSpy states(&player, &MediaPlayer::playbackStateChanged);
    QSignalSpy statuses(&player, &MediaPlayer::mediaStatusChanged);
    player.setVideoSink(&sink);
    player.setMuted(true);
    player.setSource(QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mp4")));
    player.setPosition(1500);
    player.play();

    // Meanwhile the player answers what it was asked, and nothing reached a module.
    EXPECT_EQ(player.playbackState(), MediaPlayer::PlayingState);
    EXPECT_EQ(player.mediaStatus(), MediaPlayer::LoadingMedia);
    EXPECT_EQ(player.position(), 1500);
    // The duration is unknown until a module's player opens the file; it becomes 4000 after the
    // release below.
    EXPECT_EQ(player.duration(), 0);
    EXPECT_FALSE(player.moduleMissing());
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states[0][0].value<MediaPlayer::PlaybackState>(), MediaPlayer::PlayingState);
    // Lets the event loop run for a while, so that a module player made too early would show up in
    // the next check.
    QTest::qWait(50);
    EXPECT_EQ(module.player, nullptr);

    module.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return module.player != nullptr; }, 5000));
    // The sound and the sink come first, then the source, and the position and play after it, as
    // both apply to an opened file. Muting is told before the frames although the sink was set
    // first, so settings follow a fixed order rather than that of the calls.
    EXPECT_EQ(module.told, (QStringList{"muted", "frames", "source clip.mp4", "position 1500", "play"}));
    EXPECT_EQ(player.playbackState(), MediaPlayer::PlayingState);
    EXPECT_EQ(player.position(), 1500);
    EXPECT_EQ(player.duration(), 4000);
    EXPECT_EQ(states.size(), 1) << "playing is told once, when it was asked";
    // The status starts at loading and ends at loaded. The test leaves open how many changes come
    // between.
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses[0][0].value<MediaPlayer::MediaStatus>(), MediaPlayer::LoadingMedia);
    EXPECT_EQ(statuses.last()[0].value<MediaPlayer::MediaStatus>(), MediaPlayer::LoadedMedia);
    QImage frame(32, 24, QImage::Format_RGB32);
    frame.fill(Qt::green);
    // Frames shown by the module's player after the load must reach the sink that was given before
    // it.
    module.player->showFrame(frame);
    EXPECT_EQ(sink.videoFrame(), frame);
    EXPECT_EQ(module.loads(), 1);
    EXPECT_EQ(module.loadsOnMainThread(), 0) << "the module is loaded on its worker, never on the main thread";
}

TEST(MediaPlayer, WhatIsAskedLastDuringTheLoadIsWhatTheModulesPlayerIsTold)
{
    const QUrl first = QUrl::fromLocalFile(QStringLiteral("/tmp/first.mp4"));
    const QUrl second = QUrl::fromLocalFile(QStringLiteral("/tmp/second.mp4"));
    struct Case {
        const char* name;
        // Runs the calls on a player whose load is still held; told is what the module's player
        // must hear after the release.
        std::function<void(MediaPlayer&)> ask;
        QStringList told;
        MediaPlayer::PlaybackState state;
        qint64 position;
    };
    // No case sets a sink or mutes, so each list starts with "sound" and "no frames". The rest is
    // the final wish, not a replay of the calls: play then pause tells only "pause", and a
    // position of zero is not told. In the stop case the 900 is rewound to 0 and play is
    // cancelled, so just the source remains.
    const std::vector<Case> cases = {
        {"a pause after play stays paused", [&](MediaPlayer& p) { p.setSource(first); p.play(); p.pause(); },
         {"sound", "no frames", "source first.mp4", "pause"}, MediaPlayer::PausedState, 0},
        {"a pause at a position", [&](MediaPlayer& p) { p.setSource(first); p.pause(); p.setPosition(700); },
         {"sound", "no frames", "source first.mp4", "position 700", "pause"}, MediaPlayer::PausedState, 700},
        {"a stop rewinds", [&](MediaPlayer& p) { p.setSource(first); p.setPosition(900); p.play(); p.stop(); },
         {"sound", "no frames", "source first.mp4"}, MediaPlayer::StoppedState, 0},
        {"another source starts over",
         [&](MediaPlayer& p) { p.setSource(first); p.setPosition(900); p.play(); p.setSource(second); },
         {"sound", "no frames", "source second.mp4"}, MediaPlayer::StoppedState, 0},
        {"a source taken back", [&](MediaPlayer& p) { p.setSource(first); p.play(); p.setSource({}); p.play(); },
         {"sound", "no frames"}, MediaPlayer::StoppedState, 0},
    };
    for (const Case& c : cases) {
        // A new module for each case, so that the told list and the load start empty.
        test::HeldMultimediaModule module;
        MediaPlayer player(nullptr, module.loader());
        c.ask(player);
        // The state is checked before and after the release: the answer given during the load must
        // still hold once the module's player takes over.
        EXPECT_EQ(player.playbackState(), c.state) << c.name;
        module.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return module.player != nullptr; }, 5000)) << c.name;
        EXPECT_EQ(module.told, c.told) << c.name;
        EXPECT_EQ(player.playbackState(), c.state) << c.name;
        EXPECT_EQ(player.position(), c.position) << c.name;
    }
}

TEST(MediaPlayer, AFailedLoadStopsWhatWasAskedAndTellsTheModulesReason)
{
    test::HeldMultimediaModule module(false);
    MediaPlayer player(nullptr, module.loader());
    QSignalSpy errors(&player, &MediaPlayer::errorOccurred);
    QSignalSpy states(&player, &MediaPlayer::playbackStateChanged);
    player.setSource(QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mp4")));
    // The position is asked for before the failure, to show that the failure also clears it: 800
    // goes back to 0.
    player.setPosition(800);
    player.play();
    module.release();
    ASSERT_TRUE(errors.wait(5000));
    EXPECT_EQ(errors[0][0].value<MediaPlayer::Error>(), MediaPlayer::ResourceError);
    EXPECT_EQ(errors[0][1].toString(),
              QStringLiteral("не найден модуль мультимедиа libqelt-multimedia.so, переустановите приложение"));
    EXPECT_TRUE(player.moduleMissing());
    EXPECT_EQ(player.mediaStatus(), MediaPlayer::InvalidMedia);
    EXPECT_EQ(player.playbackState(), MediaPlayer::StoppedState);
    // Playing when it was asked, then stopped when the load failed. A view that already shows
    // itself playing depends on the second signal.
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[1][0].value<MediaPlayer::PlaybackState>(), MediaPlayer::StoppedState);
    EXPECT_EQ(player.position(), 0);
    // A later play() is refused too: with the module missing, the player must not claim to be
    // playing.
    player.play();
    EXPECT_EQ(player.playbackState(), MediaPlayer::StoppedState);
}

TEST(MediaPlayer, APlayerGoneBeforeTheLoadEndsTakesNothingAfterwards)
{
    test::HeldMultimediaModule module;
    {
        // The sink is declared after the player, so it is destroyed first at the end of this
        // scope. The player has to cope with its sink going before it does, and both are gone when
        // the load ends.
        MediaPlayer player(nullptr, module.loader());
        VideoSink sink;
        player.setVideoSink(&sink);
        player.setSource(QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mp4")));
        player.play();
    }
    module.release();
    ASSERT_TRUE(module.settle());
    // The load itself still ran to its end, so the empty results below come from the player being
    // gone and not from a load that never started.
    EXPECT_EQ(module.loads(), 1);
    EXPECT_EQ(module.player, nullptr) << "no player was made for a player gone";
    EXPECT_TRUE(module.told.isEmpty());
}
