// The chat-info panel as its parts compose it: the top bar over the head, the tiles and
// the cards each kind of chat shows, and the hooks it hands its parts.

#include "ChatInfo/ChatInfoPanel.h"

#include "ChatFeed/FixedChatRoom.h"
#include "ChatInfo/ChatInfoContactCard.h"
#include "ChatInfo/ChatInfoMediaCard.h"
#include "ChatInfo/ChatInfoMembersCard.h"
#include "ChatInfo/ChatInfoSettingsCard.h"
#include "ChatInfo/ChatInfoShareCard.h"
#include "ChatInfo/InfoRows.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSearchModel.h"
#include "ChatSearch/AddMembersSheet.h"
#include "MediaPanelFixture.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

// Builds a whole ChatInfoPanel for one chat route at a time and checks what it shows and where its
// clicks lead. panelOf makes the store from the route and the current `me`, hands the panel plain
// pointers to the store, the panels and the room, and returns it shown and laid out. The panel is
// owned by the test body, while what it points to is owned by the fixture. The table-driven tests
// send a route per row through the same checks, so another kind of chat is covered by adding a
// row.
User user(const QString& id)
{
    User u;
    u.id = id;
    return u;
}

class ChatInfoPanelTest : public MediaPanelTest {
protected:
    // The store is replaced on every call and the panel is given a plain pointer to it, so the
    // panel of an earlier call must be gone before the next call. The loops keep to this because
    // their panel dies at the end of each round.
    std::unique_ptr<ChatInfoPanel> panelOf(const ChatRoute& route, bool familyPages = true)
    {
        // `me` is read here, so a test that needs a signed-in user sets it before calling panelOf.
        store = storeOf(route, me);
        auto panel = std::make_unique<ChatInfoPanel>(store.get(), &panels, &room, [](const ChatGalleryItem&) {});
        // Without this hook the panel leaves out the family card, even for a family chat; the row
        // "a family chat without its screens" relies on that.
        if (familyPages) {
            panel->setFamilyPage(
                [](ChatInfoFamilyCard::Screen, const QString&, const QString& name, PaneNavigator&) {
                    return new QLabel(name);
                });
        }
        panel->resize(350, 900);
        panel->show();
        // Delivers the events that showing and resizing have queued, so the checks see a panel
        // that is laid out.
        QCoreApplication::processEvents();
        return panel;
    }
    // The names of the cards the main page shows, top to bottom.
    static QStringList cards(const ChatInfoPanel& panel)
    {
        QStringList names;
        for (InfoCard* card : panel.shownCards()) {
            // Cards are told apart by address and turned into names, so a failed comparison prints
            // a readable list. Whatever matches no branch counts as "media": a new card needs its
            // own branch here, or it passes for the media card.
            names << (card == panel.settingsCard()  ? u"settings"_qs
                      : card == panel.familyCard()  ? u"family"_qs
                      : card == panel.contactCard() ? u"contact"_qs
                      : card == panel.commonCard()  ? u"common"_qs
                      : card == panel.membersCard() ? u"members"_qs
                      : card == panel.leaveCard()   ? u"leave"_qs
                      : card == panel.shareCard()   ? u"share"_qs
                                                    : u"media"_qs);
        }
        return names;
    }

    // The panel gets the addresses of the room and the panels. They outlive it, since a test's
    // local panel is destroyed before the fixture's members.
    FixedChatRoom room;
    ChatPanels panels;
    std::optional<User> me;
    std::unique_ptr<ChatInfoStore> store;
};

// Takes the text of every label in the list, in order, without asking whether the label is
// visible.
QStringList shownTexts(const QList<QLabel*>& labels)
{
    QStringList texts;
    for (QLabel* label : labels)
        texts << label->text();
    return texts;
}

} // namespace

