// The section kit: the column's geometry and the pill's place as tables, the pieces'
// interaction (hover, menus, the header, Ctrl+R, the first load, the confirmation) and
// the opening of a section's proposals chat.

#include "SectionKit/FamilySections.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionMenus.h"
#include "SectionKit/SectionStates.h"
#include "ViewKit/FormControls.h"

#include "Harness/TestTask.h"
#include "Support/SharedTask.h"
#include "MainState/MainState.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"
#include <QtWidgets/QLineEdit>
#include "ViewKit/KitSpinner.h"

#include <QtGui/QAccessible>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <climits>

namespace qelt::test {
namespace {

// The colour of an entry's symbol: its most opaque pixel, inside the symbol, away from its smoothed edge.
std::optional<QColor> symbolInk(const QAction* a)
{
    // An action without an icon gives an empty image. The loops then do nothing and the result has
    // no value, which the callers check before they read a colour.
    const QImage drawn = a->icon().pixmap(QSize(16, 16)).toImage();
    std::optional<QColor> ink;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (const QColor c = drawn.pixelColor(x, y); c.alpha() > 0 && (!ink || c.alpha() > ink->alpha()))
                ink = c;
    // Edge pixels are partly transparent and can be off in colour. Since a later pixel replaces
    // the kept one only when its alpha is greater, the first of the most opaque pixels is
    // returned.
    return ink;
}

TEST(SectionMetrics, TheColumnIsCentredInsideItsLimitAndThePillKeepsItsDistances)
{
    struct Case {
        double pane;
        double width;
        double left;
    };
    // The column is limited to 760 with 20 taken off at each side. A pane of 1000 gives 760 - 40 =
    // 720, starting at (1000 - 760) / 2 + 20 = 140; a pane of 500 gives 460, starting at 20. A
    // pane of 30 would give -10, so the width stops at 0.
    const Case cases[] = {{1000, 720, 140}, {760, 720, 20}, {500, 460, 20}, {30, 0, 20}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SectionMetrics::cardWidth(c.pane), c.width) << c.pane;
        const QRectF column = SectionMetrics::columnRect(c.pane, 600);
        EXPECT_DOUBLE_EQ(column.left(), c.left) << c.pane;
        EXPECT_DOUBLE_EQ(column.top(), 14) << c.pane;
        // The last card ends 72 above the bottom of the scrolled content.
        EXPECT_DOUBLE_EQ(600 - column.bottom(), 72) << c.pane;
    }
    // In a 500 by 400 pane the pill of 120 by 38 must lie at x 360 and y 344. QRectF's right and
    // bottom are the true edges, so no pixel has to be added to these differences.
    const QRectF pill = SectionMetrics::actionRect(QRectF(0, 0, 500, 400), QSizeF(120, 38));
    EXPECT_DOUBLE_EQ(500 - pill.right(), 20);
    EXPECT_DOUBLE_EQ(400 - pill.bottom(), 18);
    EXPECT_DOUBLE_EQ(SectionMetrics::pressOpacity(true), 0.7);
    EXPECT_DOUBLE_EQ(SectionMetrics::pressOpacity(false), 1.0);
}

TEST(SectionLayout, CardsSpanTheColumnAndThePillFloatsAtTheCornerAndLightensOnHover)
{
    for (const auto& [pane, width] : {std::pair{1000, 720}, std::pair{500, 460}}) {
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        // Without margins the column gets the whole width of the pane, which the expected card
        // widths are worked out from.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* column = new SectionColumn(&page);
        layout->addWidget(column);
        auto* card = new SectionCard(14);
        card->content()->addWidget(new QLabel(QStringLiteral("коротко")));
        column->add(card);
        int pressed = 0;
        auto* action = new SectionActionButton(QStringLiteral("Создать"), QStringLiteral("plus"), [&] { ++pressed; },
                                               &page);
        page.resize(pane, 500);
        page.show();
        QApplication::processEvents();
        EXPECT_NEAR(card->width(), width, 1) << pane;
        // The same sum as in the metrics, here on real widgets: 140 for the pane of 1000 and 20
        // for the one of 500, give or take a pixel of rounding.
        EXPECT_NEAR(card->mapTo(&page, QPoint(0, 0)).x(), (pane - std::min(pane, 760)) / 2 + 20, 1) << pane;
        EXPECT_EQ(action->toolTip(), QStringLiteral("Создать"));
        EXPECT_DOUBLE_EQ(action->fillOpacity(), 1.0);
        // The hover events are made by hand, so the result does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(action, &enter);
        EXPECT_DOUBLE_EQ(action->fillOpacity(), 0.88);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(action, &leave);
        EXPECT_DOUBLE_EQ(action->fillOpacity(), 1.0);
        QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
        EXPECT_EQ(pressed, 1);
        // A click on the shadow's margin is no press.
        QTest::mouseClick(action, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_EQ(pressed, 1);
        // The button's geometry also holds the margin its shadow is drawn in, so its edge is not
        // the pill's. It is therefore only checked to be within 8 of the pill's distance of 20:
        // between 472 and 488 for the pane of 500.
        EXPECT_GE(action->geometry().right(), pane - 20 - 8);
        EXPECT_LE(action->geometry().right(), pane - 20 + 8);
    }
}

TEST(SectionLayout, ThePillIsThirtyEightHighUntilItsLabelAloneIsTaller)
{
    ViewTheme& theme = ViewTheme::current();
    // The theme is shared with the other tests, so its scale is kept here and put back at the end.
    // The loop uses EXPECT and not ASSERT, so that a failed check still reaches that last line.
    const double before = theme.textScale();
    for (const double scale : {1.0, 1.6, 3.0}) {
        theme.setTextScale(scale);
        QWidget page;
        page.resize(600, 400);
        SectionActionButton action(QStringLiteral("Создать"), QStringLiteral("plus"), {}, &page);
        const double label = QFontMetricsF(theme.styleFont(KitTextStyle::headline)).height();
        // The height is the greater of 38 and the label's line, rounded up: a line of 22 leaves
        // the pill at 38, while one of 48.2 makes it 49.
        EXPECT_NEAR(action.capsule().height(), std::ceil(std::max(38.0, label)), 1) << scale;
    }
    theme.setTextScale(before);
}

// The symbol before the title is set in the system font: it grows with the text scale as the
// title does, and the pill grows by both.
TEST(SectionLayout, ThePillsSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    for (const double scale : {1.0, 1.6}) {
        theme.setTextScale(scale);
        QWidget page;
        page.resize(600, 400);
        SectionActionButton action(QStringLiteral("Создать"), QStringLiteral("plus"), {}, &page);
        const double label = QFontMetricsF(theme.styleFont(KitTextStyle::headline)).horizontalAdvance(QStringLiteral("Создать"));
        // From the left: 18 of padding, the symbol's box, a gap of 7, the title, 18 of padding.
        // The paddings and the gap keep their size at a larger scale; the box and the title are
        // measured at the scale being tried.
        EXPECT_NEAR(action.capsule().width(), 2 * 18 + KitIcons::boxFor(14 * scale) + 7 + label, 1) << scale;
    }
    theme.setTextScale(before);
}

// A change of the text scale while the pill is on its page regrows it and keeps it at the corner.
TEST(SectionLayout, ThePillFollowsATextScaleChangedWhileItIsShown)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    QWidget page;
    page.resize(600, 400);
    SectionActionButton action(QStringLiteral("Создать"), QStringLiteral("plus"), {}, &page);
    // No events are processed between this change and the measuring below, so the pill has to
    // regrow and move before setTextScale() returns.
    theme.setTextScale(before * 1.6);
    // The label must be measured while the new scale is still set: the font comes from the theme,
    // which is put back a few lines further down.
    const double label = QFontMetricsF(theme.styleFont(KitTextStyle::headline)).horizontalAdvance(QStringLiteral("Создать"));
    const double width = 2 * 18 + KitIcons::boxFor(14 * before * 1.6) + 7 + label;
    // The capsule is given in the button's own coordinates; adding the button's position turns it
    // into a place on the page, where the distances to the corner are checked.
    const QRectF pill = action.capsule().translated(action.pos());
    theme.setTextScale(before);
    EXPECT_NEAR(pill.width(), width, 1);
    EXPECT_NEAR(pill.right(), 600 - 20, 1);
    EXPECT_NEAR(pill.bottom(), 400 - 18, 1);
}

// Under the capsule lies a soft shadow, black at 0.18 blurred 6 and 3 down: below the pill
// it fades row by row to nothing at the blur's reach, never past 0.18, and it peeks less
// above the pill than below it.
TEST(SectionLayout, ThePillCastsASoftShadowThreeDown)
{
    QWidget page;
    page.resize(600, 400);
    SectionActionButton action(QStringLiteral("Создать"), QStringLiteral("plus"), {}, &page);
    // Together with rendering the children without the window's background, this leaves the image
    // transparent wherever the pill draws nothing, so a pixel's alpha is the shadow's own
    // strength.
    action.setAttribute(Qt::WA_TranslucentBackground);
    QImage shot(action.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    action.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // The aligned rectangle is the smallest one of whole pixels around the capsule, so the rows
    // after its bottom hold shadow and none of the fill.
    const QRect pill = action.capsule().toAlignedRect();
    // The middle column is well away from the rounded ends, where the shadow would fade sideways
    // too.
    const int x = pill.center().x();
    std::vector<int> below;
    for (int y = pill.bottom() + 1; y < shot.height(); ++y)
        below.push_back(qAlpha(shot.pixel(x, y)));
    ASSERT_GE(below.size(), 8u);
    // 0.18 of 255 is 45.9, rounded to 46 as the ceiling for the row next to the pill; the floor in
    // the next check is 25.
    EXPECT_LE(below.front(), int(std::lround(0.18 * 255)));
    EXPECT_GT(below.front(), int(0.1 * 255));
    // The last row is left out of the strict comparison, since it and the one before it may both
    // have reached zero. For ten rows, i runs from 1 to 8.
    for (size_t i = 1; i + 1 < below.size(); ++i)
        EXPECT_LT(below[i], below[i - 1]) << "row " << i;
    EXPECT_LE(below.back(), 1);
    // Both samples are the second row outside the pill, as QRect's top and bottom are rows inside
    // it. With the shadow moved 3 down, the upper one must be the fainter.
    const int above = qAlpha(shot.pixel(x, pill.top() - 2));
    EXPECT_LT(above, qAlpha(shot.pixel(x, pill.bottom() + 2)));
}

TEST(SectionMenus, BothMenusListTheEntriesInOrderWithTheDestructiveOnesMarked)
{
    QStringList ran;
    std::vector<SectionMenuItem> items{
        SectionMenuItem::make(QStringLiteral("Подробнее"), QStringLiteral("info.circle"), false,
                              [&] { ran << QStringLiteral("details"); }),
        SectionMenuItem::make(QStringLiteral("В архив"), QStringLiteral("archivebox"), false, [&] { ran << "archive"; }),
        SectionMenuItem::make(QStringLiteral("Удалить навсегда"), QStringLiteral("trash"), true,
                              [&] { ran << "delete"; }),
    };
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    auto* button = new SectionMenuButton(items, &host);
    // The stretch asks the layout to widen the button across the row of 400, yet the button has to
    // stay 28 by 28.
    row->addWidget(button, 1);
    host.resize(400, 80);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(button->size(), QSize(28, 28));
    // Qt draws a small indicator on a button that has a menu; this rule in the style sheet leaves
    // it out, so that the ellipsis stands alone.
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("image: none")));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Меню"));
    const QList<QAction*> entries = button->menu()->actions();
    ASSERT_EQ(entries.size(), 3);
    QStringList titles;
    // The mark added to a destructive entry's title lets a single comparison check the order, the
    // texts and the flags together.
    for (QAction* a : entries)
        titles << a->text() + (isDestructiveEntry(a) ? QStringLiteral("!") : QString());
    EXPECT_EQ(titles, (QStringList{"Подробнее", "В архив", "Удалить навсегда!"}));
    // Each entry shows its symbol; the destructive one's is in the danger colour.
    const auto inked = symbolInk;
    const KitColors& colors = ViewTheme::current().colors();
    for (QAction* a : entries)
        ASSERT_TRUE(inked(a)) << a->text().toStdString();
    // rgb() leaves the alpha out, so a symbol whose most opaque pixel is not fully opaque can
    // still match the theme's colour.
    EXPECT_EQ(inked(entries[0])->rgb(), colors.text.rgb());
    EXPECT_EQ(inked(entries[2])->rgb(), colors.danger.rgb());
    // Triggering the last entry must run its own action and neither of the others, so the list
    // holds one word.
    entries[2]->trigger();
    EXPECT_EQ(ran, QStringList{"delete"});

