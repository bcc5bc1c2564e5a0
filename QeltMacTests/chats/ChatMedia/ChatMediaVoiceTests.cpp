/*
 * Takes voice messages from the press of the microphone to the room that receives them, using a
 * fake microphone whose play call supplies a stretch of sound at a given level without waiting for
 * it. The controller changes its own recording flag at once, while the VoiceRecorder follows by
 * way of its worker, so tests check the flag directly and call settle before looking at the
 * recorder, the outbox or the room's voices. The later tests put a VoiceRecordingBar on the same
 * controller and check its buttons, keys, clock, fonts and colours, and then the geometry of
 * LiveWave.
 */
#include "ChatMedia/ChatMediaController.h"

#include "../../foundation/Media/FakeVoiceInput.h"
#include "ChatMedia/ChatMediaBinder.h"
#include "ChatMedia/VoiceRecordingBar.h"
#include "ViewKit/ViewTheme.h"
#include "Harness/AccessibleTree.h"
#include "Harness/SignalWait.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"
#include "Media/VoiceRecorder.h"
#include "MediaSendFakes.h"
#include "ViewKit/IconButton.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtGui/QAccessible>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class ChatMediaVoice : public TempHomeTest {
public:
    // The outbox is a path inside the temporary home. Room and recorder are given to the
    // controller here, so a test can start recording at once.
    ChatMediaVoice()
    {
        room.outbox = home.path() + "/outbox";
        media.setModel(&room);
        media.setVoiceRecorder(&recorder);
    }
    // Until the recorder has settled after what the controller started.
    void settle(VoiceRecorder::State state = VoiceRecorder::State::idle)
    {
        // The state can be reached before the worker has finished with the files. So the queue is
        // drained next, and the events it posted back are handled last; in another order a test
        // could look at the room too early.
        ASSERT_TRUE(waitUntil(&recorder, &VoiceRecorder::stateChanged, [&] { return recorder.state() == state; }));
        VoiceRecorder::worker().drain();
        QCoreApplication::processEvents();
    }
    // An outbox that was not created gives an empty list, the same as one whose takes were
    // removed.
    QStringList files() const { return QDir(room.outbox).entryList(QDir::Files); }

    // Destroyed after the recorder and before the home folder goes: a take it opened or dropped last may still
    // be queued on its worker, which would make the outbox again under a removed home.
    struct DrainWorkerLast {
        ~DrainWorkerLast() { VoiceRecorder::worker().drain(); }
    } drainWorkerLast;
    // Stands before the recorder because members are built in the order of declaration and the
    // recorder takes this object over. The plain pointer is kept so that tests can steer the fake,
    // and must not be deleted here.
    FakeVoiceInput* input = new FakeVoiceInput;
    VoiceRecorder recorder{std::unique_ptr<VoiceAudioInput>(input)};
    SendingRoom room;
    // Last, so it is destroyed first, while the room and the recorder it was given still exist.
    ChatMediaController media;
};

TEST_F(ChatMediaVoice, ThreeSecondsAreSentToTheChatFromItsOutboxFolder)
{
    media.startRecording();
    // The bar replaces the field before the microphone answers.
    EXPECT_TRUE(media.recording());
    settle(VoiceRecorder::State::recording);
    input->play(3000, 0.4);
    media.stopRecordingAndSend();
    // The flag falls with the call itself; the file is finished and handed to the room later,
    // which is why settle follows.
    EXPECT_FALSE(media.recording());
    settle();
    ASSERT_EQ(room.voices.size(), 1u);
    const SendingRoom::Voice& voice = room.voices[0];
    EXPECT_EQ(QFileInfo(voice.path).absolutePath(), room.outbox);
    EXPECT_TRUE(QFileInfo(voice.path).fileName().startsWith("voice_"));
    EXPECT_TRUE(QFileInfo::exists(voice.path));
    EXPECT_EQ(voice.durationMs, 3000);
    ASSERT_TRUE(voice.waveform);
    // 3000 ms divided by 120 ms gives the 25 levels.
    EXPECT_EQ(voice.waveform->size(), 25u); // a level per 120 ms
    EXPECT_FALSE(media.toast());
    EXPECT_FALSE(media.alert());
}

