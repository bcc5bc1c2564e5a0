// The members card of the chat-info panel: which rows it shows, the member dialog's
// texts, and the add-members sheet it presents.

#include "ChatInfo/ChatInfoMembersCard.h"
#include "ChatInfo/MemberListView.h"

#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSearchModel.h"
#include "ChatSearch/AddMembersSheet.h"
#include "MediaPanelFixture.h"

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

ChatMembers someMembers(int count)
{
    ChatMembers members;
    for (int i = 0; i < count; ++i) {
        ChatMember m;
        m.id = QStringLiteral("u%1").arg(i);
        m.name = i == 3 ? u"Борис Петров"_qs : QStringLiteral("Участник %1").arg(i);
        members.members.push_back(m);
    }
    return members;
}

class ChatInfoMembersCardTest : public MediaPanelTest {
protected:
    std::unique_ptr<ChatInfoMembersCard> cardOf(const ChatRoute& route)
    {
        User u;
        u.id = u"u1"_qs;
        stores.push_back(storeOf(route, u));
        auto card = std::make_unique<ChatInfoMembersCard>(stores.back().get(), &panels);
        card->resize(350, 400);
        card->show();
        QCoreApplication::processEvents();
        return card;
    }

    ChatPanels panels;
    std::vector<std::unique_ptr<ChatInfoStore>> stores;
};

} // namespace

TEST(ChatInfoMembersRows, TheListIsCutAtTenUntilExpandedOrSearched)
{
    struct Case {
        int count;
        QString query;
        bool expanded;
        std::size_t shown;
        bool cut;
        bool searching;
    };
    const Case cases[] = {
        {7, {}, false, 7, false, false},
        {10, {}, false, 10, false, false},
        {11, {}, false, 10, true, false},
        {11, {}, true, 11, false, false},
        {12, u"Участник"_qs, false, 11, false, true}, // a search shows every match, uncut
        {12, u"  \t "_qs, false, 10, true, false},     // spaces are no search
        {12, u" \n "_qs, false, 12, false, true},      // a line break is, and it matches everyone
        {12, u"борис"_qs, false, 1, false, true},
        {12, u"никто"_qs, false, 0, false, true},
    };
    for (const Case& c : cases) {
        const ChatInfoMembersCard::MemberRows rows =
            ChatInfoMembersCard::memberRows(someMembers(c.count), c.query, c.expanded);
        SCOPED_TRACE(QStringLiteral("%1 '%2' %3").arg(c.count).arg(c.query).arg(c.expanded).toStdString());
        ASSERT_TRUE(rows.loaded);
        EXPECT_EQ(rows.allCount, std::size_t(c.count));
        EXPECT_EQ(rows.shown.size(), c.shown);
        EXPECT_EQ(rows.cut(), c.cut);
        EXPECT_EQ(rows.searching, c.searching);
    }
    // Not loaded: nothing to show, and nothing filtered.
    const ChatInfoMembersCard::MemberRows none = ChatInfoMembersCard::memberRows(std::nullopt, u"а"_qs, false);
    EXPECT_FALSE(none.loaded);
    EXPECT_FALSE(none.cut());
    EXPECT_TRUE(none.shown.empty());
}

TEST(ChatInfoMembersRows, TheSearchFieldShowsFromEightMembersAndStaysWhileATextFilters)
{
    EXPECT_FALSE(ChatInfoMembersCard::showsMemberSearch(7, {}));
    EXPECT_TRUE(ChatInfoMembersCard::showsMemberSearch(8, {}));
    // The list shrank under a typed text: the field stays, so the filter can be cleared.
    EXPECT_TRUE(ChatInfoMembersCard::showsMemberSearch(5, u"ан"_qs));
    EXPECT_TRUE(ChatInfoMembersCard::showsMemberSearch(0, u" "_qs));
}

