/*
 * Drives a VoicePlayer through whole playbacks with no sound device, network or real decoder. A
 * fake output records what it is asked to play and emits its signals only when a test calls for
 * them, while Fixture supplies a file source, a decode and recorders for what the player reports.
 * A test usually toggles a message, waits until the output has a play request, then uses sound(),
 * at() and end() as the device's reports and reads the player's state after each. File answers can
 * be held back, so a test can sign out, switch message or begin a call in the middle of a
 * download.
 */
#include "ChatAttachments/VoicePlayer.h"

#include "Chats/VoiceListeningStore.h"
#include "Media/VoiceNowPlaying069.h"
#include "Media/VoiceOutput.h"
#include "Settings/UserDefaults.h"
#include "MediaCache/MediaFiles.h"
#include "Support/Error.h"

#include "Harness/TestTask.h"

#include <QtCore/QTimer>
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Plays nothing: records what it was asked and reports when the test says so.
class FakeOutput final : public VoiceOutput {
public:
    // One entry for each call of play(), so a resume counts as well as a start, while pauses,
    // seeks and speed changes add nothing.
    struct Play {
        std::size_t samples;
        qint64 startMs;
        double speed;
    };
    std::vector<Play> plays;
    int stops = 0;
    double speed = 1;
    // Empty until the first seek, which lets a test tell a seek from a playback that began at the
    // wanted position.
    std::optional<qint64> seekedTo;
    bool playing = false;

    // Emits no started() by itself: the test decides when sound begins by calling sound(), and can
    // look at the state before that.
    void play(std::shared_ptr<const std::vector<float>> samples, int, qint64 startMs, double s) override
    {
        plays.push_back({samples->size(), startMs, s});
        speed = s;
        playing = true;
    }
    void pause() override { playing = false; }
    void stop() override
    {
        ++stops;
        playing = false;
    }
    void setSpeed(double s) override { speed = s; }
    void seek(qint64 ms) override { seekedTo = ms; }

    void sound() { Q_EMIT started(); }
    void at(qint64 ms) { Q_EMIT progressed(ms); }
    void end()
    {
        // Cleared before the signal, because a slot may call play() for the next message while
        // finished() is being emitted; clearing it afterwards would overwrite the true set by that
        // play.
        playing = false;
        Q_EMIT finished();
    }
};

// The claimed 2'000 ms differs from the 1'000 ms that the fixture's decode yields for the first
// message, so an expected value shows which of the two lengths the player used.
Attachment audio(const QString& url)
{
    Attachment a;
    a.kind = QStringLiteral("audio");
    a.url = url;
    a.durationMs = 2'000;
    return a;
}

ChatMessage message(const char* id, qint64 at, const QString& url)
{
    ChatMessage m;
    m.id = QString::fromLatin1(id);
    m.chatId = QStringLiteral("c1");
    m.senderId = QStringLiteral("u2");
    m.senderName = QStringLiteral("Сергей");
    m.createdAt = Date::fromMicroseconds(at);
    m.attachments = {audio(url)};
    return m;
}

// The account is always "me", the one Fixture signs in, and the chat "c1", the one message()
// writes; a voice of another account or chat has to be built by hand.
VoiceIdentity voice(const char* id, const QString& url)
{
    return {QStringLiteral("me"), QStringLiteral("c1"), QString::fromLatin1(id), url};
}

const QString first = QStringLiteral("/uploads/v1.m4a");
const QString second = QStringLiteral("/uploads/v2.m4a");
// Must stay below the two addresses it is built from, since objects of one file are initialised in
// the order of their definitions. The order of the list is the order in which the chain plays.
const std::vector<ChatMessage> messages{message("m1", 10, first), message("m2", 20, second)};
const ChatRoute chat = ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Сергей"), QStringLiteral("u2"),
                                       QStringLiteral("private"));