    QWidget card, bare;
    sectionContextMenu(&card, items);
    // With no entries no menu is attached, and the widget keeps its context menu policy, so a
    // right click on it is handled as before.
    sectionContextMenu(&bare, {});
    EXPECT_EQ(card.contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_NE(bare.contextMenuPolicy(), Qt::CustomContextMenu);
}

// A button's menu, made once, draws its symbols in a theme switched after it was made:
// the text colour, and the danger colour for a destructive entry.
TEST(SectionMenuButton, ItsMenuSymbolsTakeTheColoursOfASwitchedTheme)
{
    // This has to be a copy: the colours are replaced several times below and are put back from it
    // at the end.
    const KitColors saved = ViewTheme::current().colors();
    ViewTheme::current().setColors(KitColors::fromPalette(Palette::lightDefault()));
    SectionMenuButton button({SectionMenuItem::make(QStringLiteral("Подробнее"), QStringLiteral("info.circle"), false,
                                                    [] {}),
                              SectionMenuItem::make(QStringLiteral("Удалить навсегда"), QStringLiteral("trash"), true,
                                                    [] {})});
    // The same action objects are looked at after each switch, so their symbols have to follow the
    // theme without the menu being asked for again.
    const QList<QAction*> entries = button.menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    // The button was made in the light theme, so dark comes first: each pass then changes the
    // colours from those before it, and the second also checks the way back.
    for (const Palette& palette : {Palette::darkDefault(), Palette::lightDefault()}) {
        ViewTheme::current().setColors(KitColors::fromPalette(palette));
        const KitColors& colors = ViewTheme::current().colors();
        const char* look = palette.isDark() ? "dark" : "light";
        ASSERT_TRUE(symbolInk(entries[0]) && symbolInk(entries[1])) << look;
        EXPECT_EQ(symbolInk(entries[0])->rgb(), colors.text.rgb()) << look;
        EXPECT_EQ(symbolInk(entries[1])->rgb(), colors.danger.rgb()) << look;
    }
    ViewTheme::current().setColors(saved);
}

TEST(SectionMenuButton, ItsEllipsisIsSemibold)
{
    // The menu's "ellipsis" is 14-point semibold: more of its ink than the regular symbol
    // painted in the same place.
    const QColor ink = ViewTheme::current().colors().textSecondary;
    const auto inked = [&](const QImage& image) {
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts when it is nearly opaque and its three channels together differ
                // from the ink by less than 60: differences of 20, 20 and 19 pass, three of 20 do
                // not. Smoothed edges mostly drop out, so the count follows the thickness of the
                // strokes.
                hits += c.alpha() > 200 && std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                                                   std::abs(c.blue() - ink.blue()) <
                                               60;
            }
        return hits;
    };
    SectionMenuButton button({SectionMenuItem::make(QStringLiteral("Подробнее"), QStringLiteral("info.circle"), false,
                                                    [] {})});
    button.resize(28, 28);
    QImage drawn(button.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    button.render(&drawn, {}, {}, QWidget::DrawChildren);
    QImage regular(button.size(), QImage::Format_ARGB32_Premultiplied);
    regular.fill(Qt::transparent);
    {
        QPainter painter(&regular);
        painter.setRenderHint(QPainter::Antialiasing);
        // The regular symbol is centred by hand in the same square of 28: a box of 16 would start
        // 6 from each edge. Only the weight should then set the two images apart.
        const double side = KitIcons::boxFor(14);
        KitIcons::paint(painter, QStringLiteral("ellipsis"), QRectF((28 - side) / 2, (28 - side) / 2, side, side), ink);
    }
    EXPECT_GT(inked(drawn), inked(regular));
}

TEST(SectionMenuButton, ReachedByTabItIsOutlinedInTheAccent)
{
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    auto* field = new QLineEdit(&host);
    row->addWidget(field);
    auto* button = new SectionMenuButton(
        {SectionMenuItem::make(QStringLiteral("Подробнее"), QStringLiteral("info.circle"), false, [] {})}, &host);
    row->addWidget(button);
    host.show();
    host.activateWindow();
    // Keyboard focus needs an active window. Without the wait the Tab below could be sent before
    // any widget is able to hold the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const auto edge = [&] {
        // A new picture is taken at each call, so the same check works before and after the focus
        // moves. On a display of scale 2 the image is twice as large, and the point (1, 14) is
        // looked up at (2, 28).
        const QImage image = button->grab().toImage();
        return image.pixelColor(QPoint(1, button->height() / 2) * image.devicePixelRatio());
    };
    const QColor accent = ViewTheme::current().colors().primary;
    // Checked before the focus moves, so that the accent found at the end can be put down to the
    // focus and not to the button's usual edge.
    EXPECT_NE(edge(), accent);
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(edge(), accent);
}

