// The demo's voice messages through the application's container: a click on the first
// bubble plays it, the next one follows on its own, each is marked listened on the
// server, and the voice bar stands in for the chat once another one is open.

#include "ChatPaneServerFixture.h"
#include "DemoVoiceFiles.h"
#include "../../foundation/Media/FakeVoiceInput.h"

#include "Api/APIClient.h"
#include "ChatFeed/ChatFeedView.h"
#include "ChatsApi/ChatsAPI.h"
#include "Contacts/MacContacts.h"
#include "Runtime/MacPhoneBook.h"
#include "Harness/ContactNamesRig.h"
#include "ChatFeed/MessageAttachments.h"
#include "ChatFeed/MessageRow.h"
#include "Harness/DemoServer.h"
#include "Harness/TempHome.h"
#include "MainView/GlobalVoiceBar.h"
#include "ChatMedia/ChatMediaController.h"
#include "ChatPane/ChatPane.h"
#include "Media/MprisNowPlaying.h"
#include "Media/VoiceRecorder.h"
#include "Services/AppVoicePlayer.h"
#include "ViewKit/ElidedLabel.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusPendingCallWatcher>

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr auto patience = SignedInApp::patience;

// Hears what it is given and reports as a sink would, when the test says so.
class HeldOutput final : public VoiceOutput {
public:
    std::vector<std::size_t> plays;
    // Outlives the output, which goes with its player.
    std::shared_ptr<int> stops = std::make_shared<int>(0);
    void play(std::shared_ptr<const std::vector<float>> samples, int, qint64, double) override
    {
        plays.push_back(samples->size());
    }
    void pause() override {}
    void stop() override { ++*stops; }
    void setSpeed(double) override {}
    void seek(qint64) override {}
    void sound() { Q_EMIT started(); }
    void end() { Q_EMIT finished(); }
};

bool isVoice(const ChatMessage& m)
{
    return !m.attachments.empty() && m.attachments[0].kind == QLatin1String("audio");
}

// The voice messages of the pane's chat, once its room has both.
std::vector<ChatMessage> voicesOf(ChatPane* pane)
{
    std::vector<ChatMessage> voices;
    QPointer<ChatRoomModel> room = liveRoom(pane);
    if (!waitUntil([&] {
            return room && std::count_if(room->messages().begin(), room->messages().end(), isVoice) == 2;
        }, patience))
        return voices;
    std::copy_if(room->messages().begin(), room->messages().end(), std::back_inserter(voices), isVoice);
    return voices;
}

// A click on the play button of the message's bubble; false when the bubble is not shown.
bool clickPlay(ChatPane* pane, const ChatMessage& message)
{
    ChatFeedView* feed = pane->feed();
    const MessageRowLayout* row = feed->rowLayout(message.id);
    if (!row || !feed->rowRect(message.id) || row->attachmentRects().size() != 1u)
        return false;
    const QRectF tile = row->attachmentRects()[0];
    const QPoint button = (QPointF(ChatFeedView::horizontalPadding + tile.left() + AttachmentRules::playSide / 2,
                                   feed->rowRect(message.id)->top() + tile.center().y()))
                              .toPoint();
    QTest::mouseClick(feed->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    return true;
}

// The one sign-in's voice player, playing into `output`; `voice` names it once made.
void playsOnce(AppServices::Options& options, UserDefaults& defaults, VoiceOutput* output, AppVoicePlayer*& voice)
{
    options.neighbours.makeVoicePlayer = [&defaults, output, &voice] {
        auto player = std::make_unique<AppVoicePlayer>(defaults, std::unique_ptr<VoiceOutput>(output));
        voice = player.get();
        return player;
    };
}

const ChatRoute sergey = ChatRoute::make(QStringLiteral("dm-sergey"), QStringLiteral("Сергей"), QStringLiteral("d2"),
                                         QStringLiteral("direct"));

} // namespace

