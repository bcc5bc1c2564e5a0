/*
 * Drives the buttons and form fields as a user would and reads the results from grabbed pixels,
 * signal counts, layout geometry and the accessibility interfaces. Colours and text scale live in
 * the shared ViewTheme::current(), so a test that changes them puts them back before it ends, or
 * the tests after it would start from the wrong theme. Tests that depend on keyboard focus first
 * show a host window and wait until it is active.
 */
#include "Harness/InkHeight.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

#include <cmath>

namespace qelt {

namespace {

// Left of the title, halfway down, inside the rounded corners.
QColor fillOf(QWidget& button)
{
    // grab() paints the widget even if it was never shown. The coordinates count image pixels,
    // which match widget pixels at a device pixel ratio of 1.
    return button.grab().toImage().pixelColor(5, button.height() / 2);
}

// Whether the title is drawn in `ink`: its strokes' cores take the colour exactly.
bool drawsIn(QWidget& button, const QColor& ink)
{
    // Smoothed stroke edges blend with the fill and do not match, so one exact pixel is enough.
    // ink.rgb() has full alpha, so a see-through ink would be compared as its opaque colour.
    const QImage image = button.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == ink.rgb())
                return true;
    return false;
}

} // namespace

// Runs the light palette first, because the dark round compares its secondary fill with the one
// stored from the light round. The buttons are made anew in each round, after the colours are set.
TEST(TextButton, PaintsEachLookInTheThemesColoursInLightAndDark)
{
    ViewTheme& theme = ViewTheme::current();
    // A copy, so the setColors calls in the loop cannot change what is restored at the end.
    const KitColors saved = theme.colors();
    QRgb secondaryLight = 0;
    for (const Palette* palette : {&Palette::lightDefault(), &Palette::darkDefault()}) {
        theme.setColors(KitColors::fromPalette(*palette));
        const KitColors& colors = theme.colors();
        TextButton primary(QStringLiteral("Отправить"), TextButtonLook::primary);
        TextButton secondary(QStringLiteral("Готово"), TextButtonLook::secondary);
        TextButton destructive(QStringLiteral("Удалить"), TextButtonLook::destructive);
        EXPECT_EQ(fillOf(primary).rgb(), colors.primary.rgb());
        EXPECT_EQ(fillOf(destructive).rgb(), colors.danger.rgb());
        EXPECT_TRUE(drawsIn(primary, colors.onPrimary));
        EXPECT_TRUE(drawsIn(destructive, colors.onDanger));
        // A faint neutral under the theme's text, readable in either palette.
        const QColor tint = fillOf(secondary);
        // The secondary fill has no exact colour to match here: it must only differ from the
        // primary colour and between the two palettes.
        EXPECT_NE(tint.rgb(), colors.primary.rgb());
        EXPECT_TRUE(drawsIn(secondary, colors.text));
        if (palette == &Palette::lightDefault())
            secondaryLight = tint.rgb();
        else
            EXPECT_NE(tint.rgb(), secondaryLight);
    }
    // Reached even when a check above fails, since EXPECT records a failure without leaving the
    // test.
    theme.setColors(saved);
}

TEST(TextButton, ASymbolStandsBeforeTheTitleAndWidensTheButton)
{
    TextButton plain(QStringLiteral("Новая группа"), TextButtonLook::secondary);
    TextButton withSymbol(QStringLiteral("Новая группа"), TextButtonLook::secondary);
    QPixmap mark(16, 16);
    mark.fill(QColor(255, 0, 255));
    withSymbol.setIcon(QIcon(mark));
    withSymbol.setIconSize(QSize(16, 16));
    // The symbol adds its own width of 16 and 6 more between it and the title.
    EXPECT_EQ(withSymbol.sizeHint().width(), plain.sizeHint().width() + 16 + 6);
    // At its hinted size the button has no spare width, so the symbol starts 14 from the left edge
    // and covers x 14 to 29. The pixel read below is at 14 + 8 = 22, inside the symbol.
    withSymbol.resize(withSymbol.sizeHint());
    const QImage image = withSymbol.grab().toImage();
    // The symbol's colour fills a square left of the middle, at mid height.
    EXPECT_EQ(image.pixelColor(14 + 8, withSymbol.height() / 2).rgb(), QColor(255, 0, 255).rgb());
    EXPECT_NE(image.pixelColor(withSymbol.width() / 2, withSymbol.height() / 2).rgb(), QColor(255, 0, 255).rgb());
}

