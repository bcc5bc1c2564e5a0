/*
 * Checks the bar at the foot of a dialog, with its submit and cancel buttons. Each test builds a
 * Sheet, a dialog with a text field above the bar, and counts the bar's two callbacks. Keys are
 * sent to the field and clicks to the buttons, so both ways into the same callbacks are covered.
 */
#include "TreeForms/TreeSheetFooter.h"

#include "Harness/AccessibleTree.h"
#include "ViewKit/FormControls.h"

#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace qelt {

namespace {

// The callbacks hold the address of this struct to count in it. Its QDialog member cannot be
// copied, so the struct stays where it was built. The widgets in the dialog are its children and
// go with it.
struct Sheet {
    explicit Sheet(bool loading, int width = 560)
    {
        dialog.resize(width, 300);
        auto* column = new QVBoxLayout(&dialog);
        field = new QLineEdit(&dialog);
        column->addWidget(field);
        column->addStretch(1);
        footer = new TreeSheetFooter(QStringLiteral("Добавить"), loading, [this] { ++cancels; },
                                     [this] { ++submits; }, &dialog);
        column->addWidget(footer);
        dialog.show();
        dialog.activateWindow();
        // Focus and keys need an active window. EXPECT is used because ASSERT returns from the
        // function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        field->setFocus();
    }
    QDialog dialog;
    QLineEdit* field = nullptr;
    TreeSheetFooter* footer = nullptr;
    int cancels = 0;
    int submits = 0;
};

} // namespace

TEST(TreeSheetFooter, ReturnAndTheButtonSubmitEscapeAndCancelCancel)
{
    Sheet sheet(false);
    QTest::keyClick(sheet.field, Qt::Key_Return);
    EXPECT_EQ(sheet.submits, 1);
    QTest::mouseClick(sheet.footer->submitButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.submits, 2);
    QTest::keyClick(sheet.field, Qt::Key_Escape);
    EXPECT_EQ(sheet.cancels, 1);
    QTest::mouseClick(sheet.footer->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.cancels, 2);
    EXPECT_EQ(sheet.submits, 2);
    EXPECT_TRUE(sheet.dialog.isVisible()); // the sheet's owner closes it, not the bar
    test::expectReadable(sheet.footer);
}

TEST(TreeSheetFooter, WhileLoadingOnlyCancellingWorks)
{
    Sheet sheet(true);
    QTest::keyClick(sheet.field, Qt::Key_Return);
    QTest::mouseClick(sheet.footer->submitButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.submits, 0);
    QTest::keyClick(sheet.field, Qt::Key_Escape);
    QTest::mouseClick(sheet.footer->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.cancels, 2);
    // Return pressed during loading is not kept for later: after loading ends, one new press makes
    // the count exactly 1.
    sheet.footer->setLoading(false);
    QTest::keyClick(sheet.field, Qt::Key_Return);
    EXPECT_EQ(sheet.submits, 1);
}

TEST(TreeSheetFooter, TheSubmitButtonIs220WideAtTheTrailingEdgeOfAnySheet)
{
    for (const int width : {400, 900}) {
        Sheet sheet(false, width);
        // The title is far longer than the button, which must keep its width even so.
        sheet.footer->setSubmitTitle(QStringLiteral("Отправить изменение, очень длинная подпись кнопки"));
        QTest::qWait(1);
        sheet.dialog.layout()->activate();
        const QRect submit = sheet.footer->submitButton()->geometry();
        EXPECT_EQ(submit.width(), TreeSheetFooter::submitWidth) << width;
        // QRect::right() is the last pixel inside, hence the further 1: in a bar 400 wide the
        // button covers 160 to 379, and 400 - 379 - 1 = 20.
        EXPECT_EQ(sheet.footer->width() - submit.right() - 1, 20) << width;
        // "Отмена" sits right before it, both at the trailing edge.
        EXPECT_EQ(submit.left() - sheet.footer->cancelButton()->geometry().right() - 1, 10) << width;
    }
}

} // namespace qelt