TEST(VoiceDemo, TheVoiceMessagesPlayOneAfterTheOtherAndReachTheServerAsListened)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    UserDefaults voiceDefaults(UserDefaults::inMemory);
    HeldOutput* output = new HeldOutput;
    AppVoicePlayer* voice = nullptr;
    auto app = std::make_unique<SignedInApp>(server.base(), home.path(), [&](AppServices::Options& options, MainState&) {
        playsOnce(options, voiceDefaults, output, voice);
    });
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    AppServices* services = app->services.get();
    auto files = std::make_unique<DemoVoiceFiles>(*services, server.base(), home.cacheHome());

    ChatPane* pane = app->openChat(sergey);
    ASSERT_TRUE(pane);
    const std::vector<ChatMessage> voices = voicesOf(pane);
    ASSERT_EQ(voices.size(), 2u);

    // A click on the first bubble's button.
    ASSERT_TRUE(clickPlay(pane, voices[0]));
    // Downloaded and decoded: three seconds at 24 kHz.
    ASSERT_TRUE(waitUntil([&] { return output->plays.size() == 1; }, patience));
    EXPECT_NEAR(double(output->plays[0]), 72'000, 2'400);
    output->sound();
    ASSERT_TRUE(voice->nowPlaying());
    EXPECT_TRUE(voice->nowPlaying()->isPlaying);
    EXPECT_EQ(voice->origin()->senderName, QStringLiteral("Сергей"));
    output->end();
    // The second follows without a click; the same file needs no second download.
    ASSERT_TRUE(waitUntil([&] { return output->plays.size() == 2; }, patience));
    EXPECT_EQ(voice->nowPlaying()->key, AttachmentRules::voiceKey(voices[1], 0, QStringLiteral("d1")));
    output->sound();

    // The desktop's media controls show it, and their pause pauses it.
    MprisNowPlaying& controls = MprisNowPlaying::shared();
    ASSERT_FALSE(controls.serviceName().isEmpty());
    EXPECT_EQ(controls.metadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Голосовое сообщение"));
    EXPECT_EQ(controls.metadata().value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("Сергей")});
    EXPECT_EQ(controls.playbackStatus(), QStringLiteral("Playing"));
    QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("voice-demo-desktop"));
    QDBusPendingCallWatcher pausing(desktop.asyncCall(QDBusMessage::createMethodCall(
        controls.serviceName(), MprisNowPlaying::objectPath, QStringLiteral("org.mpris.MediaPlayer2.Player"),
        QStringLiteral("Pause"))));
    ASSERT_TRUE(waitUntil([&] { return pausing.isFinished(); }, patience));
    EXPECT_FALSE(pausing.isError());
    EXPECT_FALSE(voice->nowPlaying()->isPlaying);
    EXPECT_EQ(controls.playbackStatus(), QStringLiteral("Paused"));

    // Another chat open: the bar shows the message and closes the player.
    GlobalVoiceBar* bar = app->view->findChild<GlobalVoiceBar*>();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisibleTo(app->view.get()));
    app->state.setOpenChat(ChatRoute::make(QStringLiteral("dm-mama"), QStringLiteral("Мама"), QStringLiteral("d3"),
                                           QStringLiteral("direct")));
    ASSERT_TRUE(waitUntil([&] { return bar->isVisibleTo(app->view.get()); }, patience));
    EXPECT_EQ(bar->senderName()->fullText(), QStringLiteral("Сергей"));
    // A name the user keeps for the sender, known while the bar shows, replaces the server's.
    {
        MacContacts& contacts = MacContacts::shared();
        ContactNamesPort* const signedIn = contacts.store();
        test::ContactNamesRig names(std::make_shared<MacPhoneBook>());
        contacts.setStore(&names.store);
        ASSERT_TRUE(voice->origin() && voice->origin()->senderID);
        ASSERT_TRUE(names.alias({{*voice->origin()->senderID, QStringLiteral("Серёжа с работы")}}));
        EXPECT_EQ(bar->senderName()->fullText(), QStringLiteral("Серёжа с работы"));
        contacts.setStore(signedIn);
    }
    EXPECT_EQ(bar->senderName()->fullText(), QStringLiteral("Сергей"));
    bar->close();
    EXPECT_FALSE(voice->nowPlaying());

    // Both starts reached the server.
    ChatsAPI& api = services->chatsAPI();
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<ChatMessage> now = runTask(api.messages.messages(QStringLiteral("dm-sergey")));
        return std::count_if(now.begin(), now.end(), [](const ChatMessage& m) {
                   return isVoice(m) && m.attachments[0].listenedBy
                       && m.attachments[0].listenedBy->contains(QStringLiteral("d1"));
               }) == 2;
    }, patience));
    files.reset();
    app.reset();
    EXPECT_TRUE(server.stop());
}