// The order of the members matters: the store needs the defaults, and the player needs the store,
// the output and the recorders its ports write to, so these are declared before it and outlive it.
struct Fixture {
    UserDefaults defaults{UserDefaults::inMemory};
    VoiceListeningStore store{defaults};
    // The player owns it through the unique_ptr made below; this pointer only lets a test reach it
    // and is valid as long as the player keeps its output.
    FakeOutput* output = new FakeOutput;
    // What the desktop's controls were shown, and the command handler routed last.
    std::vector<std::optional<VoiceNowPlayingInfo>> shown;
    VoiceNowPlayingPorts069::Handler routed;
    VoicePlayer player{std::unique_ptr<VoiceOutput>(output), VoicePlaybackSpeed::normal, &store, nullptr,
                       VoiceNowPlayingPorts069{[this](const std::optional<VoiceNowPlayingInfo>& i) { shown.push_back(i); },
                                               [this](VoiceNowPlayingPorts069::Handler h) {
                                                   routed = h;
                                                   // The returned function does nothing, so the handler
                                                   // stays in routed and a test can still call it after
                                                   // playback has stopped.
                                                   return std::function<void()>([] {});
                                               }}};
    QStringList fetched;
    std::vector<VoiceIdentity> listened;
    std::vector<VoicePlaybackSpeed> stored;
    // Answers of the file source wait until released, so a test can act in between.
    bool holdFiles = false;
    // Read by the waiting coroutine at each 5 ms tick; it has no effect unless holdFiles was set
    // before the request.
    bool released = false;
    std::optional<MediaFileError> fileError;

    Fixture()
    {
        player.setAccount(QStringLiteral("me"));
        // The address is taken by value so that the coroutine's frame holds its own copy across
        // the wait; a reference could dangle once the caller has gone on.
        player.setFileSource([this](QString address) -> QCoro::Task<QString> {
            fetched << address;
            if (holdFiles) {
                // Awaiting a timer gives control back to the event loop, so the test's own code
                // runs while the download is pending. Blocking here would stop both.
                QTimer poll;
                poll.start(5);
                while (!released)
                    co_await qCoro(poll).waitForTimeout();
            }
            // Checked after the wait and after the address was noted, so a failed request still
            // appears in fetched.
            if (fileError)
                throw *fileError;
            // Keeps the last part of the address: "/uploads/v1.m4a" becomes "/cache/v1.m4a", whose
            // ending the decode below uses to choose the length.
            co_return QStringLiteral("/cache/") + address.section(u'/', -1);
        });
        // One second of sound for the first message, half a second for the second.
        player.setDecode([](QString path) -> QCoro::Task<DecodedVoice> {
            DecodedVoice voice;
            voice.samples.assign(path.endsWith(u"v1.m4a") ? 24'000 : 12'000, 0.1f);
            co_return voice;
        });
        player.setSpeedStore([this](VoicePlaybackSpeed s) { stored.push_back(s); });
        QObject::connect(&player, &VoicePlayer::listened, [this](const VoiceIdentity& v) { listened.push_back(v); });
    }
    // Satisfied by n or more plays, so a test that forbids a further one must also check the exact
    // size.
    bool waitPlays(std::size_t n) { return waitUntil([&] { return output->plays.size() >= n; }); }
};

} // namespace

