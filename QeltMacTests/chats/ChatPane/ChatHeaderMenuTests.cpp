// The chat header's "Ещё" menu: its entries for each kind of chat and person, and
// where each entry leads.

#include "ChatPane/ChatHeader.h"
#include "ChatSearch/MessageSearchStore.h"
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatSafetyFlows.h"
#include "ChatPane/ChatSearchModel.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"
#include "FakeChatRoom.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QSet>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

#include <memory>

namespace qelt {
namespace {

using test::FakeChatRoom;
using Item = ChatHeaderRules::MoreItem;

// The avatar address is set here because the block confirmation passes it on, and the log below
// checks that it arrived.
ChatRoute route(std::optional<QString> peer, QString type, std::optional<QString> systemKey = std::nullopt,
                std::optional<QString> familyId = std::nullopt)
{
    ChatRoute r = ChatRoute::make(u"c1"_qs, u"Аня"_qs, std::move(peer), std::move(type));
    r.systemKey = std::move(systemKey);
    r.familyId = std::move(familyId);
    r.avatarURL = u"/a.png"_qs;
    return r;
}

// The block list and the flows, writing what they were asked into one log.
struct Safety final : ChatSafetyFlows {
    QSet<QString> blocked;
    QStringList log;
    // The answer comes straight from the set, so a menu rebuilt after a change of the set sees the
    // new state.
    bool isBlocked(const QString& userId) const override { return blocked.contains(userId); }
    void confirmBlock(const BlockedUser& user) override
    {
        // A missing avatar is written as an empty string, which leaves the entry ending in a
        // space.
        log << u"confirm block "_qs + user.id + u" "_qs + user.name + u" "_qs + user.avatarUrl.value_or(QString());
    }
    void unblock(const QString& userId, const QString& name) override
    {
        log << u"unblock "_qs + userId + u" "_qs + name;
        // Unblocking takes effect at once, so the next rebuild offers blocking. The confirmation
        // above leaves the set alone, as it only asks.
        blocked.remove(userId);
    }
    void report(const ReportTarget& target) override
    {
        log << u"report "_qs + QString::number(int(target.type)) + u" "_qs + target.id + u" "_qs
                + target.authorId.value_or(QString()) + u" "_qs + target.authorName.value_or(QString());
    }
};

// Separators become "-", so one list comparison covers the entries, their order and where the
// groups are divided.
QStringList titles(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? u"-"_qs : a->text());
    return out;
}

// Looks for the exact title and gives nullptr when there is none; callers that trigger the result
// directly rely on the entry being there.
QAction* entry(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

TEST(ChatHeaderMenu, TheEntriesFollowTheKindOfChatThePersonAndTheBlockList)
{
    struct Case {
        const char* name;
        ChatRoute route;
        std::optional<QString> me;
        bool blocked;
        bool flows;
        QStringList titles;
    };
    const QStringList personal{u"О контакте"_qs, u"Поиск в чате"_qs, u"-"_qs, u"Заблокировать"_qs, u"Пожаловаться"_qs};
    // Blocking and reporting belong to another person only: groups, sections and the chat with
    // oneself stop after the search, without a trailing separator. While the user's own id is
    // unknown, a direct chat counts as one with somebody else.
    const std::vector<Case> cases = {
        {"a person", route(u"u2"_qs, u"direct"_qs), u"u1"_qs, false, true, personal},
        {"a person before the sign-in is known", route(u"u2"_qs, u"direct"_qs), std::nullopt, false, true, personal},
        {"a blocked person", route(u"u2"_qs, u"direct"_qs), u"u1"_qs, true, true,
         {u"О контакте"_qs, u"Поиск в чате"_qs, u"-"_qs, u"Разблокировать"_qs, u"Пожаловаться"_qs}},
        {"the chat with oneself", route(u"u1"_qs, u"direct"_qs), u"u1"_qs, false, true,
         {u"О контакте"_qs, u"Поиск в чате"_qs}},
        {"a group", route(std::nullopt, u"group"_qs), u"u1"_qs, false, true, {u"О группе"_qs, u"Поиск в чате"_qs}},
        {"a family", route(std::nullopt, u"family"_qs, std::nullopt, u"f1"_qs), u"u1"_qs, false, true,
         {u"О группе"_qs, u"Поиск в чате"_qs}},
        {"a section", route(std::nullopt, u"group"_qs, u"events"_qs), u"u1"_qs, false, true,
         {u"О разделе"_qs, u"Поиск в чате"_qs}},
        {"no safety flows yet", route(u"u2"_qs, u"direct"_qs), u"u1"_qs, false, false,
         {u"О контакте"_qs, u"Поиск в чате"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChatRoom room;
        room.me = c.me;
        Safety safety;
        // Only the blocked row gets here, and its route has a peer, so reading the optional is
        // allowed.
        if (c.blocked)
            safety.blocked.insert(*c.route.peerId);
        ChatHeader header(c.route, &room);
        // Without the flows the header has nobody to ask, and the menu must leave out both entries
        // together with their separator.
        if (c.flows)
            header.setSafety(&safety);
        // The menu is filled directly, without being opened on screen.
        header.rebuildMoreMenu();
        EXPECT_EQ(titles(header.moreMenu()), c.titles);
    }
}

// The menu's label is a symbol set in a font size: it grows with the text scale inside its
// 30-point frame, while the search button keeps the kit's fixed symbol.
TEST(ChatHeaderMenu, TheMenusEllipsisGrowsWithTheTextScaleAndTheSearchSymbolDoesNot)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Runs when the test ends in any way, so a failed check cannot leave the larger scale to the
    // tests that follow.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    FakeChatRoom room;
    ChatHeader header(route(u"u2"_qs, u"direct"_qs), &room);
    // Measured at exactly 1.0 whatever the scale was before, since the sizes below are compared
    // with 1.5 times this one and with the box of a 15-point symbol.
    theme.setTextScale(1.0);
    const double ellipsis = header.moreButton()->symbolBox();
    const double search = header.searchButton()->symbolBox();
    theme.setTextScale(1.5);
    EXPECT_DOUBLE_EQ(header.moreButton()->symbolBox(), 1.5 * ellipsis);
    // The frame is compared at the larger scale, where a growing symbol could have stretched the
    // button.
    EXPECT_EQ(header.moreButton()->size(), QSize(IconButton::kSide, IconButton::kSide));
    EXPECT_DOUBLE_EQ(header.searchButton()->symbolBox(), search);
    EXPECT_DOUBLE_EQ(ellipsis, KitIcons::boxFor(15));
}

TEST(ChatHeaderMenu, EachEntryLeadsToItsPanelOrFlowAndTheBlockEntryFollowsTheList)
{
    FakeChatRoom room;
    room.me = u"u1"_qs;
    Safety safety;
    safety.blocked.insert(u"u2"_qs);
    ChatPane pane(route(u"u2"_qs, u"direct"_qs), &room);
    // The pane needs a maker before it can open a search. This one gives a real store whose page
    // request answers with an empty page, so nothing leaves the process.
    pane.panels()->setSearchMaker([](const ChatRoute& r) {
        return std::make_unique<MessageSearchStore>(r.chatId, r.title, [] { return true; },
                                                    [](QString, std::optional<QString>, std::optional<QString>,
                                                       CancelToken) -> QCoro::Task<MessageSearchPage> {
                                                        // The co_return is what makes the lambda a coroutine
                                                        // and lets it return a task.
                                                        co_return MessageSearchPage{};
                                                    });
    });
    ChatHeader* header = pane.header();
    header->setSafety(&safety);
    header->rebuildMoreMenu();
    // Kept through the whole test, so a rebuild has to refill this same menu rather than make a
    // new one.
    QMenu* menu = header->moreMenu();

    // The info entry opens and then closes the panel.
    entry(menu, u"О контакте"_qs)->trigger();
    EXPECT_TRUE(pane.panels()->infoOpen());
    // Entries are looked up again after a rebuild, because the actions found before it may be
    // gone.
    header->rebuildMoreMenu();
    entry(menu, u"О контакте"_qs)->trigger();
    EXPECT_FALSE(pane.panels()->infoOpen());

    entry(menu, u"Поиск в чате"_qs)->trigger();
    ASSERT_NE(pane.panels()->search(), nullptr);
    // The text marks this search: a search opened afresh would not have it.
    pane.panels()->search()->store().textChanged(u"дача"_qs);
    // Asked again on an open search: the same search, its text kept, focused anew.
    ChatSearchModel* open = pane.panels()->search();
    int focuses = 0;
    // Connected after the first opening, so the count holds only the focus asked for by the second
    // request.
    QObject::connect(open, &ChatSearchModel::focusRequested, [&] { ++focuses; });
    header->rebuildMoreMenu();
    entry(menu, u"Поиск в чате"_qs)->trigger();
    EXPECT_EQ(pane.panels()->search(), open);
    EXPECT_EQ(open->store().text(), u"дача"_qs);
    EXPECT_EQ(focuses, 1);

    // Unblocking is at once; the menu drawn after it offers blocking, which asks first.
    entry(menu, u"Разблокировать"_qs)->trigger();
    // The menu does not follow the block list while it stands; it has to be drawn again before the
    // other entry appears.
    header->rebuildMoreMenu();
    ASSERT_NE(entry(menu, u"Заблокировать"_qs), nullptr);
    // Confirming changes nothing in the list, so the report entry can be triggered from the same
    // menu without another rebuild.
    entry(menu, u"Заблокировать"_qs)->trigger();
    entry(menu, u"Пожаловаться"_qs)->trigger();
    // The order of the log proves that each entry led to its own flow. For a report on a person
    // the target and the author are the same, hence u2 twice.
    EXPECT_EQ(safety.log, (QStringList{u"unblock u2 Аня"_qs, u"confirm block u2 Аня /a.png"_qs,
                                       u"report "_qs + QString::number(int(ReportTargetType::user)) + u" u2 u2 Аня"_qs}));

    EXPECT_EQ(header->moreButton()->toolTip(), u"Ещё"_qs);
    EXPECT_EQ(header->searchButton()->toolTip(), u"Поиск в чате (Ctrl+Shift+F)"_qs);
}

} // namespace
} // namespace qelt