TEST(SectionHeaderButtons, RefreshArchiveAndProposalsTwoApartAndCtrlRRefreshesInBothStates)
{
    int refreshed = 0, proposals = 0;
    QWidget page;
    // The page is marked before the buttons are made in it. The shortcut is later expected to
    // belong to the page that bears this mark.
    page.setProperty(SectionRefreshButton::pageProperty, true);
    auto* layout = new QHBoxLayout(&page);
    auto* withArchive = new SectionHeaderButtons(SectionKey::events, false, [&] { ++refreshed; }, [] {},
                                                 [&] { ++proposals; }, &page);
    layout->addWidget(withArchive);
    page.resize(300, 60);
    page.show();
    QApplication::setActiveWindow(&page);
    QApplication::processEvents();
    ASSERT_TRUE(withArchive->archiveButton());
    // right() is the last column inside the button, hence the extra 1: a button ending at column
    // 27 and the next one starting at 30 have 2 empty columns between them.
    EXPECT_EQ(withArchive->archiveButton()->x() - withArchive->refreshButton()->geometry().right() - 1, 2);
    EXPECT_EQ(withArchive->proposalsButton()->toolTip(), QStringLiteral("Предложения"));
    withArchive->proposalsButton()->click();
    EXPECT_EQ(proposals, 1);
    // Qt judges whether a shortcut applies by its parent widget. Belonging to the page, it stays
    // available while the refresh icon is hidden during a load.
    EXPECT_EQ(withArchive->refreshButton()->shortcut()->parent(), &page);
    page.setFocus();
    for (bool loading : {false, true}) {
        withArchive->refreshButton()->setLoading(loading);
        EXPECT_EQ(withArchive->refreshButton()->spinner()->isVisible(), loading);
        EXPECT_EQ(withArchive->refreshButton()->iconButton()->isVisible(), !loading);
        // The signal is sent directly, so the test does not depend on the window system passing on
        // a key. Each of the two states must call the refresh, which gives the 2 checked below.
        Q_EMIT withArchive->refreshButton()->shortcut()->activated();
    }
    EXPECT_EQ(refreshed, 2);
    // Announcements are given an empty archive action, and their header must then have no archive
    // button: archiveButton() returns null, as callers have to expect.
    SectionHeaderButtons announcements(SectionKey::announcements, false, [] {}, {}, [] {});
    EXPECT_FALSE(announcements.archiveButton());
}