TEST(ChatInfoMembersRows, TheDialogsTitleAndWriteButton)
{
    struct Case {
        QString role;
        std::optional<QString> firstName;
        QString title;
        QString write;
    };
    const Case cases[] = {
        {u"owner"_qs, u"Анна"_qs, u"Анна Петрова · Админ группы"_qs, u"Написать Анна"_qs},
        {u"admin"_qs, std::nullopt, u"Анна Петрова · Админ группы"_qs, u"Написать"_qs},
        {u"Owner"_qs, u" Анна\t"_qs, u"Анна Петрова"_qs, u"Написать  Анна"_qs},
        {u"member"_qs, std::nullopt, u"Анна Петрова"_qs, u"Написать"_qs},
    };
    for (const Case& c : cases) {
        ChatMember m;
        m.id = u"u7"_qs;
        m.name = u"Анна Петрова"_qs;
        m.role = c.role;
        m.firstName = c.firstName;
        EXPECT_EQ(ChatInfoMembersCard::memberTitle(m), c.title) << c.role.toStdString();
        EXPECT_EQ(ChatInfoMembersCard::writeButtonTitle(m), c.write) << c.role.toStdString();
    }
}

// A first name with "&" is shown as written on the dialog's button and in the menu, not
// taken for a mnemonic.
TEST_F(ChatInfoMembersCardTest, TheWriteButtonShowsAnAmpersandInTheNameAsWritten)
{
    auto card = cardOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    ChatMember m;
    m.id = u"u7"_qs;
    m.name = u"Том & Джерри"_qs;
    m.firstName = u"Том&Джерри"_qs;
    const auto spoken = [](QObject* object) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
        return face ? face->text(QAccessible::Name) : QString();
    };

    card->showMemberDialog(m);
    QMessageBox* dialog = card->memberDialog();
    ASSERT_TRUE(dialog);
    QStringList buttons;
    for (QAbstractButton* button : dialog->buttons())
        buttons << spoken(button);
    EXPECT_TRUE(buttons.contains(u"Написать Том&Джерри"_qs)) << buttons.join(u'|').toStdString();
    dialog->close();

    card->showMemberMenu(m, QPoint(10, 10));
    QMenu* menu = card->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    QAccessibleInterface* entries = QAccessible::queryAccessibleInterface(menu);
    ASSERT_TRUE(entries && entries->childCount() > 0);
    EXPECT_EQ(entries->child(0)->text(QAccessible::Name), u"Написать Том&Джерри"_qs);
    menu->close();
}

TEST_F(ChatInfoMembersCardTest, TheAddSheetOpensFromTheRowAndSaysHowManyWereAdded)
{
    auto card = cardOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    ASSERT_FALSE(card->addMembersRow()->isHidden());
    QTest::mouseClick(card->addMembersRow(), Qt::LeftButton);
    QPointer<QDialog> sheet = card->addMembersSheet();
    ASSERT_TRUE(qobject_cast<AddMembersSheet*>(sheet.data()));
    EXPECT_TRUE(sheet->isVisible());
    // One sheet at a time.
    card->openAddMembers();
    EXPECT_EQ(card->addMembersSheet(), sheet.data());

    // Closed without adding: no toast.
    static_cast<AddMembersSheet*>(sheet.data())->reject();
    EXPECT_FALSE(card->addMembersSheet());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(panels.toast());

    card->openAddMembers();
    ASSERT_TRUE(card->addMembersSheet());
    card->finishAddMembers(3);
    EXPECT_FALSE(card->addMembersSheet());
    EXPECT_EQ(panels.toast(), u"Добавлено в чат: 3"_qs);

    // The card's end takes an open sheet with it.
    card->openAddMembers();
    QPointer<QDialog> open = card->addMembersSheet();
    ASSERT_TRUE(open);
    card.reset();
    EXPECT_FALSE(open);

    // A person's chat offers no adding, and has no members card.
    auto directStore = storeOf(ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs));
    ChatInfoMembersCard direct(directStore.get(), &panels);
    EXPECT_TRUE(direct.isHidden());
    direct.openAddMembers();
    EXPECT_FALSE(direct.addMembersSheet());
}

} // namespace qelt

// A refresh that brings the same members keeps the rows (and what screen readers hold of
// them); a change resets them.
TEST(MemberListModel, TheSameMembersAgainKeepTheRows)
{
    qelt::MemberListModel model;
    qelt::ChatMember anna;
    anna.id = QStringLiteral("u1");
    anna.name = QStringLiteral("Анна");
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    model.setMembers({anna}, QStringLiteral("u1"), false);
    model.setMembers({anna}, QStringLiteral("u1"), false);
    EXPECT_EQ(resets, 1);
    anna.name = QStringLiteral("Анна П.");
    model.setMembers({anna}, QStringLiteral("u1"), false);
    EXPECT_EQ(resets, 2);
    model.setMembers({anna}, std::nullopt, false);
    EXPECT_EQ(resets, 3);
}