// «Send» on a recording and at once another chat: the pane, its controller and its hold
// on the room go while the file is still being finished, and the message still reaches
// the room, which goes once it has it.
TEST_F(ChatMediaVoice, ARecordingSentAsThePaneGoesStillReachesTheChat)
{
    // On the heap since it has to delete itself once nobody holds it; the guarded pointer shows
    // when that happens.
    auto* chat = new SendingRoom;
    chat->outbox = room.outbox;
    QPointer<SendingRoom> alive(chat);
    auto* controller = new ChatMediaController;
    controller->setModel(chat);
    controller->setVoiceRecorder(&recorder);
    controller->startRecording();
    settle(VoiceRecorder::State::recording);
    input->play(2000, 0.4);
    controller->stopRecordingAndSend();
    delete controller;
    chat->letGo();
    ASSERT_TRUE(alive) << "the stop holds the chat";
    // Kept for the checks below once the stop has let go.
    ChatPaneRoom::SendHold watch = chat->holdForSend();
    settle();
    ASSERT_EQ(chat->voices.size(), 1u);
    EXPECT_EQ(chat->voices[0].durationMs, 2000);
    EXPECT_TRUE(QFileInfo::exists(chat->voices[0].path));
    // Ends the test's own hold, the last one. The room then goes by a deferred delete, which the
    // loop below sends explicitly because this test does not return to an event loop that would
    // carry it out.
    watch.end();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !alive;
    }));
}

TEST_F(ChatMediaVoice, PressingTheMicrophoneTwiceStartsOneRecording)
{
    // Keeps the question for access open, so the second press falls into the time when the first
    // is still waiting. One question and one start must come of it.
    input->holdAccess = true;
    media.startRecording();
    media.startRecording();
    input->answer();
    settle(VoiceRecorder::State::recording);
    EXPECT_EQ(input->asked, 1);
    EXPECT_EQ(input->starts, 1);
    EXPECT_TRUE(media.recording());
}

// A take of 500 ms is too short to send. It is dropped with its file and without a notice, so a
// slip on the button leaves no trace.
TEST_F(ChatMediaVoice, HalfASecondSendsNothingAndShowsNothing)
{
    media.startRecording();
    settle(VoiceRecorder::State::recording);
    input->play(500, 0.4);
    media.stopRecordingAndSend();
    settle();
    EXPECT_TRUE(room.voices.empty());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(media.toast());
    EXPECT_FALSE(media.alert());
}