TEST(SectionStates, TheEmptyStatesSymbolIsFiftyTwoPointsAsTheKitSizesSymbols)
{
    SectionEmptyView view(QStringLiteral("circle"), QStringLiteral("Пока пусто"), std::nullopt);
    view.resize(400, 400);
    view.show();
    QApplication::processEvents();
    // The symbol's own square, drawn alone on white.
    const QWidget* symbol = nullptr;
    // The symbol is recognised by its square of 60 by 60, so a change of that size makes the test
    // stop at the check below.
    for (const QWidget* child : view.findChildren<QWidget*>())
        if (child->size() == QSize(60, 60))
            symbol = child;
    ASSERT_TRUE(symbol);
    QImage image(symbol->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // render() is not a const method, while the pointer kept by the loop is const; drawing does
    // not alter what the test looks at.
    const_cast<QWidget*>(symbol)->render(&image, {}, {}, QWidget::DrawChildren);
    // The bounds start crossed over. If nothing is drawn they stay so, and the check that top is
    // not past bottom fails instead of a meaningless height being compared.
    int top = INT_MAX, bottom = INT_MIN;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != QColor(Qt::white).rgba() && qAlpha(image.pixel(x, y)) > 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_LE(top, bottom);
    // The ring fills 20 of its box's 24 units; antialiasing adds a pixel at each edge.
    const double ring = KitIcons::boxFor(52) * 20 / 24;
    EXPECT_NEAR(bottom - top + 1, ring, 2.5);
}

// The empty state's symbol and the menu's ellipsis are set in points like the texts beside
// them: at a larger text scale their ink grows by the scale, their squares keep their place.
TEST(SectionStates, TheEmptyStatesSymbolAndTheMenusEllipsisFollowTheTextScale)
{
    // The height and width of what is drawn over white.
    const auto inkSize = [](QWidget& widget) {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        widget.render(&image, {}, {}, QWidget::DrawChildren);
        int top = INT_MAX, bottom = INT_MIN, left = INT_MAX, right = INT_MIN;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != QColor(Qt::white).rgba()) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // Bounds still crossed mean that nothing was drawn. The empty QSize is invalid, and
        // isValid() below catches that before the sizes are compared.
        return top > bottom ? QSize() : QSize(right - left + 1, bottom - top + 1);
    };
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.0);
    SectionEmptyView view(QStringLiteral("circle"), QStringLiteral("Пока пусто"), std::nullopt);
    view.resize(400, 400);
    view.show();
    SectionMenuButton button({SectionMenuItem::make(QStringLiteral("Подробнее"), QStringLiteral("info.circle"), false,
                                                    [] {})});
    auto* symbol = view.findChild<QWidget*>(QStringLiteral("stateSymbol"));
    ASSERT_TRUE(symbol);
    QApplication::processEvents();
    // Taken at a scale of exactly 1, whatever the theme had before, so that the growth can be
    // compared with a plain factor of 1.5.
    const QSize ring = inkSize(*symbol), dots = inkSize(button);
    EXPECT_EQ(symbol->size(), QSize(60, 60));
    theme.setTextScale(1.5);
    // The empty view lays itself out again through events, so its new square is not read until
    // they have been handled.
    QApplication::processEvents();
    const QSize grownRing = inkSize(*symbol), grownDots = inkSize(button);
    const QSize grownSquare = symbol->size(), buttonSquare = button.size();
    // The scale is put back before the checks that follow, as a failing ASSERT leaves the test at
    // once and would otherwise pass the larger scale on to later tests.
    theme.setTextScale(before);
    ASSERT_TRUE(ring.isValid() && dots.isValid());
    // The square grows by the scale, 60 * 1.5 = 90, while the menu button's stays at 28 and only
    // the dots inside it grow.
    EXPECT_EQ(grownSquare, QSize(90, 90));
    EXPECT_NEAR(grownRing.height(), ring.height() * 1.5, 3);
    // The ellipsis is compared by its width: its height is a few pixels, where a tolerance of 3
    // would hide the growth.
    EXPECT_NEAR(grownDots.width(), dots.width() * 1.5, 3);
    EXPECT_EQ(buttonSquare, QSize(28, 28));
}

