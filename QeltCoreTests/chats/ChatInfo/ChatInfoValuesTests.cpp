/*
 * Checks which kind of info screen a chat route leads to and which entries its menu offers. The
 * kind comes from the fields of the route alone. The menu also depends on whether the chat is in
 * the list, on the user's role and on the user's id. Whole menus are compared, so a row fails on
 * any entry that is wrongly shown or hidden.
 */
#include "ChatInfo/ChatInfoValues.h"

#include <gtest/gtest.h>

namespace qelt {

namespace {

// The optional fields are given by position as peer, section key and family, so a later one needs
// nullopt for those before it.
ChatRoute route(QString type, std::optional<QString> peer = std::nullopt, std::optional<QString> key = std::nullopt,
                std::optional<QString> family = std::nullopt)
{
    ChatRoute r;
    r.chatId = QStringLiteral("c1");
    r.type = std::move(type);
    r.peerId = std::move(peer);
    r.systemKey = std::move(key);
    r.familyId = std::move(family);
    return r;
}

} // namespace

TEST(InfoMenu, KindOfARoute)
{
    EXPECT_EQ(InfoMenu::kindOf(route("direct", QStringLiteral("u2"))), InfoKind::contact);
    // The peer is looked at before the section key, so a route with both is a contact.
    EXPECT_EQ(InfoMenu::kindOf(route("group", QStringLiteral("u2"), QStringLiteral("events"))), InfoKind::contact);
    EXPECT_EQ(InfoMenu::kindOf(route("group", std::nullopt, QStringLiteral("events"))), InfoKind::section);
    EXPECT_EQ(InfoMenu::kindOf(route("family", std::nullopt, std::nullopt, QStringLiteral("f1"))), InfoKind::familyHub);
    // The type alone does not make a family hub: without a family id the chat is an ordinary
    // group.
    EXPECT_EQ(InfoMenu::kindOf(route("family")), InfoKind::group);
    EXPECT_EQ(InfoMenu::kindOf(route("group")), InfoKind::group);
}

TEST(InfoMenu, EntriesOfEachKind)
{
    // One flag fills both call entries, and the last field is true for every kind. Values are
    // matched to the menu's fields by position, and nearly all are bools, so a change in the field
    // order could shift these expectations without a compile error.
    const auto menu = [](InfoKind kind, bool call, bool add, bool settings, bool members, bool family, bool contact,
                         bool common, bool share, bool create) {
        return InfoMenu{kind, call, call, add, settings, members, family, contact, common, share, create, true};
    };
    const std::optional<QString> none;
    // In each row the settings entry follows the flag for being in the chat list. An unknown role
    // may add members just as an admin may, while a plain member may not. One's own contact offers
    // neither common groups nor a new group, but without a user id the same route is treated as
    // someone else's.
    const struct {
        const char* what;
        ChatRoute route;
        bool inChatList;
        std::optional<QString> myRole;
        std::optional<QString> myId;
        InfoMenu expected;
    } cases[] = {
        {"contact", route("direct", QStringLiteral("u2")), true, none, QStringLiteral("u1"),
         menu(InfoKind::contact, true, false, true, false, false, true, true, true, true)},
        {"own contact", route("direct", QStringLiteral("u1")), false, none, QStringLiteral("u1"),
         menu(InfoKind::contact, true, false, false, false, false, true, false, true, false)},
        {"contact, no user", route("direct", QStringLiteral("u1")), true, none, none,
         menu(InfoKind::contact, true, false, true, false, false, true, true, true, true)},
        {"system account", route("direct", QStringLiteral("vamo-system")), true, none, QStringLiteral("u1"),
         menu(InfoKind::contact, false, false, true, false, false, true, true, true, false)},
        {"group, role unknown", route("group"), true, none, QStringLiteral("u1"),
         menu(InfoKind::group, true, true, true, true, false, false, false, false, false)},
        {"group, admin", route("group"), true, QStringLiteral("admin"), QStringLiteral("u1"),
         menu(InfoKind::group, true, true, true, true, false, false, false, false, false)},
        {"group, member", route("group"), false, QStringLiteral("member"), QStringLiteral("u1"),
         menu(InfoKind::group, true, false, false, true, false, false, false, false, false)},
        {"family hub", route("family", std::nullopt, std::nullopt, QStringLiteral("f1")), true, QStringLiteral("owner"),
         QStringLiteral("u1"), menu(InfoKind::familyHub, true, false, true, true, true, false, false, false, false)},
        {"section", route("group", std::nullopt, QStringLiteral("events")), true, none, QStringLiteral("u1"),
         menu(InfoKind::section, false, false, true, false, false, false, false, false, false)},
    };
    // The label of the row is printed on failure, since whole menus are hard to tell apart.
    for (const auto& c : cases)
        EXPECT_EQ(InfoMenu::of(c.route, c.inChatList, c.myRole, c.myId), c.expected) << c.what;

    // The same route as the first row, but read-only: it loses the call and the new group and
    // keeps the common groups.
    ChatRoute readOnly = route("direct", QStringLiteral("u2"));
    readOnly.readOnly = true;
    const InfoMenu shown = InfoMenu::of(readOnly, true, none, QStringLiteral("u1"));
    EXPECT_FALSE(shown.call);
    EXPECT_FALSE(shown.createGroupWith);
    EXPECT_TRUE(shown.commonGroups);
}

} // namespace qelt
