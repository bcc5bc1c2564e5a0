// Sharing a person's contact from the chat-info panel, alone.

#include "ChatInfo/ChatInfoShareCard.h"

#include "ChatInfo/ChatPickerSheet.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSearchModel.h"
#include "MediaPanelFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

TEST_F(MediaPanelTest, ThePersonsContactGoesThroughThePickerAndACancelSendsNothing)
{
    auto store = storeOf(ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs));
    ChatPanels panels;
    ChatInfoShareCard card(store.get(), &panels);
    card.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(card.isHidden());
    QTest::mouseClick(card.row(), Qt::LeftButton);
    auto* picker = qobject_cast<ChatPickerSheet*>(card.sharingSheet());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->windowTitle(), ChatInfoShareCard::sheetTitle);
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(card.sharingSheet());
    EXPECT_FALSE(panels.toast());

    // A chosen chat is sent the contact; the store's answer is the toast (no server here).
    card.openSharing();
    ChatSummary target;
    target.id = u"c9"_qs;
    target.title = u"Дача"_qs;
    card.finishSharing(target);
    EXPECT_FALSE(card.sharingSheet());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panels.toast().has_value(); }, 5000));

    // A group has no contact to share.
    auto group = storeOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    ChatInfoShareCard none(group.get(), &panels);
    EXPECT_TRUE(none.isHidden());
    none.openSharing();
    EXPECT_FALSE(none.sharingSheet());
}

} // namespace qelt