TEST_F(ChatMediaVoice, StartsThatEndWithoutARecording)
{
    // Each case spoils one thing before the start and names the notice or the alert it must end
    // in. A denied microphone raises the alert and no notice; the other cases do the reverse.
    struct Case {
        const char* name;
        std::function<void(ChatMediaVoice&)> arrange;
        std::optional<QString> toast;
        bool alert;
    };
    const Case cases[] = {
        {"no microphone", [](ChatMediaVoice& t) { t.input->access = VoiceAudioInput::Access::denied; }, std::nullopt,
         true},
        {"input fails", [](ChatMediaVoice& t) { t.input->opens = false; }, ChatMediaController::recordFailedText,
         false},
        // The input's own reason is not added to the notice.
        {"input fails saying why",
         [](ChatMediaVoice& t) {
             t.input->opens = false;
             t.input->why = QStringLiteral("нет модуля записи");
         },
         QStringLiteral("Ошибка: не удалось начать запись"), false},
        {"no outbox", [](ChatMediaVoice& t) { t.room.outbox.clear(); }, ChatMediaController::recordFailedText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatMediaVoice& t = *this;
        // Remembered because the last case clears it; it is put back at the end of the round.
        const QString outbox = room.outbox;
        c.arrange(t);
        // Both are cleared so that the outcome of the round before cannot stand in for this one.
        media.setToast(std::nullopt);
        media.setAlert(std::nullopt);
        media.startRecording();
        ASSERT_TRUE(waitUntil(&media, &ChatMediaController::recordingChanged, [&] { return !media.recording(); }));
        EXPECT_EQ(media.toast(), c.toast);
        // Asserted, not expected, because the lines below read the alert's fields.
        ASSERT_EQ(bool(media.alert()), c.alert);
        if (c.alert) {
            EXPECT_EQ(media.alert()->title, "Нужен доступ к микрофону");
            EXPECT_EQ(media.alert()->message, ChatMediaController::microphoneText);
            EXPECT_FALSE(media.alert()->settingsURL);
        }
        EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
        EXPECT_TRUE(room.voices.empty());
        // Undoes whatever the case has spoiled, so the next one starts with a working room and
        // microphone.
        room.outbox = outbox;
        input->access = VoiceAudioInput::Access::granted;
        input->opens = true;
        input->why.clear();
    }
}

// Three ways of giving up while the access question is still open. The answer comes afterwards,
// and granting it must not leave the microphone running, a file in the outbox, a message or a
// notice.
TEST_F(ChatMediaVoice, CancellingLeavingOrSendingWhileTheMicrophoneIsAskedLeavesNoRecording)
{
    enum class Way { cancel, leave, send };
    for (const Way way : {Way::cancel, Way::leave, Way::send}) {
        SCOPED_TRACE(int(way));
        const bool leave = way == Way::leave;
        input->holdAccess = true;
        // Opens the chat again after the round that left it.
        media.setClosed(false);
        media.startRecording();
        if (leave)
            media.setClosed(true);
        else if (way == Way::cancel)
            media.cancelRecording();
        else
            media.stopRecordingAndSend(); // the bar goes at once; the start ends in nothing
        // Cancelling and sending take the bar away at once. Leaving keeps the flag up, even after
        // the answer, until the recording is cancelled below.
        EXPECT_EQ(media.recording(), leave);
        input->answer();
        settle();
        VoiceRecorder::worker().drain();
        EXPECT_FALSE(input->running);
        EXPECT_TRUE(files().isEmpty());
        EXPECT_TRUE(room.voices.empty());
        EXPECT_FALSE(media.toast());
        EXPECT_FALSE(media.alert());
        if (leave)
            media.cancelRecording();
        EXPECT_FALSE(media.recording());
    }
}

TEST_F(ChatMediaVoice, AStartWhileTheSharedRecorderIsBusyEndsSilently)
{
    // Another chat's recording holds the recorder.
    ASSERT_EQ(runTask(recorder.start(room.outbox)), VoiceRecorder::StartResult::started);
    media.startRecording();
    // The start is refused because the recorder is taken: the bar goes again without a word, and
    // the recording of the other chat must still be running.
    ASSERT_TRUE(waitUntil(&media, &ChatMediaController::recordingChanged, [&] { return !media.recording(); }));
    EXPECT_FALSE(media.toast());
    EXPECT_FALSE(media.alert());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::recording);
}

TEST_F(ChatMediaVoice, WithoutTheChatStopAndStartAreIgnored)
{
    media.startRecording();
    settle(VoiceRecorder::State::recording);
    // Without a room there is nowhere to send, so the stop is ignored and the sound is kept.
    // Cancelling needs no room and still works.
    media.setModel(nullptr);
    media.stopRecordingAndSend();
    // The recording goes on until the chat is back.
    EXPECT_TRUE(media.recording());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::recording);
    media.cancelRecording();
    settle();
    media.startRecording();
    // Checked without waiting: a start without a room is turned down within the call and does not
    // show the bar even briefly.
    EXPECT_FALSE(media.recording());
}

TEST_F(ChatMediaVoice, TheRecordingBarFollowsTheMicrophoneAndActsOnTheController)
{
    VoiceRecordingBar bar(media);
    media.startRecording();
    settle(VoiceRecorder::State::recording);
    input->play(1500, 0.8);
    // The clock counts full seconds, so 1500 ms reads "0:01" and is not rounded up.
    EXPECT_EQ(bar.timeLabel()->text(), "0:01");
    // A sound at 0.8 is drawn higher than 0.8, so the wave does not show the input level as it is.
    // Silence must still come out as exactly 0.
    EXPECT_GT(bar.wave()->levels().back(), 0.8);
    input->play(200, 0.0);
    EXPECT_EQ(bar.wave()->levels().back(), 0.0);
    
    // A screen reader hears one named group whose buttons it reaches one by one.
    bar.show();
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Запись голосового сообщения"));
    EXPECT_TRUE(test::findAccessible(&bar, QAccessible::Button, VoiceRecordingBar::cancelName));
    EXPECT_TRUE(test::findAccessible(&bar, QAccessible::Button, VoiceRecordingBar::sendName));
    test::expectReadable(&bar);
    // Hovering shows a tip over the pause button only.
    EXPECT_TRUE(bar.cancelButton()->toolTip().isEmpty());
    EXPECT_TRUE(bar.sendButton()->toolTip().isEmpty());
    EXPECT_EQ(bar.pauseButton()->toolTip(), VoiceRecordingBar::pauseTip);

    bar.cancelButton()->click();
    EXPECT_FALSE(media.recording());
    settle();
    EXPECT_TRUE(files().isEmpty());

    media.startRecording();
    settle(VoiceRecorder::State::recording);
    input->play(1200, 0.5);
    bar.sendButton()->click();
    settle();
    // One message: the recording cancelled before has not been sent along.
    EXPECT_EQ(room.voices.size(), 1u);
}

