/*
 * Checks the chat info panel from two sides. Shown panels are built over a test database, a room
 * and a ChatPanels, then read through their accessors and clicked with the mouse, and the outcome
 * shows up as a toast, a call record or a search request. The member list rules are checked
 * without a widget, through static functions of ChatInfoPanel that take members, query and
 * expansion as plain values. In the widget tests the route decides what the panel shows, and
 * whatever a tile depends on is set before the click that needs it.
 */
#include "ChatInfo/ChatInfoPanel.h"

#include "ChatFeed/FixedChatRoom.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfo/InfoRows.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSearchModel.h"
#include "ChatSearch/MessageSearchStore.h"
#include "MediaPanelFixture.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/UserAvatar.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

// Panels are locals of a test body, so they go before the store, the room and ChatPanels, which
// are handed to them as raw pointers.
class ChatInfoPanelTest : public MediaPanelTest {
protected:
    // Every call replaces the fixture's store, so a test finishes with one panel before it asks
    // for the next.
    std::unique_ptr<ChatInfoPanel> panelOf(const ChatRoute& route)
    {
        // A fixed UTC zone keeps anything derived from dates the same on every machine.
        store = std::make_unique<ChatInfoStore>(route, ChatInfoDependencies{db.get(), {}, QTimeZone::utc()});
        auto panel = std::make_unique<ChatInfoPanel>(store.get(), &panels, &room, [](const ChatGalleryItem&) {});
        panel->resize(350, 700);
        panel->show();
        QCoreApplication::processEvents();
        return panel;
    }

    FixedChatRoom room;
    ChatPanels panels;
    std::unique_ptr<ChatInfoStore> store;
};

QStringList shownTexts(const QList<QLabel*>& labels)
{
    QStringList texts;
    for (QLabel* label : labels)
        texts << label->text();
    return texts;
}

} // namespace

// Each route goes through the same checks, and the expected values differ by the kind and by the
// optional arguments after it. Only the direct chat has a peer, and only the section has no call
// tiles.
TEST_F(ChatInfoPanelTest, TheTopBarAndTheCardFollowTheKindOfChat)
{
    const QString sectionHint = u"Раздел приложения — в нём состоят все пользователи VAMO."_qs;
    struct Case {
        ChatRoute route;
        QString title;
        std::optional<QString> fallback;
        QStringList lines;
        bool call;
    };
    // The last case has the kind group like the second, but its extra argument news makes it a
    // section: another title, another avatar symbol, a second card line and no calls.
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
        EXPECT_EQ(panel->nameLabel()->text(), c.route.title);
        // Stops here without an avatar, since the next lines read through the pointer.
        ASSERT_TRUE(panel->avatar());
        EXPECT_EQ(panel->avatar()->input().radius, 56);
        EXPECT_EQ(panel->avatar()->input().fallbackSystemImage, c.fallback);
        // The colour follows the peer: u2 for the direct chat, and no user for the three others,
        // whose routes carry no peer.
        EXPECT_EQ(panel->avatar()->input().colorUserID, c.route.peerId);
        EXPECT_EQ(shownTexts(panel->cardLines()), c.lines);
        // isHidden tells what was set on the tile itself, whether or not its parents are on
        // screen.
        EXPECT_EQ(!panel->tile(ChatInfoPanel::Tile::call)->isHidden(), c.call);
        EXPECT_EQ(!panel->tile(ChatInfoPanel::Tile::video)->isHidden(), c.call);
        // Not a group the user may change: no photo controls; not in the list: no settings.
        EXPECT_TRUE(panel->photoButton()->isHidden());
        EXPECT_TRUE(panel->settingsCard()->isHidden());
    }
    // The section hint is in primary.
    auto section = panelOf(cases[3].route);
    EXPECT_EQ(section->cardLines().last()->palette().color(QPalette::WindowText),
              ViewTheme::current().colors().primary);
}

// Two group routes that differ in the picture address: without one the button is disabled and has
// no tooltip, with one it is enabled and carries the help text.
TEST_F(ChatInfoPanelTest, TheAvatarOpensOnlyWithAPictureAndSaysSoOnlyForTheRoutesOwn)
{
    auto bare = panelOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    EXPECT_FALSE(bare->avatarButton()->isEnabled());
    EXPECT_TRUE(bare->avatarButton()->toolTip().isEmpty());
    auto pictured = panelOf(ChatRoute::make(u"g2"_qs, u"Дача"_qs, std::nullopt, u"group"_qs, std::nullopt,
                                            u"https://example.org/a.jpg"_qs));
    EXPECT_TRUE(pictured->avatarButton()->isEnabled());
    EXPECT_EQ(pictured->avatarButton()->toolTip(), ChatInfoPanel::openPhotoHelp);
}

