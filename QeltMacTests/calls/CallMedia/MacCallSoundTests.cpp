/*
 * Checks which call tones sound, on which output, for how long, and which of them silence the
 * others. The sound object asks a fake factory for players and takes its time from a fake clock,
 * so a test advances the seconds itself and then reads the records the factory kept. A record
 * stays readable after its player is gone, and its place in the list is the order in which the
 * players were made. The last test uses the real Qt players instead, with their worker held, to
 * show that the tone's file is written there.
 */
#include "CallMedia/MacCallSound.h"

#include "CallEngine/FakeCallClock.h"
#include "CallSystem/CallTones.h"
#include "Harness/TestTask.h"
#include "Harness/WorkerHold.h"
#include "Support/SerialQueue.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// What would sound: every player made, with its bytes, loop and output.
struct Recorded {
    QByteArray wav;
    bool loop = false;
    std::optional<QString> output;
    int plays = 0;
    bool playing = false;
};

// Makes silent players and keeps a record of each. Names missing from bundles give no value, which
// sends the sound object to its generated tone, or to silence where it has none.
class FakePlayers final : public CallTonePlayers {
public:
    std::optional<QByteArray> bundled(const QString& name) override
    {
        if (bundles.contains(name))
            return bundles.value(name);
        return std::nullopt;
    }
    std::unique_ptr<CallTonePlayer> make(const QByteArray& wav, bool loop, const std::optional<QString>& output) override
    {
        made.push_back(std::make_shared<Recorded>(Recorded{wav, loop, output}));
        return std::make_unique<Player>(made.back());
    }
    // Shares its record with the made list, so a test can read it after the sound object has
    // dropped the player. Destroying a player does not clear the playing flag; that takes a call
    // to stop().
    struct Player final : CallTonePlayer {
        explicit Player(std::shared_ptr<Recorded> r) : r(std::move(r)) {}
        bool play() override
        {
            ++r->plays;
            r->playing = true;
            return true;
        }
        void stop() override { r->playing = false; }
        bool isPlaying() const override { return r->playing; }
        // In seconds. The end-tone test relies on it: at 0 s the tone still counts as sounding, at
        // 0.31 s it is over.
        double duration() const override { return 0.3; }
        std::shared_ptr<Recorded> r;
    };
    QHash<QString, QByteArray> bundles;
    std::vector<std::shared_ptr<Recorded>> made;
};

// The sound object comes last because it is built from the members above it. Its callback captures
// this Rig and reads output when a tone asks, so a test may reset output after construction, but a
// Rig must not be copied or moved.
struct Rig {
    std::shared_ptr<FakePlayers> players = std::make_shared<FakePlayers>();
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    std::optional<QString> output = QStringLiteral("qelt_headset");
    MacCallSound sound{players, clock, [this] { return output; }};
};

} // namespace

TEST(MacCallSound, TheRingtoneIsTwoGroupsOfFourNotesAndPlaysOnTheChosenOutput)
{
    const QByteArray wav = MacCallSound::ringtoneWAV();
    // A 44-byte WAV header, then 134064 samples of two bytes each: 268172 bytes in all.
    EXPECT_EQ(wav.size(), 44 + 134064 * 2);
    {
        Rig unchosen;
        unchosen.output.reset();
        unchosen.sound.startRingtone();
        ASSERT_EQ(unchosen.players->made.size(), 1u);
        EXPECT_EQ(unchosen.players->made[0]->output, std::nullopt) << "no choice: the system's output";
    }
    Rig rig;
    rig.sound.startRingtone();
    ASSERT_EQ(rig.players->made.size(), 1u);
    EXPECT_TRUE(rig.players->made[0]->loop);
    EXPECT_EQ(rig.players->made[0]->output, QStringLiteral("qelt_headset")) << "the speaker chosen for calls";
    // A second start while it rings makes no second player.
    rig.sound.startRingtone();
    EXPECT_EQ(rig.players->made.size(), 1u);
    // Stopping the call's tones leaves the ringtone ringing; its guard ends it.
    rig.sound.stopTones();
    EXPECT_TRUE(rig.players->made[0]->playing);
    // The guard is 60 s: still ringing at 59, stopped at 60.
    rig.clock->advance(59);
    EXPECT_TRUE(rig.players->made[0]->playing);
    rig.clock->advance(1);
    EXPECT_FALSE(rig.players->made[0]->playing);
}

