/*
 * Checks the rules behind the chat info screen: grouping by month, the index of media, links and
 * documents, header and count texts, member search, common groups and contact texts. The rules get
 * their data, and the time zone where one matters, as arguments, so the tests need no running
 * screen. The index built from messages is also the input for the starred selection. Two
 * expectations are taken from the phone formatter and the shared chat texts instead of literals,
 * so they follow changes made there.
 */
#include "ChatInfo/ChatInfoRules.h"

#include "ChatCompanions/ChatTexts.h"
#include "ChatInfoFixtures.h"
#include "Text/PhoneFormatter.h"

#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

// Writes each section as "title:count", so one list shows the order of the sections and where they
// were split.
QStringList titles(const std::vector<MonthSection<Date>>& sections)
{
    QStringList out;
    for (const auto& s : sections)
        out << s.title + u':' + QString::number(s.items.size());
    return out;
}

} // namespace

TEST(ChatInfoRules, MonthTitlesClampTheMonth)
{
    // Months count from 1. Anything below goes to January and anything above 12 to December, so a
    // bad number still gives a title.
    EXPECT_EQ(ChatInfoRules::monthTitle(2024, 0), u"Январь 2024"_qs);
    EXPECT_EQ(ChatInfoRules::monthTitle(2024, -3), u"Январь 2024"_qs);
    EXPECT_EQ(ChatInfoRules::monthTitle(2024, 5), u"Май 2024"_qs);
    EXPECT_EQ(ChatInfoRules::monthTitle(2024, 13), u"Декабрь 2024"_qs);
}

TEST(ChatInfoRules, GroupsByMonthInTheGivenZoneWithoutSorting)
{
    // The grouping asks this function for the date of an item. Here the items are dates
    // themselves.
    const auto identity = [](Date d) { return d; };
    // The two moments are an hour apart, on either side of midnight UTC. At UTC+3 the first
    // becomes 02:30 on 1 February, so both fall into one section.
    const Date lateJanuary = utcAt(2024, 1, 31, 23, 30);
    const Date earlyFebruary = utcAt(2024, 2, 1, 0, 30);
    EXPECT_EQ(titles(ChatInfoRules::byMonth(std::vector<Date>{earlyFebruary, lateJanuary}, QTimeZone::utc(), identity)),
              (QStringList{u"Февраль 2024:1"_qs, u"Январь 2024:1"_qs}));
    EXPECT_EQ(titles(ChatInfoRules::byMonth(std::vector<Date>{earlyFebruary, lateJanuary},
                                            QTimeZone(3 * 3600), identity)),
              (QStringList{u"Февраль 2024:2"_qs}));
    // The same month of two years, and a month that comes back after another.
    EXPECT_EQ(titles(ChatInfoRules::byMonth(
                  std::vector<Date>{utcAt(2025, 3, 2), utcAt(2025, 3, 1), utcAt(2024, 3, 9), utcAt(2024, 2, 1),
                                    utcAt(2024, 3, 1)},
                  QTimeZone::utc(), identity)),
              (QStringList{u"Март 2025:2"_qs, u"Март 2024:1"_qs, u"Февраль 2024:1"_qs, u"Март 2024:1"_qs}));
    // No items give no sections, not one empty section.
    EXPECT_TRUE(ChatInfoRules::byMonth(std::vector<Date>{}, QTimeZone::utc(), identity).empty());
}

