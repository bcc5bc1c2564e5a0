/*
 * Drives a chat pane through its real widgets against fake rooms and checks what reaches the media
 * draft or the room. Files from drops, pastes, panels, the camera, stickers and contact cards end
 * as items of one draft, while recordings and sends end in the room's records. Much of this
 * finishes on a later turn of the event loop, so the tests wait for a condition, and flush
 * deferred deletes before checking that a menu or room is gone. Some tests destroy the pane in the
 * middle of a send or recording. Whatever they inspect afterwards must therefore live outside the
 * pane or be watched by a QPointer.
 */
#include "ChatPane/ChatPane.h"

#include "../ChatMedia/MediaSendFakes.h"
#include "../../foundation/Media/FakeVoiceInput.h"
#include "../../foundation/ViewKit/FilePanelDriver.h"
#include "ChatMedia/ComposerAttachmentsMenu.h"
#include "ChatMedia/SendPreviewSheet.h"
#include "ChatMedia/SendPreviewStrip.h"
#include "ChatMedia/ChatMediaController.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"

#include "ChatMedia/ComposerEmojiMenu.h"
#include "ChatMedia/SendDraft.h"
#include "ChatMedia/VoiceRecordingBar.h"
#include "ChatPane/ChatPaneCommands.h"
#include "Harness/AccessibleTree.h"
#include "Harness/FocusByTab.h"
#include "Harness/SignalWait.h"
#include "Media/VoiceRecorder.h"
#include "ComposerBar/ComposerBar.h"
#include "ContactShareButton/ContactShare.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QMenu>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using namespace qelt::test;

class ChatPaneMedia : public TempHomeTest {
protected:
    // Writes the same four bytes whatever the extension, so "clip.mp4" is a video by name alone.
    // The QFile closes as the function returns, which puts the bytes on disk before a caller uses
    // the path. A failed open is reported, but the path is returned all the same.
    QString file(const QString& name)
    {
        const QString path = home.path() + "/" + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("data");
        return path;
    }
};

// Lists the names in the draft's order. Items that are not files are skipped and a missing draft
// gives an empty list, so one name here does not prove that the draft has one item; a test that
// needs that counts the items itself.
QStringList draftFiles(const ChatMediaController& media)
{
    QStringList files;
    if (media.draft()) {
        for (const SendDraft::Item& item : media.draft()->items()) {
            if (const auto* file = item.as<SendDraft::File>())
                files << QFileInfo(file->file.url.toLocalFile()).fileName();
        }
    }
    return files;
}