TEST_F(ChatMediaVoice, TheRecordingBarsStateIsInTheCaptionStyleAtTheUsersTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Set before the bar is built, so this is about the font it starts with; the clock's test
    // below changes the scale under a bar that already exists.
    theme.setTextScale(1.5);
    VoiceRecordingBar bar(media);
    const QFont shown = bar.stateLabel()->font();
    const QFont caption = theme.styleFont(KitTextStyle::caption);
    // The theme is shared by the whole program. Both fonts are copied by now, so the scale goes
    // back before the comparison.
    theme.setTextScale(before);
    EXPECT_DOUBLE_EQ(shown.pointSizeF(), caption.pointSizeF());
    EXPECT_EQ(shown.family(), caption.family());
}

TEST_F(ChatMediaVoice, TheRecordingBarsClockIsSixteenSemiboldAtTheUsersTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Puts the shared scale back on leaving the test, however that happens.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    VoiceRecordingBar bar(media);
    for (const double scale : {1.0, 1.5}) {
        theme.setTextScale(scale);
        const QFont shown = bar.timeLabel()->font();
        const QFont wanted = theme.sizeFont(16, QFont::DemiBold);
        // A QFont is sized in points or in pixels and reports -1 for the other. Comparing both
        // shows the same size given in the same unit.
        EXPECT_DOUBLE_EQ(shown.pointSizeF(), wanted.pointSizeF()) << scale;
        EXPECT_EQ(shown.pixelSize(), wanted.pixelSize()) << scale;
        EXPECT_EQ(shown.weight(), QFont::DemiBold) << scale;
    }
}

// The three symbols carry no font of their own: each is as large as body text and grows
// with the text scale inside its fixed 40 × 36 frame.
TEST_F(ChatMediaVoice, TheRecordingBarsSymbolsAreBodyTextAtTheUsersTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    VoiceRecordingBar bar(media);
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        for (const IconButton* button : {bar.cancelButton(), bar.pauseButton(), bar.sendButton()}) {
            // At 1.5 the symbol is sized for one and a half times the body text, while the
            // button's frame below must not change.
            EXPECT_DOUBLE_EQ(button->symbolBox(), KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale));
            EXPECT_EQ(button->size(), QSize(40, 36));
        }
    }
}

// A theme chosen while recording repaints the wave, the discard symbol and the state.
TEST_F(ChatMediaVoice, TheRecordingBarTakesTheNewThemesColours)
{
    VoiceRecordingBar bar(media);
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // Just the two colours the bar is checked for differ from the current theme.
    KitColors other = before;
    other.textSecondary = QColor(0x3c, 0x5a, 0x78);
    other.danger = QColor(0x78, 0x2d, 0x3c);
    theme.setColors(other);
    // The colours are read while the other theme is in force and compared after the old one is
    // back, so the shared theme is restored first. The last check shows that the wave follows that
    // second change too.
    const QColor wave = bar.wave()->color();
    const std::optional<QColor> discard = bar.cancelButton()->symbolColor();
    const QColor state = bar.stateLabel()->palette().color(QPalette::WindowText);
    theme.setColors(before);
    EXPECT_EQ(wave, other.textSecondary);
    EXPECT_EQ(discard, std::optional<QColor>(other.danger));
    EXPECT_EQ(state, other.danger);
    EXPECT_EQ(bar.wave()->color(), before.textSecondary);
}

