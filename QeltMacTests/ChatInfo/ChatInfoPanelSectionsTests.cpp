// The main page's sections of the chat-info panel, and the sheets and the alert that its
// rows and tiles present, over a store without a server.

#include "ChatInfo/ChatInfoPanel.h"

#include "ChatFeed/FixedChatRoom.h"
#include "ChatInfo/ChatPickerSheet.h"
#include "ChatInfo/ImagePreviewSheet.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfo/InfoRows.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSearchModel.h"
#include "ChatSearch/AddMembersSheet.h"
#include "MediaPanelFixture.h"
#include "PaneNavigation/PaneSheet.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

// Builds a panel over a store for a given route and records what it asks for. The fixture owns the
// store, the room and the panels, since the panel is given only pointers to them; the tests own
// the panel.
class ChatInfoPanelSections : public MediaPanelTest {
protected:
    // Makes a new store, replacing the one from an earlier call, and shows the panel at a fixed
    // size. With familyPages false no page factory is set, which is how the tests get a family
    // chat without its screens.
    std::unique_ptr<ChatInfoPanel> panelOf(const ChatRoute& route, bool familyPages = true)
    {
        ChatInfoDependencies deps{db.get(), {}, QTimeZone::utc()};
        // Read through the fixture when the store asks, not copied into the dependencies.
        deps.me = [this] { return me; };
        store = std::make_unique<ChatInfoStore>(route, std::move(deps));
        auto panel = std::make_unique<ChatInfoPanel>(store.get(), &panels, &room, [](const ChatGalleryItem&) {});
        if (familyPages) {
            panel->setFamilyPage([this](ChatInfoPanel::FamilyScreen screen, const QString& familyId,
                                        const QString& name, PaneNavigator&) {
                // Leaves one line per request, such as "1 fam1 Ивановы" for the screen numbered 1,
                // so a test can check which screen was asked for and with which family.
                familyAsked << QStringLiteral("%1 %2 %3").arg(int(screen)).arg(familyId, name);
                return new QLabel(name);
            });
        }
        panel->resize(350, 900);
        panel->show();
        // Lets the pending show and layout events run before a test reads or clicks anything.
        QCoreApplication::processEvents();
        return panel;
    }
    // The names of the cards the main page shows, top to bottom.
    static QStringList cards(const ChatInfoPanel& panel)
    {
        // Cards are told apart by pointer. The last branch takes whatever matched nothing before
        // it, so a new kind of card needs its own branch or it will be listed as "media".
        QStringList names;
        for (InfoCard* card : panel.shownCards()) {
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
    static User user(const QString& id)
    {
        User u;
        u.id = id;
        return u;
    }

    FixedChatRoom room;
    ChatPanels panels;
    // The same id as the peer in the "user themselves" case below, which is what makes that chat
    // the user's own.
    std::optional<User> me = user(u"u1"_qs);
    std::unique_ptr<ChatInfoStore> store;
    QStringList familyAsked;
};

} // namespace

TEST_F(ChatInfoPanelSections, EachKindOfChatShowsItsSectionsInOrder)
{
    const ChatRoute family =
        ChatRoute::make(u"f1"_qs, u"Ивановы"_qs, std::nullopt, u"family"_qs, std::nullopt, std::nullopt, u"fam1"_qs);
    ChatRoute readOnlyGroup = ChatRoute::make(u"g2"_qs, u"Объявления"_qs, std::nullopt, u"group"_qs);
    readOnlyGroup.readOnly = true;
    struct Case {
        const char* name;
        ChatRoute route;
        bool familyPages;
        QStringList cards;
    };
    // Each variant differs from its neighbour by one condition. The user's own chat loses
    // "common", a read-only group loses "leave", a family chat without page factories loses
    // "family", and a section keeps only its media.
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
        // Destroyed at the end of each round, before the next call replaces the store it points
        // to.
        auto panel = panelOf(c.route, c.familyPages);
        EXPECT_EQ(cards(*panel), c.cards);
    }
}