// What a tile does depends on what was set beforehand: the call tile answers with a toast until a
// call starter is set, and the search tile shows only when ChatPanels has a search maker.
TEST_F(ChatInfoPanelTest, TheCallTilesSayCallsAreNotHereYetOrStartTheCallAndTheSearchTileOpensTheSearch)
{
    const ChatRoute direct = ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs);
    auto panel = panelOf(direct);
    EXPECT_EQ(panel->tileOpacity(ChatInfoPanel::Tile::call), 1.0);
    QTest::mouseClick(panel->tile(ChatInfoPanel::Tile::call), Qt::LeftButton);
    EXPECT_EQ(panels.toast(), ChatInfoPanel::callsLaterText);

    std::vector<std::pair<QString, bool>> calls;
    // The starter takes effect on the panel already shown; video is true for the video tile and
    // false for the call tile.
    panel->setCallStarter([&](const ChatRoute& route, bool video) { calls.emplace_back(route.chatId, video); });
    QTest::mouseClick(panel->tile(ChatInfoPanel::Tile::video), Qt::LeftButton);
    QTest::mouseClick(panel->tile(ChatInfoPanel::Tile::call), Qt::LeftButton);
    // Order counts: video was clicked first, so its pair comes first.
    EXPECT_EQ(calls, (std::vector<std::pair<QString, bool>>{{u"d1"_qs, true}, {u"d1"_qs, false}}));

    // No search to open: no tile. With one, the tile opens the chat's search.
    EXPECT_TRUE(panel->tile(ChatInfoPanel::Tile::search)->isHidden());
    panels.setSearchMaker([](const ChatRoute&) { return std::unique_ptr<MessageSearchStore>(); });
    // A new panel is made after the maker is set, as the old one was built without a search.
    auto searching = panelOf(direct);
    ASSERT_FALSE(searching->tile(ChatInfoPanel::Tile::search)->isHidden());
    bool asked = false;
    // This maker takes over from the first, so the click has to ask ChatPanels for the current
    // one. It gives no store; what is checked is the request and its chat id.
    panels.setSearchMaker([&](const ChatRoute& route) {
        asked = route.chatId == u"d1"_qs;
        return std::unique_ptr<MessageSearchStore>();
    });
    QTest::mouseClick(searching->tile(ChatInfoPanel::Tile::search), Qt::LeftButton);
    EXPECT_TRUE(asked);
}

} // namespace qelt

namespace qelt {

namespace {

// Ids run from u0 and names carry the same number, except index 3, which is Борис Петров. So with
// 12 members a search for Участник finds 11 and one for борис finds 1.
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

} // namespace

// With 11 members and no query, ten are shown and cut() is true; expanding shows all 11 and clears
// it. Exactly ten is not a cut. A query lifts the limit whether or not it matches anything, and
// matching ignores case.
TEST(ChatInfoPanelMembers, TheListIsCutAtTenUntilExpandedOrSearched)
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
        {12, u"борис"_qs, false, 1, false, true},
        {12, u"никто"_qs, false, 0, false, true},
    };
    for (const Case& c : cases) {
        const ChatInfoPanel::MemberRows rows = ChatInfoPanel::memberRows(someMembers(c.count), c.query, c.expanded);
        SCOPED_TRACE(QStringLiteral("%1 '%2' %3").arg(c.count).arg(c.query).arg(c.expanded).toStdString());
        ASSERT_TRUE(rows.loaded);
        // allCount is the size of the whole list, not of the matches: 12 for никто, though nothing
        // is shown.
        EXPECT_EQ(rows.allCount, std::size_t(c.count));
        EXPECT_EQ(rows.shown.size(), c.shown);
        EXPECT_EQ(rows.cut(), c.cut);
        EXPECT_EQ(rows.searching, c.searching);
    }
    // Not loaded: nothing to show, and nothing filtered.
    const ChatInfoPanel::MemberRows none = ChatInfoPanel::memberRows(std::nullopt, u"а"_qs, false);
    EXPECT_FALSE(none.loaded);
    EXPECT_FALSE(none.cut());
    EXPECT_TRUE(none.shown.empty());
}

// The limit is inclusive: 7 members hide the field and 8 show it. A typed text overrides the
// count.
TEST(ChatInfoPanelMembers, TheSearchFieldShowsFromEightMembersAndStaysWhileATextFilters)
{
    EXPECT_FALSE(ChatInfoPanel::showsMemberSearch(7, {}));
    EXPECT_TRUE(ChatInfoPanel::showsMemberSearch(8, {}));
    // The list shrank under a typed text: the field stays, so the filter can be cleared.
    EXPECT_TRUE(ChatInfoPanel::showsMemberSearch(5, u"ан"_qs));
    // The text is not trimmed here: one space keeps the field even with no members, though
    // memberRows treats spaces as no search.
    EXPECT_TRUE(ChatInfoPanel::showsMemberSearch(0, u" "_qs));
}

// The title is built from the full name and the role, the button from the first name. Roles are
// compared with case, so owner and admin get the suffix and Owner does not.
TEST(ChatInfoPanelMembers, TheDialogsTitleAndWriteButton)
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
        EXPECT_EQ(ChatInfoPanel::memberTitle(m), c.title) << c.role.toStdString();
        EXPECT_EQ(ChatInfoPanel::writeButtonTitle(m), c.write) << c.role.toStdString();
    }
}

} // namespace qelt
