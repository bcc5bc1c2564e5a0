/*
 * Checks the view that plays a local video file: when it keeps, replaces or drops its MediaPlayer,
 * where its controls lie, and what it shows when playing fails. The fixture's tests play real
 * generated clips through the media backend. The load tests use a held multimedia module instead,
 * whose load waits for release(), so the states before and after it can be looked at separately.
 * Replaced players are deleted through the event loop, which is why some tests send the deferred
 * deletes themselves and watch with a QPointer.
 */
#include "VideoKit/LocalVideoPlayer.h"

#include "Harness/MediaBackend.h"
#include "Harness/TempHome.h"
#include "../Media/VideoFixture.h"
#include "VideoKit/MediaPlayer.h"
#include "VideoKit/VideoSurface.h"
#include "../Shell/HeldMultimediaModule.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QSlider>

#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class LocalVideoPlayerTest : public TempHomeTest {
protected:
    // Makes a fresh clip in the test's temporary home and returns its address. The clip is two
    // seconds long, so it should still be playing when the states are checked.
    QUrl video(const QString& name)
    {
        const QString path = home.path() + "/" + name;
        // Without sound: the media backend of the tests crashes playing sound with no audio device.
        makeTestVideo(path, VideoSpec{160, 120, 25, 2.0, false, 0});
        return QUrl::fromLocalFile(path);
    }
};

} // namespace

TEST_F(LocalVideoPlayerTest, TheSameFileKeepsItsPlayerAndAnotherGetsANewOneWhileTheOldPauses)
{
    const QUrl first = video("first.mp4");
    const QUrl second = video("second.mp4");
    LocalVideoPlayer view;
    view.resize(320, 240);
    EXPECT_EQ(view.player(), nullptr);

    view.setVideo(first, true);
    // A QPointer turns null when the player is deleted, so the test can follow the old player past
    // its replacement.
    QPointer<MediaPlayer> playing = view.player();
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->source(), first);
    EXPECT_EQ(playing->playbackState(), MediaPlayer::PlayingState);

    // A redraw with the same file keeps the player where it is.
    view.setVideo(first, false);
    // The false just passed does not pause the kept player: the flag takes effect when a player is
    // made for a file.
    EXPECT_EQ(view.player(), playing.data());
    EXPECT_EQ(playing->playbackState(), MediaPlayer::PlayingState);

    view.setVideo(second, false);
    ASSERT_TRUE(view.player());
    EXPECT_NE(view.player(), playing.data());
    EXPECT_EQ(view.player()->source(), second);
    EXPECT_NE(view.player()->playbackState(), MediaPlayer::PlayingState);
    // The old player may already be gone here or may still await deletion. If it is still there,
    // it must not go on playing beside the new one.
    if (playing) {
        EXPECT_NE(playing->playbackState(), MediaPlayer::PlayingState);
    }
    // The replaced player goes; only one is ever left.
    QTest::qWait(0);
    // Deferred deletes are sent by hand, because the test runs outside an application event loop
    // that would otherwise handle them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(playing);
}

TEST_F(LocalVideoPlayerTest, APlayerWithoutALocalFileIsReplacedEvenForTheSameAddress)
{
    const QUrl file = video("clip.mp4");
    LocalVideoPlayer view;
    view.setVideo(file, false);
    MediaPlayer* player = view.player();
    ASSERT_TRUE(player);
    // Empties the player's source behind the view's back. The view must look at what its player
    // really holds: comparing the new address with the last one it was given would keep a player
    // with nothing to play.
    player->setSource(QUrl());
    view.setVideo(file, true);
    EXPECT_NE(view.player(), player);
    EXPECT_EQ(view.player()->playbackState(), MediaPlayer::PlayingState);
}

TEST_F(LocalVideoPlayerTest, TakingTheViewOffTheScreenStopsTheSound)
{
    const QUrl file = video("clip.mp4");
    LocalVideoPlayer view;
    view.show();
    view.setVideo(file, true);
    QPointer<MediaPlayer> player = view.player();
    ASSERT_TRUE(player);
    // Hiding drops the player at once rather than pausing it, so the position is not kept for the
    // next show.
    view.hide();
    EXPECT_EQ(view.player(), nullptr);
    if (player) {
        EXPECT_NE(player->playbackState(), MediaPlayer::PlayingState);
    }
    // Shown again, the same file starts over with a new player, paused.
    view.show();
    view.setVideo(file, false);
    ASSERT_TRUE(view.player());
    EXPECT_NE(view.player()->playbackState(), MediaPlayer::PlayingState);
    // release() drops the player while the view stays on the screen, the same result that hiding
    // gives.
    view.release();
    EXPECT_EQ(view.player(), nullptr);
}

// The controls are drawn over the picture's bottom, not in a bar of their own under it.
TEST_F(LocalVideoPlayerTest, TheControlsLieOverTheBottomOfThePicture)
{
    LocalVideoPlayer view;
    view.resize(320, 240);
    view.show();
    view.setVideo(video("clip.mp4"), false);
    QCoreApplication::processEvents();
    const auto* seek = view.findChild<QSlider*>(QStringLiteral("localVideoSeek"));
    ASSERT_TRUE(seek);
    // Both rectangles are mapped to the view's coordinates, since the slider and the surface may
    // have different parents. With the picture filling the 320 by 240 view, its centre is at y 119
    // and the slider must start below that.
    const QRect picture(view.surface()->mapTo(&view, QPoint(0, 0)), view.surface()->size());
    const QRect bar(seek->mapTo(&view, QPoint(0, 0)), seek->size());
    EXPECT_TRUE(picture.contains(bar)) << "the slider lies inside the picture";
    EXPECT_GT(bar.top(), picture.center().y()) << "in its lower half";
    EXPECT_EQ(picture.height(), view.height()) << "nothing under the picture takes its height";
}

