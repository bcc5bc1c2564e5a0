// Leaving a group from the chat-info panel, alone.

#include "ChatInfo/ChatInfoLeaveCard.h"

#include "ChatInfo/InfoParts.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSearchModel.h"
#include "MediaPanelFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

TEST_F(MediaPanelTest, LeavingAsksFirstAndTheCancelLeavesNothing)
{
    auto store = storeOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    ChatPanels panels;
    ChatInfoLeaveCard card(store.get(), &panels);
    card.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(card.isHidden());
    EXPECT_EQ(card.label()->titleLabel()->text(), ChatInfoLeaveCard::leaveTitle);
    QTest::mouseClick(card.row(), Qt::LeftButton);
    QPointer<QMessageBox> alert = card.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), ChatInfoLeaveCard::alertTitle);
    EXPECT_EQ(alert->informativeText(), ChatInfoLeaveCard::alertText);
    QAbstractButton* cancel = nullptr;
    QAbstractButton* leave = nullptr;
    for (QAbstractButton* b : alert->buttons()) {
        if (b->text() == InfoParts::cancelTitle)
            cancel = b;
        if (b->text() == ChatInfoLeaveCard::leaveButtonTitle)
            leave = b;
    }
    ASSERT_TRUE(cancel && leave);
    EXPECT_EQ(alert->buttonRole(leave), QMessageBox::DestructiveRole);
    // Return answers the cancel.
    EXPECT_EQ(alert->defaultButton(), cancel);
    cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alert; }, 5000));
    EXPECT_FALSE(card.leaving());
    EXPECT_FALSE(panels.toast());

    // A person's chat is not left.
    auto direct = storeOf(ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs));
    ChatInfoLeaveCard none(direct.get(), &panels);
    EXPECT_TRUE(none.isHidden());
    none.confirmLeave();
    EXPECT_FALSE(none.alert());
}

} // namespace qelt