// A drag that enters, moves and drops at one point of `target`, with its own data.
bool dropOn(QWidget* target, QMimeData* data)
{
    const QPoint at(10, 5);
    // The three events come in the order of a real drag, since a widget takes part in the later
    // ones once it has accepted the enter. The events only point to `data`, which stays the
    // caller's, so it may live on the stack. The result tells about the drop alone, not about the
    // enter or the move.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// The composer's drops and pastes and the pane's own drops all reach the chat's media,
// each with its own data: a drop never stages what the clipboard holds.
TEST_F(ChatPaneMedia, TheComposersDropsAndPastesAndThePanesDropsReachTheMedia)
{
    SendingRoom room;
    ChatPane pane(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room);
    pane.resize(600, 500);
    pane.show();
    ChatMediaController* media = pane.media();
    // The clipboard takes ownership of its data, hence the heap object here and plain locals for
    // the drags. The clipboard's file has its own name, so a drop that read the clipboard by
    // mistake would show "из буфера.pdf" in the draft.
    auto* clip = new QMimeData;
    clip->setUrls({QUrl::fromLocalFile(file("из буфера.pdf"))});
    QGuiApplication::clipboard()->setMimeData(clip);

    // Drops on a scrolling text field arrive at its viewport, while keys go to the field itself,
    // as the paste below does.
    QWidget* field = pane.textField()->viewport();
    QMimeData dragged;
    const QString draggedPath = file("отчёт за год.pdf");
    dragged.setUrls({QUrl::fromLocalFile(draggedPath)});
    // The drag carries the path as text besides the URL, so a field that handled the drop as text
    // would insert it. The empty field checked below rules that out.
    dragged.setText(draggedPath);
    std::vector<bool> highlight;
    // Each change is recorded, so the comparison with true, false also fails on a flicker between
    // entering and dropping, which a look at the final state would miss.
    QObject::connect(media, &ChatMediaController::dropTargetedChanged, &pane,
                     [&] { highlight.push_back(media->dropTargeted()); });
    EXPECT_TRUE(dropOn(field, &dragged));
    EXPECT_EQ(highlight, (std::vector<bool>{true, false})) << "the highlight follows the drag over the field";
    // Files join the draft some time after the drop returns, so the test waits for the count and
    // then compares the names.
    ASSERT_TRUE(QTest::qWaitFor([&] { return draftFiles(*media).size() == 1; }, 10000));
    EXPECT_EQ(draftFiles(*media), QStringList{"отчёт за год.pdf"});
    EXPECT_TRUE(pane.textField()->text().isEmpty()) << "the path's text is not inserted";

    // Qt maps the Control modifier to the Command key on macOS, so this is the usual paste
    // shortcut on either kind of keyboard.
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(pane.textField(), &paste);
    ASSERT_TRUE(QTest::qWaitFor([&] { return draftFiles(*media).size() == 2; }, 10000));
    EXPECT_EQ(draftFiles(*media).back(), "из буфера.pdf");

    QMimeData onPane;
    onPane.setUrls({QUrl::fromLocalFile(file("notes.txt"))});
    // Sent to the pane itself, so this drop does not start in the field. The count of 3 shows that
    // it adds to the draft and does not replace it.
    EXPECT_TRUE(dropOn(&pane, &onPane));
    ASSERT_TRUE(QTest::qWaitFor([&] { return draftFiles(*media).size() == 3; }, 10000));
    EXPECT_EQ(draftFiles(*media).back(), "notes.txt");
    EXPECT_TRUE(pane.textField()->text().isEmpty());

    // A dropped text is the field's.
    QMimeData words;
    // With text and no URLs the same field takes the drop itself: the words are inserted and the
    // draft still has its three files.
    words.setText(u"просто текст"_qs);
    dropOn(field, &words);
    EXPECT_EQ(pane.textField()->text(), u"просто текст"_qs);
    EXPECT_EQ(draftFiles(*media).size(), 3);
}

// What the camera hands back: a kept copy joins the draft, a copy that failed is told.
TEST_F(ChatPaneMedia, TheCamerasTakeJoinsTheDraftAndAFailedCopyIsTold)
{
    const struct {
        std::optional<QString> handed;
        QStringList draft;
        std::optional<QString> toast;
    } cases[] = {
        {file("снимок.txt"), {"снимок.txt"}, std::nullopt},
        {std::nullopt, {}, ChatMediaController::captureFailedText},
    };
    for (const auto& c : cases) {
        SendingRoom room;
        ChatPane pane(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room);
        ChatPaneLinks links;
        int opened = 0;
        // The fake camera answers inside the call, with the path of a kept copy or with nothing
        // for a copy that failed. No camera window is needed, and the toast can be checked right
        // after the click.
        links.openCamera = [&](QWidget*, std::function<void(std::optional<QString>)> use) {
            ++opened;
            use(c.handed);
        };
        pane.setLinks(std::move(links));
        pane.resize(600, 500);
        pane.show();
        // The link to open a camera is set before the pane is shown, and the button is expected to
        // be visible with it.
        ASSERT_TRUE(pane.composer()->cameraButton()->isVisible());
        QTest::mouseClick(pane.composer()->cameraButton(), Qt::LeftButton);
        EXPECT_EQ(opened, 1);
        // Waiting makes sense only where a file is expected; in the failed case the draft stays
        // empty and a wait for it would run out.
        if (!c.draft.isEmpty()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !draftFiles(*pane.media()).isEmpty(); }, 10000));
        }
        EXPECT_EQ(draftFiles(*pane.media()), c.draft);
        EXPECT_EQ(pane.toast()->message(), c.toast);
    }
}

