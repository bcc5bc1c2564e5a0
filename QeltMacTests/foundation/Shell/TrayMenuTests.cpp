/*
 * Checks the pure functions that turn the unread count, the chats, the session and the
 * do-not-disturb flag into the tray's label, icon name and list of entries. No menu or widget is
 * made: items() returns plain values, and the tests compare their kinds, order and titles. The
 * first test covers limits and fallbacks, and the second compares the whole layout for each state.
 */
#include "Shell/TrayMenu.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

ChatSummary chat(QString id, std::optional<QString> peer = std::nullopt)
{
    ChatSummary c;
    c.id = std::move(id);
    c.type = QStringLiteral("direct");
    c.peerId = std::move(peer);
    return c;
}

ChatSummary unread(QString id, QString title, int count)
{
    ChatSummary c = chat(std::move(id));
    c.title = std::move(title);
    c.unread = count;
    return c;
}

TEST(TrayMenu, LabelsAndItemsFollowTheCountTheChatsAndTheSession)
{
    using K = TrayMenuItem::Kind;
    // No count and a count of zero both give an empty label. Large counts are capped, so 1000
    // becomes "999+".
    EXPECT_EQ(TrayMenu::label(std::nullopt), QString());
    EXPECT_EQ(TrayMenu::label(0), QString());
    EXPECT_EQ(TrayMenu::label(1), QStringLiteral("1"));
    EXPECT_EQ(TrayMenu::label(1000), QStringLiteral("999+"));
    // The icon tells unread from nothing new, as the count beside it would.
    EXPECT_EQ(TrayMenu::iconName(std::nullopt), QStringLiteral("mail-read"));
    EXPECT_EQ(TrayMenu::iconName(0), QStringLiteral("mail-read"));
    EXPECT_EQ(TrayMenu::iconName(1), QStringLiteral("mail-unread"));
    EXPECT_EQ(TrayMenu::iconName(1000), QStringLiteral("mail-unread"));

    // The count of 5 is ignored when signed out: neither the count line nor the do-not-disturb
    // entry appears.
    const auto signedOut = TrayMenu::items({}, 5, false, false);
    ASSERT_EQ(signedOut.size(), 3u);
    EXPECT_EQ(signedOut[0].kind, K::open);
    EXPECT_EQ(signedOut[1].kind, K::separator);
    EXPECT_EQ(signedOut[2].kind, K::quit);

    EXPECT_EQ(TrayMenu::items({}, 0, true, false)[0].title, QStringLiteral("Новых сообщений нет"));
    // The menu line spells the count out in full, unlike the label, which caps the same 1000.
    EXPECT_EQ(TrayMenu::items({}, 1000, true, false)[0].title, QStringLiteral("Непрочитанных: 1000"));

    std::vector<ChatSummary> chats;
    // Twelve chats with three unread each make the 36 passed below. The first has no title, to
    // reach the fallback name.
    for (int i = 0; i < 12; ++i) {
        ChatSummary c = chat(QStringLiteral("c%1").arg(i));
        c.unread = 3;
        if (i > 0)
            c.title = QStringLiteral("Чат %1").arg(i);
        chats.push_back(c);
    }
    chats[1].systemKey = QStringLiteral("events");
    const auto items = TrayMenu::items(chats, 36, true, true);
    std::vector<TrayMenuItem> listed;
    for (const auto& item : items)
        if (item.kind == K::chat)
            listed.push_back(item);
    // Eight chats at most are listed. Chat c1 has a system key and takes no place, so the list is
    // c0 and then c2 to c8, and c9 to c11 fall off the end.
    ASSERT_EQ(listed.size(), 8u);
    EXPECT_EQ(listed[0].title, QStringLiteral("Чат — 3"));
    EXPECT_EQ(listed[1].chatId, QStringLiteral("c2")); // the section chat is skipped
    EXPECT_EQ(listed[7].chatId, QStringLiteral("c8"));
    // The menu ends with do not disturb, a separator and quit, so the checked entry is third from
    // the end whatever the number of chats.
    EXPECT_TRUE(items[items.size() - 3].checked);
    EXPECT_EQ(items[items.size() - 3].kind, K::doNotDisturb);
}

TEST(TrayMenu, EntriesForEachState)
{
    using K = TrayMenuItem::Kind;
    struct Case {
        const char* name;
        std::vector<ChatSummary> chats;
        std::optional<qint64> badge;
        bool signedIn;
        bool doNotDisturb;
        // The kinds in order, separators included, so a missing or doubled separator fails the
        // case.
        std::vector<K> kinds;
        QStringList titles; // the chats' entries
    };
    const std::vector<Case> cases{
        {"signed out, whatever the count", {unread("a", "Аня", 2)}, 2, false, true,
         {K::open, K::separator, K::quit}, {}},
        {"nothing unread: no chats' block", {unread("a", "Аня", 0)}, std::nullopt, true, false,
         {K::text, K::separator, K::open, K::doNotDisturb, K::separator, K::quit}, {}},
        {"read chats are left out", {unread("a", "Аня", 0), unread("b", "Борис", 4)}, 4, true, false,
         {K::text, K::separator, K::chat, K::separator, K::open, K::doNotDisturb, K::separator, K::quit},
         {QStringLiteral("Борис — 4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto items = TrayMenu::items(c.chats, c.badge, c.signedIn, c.doNotDisturb);
        std::vector<K> kinds;
        QStringList titles;
        for (const TrayMenuItem& item : items) {
            kinds.push_back(item.kind);
            if (item.kind == K::chat)
                titles << item.title;
            if (item.kind == K::doNotDisturb) {
                EXPECT_EQ(item.checked, c.doNotDisturb);
            }
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(titles, c.titles);
        // The count line opens the menu exactly when signed in; signed out, the open entry comes
        // first.
        EXPECT_EQ(items.front().kind == K::text, c.signedIn);
        EXPECT_EQ(items.back().title, QStringLiteral("Выйти из VAMO"));
    }
}

} // namespace
