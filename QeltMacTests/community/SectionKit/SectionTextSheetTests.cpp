// The text sheet: the limit in user-perceived characters with its counter, the trimmed
// confirmation, the cancel without a value, and Return and Ctrl+Return in the editor.

#include "SectionKit/SectionTextSheet.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt::test {
namespace {

// Drives SectionTextSheet in its two forms, the single-line field and the multi-line editor, by
// setting text, sending keys and closing windows, then checks what the callback was told. A
// confirmation arrives as a string, possibly empty, and a cancel as nullopt, so the recorded list
// shows both the outcomes and their order. The constructor's bool picks the form and the optional
// after it the limit, where nullopt means neither limit nor counter. ViewTheme::current() is
// shared by the tests, so those that change its colours or scale put the old value back.
TEST(SectionTextSheet, TheSingleLineFieldKeepsItsLimitInCharactersAndConfirmsTheTrimmedText)
{
    // Both sheets report here, but the unlimited one is neither confirmed nor cancelled, so the
    // three outcomes counted below belong to the limited one.
    std::vector<std::optional<QString>> done;
    SectionTextSheet unlimited(u"Свой ответ"_qs, u"Ответ"_qs, u"Добавить"_qs, false, std::nullopt,
                               [&](std::optional<QString> v) { done.push_back(v); });
    EXPECT_FALSE(unlimited.counter());
    unlimited.field()->setText(QString(300, u'а'));
    EXPECT_EQ(unlimited.field()->text().size(), 300);

    SectionTextSheet sheet(u"Свой ответ"_qs, u"Ответ"_qs, u"Добавить"_qs, false, 200,
                           [&](std::optional<QString> v) { done.push_back(v); });
    sheet.show();
    // The field cuts text set from code as well: of 250 letters the first 200 stay.
    sheet.field()->setText(QString(250, u'я'));
    EXPECT_EQ(sheet.field()->text().size(), 200);
    EXPECT_EQ(sheet.counter()->text(), u"200/200"_qs);
    // A family made of several code points is one character.
    const QString family = u"👨‍👩‍👧‍👦"_qs;
    // The family is four emoji of two UTF-16 units each and three joiners, 11 units in all. With
    // the letter, size() would say 12 where characterCount says 2.
    EXPECT_EQ(SectionTextSheet::characterCount(family + u"а"_qs), 2);
    sheet.field()->setText(family);
    EXPECT_EQ(sheet.counter()->text(), u"1/200"_qs);

    // Only the ends are trimmed; the spaces between the words stay.
    sheet.field()->setText(u"  дача у озера \n"_qs);
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    // White space alone can still be confirmed: it trims to an empty string, which is not the same
    // outcome as a cancel.
    sheet.field()->setText(u" \n  "_qs);
    sheet.actionButton()->click();
    // The cancel comes last because it closes the sheet, while the two confirmations before it
    // leave it open.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0], std::optional<QString>(u"дача у озера"_qs));
    EXPECT_EQ(done[1], std::optional<QString>(QString()));
    EXPECT_FALSE(done[2]);
    // The confirmations leave it to the presenter; a cancel closes it.
    EXPECT_FALSE(sheet.isVisible());
    // The confirming button is the prominent one.
    auto* action = qobject_cast<TextButton*>(sheet.actionButton());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->look(), TextButtonLook::primary);
}

