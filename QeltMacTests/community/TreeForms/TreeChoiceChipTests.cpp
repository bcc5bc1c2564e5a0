/*
 * Checks a choice chip: what a click does, how wide and high it asks to be, how a long title is
 * fitted, and how it is drawn. Expected sizes are computed from the same theme fonts the chip is
 * meant to use, so they hold for whatever font the platform supplies. The drawing tests show the
 * chip and let events run before they grab its image. The chip reports clicks through a callback,
 * and its selection changes only when the test calls setSelected.
 */
#include "TreeForms/TreeChoiceChip.h"

#include "Harness/AccessibleTree.h"
#include "ViewKit/ViewTheme.h"
#include "../../foundation/ViewKit/SymbolWeight.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>

#include <cmath>

#include <gtest/gtest.h>

namespace qelt {

TEST(TreeChoiceChip, AClickRunsTheActionAndLeavesTheSelectionToItsOwner)
{
    int clicks = 0;
    TreeChoiceChip chip(QStringLiteral("2 колена"), false, true, [&] { ++clicks; });
    // The chip has no layout here, so it is given its own hint as size before it is clicked.
    chip.resize(chip.sizeHint());
    chip.show();
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(chip.isSelected()); // the owner selects
    chip.setSelected(true);
    QTest::mouseClick(&chip, Qt::LeftButton); // the selected chip runs its action again
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(chip.isSelected());
    EXPECT_GE(chip.sizeHint().height(), TreeChoiceChip::kMinHeight);
    EXPECT_EQ(chip.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // Qt keeps and deletes this interface itself; the test must not delete it.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&chip);
    ASSERT_TRUE(element);
    // A button, the chosen one selected: not a check box.
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_TRUE(element->state().selected);
    EXPECT_FALSE(element->state().checkable);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("2 колена"));
    test::expectReadable(&chip);
}

TEST(TreeChoiceChip, AHuggingChipIsItsTitlePlusPaddingAndTheMarkWhenSelected)
{
    const QString title = QStringLiteral("Мужской");
    const auto advance = [&](QFont::Weight weight) {
        return QFontMetricsF(ViewTheme::current().styleFont(KitTextStyle::body, weight)).horizontalAdvance(title);
    };
    // The width is the title's advance plus 24 of padding. A selected chip measures its title in
    // DemiBold and adds the mark's side and a gap of 4.
    struct Case {
        bool selected;
        double width;
    };
    for (const Case& c : {Case{false, advance(QFont::Normal) + 24},
                          Case{true, advance(QFont::DemiBold) + 24 + TreeChoiceChip::markSide() + 4}}) {
        TreeChoiceChip chip(title, c.selected, false, {});
        // The hint rounds up, so a fraction of a pixel cannot cut the title: 60.2 + 24 = 84.2 asks
        // for 85.
        EXPECT_EQ(chip.sizeHint().width(), int(std::ceil(c.width))) << c.selected;
        // With false as third argument the chip keeps to its title's width; the chip of the first
        // test passes true and expands.
        EXPECT_EQ(chip.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    }
    // Selecting it afterwards asks for the wider size as well.
    TreeChoiceChip chip(title, false, false, {});
    const int before = chip.sizeHint().width();
    chip.setSelected(true);
    EXPECT_GT(chip.sizeHint().width(), before);
}

// No padding above or below the title: the chip is 32 high until the title's own line is taller.
TEST(TreeChoiceChip, TheChipIsThirtyTwoHighOrItsTitlesLineAtAnyTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The guard puts the scale back however the test is left.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    for (const double scale : {1.0, 1.3, 1.5}) {
        theme.setTextScale(scale);
        for (const bool selected : {false, true}) {
            TreeChoiceChip chip(QStringLiteral("Мужской"), selected, false, {});
            const QFont font = theme.styleFont(KitTextStyle::body, selected ? QFont::DemiBold : QFont::Normal);
            const int line = int(std::ceil(QFontMetricsF(font).height()));
            // A line of 20 still gives a chip of 32, a line of 37 gives one of 37.
            EXPECT_EQ(chip.sizeHint().height(), std::max(TreeChoiceChip::kMinHeight, line)) << scale << selected;
        }
    }
}

TEST(TreeChoiceChip, AFillingChipSpansTheRowAndALongTitleShrinksBeforeItIsCut)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* chip = new TreeChoiceChip(QStringLiteral("2 колена"), false, true, {}, &row);
    layout->addWidget(chip);
    row.resize(300, 40);
    row.show();
    // Lays the row out at once, so the width can be read without waiting for the event loop.
    layout->activate();
    EXPECT_EQ(chip->width(), 300);

    const QString longer = QStringLiteral("Очень длинное название варианта выбора");
    TreeChoiceChip cut(longer, false, false, {});
    const QFont base = ViewTheme::current().styleFont(KitTextStyle::body, QFont::Normal);
    const double full = QFontMetricsF(base).horizontalAdvance(longer);
    bool elided = true;
    // The 24 is the padding, so the title gets 90 % of its full width: a title of 200 gives 180 +
    // 24 = 204.
    cut.resize(int(full * 0.9) + 24, 32); // fits at 90 %
    QFont font = cut.titleFont(&elided);
    EXPECT_FALSE(elided);
    EXPECT_LT(font.pointSizeF(), base.pointSizeF());
    // The font may shrink to 75 % of its size and no further; 0.01 allows for rounding.
    EXPECT_GE(font.pointSizeF(), base.pointSizeF() * 0.75 - 0.01);
    cut.resize(int(full * 0.5) + 24, 32); // too long even at 75 %: cut
    font = cut.titleFont(&elided);
    EXPECT_TRUE(elided);
    // Once the title is cut, the font stays at the lower limit instead of shrinking on.
    EXPECT_NEAR(font.pointSizeF(), base.pointSizeF() * 0.75, 0.01);
}

// A plain button: held down, the chip looks as it does at rest, chosen or not.
TEST(TreeChoiceChip, APressedChipLooksAsItDoesAtRest)
{
    for (const bool selected : {false, true}) {
        TreeChoiceChip chip(QStringLiteral("Мужской"), selected, false, {});
        chip.resize(chip.sizeHint());
        chip.show();
        QApplication::processEvents();
        const QImage rest = chip.grab().toImage();
        // setDown marks the chip as pressed without sending a click, so the two images differ only
        // if the pressed state is drawn.
        chip.setDown(true);
        EXPECT_EQ(chip.grab().toImage(), rest) << selected;
    }
}

// A selected chip's "checkmark" is the kit's bold symbol, before its title.
TEST(TreeChoiceChip, TheSelectedMarkIsTheBoldCheckmark)
{
    TreeChoiceChip chip(QStringLiteral("Мужской"), true, false, {});
    chip.resize(chip.sizeHint());
    chip.show();
    QApplication::processEvents();
    const QImage shown = chip.grab().toImage();
    const double side = TreeChoiceChip::markSide();
    // The mark starts after the left padding, so its centre is half its side further on, at
    // mid-height.
    const QPointF centre(TreeChoiceChip::kPadding + side / 2, chip.height() / 2.0);
    // The ground colour is read from the chip itself, 4 from its left edge and so short of the
    // mark.
    const QColor ground = shown.pixelColor(4, chip.height() / 2);
    const test::ClosestWeight mark =
        test::closestWeight(shown, centre, QStringLiteral("checkmark"), 11, ground, ViewTheme::current().colors().text);
    EXPECT_EQ(mark.weight, KitIcons::Weight::bold);
    // The nearest weight could still be a poor match, so the difference itself must be small too.
    EXPECT_LT(mark.meanDiff, 3.0);
}

} // namespace qelt