TEST(VoiceDemo, AVoicePlayingAtTheSignOutStopsAndTheNextSignInPlaysWithItsOwnPlayer)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    UserDefaults voiceDefaults(UserDefaults::inMemory);
    std::vector<HeldOutput*> outputs;
    std::vector<QPointer<AppVoicePlayer>> players;
    auto app = std::make_unique<SignedInApp>(server.base(), home.path(), [&](AppServices::Options& options, MainState&) {
        options.neighbours.makeVoicePlayer = [&] {
            outputs.push_back(new HeldOutput);
            auto player = std::make_unique<AppVoicePlayer>(voiceDefaults, std::unique_ptr<VoiceOutput>(outputs.back()));
            players.emplace_back(player.get());
            return player;
        };
    });
    AppServices* services = app->services.get();
    auto files = std::make_unique<DemoVoiceFiles>(*services, server.base(), home.cacheHome());
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    ASSERT_EQ(players.size(), 1u);
    ChatPane* pane = app->openChat(sergey);
    ASSERT_TRUE(pane);
    std::vector<ChatMessage> voices = voicesOf(pane);
    ASSERT_EQ(voices.size(), 2u);
    ASSERT_TRUE(clickPlay(pane, voices[0]));
    ASSERT_TRUE(waitUntil([&] { return outputs[0]->plays.size() == 1; }, patience));
    outputs[0]->sound();
    ASSERT_TRUE(players[0]->nowPlaying() && players[0]->nowPlaying()->isPlaying);
    const std::shared_ptr<int> firstStops = outputs[0]->stops;
    const int stopsBefore = *firstStops;

    // The sign-out stops the sound as it starts; the player goes on the next turn, with
    // the page whose panes were bound to it.
    auto signingOut = services->signOut();
    EXPECT_GT(*firstStops, stopsBefore);
    ASSERT_TRUE(players[0]);
    EXPECT_FALSE(players[0]->nowPlaying());
    EXPECT_TRUE(waitUntil([&] { return players[0].isNull(); }, patience));
    runTask(std::move(signingOut));

    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(&services->account()->voicePlayer(), static_cast<VoicePlayerPort*>(players[1].data()));
    pane = app->openChat(sergey);
    ASSERT_TRUE(pane);
    voices = voicesOf(pane);
    ASSERT_EQ(voices.size(), 2u);
    ASSERT_TRUE(clickPlay(pane, voices[0]));
    ASSERT_TRUE(waitUntil([&] { return outputs[1]->plays.size() == 1; }, patience));
    outputs[1]->sound();
    ASSERT_TRUE(players[1]->nowPlaying());
    // The new page's voice bar follows the new player.
    GlobalVoiceBar* bar = app->view->findChild<GlobalVoiceBar*>();
    ASSERT_TRUE(bar);
    app->state.setOpenChat(ChatRoute::make(QStringLiteral("dm-mama"), QStringLiteral("Мама"), QStringLiteral("d3"),
                                           QStringLiteral("direct")));
    ASSERT_TRUE(waitUntil([&] { return bar->isVisibleTo(app->view.get()); }, patience));
    bar->close();
    EXPECT_FALSE(players[1]->nowPlaying());
    files.reset();
    app.reset();
    EXPECT_TRUE(server.stop());
}

