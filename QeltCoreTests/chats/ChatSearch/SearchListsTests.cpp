// The recent queries, the share ranking and the people of a new conversation.

#include "ChatSearch/ConversationPeople.h"
#include "ChatSearch/GlobalSearchRecents.h"
#include "ChatSearch/ShareRanking.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

TEST(GlobalSearchRecents, RememberingTrimsCutsMovesToTheFrontAndKeepsTen)
{
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QString::number(i);
    // Longer than the 100 characters that are kept of a query.
    const QString longQuery = QString(150, u'ж');
    // A flag and a letter with a combining mark are one character each.
    const QString emoji = QString(99, u'ы') + u"🇷🇺"_qs + u"е\u0301"_qs;
    struct Case {
        QStringList before;
        QString text;
        // None means the text was blank and there is nothing to store, which differs from an empty
        // list.
        std::optional<QStringList> after;
    };
    // With ten entries stored, a new one pushes out the last, "9". Cutting comes before the search
    // for duplicates: 150 letters become 100, equal the stored entry and move it to the front
    // instead of adding a second copy. The emoji text has 99 + 1 + 1 = 101 characters, so the
    // accented letter is dropped whole and the flag survives, although it takes four UTF-16 units.
    const Case cases[] = {
        {{}, u"  слово \n"_qs, QStringList{u"слово"_qs}},
        {{u"a"_qs}, u" \n\t "_qs, std::nullopt},
        {{u"a"_qs, u"b"_qs, u"c"_qs}, u"c"_qs, QStringList{u"c"_qs, u"a"_qs, u"b"_qs}},
        {ten, u"new"_qs, QStringList{u"new"_qs} + ten.mid(0, 9)},
        {{}, longQuery, QStringList{QString(100, u'ж')}},
        {{u"x"_qs, QString(100, u'ж')}, longQuery, QStringList{QString(100, u'ж'), u"x"_qs}},
        {{}, emoji, QStringList{QString(99, u'ы') + u"🇷🇺"_qs}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlobalSearchRecents::remembering(c.before, c.text), c.after) << c.text.toStdString();
}

TEST(GlobalSearchRecents, ReadsOnlyTheStringsOfAStoredArrayAndStoresInTheUsersScope)
{
    // Entries that are not strings are skipped rather than converted, and a value that is not an
    // array, or no value, reads as an empty list.
    EXPECT_EQ(GlobalSearchRecents::decode(JSONValue::fromData(R"(["a", 1, null, "b", {"c": 1}])")),
              (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_TRUE(GlobalSearchRecents::decode(JSONValue::fromData(R"({"a": 1})")).isEmpty());
    EXPECT_TRUE(GlobalSearchRecents::decode(std::nullopt).isEmpty());

    QTemporaryDir folder;
    JSONDiskCache cache(folder.filePath(u"cache"_qs));
    cache.setUser(u"u1"_qs);
    QStringList recents = GlobalSearchRecents::load(cache);
    EXPECT_TRUE(recents.isEmpty());
    // remember() both returns the new list and writes it to the cache, so the caller's copy and
    // the stored one agree.
    recents = GlobalSearchRecents::remember(cache, recents, u" кот "_qs);
    EXPECT_EQ(cache.read(GlobalSearchRecents::key), JSONValue::array({u"кот"_qs}));
    EXPECT_EQ(GlobalSearchRecents::load(cache), QStringList{u"кот"_qs});
    GlobalSearchRecents::clear(cache);
    EXPECT_TRUE(GlobalSearchRecents::load(cache).isEmpty());
    // Stored while u1 is the cache's user; after the switch u2 must not see it.
    GlobalSearchRecents::remember(cache, {}, u"пёс"_qs);
    cache.setUser(u"u2"_qs);
    EXPECT_TRUE(GlobalSearchRecents::load(cache).isEmpty());
}

ChatSummary chat(const QString& id, std::optional<QString> title, std::optional<qint64> lastAt = std::nullopt)
{
    ChatSummary out;
    out.id = id;
    out.type = u"direct"_qs;
    out.title = std::move(title);
    // Stays unset when no time is given, which the ranking treats as older than any chat with a
    // time.
    if (lastAt)
        out.lastAt = Date::fromMicroseconds(*lastAt);
    return out;
}

QStringList chatIds(const std::vector<ChatSummary>& chats)
{
    QStringList out;
    for (const auto& c : chats)
        out << c.id;
    return out;
}

TEST(ShareRanking, FrequentByOwnMessagesThenRecentByTimeAndTitle)
{
    // The system chat is recognised by its peer, not by its own id. Its 9 messages would put it
    // first if it were not left out.
    ChatSummary system = chat(u"sys"_qs, u"Система"_qs, 50);
    system.peerId = u"vamo-system"_qs;
    ChatSummary locked = chat(u"ro"_qs, u"Канал"_qs, 50);
    locked.readOnly = true;
    std::vector<ChatSummary> chats = {chat(u"a"_qs, u"Борис"_qs, 10), chat(u"b"_qs, u"анна"_qs, 20),
                                      chat(u"c"_qs, u"Вера"_qs),      chat(u"d"_qs, u"Глеб"_qs, 30),
                                      chat(u"e"_qs, u"Анна"_qs),      system,
                                      locked};
    QHash<QString, MyChatActivity> activity;
    activity.insert(u"a"_qs, {u"a"_qs, 3, Date::fromMicroseconds(1)});
    activity.insert(u"d"_qs, {u"d"_qs, 3, Date::fromMicroseconds(2)});
    activity.insert(u"b"_qs, {u"b"_qs, 1, std::nullopt});
    activity.insert(u"sys"_qs, {u"sys"_qs, 9, std::nullopt});
    // "d" and "a" both have 3 own messages, so the later activity date puts "d" first. "b" has
    // one, which is too few for the frequent list, so it is ranked by its time among the recent
    // chats, ahead of "e" and "c", which have no time and go by title.
    const ShareSections sections = ShareRanking::sections(chats, activity, QString());
    EXPECT_EQ(chatIds(sections.frequent), (QStringList{u"d"_qs, u"a"_qs}));
    EXPECT_EQ(chatIds(sections.recent), (QStringList{u"b"_qs, u"e"_qs, u"c"_qs}));
    // The query is trimmed and matched without regard to case; all() returns the sections as one
    // list.
    EXPECT_EQ(chatIds(ShareRanking::sections(chats, activity, u" АН\n"_qs).all()), (QStringList{u"b"_qs, u"e"_qs}));
}

TEST(ShareRanking, RecentTitlesSortByComposedCodePointsAndAFrequentChatIsNotListedAgain)
{
    // No chat here has a time, so titles alone decide. Comparing raw UTF-16 units would reverse
    // the first two rows: a plain "e" comes before U+00E9, and the lead surrogate U+D83D comes
    // before U+FF01.
    const struct {
        const char* what;
        std::vector<ChatSummary> chats;
        QStringList recent;
    } cases[] = {
        // "e" + combining acute is "é" composed: "éb" after "éa".
        {"combining accent", {chat(u"1"_qs, QString::fromUtf16(u"e\u0301b")), chat(u"2"_qs, QString::fromUtf16(u"\u00E9a"))},
         {u"2"_qs, u"1"_qs}},
        // U+1F600 lies beyond U+FF01 although its first UTF-16 unit is smaller.
        {"beyond the first plane", {chat(u"1"_qs, QString::fromUtf16(u"\U0001F600")), chat(u"2"_qs, QString::fromUtf16(u"\uFF01"))},
         {u"2"_qs, u"1"_qs}},
        {"same title keeps the input order", {chat(u"1"_qs, u"Анна"_qs), chat(u"2"_qs, u"анна"_qs)}, {u"1"_qs, u"2"_qs}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatIds(ShareRanking::sections(c.chats, {}, QString()).recent), c.recent) << c.what;

    // The same chat twice in the list, its second entry beyond the five frequent ones:
    // its identifier is frequent, so it is no recent one.
    std::vector<ChatSummary> twice = {chat(u"a"_qs, u"Борис"_qs, 10), chat(u"z"_qs, u"Вера"_qs, 5)};
    QHash<QString, MyChatActivity> activity;
    activity.insert(u"a"_qs, {u"a"_qs, 2, std::nullopt});
    // Four chats with 3 messages go ahead of "a" with 2, so the first entry of "a" takes the fifth
    // and last frequent place and its second entry falls outside.
    for (const QString& id : {u"p"_qs, u"q"_qs, u"r"_qs, u"s"_qs}) {
        twice.push_back(chat(id, id));
        activity.insert(id, {id, 3, std::nullopt});
    }
    twice.push_back(chat(u"a"_qs, u"Борис"_qs, 10));
    const ShareSections sections = ShareRanking::sections(twice, activity, QString());
    EXPECT_EQ(chatIds(sections.frequent), (QStringList{u"p"_qs, u"q"_qs, u"r"_qs, u"s"_qs, u"a"_qs}));
    EXPECT_EQ(chatIds(sections.recent), QStringList{u"z"_qs});
}

TEST(ConversationPeople, EachPersonOnceSearchFirstThenPhoneBookThenChatPeers)
{
    UserSearchResult found;
    found.id = u"u2"_qs;
    found.firstName = u"Борис"_qs;
    // The same user as the search result under another name, to show which source wins.
    ContactMatch sameBoris{u"u2"_qs, std::nullopt, u"Боря"_qs, {}, {}, {}, {}, u"+7 900"_qs};
    ContactMatch vera{u"u3"_qs, u"@vera"_qs, u"Вера"_qs, {}, {}, {}, {}, u"+7 901"_qs};
    ChatSummary withBoris = chat(u"c2"_qs, u"Боря чат"_qs);
    withBoris.peerId = u"u2"_qs;
    ChatSummary withOleg = chat(u"c4"_qs, u"Олег"_qs);
    withOleg.peerId = u"u4"_qs;
    ChatSummary lockedChat = chat(u"c5"_qs, u"Канал"_qs);
    lockedChat.peerId = u"u5"_qs;
    lockedChat.readOnly = true;
    ChatSummary noPeer = chat(u"c6"_qs, u"Без"_qs);
    // The last argument picks the shown name from an id and a fallback; here it renames u3 and
    // leaves the others as they are.
    const auto people = ConversationPeople::build(
        {found}, {sameBoris, vera}, std::vector<ChatSummary>{withBoris, withOleg, lockedChat, noPeer},
        [](const QString& id, const QString& fallback) { return id == u"u3" ? u"Верочка"_qs : fallback; });
    // Six entries and a search result give three people: both other sources repeat u2, the
    // read-only chat is left out, and the chat without a peer names nobody.
    ASSERT_EQ(people.size(), 3u);
    EXPECT_EQ(people[0].user, found);
    // The search record is kept unchanged and the phone book just adds the number to it.
    EXPECT_EQ(people[0].phone, u"+7 900"_qs);
    EXPECT_EQ(people[1].name, u"Верочка"_qs);
    // The phone book's login "@vera" loses its @ on the way.
    EXPECT_EQ(people[1].user.login, u"vera"_qs);
    EXPECT_EQ(people[2].user.id, u"u4"_qs);
    // Known from a chat alone, so the chat's title serves as the name and there is no phone.
    EXPECT_EQ(people[2].name, u"Олег"_qs);
    EXPECT_FALSE(people[2].phone);
    EXPECT_EQ(ConversationPeople::directChatWith(std::vector<ChatSummary>{withBoris}, u"u2"_qs)->id, u"c2"_qs);
    // An absent chat list is accepted and gives no chat.
    EXPECT_FALSE(ConversationPeople::directChatWith(std::nullopt, u"u2"_qs));
}

} // namespace