TEST(ChatInfoRules, DocumentsAreAddressedFilesThatAreNotMediaOrVoice)
{
    // A kind without a rule of its own, such as "sticker", counts as a document. An empty address
    // rules out even a plain file.
    const struct {
        QString kind;
        QString url;
        bool document;
    } cases[] = {
        {u"file"_qs, u"/d.pdf"_qs, true}, {u"sticker"_qs, u"/s"_qs, true}, {u"file"_qs, u""_qs, false},
        {u"audio"_qs, u"/a.m4a"_qs, false}, {u"image"_qs, u"/i.jpg"_qs, false}, {u"video"_qs, u"/v.mp4"_qs, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatInfoRules::isDocument(file(c.kind, c.url)), c.document) << c.kind.toStdString();
}

TEST(ChatInfoRules, IndexListsNewestFirstEachMessageOnceWithoutCallsOrUnsentOnes)
{
    // Has both a file and a link, so a call that was not skipped would show up in two lists.
    ChatMessage call = infoMessage(u"call"_qs, utcAt(2024, 5, 1), {file(u"file"_qs, u"/call.pdf"_qs)},
                                   u"https://call.ru"_qs);
    call.type = u"call"_qs;
    ChatMessage sending = infoMessage(u"local_1"_qs, utcAt(2024, 5, 2), {file(u"image"_qs, u"/p.jpg"_qs)},
                                      u"https://pending.ru"_qs);
    sending.status = ChatMessage::Status::sending;
    // Keeps the default status, so it is indexed in spite of its local id, unlike the sending
    // message above.
    ChatMessage sentLocal = infoMessage(u"local_2"_qs, utcAt(2024, 5, 3), {file(u"file"_qs, u"/l.pdf"_qs)});
    // Names one address twice and another without a scheme. The repeat is dropped and the scheme
    // is added, which leaves two links.
    const ChatMessage old = infoMessage(u"old"_qs, utcAt(2024, 1, 1), {file(u"image"_qs, u"/o.jpg"_qs)},
                                        u"https://a.ru и снова https://a.ru, www.b.ru"_qs);
    const ChatMessage newer = infoMessage(u"new"_qs, utcAt(2024, 4, 1),
                                          {file(u"file"_qs, u"/n.pdf"_qs), file(u"video"_qs, u"/n.mp4"_qs)},
                                          u"https://a.ru"_qs);
    // The input is out of time order and has "old" twice, so sorting and the removal of repeated
    // messages are both needed for the lists below.
    const std::vector<ChatMessage> input{old, call, newer, sending, sentLocal, old};
    const ChatMediaIndex index = ChatInfoRules::index(input);

    QStringList media, links, docs;
    for (const auto& m : index.media)
        media << m.id();
    for (const auto& l : index.links)
        links << l.id();
    for (const auto& d : index.docs)
        docs << d.id();
    EXPECT_EQ(media, (QStringList{u"new|/n.mp4"_qs, u"old|/o.jpg"_qs}));
    // Repeated addresses are dropped within one message only: the same address appears once for
    // "new" and once for "old". Inside a message the links keep the order of the text.
    EXPECT_EQ(links, (QStringList{u"new|https://a.ru"_qs, u"old|https://a.ru"_qs, u"old|https://www.b.ru"_qs}));
    EXPECT_EQ(docs, (QStringList{u"local_2|/l.pdf"_qs, u"new|/n.pdf"_qs}));
    // Two media, three links and two documents.
    EXPECT_EQ(index.total(), 7);

    // Selects from the finished index by message id. Two links of "old" are in that index, yet the
    // links stay empty: a star on a message brings its media here, not its links. It has no
    // documents to bring.
    const ChatMediaIndex starred = ChatInfoRules::starred(index, {u"old"_qs});
    ASSERT_EQ(starred.media.size(), 1u);
    EXPECT_EQ(starred.media[0].id(), u"old|/o.jpg"_qs);
    EXPECT_TRUE(starred.links.empty());
    EXPECT_TRUE(starred.docs.empty());
    EXPECT_EQ(ChatInfoRules::starred(index, {}).total(), 0);
}

TEST(ChatInfoRules, HeaderAndCardCountTexts)
{
    // The other routes are copies of this one with a single field changed, so that field explains
    // each difference. The type stays "group" in all of them.
    ChatRoute group;
    group.type = QStringLiteral("group");
    ChatRoute direct = group;
    direct.peerId = QStringLiteral("u2");
    ChatRoute system = group;
    system.peerId = QStringLiteral("vamo-system");
    ChatRoute section = group;
    section.systemKey = QStringLiteral("events");

    // A count of zero gives no subtitle at all. A peer or a section key hides the count even when
    // it is above zero, and the system account has a fixed text.
    EXPECT_EQ(ChatInfoRules::headerSubtitle(group, 0), std::nullopt);
    EXPECT_EQ(ChatInfoRules::headerSubtitle(group, 3), u"3 участника"_qs);
    EXPECT_EQ(ChatInfoRules::headerSubtitle(direct, 3), std::nullopt);
    EXPECT_EQ(ChatInfoRules::headerSubtitle(system, 0), u"Официальные уведомления VAMO"_qs);
    EXPECT_EQ(ChatInfoRules::headerSubtitle(section, 40), std::nullopt);

    EXPECT_EQ(ChatInfoRules::subtitle(InfoKind::contact, 5), std::nullopt);
    // Here, unlike in the header, the kind is always named for a group, and a count of zero only
    // drops the number.
    EXPECT_EQ(ChatInfoRules::subtitle(InfoKind::group, 0), u"Группа"_qs);
    EXPECT_EQ(ChatInfoRules::subtitle(InfoKind::group, 5), u"Группа · 5 участников"_qs);
    EXPECT_EQ(ChatInfoRules::subtitle(InfoKind::familyHub, 21), u"Фамилия · 21 участник"_qs);
    EXPECT_EQ(ChatInfoRules::subtitle(InfoKind::section, 40), u"Общий раздел для всех"_qs);

    // Russian has three forms. A last digit of 1 takes the first and 2 to 4 the second, but
    // numbers ending in 11 to 14 take the third, as do the rest. So 21 and 101 go with 1, while
    // 111 goes with 5.
    const struct {
        qint64 count;
        QString members;
        QString common;
    } plurals[] = {
        {1, u"1 участник"_qs, u"1 общая группа"_qs},       {21, u"21 участник"_qs, u"21 общая группа"_qs},
        {101, u"101 участник"_qs, u"101 общая группа"_qs}, {2, u"2 участника"_qs, u"2 общие группы"_qs},
        {24, u"24 участника"_qs, u"24 общие группы"_qs},   {5, u"5 участников"_qs, u"5 общих групп"_qs},
        {11, u"11 участников"_qs, u"11 общих групп"_qs},   {12, u"12 участников"_qs, u"12 общих групп"_qs},
        {14, u"14 участников"_qs, u"14 общих групп"_qs},   {111, u"111 участников"_qs, u"111 общих групп"_qs},
    };
    for (const auto& p : plurals) {
        EXPECT_EQ(ChatInfoRules::membersHeader(p.count), p.members);
        // Default-made groups are enough, since the header depends on how many there are.
        EXPECT_EQ(ChatInfoRules::commonHeader(std::vector<CommonGroup>(size_t(p.count))), p.common);
    }
    EXPECT_EQ(ChatInfoRules::membersHeader(0), u"Участники"_qs);
    // An absent list and an empty one are different answers: the first gives a plain heading, the
    // second says that there are no groups.
    EXPECT_EQ(ChatInfoRules::commonHeader(std::nullopt), u"Общие группы"_qs);
    EXPECT_EQ(ChatInfoRules::commonHeader(std::vector<CommonGroup>{}), u"Общих групп нет"_qs);

    EXPECT_EQ(ChatInfoRules::sectionHint(group, false), u"Раздел приложения — в нём состоят все пользователи VAMO."_qs);
    // The section's hint has to be the one from the shared texts. If that were absent, value()
    // would throw and fail the test.
    EXPECT_EQ(ChatInfoRules::sectionHint(section, true), ChatTexts::moderationHint(section, true).value());
}

TEST(ChatInfoRules, FiltersMembersByNameOrLogin)
{
    const auto member = [](QString id, QString name, std::optional<QString> login) {
        ChatMember m;
        m.id = std::move(id);
        m.name = std::move(name);
        m.login = std::move(login);
        return m;
    };
    // The names differ by "е" and "ё", one member has no login, and one is found by the login
    // alone, so each query below can point to a single member.
    const std::vector<ChatMember> members{member("1", u"Анна Петрова"_qs, u"anna"_qs),
                                          member("2", u"Пётр"_qs, std::nullopt),
                                          member("3", u"Ivan"_qs, u"petrov"_qs)};
    // Over an index made once, the search answers the same.
    const ChatInfoRules::MemberSearchIndex index = ChatInfoRules::MemberSearchIndex::of(members);
    // Runs each query over the plain list and over the prepared index, and fails if the two
    // answers differ. The index goes along with the list it was made from.
    const auto ids = [&](const QString& query) {
        QStringList out, indexed;
        for (const ChatMember& m : ChatInfoRules::filterMembers(members, query))
            out << m.id;
        for (const ChatMember& m : ChatInfoRules::filterMembers(members, index, query))
            indexed << m.id;
        EXPECT_EQ(indexed, out) << query.toStdString();
        return out;
    };
    // A blank query filters nothing and keeps the order.
    EXPECT_EQ(ids(u" \n "_qs), (QStringList{"1", "2", "3"}));
    // The query is trimmed and its case ignored, but "е" does not match "ё", so the second member
    // is not found.
    EXPECT_EQ(ids(u"  ПЕТР\n"_qs), (QStringList{"1"}));
    EXPECT_EQ(ids(u"пёт"_qs), (QStringList{"2"}));
    EXPECT_EQ(ids(u"PETR"_qs), (QStringList{"3"}));
    EXPECT_EQ(ids(u"анна"_qs), (QStringList{"1"}));
    // The underscore is an ordinary character here, not a wildcard.
    EXPECT_TRUE(ids(u"анн_"_qs).isEmpty());
}

TEST(ChatInfoRules, CommonGroupsFromTheServerOrFromLocalChats)
{
    const auto chat = [](QString id, QString type, std::optional<QString> title) {
        ChatSummary c;
        c.id = std::move(id);
        c.type = std::move(type);
        c.title = std::move(title);
        return c;
    };
    const auto group = [](QString id, QString title) {
        CommonGroup g;
        g.id = std::move(id);
        g.title = std::move(title);
        return g;
    };
    // Two local chats share the id "g1", and the first one in the list must win.
    ChatSummary renamed = chat("g1", "group", u"Дача"_qs);
    renamed.avatarURL = u"/d.png"_qs;
    ChatSummary later = chat("g1", "group", u"Не эта"_qs);
    const std::vector<ChatSummary> chats{renamed, later, chat("g2", "group", u"  "_qs), chat("g9", "group", u"Лишняя"_qs)};

    // With a list from the server, that list sets the members and their order, and the ids in the
    // last argument add nothing. Local chats only lend their title and avatar: the first group is
    // renamed, the blank title of "g2" is passed over, and "g3" has no local chat and keeps its
    // own title.
    const auto server = ChatInfoRules::commonGroups(std::vector{group("g1", u"Сервер 1"_qs), group("g2", u"Сервер 2"_qs),
                                                                group("g3", u"Сервер 3"_qs)},
                                                    chats, {u"g9"_qs});
    ASSERT_EQ(server.size(), 3u);
    EXPECT_EQ(server[0].title, u"Дача"_qs);
    EXPECT_EQ(server[0].avatarUrl, u"/d.png"_qs);
    EXPECT_EQ(server[1].title, u"Сервер 2"_qs);
    EXPECT_EQ(server[2].title, u"Сервер 3"_qs);

    ChatSummary withPeer = chat("p", "group", u"Аа"_qs);
    withPeer.peerId = u"u2"_qs;
    ChatSummary section = chat("s", "group", u"Аб"_qs);
    section.systemKey = u"events"_qs;
    // Of these, the direct chat, the one with a peer and the section are not groups, and "x" is
    // not among the ids. Type "private" does count as a group.
    const std::vector<ChatSummary> local{chat("b", "group", u"бабушки"_qs), chat("a", "private", u"Алые"_qs),
                                         chat("d", "direct", u"Аня"_qs),   withPeer, section,
                                         chat("v", "group", u"все"_qs),     chat("n", "group", std::nullopt),
                                         chat("x", "group", u"Вне"_qs)};
    QStringList order;
    // Without a server list the result is built from local chats and sorted by title regardless of
    // case: a comparison with case would put "Группа" before "бабушки". The chat without a title
    // is sorted under its substitute.
    for (const CommonGroup& g : ChatInfoRules::commonGroups(std::nullopt, local, {"b", "a", "d", "p", "s", "v", "n"}))
        order << g.title;
    EXPECT_EQ(order, (QStringList{u"Алые"_qs, u"бабушки"_qs, u"все"_qs, u"Группа"_qs}));
}

TEST(ChatInfoRules, PhoneAndContactTexts)
{
    EXPECT_EQ(ChatInfoRules::readablePhone(u"+7 999 123 45 67"_qs), PhoneFormatter::format(u"+7 999 123 45 67"_qs));
    // The layout is given to "+7" with ten digits after it. A number that starts with 8 or is one
    // digit short comes back unchanged.
    EXPECT_EQ(ChatInfoRules::readablePhone(u"+79991234567"_qs), u"+7 (999) 123-45-67"_qs);
    EXPECT_EQ(ChatInfoRules::readablePhone(u"89991234567"_qs), u"89991234567"_qs);
    EXPECT_EQ(ChatInfoRules::readablePhone(u"+7999123456"_qs), u"+7999123456"_qs);

    // Spaces, brackets and dashes are dropped, while the plus and the digits stay. Text without
    // digits leaves the bare scheme, not an empty address.
    EXPECT_EQ(ChatInfoRules::dialURL(u"+7 (999) 123-45-67"_qs), QUrl(u"tel:+79991234567"_qs));
    EXPECT_EQ(ChatInfoRules::dialURL(u"нет"_qs), QUrl(u"tel:"_qs));

    // With a blank name the icon and its space are still written.
    EXPECT_EQ(ChatInfoRules::contactText(std::nullopt, u"  \n"_qs), u"👤 "_qs);
    EXPECT_EQ(ChatInfoRules::contactText(std::nullopt, u" Анна "_qs), u"👤 Анна"_qs);
    PublicProfile profile;
    profile.id = u"u2"_qs;
    profile.firstName = u"Иван"_qs;
    profile.lastName = u"Петров"_qs;
    profile.phone = u"+79991234567"_qs;
    profile.login = u"ivan"_qs;
    // The profile's own name wins over the name passed in, and phone and login each get a line.
    EXPECT_EQ(ChatInfoRules::contactText(profile, u"x"_qs),
              u"👤 Иван Петров\nТелефон: +7 (999) 123-45-67\nВ VAMO: @ivan"_qs);
    profile.firstName.reset();
    profile.lastName.reset();
    // Blank values count as absent, so both lines disappear and the name passed in is used.
    profile.phone = u"  "_qs;
    profile.login = u" "_qs;
    EXPECT_EQ(ChatInfoRules::contactText(profile, u"Ваня"_qs), u"👤 Ваня"_qs);
    // For the system account neither the profile nor the name passed in is used, but a fixed word.
    profile.id = u"vamo-system"_qs;
    EXPECT_EQ(ChatInfoRules::contactText(profile, u"Ваня"_qs), u"👤 Система"_qs);
}

} // namespace qelt