// The attach button is there and its menu opens the panels over the window.
// The microphone button records into the chat's outbox folder; the bar's send sends it,
// Esc and the pane's end drop a recording with its file.
TEST_F(ChatPaneMedia, TheMicrophoneRecordsTheBarSendsAndEscOrClosingDropsIt)
{
    SendingRoom room;
    room.outbox = home.path() + "/outbox";
    // The recorder takes ownership of the input through the unique_ptr below. This plain pointer
    // is kept to feed sound into it and is valid as long as the recorder is.
    auto* input = new FakeVoiceInput;
    // The recorder is a local outside the pane because the last part destroys the pane during a
    // recording and then asks the recorder for its state.
    VoiceRecorder recorder{std::unique_ptr<VoiceAudioInput>(input)};
    auto pane = std::make_unique<ChatPane>(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room);
    auto* commands = new ChatPaneCommands(*pane);
    pane->media()->setVoiceRecorder(&recorder);
    pane->resize(600, 500);
    pane->show();
    ComposerBar* bar = pane->composer();
    // Made at the first recording, then kept.
    EXPECT_EQ(bar->findChild<VoiceRecordingBar*>(), nullptr);
    VoiceRecordingBar* recordingBar = nullptr;
    // Starts one recording and feeds it 1500 ms of sound. The wait for the recording state comes
    // first, so the sound is not played into a recorder that is still starting. A failed ASSERT
    // inside leaves only this lambda and the test goes on, so a later failure may be the result of
    // one in here.
    const auto record = [&] {
        ASSERT_TRUE(bar->voiceButton()->isVisible());
        bar->voiceButton()->click();
        if (!recordingBar)
            recordingBar = bar->findChild<VoiceRecordingBar*>();
        ASSERT_TRUE(recordingBar);
        // Finding exactly one bar on each later recording shows that the first one is used again.
        // That is also why the pointer from the first call stays good.
        EXPECT_EQ(bar->findChildren<VoiceRecordingBar*>().size(), 1);
        EXPECT_TRUE(recordingBar->isVisible());
        EXPECT_FALSE(bar->textView()->isVisible());
        ASSERT_TRUE(waitUntil(&recorder, &VoiceRecorder::stateChanged,
                              [&] { return recorder.state() == VoiceRecorder::State::recording; }));
        input->play(1500, 0.5);
    };
    // Stopping ends after the click or key has returned, so each check of the room or the folder
    // waits for this first.
    const auto idle = [&] {
        return waitUntil(&recorder, &VoiceRecorder::stateChanged,
                         [&] { return recorder.state() == VoiceRecorder::State::idle; });
    };
    // Counts what is left on disk, which is how a dropped recording is told from one that merely
    // was not sent.
    const auto files = [&] { return QDir(room.outbox).entryList(QDir::Files); };

    record();
    recordingBar->sendButton()->click();
    ASSERT_TRUE(idle());
    ASSERT_EQ(room.voices.size(), 1u);
    // The 1500 ms played by `record` must come out as the length of the voice message.
    EXPECT_EQ(room.voices[0].durationMs, 1500);
    EXPECT_FALSE(recordingBar->isVisible());
    EXPECT_TRUE(bar->textView()->isVisible());

    // The bar's keys belong to the pane: Return inside it sends.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    pane->activateWindow();
    record();
    // The focus moves away from the bar to the feed, so Return reaches the recording through the
    // pane and not through a focused button.
    pane->feed()->setFocus();
    QTest::keyClick(pane->feed(), Qt::Key_Return);
    ASSERT_TRUE(idle());
    ASSERT_EQ(room.voices.size(), 2u);

    record();
    EXPECT_EQ(commands->escape(), ChatEscapeStep::cancelRecording);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(pane->media()->recording());
    // Three recordings were made and two were sent. Two files mean that the cancelled one took its
    // file with it.
    EXPECT_EQ(files().size(), 2);

    record();
    // The pane goes while the recorder is still recording. The recorder must come back to idle by
    // itself, with neither a third file nor a third voice message.
    pane.reset();
    ASSERT_TRUE(idle());
    EXPECT_EQ(files().size(), 2);
    EXPECT_EQ(room.voices.size(), 2u);
}

