/*
 * Checks a multi-line text field: the least height of its editor, its colours, and which changes
 * of text reach the owner. The height and colour tests change the shared ViewTheme::current(), so
 * they remember the old value and put it back, or later tests would run with a changed theme. The
 * last test sends key presses to the editor and records what the owner's callback gets.
 */
#include "TreeForms/QMultilineField.h"

#include "Harness/AccessibleTree.h"
#include "Typing.h"
#include "ViewKit/ViewTheme.h"

#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

namespace qelt {

TEST(QMultilineField, TheEditorIsAtLeastItsLinesHighAtTheTextScale)
{
    struct Case {
        // The expected height is lines × 18 × scale: 3 × 18 × 1.25 = 67.5.
        double lines, scale, editor;
    };
    for (const Case& c : {Case{3, 1, 54}, Case{3, 1.25, 67.5}, Case{1, 1, 18}})
        EXPECT_DOUBLE_EQ(QMultilineField::minimumEditorHeight(c.lines, c.scale), c.editor) << c.lines << " " << c.scale;
    EXPECT_DOUBLE_EQ(QMultilineField::minimumEditorHeight(0, 1.5), 0);

    QMultilineField field(QStringLiteral("О человеке"), QString(), 3, {});
    field.resize(400, 10);
    field.show();
    // The field was resized to only 10 high; the editor's minimum must hold all the same.
    EXPECT_GE(field.editor()->minimumHeight(), 54);
    EXPECT_GE(field.box()->minimumSizeHint().height(), 66); // 6 of padding above and below
    // A change of the text scale refits the editor at once.
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.25);
    // 67.5 is no whole pixel, so rounding either way is accepted.
    EXPECT_GE(field.editor()->minimumHeight(), 67);
    EXPECT_LE(field.editor()->minimumHeight(), 68);
    theme.setTextScale(before);
    field.setMinLines(0);
    EXPECT_EQ(field.editor()->minimumHeight(), 0);
}

// The typed text is in the text colour of the theme in force, also after a switch of theme.
TEST(QMultilineField, TheTextIsInTheTextColourOfTheThemeInForce)
{
    QMultilineField field(QStringLiteral("О человеке"), QStringLiteral("Был"), 3, {});
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // Dark comes twice so that the last round switches back from light; colours taken once at
    // construction would fail.
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        EXPECT_EQ(field.editor()->palette().color(QPalette::Text), theme.colors().text);
        // The editor's own ground is fully transparent, so what lies behind it shows through.
        EXPECT_EQ(field.editor()->palette().color(QPalette::Base).alpha(), 0);
    }
    theme.setColors(before);
}

TEST(QMultilineField, EveryEditReachesTheOwnerButASetTextDoesNot)
{
    std::vector<QString> edits;
    QMultilineField field(QStringLiteral("О человеке"), QStringLiteral("Был"), 3,
                          [&](const QString& text) { edits.push_back(text); });
    field.show();
    EXPECT_EQ(field.text(), QStringLiteral("Был"));
    field.editor()->setFocus();
    field.editor()->moveCursor(QTextCursor::End);
    test::typeText(field.editor(), QStringLiteral(" и"));
    QTest::keyClick(field.editor(), Qt::Key_Return); // a new line, never a submit
    // One call for each key: the space, the letter and the new line.
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits.back(), QStringLiteral("Был и\n"));
    field.setText(QStringLiteral("Другой"));
    EXPECT_EQ(edits.size(), 3u);
    EXPECT_EQ(field.editor()->accessibleName(), QStringLiteral("О человеке"));
    test::expectReadable(&field);
}

} // namespace qelt