TEST_F(ChatInfoPanelSections, TheFamilyRowsOpenTheirScreenAsASheetAndAnotherRowReplacesIt)
{
    auto panel = panelOf(
        ChatRoute::make(u"f1"_qs, u"Ивановы"_qs, std::nullopt, u"family"_qs, std::nullopt, std::nullopt, u"fam1"_qs));
    // The rows are indexed below, so their number is settled first.
    ASSERT_EQ(panel->familyRows().size(), 3);
    QStringList titles;
    for (HoverRow* row : panel->familyRows())
        titles << row->accessibleName();
    EXPECT_EQ(titles, (QStringList{ChatInfoPanel::familySettingsTitle, ChatInfoPanel::familyTreeTitle,
                                   ChatInfoPanel::subgroupsTitle}));

    // The second row is the family tree, and its screen has the number 1 in the recorded request.
    QTest::mouseClick(panel->familyRows()[1], Qt::LeftButton);
    // A QPointer turns null when the dialog is deleted, so it can still be tested after another
    // sheet takes its place.
    QPointer<QDialog> tree = panel->familySheet();
    ASSERT_TRUE(tree);
    EXPECT_TRUE(qobject_cast<PaneSheet*>(tree.data()));
    EXPECT_EQ(familyAsked, QStringList{u"1 fam1 Ивановы"_qs});
    // Another row replaces the screen shown.
    panel->openFamilyScreen(ChatInfoPanel::FamilyScreen::subgroups);
    ASSERT_TRUE(panel->familySheet());
    EXPECT_NE(panel->familySheet(), tree.data());
    // The replaced sheet may be gone already or only hidden until its deletion, and both count as
    // closed.
    EXPECT_TRUE(!tree || tree->isHidden());
    // The sheet's own close clears it.
    panel->familySheet()->reject();
    // Read right after reject, so the panel has to forget the sheet at once and not when the event
    // loop next runs.
    EXPECT_FALSE(panel->familySheet());
}

TEST_F(ChatInfoPanelSections, TheAddSheetOpensFromTheTileAndTheRowAndSaysHowManyWereAdded)
{
    auto panel = panelOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    ASSERT_FALSE(panel->tile(ChatInfoPanel::Tile::add)->isHidden());
    QTest::mouseClick(panel->tile(ChatInfoPanel::Tile::add), Qt::LeftButton);
    QPointer<QDialog> sheet = panel->addMembersSheet();
    ASSERT_TRUE(qobject_cast<AddMembersSheet*>(sheet.data()));
    EXPECT_TRUE(sheet->isVisible());
    // One sheet at a time.
    panel->openAddMembers();
    // The same pointer means that the second request kept the open sheet instead of stacking or
    // replacing it.
    EXPECT_EQ(panel->addMembersSheet(), sheet.data());

    // Closed without adding: no toast.
    static_cast<AddMembersSheet*>(sheet.data())->reject();
    EXPECT_FALSE(panel->addMembersSheet());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(panels.toast());

    panel->openAddMembers();
    ASSERT_TRUE(panel->addMembersSheet());
    // Reports three added people directly, as the sheet would after a success, so no server is
    // needed. It both closes the sheet and sets the toast with the count.
    panel->finishAddMembers(3);
    EXPECT_FALSE(panel->addMembersSheet());
    EXPECT_EQ(panels.toast(), u"Добавлено в чат: 3"_qs);

    // The panel's end takes an open sheet with it.
    panel->openAddMembers();
    QPointer<QDialog> open = panel->addMembersSheet();
    ASSERT_TRUE(open);
    panel.reset();
    // No events run after the reset, so the sheet has to be deleted together with the panel and
    // not later.
    EXPECT_FALSE(open);

    // A person's chat offers no adding.
    auto direct = panelOf(ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs));
    EXPECT_TRUE(direct->tile(ChatInfoPanel::Tile::add)->isHidden());
    // Hiding the tile is not enough: the call itself has to refuse a direct chat, as it can be
    // reached without the tile.
    direct->openAddMembers();
    EXPECT_FALSE(direct->addMembersSheet());
}

