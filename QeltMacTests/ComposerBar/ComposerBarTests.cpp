/*
 * Drives a real ComposerBar against a FakeChatRoom and checks what reaches the room, what stays in
 * the field and which controls show. Input goes in through key and mouse events or straight
 * through ComposerState; results are read from the room's records, the state and the widgets. Bar
 * wires these together and counts the calls to the media links. The focus tests build their own
 * window instead, because focus has to move between two widgets of one active window.
 */
#include "ComposerBar/ComposerBar.h"
#include "ComposerBar/ComposerState.h"
#include "ViewKit/IconButton.h"

#include "../ChatPane/FakeChatRoom.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include "Typing.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeChatRoom;
using test::message;

// The user's own message, to edit.
ChatMessage mine(const QString& id, const QString& text)
{
    ChatMessage m = message(id, text);
    m.senderId = u"u1"_qs;
    return m;
}

// A shown bar with its state and counters. The link callbacks capture this, so a Bar must stay
// where it was built. state is declared before bar, so it is constructed before bar takes its
// address and outlives it.
struct Bar {
    explicit Bar(FakeChatRoom& room, bool media = false)
        : bar(&room, &state)
    {
        room.me = u"u1"_qs;
        if (media) {
            ComposerMediaLinks links;
            links.startRecording = [this] { ++recordings; };
            links.openCamera = [this] { ++cameras; };
            links.openAttachments = [this] { ++attachments; };
            links.openEmoji = [this] { ++emojis; };
            // Returning true claims the data, so the bar leaves the field alone; the paste test
            // relies on it.
            links.intake.paste = [this](const QMimeData&) {
                ++pastes;
                return true;
            };
            links.intake.drop = [this](const QMimeData&) {
                ++drops;
                return true;
            };
            bar.setMediaLinks(links);
        }
        bar.resize(600, bar.sizeHint().height());
        // isVisible() is false for the children of a window that was not shown, so the visibility
        // checks need this.
        bar.show();
        QApplication::processEvents();
    }
    ComposerState state;
    ComposerBar bar;
    int recordings = 0, cameras = 0, attachments = 0, emojis = 0, pastes = 0, drops = 0;
};

TEST(ComposerBar, SendingHandsTheTextAsTypedAndEmptiesTheFieldOnlyWhenTheRoomTookIt)
{
    FakeChatRoom room;
    Bar b(room);
    // The surrounding spaces must reach the room untrimmed, though a text of spaces alone counts
    // as nothing to send.
    test::typeText(b.bar.textView(), u"  Привет "_qs);
    QTest::keyClick(b.bar.textView(), Qt::Key_Return);
    EXPECT_EQ(room.sent, std::vector<QString>{u"  Привет "_qs});
    EXPECT_TRUE(b.state.text().isEmpty());
    EXPECT_EQ(b.bar.textView()->placeholderText(), u"Сообщение"_qs);

    // The fake still records a refused text, so sent grows to 2 while the field keeps its content.
    room.acceptSends = false;
    b.state.setText(u"не уйдёт"_qs);
    QTest::mouseClick(b.bar.sendButton(), Qt::LeftButton);
    EXPECT_EQ(room.sent.size(), 2u);
    EXPECT_EQ(b.state.text(), u"не уйдёт"_qs) << "a refused text stays";
}

