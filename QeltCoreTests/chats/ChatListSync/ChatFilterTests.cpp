/*
 * Runs the chat list filter, its text search and the split into shown and archived chats against
 * one small set of rows, and compares the resulting ids in order. The filter is tried first as a
 * plain enum with its texts, then through ChatListFilter on the whole set, and last through
 * ChatListSections, which adds the archive rules and the unread counts. Searches run both directly
 * and through a prebuilt SearchIndex, and both ways must give the same ids.
 */
#include "ChatListSync/ChatFilter.h"

#include "ChatRowFixture.h"
#include "Chats/ChatsTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using test::ids;

// A direct chat with Анна, a group "Ёлка" (unread), a group marked unread with a last
// message about a tree, an archived direct chat, an archived group marked unread and a
// chat without a title.
std::vector<ChatSummary> fixture()
{
    // The order of these rows is part of the tests: expected ids are listed in it, and a later
    // test takes the first three rows as a list without archived chats. "tree" is unread by its
    // counter, "marked" and "oldGroup" only by the flag, so both ways of being unread are covered.
    return {
        test::Row("anna").type("direct").title("Анна").lastText("привет"),
        test::Row("tree").type("group").title("Ёлка").unread(3),
        test::Row("marked").type("group").title("Дача").lastText("Купили ЕЛЬ").markedUnread(true),
        test::Row("old").type("direct").title("Борис").archived(true),
        test::Row("oldGroup").type("group").title("Ёжики").archived(true).markedUnread(true),
        test::Row("untitled").type("direct"),
    };
}

} // namespace

TEST(ChatFilter, CasesAndTexts)
{
    // The pairs stand in the order of allCases, because the loop compares the two by index.
    const std::vector<std::pair<const char*, const char*>> expected{{"all", "Все"},
                                                                    {"unread", "Непрочитанные"},
                                                                    {"favorites", "Избранные"},
                                                                    {"groups", "Группы"},
                                                                    {"channels", "Каналы"}};
    // ASSERT rather than EXPECT: with different sizes the loop below would index past the end of
    // allCases or leave cases unchecked.
    ASSERT_EQ(allCases<ChatFilter>.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ChatFilter filter = allCases<ChatFilter>[i];
        EXPECT_EQ(rawValue(filter), QString::fromUtf8(expected[i].first));
        EXPECT_EQ(title(filter), QString::fromUtf8(expected[i].second));
        EXPECT_EQ(fromRawValue<ChatFilter>(rawValue(filter)), filter);
        // With the second argument true the text is the same for every filter; with false, as
        // further down, each filter has its own.
        EXPECT_EQ(emptyText(filter, true), u"Ничего не нашлось");
    }
    // Raw values are matched exactly, so a capital letter or a leading blank gives nullopt rather
    // than a near match.
    EXPECT_EQ(fromRawValue<ChatFilter>(u"All"), std::nullopt);
    EXPECT_EQ(fromRawValue<ChatFilter>(u" all"), std::nullopt);
    EXPECT_EQ(emptyText(ChatFilter::all, false), u"Нет личных чатов");
    EXPECT_EQ(emptyText(ChatFilter::unread, false), u"Все сообщения прочитаны");
    EXPECT_EQ(emptyText(ChatFilter::favorites, false),
              u"Нет избранных чатов. Нажмите на чат и держите, затем — сердечко");
    EXPECT_EQ(emptyText(ChatFilter::groups, false), u"Нет групповых чатов");
    EXPECT_EQ(emptyText(ChatFilter::channels, false), u"Нет каналов");
}

TEST(ChatListFilter, FiltersAndSearch)
{
    const auto chats = fixture();
    // "old" is archived and still expected among the favorites: ChatListFilter::apply does not
    // leave out archived chats, that is done in ChatListSections.
    const QSet<QString> favorites{QStringLiteral("anna"), QStringLiteral("old")};
    struct Case {
        ChatFilter filter;
        QSet<QString> favorites;
        const char* query;
        std::vector<QString> expected;
    };
    // Query and chat texts are compared in one folded form. "  ЕЛКА \n" loses its blanks and
    // matches the title "Ёлка"; "ёль" matches no title but finds "marked" through its last message
    // "Купили ЕЛЬ". Filter and search both have to pass: "анна" under channels finds nothing,
    // although a chat with that title exists.
    const Case cases[] = {
        {ChatFilter::all, {}, "", {"anna", "tree", "marked", "old", "oldGroup", "untitled"}},
        // Marked unread counts as unread.
        {ChatFilter::unread, {}, "", {"tree", "marked", "oldGroup"}},
        {ChatFilter::favorites, favorites, "", {"anna", "old"}},
        {ChatFilter::favorites, {}, "", {}},
        {ChatFilter::groups, {}, "", {"tree", "marked", "oldGroup"}},
        {ChatFilter::channels, {}, "", {}},
        {ChatFilter::channels, {}, "анна", {}},
        // Case and ё do not matter, blanks around the text change nothing.
        {ChatFilter::all, {}, "  ЕЛКА \n", {"tree"}},
        {ChatFilter::all, {}, "ёль", {"marked"}},
        {ChatFilter::all, {}, "ёж", {"oldGroup"}},
        // A chat without a title is found as "Чат".
        {ChatFilter::all, {}, "чат", {"untitled"}},
        {ChatFilter::unread, {}, "дач", {"marked"}},
        {ChatFilter::all, {}, "нет такого", {}},
    };
    // The index normalises the same texts once: every search finds the same chats with it.
    const ChatListFilter::SearchIndex index = ChatListFilter::SearchIndex::of(chats);
    // One index serves all the cases, so it must not depend on the filter, the favorites or the
    // query, only on the chats it was built from.
    for (const Case& c : cases) {
        EXPECT_EQ(ids(ChatListFilter::apply(chats, c.filter, c.favorites, QString::fromUtf8(c.query))), c.expected)
            << rawValue(c.filter).toStdString() << " / " << c.query;
        EXPECT_EQ(ids(ChatListFilter::apply(chats, c.filter, c.favorites, QString::fromUtf8(c.query), index)),
                  c.expected)
            << "indexed: " << rawValue(c.filter).toStdString() << " / " << c.query;
    }

    EXPECT_TRUE(ChatListFilter::apply({}, ChatFilter::all, {}, QString()).empty());
}