// «Send» on the recording bar and the pane goes at once (another chat opened): the room the
// pane owned stays until the recording reaches it, then goes.
TEST_F(ChatPaneMedia, ARecordingSentAsThePaneGoesStillReachesItsRoom)
{
    auto* room = new SendingRoom;
    room->outbox = home.path() + "/outbox";
    auto* input = new FakeVoiceInput;
    VoiceRecorder recorder{std::unique_ptr<VoiceAudioInput>(input)};
    auto pane = std::make_unique<ChatPane>(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), room);
    // As a child the room would normally be deleted together with the pane. The test depends on
    // this: a room owned by the test would survive whether or not the send kept it.
    room->setParent(pane.get());
    QPointer<SendingRoom> alive(room);
    bool closed = false;
    pane->setOnClose([&closed] { closed = true; });
    pane->media()->setVoiceRecorder(&recorder);
    pane->resize(600, 500);
    pane->show();
    ComposerBar* bar = pane->composer();
    bar->voiceButton()->click();
    auto* recordingBar = bar->findChild<VoiceRecordingBar*>();
    ASSERT_TRUE(recordingBar);
    ASSERT_TRUE(waitUntil(&recorder, &VoiceRecorder::stateChanged,
                          [&] { return recorder.state() == VoiceRecorder::State::recording; }));
    input->play(1800, 0.5);
    recordingBar->sendButton()->click();
    // The pane is destroyed straight after the click, before waiting for the recorder, so the sent
    // recording is still on its way to the room.
    pane.reset();
    // The chat reports its close at once here, while the room itself stays. A draft being sent
    // behaves differently: there the close waits for the send.
    EXPECT_TRUE(closed);
    ASSERT_TRUE(alive);
    // The test takes a hold of its own, so the room is not gone by the time its voices are read.
    // Without it the room could be deleted as soon as the recording had reached it.
    ChatPaneRoom::SendHold watch = room->holdForSend();
    ASSERT_TRUE(waitUntil(&recorder, &VoiceRecorder::stateChanged,
                          [&] { return recorder.state() == VoiceRecorder::State::idle; }));
    // The worker's remaining work is finished before the events are processed, so whatever it
    // posted for this thread is delivered before the voices are counted.
    VoiceRecorder::worker().drain();
    QCoreApplication::processEvents();
    ASSERT_EQ(room->voices.size(), 1u);
    EXPECT_EQ(room->voices[0].durationMs, 1800);
    // With the test's hold ended nothing should keep the room any longer, and the QPointer turns
    // null when it is deleted.
    watch.end();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Deferred deletes are not run by just any pass over the events, so they are asked for by
        // type on each try.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !alive;
    }));
}

TEST_F(ChatPaneMedia, TheAttachButtonOpensTheMediaAndTheFilePanels)
{
    SendingRoom room;
    ChatPane pane(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room);
    pane.resize(600, 500);
    pane.show();
    QAbstractButton* attach = pane.composer()->attachButton();
    ASSERT_TRUE(attach);
    EXPECT_TRUE(attach->isVisible());

    // Both entries open a panel for several existing files; the title is what tells the media
    // panel from the file panel.
    const struct {
        QString entry;
        QString title;
        QString accept;
        QFileDialog::FileMode mode;
        QString chosen;
    } cases[] = {
        {ChatPane::galleryText, ChatMediaController::mediaPanelTitle, ChatMediaController::choosePrompt,
         QFileDialog::ExistingFiles, file("clip.mp4")},
        {ChatPane::fileText, ChatMediaController::filePanelTitle, ChatMediaController::choosePrompt,
         QFileDialog::ExistingFiles, file("notes.txt")},
    };
    const QString second = file("more.mp4");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        attach->click();
        ComposerAttachmentsMenu* menu = pane.attachMenu();
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu->isVisible());
        // The tiles in their order; the camera only with a camera to open.
        QStringList titles;
        for (const ComposerAttachmentTile* tile : menu->findChildren<ComposerAttachmentTile*>())
            titles << tile->text();
        // No link to a camera is set in this test, so three tiles are expected. The comparison is
        // of the whole list, which fixes their order too.
        EXPECT_EQ(titles, (QStringList{ChatPane::galleryText, ChatPane::fileText, ChatPane::contactText}));
        const auto entry = c.entry == ChatPane::galleryText ? ComposerAttachmentsMenu::Entry::gallery
                                                            : ComposerAttachmentsMenu::Entry::file;
        ASSERT_TRUE(menu->tile(entry));
        QTest::mouseClick(menu->tile(entry), Qt::LeftButton);
        // The closed menu may still wait for its deferred delete. Flushing that makes the null
        // check below a check of the menu and not of timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(pane.attachMenu()) << "the tile closes the menu";
        // The dialog may be deleted once a file is chosen, so it is held by a QPointer. The check
        // after the choice accepts both ends: gone, or still there but hidden.
        QPointer<QFileDialog> dialog = openPanel(*pane.window());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), c.title);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), c.accept);
        EXPECT_EQ(dialog->fileMode(), c.mode);
        // What is chosen there opens the send preview with it.
        chooseInPanel(*dialog.data(), {c.chosen}, PanelChoice::typedPathAndEnter);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pane.media()->draft() && pane.media()->draft()->items().size() == 1; }, 10000));
        EXPECT_TRUE(!dialog || !dialog->isVisible()) << "the panel closed";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SendPreviewSheet* sheet = nullptr;
        // Hidden sheets are passed over, since one from the previous round could still be among
        // the window's children.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (SendPreviewSheet* shown : pane.window()->findChildren<SendPreviewSheet*>())
                if (shown->isVisible())
                    sheet = shown;
            return sheet != nullptr;
        }));

        // The sheet's "+" adds more through the same panel.
        sheet->strip()->onAddMore();
        // This panel is looked for over the sheet and not over the pane's window, as the sheet is
        // what asked for it.
        QPointer<QFileDialog> more = openPanel(*sheet);
        ASSERT_TRUE(more);
        // The sheet's "+" opens the media panel in both rounds, also when the first file came
        // through the file panel. The file is chosen by a double click this time, so both ways of
        // choosing are covered.
        EXPECT_EQ(more->windowTitle(), ChatMediaController::mediaPanelTitle);
        chooseInPanel(*more.data(), {second}, PanelChoice::doubleClicked);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pane.media()->draft() && pane.media()->draft()->items().size() == 2; }, 10000));
        // The next round expects a draft of exactly one item, so the two from this round are
        // dropped first, and the flush lets what was closed with them go.
        pane.media()->discardDraft();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The keys alone: Enter on a tile opens it as Space does, Escape closes the menu and gives
