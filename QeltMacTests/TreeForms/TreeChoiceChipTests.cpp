/*
 * Clicks a chip that is built unselected and checks that a click runs its action while the
 * selected state changes through setSelected, then checks its size and what accessibility reports
 * for it.
 */
#include "TreeForms/TreeChoiceChip.h"

#include "Harness/AccessibleTree.h"

#include <QtGui/QAccessible>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace qelt {

TEST(TreeChoiceChip, AClickRunsTheActionAndLeavesTheSelectionToItsOwner)
{
    int clicks = 0;
    TreeChoiceChip chip(QStringLiteral("2 колена"), false, true, [&] { ++clicks; });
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
    // Qt's accessibility cache owns this interface, so the test does not delete it; the checked
    // state it reports must follow the setSelected(true) above.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&chip);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().checked);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("2 колена"));
    test::expectReadable(&chip);
}

} // namespace qelt