TEST(SectionStates, TheLoadingSpinnerIsOfTheRegularSizeCentred)
{
    SectionLoadingView view;
    view.resize(400, 300);
    // The qualified name calls QWidget's own show(), even if the class has a show of its own.
    view.QWidget::show();
    QApplication::processEvents();
    ASSERT_TRUE(view.spinner()->isVisible());
    EXPECT_EQ(view.spinner()->size(), QSize(32, 32));
    // In a view 400 wide the centre is column 199 in whole pixels; the tolerance of 1 covers the
    // rounding of an even width.
    EXPECT_NEAR(view.spinner()->geometry().center().x(), view.rect().center().x(), 1);
    EXPECT_NEAR(view.spinner()->geometry().center().y(), view.rect().center().y(), 1);
}

// A screen reader meets the empty state as one element, the title then the hint: neither the
// symbol nor the two texts are elements of their own.
TEST(SectionStates, TheEmptyStateIsReadAsOneElement)
{
    SectionEmptyView view(QStringLiteral("clock"), QStringLiteral("Пока пусто"), QStringLiteral("Создайте первое"));
    view.resize(300, 300);
    view.show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::StaticText);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Пока пусто. Создайте первое"));
    // The view does have child widgets for the symbol and the texts, yet its interface must offer
    // none of them, or a reader would say the same words twice.
    EXPECT_EQ(element->childCount(), 0);
}