TEST(TextButton, PressedAndDisabledChangeTheFace)
{
    TextButton button(QStringLiteral("Готово"), TextButtonLook::secondary);
    const QRgb normal = fillOf(button).rgb();
    button.setDown(true);
    const QRgb pressed = fillOf(button).rgb();
    EXPECT_NE(pressed, normal);
    // Released before it is disabled, so the next face differs from the normal one by the disabled
    // state alone.
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_NE(fillOf(button).rgb(), normal);
    EXPECT_NE(fillOf(button).rgb(), pressed);
}

// The host is a plain widget and not a dialog, so nothing forwards Return or Enter to a default
// button: the button has to take both keys itself.
TEST(TextButton, ClickSpaceAndReturnPressItOnlyWhileEnabled)
{
    QWidget host;
    auto* button = new TextButton(QStringLiteral("Готово"), TextButtonLook::secondary, &host);
    host.show();
    QApplication::setActiveWindow(&host);
    // Keyboard focus is only given inside an active window, so the key steps wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    button->setFocus();
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter);
    // One click each from the mouse, Space, Return and Enter. The same signal spy stays at 4
    // below, where the button is disabled.
    EXPECT_EQ(clicks.size(), 4);
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicks.size(), 4);
}

TEST(TextButton, InADialogReturnPressesTheDefaultAndEscapeCloses)
{
    QDialog dialog;
    auto* other = new TextButton(QStringLiteral("Отмена"), TextButtonLook::secondary, &dialog);
    auto* done = new TextButton(QStringLiteral("Готово"), TextButtonLook::primary, &dialog);
    // In a dialog an auto-default button becomes the default while it has focus. Left on, this one
    // would take the Return sent to it below and the other count would stay at 0.
    other->setAutoDefault(false);
    done->setDefault(true);
    // Moved down so that the two buttons do not lie on top of each other.
    done->move(0, 40);
    QSignalSpy others(other, &QAbstractButton::clicked);
    QSignalSpy dones(done, &QAbstractButton::clicked);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    other->setFocus();
    // The key goes to the focused button, which leaves it alone; it then travels up to the dialog,
    // which clicks its default button.
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(others.size(), 0);
    EXPECT_EQ(dones.size(), 1);
    // Nothing connects the default button to accept(), so the dialog is still open here and Escape
    // has something to close.
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Compares one edge pixel in three states: before the button is given focus, focused by the mouse,
// and focused by Tab. Only the last may differ.
TEST(TextButton, ShowsAFocusRingWhenReachedByTheKeyboardAndSpeaksItsTitle)
{
    QWidget host;
    auto* before = new TextButton(QStringLiteral("Отмена"), TextButtonLook::secondary, &host);
    auto* button = new TextButton(QStringLiteral("Готово"), TextButtonLook::primary, &host);
    button->move(0, 40);
    host.resize(200, 80);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // The ring's left edge, halfway down, left of the title.
    const QPoint edge(2, button->height() / 2);
    const QRgb plain = button->grab().toImage().pixel(edge);

    button->setFocus(Qt::MouseFocusReason);
    // Qt sets this attribute on the window when Tab moves the focus. Clearing it leaves a button
    // that has focus without the keyboard mark, whose edge must look as before.
    host.setAttribute(Qt::WA_KeyboardFocusChange, false);
    EXPECT_EQ(button->grab().toImage().pixel(edge), plain);

    // Focus goes back to the first button so that Tab has to move it; the buttons follow each
    // other in the order they were made.
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    // If the focus had landed elsewhere, the pixel check below would say nothing about the ring.
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_NE(button->grab().toImage().pixel(edge), plain);

    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Готово"));
    EXPECT_EQ(spoken->role(), QAccessible::Button);
}

TEST(PrimaryButton, IgnoresClicksWhileLoading)
{
    int runs = 0;
    PrimaryButton button(QStringLiteral("Войти"), false, [&] { ++runs; });
    button.resize(200, 34);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(190, 30)); // anywhere in the rectangle
    EXPECT_EQ(runs, 1);
    button.setLoading(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    button.setLoading(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    // The count goes from 1 to 2, not 3: the click made while loading is dropped and not held back
    // for later.
    EXPECT_EQ(runs, 2);
}

// Busy, the button keeps its colours: a press it ignores does not shade its face, in
// either look; once it is no longer busy a press shades it again.
TEST(PrimaryButton, KeepsItsFaceWhilePressedAndLoading)
{
    for (const bool destructive : {false, true}) {
        PrimaryButton button(QStringLiteral("Войти"), destructive, [] {});
        button.resize(200, 34);
        // Loading is set before the first reading, so the idle colour is that of a loading button.
        button.setLoading(true);
        const QRgb idle = fillOf(button).rgb();
        button.setDown(true);
        EXPECT_EQ(fillOf(button).rgb(), idle) << destructive;
        button.setLoading(false);
        // The button is still down from above, so ending the loading brings the pressed shade back
        // without a new press.
        EXPECT_NE(fillOf(button).rgb(), idle) << destructive;
    }
}

// The button is 34 high and grows only when its title's line is taller than that.
TEST(PrimaryButton, Is34HighUntilItsLineIsTaller)
{
    ViewTheme& theme = ViewTheme::current();
    for (const double scale : {1.0, 1.6, 2.4}) {
        theme.setTextScale(scale);
        PrimaryButton button(QStringLiteral("Войти"), false, [] {});
        // Measured in the demi-bold body font at the current scale. A line of 20 leaves the button
        // at 34, and a line of 41 makes it 41.
        const int line = QFontMetrics(theme.styleFont(KitTextStyle::body, QFont::DemiBold)).height();
        EXPECT_EQ(button.sizeHint().height(), std::max(34, line)) << scale;
    }
    theme.setTextScale(1.0);
}

// An open form laid out at one text scale takes the buttons' new widths when the scale
// changes: a title never runs past its face.
TEST(TextButton, TakesItsWidthAgainWhenTheTextScaleChanges)
{
    ViewTheme& theme = ViewTheme::current();
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    auto* secondary = new TextButton(QStringLiteral("Отмена"), TextButtonLook::secondary);
    auto* primary = new PrimaryButton(QStringLiteral("Сохранить"), false, [] {});
    // Fixed both ways, the layout gives the button exactly its size hint, so the whole size can be
    // compared below and not just the width.
    primary->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(secondary);
    row->addWidget(primary);
    // The stretch takes up the rest of the 900 wide row, so neither button is widened beyond its
    // hint.
    row->addStretch(1);
    host.resize(900, 120);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QCoreApplication::processEvents();
    const int before = secondary->width();
    theme.setTextScale(1.8);
    // Layouts answer a changed size hint through a posted event, so the new widths arrive only
    // once events are processed.
    QCoreApplication::processEvents();
    // Shown and wanted sizes are copied while the larger scale is in force; after the reset the
    // hints would belong to the old scale.
    const QSize secondaryShown = secondary->size(), secondaryWanted = secondary->sizeHint();
    const QSize primaryShown = primary->size(), primaryWanted = primary->sizeHint();
    theme.setTextScale(1.0);
    EXPECT_GT(secondaryShown.width(), before);
    EXPECT_EQ(secondaryShown.width(), secondaryWanted.width());
    EXPECT_EQ(primaryShown, primaryWanted);
}

TEST(FormField, AnErrorAddsItsLineAndKeepsTheBoxHeight)
{
    FormField field(QStringLiteral("Пароль"), std::nullopt, new QLineEdit);
    field.show();
    const int before = field.sizeHint().height();
    field.setError(QStringLiteral("Введите пароль"));
    // isVisible() is true only when the parents are shown too, which is why the field is shown
    // first.
    EXPECT_TRUE(field.errorLabel()->isVisible());
    EXPECT_GT(field.sizeHint().height(), before);
    // The box keeps its constant height, so the growth checked above comes from outside the box.
    EXPECT_EQ(field.box()->height(), FormField::kBoxHeight);
    field.setError(std::nullopt);
    EXPECT_FALSE(field.errorLabel()->isVisible());
}

// An error may be the server's own words: whatever it looks like, it reads as written.
TEST(FormField, AnErrorThatLooksLikeMarkupIsShownAsText)
{
    FormField field(QStringLiteral("Логин"), std::nullopt, new QLineEdit);
    field.show();
    const QString error = QStringLiteral("Логин <b>занят</b>");
    field.setError(error);
    // A label that takes its text as rich gives the accessible name without the tags, so a name
    // equal to the whole string shows that the tags were not parsed.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(field.errorLabel());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), error);
}

TEST(FormField, ItsTitleNamesTheInputAndItsErrorDescribesIt)
{
    // The casts give both list elements one type, which the loop needs. The spin box stands for an
    // editor that is not a line edit.
    for (QWidget* input : {static_cast<QWidget*>(new QLineEdit), static_cast<QWidget*>(new QSpinBox)}) {
        FormField field(QStringLiteral("Телефон или логин"), std::nullopt, input);
        field.show();
        QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(input);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->text(QAccessible::Name), QStringLiteral("Телефон или логин"));
        // findChild returns the first label it meets, so this relies on the title coming before
        // the error label among the children.
        EXPECT_EQ(field.findChild<QLabel*>()->buddy(), input);
        field.setError(QStringLiteral("Введите логин"));
        EXPECT_EQ(editor->text(QAccessible::Description), QStringLiteral("Введите логин"));
        field.setError(std::nullopt);
        // Clearing the error has to empty the description too, or a screen reader would go on
        // reading an old error.
        EXPECT_EQ(editor->text(QAccessible::Description), QString());
    }
    // A name of the editor's own stays.
    auto* named = new QLineEdit;
    // Set before the field takes the editor, so the constructor meets a name that is already there
    // and must not put the title over it.
    named->setAccessibleName(QStringLiteral("Код"));
    FormField field(QStringLiteral("Телефон"), std::nullopt, named);
    EXPECT_EQ(named->accessibleName(), QStringLiteral("Код"));
}

TEST(FormField, TakesAnyEditorIntoItsBox)
{
    auto* editor = new QSpinBox;
    FormField field(QStringLiteral("Год"), std::nullopt, editor);
    field.show();
    EXPECT_EQ(field.input(), editor);
    EXPECT_EQ(editor->parentWidget(), field.box());
    field.setError(QStringLiteral("Укажите год"));
    EXPECT_TRUE(field.errorLabel()->isVisible());
    EXPECT_EQ(field.box()->height(), FormField::kBoxHeight);
}

// The symbol has no font of its own: it takes body text's size, so it grows with the text.
TEST(FormField, ItsSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    FormField field(QStringLiteral("Пароль"), QStringLiteral("lock"), new QLineEdit);
    field.resize(300, field.sizeHint().height());
    field.show();
    // Lets pending layout and scale changes arrive, then measures the ink in a strip from x 10 to
    // 27 over the full box height. The strip is fixed, so at a larger scale it may cut the
    // symbol's side.
    const auto symbolHeight = [&] {
        QCoreApplication::processEvents();
        const QImage box = field.box()->grab().toImage();
        return test::inkHeight(box, QRect(10, 0, 18, box.height()), theme.colors().textSecondary);
    };
    const int plain = symbolHeight();
    theme.setTextScale(1.5);
    const int large = symbolHeight();
    theme.setTextScale(1.0);
    // At the plain scale it is as high as the symbol set at body text's size.
    const double side = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body));
    // Drawn as the box draws it: smoothed, on its fill, at the same offset within a pixel.
    const double top = (FormField::kBoxHeight - side) / 2;
    // One pixel of margin on each side: a side of 17.2 gives an image of 18 + 2 = 20.
    QImage alone(int(std::ceil(side)) + 2, int(std::ceil(side)) + 2, QImage::Format_ARGB32_Premultiplied);
    alone.fill(theme.colors().surface);
    QPainter painter(&alone);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the fraction of the offset matters, as it decides how smoothing spreads over the rows.
    // A top of 9.4 puts the symbol at y 1.4.
    KitIcons::paint(painter, QStringLiteral("lock"), QRectF(1, 1 + top - std::floor(top), side, side),
                    theme.colors().textSecondary);
    painter.end();
    EXPECT_NEAR(plain, test::inkHeight(alone, alone.rect(), theme.colors().textSecondary), 1);
    // The scale grows by 1.5, but 1.3 is asked for, which leaves room for whole-pixel rounding:
    // from 14 the height must reach at least 19.
    EXPECT_GE(large, plain * 1.3);
    EXPECT_EQ(field.box()->height(), FormField::kBoxHeight);
}

