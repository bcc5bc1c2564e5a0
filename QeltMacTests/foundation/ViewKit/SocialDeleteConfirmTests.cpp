/*
 * Takes the delete question through its three ways out: the destructive button, the reject button
 * and Escape. Each pass shows a fresh dialog over its own pane, checks the texts, the buttons and
 * the default, closes it one way, then waits for the box to be destroyed and compares how often
 * the deletion callback ran.
 */
#include "ViewKit/SocialDeleteConfirm.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {
namespace {

// Looks a button up by role, so the test depends on neither its caption nor its place in the box;
// null when no button has the role.
QAbstractButton* buttonOf(QMessageBox& box, QMessageBox::ButtonRole role)
{
    for (QAbstractButton* button : box.buttons())
        if (box.buttonRole(button) == role)
            return button;
    return nullptr;
}

// Whichever way the question closes, the box goes; only the destructive button deletes.
TEST(SocialDeleteConfirm, OnlyTheDestructiveButtonRunsTheDeletionOnceAndEveryWayOutClosesTheBox)
{
    enum class Way { destroy, cancel, escape };
    const struct {
        Way way;
        int runs;
    } cases[] = {{Way::destroy, 1}, {Way::cancel, 0}, {Way::escape, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.way));
        QWidget pane;
        pane.show();
        int runs = 0;
        // A QPointer turns null once the dialog is destroyed. The wait at the end of the pass
        // relies on that; a raw pointer would keep its old value.
        QPointer<QMessageBox> box = socialDeleteConfirmDialog(
            {QUuid::createUuid(), QStringLiteral("Удалить запись?"), QStringLiteral("Её больше никто не увидит."),
             QStringLiteral("Удалить"), [&runs] { ++runs; }},
            &pane);
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), QStringLiteral("Удалить запись?"));
        EXPECT_EQ(box->informativeText(), QStringLiteral("Её больше никто не увидит."));
        // «Отмена» first, then the pane's own caption.
        ASSERT_EQ(box->buttons().size(), 2);
        EXPECT_EQ(buttonOf(*box, QMessageBox::RejectRole)->text(), QStringLiteral("Отмена"));
        EXPECT_EQ(buttonOf(*box, QMessageBox::DestructiveRole)->text(), QStringLiteral("Удалить"));
        EXPECT_EQ(box->defaultButton(), buttonOf(*box, QMessageBox::RejectRole));
        switch (c.way) {
        case Way::destroy: buttonOf(*box, QMessageBox::DestructiveRole)->click(); break;
        case Way::cancel: buttonOf(*box, QMessageBox::RejectRole)->click(); break;
        case Way::escape: QTest::keyClick(box, Qt::Key_Escape); break;
        }
        // Waiting runs the event loop, so a deferred deletion gets its turn, for at most two
        // seconds. The count is read afterwards and so includes a callback that ran during the
        // wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, 2000));
        EXPECT_EQ(runs, c.runs);
    }
}

} // namespace
} // namespace qelt
