/*
 * Drives a composer text view bound to its state with key, input-method, clipboard and drag
 * events, and checks both sides after each step. The View fixture joins the two and records
 * submits, edits, pastes and drops in plain members that the tests read back. Text travels both
 * ways: typing reaches the state and the change hook, while text set by the host reaches the view
 * without counting as an edit. Tests that measure height or focus let the event loop run before
 * they look.
 */
#include "ComposerBar/ComposerState.h"
#include "ComposerBar/ComposerTextView.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QTextBlock>
#include "Typing.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include <memory>

namespace qelt {
namespace {

// The hooks capture `this`, so a View has to stay where it was built. The state is declared before
// the view, so it is destroyed after the view that is bound to it.
struct View {
    View()
    {
        view.bind(&state);
        view.setOnSubmit([this] { ++submits; });
        view.setOnChange([this](const QString& text) { changes << text; });
        // The first hook is asked about a paste, the second about a drop. Both record the data
        // before they answer `takes`, so a refused offer is counted as well.
        view.setMediaIntake({[this](const QMimeData& data) {
                                 pasted.push_back(data.urls());
                                 return takes;
                             },
                             [this](const QMimeData& data) {
                                 dropped.push_back(data.urls());
                                 // A picture set as image data answers hasImage(), while raw PNG
                                 // bytes show only as a format, so either one counts.
                                 droppedImage = data.hasImage() || data.hasFormat(u"image/png"_qs);
                                 return takes;
                             }});
        // Only the width is chosen here. The height stays what the view gave itself, which the
        // height test relies on.
        view.resize(300, view.height());
        view.show();
        QApplication::processEvents();
    }
    ComposerState state;
    ComposerTextView view;
    int submits = 0;
    QStringList changes;
    std::vector<QList<QUrl>> pasted;
    std::vector<QList<QUrl>> dropped;
    bool droppedImage = false;
    bool takes = true;
};

// Several passes, because work queued during one pass may only run in a later one.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

TEST(ComposerTextView, ReturnSendsAndShiftOrAltReturnBreaksTheLine)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int submits;
        QString text;
    };
    // Keypad Enter carries KeypadModifier of its own accord, so it has to send with that flag set
    // and still break the line once Shift is added to it.
    const std::vector<Case> cases = {
        {"return", Qt::Key_Return, Qt::NoModifier, 1, u"ab"_qs},
        {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, 1, u"ab"_qs},
        {"control return", Qt::Key_Return, Qt::ControlModifier, 1, u"ab"_qs},
        {"shift return", Qt::Key_Return, Qt::ShiftModifier, 0, u"ab\n"_qs},
        {"alt return", Qt::Key_Return, Qt::AltModifier, 0, u"ab\n"_qs},
        {"shift enter", Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, 0, u"ab\n"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each row: the submit count starts at 0 and no text is left from the row
        // before.
        View v;
        test::typeText(&v.view, u"ab"_qs);
        QTest::keyClick(&v.view, c.key, c.modifiers);
        EXPECT_EQ(v.submits, c.submits);
        // A Return that sends leaves "ab" in place: the view does not clear itself on submit.
        EXPECT_EQ(v.view.text(), c.text);
        EXPECT_EQ(v.state.text(), c.text);
    }
}

TEST(ComposerTextView, ReturnWhileAnInputMethodComposesDoesNotSend)
{
    View v;
    // A preedit string without a commit string starts a composition: the letter is shown but is
    // not yet part of the text, and Return belongs to the input method.
    QInputMethodEvent preedit(u"ё"_qs, {});
    QApplication::sendEvent(&v.view, &preedit);
    ASSERT_TRUE(v.view.composing());
    QTest::keyClick(&v.view, Qt::Key_Return);
    EXPECT_EQ(v.submits, 0);

    // An empty preedit with a commit string ends the composition and inserts the letter. From then
    // on Return sends again.
    QInputMethodEvent commit;
    commit.setCommitString(u"ё"_qs);
    QApplication::sendEvent(&v.view, &commit);
    EXPECT_FALSE(v.view.composing());
    QTest::keyClick(&v.view, Qt::Key_Return);
    EXPECT_EQ(v.submits, 1);
    // Only containment is checked, so the test does not settle what the earlier Return did to the
    // text.
    EXPECT_TRUE(v.view.text().contains(u"ё"_qs));
}

TEST(ComposerTextView, TheUsersEditsReachTheStateAndTheHostsReplacementsAreNoEdits)
{
    View v;
    test::typeText(&v.view, u"Да"_qs);
    EXPECT_EQ(v.state.text(), u"Да"_qs);
    // typeText sends one key press per letter, so two letters give two changes, each with the
    // whole text so far.
    EXPECT_EQ(v.changes, (QStringList{u"Д"_qs, u"Да"_qs}));
    // A selection is a start and a length: the caret after two letters with nothing selected is
    // {2, 0}.
    EXPECT_EQ(v.state.selection(), (ComposerSelection{2, 0}));

    // The host can replace the text from either side. The second call goes to the view and has to
    // be written back to the state too.
    v.state.setText(u"Ответ из черновика"_qs);
    v.view.setText(u"Другой"_qs);
    EXPECT_EQ(v.view.text(), u"Другой"_qs);
    EXPECT_EQ(v.state.text(), u"Другой"_qs);
    EXPECT_EQ(v.changes.size(), 2) << "a replaced text is not the user's edit";

    // One more real edit shows that the replacements did not leave the change hook switched off.
    QTest::keyClick(&v.view, Qt::Key_Backspace);
    EXPECT_EQ(v.changes.size(), 3);
}

TEST(ComposerTextView, TheHostsSelectionIsAppliedOnlyWithinTheNewText)
{
    View v;
    v.state.setText(u"привет, мир"_qs);
    // "привет, мир" has 11 characters and "мир" starts at 8, so {8, 3} ends exactly at the end of
    // the text.
    v.state.setSelection({8, 3});
    EXPECT_EQ(v.view.textCursor().selectedText(), u"мир"_qs);

    // A selection that reaches past the new text belongs to the old one.
    v.state.setText(u"да"_qs);
    EXPECT_EQ(v.view.text(), u"да"_qs);
    EXPECT_FALSE(v.view.textCursor().hasSelection());
    // The old selection ended at 11. The state must not keep an end past the two letters of "да",
    // or it would disagree with the view.
    EXPECT_LE(v.state.selection().end(), 2);

    // {0, 1} ends at 1, within the three letters of "дом", so this selection survives the change
    // of text.
    v.state.setSelection({0, 1});
    v.state.setText(u"дом"_qs);
    EXPECT_EQ(v.view.textCursor().selectedText(), u"д"_qs);
}

TEST(ComposerTextView, TheHeightFollowsTheTextFromOneToEightLines)
{
    const double line = 17;
    // The text's height with its two insets, between one line and eight lines.
    EXPECT_DOUBLE_EQ(ComposerTextView::heightFor(0, line), line);
    // With a line of 17, one line gives 17 + 2 = 19 and three give 51 + 2 = 53. No text gives 0 +
    // 2 = 2, which is raised to 17.
    EXPECT_DOUBLE_EQ(ComposerTextView::heightFor(line, line), line + 2);
    EXPECT_DOUBLE_EQ(ComposerTextView::heightFor(3 * line, line), 3 * line + 2);
    // Eight lines would give 136 + 2 = 138 but are cut to 136: the upper limit is eight bare
    // lines, without the insets.
    EXPECT_DOUBLE_EQ(ComposerTextView::heightFor(8 * line, line), 8 * line);
    EXPECT_DOUBLE_EQ(ComposerTextView::heightFor(20 * line, line), 8 * line);

    View v;
    settle();
    // An empty composer is as high as one typed line: the line and its two insets.
    EXPECT_DOUBLE_EQ(v.view.wantedHeight(), v.view.lineHeight() + 2);
    // The first character must not change the height, or the composer would jump as typing begins.
    v.state.setText(u"1"_qs);
    settle();
    const double one = v.view.wantedHeight();
    EXPECT_DOUBLE_EQ(one, v.view.lineHeight() + 2);
    v.state.setText(u"1\n2\n3"_qs);
    settle();
    EXPECT_DOUBLE_EQ(v.view.wantedHeight(), 3 * v.view.lineHeight() + 2);
    // Widget heights are whole numbers, so a fractional wish is rounded up. Rounding down would
    // cut into the last line.
    EXPECT_EQ(v.view.height(), int(std::ceil(v.view.wantedHeight())));

    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << QString::number(i);
    v.state.setText(lines.join(u'\n'));
    settle();
    // 1e6 merely stands far above the limit, so heightFor returns the limit for this view's own
    // line height.
    EXPECT_DOUBLE_EQ(v.view.wantedHeight(), ComposerTextView::heightFor(1e6, v.view.lineHeight()));
    EXPECT_GT(v.view.verticalScrollBar()->maximum(), 0) << "the rest scrolls";
    // Of 20 lines the last 8 stay visible, so the top one is 20 - 8 + 1 = 13.
    v.view.verticalScrollBar()->setValue(v.view.verticalScrollBar()->maximum());
    // Eight lines in the frame, less its insets: scrolled to the end, the eighth from the end is the top one.
    EXPECT_EQ(v.view.cursorForPosition(QPoint(2, 2)).block().text(), u"13"_qs);

    v.state.setText(QString());
    settle();
    EXPECT_DOUBLE_EQ(v.view.wantedHeight(), v.view.lineHeight() + 2) << "emptied, one line again";
}

TEST(ComposerTextView, EachNewFocusRequestTakesTheFocusOnceWithTheCaretAtTheEnd)
{
    QWidget window;
    ComposerState state;
    state.setText(u"черновик"_qs);
    // The window is the parent of both widgets and deletes them, so the test does not.
    auto* view = new ComposerTextView(&window);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->move(0, 60);
    window.show();
    window.activateWindow();
    // A widget has the focus only in an active window; without this wait the hasFocus() checks
    // could fail for that reason alone.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The other widget holds the focus first, so the view can only have got it through the
    // binding.
    other->setFocus();
    // The state's first request is taken on binding.
    view->bind(&state);
    settle();
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(view->textCursor().position(), 8);

    other->setFocus();
    // The caret is moved away from the end, so the last check shows the new request placing it
    // there: after the 9 characters of "черновик!", not at the old 8.
    view->moveCursor(QTextCursor::Start);
    state.setText(u"черновик!"_qs);
    settle();
    EXPECT_FALSE(view->hasFocus()) << "the same request is not taken again";

    state.requestFocus();
    settle();
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(state.selection(), (ComposerSelection{9, 0}));
}

TEST(ComposerTextView, APastedFileGoesToTheHostAndStyledTextIsPastedPlain)
{
    View v;
    // The clipboard takes ownership of the data it is given, hence the bare new with no delete.
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(u"/tmp/отчёт за год.pdf"_qs)});
    // The path is offered as text as well. Without it, an empty composer after the paste would
    // prove nothing.
    files->setText(u"/tmp/отчёт за год.pdf"_qs);
    QGuiApplication::clipboard()->setMimeData(files);
    v.view.paste();
    ASSERT_EQ(v.pasted.size(), 1u);
    EXPECT_EQ(v.pasted[0], QList<QUrl>{QUrl::fromLocalFile(u"/tmp/отчёт за год.pdf"_qs)});
    EXPECT_TRUE(v.view.text().isEmpty()) << "a taken paste inserts nothing";

    // The host now declines. It is still asked, so the count becomes 2, and then the view inserts
    // the text itself.
    v.takes = false;
    auto* styled = new QMimeData;
    styled->setHtml(u"<b>жирный</b> текст"_qs);
    styled->setText(u"жирный текст"_qs);
    QGuiApplication::clipboard()->setMimeData(styled);
    v.view.paste();
    EXPECT_EQ(v.pasted.size(), 2u);
    EXPECT_EQ(v.view.text(), u"жирный текст"_qs);
    QTextCursor first(v.view.document());
    // A cursor's format is that of the character before it, so position 1 reads the first letter,
    // which is bold in the HTML.
    first.setPosition(1);
    EXPECT_NE(first.charFormat().fontWeight(), QFont::Bold);
}