TEST_F(ChatMediaVoice, TheRecordingBarPausesAndResumesTheRecording)
{
    VoiceRecordingBar bar(media);
    bar.show();
    // Before a recording there is nothing to pause.
    EXPECT_FALSE(bar.pauseButton()->isEnabled());
    media.startRecording();
    settle(VoiceRecorder::State::recording);
    EXPECT_TRUE(bar.pauseButton()->isEnabled());
    EXPECT_EQ(bar.stateLabel()->text(), VoiceRecordingBar::recordingText);
    input->play(1200, 0.6);

    // The click pauses within the call, so the recorder's state is read without settling.
    bar.pauseButton()->click();
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::paused);
    EXPECT_EQ(bar.stateLabel()->text(), VoiceRecordingBar::pausedText);
    EXPECT_EQ(bar.pauseButton()->systemImage(), "play.fill");
    EXPECT_EQ(bar.pauseButton()->toolTip(), VoiceRecordingBar::resumeTip);
    EXPECT_EQ(bar.timeLabel()->text(), "0:01");

    bar.pauseButton()->click();
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::recording);
    EXPECT_EQ(bar.pauseButton()->systemImage(), "pause.fill");
    EXPECT_EQ(bar.pauseButton()->toolTip(), VoiceRecordingBar::pauseTip);
    // The meter and the clock go on where they stopped.
    input->play(1000, 0.6);
    // 1200 ms before the pause and 1000 ms after it make 2200 ms, shown as "0:02". A clock that
    // began again on resuming would show "0:01".
    EXPECT_EQ(bar.timeLabel()->text(), "0:02");
    EXPECT_GT(bar.wave()->levels().back(), 0.7);

    // Leaving the application pauses; coming back resumes nothing.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::paused);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::paused);

    // The microphone is gone: the bar says so and stays paused.
    input->opens = false;
    // Resuming opens the input again, which now fails. The recorder stays paused and what was
    // recorded can still be sent.
    bar.pauseButton()->click();
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::paused);
    EXPECT_EQ(media.toast(), VoiceRecordingBar::resumeFailedToast);

    // Sent from the pause: the message is the time recorded.
    bar.sendButton()->click();
    settle();
    ASSERT_EQ(room.voices.size(), 1u);
    // 1200 + 1000 ms: neither the pauses nor the failed attempt to resume add to the length.
    EXPECT_EQ(room.voices.front().durationMs, 2200);
}

// The window holds the pane and a field beside it; the pane holds a field and the bar. A key
// counts for the recording if the focus is inside the pane, not merely in the same window.
TEST_F(ChatMediaVoice, EscapeAndReturnActOnlyInsideTheChatPane)
{
    QWidget window;
    auto* pane = new QWidget(&window);
    auto* elsewhere = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(pane);
    layout->addWidget(elsewhere);
    auto* inPane = new QLineEdit(pane);
    auto* bar = new VoiceRecordingBar(media, pane);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->addWidget(inPane);
    paneLayout->addWidget(bar);
    // Widens the bar's keys from the bar itself to the pane, so they also work while the field
    // next to it has the focus.
    bar->setShortcutScope(pane);
    window.show();
    // Keys and focus need a window that is shown and active, so the test waits for it before
    // typing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();

    media.startRecording();
    settle(VoiceRecorder::State::recording);
    input->play(1200, 0.5);
    // Keys typed in another part of the window keep their meaning.
    elsewhere->setFocus();
    QTest::keyClick(elsewhere, Qt::Key_Return);
    QTest::keyClick(elsewhere, Qt::Key_Escape);
    EXPECT_TRUE(media.recording());
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::recording);
    // Inside the pane Return sends.
    inPane->setFocus();
    QTest::keyClick(inPane, Qt::Key_Return);
    EXPECT_FALSE(media.recording());
    settle();
    ASSERT_EQ(room.voices.size(), 1u);
    // And Escape discards.
    media.startRecording();
    settle(VoiceRecorder::State::recording);
    input->play(1200, 0.5);
    QTest::keyClick(inPane, Qt::Key_Escape);
    EXPECT_FALSE(media.recording());
    settle();
    // Still the one message from Return: Escape has sent nothing.
    EXPECT_EQ(room.voices.size(), 1u);
}

