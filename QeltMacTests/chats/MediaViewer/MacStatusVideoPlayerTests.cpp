/*
 * Plays a short generated clip through the status video player and follows what the player reports
 * to the playback gate. The fixture builds the gate on a fake clock and collects its ready, failed
 * and finished reports in `heard`, in the order they come. A player is given the gate when it is
 * built, so a test decides by calling show() before or after that whether playing is already
 * wanted while the clip loads.
 */
#include "MediaViewer/MacStatusVideoPlayer.h"

#include "CallEngine/FakeCallClock.h"
#include "Harness/MediaBackend.h"
#include "Harness/TempHome.h"
#include "Statuses/StatusPlaybackGate.h"
#include "../../foundation/Media/VideoFixture.h"
#include "VideoKit/MediaPlayer.h"
#include "VideoKit/VideoSink.h"

#include <QtCore/QDeadlineTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class MacStatusVideoPlayerTest : public TempHomeTest {
protected:
    MacStatusVideoPlayerTest()
    {
        StatusItem item;
        item.id = QStringLiteral("v");
        item.kind = QStringLiteral("video");
        gate = std::make_unique<StatusPlaybackGate>(item, [] { return 5; }, clock, true);
        // Only the change to true is noted, so a gate that goes back to not ready adds nothing to
        // the list.
        QObject::connect(gate.get(), &StatusPlaybackGate::isReadyChanged, [this](bool ready) {
            if (ready)
                heard << QStringLiteral("ready");
        });
        QObject::connect(gate.get(), &StatusPlaybackGate::hasFailedChanged, [this](bool failed) {
            if (failed)
                heard << QStringLiteral("failed");
        });
        gate->onFinished = [this] { heard << QStringLiteral("finished"); };
    }
    QUrl clip(double seconds)
    {
        const QString path = home.path() + "/clip.mp4";
        // Without sound: the media backend of the tests crashes playing sound with no audio device.
        makeTestVideo(path, VideoSpec{160, 120, 25, seconds, false, 0});
        return QUrl::fromLocalFile(path);
    }
    // Polls in steps of 10 ms, with the event loop running in between. The condition is asked once
    // more at the end, so a success during the last wait still counts.
    static bool eventually(const std::function<bool()>& condition, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!condition() && !deadline.hasExpired())
            QTest::qWait(10);
        return condition();
    }
    void show()
    {
        gate->setTabVisible(true);
        gate->setActive(true);
    }

    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    std::unique_ptr<StatusPlaybackGate> gate;
    QStringList heard;
};

TEST_F(MacStatusVideoPlayerTest, WithoutAnAddressTheGateFailsAtOnceAndStopStillStopsIt)
{
    MacStatusVideoPlayer player(gate.get(), std::nullopt, false);
    // The event loop has not run yet, so the failure was reported from within the constructor.
    EXPECT_EQ(heard, QStringList{"failed"});
    EXPECT_EQ(player.player(), nullptr);
    show();
    EXPECT_FALSE(gate->shouldPlay());
    player.stop();
    // A second stop must be harmless.
    player.stop();
    EXPECT_TRUE(player.isStopped());
    gate->videoReady(); // a stopped gate takes nothing more
    EXPECT_FALSE(gate->isReady());
}

TEST_F(MacStatusVideoPlayerTest, AClipIsReportedReadyOncePlaysUnderTheGateAndEndsAtFullProgress)
{
    show(); // shouldPlay asked before the clip is ready starts nothing
    MacStatusVideoPlayer player(gate.get(), clip(0.6), true);
    VideoSink sink; // the picture goes somewhere, as the viewer's surface takes it
    player.player()->setVideoSink(&sink);
    // Loading needs the event loop, so nothing plays yet although the gate is already shown.
    EXPECT_FALSE(player.isPlaying());
    ASSERT_TRUE(eventually([&] { return heard.contains("finished"); }));
    // Counted rather than just looked for: loading, playing and ending may report ready only once
    // between them.
    EXPECT_EQ(heard.count("ready"), 1);
    EXPECT_EQ(player.progress(), 1.0);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.player()->isMuted());

    // Rewound by the gate going inactive, then played again from the start.
    gate->setActive(false);
    EXPECT_EQ(player.progress(), 0.0);
    EXPECT_EQ(player.player()->position(), 0);
    int mutes = 0;
    QObject::connect(&player, &MacStatusVideoPlayer::mutedChanged, [&] { ++mutes; });
    player.setMuted(false);
    player.setMuted(false);
    // The second call changes nothing and so must not signal.
    EXPECT_EQ(mutes, 1);

    player.stop();
    EXPECT_TRUE(gate->shouldPlay() == false);
    const QStringList before = heard;
    // Gives a late report from the media player time to arrive; after stop() none may reach the
    // gate.
    QTest::qWait(100);
    EXPECT_EQ(heard, before);
}

} // namespace