TEST(VoiceDemo, ARecordingEndsTheVoiceMessageThatPlaysAndArrivesPausedAndResumedWithItsWaveform)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    UserDefaults voiceDefaults(UserDefaults::inMemory);
    HeldOutput* output = new HeldOutput;
    AppVoicePlayer* voice = nullptr;
    FakeVoiceInput* microphone = nullptr;
    auto app = std::make_unique<SignedInApp>(server.base(), home.path(), [&](AppServices::Options& options, MainState&) {
        playsOnce(options, voiceDefaults, output, voice);
        options.voiceInput = [&] {
            auto input = std::make_unique<FakeVoiceInput>();
            microphone = input.get();
            return input;
        };
    });
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    AppServices* services = app->services.get();
    auto files = std::make_unique<DemoVoiceFiles>(*services, server.base(), home.cacheHome());
    ChatPane* pane = app->openChat(sergey);
    ASSERT_TRUE(pane);
    const std::vector<ChatMessage> voices = voicesOf(pane);
    ASSERT_EQ(voices.size(), 2u);
    ASSERT_TRUE(clickPlay(pane, voices[0]));
    ASSERT_TRUE(waitUntil([&] { return output->plays.size() == 1; }, patience));
    output->sound();
    ASSERT_TRUE(voice->nowPlaying());

    // The microphone is taken: the message stops, so it is never recorded.
    ChatMediaController* media = pane->media();
    VoiceRecorder* recorder = &services->account()->voiceRecorder();
    ASSERT_TRUE(media && recorder && microphone);
    media->startRecording();
    ASSERT_TRUE(waitUntil([&] { return recorder->state() == VoiceRecorder::State::recording; }, patience));
    EXPECT_FALSE(voice->nowPlaying());
    microphone->play(1200, 0.5);
    recorder->pause();
    microphone->play(500, 0.9); // not heard while paused
    ASSERT_TRUE(recorder->resume());
    microphone->play(1000, 0.3);
    media->stopRecordingAndSend();

    // It reaches the chat on the server with its length and its waveform.
    ChatsAPI& api = services->chatsAPI();
    std::optional<Attachment> sent;
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatMessage& m : runTask(api.messages.messages(QStringLiteral("dm-sergey"))))
            if (isVoice(m) && m.senderId == QStringLiteral("d1"))
                sent = m.attachments[0];
        return sent.has_value();
    }, patience));
    EXPECT_EQ(sent->durationMs, 2200);
    ASSERT_TRUE(sent->waveform);
    EXPECT_EQ(sent->waveform->size(), 18u); // a level per 120 ms
    EXPECT_LT(*std::max_element(sent->waveform->begin(), sent->waveform->end()), 0.85);
    files.reset();
    app.reset();
    EXPECT_TRUE(server.stop());
}

// Nothing plays before the window's first frame: a main page made while that frame is
// awaited has its voice bar once the frame is out, above the sections, hidden until a
// voice message plays.
TEST(VoiceDemo, TheVoiceBarOfAPageMadeBeforeTheFirstFrameComesAfterIt)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    UserDefaults voiceDefaults(UserDefaults::inMemory);
    AppVoicePlayer* voice = nullptr;
    auto app = std::make_unique<SignedInApp>(server.base(), home.path(), [&](AppServices::Options& options, MainState&) {
        playsOnce(options, voiceDefaults, new HeldOutput, voice);
    });
    app->services->firstFrame().hold();
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    EXPECT_EQ(app->view->findChild<GlobalVoiceBar*>(), nullptr);

    app->services->firstFrame().open();
    const QList<GlobalVoiceBar*> bars = app->view->findChildren<GlobalVoiceBar*>();
    ASSERT_EQ(bars.size(), 1);
    GlobalVoiceBar* bar = bars.front();
    EXPECT_FALSE(bar->isVisibleTo(app->view.get()));
    auto* column = qobject_cast<QVBoxLayout*>(bar->parentWidget()->layout());
    ASSERT_TRUE(column);
    EXPECT_EQ(column->indexOf(bar), 0) << "the bar stands above the sections";
    EXPECT_EQ(column->count(), 2);
}