TEST(ChatListFilter, DisplayTitleComesFirstButTheOwnTitleStillMatches)
{
    const auto chats = fixture();
    // Only "anna" gets another name here. "дом" can match just that display name, while "анна" is
    // not contained in "Аня из дома" and so has to be found through the chat's own title.
    const ChatDisplayTitle contactName = [](const ChatSummary& c) {
        return c.id == u"anna" ? QStringLiteral("Аня из дома") : c.title.value_or(QStringLiteral("Чат"));
    };
    EXPECT_EQ(ids(ChatListFilter::apply(chats, ChatFilter::all, {}, QStringLiteral("дом"), contactName)),
              std::vector<QString>{"anna"});
    EXPECT_EQ(ids(ChatListFilter::apply(chats, ChatFilter::all, {}, QStringLiteral("анна"), contactName)),
              std::vector<QString>{"anna"});
    // The last message is searched too.
    EXPECT_EQ(ids(ChatListFilter::apply(chats, ChatFilter::all, {}, QStringLiteral("ПРИВ"), contactName)),
              std::vector<QString>{"anna"});
    // The naming callback goes in when the index is built and is not given to apply again, so the
    // index itself has to hold both the display title and the own title.
    const ChatListFilter::SearchIndex index = ChatListFilter::SearchIndex::of(chats, contactName);
    for (const char* query : {"дом", "анна", "ПРИВ"})
        EXPECT_EQ(ids(ChatListFilter::apply(chats, ChatFilter::all, {}, QString::fromUtf8(query), index)),
                  std::vector<QString>{"anna"})
            << query;
}

TEST(ChatListFilter, AllHave)
{
    const auto chats = fixture();
    int asked = 0;
    // An empty list gives false even for a predicate that accepts everything, unlike std::all_of,
    // which returns true there.
    EXPECT_FALSE(ChatListFilter::allHave({}, [](const ChatSummary&) { return true; }));
    EXPECT_TRUE(ChatListFilter::allHave(chats, [](const ChatSummary& c) { return !c.id.isEmpty(); }));
    // "anna" is direct and passes, "tree" is a group and fails, so the predicate runs twice for
    // six chats.
    EXPECT_FALSE(ChatListFilter::allHave(chats, [&](const ChatSummary& c) {
        ++asked;
        return c.isDirect();
    }));
    EXPECT_EQ(asked, 2); // stops at the first chat that fails
}

TEST(ChatListSections, SplitsAndCounts)
{
    const auto chats = fixture();
    // Without a search the archived chats move out of the shown list into their own, each list
    // keeping the order of the input. The unread numbers count chats and not messages: "tree" has
    // 3 unread messages and adds one.
    const ChatListSections plain = ChatListSections::fromPersonal(chats, ChatFilter::all, {}, QString());
    EXPECT_EQ(ids(plain.shown), (std::vector<QString>{"anna", "tree", "marked", "untitled"}));
    EXPECT_EQ(ids(plain.archived), (std::vector<QString>{"old", "oldGroup"}));
    EXPECT_TRUE(plain.showArchiveRow);
    EXPECT_EQ(plain.unreadChats, 2); // tree, and marked by hand
    EXPECT_EQ(plain.archivedUnread, 1); // marked by hand only

    // A search reaches into the archive and hides the archive row.
    const ChatListSections search = ChatListSections::fromPersonal(chats, ChatFilter::all, {}, QStringLiteral(" ёж "));
    EXPECT_EQ(ids(search.shown), std::vector<QString>{"oldGroup"});
    EXPECT_FALSE(search.showArchiveRow);
    // The count does not follow the search result: the only chat found is archived, yet the two
    // unread chats outside the archive are still counted.
    EXPECT_EQ(search.unreadChats, 2);

    // Blanks alone are no search.
    EXPECT_EQ(ChatListSections::fromPersonal(chats, ChatFilter::all, {}, QStringLiteral(" \t\n")), plain);

    // "oldGroup" is marked unread and would pass the filter, but without a search it stays in the
    // archive. The archive row is not shown under this filter either.
    const ChatListSections unread = ChatListSections::fromPersonal(chats, ChatFilter::unread, {}, QString());
    EXPECT_EQ(ids(unread.shown), (std::vector<QString>{"tree", "marked"}));
    EXPECT_FALSE(unread.showArchiveRow);
    EXPECT_EQ(unread.unreadChats, 2);

    // The first three rows are not archived, so there is no archive row even with the filter and
    // empty search that showed it above.
    std::vector<ChatSummary> noArchive(chats.begin(), chats.begin() + 3);
    EXPECT_FALSE(ChatListSections::fromPersonal(noArchive, ChatFilter::all, {}, QString()).showArchiveRow);
}
