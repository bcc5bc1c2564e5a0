/*
 * Checks the frame that PaneScaffold puts round a page: its title block, its back and close
 * buttons, and what Escape does. The frame takes its state from the navigator it is given, so the
 * tests push pages, let events run and look at the page then on top. PaneSheet is tested as a
 * dialog with a navigator of its own, where going back and closing follow the same rule. The final
 * test covers the text scale of the PendingScreen placeholder.
 */
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "ViewKit/ElidedLabel.h"
#include "PaneNavigation/PaneSheet.h"
#include "PaneNavigation/PaneStack.h"
#include "PaneNavigation/PendingScreen.h"

#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/ViewTheme.h"

#include <QtTest/QTest>
#include <cmath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace qelt {

namespace {

// A page that frames itself in a scaffold with its navigator, as pages do.
PaneNavigator::PageFactory page(QString title, std::optional<QString> subtitle = std::nullopt)
{
    return [title, subtitle](PaneNavigator& navigator) {
        auto* field = new QLineEdit;
        auto* frame = new PaneScaffold(&navigator, title, subtitle, nullptr, field);
        // The field is not in a window yet while the factory runs, so the focus request waits for
        // the event loop. With the field as context object, the call is dropped if the page is
        // deleted first.
        QMetaObject::invokeMethod(field, [field] { field->setFocus(); }, Qt::QueuedConnection);
        return frame;
    };
}

// Null while the stack shows no scaffold, which is why the waits below test the result before
// using it.
PaneScaffold* scaffold(const PaneStack& stack) { return qobject_cast<PaneScaffold*>(stack.page()); }

} // namespace

TEST(PaneScaffold, HeaderFollowsTheStackAndEscapeGoesBackThenCloses)
{
    int closed = 0;
    // The third argument is the navigator's close callback; counting its calls shows whether
    // Escape went back or closed.
    PaneNavigator nav(page(QStringLiteral("Корень"), QString()), QStringLiteral("Корень"), [&] { ++closed; });
    PaneStack stack(nav);
    stack.resize(600, 400);
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scaffold(stack) != nullptr; }));
    EXPECT_FALSE(scaffold(stack)->backButton());
    // Without a back button the title is inset by 6; with one, on the pushed page below, the inset
    // is 0.
    EXPECT_EQ(scaffold(stack)->titleBlock()->layout()->contentsMargins().left(), 6);
    EXPECT_FALSE(scaffold(stack)->subtitleLabel()); // an empty subtitle shows no line
    ASSERT_TRUE(scaffold(stack)->closeButton());
    // The tooltip names Escape on the button it currently stands for: close on the root page, back
    // on a pushed one.
    EXPECT_EQ(scaffold(stack)->closeButton()->toolTip(), QStringLiteral("Закрыть (Esc)"));

    nav.push(page(QStringLiteral("Страница"), QStringLiteral("подпись")), QStringLiteral("Страница"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scaffold(stack) && scaffold(stack)->backButton(); }));
    EXPECT_EQ(scaffold(stack)->backButton()->toolTip(), QStringLiteral("Назад (Esc)"));
    EXPECT_EQ(scaffold(stack)->titleBlock()->layout()->contentsMargins().left(), 0);
    EXPECT_EQ(scaffold(stack)->closeButton()->toolTip(), QStringLiteral("Закрыть"));
    EXPECT_TRUE(scaffold(stack)->subtitleLabel());

    stack.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack));
    auto escapeIn = [&] {
        // Looked up at each call, because the field belongs to the page on top and that page
        // changes after a pop.
        auto* field = scaffold(stack)->findChild<QLineEdit*>();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
    };
    // With two entries, Escape pops one and leaves the close callback alone; the same key on the
    // root then runs it.
    escapeIn();
    EXPECT_EQ(nav.stack().size(), 1u);
    EXPECT_EQ(closed, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scaffold(stack) && !scaffold(stack)->backButton(); }));
    escapeIn();
    EXPECT_EQ(closed, 1);
}

TEST(PaneScaffold, EscapeIsWindowWideWhileThePageIsShown)
{
    int closed = 0;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* outside = new QLineEdit(&window);
    column->addWidget(outside);
    PaneNavigator nav(page(QStringLiteral("Корень")), QStringLiteral("Корень"), [&] { ++closed; });
    column->addWidget(new PaneStack(nav, &window));
    window.resize(600, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    nav.push(page(QStringLiteral("Страница")), QStringLiteral("Страница"));
    // Lets the new page's queued focus request run now; left pending, it would take the focus back
    // from the outside field later.
    QCoreApplication::processEvents();
    // The focus beside the page, not in it.
    outside->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == outside; }));
    QTest::keyClick(outside, Qt::Key_Escape);
    EXPECT_EQ(nav.stack().size(), 1u);
    EXPECT_EQ(closed, 0);
    // The pop rebuilt the root page, whose factory queued another focus request, so events must
    // run again before the focus is moved outside.
    QCoreApplication::processEvents();
    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