TEST(LocalVideoPlayerTime, ShowsMinutesAndSeconds)
{
    EXPECT_EQ(LocalVideoPlayer::timeText(0, 0), "0:00 / 0:00");
    // Times are in milliseconds and are cut to whole seconds, not rounded: 5999 shows 0:05, and
    // 80000 is 80 seconds, shown as 1:20.
    EXPECT_EQ(LocalVideoPlayer::timeText(5'999, 80'000), "0:05 / 1:20");
    // A negative position counts as zero, so no minus sign is shown.
    EXPECT_EQ(LocalVideoPlayer::timeText(-5, 600'000), "0:00 / 10:00");
}

TEST(LocalVideoPlayerLoad, AViewWhoseModuleFailsToLoadSaysWhyAndOffersNoPlay)
{
    // The false makes the held load end in failure once it is released.
    test::HeldMultimediaModule module(false);
    LocalVideoPlayer view(nullptr, module.loader());
    view.setVideo(QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mp4")), true);
    // While the module loads the view looks as it does while a file opens: playing, no error.
    EXPECT_EQ(view.player()->playbackState(), MediaPlayer::PlayingState);
    EXPECT_TRUE(view.errorText().isEmpty());
    // Until this call the load cannot finish, so the checks above see the loading state without a
    // race.
    module.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.errorText().isEmpty(); }, 5000));
    EXPECT_EQ(view.errorText(), QStringLiteral("Не удалось воспроизвести видео: не найден модуль мультимедиа "
                                               "libqelt-multimedia.so, переустановите приложение."));
    EXPECT_FALSE(view.findChild<QSlider*>(QStringLiteral("localVideoSeek"))->isEnabled());
    // Another video clears the old one's error until its own answer.
    view.setVideo(QUrl::fromLocalFile(QStringLiteral("/tmp/other.mp4")), false);
    EXPECT_TRUE(view.errorText().isEmpty());
    // The second video gets the module's failure as well, in a later turn of the event loop. That
    // gap is what lets the check above see an empty error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.errorText().isEmpty(); }, 5000));
    EXPECT_EQ(module.loadsOnMainThread(), 0);
}

// A player that fails (the backend's pipeline broke, the format is not known) says so in
// Russian instead of its own English text, and no longer shows itself playing at 0:00.
TEST(LocalVideoPlayerLoad, AVideoThatFailsToPlaySaysWhyAndOffersNoPlay)
{
    const struct {
        const char* what;
        MediaPlayer::Error error;
        QString shown;
    } cases[] = {
        {"a broken pipeline", MediaPlayer::ResourceError, QStringLiteral("Не удалось воспроизвести видео.")},
        {"an unknown format", MediaPlayer::FormatError,
         QStringLiteral("Не удалось воспроизвести видео: формат не поддерживается.")},
    };
    test::HeldMultimediaModule module;
    // Released before any view exists, so each view's load may finish without waiting.
    module.release();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocalVideoPlayer view(nullptr, module.loader());
        view.setVideo(QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mp4")), true);
        // fail() below is called on the module's player, so the test first waits until that player
        // exists and is playing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return module.player && module.player->state() == MediaPlayerPort::State::playing; }, 5000));
        auto* play = view.findChild<QAbstractButton*>();
        ASSERT_TRUE(play);
        EXPECT_EQ(play->toolTip(), QStringLiteral("Пауза"));
        // The English text stands for the backend's own message. The view picks its words by the
        // error code and must not show this text.
        module.player->fail(int(c.error), QStringLiteral("Internal data stream error."));
        EXPECT_EQ(view.errorText(), c.shown);
        EXPECT_EQ(play->toolTip(), QStringLiteral("Воспроизвести"));
        EXPECT_FALSE(play->isEnabled());
        EXPECT_FALSE(view.findChild<QSlider*>(QStringLiteral("localVideoSeek"))->isEnabled());
        // Another video starts clean.
        view.setVideo(QUrl::fromLocalFile(QStringLiteral("/tmp/other.mp4")), false);
        // The source must be the latest thing told to the module's player. Checking the last entry
        // also works in the second case, where the list may hold entries from the first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return module.told.endsWith(QStringLiteral("source other.mp4")); }, 5000));
        EXPECT_TRUE(view.errorText().isEmpty());
        EXPECT_TRUE(play->isEnabled());
        // The module outlives this case's view. Without the reset, the next case's wait could be
        // met by the player of the view just closed.
        module.player = nullptr;
    }
}

TEST(LocalVideoPlayerLoad, AViewClosedWhileTheModuleLoadsTakesNothingAfterwards)
{
    test::HeldMultimediaModule module;
    {
        // Held by pointer so that the view can be destroyed in mid-test, while the load is still
        // held.
        auto view = std::make_unique<LocalVideoPlayer>(nullptr, module.loader());
        view->show();
        view->setVideo(QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mp4")), true);
        QPointer<MediaPlayer> player = view->player();
        view.reset();
        // The player goes a turn after its view.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(player);
    }
    // The load ends only now, with nobody left to receive it. No module player may be made and
    // nothing may be told.
    module.release();
    ASSERT_TRUE(module.settle());
    EXPECT_EQ(module.player, nullptr);
    EXPECT_TRUE(module.told.isEmpty());
}
