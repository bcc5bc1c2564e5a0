/*
 * Checks when a chat sound may play and which incoming messages deserve one. ChatSoundGate
 * remembers, for each sound, when it was last allowed and refuses a repeat that comes too soon.
 * ChatSoundPlayer reads the clock and the call state through callbacks, asks the gate and passes
 * an allowed sound to its output. Its playIncoming takes another path: it remembers recent keys
 * and reports to a message callback. The tests supply the time as plain milliseconds, so nothing
 * waits.
 */
#include "ChatCompanions/ChatSoundGate.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace qelt;

namespace {

ChatMessage from(const QString& sender)
{
    ChatMessage m;
    m.id = QStringLiteral("m1");
    m.chatId = QStringLiteral("c1");
    m.senderId = sender;
    return m;
}

Date at(qint64 ms) { return Date::fromMilliseconds(ms); }

// Keeps the sounds in playing order, so one comparison checks both their number and their
// sequence.
struct Recorded final : ChatSoundOutput {
    void play(ChatSound sound) override { played.push_back(sound); }
    std::vector<ChatSound> played;
};

} // namespace

TEST(ChatSound, RawValues)
{
    EXPECT_EQ(rawValue(ChatSound::sent), u"sent");
    EXPECT_EQ(rawValue(ChatSound::received), u"received");
    EXPECT_EQ(fromRawValue<ChatSound>(u"received"), ChatSound::received);
    EXPECT_FALSE(fromRawValue<ChatSound>(u"Sent"));
    EXPECT_FALSE(fromRawValue<ChatSound>(u""));
}

TEST(ChatSoundGate, WhoseMessagesAnnounceThemselves)
{
    const std::optional<QString> me = QStringLiteral("me");
    EXPECT_FALSE(ChatSoundGate::announcesIncoming(from(QStringLiteral("me")), me));
    EXPECT_TRUE(ChatSoundGate::announcesIncoming(from(QStringLiteral("peer")), me));
    // Without a known user no sender can be recognised as oneself, so a named sender is announced.
    EXPECT_TRUE(ChatSoundGate::announcesIncoming(from(QStringLiteral("me")), std::nullopt));
    EXPECT_FALSE(ChatSoundGate::announcesIncoming(from(QString()), std::nullopt));

    // Either mark alone makes a message a call: the type here, and below a call payload, even an
    // empty object.
    ChatMessage byType = from(QStringLiteral("peer"));
    byType.type = QStringLiteral("call");
    EXPECT_FALSE(ChatSoundGate::announcesIncoming(byType, me));
    ChatMessage byData = from(QStringLiteral("peer"));
    byData.call = JSONValue(JSONObject{});
    EXPECT_FALSE(ChatSoundGate::announcesIncoming(byData, me));
}

TEST(ChatSoundGate, OneSoundPerGapAndARefusalRecordsNothing)
{
    ChatSoundGate gate;
    EXPECT_TRUE(gate.allow(ChatSound::received, at(10'000), false));
    // The gap is 700 ms from the last allowed sound: 10'699 is one short and 10'700 just enough.
    // Had the refusal at 10'500 been recorded, 10'700 would come only 200 ms later and fail.
    EXPECT_FALSE(gate.allow(ChatSound::received, at(10'500), false));
    EXPECT_FALSE(gate.allow(ChatSound::received, at(10'699), false));
    EXPECT_TRUE(gate.allow(ChatSound::received, at(10'700), false));
    // Each sound has its own time.
    EXPECT_TRUE(gate.allow(ChatSound::sent, at(10'700), false));
}

TEST(ChatSoundGate, NothingDuringACallAndTheFirstSoundAfterItPlays)
{
    ChatSoundGate gate;
    EXPECT_FALSE(gate.allow(ChatSound::received, at(1'000), true));
    EXPECT_FALSE(gate.allow(ChatSound::sent, at(1'100), true));
    // Only 200 ms after the refusal at 1'000, so a time recorded during the call would block this.
    EXPECT_TRUE(gate.allow(ChatSound::received, at(1'200), false));
}

TEST(ChatSoundGate, AClockSetBackDoesNotBlock)
{
    ChatSoundGate gate;
    EXPECT_TRUE(gate.allow(ChatSound::sent, at(50'000), false));
    // The time since the last sound is -100 ms. A plain "less than the gap" test would stay silent
    // until the clock caught up.
    EXPECT_TRUE(gate.allow(ChatSound::sent, at(49'900), false));
}

TEST(ChatSoundPlayer, PlaysThroughTheGate)
{
    Recorded output;
    qint64 now = 1'000;
    bool inCall = false;
    // The lambdas capture by reference, so later changes to now and inCall take effect at the next
    // play.
    ChatSoundPlayer player(output, [&] { return at(now); }, [&] { return inCall; });
    EXPECT_TRUE(player.play(ChatSound::received));
    now += 100;
    EXPECT_FALSE(player.play(ChatSound::received));
    EXPECT_TRUE(player.play(ChatSound::sent));
    now += 1'000;
    inCall = true;
    // The last received sound was 1'100 ms ago, so the gap is over and only the call can refuse
    // this one.
    EXPECT_FALSE(player.play(ChatSound::received));
    EXPECT_EQ(output.played, (std::vector<ChatSound>{ChatSound::received, ChatSound::sent}));
}

namespace qelt {
namespace {

TEST(ChatSoundPlayer, IsSilentInTheBackgroundWithoutHoldingBackTheNextSound)
{
    Recorded output;
    qint64 now = 1'000;
    bool active = false;
    ChatSoundPlayer player(output, [&] { return at(now); }, [] { return false; });
    // Set after construction and optional: the test above plays sounds without it.
    player.setApplicationActive([&] { return active; });
    EXPECT_FALSE(player.play(ChatSound::received));
    active = true;
    now += 100; // within the gap of the sound refused in the background
    EXPECT_TRUE(player.play(ChatSound::received));
    EXPECT_EQ(output.played, (std::vector<ChatSound>{ChatSound::received}));
}

TEST(ChatSoundPlayer, AnnouncesEachMessageOnceAmongTheLast256)
{
    Recorded output;
    // The clock stands still, a call is on and the application is inactive, so each reason for
    // silencing play() applies here.
    ChatSoundPlayer player(output, [] { return at(0); }, [] { return true; });
    player.setApplicationActive([] { return false; });
    QStringList announced;
    player.setMessageSound([&](const QString& key) { announced << key; });
    // Neither a call, the background nor the gate hold an announcement back.
    EXPECT_TRUE(player.playIncoming(u"m0"_qs));
    EXPECT_FALSE(player.playIncoming(u"m0"_qs));
    // Adds m1 to m255, which together with m0 fill the list.
    for (int i = 1; i < ChatSoundPlayer::recentLimit; ++i)
        EXPECT_TRUE(player.playIncoming(u"m"_qs + QString::number(i)));
    EXPECT_FALSE(player.playIncoming(u"m0"_qs)) << "still among the last 256";
    // The new key pushes out m0, the oldest. The refused repeats of m0 did not renew its place, or
    // m1 would have gone instead.
    EXPECT_TRUE(player.playIncoming(u"m256"_qs));
    EXPECT_TRUE(player.playIncoming(u"m0"_qs)) << "gone from the list";
    // 256 first announcements, then m256, then m0 again.
    EXPECT_EQ(announced.size(), 258);
    EXPECT_TRUE(output.played.empty());
}

} // namespace
} // namespace qelt