// the keys back, and a click beside it closes it as it closes a popup.
TEST_F(ChatPaneMedia, EnterOpensTheFocusedAttachmentTileAndEscapeOrAClickBesideClosesTheMenu)
{
    SendingRoom room;
    ChatPane pane(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room);
    pane.resize(600, 500);
    pane.show();
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    QAbstractButton* attach = pane.composer()->attachButton();
    // Returns the menu as the pane knows it, null if it did not open, so the callers can assert on
    // the call itself.
    const auto open = [&] {
        attach->click();
        QCoreApplication::processEvents();
        return pane.attachMenu();
    };
    const auto closed = [&] {
        return QTest::qWaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !pane.attachMenu();
        });
    };

    // The button has the focus before the menu opens, which gives Escape a definite place to
    // return it to.
    attach->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(open());
    // The key goes to whatever has the focus and not to the menu by name, so this passes only if
    // opening the menu moved the keys to something that closes it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_EQ(QApplication::focusWidget(), attach) << "the keys go back to «+»";

    ASSERT_TRUE(open());
    QTest::mouseClick(pane.textField(), Qt::LeftButton);
    EXPECT_TRUE(closed());

    // Qt reports the main key as Return and the keypad's as Enter, so a tile that handled just one
    // of them would fail one round.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        ComposerAttachmentsMenu* menu = open();
        ASSERT_TRUE(menu);
        ComposerAttachmentTile* tile = menu->tile(ComposerAttachmentsMenu::Entry::file);
        tile->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tile, Qt::Key(key));
        EXPECT_TRUE(closed());
        QPointer<QFileDialog> dialog;
        // The assignment inside the condition is intended: the wait ends when a panel is found,
        // and the same panel is kept for the checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openPanel(*pane.window())); }));
        EXPECT_EQ(dialog->windowTitle(), ChatMediaController::filePanelTitle);
        dialog->reject();
        // The panel's pick ends on the turn after it closes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !openPanel(*pane.window()); }));
        // Waiting for the panel to close is not enough before the next round, which opens the menu
        // and the panel again; this leaves time for the turn mentioned above.
        QTest::qWait(50);
    }
}