// Follows a chain of two messages from one toggle: the player takes the second from the list it
// was given, and stops when the list has no more.
TEST(VoicePlayer, PlaysTheFileThenTheNextMessageAndReportsEachOnce)
{
    Fixture f;
    f.player.toggle(voice("m1", first), chat, messages);
    ASSERT_TRUE(f.player.nowPlaying());
    // Still buffering even if the file has already been delivered, as the output has not yet
    // reported any sound.
    EXPECT_TRUE(f.player.nowPlaying()->isBuffering);
    ASSERT_TRUE(f.waitPlays(1));
    EXPECT_EQ(f.fetched, QStringList{first});
    EXPECT_EQ(f.output->plays[0].samples, 24'000u);
    // The decoded length replaces the one the message claimed.
    EXPECT_EQ(f.player.nowPlaying()->durationMs, 1'000);

    f.output->sound();
    EXPECT_TRUE(f.player.nowPlaying()->isPlaying);
    // A second started() for the same playback must not report the message as listened again.
    f.output->sound();
    ASSERT_EQ(f.listened.size(), 1u);
    EXPECT_EQ(f.listened[0], voice("m1", first));
    EXPECT_TRUE(f.store.contains(voice("m1", first)));
    ASSERT_TRUE(f.player.origin());
    EXPECT_EQ(f.player.origin()->senderName, QStringLiteral("Сергей"));
    EXPECT_EQ(f.player.origin()->route->chatId, QStringLiteral("c1"));

    f.output->at(600);
    // The second argument is the length the message claims. It is used for a message that is not
    // current, so m2 gives back 2'000, while m1 gives its decoded 1'000.
    const VoicePlayer::State state = f.player.state(playbackKey(voice("m1", first)), 2'000);
    EXPECT_TRUE(state.current);
    EXPECT_EQ(state.positionMs, 600);
    EXPECT_EQ(state.durationMs, 1'000);
    const VoicePlayer::State other = f.player.state(playbackKey(voice("m2", second)), 2'000);
    EXPECT_FALSE(other.current);
    EXPECT_EQ(other.durationMs, 2'000);

    f.output->end();
    ASSERT_TRUE(f.waitPlays(2));
    EXPECT_EQ(f.fetched, (QStringList{first, second}));
    EXPECT_EQ(f.player.nowPlaying()->key, playbackKey(voice("m2", second)));
    f.output->sound();
    f.output->end();
    EXPECT_FALSE(f.player.nowPlaying());
    EXPECT_EQ(f.listened.size(), 2u);
}

// Toggling the current message pauses or resumes it; the decoded samples are kept between the two,
// so a resume needs neither a file nor a decode.
TEST(VoicePlayer, PauseResumeAndSpeedGoToTheOutputWithoutDecodingAgain)
{
    Fixture f;
    f.player.toggle(voice("m1", first), chat, messages);
    ASSERT_TRUE(f.waitPlays(1));
    f.output->sound();
    f.output->at(400);
    f.player.toggle(voice("m1", first), chat, messages); // pause
    EXPECT_FALSE(f.output->playing);
    EXPECT_FALSE(f.player.nowPlaying()->isPlaying);
    // A late report of the paused attempt changes nothing.
    f.output->at(900);
    EXPECT_EQ(f.player.nowPlaying()->positionMs, 400);

    // Set while paused: the choice is stored at once and reaches the output with the next play,
    // which carries 2.0.
    f.player.setSpeed(VoicePlaybackSpeed::doubleSpeed);
    EXPECT_EQ(f.stored, std::vector{VoicePlaybackSpeed::doubleSpeed});
    f.player.toggle(voice("m1", first), chat, messages); // resume
    // Checked without waiting, since with the samples at hand the resume calls play() inside
    // toggle().
    ASSERT_EQ(f.output->plays.size(), 2u);
    EXPECT_EQ(f.output->plays[1].startMs, 400);
    EXPECT_EQ(f.output->plays[1].speed, 2.0);
    EXPECT_EQ(f.fetched.size(), 1); // the decoded sound was kept
    f.output->sound();
    EXPECT_EQ(f.listened.size(), 1u); // a resume is no new start

    f.player.setSpeed(VoicePlaybackSpeed::oneAndHalf);
    EXPECT_EQ(f.output->speed, 1.5);
    // The position is a fraction of the decoded length: 0.5 of 1'000 ms is 500, where the claimed
    // 2'000 ms would have given 1'000.
    f.player.seek(voice("m1", first), 0.5, chat, messages);
    EXPECT_EQ(f.output->seekedTo, 500);
    EXPECT_EQ(f.player.nowPlaying()->positionMs, 500);

    f.player.stop();
    EXPECT_FALSE(f.player.nowPlaying());
    EXPECT_FALSE(f.player.origin());
    EXPECT_FALSE(f.output->playing);
}

TEST(VoicePlayer, ASignOutDuringTheDownloadPlaysNothing)
{
    Fixture f;
    f.holdFiles = true;
    f.player.toggle(voice("m1", first), chat, messages);
    // Makes sure the download is under way before the sign-out; otherwise the test could pass
    // without a request to abandon.
    ASSERT_TRUE(waitUntil([&] { return !f.fetched.isEmpty(); }));
    f.player.setAccount(std::nullopt);
    f.released = true;
    // Whatever arrives now belongs to nobody.
    QEventLoop settle;
    // At 5 ms a tick, 100 ms leaves the held download ample time to finish, so an unwanted play
    // would have shown by then.
    QTimer::singleShot(100, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_TRUE(f.output->plays.empty());
    EXPECT_FALSE(f.player.nowPlaying());

    // Another message chosen while the first still loads: only the second plays.
    Fixture g;
    g.holdFiles = true;
    g.player.toggle(voice("m1", first), chat, messages);
    // Both requests are pending when released is set, so the first file also arrives and has to be
    // ignored.
    g.player.toggle(voice("m2", second), chat, messages);
    g.released = true;
    ASSERT_TRUE(g.waitPlays(1));
    QEventLoop more;
    QTimer::singleShot(100, &more, &QEventLoop::quit);
    more.exec();
    ASSERT_EQ(g.output->plays.size(), 1u);
    // The number of samples tells which message played: 12'000 belongs to the second, 24'000 to
    // the first.
    EXPECT_EQ(g.output->plays[0].samples, 12'000u);
}

TEST(VoicePlayer, AFailedDownloadMarksTheMessageAndEndsThePlayback)
{
    Fixture f;
    f.fileError = MediaFileError(MediaFileError::Case::notFound);
    f.player.toggle(voice("m1", first), chat, messages);
    ASSERT_TRUE(waitUntil([&] { return f.player.failedKey().has_value(); }));
    EXPECT_EQ(f.player.failedKey(), playbackKey(voice("m1", first)));
    EXPECT_FALSE(f.player.nowPlaying());
    EXPECT_TRUE(f.player.state(playbackKey(voice("m1", first)), 2'000).failed);
    EXPECT_TRUE(f.output->plays.empty());

    // Trying again clears the mark.
    f.fileError.reset();
    f.player.toggle(voice("m1", first), chat, messages);
    // The mark goes within toggle() itself, before the new attempt has produced any sound.
    EXPECT_FALSE(f.player.failedKey());
    ASSERT_TRUE(f.waitPlays(1));
}

TEST(VoicePlayer, ACallKeepsVoiceMessagesSilentAndNeverMarksThemFailed)
{
    Fixture f;
    bool call = true;
    // The player asks this function when it needs to know; the test changes the variable and sends
    // no notice.
    f.player.setCallActive([&] { return call; });
    const QString key = playbackKey(voice("m1", first));

    // Asked to play during a call: it waits, paused, and loads nothing.
    f.player.toggle(voice("m1", first), chat, messages);
    ASSERT_TRUE(f.player.nowPlaying());
    EXPECT_FALSE(f.player.nowPlaying()->isPlaying);
    EXPECT_FALSE(f.player.nowPlaying()->isBuffering);
    EXPECT_TRUE(f.fetched.isEmpty());
    EXPECT_FALSE(f.player.failedKey());

    // After the call it plays; a call that begins while it sounds pauses it.
    call = false;
    f.player.toggle(voice("m1", first), chat, messages);
    ASSERT_TRUE(f.waitPlays(1));
    f.output->sound();
    f.output->at(300);
    call = true;
    // The first report after the call began is what makes the player notice it. That report pauses
    // the output and its own 400 is not taken, so the position stays at 300.
    f.output->at(400);
    EXPECT_FALSE(f.output->playing);
    EXPECT_FALSE(f.player.nowPlaying()->isPlaying);
    EXPECT_EQ(f.player.nowPlaying()->positionMs, 300);
    EXPECT_FALSE(f.player.state(key, 2'000).failed);

    // A call that begins during the download: nothing sounds when the file arrives.
    f.player.stop();
    call = false;
    f.holdFiles = true;
    f.player.toggle(voice("m2", second), chat, messages);
    // Two in all: the first message's address from the earlier playback and now the second's.
    ASSERT_TRUE(waitUntil([&] { return f.fetched.size() == 2; }));
    call = true;
    f.released = true;
    ASSERT_TRUE(waitUntil([&] { return f.player.nowPlaying() && !f.player.nowPlaying()->isBuffering; }));
    // The one play is that of the first message before the call; the second ended its buffering
    // without adding another.
    EXPECT_EQ(f.output->plays.size(), 1u);
    EXPECT_FALSE(f.player.failedKey());
}

namespace {

// Media files whose one download runs until the test ends it, reporting its bytes.
class HeldFiles final : public MediaFiles {
public:
    bool done = false;
    std::optional<QUrl> address(const QString& text) const override
    {
        // Uses the same host as report(), because a progress signal can be matched to a download
        // only by its URL.
        return text.startsWith(u"/uploads/") ? std::optional(QUrl(QStringLiteral("https://media.test") + text))
                                             : std::nullopt;
    }
    QCoro::Task<QString> file(QUrl address) override
    {
        QTimer poll;
        poll.start(5);
        while (!done)
            co_await qCoro(poll).waitForTimeout();
        co_return QStringLiteral("/cache/") + address.fileName();
    }
    // Finds nothing in the cache, so the sound has to come through file().
    QCoro::Task<std::optional<QString>> cachedFile(QUrl) override { co_return std::nullopt; }
    QCoro::Task<QImage> image(QUrl, int) override { co_return QImage(); }
    QCoro::Task<QImage> localImage(QString, int) override { co_return QImage(); }
    QCoro::Task<bool> store(QString, QUrl) override { co_return false; }
    void prefetch(QUrl) override {}
    void report(const QString& path, qint64 received, qint64 total)
    {
        Q_EMIT progress(QUrl(QStringLiteral("https://media.test") + path), received, total);
    }
};

} // namespace

TEST(VoicePlayer, TheBubbleOfALoadingMessageShowsHowFarItsDownloadHasGot)
{
    Fixture f;
    HeldFiles files;
    f.player.setMediaFiles(&files);
    f.player.toggle(voice("m1", first), chat, messages);
    const QString key = playbackKey(voice("m1", first));
    EXPECT_FALSE(f.player.state(key, 2'000).loadFraction);
    int changes = 0;
    // Connected after the toggle, so the changes that the toggle itself causes are not counted.
    QObject::connect(&f.player, &VoicePlayer::changed, [&] { ++changes; });
    files.report(first, 10, -1); // no size yet: nothing to show
    files.report(second, 50, 100); // another file
    EXPECT_FALSE(f.player.state(key, 2'000).loadFraction);
    files.report(first, 250, 1'000);
    EXPECT_EQ(f.player.state(key, 2'000).loadFraction, 0.25);
    // 251 of 1'000 is 25.1 percent, which is still 25 in whole percents, as 250 was; the count of
    // changes stays at one.
    files.report(first, 251, 1'000); // the same percent: no redraw
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(f.player.state(playbackKey(voice("m2", second)), 2'000).loadFraction);
    files.done = true;
    ASSERT_TRUE(f.waitPlays(1));
    EXPECT_FALSE(f.player.state(key, 2'000).loadFraction);
}

TEST(VoicePlayer, OnesOwnMessageStillBeingSentPlaysFromItsRecording)
{
    Fixture f;
    HeldFiles files;
    // Lets file() answer at once if it is asked. The answer would be a "/cache/" path, so the
    // decoded path below shows that the recording itself was read.
    files.done = true;
    f.player.setMediaFiles(&files);
    std::vector<QString> decoded;
    f.player.setDecode([&decoded](QString path) -> QCoro::Task<DecodedVoice> {
        decoded.push_back(path);
        DecodedVoice voice;
        voice.samples.assign(24'000, 0.1f);
        co_return voice;
    });
    // The space and the percent sign must survive the way into a URL and back: the decode has to
    // receive exactly this path.
    const QString recorded = Attachment::localFileURL(QStringLiteral("/outbox/voice 1%.m4a"));
    ChatMessage sending = message("local-1", 30, recorded);
    sending.senderId = QStringLiteral("me");
    sending.status = ChatMessage::Status::sending;
    const std::vector<ChatMessage> own{sending};
    f.player.toggle(voice("local-1", recorded), chat, own);
    ASSERT_TRUE(f.waitPlays(1));
    EXPECT_FALSE(f.player.failedKey());
    EXPECT_EQ(decoded, std::vector<QString>{QStringLiteral("/outbox/voice 1%.m4a")});
}

TEST(VoicePlayer, TheMediaControlsShowThePlayingMessageAndCommandIt)
{
    Fixture f;
    // Nothing loaded: every command is refused.
    EXPECT_FALSE(f.player.handleRemoteAction({VoiceRemoteAction069::Kind::play}));
    f.player.toggle(voice("m1", first), chat, messages);
    ASSERT_TRUE(f.waitPlays(1));
    f.output->sound();
    f.player.setSpeed(VoicePlaybackSpeed::oneAndHalf);
    f.output->at(400);
    ASSERT_FALSE(f.shown.empty());
    ASSERT_TRUE(f.shown.back());
    const VoiceNowPlayingInfo playing = *f.shown.back();
    EXPECT_EQ(playing.title, QStringLiteral("Голосовое сообщение"));
    EXPECT_EQ(playing.album, QStringLiteral("VAMO"));
    EXPECT_EQ(playing.artist, QStringLiteral("Сергей"));
    // The controls work in seconds: the reported 400 ms becomes 0.4, and the decoded 1'000 ms
    // becomes 1.0.
    EXPECT_DOUBLE_EQ(playing.elapsedSeconds, 0.4);
    EXPECT_DOUBLE_EQ(playing.rate, 1.5);
    EXPECT_DOUBLE_EQ(playing.defaultRate, 1.5);
    EXPECT_EQ(playing.durationSeconds, 1.0);

    // The controls pause, seek by seconds and toggle back through the routed handler.
    ASSERT_TRUE(f.routed);
    EXPECT_TRUE(f.routed({VoiceRemoteAction069::Kind::pause}));
    EXPECT_FALSE(f.player.nowPlaying()->isPlaying);
    // A pause is shown as rate 0, while the default rate keeps the chosen speed for the resume.
    EXPECT_DOUBLE_EQ(f.shown.back()->rate, 0);
    EXPECT_DOUBLE_EQ(f.shown.back()->defaultRate, 1.5);
    // The value is in seconds here, unlike the fraction that seek() takes; with one second of
    // sound both lead to 500 ms.
    EXPECT_TRUE(f.routed({VoiceRemoteAction069::Kind::seek, 0.5}));
    EXPECT_EQ(f.player.nowPlaying()->positionMs, 500);
    EXPECT_FALSE(f.routed({VoiceRemoteAction069::Kind::seek, -1}));
    EXPECT_FALSE(f.routed({VoiceRemoteAction069::Kind::seek, std::nan("")}));
    EXPECT_TRUE(f.routed({VoiceRemoteAction069::Kind::toggle}));
    // Either state will do, because the fake output has not reported started() for the resumed
    // playback.
    EXPECT_TRUE(f.player.nowPlaying()->isPlaying || f.player.nowPlaying()->isBuffering);

    // Stopped: the controls show nothing, and the old handler reaches nothing.
    const auto handler = f.routed;
    EXPECT_TRUE(f.routed({VoiceRemoteAction069::Kind::stop}));
    EXPECT_FALSE(f.player.nowPlaying());
    EXPECT_FALSE(f.shown.back());
    EXPECT_FALSE(handler({VoiceRemoteAction069::Kind::play}));
}

TEST(VoicePlayer, AChainsNextMessageWithAnAddressNotOpenedIsMarkedFailed)
{
    Fixture f;
    const QString elsewhere = QStringLiteral("file:///etc/passwd");
    const std::vector<ChatMessage> chain{message("m1", 10, first), message("m2", 20, elsewhere)};
    f.player.toggle(voice("m1", first), chat, chain);
    ASSERT_TRUE(f.waitPlays(1));
    f.output->sound();
    f.output->end();
    EXPECT_FALSE(f.player.nowPlaying());
    EXPECT_EQ(f.player.failedKey(), playbackKey(voice("m2", elsewhere)));
    // The second address never reached the file source: it was refused before any request.
    EXPECT_EQ(f.fetched, QStringList{first});
    // A new playback clears the mark; so does another account.
    f.player.toggle(voice("m1", first), chat, chain);
    EXPECT_FALSE(f.player.failedKey());
}

TEST(VoicePlayer, ASeekToTheEndPlaysNoNextMessageAndAnotherChatsMessageNothing)
{
    Fixture f;
    // Another chat's message while this one is prepared: nothing happens.
    const ChatRoute elsewhere = ChatRoute::make(QStringLiteral("c9"), QStringLiteral("Мама"), QStringLiteral("u3"),
                                                QStringLiteral("private"));
    ChatMessage foreign = message("x1", 10, first);
    foreign.chatId = QStringLiteral("c9");
    // Both the account and the chat differ from those the player was set up with.
    const VoiceIdentity foreignVoice{QStringLiteral("other"), QStringLiteral("c9"), QStringLiteral("x1"), first};
    f.player.toggle(foreignVoice, elsewhere, std::vector<ChatMessage>{foreign});
    EXPECT_FALSE(f.player.nowPlaying());

    // Seeking a message that is not loaded starts it there; at the end the chain stops.
    f.player.seek(voice("m1", first), 1.0, chat, messages);
    ASSERT_TRUE(f.waitPlays(1));
    // Started at its end, or moved there at once (this fake decodes without a wait).
    EXPECT_GE(f.output->seekedTo.value_or(f.output->plays[0].startMs), 1'000);
    f.output->sound();
    f.output->end();
    EXPECT_FALSE(f.player.nowPlaying());
    // The message m2 follows in the list and would have played after an ordinary end, as the first
    // test shows.
    EXPECT_EQ(f.output->plays.size(), 1u);
    EXPECT_EQ(f.fetched, QStringList{first});
}
