/*
 * Drives the playback coordinator the way an audio player would: begin a voice, report its first
 * sound, progress and end, and look at the snapshot left after each step. The fixture joins the
 * coordinator to a listening store and records what its callbacks publish. Reports carry the token
 * of the current attempt, which changes with a pause or a new item, so late ones can be told
 * apart. The account, the message list and the handlers themselves can also change under a running
 * playback, and those cases are covered here too.
 */
#include "Chats/VoicePlaybackCoordinator069.h"

#include "Chats/VoiceListeningStore.h"
#include "Settings/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qelt;

namespace {

using Phase = VoicePlaybackSnapshot069::Phase;

Attachment audio(const char* url, std::optional<qint64> durationMs = 10'000)
{
    Attachment a;
    a.kind = QStringLiteral("audio");
    a.url = QString::fromLatin1(url);
    a.durationMs = durationMs;
    return a;
}

// The default sender differs from the account "me", so a message is someone else's unless a case
// says otherwise.
ChatMessage message(const char* id, qint64 at, std::vector<Attachment> attachments,
                    ChatMessage::Status status = ChatMessage::Status::sent, const char* sender = "u2")
{
    ChatMessage m;
    m.id = QString::fromLatin1(id);
    m.chatId = QStringLiteral("c1");
    m.senderId = QString::fromLatin1(sender);
    m.senderName = QStringLiteral("Анна");
    m.senderAvatar = QStringLiteral("/uploads/anna.jpg");
    m.createdAt = Date::fromMicroseconds(at);
    m.attachments = std::move(attachments);
    m.status = status;
    return m;
}

VoiceIdentity voice(const char* messageId, const char* url)
{
    return {QStringLiteral("me"), QStringLiteral("c1"), QString::fromLatin1(messageId), QString::fromLatin1(url)};
}

ChatRoute route(const char* chat = "c1")
{
    return ChatRoute::make(QString::fromLatin1(chat), QStringLiteral("Анна"), QStringLiteral("u2"),
                           QStringLiteral("private"));
}

// The second voice lasts 4 s instead of 10 s, so a duration carried over from the first would be
// noticed.
std::vector<ChatMessage> threeVoices()
{
    return {message("a", 10, {audio("/uploads/a.m4a")}), message("b", 20, {audio("/uploads/b.m4a", 4'000)}),
            message("c", 30, {audio("/uploads/c.m4a")})};
}

// The member order matters: the store refers to the defaults and the player holds a pointer to the
// store, so each is built after what it uses and destroyed before it.
struct Fixture {
    UserDefaults defaults{UserDefaults::inMemory};
    VoiceListeningStore store{defaults};
    VoicePlaybackCoordinator069 player{VoicePlaybackSpeed::oneAndHalf, &store};
    std::vector<std::optional<VoicePlaybackSnapshot069>> published;
    std::vector<VoiceIdentity> actualStarts;

    Fixture()
    {
        // The account is set before the handlers are attached, so the records hold only what a
        // test does itself. The handlers capture this, so a fixture must stay where it was built.
        player.setAccount(QStringLiteral("me"));
        player.onChange = [this](const std::optional<VoicePlaybackSnapshot069>& s) { published.push_back(s); };
        player.onActualStart = [this](const VoicePlaybackItem069& item) { actualStarts.push_back(item.identity); };
    }
    // With no playback this gives -1, which the coordinator must refuse like an outdated token.
    qint64 token() const { return player.snapshot() ? player.snapshot()->token : -1; }
    // Sound starts and the item plays to its end.
    VoiceChain::Advance playThrough()
    {
        // The result is ignored because the item may have started already; the end is what callers
        // ask about.
        player.didStart(token());
        return player.naturalEnd(token());
    }
};

} // namespace

TEST(VoicePlaybackCoordinator069, PlaysTheRunOfAChatOneAfterAnotherAndMarksEachStart)
{
    Fixture f;
    const auto item = f.player.begin(voice("a", "/uploads/a.m4a"), route(), threeVoices());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->senderName, QStringLiteral("Анна"));
    EXPECT_EQ(item->senderAvatarURL, QStringLiteral("/uploads/anna.jpg"));
    EXPECT_TRUE(item->canReportListening);
    ASSERT_TRUE(f.player.snapshot());
    // Begin only prepares the item: it stays in buffering until the first sound is reported.
    EXPECT_EQ(f.player.snapshot()->phase, Phase::buffering);
    EXPECT_EQ(f.player.snapshot()->durationMs, 10'000);
    EXPECT_EQ(f.player.snapshot()->speed, VoicePlaybackSpeed::oneAndHalf);

    const qint64 first = f.token();
    EXPECT_TRUE(f.player.didStart(first));
    EXPECT_FALSE(f.player.didStart(first)); // only the first sound counts
    EXPECT_EQ(f.actualStarts, std::vector{voice("a", "/uploads/a.m4a")});
    // The store is marked by the start report, not by begin, so a voice that never sounded is not
    // counted as listened.
    EXPECT_TRUE(f.store.contains(voice("a", "/uploads/a.m4a")));

    const auto advance = f.player.naturalEnd(first);
    ASSERT_TRUE(std::holds_alternative<VoiceChain::Play>(advance));
    EXPECT_EQ(std::get<VoiceChain::Play>(advance).item.identity, voice("b", "/uploads/b.m4a"));
    ASSERT_TRUE(f.player.snapshot());
    // Each item gets its own token, so a late report about the first voice cannot touch the
    // second.
    EXPECT_NE(f.token(), first);
    EXPECT_EQ(f.player.snapshot()->item.identity, voice("b", "/uploads/b.m4a"));
    EXPECT_EQ(f.player.snapshot()->item.route.chatId, QStringLiteral("c1"));
    EXPECT_EQ(f.player.snapshot()->phase, Phase::buffering);
    EXPECT_EQ(f.player.snapshot()->positionMs, 0);
    EXPECT_EQ(f.player.snapshot()->durationMs, 4'000);

    EXPECT_TRUE(std::holds_alternative<VoiceChain::Play>(f.playThrough()));
    EXPECT_TRUE(std::holds_alternative<VoiceChain::End>(f.playThrough()));
    EXPECT_FALSE(f.player.snapshot());
    EXPECT_EQ(f.actualStarts.size(), 3u);
    // The last thing published is an empty snapshot, which tells listeners that the playback is
    // over.
    EXPECT_FALSE(f.published.back());
}

TEST(VoicePlaybackCoordinator069, BeginRefusesWhatCannotPlayAndLeavesThePlaybackAlone)
{
    struct Case {
        const char* name;
        VoiceIdentity identity;
        ChatRoute route;
    };
    VoiceIdentity otherAccount = voice("a", "/uploads/a.m4a");
    otherAccount.accountId = QStringLiteral("someone");
    const std::vector<Case> cases{
        {"blank address", voice("a", " \n\t"), route()},
        {"route to another chat", voice("a", "/uploads/a.m4a"), route("c2")},
        {"message not in the list", voice("zz", "/uploads/a.m4a"), route()},
        {"attachment not in the message", voice("a", "/uploads/other.m4a"), route()},
        {"address differs by space", voice("a", "/uploads/a.m4a "), route()},
        {"another account", otherAccount, route()},
        {"no message id", voice("", "/uploads/a.m4a"), route()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Another voice is already playing, so a refusal that first stopped or republished the
        // current one would be caught by the comparisons below.
        ASSERT_TRUE(f.player.begin(voice("b", "/uploads/b.m4a"), route(), threeVoices()));
        const auto before = f.player.snapshot();
        const auto published = f.published.size();
        EXPECT_FALSE(f.player.begin(c.identity, c.route, threeVoices()));
        EXPECT_EQ(f.player.snapshot(), before);
        EXPECT_EQ(f.published.size(), published);
    }
    Fixture empty;
    EXPECT_FALSE(empty.player.begin(voice("a", "/uploads/a.m4a"), route(), {}));
    // No account has been set and no store is given; without an account begin has to refuse.
    VoicePlaybackCoordinator069 signedOut{VoicePlaybackSpeed::normal};
    EXPECT_FALSE(signedOut.begin(voice("a", "/uploads/a.m4a"), route(), threeVoices()));
}

TEST(VoicePlaybackCoordinator069, WhoseListeningMayBeReportedAndWhatAdvances)
{
    struct Case {
        const char* name;
        ChatMessage first;
        bool canReport;
        bool advances;
    };
    // Reporting needs a sent message from a known other sender whose id is not a local one.
    // Advancing asks only that the message is sent, so one's own voice still leads on to the next.
    const std::vector<Case> cases{
        {"someone else's sent message", message("a", 10, {audio("/uploads/a.m4a")}), true, true},
        {"not yet sent", message("a", 10, {audio("/uploads/a.m4a")}, ChatMessage::Status::sending), false, false},
        {"failed", message("a", 10, {audio("/uploads/a.m4a")}, ChatMessage::Status::failed), false, false},
        {"local id but sent", message("local_a", 10, {audio("/uploads/a.m4a")}), false, true},
        {"own message", message("a", 10, {audio("/uploads/a.m4a")}, ChatMessage::Status::sent, "me"), false, true},
        {"no sender", message("a", 10, {audio("/uploads/a.m4a")}, ChatMessage::Status::sent, ""), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::vector<ChatMessage> messages{c.first, message("b", 20, {audio("/uploads/b.m4a")})};
        const VoiceIdentity id{QStringLiteral("me"), QStringLiteral("c1"), c.first.id, QStringLiteral("/uploads/a.m4a")};
        const auto item = f.player.begin(id, route(), messages);
        // Unsent messages can still be played here, although a VoiceChain refuses to begin with
        // them; they play alone and nothing follows.
        ASSERT_TRUE(item);
        EXPECT_EQ(item->canReportListening, c.canReport);
        EXPECT_EQ(std::holds_alternative<VoiceChain::Play>(f.playThrough()), c.advances);
        // When nothing follows, the end also clears the snapshot.
        EXPECT_EQ(f.player.snapshot().has_value(), c.advances);
    }
}

TEST(VoicePlaybackCoordinator069, StaleAndPausedReportsChangeNothing)
{
    Fixture f;
    ASSERT_TRUE(f.player.begin(voice("a", "/uploads/a.m4a"), route(), threeVoices()));
    const qint64 first = f.token();

    // Ending while still buffering keeps the playback.
    EXPECT_TRUE(std::holds_alternative<VoiceChain::End>(f.player.naturalEnd(first)));
    // End is the answer to an ignored report as well, so only the snapshot shows whether the
    // playback is really over.
    ASSERT_TRUE(f.player.snapshot());

    f.player.pause();
    const qint64 paused = f.token();
    // A pause gives out a new token, which cuts off every report still on its way from the earlier
    // attempt.
    EXPECT_NE(paused, first);
    f.player.pause(); // already paused: the token stays
    EXPECT_EQ(f.token(), paused);
    EXPECT_FALSE(f.player.didStart(first));
    EXPECT_FALSE(f.player.didStart(paused)); // current token, but paused
    EXPECT_TRUE(f.actualStarts.empty());
    // Progress and failure from the old attempt must be dropped too: position 5'000 would move the
    // paused item, and the failure would remove it.
    f.player.updateProgress(first, 5'000, std::nullopt);
    EXPECT_EQ(f.player.snapshot()->positionMs, 0);
    f.player.fail(first);
    EXPECT_TRUE(f.player.snapshot());

    ASSERT_TRUE(f.player.resume());
    EXPECT_EQ(f.player.snapshot()->phase, Phase::buffering);
    EXPECT_TRUE(f.player.didStart(f.token()));
    f.player.pause();
    ASSERT_TRUE(f.player.resume());
    // False means no new actual start, not an error: the phase is playing all the same, and the
    // start handler has run once in total.
    EXPECT_FALSE(f.player.didStart(f.token())); // resumed: no second actual start
    EXPECT_EQ(f.player.snapshot()->phase, Phase::playing);
    EXPECT_EQ(f.actualStarts.size(), 1u);
    // An end reported by the attempt before the pause is ignored.
    EXPECT_TRUE(std::holds_alternative<VoiceChain::End>(f.player.naturalEnd(paused)));
    EXPECT_EQ(f.player.snapshot()->item.identity, voice("a", "/uploads/a.m4a"));
    // The resumed attempt still advances.
    EXPECT_TRUE(std::holds_alternative<VoiceChain::Play>(f.player.naturalEnd(f.token())));

    // A failure with the current token ends the playback, which by now is on the second voice.
    f.player.fail(f.token());
    EXPECT_FALSE(f.player.snapshot());
}

TEST(VoicePlaybackCoordinator069, ProgressIsBoundedByTheKnownDuration)
{
    struct Case {
        std::optional<qint64> known;
        qint64 position;
        std::optional<qint64> reported;
        qint64 shownPosition;
        std::optional<qint64> shownDuration;
    };
    // A positive reported duration replaces the known one before the position is bounded: 12'000
    // of 10'000 shows 10'000, but with 20'000 reported it stays 12'000. In the last row 3'000 is
    // cut to the newly learned 2'000.
    const std::vector<Case> cases{
        {10'000, 4'000, std::nullopt, 4'000, 10'000},
        {10'000, 4'000, 0, 4'000, 10'000},          // zero keeps the known one
        {10'000, 12'000, std::nullopt, 10'000, 10'000}, // beyond the end shows the end
        {10'000, -5, std::nullopt, 0, 10'000},
        {10'000, 12'000, 20'000, 12'000, 20'000},   // the decoder knows better
        {std::nullopt, 99'000, std::nullopt, 99'000, std::nullopt}, // no bound without one
        {std::nullopt, 3'000, 2'000, 2'000, 2'000},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::vector<ChatMessage> messages{message("a", 10, {audio("/uploads/a.m4a", c.known)})};
        ASSERT_TRUE(f.player.begin(voice("a", "/uploads/a.m4a"), route(), messages));
        // No start has been reported, so progress is accepted while the item is still buffering.
        f.player.updateProgress(f.token(), c.position, c.reported);
        EXPECT_EQ(f.player.snapshot()->positionMs, c.shownPosition) << c.position;
        EXPECT_EQ(f.player.snapshot()->durationMs, c.shownDuration) << c.position;
    }
}

TEST(VoicePlaybackCoordinator069, ASeekToTheEndStopsTheAdvanceUntilAResume)
{
    Fixture f;
    ASSERT_TRUE(f.player.begin(voice("a", "/uploads/a.m4a"), route(), threeVoices()));
    f.player.didStart(f.token());
    // A fraction that is not a number must not reach the conversion to milliseconds; the position
    // stays at 0.
    f.player.seek(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(f.player.snapshot()->positionMs, 0);
    f.player.seek(0.25);
    EXPECT_EQ(f.player.snapshot()->positionMs, 2'500);
    // The fraction is limited to 1, so 1.5 of 10'000 gives 10'000, just as a seek to the very end
    // would.
    f.player.seek(1.5);
    EXPECT_EQ(f.player.snapshot()->positionMs, 10'000);

    // Seeking back and resuming allows the advance again.
    f.player.pause();
    // The seek to the end had stopped the advance; the pause and resume lift that, so the end now
    // leads on to the second voice.
    f.player.resume();
    EXPECT_TRUE(std::holds_alternative<VoiceChain::Play>(f.playThrough()));

    f.player.didStart(f.token());
    f.player.seek(1.0);
    // A third voice would follow, but after a seek to the end without a resume the playback just
    // finishes.
    EXPECT_TRUE(std::holds_alternative<VoiceChain::End>(f.player.naturalEnd(f.token())));
    EXPECT_FALSE(f.player.snapshot());

    // Without a duration a seek does nothing.
    Fixture g;
    const std::vector<ChatMessage> unknown{message("a", 10, {audio("/uploads/a.m4a", std::nullopt)})};
    ASSERT_TRUE(g.player.begin(voice("a", "/uploads/a.m4a"), route(), unknown));
    const auto published = g.published.size();
    // A fraction has no position without a duration, so nothing may be published either.
    g.player.seek(0.5);
    EXPECT_EQ(g.published.size(), published);
}

TEST(VoicePlaybackCoordinator069, TheAccountEndsThePlaybackOnlyWhenItChanges)
{
    Fixture f;
    ASSERT_TRUE(f.player.begin(voice("a", "/uploads/a.m4a"), route(), threeVoices()));
    // Setting the same account again must not interrupt what is playing.
    f.player.setAccount(QStringLiteral("me"));
    EXPECT_TRUE(f.player.snapshot());
    // An empty id means signed out: the account becomes absent, the playback ends and begin
    // refuses until an account is set again.
    f.player.setAccount(QString());
    EXPECT_FALSE(f.player.accountId());
    EXPECT_FALSE(f.player.snapshot());
    EXPECT_FALSE(f.player.begin(voice("a", "/uploads/a.m4a"), route(), threeVoices()));

    f.player.setAccount(QStringLiteral("me"));
    ASSERT_TRUE(f.player.begin(voice("a", "/uploads/a.m4a"), route(), threeVoices()));
    // The new speed shows at once in the snapshot of the running item, with no new begin.
    f.player.setSpeed(VoicePlaybackSpeed::doubleSpeed);
    EXPECT_EQ(f.player.snapshot()->speed, VoicePlaybackSpeed::doubleSpeed);
    f.player.setAccount(QStringLiteral("other"));
    EXPECT_FALSE(f.player.snapshot());
    // The snapshot is gone, so the token passed here is -1 and the report is refused.
    EXPECT_FALSE(f.player.didStart(f.token()));
}

TEST(VoicePlaybackCoordinator069, AHandlerThatStartsAnotherPlaybackWins)
{
    Fixture f;
    ASSERT_TRUE(f.player.begin(voice("a", "/uploads/a.m4a"), route(), threeVoices()));
    bool nested = false;
    // Beginning "b" first clears "a" and publishes an empty snapshot; the handler uses that moment
    // to begin "c" inside the outer call. The flag limits it to one nested begin, so it cannot
    // call itself without end.
    f.player.onChange = [&](const std::optional<VoicePlaybackSnapshot069>& s) {
        if (!s && !nested) {
            nested = true;
            f.player.begin(voice("c", "/uploads/c.m4a"), route(), threeVoices());
        }
    };
    // The outer begin has to notice that its place was taken and return nothing; going on would
    // overwrite "c" with "b".
    EXPECT_FALSE(f.player.begin(voice("b", "/uploads/b.m4a"), route(), threeVoices()));
    ASSERT_TRUE(f.player.snapshot());
    EXPECT_EQ(f.player.snapshot()->item.identity, voice("c", "/uploads/c.m4a"));
}

TEST(VoicePlaybackCoordinator069, AMessageDeletedWhilePlayingIsAnsweredUnavailable)
{
    Fixture f;
    ASSERT_TRUE(f.player.begin(voice("a", "/uploads/a.m4a"), route(), threeVoices()));
    std::vector<ChatMessage> without = threeVoices();
    // Removes "b", the voice that was to follow the one playing.
    without.erase(without.begin() + 1);
    f.player.refresh(QStringLiteral("me"), QStringLiteral("c1"), without);
    // The current voice is untouched by the refresh and plays to its end; only then does the
    // deletion show.
    const auto advance = f.playThrough();
    ASSERT_TRUE(std::holds_alternative<VoiceChain::Unavailable>(advance));
    // The answer names the deleted message: the run stops there instead of skipping ahead to "c".
    EXPECT_EQ(std::get<VoiceChain::Unavailable>(advance).identity.messageId, QStringLiteral("b"));
    EXPECT_FALSE(f.player.snapshot());
}

TEST(VoicePlaybackCoordinator069, SnapshotProgressAndShownTime)
{
    VoicePlaybackSnapshot069 s;
    // Progress is position over duration, kept within 0 and 1: 5 of 10 gives 0.5, 20 of 10 gives
    // 1, -4 gives 0. A missing, zero or negative duration gives 0, so there is no division by it.
    const std::vector<std::tuple<qint64, std::optional<qint64>, double>> cases{
        {5, std::nullopt, 0}, {5, 0, 0}, {5, -3, 0}, {5, 10, 0.5}, {20, 10, 1}, {-4, 10, 0},
    };
    for (const auto& [position, duration, expected] : cases) {
        s.positionMs = position;
        s.durationMs = duration;
        EXPECT_DOUBLE_EQ(s.progress(), expected) << position;
    }
    EXPECT_EQ(VoicePlaybackRules::seekPositionMs(0.999, 1'000), 999);
    EXPECT_EQ(VoicePlaybackRules::seekPositionMs(-1, 1'000), 0);
    EXPECT_EQ(VoicePlaybackRules::seekPositionMs(0.5, 0), 0);
    // Infinity becomes 0, not 1: only finite fractions are limited to the range.
    EXPECT_EQ(VoicePlaybackRules::fraction(INFINITY), 0);
    // The first argument chooses the position when true and the duration when false; a negative
    // duration is shown as 0.
    EXPECT_EQ(VoicePlaybackRules::shownMs(true, 1'200, 9'000), 1'200);
    EXPECT_EQ(VoicePlaybackRules::shownMs(false, 1'200, 9'000), 9'000);
    EXPECT_EQ(VoicePlaybackRules::shownMs(false, 1'200, -1), 0);
    EXPECT_EQ(title(VoicePlaybackSpeed::oneAndHalf), QStringLiteral("1,5\u00D7"));
    // The fastest speed wraps round to normal, so repeated presses go in a circle.
    EXPECT_EQ(nextSpeed(VoicePlaybackSpeed::doubleSpeed), VoicePlaybackSpeed::normal);
}