TEST(SectionStates, EmptyAndErrorShowOnlyWhatTheyAreGivenAndTheFirstLoadRunsOnce)
{
    SectionEmptyView bare(QStringLiteral("clock"), QStringLiteral("Пока пусто"), std::nullopt);
    // Without a hint there is no label at all, rather than an empty one, so hintLabel() has to be
    // checked before use. The error view treats an empty retry action the same way.
    EXPECT_FALSE(bare.hintLabel());
    SectionEmptyView hinted(QStringLiteral("clock"), QStringLiteral("Пока пусто"), QStringLiteral("Создайте первое"));
    ASSERT_TRUE(hinted.hintLabel());
    EXPECT_EQ(hinted.accessibleName(), QStringLiteral("Пока пусто. Создайте первое"));
    SectionErrorView noRetry(QStringLiteral("Ошибка сети. Проверьте подключение."), {});
    EXPECT_FALSE(noRetry.retryButton());
    int retried = 0;
    SectionErrorView withRetry(QStringLiteral("Ошибка"), [&] { ++retried; });
    ASSERT_TRUE(withRetry.retryButton());
    // A standard push button, not the accent-filled one of a screen's main action.
    auto* retryButton = qobject_cast<TextButton*>(withRetry.retryButton());
    ASSERT_TRUE(retryButton);
    EXPECT_EQ(retryButton->look(), TextButtonLook::secondary);
    withRetry.retryButton()->click();
    EXPECT_EQ(retried, 1);

    // Hidden while its load waits, the page keeps the load and shows start nothing more.
    int started = 0, finished = 0;
    // The gate holds the load open for as long as the test wants. Both lambdas take the shared
    // pointer by value, so the gate lives on while the load waits for it.
    auto gate = std::make_shared<SharedTask>();
    QWidget page;
    onFirstAppear(&page, [&, gate] {
        ++started;
        startDetached([&, gate]() -> QCoro::Task<void> {
            co_await SharedTask(*gate);
            ++finished;
        });
    });
    // Registering the load must not start it; the first show does.
    EXPECT_EQ(started, 0);
    page.show();
    page.hide();
    page.show();
    EXPECT_EQ(started, 1);
    // Opening the gate has to resume the waiting load at once: finished is checked on the next
    // line, with no events processed in between.
    gate->finish();
    EXPECT_EQ(finished, 1);
}