// The symbol's 18-wide slot widens once the symbol outgrows it, so the input still starts
// 8 after the symbol; a field without a symbol starts at the padding whatever the scale.
TEST(FormField, TheSymbolsSlotWidensOnceTheSymbolOutgrowsIt)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    auto* input = new QLineEdit;
    FormField field(QStringLiteral("Пароль"), QStringLiteral("lock"), input);
    auto* bare = new QLineEdit;
    FormField plain(QStringLiteral("Логин"), std::nullopt, bare);
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        field.resize(300, field.sizeHint().height());
        plain.resize(300, plain.sizeHint().height());
        // The fields are never shown here, so the layouts are run by hand before positions are
        // read.
        field.box()->layout()->activate();
        plain.box()->layout()->activate();
        // A symbol of 17.2 keeps the slot at 18 and the input at 10 + 18 + 8 = 36; one of 25.5
        // widens the slot to 26 and moves the input to 44.
        const int slot = std::max(18, int(std::ceil(KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale))));
        EXPECT_EQ(input->x(), 10 + slot + 8);
        EXPECT_EQ(bare->x(), 10);
    }
    // Makes sure the larger scale really outgrows the slot; otherwise the loop would never have
    // reached the widened case.
    EXPECT_GT(std::ceil(KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * 1.5)), 18);
    theme.setTextScale(before);
}

} // namespace qelt