// The chat closes while its send waits before a video: the video and the file after it
// still reach the chat, which closes and goes only then.
// The attachments popup as a screen reader meets it: named as the button that opened it,
// the keys on its first tile, each tile a named button that a press runs.
TEST_F(ChatPaneMedia, AScreenReaderReachesAndPressesTheAttachmentTiles)
{
    SendingRoom room;
    ChatPane pane(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room);
    pane.resize(600, 500);
    pane.show();
    // The button is found by role and name, as assistive software would, and not through the
    // composer. The name is the one that the popup must carry as well.
    QAccessibleInterface* attach =
        test::findAccessible(&pane, QAccessible::Button, ComposerAttachmentsMenu::accessibleTitle);
    ASSERT_TRUE(attach && attach->actionInterface());
    // Qt's button presses as an animated click.
    attach->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The animated click fires only after a short delay, so the menu does not exist yet when the
    // action returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.attachMenu() && pane.attachMenu()->isVisible(); }));
    ComposerAttachmentsMenu* menu = pane.attachMenu();
    test::expectReadable(menu);
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(menu);
    EXPECT_EQ(popup->role(), QAccessible::Dialog);
    // The text is written out here instead of using the constant, so a change of the spoken name
    // has to be made in the test too.
    EXPECT_EQ(popup->text(QAccessible::Name), QStringLiteral("Прикрепить"));
    EXPECT_EQ(test::accessibleNames(menu, QAccessible::Button),
              (QStringList{ChatPane::galleryText, ChatPane::fileText, ChatPane::contactText}));
    EXPECT_EQ(QApplication::focusWidget(), menu->tile(ComposerAttachmentsMenu::Entry::gallery));
    // In the application's tree, under the window, not only in the focus events.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_TRUE(application);
    for (const QString& title : {ChatPane::galleryText, ChatPane::fileText, ChatPane::contactText})
        EXPECT_TRUE(test::findAccessible(application, QAccessible::Button, title)) << title.toStdString();
    QAccessibleInterface* file = test::findAccessible(menu, QAccessible::Button, ChatPane::fileText);
    ASSERT_TRUE(file && file->actionInterface());
    file->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press is animated here as well, so the wait covers both the delayed click and the
    // deferred delete of the menu.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !pane.attachMenu();
    }));
    QPointer<QFileDialog> dialog = openPanel(*pane.window());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), ChatMediaController::filePanelTitle);
    dialog->reject();
}

TEST_F(ChatPaneMedia, ClosingTheChatMidSendLosesNothing)
{
    auto* room = new SendingRoom;
    auto pane = std::make_unique<ChatPane>(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), room);
    room->setParent(pane.get()); // the pane owns its room, as in the app
    QPointer<SendingRoom> alive(room);
    bool closed = false;
    QStringList sentBeforeClose;
    // Copies the room's log at the moment of closing. Comparing this copy, and not the log at the
    // end, shows that the video and the file were sent before the chat closed.
    pane->setOnClose([&] {
        closed = true;
        if (alive)
            sentBeforeClose = alive->log;
    });
    ChatMediaController* media = pane->media();
    ASSERT_TRUE(media);
    auto preparation = std::make_shared<ScriptedPreparation>(&room->log);
    // The promise is started but not finished, which keeps the preparation waiting until the test
    // opens the gate. The pane can then be destroyed at a known point of the send.
    preparation->gate = std::make_shared<QPromise<void>>();
    preparation->gate->start();
    media->setPreparation(preparation);
    // The adding runs to its end here, so both files are in the draft when the send starts.
    runTask(media->add({QUrl::fromLocalFile(file("clip.mp4")), QUrl::fromLocalFile(file("notes.txt"))}, false));
    media->sendDraft();
    // One entry in the log means that the send has begun but neither file has gone out, which is
    // the state the rest of the test needs.
    ASSERT_EQ(room->log, QStringList{"pause 350"});

    QPointer<ChatMediaController> mediaAlive(media);
    // With a send running, the room and the media controller must both outlive the pane, although
    // the room is its child, and the close must not be reported yet.
    pane.reset();
    EXPECT_TRUE(alive);
    EXPECT_TRUE(mediaAlive);
    EXPECT_FALSE(closed);

    // Opening the gate lets the send go on without a pane. The file follows the video, in the
    // order in which they were added.
    preparation->gate->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
    EXPECT_EQ(sentBeforeClose, (QStringList{"pause 350", "prepare clip.mp4 limit=24117248 owner=chat",
                                      "video clip.mp4 name=clip.mp4 640x360 4200ms", "file notes.txt name=notes.txt"}));
    // Being kept for the send must end with it: both objects are expected to be deleted
    // afterwards, so neither is left behind.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive && !mediaAlive; }));
}