TEST_F(ChatInfoPanelTest, TheTopBarAndTheCardFollowTheKindOfChat)
{
    const QString sectionHint = u"Раздел приложения — в нём состоят все пользователи VAMO."_qs;
    struct Case {
        ChatRoute route;
        QString title;
        // nullopt means the avatar is given no fallback symbol, as in the row for a person.
        std::optional<QString> fallback;
        QStringList lines;
        bool call;
    };
    // The group and the section are both of kind "group"; the section's extra last argument is
    // what changes the title, the symbol and the lines and takes the call tiles away.
    const Case cases[] = {
        {ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs), ChatInfoPanel::contactTitle, std::nullopt, {},
         true},
        {ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs), ChatInfoPanel::groupTitle,
         u"person.2.fill"_qs, {u"Группа"_qs}, true},
        {ChatRoute::make(u"f1"_qs, u"Ивановы"_qs, std::nullopt, u"family"_qs, std::nullopt, std::nullopt, u"fam1"_qs),
         ChatInfoPanel::groupTitle, u"figure.2.and.child.holdinghands"_qs, {u"Фамилия"_qs}, true},
        {ChatRoute::make(u"s1"_qs, u"Новости"_qs, std::nullopt, u"group"_qs, u"news"_qs), ChatInfoPanel::sectionTitle,
         u"number"_qs, {u"Общий раздел для всех"_qs, sectionHint}, false},
    };
    for (const Case& c : cases) {
        auto panel = panelOf(c.route);
        SCOPED_TRACE(c.route.title.toStdString());
        EXPECT_EQ(panel->titleLabel()->text(), c.title);
        EXPECT_EQ(panel->topButton()->systemImage(), u"xmark"_qs);
        EXPECT_EQ(panel->topButton()->toolTip(), ChatInfoPanel::closeHelp);
        ChatInfoHeader* header = panel->header();
        EXPECT_EQ(header->nameLabel()->text(), c.route.title);
        // A missing avatar ends the test here, before the lines below dereference it.
        ASSERT_TRUE(header->avatar());
        EXPECT_EQ(header->avatar()->input().radius, 56);
        EXPECT_EQ(header->avatar()->input().fallbackSystemImage, c.fallback);
        // The colour follows the other person's id: "u2" in the first row, nothing in the rows
        // that have no peer.
        EXPECT_EQ(header->avatar()->input().colorUserID, c.route.peerId);
        EXPECT_EQ(shownTexts(header->lines()), c.lines);
        // isHidden() tells whether the tile itself was hidden, apart from the state of its
        // parents.
        EXPECT_EQ(!panel->tiles()->tile(ChatInfoTiles::Tile::call)->isHidden(), c.call);
        EXPECT_EQ(!panel->tiles()->tile(ChatInfoTiles::Tile::video)->isHidden(), c.call);
        // Not a group the user may change: no photo controls; not in the list: no settings.
        EXPECT_TRUE(header->photoButton()->isHidden());
        EXPECT_TRUE(panel->settingsCard()->isHidden());
    }
    // The section hint is in primary.
    auto section = panelOf(cases[3].route);
    EXPECT_EQ(section->header()->lines().last()->palette().color(QPalette::WindowText),
              ViewTheme::current().colors().primary);
}

TEST_F(ChatInfoPanelTest, EachKindOfChatShowsItsSectionsInOrder)
{
    // With the user being "u1", the row with peer "u2" is another person and the row with peer
    // "u1" is the user's own chat, which loses the "common" card.
    me = user(u"u1"_qs);
    const ChatRoute family =
        ChatRoute::make(u"f1"_qs, u"Ивановы"_qs, std::nullopt, u"family"_qs, std::nullopt, std::nullopt, u"fam1"_qs);
    ChatRoute readOnlyGroup = ChatRoute::make(u"g2"_qs, u"Объявления"_qs, std::nullopt, u"group"_qs);
    // The one thing that sets this row apart from the plain group, apart from id and title; it
    // costs the chat its "leave" card.
    readOnlyGroup.readOnly = true;
    struct Case {
        const char* name;
        ChatRoute route;
        bool familyPages;
        QStringList cards;
    };
    const Case cases[] = {
        {"a person", ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs), true,
         {u"media"_qs, u"contact"_qs, u"common"_qs, u"share"_qs}},
        {"the user themselves", ChatRoute::make(u"d0"_qs, u"Я"_qs, u"u1"_qs, u"direct"_qs), true,
         {u"media"_qs, u"contact"_qs, u"share"_qs}},
        {"a group", ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs), true,
         {u"media"_qs, u"members"_qs, u"leave"_qs}},
        {"a read-only group", readOnlyGroup, true, {u"media"_qs, u"members"_qs}},
        {"a family chat", family, true, {u"media"_qs, u"family"_qs, u"members"_qs}},
        {"a family chat without its screens", family, false, {u"media"_qs, u"members"_qs}},
        {"a section", ChatRoute::make(u"s1"_qs, u"Новости"_qs, std::nullopt, u"group"_qs, u"news"_qs), true,
         {u"media"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = panelOf(c.route, c.familyPages);
        // The whole list is compared, so a missing, an extra and a misplaced card each fail the
        // row.
        EXPECT_EQ(cards(*panel), c.cards);
    }
}