TEST(MacCallSound, ASecondRingbackKeepsTheFirstAndItsGuard)
{
    Rig rig;
    rig.sound.startRingback();
    rig.clock->advance(30);
    rig.sound.startRingback();
    ASSERT_EQ(rig.players->made.size(), 1u);
    EXPECT_EQ(rig.players->made[0]->wav, CallTones::ringbackWAV());
    EXPECT_EQ(rig.players->made[0]->output, QStringLiteral("qelt_headset"));
    // 30 + 35 = 65 s after the first start. Had the second start set the guard anew, the tone
    // would go on until 95 s.
    rig.clock->advance(35);
    EXPECT_FALSE(rig.players->made[0]->playing) << "the first start's 65 s hold";
}

TEST(MacCallSound, OneEndToneAtATimeAndBusyAfterItIsSilent)
{
    Rig rig;
    rig.sound.startRingback();
    rig.sound.startLostBeep();
    // The end tone silences both running tones before it sounds. The records are then 0 for the
    // ringback, 1 for the lost beep and 2 for the hangup.
    rig.sound.hangupTone();
    EXPECT_FALSE(rig.players->made[0]->playing); // ringback
    EXPECT_FALSE(rig.players->made[1]->playing); // lost beep
    ASSERT_EQ(rig.players->made.size(), 3u);
    EXPECT_EQ(rig.players->made[2]->wav, CallTones::hangupWAV());
    rig.sound.hangupTone();
    // No time has passed on the clock, so the hangup tone is still within its 0.3 s, and neither
    // call makes a player.
    rig.sound.busyTone();
    EXPECT_EQ(rig.players->made.size(), 3u);
    rig.clock->advance(0.31);
    rig.sound.busyTone();
    EXPECT_EQ(rig.players->made.size(), 4u);
}

TEST(MacCallSound, TheLostBeepRepeatsEveryFourSecondsForTwoMinutes)
{
    Rig rig;
    rig.sound.startLostBeep();
    rig.sound.startLostBeep();
    ASSERT_EQ(rig.players->made.size(), 1u);
    EXPECT_EQ(rig.players->made[0]->wav, CallTones::lostBeepWAV());
    rig.clock->advance(8);
    // Beeps at 0, 4 and 8 s, all from one player that is played again.
    EXPECT_EQ(rig.players->made[0]->plays, 3);
    rig.clock->advance(112);
    // At 8 + 112 = 120 s the beeping has to be over. The count is compared with itself 8 s later,
    // time enough for two more beeps if the timer still ran.
    const int plays = rig.players->made[0]->plays;
    rig.clock->advance(8);
    EXPECT_EQ(rig.players->made[0]->plays, plays) << "still beeping after 120 s";
}

TEST(MacCallSound, BundledTonesWinAndWithoutThemTheConnectToneIsSilent)
{
    Rig rig;
    rig.output.reset();
    rig.sound.connectTone();
    EXPECT_TRUE(rig.players->made.empty());
    // Added after a connect tone already failed to find its bundle: the miss is not remembered, so
    // the next request finds it.
    rig.players->bundles.insert(QStringLiteral("call_connect"), QByteArrayLiteral("connect"));
    rig.players->bundles.insert(QStringLiteral("call_busy"), QByteArrayLiteral("busy"));
    rig.sound.connectTone();
    rig.sound.busyTone();
    ASSERT_EQ(rig.players->made.size(), 2u);
    EXPECT_EQ(rig.players->made[0]->wav, QByteArrayLiteral("connect"));
    EXPECT_EQ(rig.players->made[1]->wav, QByteArrayLiteral("busy"));
    EXPECT_EQ(rig.players->made[1]->output, std::nullopt);
}

TEST(MacCallSound, ATonesFileIsWrittenOnTheWorkerNotOnTheMainThread)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/call-tones");
    // A file left by an earlier run would make the write unnecessary and the checks below
    // meaningless.
    QDir(folder).removeRecursively();
    auto worker = std::make_shared<SerialQueue>(QStringLiteral("test-call-tones"));
    WorkerHold hold;
    // The hook occupies the worker, and the wait makes sure it has done so before any player is
    // made. Work submitted later has to queue behind it.
    worker->submit(hold.hook());
    hold.waitUntilHeld();

    const auto players = makeQtCallTonePlayers(worker);
    const QByteArray wav = CallTones::hangupWAV();
    auto player = players->make(wav, false, std::nullopt);
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->play()) << "asked for before its file is there";
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(QDir(folder).isEmpty()) << "written on the main thread";
    EXPECT_TRUE(hold.release()) << "make() waited for the worker";

    // The write happens on the worker after the release, so the file has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return QDir(folder).entryList({QStringLiteral("*.wav")}).size() == 1; }));
    EXPECT_GT(player->duration(), 0);
    // The same tone again needs no second write.
    auto again = players->make(wav, false, std::nullopt);
    // Counts files of any name, so a second or leftover temporary file would show here too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}