// Without a send running the pane closes its chat at once, as before.
TEST_F(ChatPaneMedia, APaneWithoutASendClosesAtOnce)
{
    auto* room = new SendingRoom;
    auto pane = std::make_unique<ChatPane>(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), room);
    room->setParent(pane.get());
    bool closed = false;
    pane->setOnClose([&closed] { closed = true; });
    QPointer<SendingRoom> alive(room);
    // No wait and no flush follow, unlike in the test above: the close is reported and the room
    // deleted before this call returns.
    pane.reset();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(alive);
}

// The emoji menu: a GIF from a file, and stickers that become one file of the draft each.
TEST_F(ChatPaneMedia, TheEmojiMenuOpensTheGIFPanelAndPutsAStickerIntoTheDraft)
{
    SendingRoom room;
    ChatPane pane(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room);
    pane.resize(600, 500);
    pane.show();
    // The text is there to be compared at the end, to show that a sticker goes to the draft and
    // not into the field.
    pane.composerState()->setText(u"привет"_qs);
    QAbstractButton* emoji = pane.composer()->emojiButton();
    ASSERT_TRUE(emoji);
    EXPECT_TRUE(emoji->isVisible());

    emoji->click();
    ASSERT_TRUE(pane.emojiMenu());
    EXPECT_TRUE(pane.emojiMenu()->isVisible());
    pane.emojiMenu()->gifButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pane.emojiMenu()) << "the entry closes the menu";
    auto* dialog = pane.window()->findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), ChatMediaController::chooseGIFPrompt);
    // One GIF at a time: this panel takes a single existing file, where the attach menu's panels
    // take several.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // Rejecting the panel ends the first half without adding a file, so the count of 1 below comes
    // from the sticker alone.
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    emoji->click();
    ASSERT_TRUE(pane.emojiMenu());
    QStringList tips;
    for (const ChatSticker116 sticker : allCases<ChatSticker116>)
        tips << pane.emojiMenu()->stickerButton(sticker)->toolTip();
    // The buttons are read in the order of the enum's cases, so the list checks that each sticker
    // carries its own tooltip. A missing or extra case fails it too.
    EXPECT_EQ(tips, (QStringList{u"Солнце"_qs, u"Сердце"_qs, u"Звезда"_qs}));
    // The heart is neither the first nor the last of the three, and its name is in the file's name
    // below, so a wrong sticker would be noticed.
    pane.emojiMenu()->stickerButton(ChatSticker116::heart)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pane.emojiMenu());
    ChatMediaController* media = pane.media();
    ASSERT_TRUE(QTest::qWaitFor([&] { return draftFiles(*media).size() == 1; }, 10000));
    EXPECT_EQ(draftFiles(*media), QStringList{"vamo-sticker116-heart.png"});
    EXPECT_EQ(pane.textField()->text(), u"привет"_qs) << "the text is not touched";
}