TEST(SectionConfirm, CancelCallsNothingAndConfirmingHandsBackTheValueShown)
{
    const SectionConfirm archive{SectionConfirm::Kind::archive, QStringLiteral("e1")};
    const SectionConfirm remove{SectionConfirm::Kind::deleteForever, QStringLiteral("e1")};
    // The kind is part of the identity, so archiving and deleting the same "e1" are two different
    // questions and compare as unequal.
    EXPECT_EQ(archive.id(), QStringLiteral("archive:e1"));
    EXPECT_EQ(remove.id(), QStringLiteral("delete:e1"));
    EXPECT_NE(archive, remove);
    EXPECT_EQ(archive, (SectionConfirm{SectionConfirm::Kind::archive, QStringLiteral("e1")}));
    EXPECT_EQ(sectionConfirmTitle(std::nullopt), QString());
    EXPECT_EQ(sectionConfirmTitle(archive), QStringLiteral("Удалить и сохранить историю?"));
    EXPECT_EQ(sectionConfirmTitle(remove), QStringLiteral("Удалить безвозвратно?"));

    struct Case {
        SectionConfirm value;
        QString press;
        int performed;
        // This is the role of the confirming button, not of the one pressed. In the first case
        // "Отмена" is pressed, while the other button is still expected to have the accepting
        // role.
        QMessageBox::ButtonRole role;
    };
    const Case cases[] = {
        {archive, QStringLiteral("Отмена"), 0, QMessageBox::AcceptRole},
        {archive, QStringLiteral("В архив"), 1, QMessageBox::AcceptRole},
        {remove, QStringLiteral("Удалить"), 1, QMessageBox::DestructiveRole},
    };
    for (const Case& c : cases) {
        QWidget over;
        std::vector<SectionConfirm> performed;
        int closed = 0;
        // The call returns with the question still open, so its buttons can be looked up and
        // clicked from here.
        QMessageBox* box = sectionConfirm(&over, c.value, QStringLiteral("Архив сохранит историю."),
                                          QStringLiteral("Это нельзя отменить."),
                                          [&](const SectionConfirm& v) { performed.push_back(v); }, [&] { ++closed; });
        QAbstractButton* second = nullptr;
        QAbstractButton* pressed = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == c.press)
                pressed = b;
            // The confirming button is known by not having the reject role, so it is found in the
            // cancel case too, where another button is pressed.
            if (box->buttonRole(b) != QMessageBox::RejectRole)
                second = b;
        }
        ASSERT_TRUE(pressed && second);
        EXPECT_EQ(box->buttonRole(second), c.role);
        pressed->click();
        QApplication::processEvents();
        EXPECT_EQ(int(performed.size()), c.performed) << c.press.toStdString();
        if (c.performed) {
            // The front is read only when an action was expected; after a cancel the vector is
            // empty and has no first element.
            EXPECT_EQ(performed.front(), c.value);
        }
        // Closing is reported once in each case, after a cancel as well as after a confirmation.
        EXPECT_EQ(closed, 1);
    }
}

// The type is "direct" on purpose for the checks below: the opened route has to say "group", which
// shows that it is not copied from the chat.
ChatSummary chat(const QString& id, std::optional<QString> key, const QString& title)
{
    ChatSummary c;
    c.id = id;
    c.systemKey = std::move(key);
    c.title = title;
    c.type = QStringLiteral("direct");
    return c;
}