TEST_F(ChatInfoPanelTest, TheMediaEntriesOpenTheirPageAndTheAddTileTheMembersSheet)
{
    me = user(u"u1"_qs);
    auto panel = panelOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    QTest::mouseClick(panel->mediaCard()->favoritesRow(), Qt::LeftButton);
    // The argument picks the favourites rather than all media, and the title has to follow.
    EXPECT_EQ(panel->page(), ChatInfoPanel::Page::mediaOf(true));
    EXPECT_EQ(panel->titleLabel()->text(), ChatInfoMediaCard::favoritesTitle);
    // On the media page the top button leads back to the main page.
    QTest::mouseClick(panel->topButton(), Qt::LeftButton);
    EXPECT_EQ(panel->page(), ChatInfoPanel::Page::main());

    ASSERT_FALSE(panel->tiles()->tile(ChatInfoTiles::Tile::add)->isHidden());
    QTest::mouseClick(panel->tiles()->tile(ChatInfoTiles::Tile::add), Qt::LeftButton);
    // QPointer turns null when the dialog is deleted, so the last check can ask about the sheet
    // without touching freed memory.
    QPointer<QDialog> sheet = panel->membersCard()->addMembersSheet();
    ASSERT_TRUE(qobject_cast<AddMembersSheet*>(sheet.data()));
    EXPECT_TRUE(sheet->isVisible());
    // The panel's end takes an open sheet with it.
    panel.reset();
    EXPECT_FALSE(sheet);
}

TEST_F(ChatInfoPanelTest, APersonsChatIsNamedAsTheContactsKnowThemAndOtherChatsByTheirTitle)
{
    me = user(u"u1"_qs);
    // Knows "u2" alone and hands the fallback back for anyone else: "u3" therefore keeps the
    // chat's own title.
    const ConversationPeople::NameLookup phoneBook = [](const QString& userId, const QString& fallback) {
        return userId == u"u2"_qs ? u"Боря (сосед)"_qs : fallback;
    };
    struct Case {
        const char* name;
        ChatRoute route;
        bool lookup;
        QString shown;
    };
    // A group that carries a peer the lookup knows. Its name must still be the title, which shows
    // that the kind of chat decides and not the mere presence of a peer.
    ChatRoute peerGroup = ChatRoute::make(u"g1"_qs, u"Дача"_qs, u"u2"_qs, u"group"_qs);
    const Case cases[] = {
        {"a person in the contacts", ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs), true,
         u"Боря (сосед)"_qs},
        {"a person the contacts do not know", ChatRoute::make(u"d2"_qs, u"Вера"_qs, u"u3"_qs, u"direct"_qs), true,
         u"Вера"_qs},
        {"no contacts", ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs), false, u"Борис"_qs},
        {"not a direct chat", peerGroup, true, u"Дача"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = panelOf(c.route);
        // The names arrive when the panel is already built and shown, so the head has to take them
        // up at once.
        if (c.lookup)
            panel->setNames(phoneBook);
        EXPECT_EQ(panel->header()->nameLabel()->text(), c.shown);
        // The top bar keeps the kind's title.
        EXPECT_EQ(panel->titleLabel()->text(), InfoMenu::kindOf(c.route) == InfoKind::contact
                                                   ? ChatInfoPanel::contactTitle
                                                   : ChatInfoPanel::groupTitle);
    }
}

} // namespace qelt