// A shared contact becomes one file item of the draft, its card, and nothing else.
TEST_F(ChatPaneMedia, TheAttachMenusContactPutsItsCardIntoTheDraftAsAFile)
{
    SendingRoom room;
    ChatPane pane(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room);
    pane.show();
    pane.composerState()->setText(u"привет"_qs);
    pane.composer()->attachButton()->click();
    ASSERT_TRUE(pane.attachMenu());
    ComposerAttachmentTile* contact = pane.attachMenu()->tile(ComposerAttachmentsMenu::Entry::contact);
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->text(), ChatPane::contactText);
    // The contact's tile is the filled person, as the other tiles are filled glyphs.
    EXPECT_EQ(contact->symbol(), u"person.crop.circle.fill"_qs);
    QTest::mouseClick(contact, Qt::LeftButton);
    // The click on the tile opens a form first; nothing goes into the draft until the form and
    // then a confirmation have been answered.
    ASSERT_TRUE(pane.contactShare() && pane.contactShare()->form());
    ContactForm* form = pane.contactShare()->form();
    form->givenName()->setText(u"Борис"_qs);
    form->phone()->setText(u"+79001234567"_qs);
    QPushButton* choose = nullptr;
    // The button is looked up by its text among the dialog's children. The pointer stays null if
    // the wording does not match, which the assert below reports.
    for (QPushButton* button : form->dialog()->findChildren<QPushButton*>()) {
        if (button->text() == ContactForm::chooseText)
            choose = button;
    }
    ASSERT_TRUE(choose);
    choose->click();
    QMessageBox* confirm = pane.contactShare()->confirmation();
    ASSERT_TRUE(confirm);
    // If no button carried this text nothing would be pressed, and the wait for the draft below
    // would fail.
    for (QAbstractButton* button : confirm->buttons()) {
        if (button->text() == ContactShare::continueText)
            button->click();
    }
    ChatMediaController* media = pane.media();
    ASSERT_TRUE(QTest::qWaitFor([&] { return draftFiles(*media).size() == 1; }, 10000));
    const QString card = draftFiles(*media).front();
    // Only the two ends of the name are compared; the part between them is left open.
    EXPECT_TRUE(card.startsWith("contact_") && card.endsWith(".vcf")) << card.toStdString();
    // Counted on the draft itself, since `draftFiles` passes over items of other kinds and would
    // hide one added next to the card.
    EXPECT_EQ(media->draft()->items().size(), 1u) << "one file item, not sorted";
    EXPECT_EQ(pane.textField()->text(), u"привет"_qs) << "the text is not touched";
}

} // namespace
} // namespace qelt

namespace qelt {
namespace {

// The emoji menu's grid: a pick closes the menu and writes the emoji at the caret.
TEST_F(ChatPaneMedia, TheEmojiGridWritesAtTheCaret)
{
    SendingRoom room;
    ChatPane pane(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room);
    pane.resize(600, 500);
    pane.show();
    pane.composerState()->setText(u"ab"_qs);
    // The state's text gets a turn to reach the field before the caret is set, since position 1
    // exists only once the field holds "ab".
    QCoreApplication::processEvents();
    QTextCursor caret = pane.textField()->textCursor();
    caret.setPosition(1);
    pane.textField()->setTextCursor(caret);

    pane.composer()->emojiButton()->click();
    ComposerEmojiMenu* menu = pane.emojiMenu();
    ASSERT_TRUE(menu);
    // One button per emoji is expected, so an index means the same entry in both lists. The text
    // check below uses index 1 in each.
    ASSERT_EQ(menu->emojiButtons().size(), std::size_t(ComposerEmojiMenu::emoji().size()));
    EXPECT_GE(menu->emojiButtons().size(), std::size_t(ComposerEmojiMenu::kEmojiColumns));
    QTest::mouseClick(menu->emojiButtons()[1], Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pane.emojiMenu()) << "the pick closes the menu";
    // The caret stood after "a", so the pick has to land between the letters. Text added at the
    // end would give "ab" followed by the emoji.
    EXPECT_EQ(pane.composerState()->text(), u"a"_qs + ComposerEmojiMenu::emoji()[1] + u"b"_qs);
    // An emoji is text, unlike a sticker from the same menu, so no draft may appear.
    EXPECT_FALSE(pane.media()->draft());
}

// The grid's emoji reached by Tab are outlined in the accent inside their bounds, not
// raised as the one under the pointer is.
TEST_F(ChatPaneMedia, TheEmojiGridShowsTheKeyboardsFocusAsAnOutline)
{
    SendingRoom room;
    ChatPane pane(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room);
    pane.resize(600, 500);
    pane.show();
    pane.composer()->emojiButton()->click();
    ComposerEmojiMenu* menu = pane.emojiMenu();
    ASSERT_TRUE(menu);
    // The menu is a window of its own here and has to be the active one, or Tab would not move the
    // focus among its buttons.
    menu->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(menu));
    QAbstractButton* second = menu->emojiButtons()[1];
    // The helper brings the focus to the button by Tab, because the outline under test belongs to
    // focus from the keyboard. The assert below makes sure that the focus stayed there.
    EXPECT_TRUE(test::outlinedOnceTabbedTo(second, ViewTheme::current().colors().primary));
    ASSERT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Space);
    // The field was empty, so the text must be exactly this emoji: Space picks the focused entry
    // and writes no space of its own.
    EXPECT_EQ(pane.composerState()->text(), ComposerEmojiMenu::emoji()[1]);
}

} // namespace
} // namespace qelt