TEST(FamilySections, AProposalsButtonOpensTheFirstChatOfItsSectionAndNothingWithoutOne)
{
    MainState state;
    std::optional<std::vector<ChatSummary>> chats = std::vector<ChatSummary>{
        chat(u"g"_qs, std::nullopt, u"Семья"_qs), chat(u"v1"_qs, u"voting"_qs, u"Вопросы"_qs),
        chat(u"v2"_qs, u"voting"_qs, u"Другие вопросы"_qs)};
    // The lookup reads the list by reference, so what the test adds or removes later is seen by
    // the next call. It hands out a copy and keeps the list itself for the calls to come.
    FamilySections::setChats([&]() -> QCoro::Task<std::optional<std::vector<ChatSummary>>> {
        std::optional<std::vector<ChatSummary>> copy = chats;
        co_return copy;
    });
    int closed = 0;
    const auto open = [&](SectionKey key, std::function<void()> close, std::function<bool()> wanted = {}) {
        runTask(FamilySections::openSectionProposals(key, std::nullopt, &state, std::move(close), std::move(wanted)));
    };
    // The list has no chat with the key "events" yet, so nothing opens and the close action is not
    // called either: the page that asked stays as it was.
    open(SectionKey::events, [&] { ++closed; });
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(state.openChat());

    open(SectionKey::voting, {});
    ASSERT_TRUE(state.openChat());
    // A copy of the route is taken, as the state goes on to hold another chat further down.
    const ChatRoute route = *state.openChat();
    EXPECT_EQ(route.chatId, u"v1"_qs);
    // The title comes from the section and not from the chat, which is called "Вопросы".
    EXPECT_EQ(route.title, u"Предложить вопрос"_qs);
    EXPECT_EQ(route.systemKey, std::optional<QString>(u"voting"_qs));
    EXPECT_EQ(route.type, u"group"_qs);
    EXPECT_FALSE(route.peerId);

    chats->push_back(chat(u"e"_qs, u"events"_qs, u"Мероприятия"_qs));
    // The asking page went while the chats were looked up: nothing opens.
    open(SectionKey::events, [&] { ++closed; }, [] { return false; });
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(state.openChat()->chatId, u"v1"_qs);
    open(SectionKey::events, [&] { ++closed; });
    // The close action runs only now that a chat has really opened, so the count goes from 0 to 1.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(state.openChat()->title, u"Предложить мероприятие"_qs);

    // Nothing to look in (the device's copy is another account's): nothing opens, the pane stays.
    chats.reset();
    open(SectionKey::voting, [&] { ++closed; });
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(state.openChat()->chatId, u"e"_qs);
    // The lookup is held by the class and refers to this test's local list, so it has to be
    // cleared before the list goes out of scope.
    FamilySections::setChats({});
}

// Opened from a family's section, the proposals chat carries that family, so that a poll or an
// event made from a proposal in it is the family's; of two families' chats, its own opens.
TEST(FamilySections, AProposalsChatOpenedFromAFamilysSectionIsThatFamilys)
{
    MainState state;
    ChatSummary other = chat(u"v-other"_qs, u"voting"_qs, u"Вопросы"_qs);
    other.familyId = u"fam-other"_qs;
    ChatSummary own = chat(u"v-own"_qs, u"voting"_qs, u"Вопросы"_qs);
    own.familyId = u"fam-own"_qs;
    const ChatSummary unsaid = chat(u"v-unsaid"_qs, u"voting"_qs, u"Вопросы"_qs);
    // The other family's chat comes first, so simply taking the first voting chat would open the
    // wrong one for "fam-own".
    std::vector<ChatSummary> chats{other, own};
    FamilySections::setChats([&]() -> QCoro::Task<std::optional<std::vector<ChatSummary>>> {
        std::optional<std::vector<ChatSummary>> copy = chats;
        co_return copy;
    });
    const auto open = [&](std::optional<QString> familyId) {
        runTask(FamilySections::openSectionProposals(SectionKey::voting, std::move(familyId), &state, {}));
        // The route is read without a check, so each case has to open a chat; none of them may end
        // with nothing open.
        return *state.openChat();
    };
    // Asked for a family, its own chat wins over an earlier one, and a chat that names no family
    // will do and takes on the one asked for. Asked without a family, the first chat opens with
    // its own, "fam-other"; when neither side names one, the route has none.
    const struct {
        const char* name;
        std::vector<ChatSummary> chats;
        std::optional<QString> asked;
        QString chatId;
        std::optional<QString> familyId;
    } cases[] = {
        {"the family's own chat", {other, own}, u"fam-own"_qs, u"v-own"_qs, u"fam-own"_qs},
        {"a chat that says no family", {unsaid}, u"fam-own"_qs, u"v-unsaid"_qs, u"fam-own"_qs},
        {"asked without a family", {other, own}, std::nullopt, u"v-other"_qs, u"fam-other"_qs},
        {"neither says", {unsaid}, std::nullopt, u"v-unsaid"_qs, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the contents of the list the lookup refers to. The state is kept from case to
        // case, but no two neighbouring cases expect the same chat, so a route left over from the
        // case before would be noticed.
        chats = c.chats;
        const ChatRoute route = open(c.asked);
        EXPECT_EQ(route.chatId, c.chatId);
        EXPECT_EQ(route.familyId, c.familyId);
        EXPECT_EQ(route.systemKey, std::optional<QString>(u"voting"_qs));
    }
    FamilySections::setChats({});
}

} // namespace
} // namespace qelt::test