TEST(ComposerBar, TheVoiceButtonStandsInForTheSendButtonWhileThereIsNothingToSend)
{
    struct Case {
        const char* name;
        QString text;
        bool editing;
        bool recorder;
        bool voiceShown;
        bool sendShown;
        bool sendEnabled;
        QString sendSymbol;
        QString sendTip;
    };
    const QString plane = u"paperplane.fill"_qs, check = u"checkmark"_qs;
    const std::vector<Case> cases = {
        {"empty", {}, false, true, true, false, false, plane, ComposerBar::sendTip},
        {"blank", u"  \n "_qs, false, true, true, false, false, plane, ComposerBar::sendTip},
        {"text", u"да"_qs, false, true, false, true, true, plane, ComposerBar::sendTip},
        {"editing, empty", {}, true, true, false, true, true, check, ComposerBar::saveTip},
        // Without a recorder the send button waits, disabled, for something to send.
        {"no recorder, empty", {}, false, false, false, true, false, plane, ComposerBar::sendTip},
        {"no recorder, text", u"да"_qs, false, false, false, true, true, plane, ComposerBar::sendTip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChatRoom room;
        Bar b(room, true);
        // Empty links replace the ones Bar set, which takes the recorder away.
        if (!c.recorder)
            b.bar.setMediaLinks({});
        if (c.editing)
            room.startEdit(mine(u"m1"_qs, u"старое"_qs));
        b.state.setText(c.text);
        // showsVoiceButton() looks at the text and the edit, not at the recorder. In "no recorder,
        // empty" it is true, yet the voice button is hidden and a disabled send button takes its
        // place.
        EXPECT_EQ(b.bar.showsVoiceButton(), !c.editing && c.text.trimmed().isEmpty());
        EXPECT_EQ(b.bar.voiceButton()->isVisible(), c.voiceShown);
        EXPECT_EQ(b.bar.sendButton()->isVisible(), c.sendShown);
        EXPECT_EQ(b.bar.sendButton()->isEnabled(), c.sendEnabled);
        EXPECT_EQ(b.bar.sendButton()->symbol(), c.sendSymbol);
        EXPECT_EQ(b.bar.sendButton()->toolTip(), c.sendTip);
    }
}

TEST(ComposerBar, SavingAnEmptyEditSendsNothingAndKeepsTheEdit)
{
    FakeChatRoom room;
    Bar b(room, true);
    room.startEdit(mine(u"m1"_qs, u"старое"_qs));
    // Starting the edit did not put the old text in the field, so it is empty here. The send
    // button is enabled all the same, and pressing it must neither send nor end the edit.
    QTest::mouseClick(b.bar.sendButton(), Qt::LeftButton);
    EXPECT_TRUE(room.sent.empty());
    EXPECT_TRUE(room.editing());

    room.cancelEdit();
    // With the edit gone and the field still empty, the voice button is back and its press reaches
    // startRecording.
    QTest::mouseClick(b.bar.voiceButton(), Qt::LeftButton);
    EXPECT_EQ(b.recordings, 1);
}

TEST(ComposerBar, TheStripShowsTheReplyBeforeTheEditAndItsCancelKeepsOrDropsTheText)
{
    FakeChatRoom room;
    Bar b(room);
    EXPECT_FALSE(b.bar.replyStrip()->isVisible());

    ChatMessage asked = message(u"m1"_qs, u"  Когда встречаемся?  "_qs);
    asked.senderName = u"Аня"_qs;
    room.startEdit(mine(u"m2"_qs, u"В семь"_qs));
    EXPECT_TRUE(b.bar.replyStrip()->isVisible());
    EXPECT_EQ(b.bar.stripTitle()->text(), ComposerBar::editTitle);
    EXPECT_EQ(b.bar.stripPreview()->text(), u"В семь"_qs);
    // Edit and reply are now both open. The strip shows the reply, and its cancel takes them off
    // in that order: first the reply with the text kept, then the edit with the text cleared.
    room.startReply(asked);
    EXPECT_EQ(b.bar.stripTitle()->text(), u"Ответ Аня"_qs) << "a reply wins";
    EXPECT_EQ(b.bar.stripPreview()->text(), u"Когда встречаемся?"_qs);
    EXPECT_EQ(b.bar.stripCancel()->toolTip(), ComposerBar::cancelTip);

    b.state.setText(u"Мой ответ"_qs);
    b.bar.stripCancel()->click();
    EXPECT_FALSE(room.replyTo());
    EXPECT_EQ(b.state.text(), u"Мой ответ"_qs) << "cancelling a reply keeps the text";
    ASSERT_TRUE(room.editing());
    EXPECT_EQ(b.bar.stripTitle()->text(), ComposerBar::editTitle);
    b.bar.stripCancel()->click();
    EXPECT_FALSE(room.editing());
    EXPECT_TRUE(b.state.text().isEmpty()) << "cancelling an edit empties the field";
    EXPECT_FALSE(b.bar.replyStrip()->isVisible());
}

TEST(ComposerBar, TheCameraWaitsForTheCallAndTheEditAndControlsWithoutALinkAreNotShown)
{
    FakeChatRoom room;
    {
        // No links are set here, so none of the four controls shows. The inner scope removes this
        // bar before a second one is attached to the same room.
        Bar bare(room);
        EXPECT_FALSE(bare.bar.cameraButton()->isVisible());
        EXPECT_FALSE(bare.bar.attachButton()->isVisible());
        EXPECT_FALSE(bare.bar.voiceButton()->isVisible());
        EXPECT_FALSE(bare.bar.emojiButton()->isVisible());
    }
    Bar b(room, true);
    EXPECT_TRUE(b.bar.cameraButton()->isEnabled());
    EXPECT_EQ(b.bar.cameraButton()->toolTip(), u"Снять фото или видео"_qs);
    // A call takes the camera away but leaves attachments usable, whereas the edit below disables
    // both.
    b.bar.setCallActive(true);
    EXPECT_FALSE(b.bar.cameraButton()->isEnabled());
    EXPECT_TRUE(b.bar.attachButton()->isEnabled());
    b.bar.setCallActive(false);
    QTest::mouseClick(b.bar.cameraButton(), Qt::LeftButton);
    QTest::mouseClick(b.bar.attachButton(), Qt::LeftButton);
    EXPECT_EQ(b.cameras, 1);
    EXPECT_EQ(b.attachments, 1);

    room.startEdit(mine(u"m2"_qs, u"В семь"_qs));
    EXPECT_FALSE(b.bar.cameraButton()->isEnabled());
    EXPECT_FALSE(b.bar.attachButton()->isEnabled());
    // The emoji menu stays open to an edit.
    ASSERT_TRUE(b.bar.emojiButton()->isVisible());
    QTest::mouseClick(b.bar.emojiButton(), Qt::LeftButton);
    EXPECT_EQ(b.emojis, 1);
}

TEST(ComposerBar, TheRoomHearsWhetherTheFieldHoldsTextAfterEveryEditOfTheUser)
{
    FakeChatRoom room;
    Bar b(room);
    test::typeText(b.bar.textView(), u"ok"_qs);
    QTest::keyClick(b.bar.textView(), Qt::Key_Backspace);
    QTest::keyClick(b.bar.textView(), Qt::Key_Backspace);
    // One notice for each change: "o", "ok", "o" and then the empty field, which gives the single
    // false.
    EXPECT_EQ(room.typingNotices, (std::vector<bool>{true, true, true, false}));
    // The host's text is not the user's typing.
    b.state.setText(u"черновик"_qs);
    EXPECT_EQ(room.typingNotices.size(), 4u);
}

TEST(ComposerBar, PastedMediaGoesToTheIntakeExceptWhileAMessageIsEdited)
{
    FakeChatRoom room;
    Bar b(room, true);
    auto* file = new QMimeData;
    // The data carries both a file URL and text, so one clipboard serves both cases: the intake
    // gets the file, and during an edit the text goes into the field.
    file->setUrls({QUrl::fromLocalFile(u"/tmp/фото.jpg"_qs)});
    file->setText(u"/tmp/фото.jpg"_qs);
    QGuiApplication::clipboard()->setMimeData(file);
    b.bar.textView()->paste();
    EXPECT_EQ(b.pastes, 1);
    EXPECT_TRUE(b.state.text().isEmpty());

    room.startEdit(mine(u"m2"_qs, u"В семь"_qs));
    b.bar.textView()->paste();
    EXPECT_EQ(b.pastes, 1);
    EXPECT_EQ(b.state.text(), u"/tmp/фото.jpg"_qs) << "an edit pastes text only";
}

TEST(ComposerBar, AShownBarTakesTheFocus)
{
    FakeChatRoom room;
    QWidget window;
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    ComposerState state;
    auto* bar = new ComposerBar(&room, &state, &window);
    // Hidden before the window shows, so that the later show() is what gets tested and the other
    // widget can hold the focus first.
    bar->hide();
    window.show();
    window.activateWindow();
    // hasFocus() needs an active window, so without activation the last check would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QApplication::processEvents();
    bar->show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(bar->textView()->hasFocus());
}

TEST(ComposerBar, ARecordingTakesTheBarsPlaceAndTheFieldTakesTheFocusBackWhenItEnds)
{
    FakeChatRoom room;
    QWidget window;
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    ComposerState state;
    int removed = 0;
    auto* bar = new ComposerBar(&room, &state, &window);
    ComposerMediaLinks links;
    links.removed = [&removed] { ++removed; };
    bar->setMediaLinks(links);
    auto* recording = new QLabel(u"Запись"_qs);
    bar->setRecordingBar(recording);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(recording->isVisible());

    bar->setRecording(true);
    EXPECT_TRUE(recording->isVisible());
    EXPECT_FALSE(bar->column()->isVisible());
    // Moves the focus off the bar, so the last focus check proves that ending the recording
    // brought it back.
    other->setFocus();
    bar->setRecording(false);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(recording->isVisible());
    EXPECT_TRUE(bar->column()->isVisible());
    EXPECT_TRUE(bar->textView()->hasFocus());

    EXPECT_EQ(removed, 0);
    // Deleted by hand, ahead of its parent window, so the count can be read before and after.
    delete bar;
    EXPECT_EQ(removed, 1) << "the media side hears that the bar went";
}

} // namespace
} // namespace qelt