TEST(SectionTextSheet, APresenterThatClosesItFromTheCallbackHearsOneOutcomeAndTheSheetGoes)
{
    QWidget window;
    window.show();
    std::vector<std::optional<QString>> told;
    // Becomes null when the sheet is destroyed, so it guards the callback and also proves the
    // deletion below.
    QPointer<SectionTextSheet> sheet;
    const auto present = [&] {
        sheet = new SectionTextSheet(u"Новое объявление"_qs, u"Текст"_qs, u"Опубликовать"_qs, false, std::nullopt,
                                     [&](std::optional<QString> text) {
                                         // Recorded before closing, so a second outcome caused by
                                         // that close would show up as an extra entry in told.
                                         told.push_back(text);
                                         if (sheet)
                                             sheet->close();
                                     },
                                     &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    };
    present();
    sheet->field()->setText(u"Сбор в субботу"_qs);
    sheet->confirm();
    // WA_DeleteOnClose deletes through a posted event, and no event loop runs here to deliver it.
    // Without this call the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
    present();
    // Closes the native window instead of calling the sheet, the way a window system's close
    // arrives; it must count as one cancel.
    sheet->windowHandle()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
    EXPECT_FALSE(QApplication::activeModalWidget());
    // Two presentations, two entries: the close from inside the callback adds no nullopt after the
    // confirmed text.
    EXPECT_EQ(told, (std::vector<std::optional<QString>>{u"Сбор в субботу"_qs, std::nullopt}));
}

// An open sheet's field and editor take a new theme's ground and outline.
TEST(SectionTextSheet, TheInputsTakeTheNewThemesColours)
{
    SectionTextSheet field(u"Свой ответ"_qs, u"Ответ"_qs, u"Добавить"_qs, false, std::nullopt, [](auto) {});
    SectionTextSheet editor(u"Новое объявление"_qs, u"Текст"_qs, u"Опубликовать"_qs, true, std::nullopt, [](auto) {});
    // The name beside each input goes into the failure message, since one loop checks both.
    const std::pair<const char*, QWidget*> inputs[] = {{"field", field.field()}, {"editor", editor.editor()}};
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    KitColors other = before;
    // The two colours hold the same bytes in reverse order, so a ground and outline that were
    // swapped would not pass unnoticed as equal values.
    other.surface = QColor(0x14, 0x28, 0x3c);
    other.inputBorder = QColor(0x3c, 0x28, 0x14);
    // Both sheets exist already, so this tests a change under live inputs. The checks that follow
    // are EXPECTs, which do not return on failure, so the old colours are put back either way.
    theme.setColors(other);
    for (const auto& [what, input] : inputs) {
        // HexArgb writes the alpha first, here #ff14283c, and the style sheet has to spell the
        // colour the same way to match.
        EXPECT_TRUE(input->styleSheet().contains(other.surface.name(QColor::HexArgb))) << what;
        EXPECT_TRUE(input->styleSheet().contains(other.inputBorder.name(QColor::HexArgb))) << what;
    }
    theme.setColors(before);
    for (const auto& [what, input] : inputs)
        EXPECT_TRUE(input->styleSheet().contains(before.surface.name(QColor::HexArgb))) << what;
}

// Both inputs write in the body style of the text scale in force, and follow a new scale.
TEST(SectionTextSheet, TheInputsWriteInTheBodyStyleOfTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Set before the sheets are made, so the first pass of the loop checks the font they were
    // built with and the second, at 0.9, a change made while they exist.
    theme.setTextScale(1.4);
    SectionTextSheet field(u"Свой ответ"_qs, u"Ответ"_qs, u"Добавить"_qs, false, 200, [](auto) {});
    SectionTextSheet editor(u"Новое объявление"_qs, u"Текст"_qs, u"Опубликовать"_qs, true, std::nullopt, [](auto) {});
    const std::pair<const char*, QWidget*> inputs[] = {{"field", field.field()}, {"editor", editor.editor()}};
    for (const double scale : {1.4, 0.9}) {
        theme.setTextScale(scale);
        // Taken from the theme again on each pass, as the expected size depends on the scale just
        // set.
        const QFont body = theme.styleFont(KitTextStyle::body);
        for (const auto& [what, input] : inputs) {
            EXPECT_DOUBLE_EQ(input->font().pointSizeF(), body.pointSizeF()) << what << " at " << scale;
            EXPECT_EQ(input->font().family(), body.family()) << what;
        }
    }
    theme.setTextScale(before);
}

TEST(SectionTextSheet, TheEditorTakesReturnAsALineConfirmsOnCtrlReturnAndMayPassItsLimit)
{
    std::vector<std::optional<QString>> done;
    SectionTextSheet sheet(u"Новое объявление"_qs, u"Текст объявления"_qs, u"Опубликовать"_qs, true, 200,
                           [&](std::optional<QString> v) { done.push_back(v); });
    sheet.show();
    // The hint has no accessor; it is found as the label inside the editor that carries the
    // placeholder's text.
    QLabel* hint = nullptr;
    for (QLabel* label : sheet.editor()->findChildren<QLabel*>())
        if (label->text() == u"Текст объявления"_qs)
            hint = label;
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible());
    sheet.editor()->setFocus();
    QTest::keyClicks(sheet.editor(), "ab");
    EXPECT_FALSE(hint->isVisible());
    QTest::keyClick(sheet.editor(), Qt::Key_Return);
    QTest::keyClicks(sheet.editor(), "c");
    EXPECT_EQ(sheet.editor()->toPlainText(), u"ab\nc"_qs);
    EXPECT_TRUE(done.empty());
    // Unlike the single-line field, the editor cuts nothing: all 205 letters stay, the counter
    // reads past its limit, and the confirmation hands over the full text.
    sheet.editor()->setPlainText(QString(205, u'ы'));
    EXPECT_EQ(sheet.counter()->text(), u"205/200"_qs);
    QTest::keyClick(sheet.editor(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]->size(), 205);
}

// A reader hears the editor by the placeholder as its name; the overlaid hint and the count are not read.
TEST(SectionTextSheet, TheHintAndTheCounterAreNotReadTheEditorIsNamedByThePlaceholder)
{
    SectionTextSheet sheet(u"Новое объявление"_qs, u"Текст объявления"_qs, u"Опубликовать"_qs, true, 200,
                           [](std::optional<QString>) {});
    sheet.show();
    QLabel* hint = nullptr;
    for (QLabel* label : sheet.editor()->findChildren<QLabel*>())
        if (label->text() == u"Текст объявления"_qs)
            hint = label;
    ASSERT_TRUE(hint);
    // A widget that is hidden on screen could report invisible for that reason alone, so the hint
    // must first be seen showing; the counter is checked the same way.
    ASSERT_TRUE(hint->isVisible());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(hint)->state().invisible);
    ASSERT_TRUE(sheet.counter()->isVisible());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(sheet.counter())->state().invisible);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet.editor())->text(QAccessible::Name), u"Текст объявления"_qs);
}

} // namespace
} // namespace qelt::test
