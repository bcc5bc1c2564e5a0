// A family chat's screens in the chat-info panel, alone.

#include "ChatInfo/ChatInfoFamilyCard.h"

#include "MediaPanelFixture.h"
#include "PaneNavigation/PaneSheet.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

TEST_F(MediaPanelTest, TheFamilyRowsOpenTheirScreenAsASheetAndAnotherRowReplacesIt)
{
    auto store = storeOf(
        ChatRoute::make(u"f1"_qs, u"Ивановы"_qs, std::nullopt, u"family"_qs, std::nullopt, std::nullopt, u"fam1"_qs));
    ChatInfoFamilyCard card(store.get());
    // Without the application's pages the rows are not offered.
    EXPECT_TRUE(card.isHidden());
    QStringList familyAsked;
    card.setPage([&](ChatInfoFamilyCard::Screen screen, const QString& familyId, const QString& name,
                     PaneNavigator&) {
        familyAsked << QStringLiteral("%1 %2 %3").arg(int(screen)).arg(familyId, name);
        return new QLabel(name);
    });
    EXPECT_FALSE(card.isHidden());
    card.resize(350, 200);
    card.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(card.rows().size(), 3);
    QStringList titles;
    for (HoverRow* row : card.rows())
        titles << row->accessibleName();
    EXPECT_EQ(titles, (QStringList{ChatInfoFamilyCard::settingsTitle, ChatInfoFamilyCard::treeTitle,
                                   ChatInfoFamilyCard::subgroupsTitle}));

    QTest::mouseClick(card.rows()[1], Qt::LeftButton);
    QPointer<QDialog> tree = card.sheet();
    ASSERT_TRUE(tree);
    EXPECT_TRUE(qobject_cast<PaneSheet*>(tree.data()));
    EXPECT_EQ(familyAsked, QStringList{u"1 fam1 Ивановы"_qs});
    // Another row replaces the screen shown.
    card.openScreen(ChatInfoFamilyCard::Screen::subgroups);
    ASSERT_TRUE(card.sheet());
    EXPECT_NE(card.sheet(), tree.data());
    EXPECT_TRUE(!tree || tree->isHidden());
    // The sheet's own close clears it.
    card.sheet()->reject();
    EXPECT_FALSE(card.sheet());
}

} // namespace qelt