TEST_F(ChatInfoPanelSections, TheAvatarOpensItsPreviewWhoseDoneButtonClosesIt)
{
    // The sixth argument is the picture's address; the route further down leaves it out and so has
    // nothing to preview.
    auto panel = panelOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs, std::nullopt,
                                         u"https://example.org/a.jpg"_qs));
    QTest::mouseClick(panel->avatarButton(), Qt::LeftButton);
    // The cast gives null both for no sheet and for a sheet of another type, so the one check
    // below covers both.
    auto* preview = qobject_cast<ImagePreviewSheet*>(panel->avatarSheet());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->windowTitle(), u"Дача"_qs);
    QTest::mouseClick(preview->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->avatarSheet());

    // Without a picture the avatar opens nothing.
    auto bare = panelOf(ChatRoute::make(u"g2"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    // Called directly, so the refusal is checked in the method and not only in the button.
    bare->showAvatar();
    EXPECT_FALSE(bare->avatarSheet());
}

TEST_F(ChatInfoPanelSections, ThePersonsContactGoesThroughThePickerAndACancelSendsNothing)
{
    auto panel = panelOf(ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs));
    ASSERT_FALSE(panel->shareCard()->isHidden());
    QTest::mouseClick(panel->shareRow(), Qt::LeftButton);
    auto* picker = qobject_cast<ChatPickerSheet*>(panel->sharingSheet());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->windowTitle(), ChatInfoPanel::shareSheetTitle);
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->sharingSheet());
    // A cancel is silent: had anything been sent, its answer would have come as a toast.
    EXPECT_FALSE(panels.toast());

    // A chosen chat is sent the contact; the store's answer is the toast (no server here).
    panel->openSharing();
    ChatSummary target;
    target.id = u"c9"_qs;
    target.title = u"Дача"_qs;
    // Stands in for a choice in the picker. The sheet closes at once, without waiting for the send
    // to end.
    panel->finishSharing(target);
    EXPECT_FALSE(panel->sharingSheet());
    // The answer comes later through the event loop, so the test waits up to 5 seconds. It checks
    // only that some toast appears, not its words, since without a server the send can't succeed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panels.toast().has_value(); }, 5000));
}

TEST_F(ChatInfoPanelSections, LeavingAsksFirstAndTheCancelLeavesNothing)
{
    auto panel = panelOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    ASSERT_FALSE(panel->leaveCard()->isHidden());
    EXPECT_EQ(panel->leaveLabel()->titleLabel()->text(), ChatInfoPanel::leaveTitle);
    QTest::mouseClick(panel->leaveRow(), Qt::LeftButton);
    // The alert is deleted after its answer, and the QPointer lets the test see that without
    // touching a dead object.
    QPointer<QMessageBox> alert = panel->leaveAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), ChatInfoPanel::leaveAlertTitle);
    EXPECT_EQ(alert->informativeText(), ChatInfoPanel::leaveAlertText);
    QAbstractButton* cancel = nullptr;
    QAbstractButton* leave = nullptr;
    // Buttons are found by their text, because QMessageBox orders them by the platform's
    // convention and an index would not hold everywhere.
    for (QAbstractButton* b : alert->buttons()) {
        if (b->text() == ChatInfoPanel::cancelTitle)
            cancel = b;
        if (b->text() == ChatInfoPanel::leaveButtonTitle)
            leave = b;
    }
    // Both have to be found before they are used: a changed title would leave one of them null.
    ASSERT_TRUE(cancel && leave);
    EXPECT_EQ(alert->buttonRole(leave), QMessageBox::DestructiveRole);
    // Return answers the cancel.
    EXPECT_EQ(alert->defaultButton(), cancel);
    cancel->click();
    // The alert goes away through the event loop, so leaving() and the toast are read only after
    // it is gone, when a started leave would show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alert; }, 5000));
    EXPECT_FALSE(panel->leaving());
    EXPECT_FALSE(panels.toast());
}

} // namespace qelt

namespace qelt {

// The name under the avatar comes from the contacts only for a direct chat; in other cases the
// route's title is shown.
TEST_F(ChatInfoPanelSections, APersonsChatIsNamedAsTheContactsKnowThemAndOtherChatsByTheirTitle)
{
    // Knows only u2 and returns the given fallback for others, so u3 keeps the title "Вера" from
    // its route.
    const ConversationPeople::NameLookup phoneBook = [](const QString& userId, const QString& fallback) {
        return userId == u"u2"_qs ? u"Боря (сосед)"_qs : fallback;
    };
    struct Case {
        const char* name;
        ChatRoute route;
        bool lookup;
        QString shown;
    };
    // A group that also carries the peer id u2, which the lookup knows. "Дача" can then stay only
    // because the chat's kind decides, not because the id is missing.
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
        // Set after the panel is already shown, so the label has to be refreshed by this call. The
        // "no contacts" case skips it and keeps "Борис", though the peer is the same u2.
        if (c.lookup)
            panel->setNames(phoneBook);
        EXPECT_EQ(panel->nameLabel()->text(), c.shown);
        // The top bar keeps the kind's title.
        EXPECT_EQ(panel->titleLabel()->text(), InfoMenu::kindOf(c.route) == InfoKind::contact
                                                   ? ChatInfoPanel::contactTitle
                                                   : ChatInfoPanel::groupTitle);
    }
}

} // namespace qelt