TEST_F(ChatMediaVoice, ARecordingAtItsLongestIsSentWithAWord)
{
    recorder.setSendLimitBytes(8'000); // 1.9 s at 32 kbit/s
    media.startRecording();
    settle(VoiceRecorder::State::recording);
    // 2500 ms run past the limit, so it is the recorder that ends the recording and no button. The
    // flag and the notice have changed by the time play returns, and the message follows after
    // settling.
    input->play(2500, 0.4);
    EXPECT_FALSE(media.recording());
    EXPECT_EQ(media.toast(), ChatMediaController::recordingLimitText);
    settle();
    ASSERT_EQ(room.voices.size(), 1u);
    EXPECT_GE(room.voices[0].durationMs, 1900);
}

TEST(LiveWave, OneBarEveryFourPointsTheNewestAtTheRightEdge)
{
    EXPECT_TRUE(LiveWave::bars({}, {100, 28}).empty());
    // A bar takes a step of 4 points, so a width of 3.9 has room for none.
    EXPECT_TRUE(LiveWave::bars({0.5, 0.5}, {3.9, 28}).empty());
    std::vector<double> many(48);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = double(i) / 47;
    const auto bars = LiveWave::bars(many, {100, 28});
    // 100 / 4 gives 25 bars for 48 levels. The newest 25 are kept, so the first bar shows level 23
    // and the last level 47, which is 1.
    ASSERT_EQ(bars.size(), 25u);
    // A bar is 2.8 wide in the middle of its step of 4, which leaves 0.6 on either side.
    EXPECT_DOUBLE_EQ(bars.front().x(), 0.6);
    // Heights are reckoned for a wave 26 high as 4 + 20 × level and then scaled to the real
    // height, here by 28 / 26.
    EXPECT_DOUBLE_EQ(bars.front().height(), (20 * many[23] + 4) * 28 / 26);
    EXPECT_DOUBLE_EQ(bars.back().height(), 24.0 * 28 / 26);
    const auto few = LiveWave::bars(std::vector<double>(10, 0.0), {300, 26});
    ASSERT_EQ(few.size(), 10u);
    // Ten bars take 40 of the 300 points and lie against the right edge: the first step begins at
    // 260, its bar at 260.6.
    EXPECT_DOUBLE_EQ(few.front().x(), 260.6);
    EXPECT_DOUBLE_EQ(few.back().right(), 300 - 0.6);
    // At a height of 26 the scale is 1, so a level of 0.5 gives 4 + 10 = 14. Levels above 1 are
    // held at 24, while a negative level or one that is not a number gives a bar of 3.
    const struct {
        double level, unit;
    } heights[] = {{0, 4}, {1, 24}, {0.5, 14}, {-1, 3}, {2, 24}, {std::nan(""), 3}};
    for (const auto& h : heights) {
        const auto one = LiveWave::bars({h.level}, {4, 26});
        ASSERT_EQ(one.size(), 1u);
        EXPECT_DOUBLE_EQ(one[0].height(), h.unit) << h.level;
        EXPECT_DOUBLE_EQ(one[0].center().y(), 13) << h.level;
        EXPECT_DOUBLE_EQ(one[0].width(), 2.8);
    }
}

} // namespace

TEST(ChatMediaVoiceRecorder, TheBarFollowsARecorderGivenLaterAndAGoneOneRecordsNothing)
{
    TempHome home;
    SendingRoom room;
    room.outbox = home.path() + "/outbox";
    ChatMediaController media;
    media.setModel(&room);
    // The pane builds its bar before its account's recorder is given.
    VoiceRecordingBar bar(media);
    auto* input = new FakeVoiceInput;
    // Owned by the test and not by a fixture, so it can be destroyed in the middle of a recording.
    auto recorder = std::make_unique<VoiceRecorder>(std::unique_ptr<VoiceAudioInput>(input));
    media.setVoiceRecorder(recorder.get());
    media.startRecording();
    ASSERT_TRUE(waitUntil(recorder.get(), &VoiceRecorder::stateChanged,
                          [&] { return recorder->state() == VoiceRecorder::State::recording; }));
    input->play(1500, 0.8);
    EXPECT_EQ(bar.timeLabel()->text(), "0:01");
    EXPECT_TRUE(bar.pauseButton()->isEnabled());

    // The account signs out: its recorder goes, and the chat does not fall back to another.
    recorder.reset();
    // The recorder is already gone here while the controller still counts as recording, so
    // cancelling has to manage without it.
    media.cancelRecording();
    EXPECT_EQ(media.voiceRecorder(), nullptr);
    media.startRecording();
    EXPECT_FALSE(media.recording());
    // The program's shared recorder must not have been started in place of the one that went.
    EXPECT_EQ(VoiceRecorder::shared().state(), VoiceRecorder::State::idle);
    // The worker outlives the recorder, so what the lost take left queued has to run before the
    // outbox is checked and before the home is removed.
    VoiceRecorder::worker().drain();
    EXPECT_TRUE(QDir(room.outbox).entryList(QDir::Files).isEmpty());
}