TEST(PaneSheet, EscapeOnAPushedPageGoesBackOnePageThenCloses)
{
    // A framed page and a page without a frame, with the focus on the sheet itself.
    const PaneNavigator::PageFactory pushed[] = {
        [](PaneNavigator& navigator) {
            return new PaneScaffold(&navigator, QStringLiteral("Страница"), std::nullopt, nullptr, new QLabel);
        },
        [](PaneNavigator&) { return new QLabel(QStringLiteral("Страница")); },
    };
    // The second case has no scaffold to handle Escape, so the sheet has to go back by itself. A
    // new sheet is made for each case because the test ends by closing it.
    for (const auto& second : pushed) {
        PaneSheet sheet(QStringLiteral("Лист"), 300, 200, [](PaneNavigator& navigator) {
            return new PaneScaffold(&navigator, QStringLiteral("Лист"), std::nullopt, nullptr, new QLabel);
        });
        sheet.show();
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        sheet.navigator().push(second, QStringLiteral("Страница"));
        QCoreApplication::processEvents();
        sheet.setFocus();
        QTest::keyClick(&sheet, Qt::Key_Escape);
        // The first Escape takes the stack from two entries to one and must leave the dialog open.
        EXPECT_EQ(sheet.navigator().stack().size(), 1u);
        EXPECT_TRUE(sheet.isVisible());
        QCoreApplication::processEvents();
        sheet.setFocus();
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_FALSE(sheet.isVisible());
        // Closing by Escape on the root page counts as cancelling the dialog.
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
    }
}

// A title longer than its room stays on one line ending with «…», 24 before the trailing view
// (the row's 8, the flexible space's 8 and the row's 8 again); a short one shows whole.
TEST(PaneScaffold, ALongTitleEndsWithAnEllipsisTwentyFourBeforeTheTrailingView)
{
    const QString title = u"Очень длинный заголовок страницы, который не помещается в шапку"_qs;
    auto* trailing = new QLabel(u"Ещё"_qs);
    PaneScaffold scaffold(nullptr, title, u"И подзаголовок, тоже слишком длинный для этой шапки"_qs, trailing, nullptr);
    scaffold.resize(260, 200);
    scaffold.show();
    QCoreApplication::processEvents();
    const QList<ElidedLabel*> lines = scaffold.titleBlock()->findChildren<ElidedLabel*>();
    // The two labels are the title and the subtitle, the title first.
    ASSERT_EQ(lines.size(), 2);
    for (ElidedLabel* line : lines) {
        EXPECT_TRUE(line->text().endsWith(u"…"_qs)) << line->text().toStdString();
        EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(line->text()), line->width());
    }
    // The cut affects just the shown text; the whole title can still be read back.
    EXPECT_EQ(lines[0]->fullText(), title);
    const int blockRight = scaffold.titleBlock()->geometry().right();
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1: a block ending at
    // pixel 199 and a view starting at 224 have 224 - 199 - 1 = 24 pixels between them.
    EXPECT_EQ(trailing->geometry().left() - blockRight - 1, 24);

    PaneScaffold shortOne(nullptr, u"Звонки"_qs, std::nullopt, nullptr, nullptr);
    shortOne.resize(260, 200);
    shortOne.show();
    QCoreApplication::processEvents();
    // No subtitle was given, so the first label found is the title.
    EXPECT_EQ(shortOne.titleBlock()->findChild<ElidedLabel*>()->text(), u"Звонки"_qs);
    // With nothing after it, the title block ends 16 before the row's padding of 10.
    EXPECT_EQ(shortOne.width() - 10 - shortOne.titleBlock()->geometry().right() - 1, 16);
}

TEST(PaneScaffold, WithoutANavigatorThereAreNoButtons)
{
    PaneScaffold alone(nullptr, QStringLiteral("Страница"), std::nullopt, nullptr, new QLabel);
    EXPECT_FALSE(alone.backButton());
    EXPECT_FALSE(alone.closeButton());
    // With no navigator there is nothing to go back to or close, so the scaffold gives Escape no
    // meaning.
    EXPECT_EQ(alone.escape(), PaneScaffold::Escape::none);
    EXPECT_EQ(alone.titleBlock()->layout()->contentsMargins().left(), 6);
}

TEST(PaneSheet, IsIdeallyLargerThanItsMinimumAndClosesThroughItsNavigator)
{
    PaneSheet sheet(QStringLiteral("Лист"), 720, 600, page(QStringLiteral("Лист")));
    // The preferred size exceeds the 720 by 600 minimum by 120 and 100, and QWIDGETSIZE_MAX means
    // the sheet may be enlarged without limit.
    EXPECT_EQ(sheet.sizeHint(), QSize(840, 700));
    EXPECT_EQ(sheet.minimumSize(), QSize(720, 600));
    EXPECT_EQ(sheet.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    sheet.show();
    ASSERT_TRUE(sheet.isVisible());
    ASSERT_TRUE(sheet.navigator().close());
    // close() returns the callback without running it; the second pair of parentheses makes the
    // call. The check before it matters because calling an empty function would fail.
    sheet.navigator().close()();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

// The placeholder's hammer is set in points like its notice: both follow the text scale.
TEST(PendingScreen, TheHammerFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    // The theme is shared with the rest of the program, so its scale is remembered here and put
    // back at the end.
    const double before = theme.textScale();
    theme.setTextScale(1.0);
    // Built once, before the scale changes, so the pass at 1.5 shows that an existing screen
    // follows the theme.
    PendingScreen screen(QStringLiteral("Заблокированные"));
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        EXPECT_DOUBLE_EQ(screen.hammer()->glyphSide(), KitIcons::boxFor(40 * scale));
        // The glyph's box grows from a size of 40 to 60 at scale 1.5; the widget's whole-pixel
        // width is rounded up so that a fractional box still fits.
        EXPECT_EQ(screen.hammer()->width(), int(std::ceil(KitIcons::boxFor(40 * scale))));
    }
    theme.setTextScale(before);
}

} // namespace qelt