// A drop with its own data, as a drag from another application brings it.
bool drop(ComposerTextView& view, QMimeData* data)
{
    // A scroll area gets its drag events on the viewport, so all three go there in the order of a
    // real drag: enter, move, drop. The events only point at the data, which stays the caller's.
    const QPointF at(10, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
    return event.isAccepted();
}

TEST(ComposerTextView, ADropHandsTheHostTheDropsOwnDataNeverTheClipboards)
{
    View v;
    // The clipboard holds a different file, so a drop that read the clipboard would hand over this
    // address and fail the comparison below.
    const QUrl clipboardFile = QUrl::fromLocalFile(u"/tmp/из буфера.png"_qs);
    auto* clip = new QMimeData;
    clip->setUrls({clipboardFile});
    QGuiApplication::clipboard()->setMimeData(clip);

    const QList<QUrl> droppedFiles{QUrl::fromLocalFile(u"/tmp/папка с фото/один.jpg"_qs),
                                   QUrl::fromLocalFile(u"/tmp/два.mp4"_qs)};
    QMimeData files;
    files.setUrls(droppedFiles);
    files.setText(u"/tmp/папка с фото/один.jpg"_qs);
    EXPECT_TRUE(drop(v.view, &files));
    ASSERT_EQ(v.dropped.size(), 1u);
    EXPECT_EQ(v.dropped[0], droppedFiles);
    EXPECT_TRUE(v.pasted.empty());
    EXPECT_TRUE(v.view.text().isEmpty()) << "the path's text form is not inserted";

    // A picture without any file behind it has to reach the host as media too.
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_TRUE(drop(v.view, &picture));
    ASSERT_EQ(v.dropped.size(), 2u);
    EXPECT_TRUE(v.droppedImage);

    QMimeData text;
    text.setText(u"просто текст"_qs);
    drop(v.view, &text);
    EXPECT_EQ(v.dropped.size(), 2u) << "a text is no media";
    EXPECT_TRUE(v.pasted.empty());
    EXPECT_EQ(v.view.text(), u"просто текст"_qs);

    // A refused file drop inserts nothing either.
    v.takes = false;
    QMimeData refused;
    refused.setUrls({QUrl::fromLocalFile(u"/tmp/три.txt"_qs)});
    // The refusal shows in the event itself, which is how the source of the drag learns that
    // nothing was taken.
    EXPECT_FALSE(drop(v.view, &refused));
    EXPECT_EQ(v.view.text(), u"просто текст"_qs);
}

TEST(ComposerTextView, AChangeOfTheTextScaleChangesTheFont)
{
    // The theme is shared by the whole process, so the scale is put back at the end; otherwise
    // later tests would measure with 1.5.
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    View v;
    const double line = v.view.lineHeight();
    theme.setTextScale(1.5);
    // The font has to follow at once, before the event loop runs; only the height is given time to
    // settle. Font metrics need not grow exactly in step, hence the tolerance.
    EXPECT_NEAR(v.view.lineHeight() / line, 1.5, 0.15);
    settle();
    EXPECT_NEAR(v.view.wantedHeight(), v.view.lineHeight() + 2, 0.5) << "and the height with it";
    theme.setTextScale(before);
}

} // namespace
} // namespace qelt
