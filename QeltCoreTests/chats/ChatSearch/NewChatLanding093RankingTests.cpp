/*
 * Checks NewChatLanding093Ranking on hand-built people: matches() for one person and one query,
 * sections() for the lettered list, and frequent() for the people ranked by chat activity. The
 * ids() helper flattens sections into strings such as "А:a,b", so a single comparison covers the
 * section order, the letters and the order of people inside a section. The fixture sets a Russian
 * default locale, because the expected order depends on collation.
 */
#include "ChatSearch/NewChatLanding093Ranking.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

NewChatLanding093Person person(const QString& id, const QString& name, std::optional<QString> login = std::nullopt,
                               std::optional<QString> phone = std::nullopt)
{
    NewChatLanding093Person p;
    p.user.id = id;
    p.user.login = std::move(login);
    p.name = name;
    p.phone = std::move(phone);
    return p;
}

QStringList ids(const std::vector<NewChatLanding093Section>& sections)
{
    QStringList out;
    for (const auto& section : sections) {
        QStringList people;
        for (const auto& p : section.people)
            people << p.user.id;
        out << section.id + u':' + people.join(u',');
    }
    return out;
}

ChatSummary direct(const QString& id, std::optional<QString> peer, const QString& type = u"direct"_qs)
{
    ChatSummary chat;
    chat.id = id;
    chat.type = type;
    chat.peerId = std::move(peer);
    return chat;
}

class Ranking : public ::testing::Test {
protected:
    // The default locale is shared by the whole process. TearDown sets the C locale rather than
    // whatever was there before, so later tests do not sort by Russian rules.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(Ranking, QueryMatchTable)
{
    // Name, surname and login sit in separate fields, so the queries below can show which of them
    // is searched.
    NewChatLanding093Person ivan = person(u"u1"_qs, u"Ivan"_qs, u"ivanov"_qs, u"8 912 345-67-89"_qs);
    ivan.user.lastName = u"Petrov"_qs;
    const NewChatLanding093Person noLogin = person(u"u2"_qs, u"Ivan"_qs);
    const NewChatLanding093Person noPhone = person(u"u3"_qs, u"Олег"_qs);
    struct Case {
        const NewChatLanding093Person* who;
        QString query;
        bool expected;
    };
    // A leading @ limits the search to the login, ignoring case. Without it the words may come in
    // any order but must all be found, so "petr olga" fails on its second word. Phone punctuation
    // is ignored: "(912) 345-67" gives 91234567, which lies inside 89123456789, while "+7 (912)
    // 345" gives 7912345, which does not.
    const Case cases[] = {
        {&ivan, QString(), true},
        {&ivan, u"@IVA"_qs, true},
        {&noLogin, u"@iva"_qs, false},
        {&ivan, u"@"_qs, false},
        {&ivan, u"@Petrov"_qs, false},
        {&ivan, u"ivan petr"_qs, true},
        {&ivan, u"petr ivan"_qs, true},
        {&ivan, u"petr olga"_qs, false},
        {&ivan, u"van"_qs, true},
        {&ivan, u"912 345"_qs, true},
        {&ivan, u"(912) 345-67"_qs, true},
        {&ivan, u"+7 (912) 345"_qs, false},
        {&ivan, u"912-34x"_qs, false},
        {&noPhone, u"912"_qs, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewChatLanding093Ranking::matches(*c.who, c.query), c.expected) << c.query.toStdString();
}

TEST_F(Ranking, SectionsByFirstLetterWithHashLastAndOneselfAndLockedPeopleLeftOut)
{
    NewChatLanding093Person locked = person(u"u8"_qs, u"Вера"_qs);
    locked.user.readOnly = true;
    NewChatLanding093Person system = person(u"u9"_qs, u"Глеб"_qs);
    system.user.isSystemAccount = true;
    const std::vector<NewChatLanding093Person> people = {
        person(u"u1"_qs, u"Борис"_qs), person(u"u2"_qs, u"anna"_qs),  person(u"u3"_qs, u"Анна"_qs),
        person(u"u4"_qs, u"7Up"_qs),   person(u"u5"_qs, u" яков"_qs), person(u"u6"_qs, QString()),
        person(u"me"_qs, u"Я сам"_qs), locked,                          system,
    };
    // The blank query filters nobody out. Latin "anna" and Cyrillic "Анна" get separate sections
    // although the letters look alike, " яков" is filed under its first letter after the space,
    // and the empty name joins "7Up" under "#".
    const auto sections = NewChatLanding093Ranking::sections(people, u"me"_qs, u" \n "_qs);
    // The Russian collation puts Cyrillic before Latin; "#" is last whatever the locale.
    EXPECT_EQ(ids(sections), (QStringList{u"А:u3"_qs, u"Б:u1"_qs, u"Я:u5"_qs, u"A:u2"_qs, u"#:u6,u4"_qs}));
}

TEST_F(Ranking, EqualNamesGoByIdAndTheFirstEntryOfAUserDecides)
{
    // The two spellings of "Анна" differ only in case and count as equal, so id "a" goes before
    // "b" despite the input order.
    const std::vector<NewChatLanding093Person> people = {
        person(u"b"_qs, u"Анна"_qs), person(u"a"_qs, u"анна"_qs), person(u"c"_qs, u"Олег"_qs),
        person(u"c"_qs, u"Анна"_qs)};
    EXPECT_EQ(ids(NewChatLanding093Ranking::sections(people, QString(), QString())),
              (QStringList{u"А:a,b"_qs, u"О:c"_qs}));
    // The second entry of "c" would match this query, but the first one, "Олег", already stands
    // for that user, so "c" stays out.
    EXPECT_TRUE(NewChatLanding093Ranking::sections(people, QString(), u"анн"_qs).size() == 1);
    EXPECT_EQ(ids(NewChatLanding093Ranking::sections(people, QString(), u"анн"_qs)), (QStringList{u"А:a,b"_qs}));
}

TEST_F(Ranking, FrequentTakesAtMostFiveDirectChatsAndLeavesGaps)
{
    std::vector<ChatSummary> chats;
    QHash<QString, MyChatActivity> activity;
    std::vector<NewChatLanding093Person> people;
    for (int i = 1; i <= 7; ++i) {
        const QString n = QString::number(i);
        chats.push_back(direct(u"c"_qs + n, u"p"_qs + n));
        // Counts run from 19 down to 13, which ranks p1 to p7 in that order.
        activity.insert(u"c"_qs + n, {u"c"_qs + n, 20 - i, std::nullopt});
        if (i != 2)
            people.push_back(person(u"p"_qs + n, u"Имя "_qs + n));
    }
    ChatSummary group = direct(u"g"_qs, std::nullopt, u"group"_qs);
    ChatSummary blocked = direct(u"b"_qs, u"pb"_qs);
    blocked.peerBlocked = true;
    ChatSummary self = direct(u"s"_qs, u"me"_qs);
    ChatSummary once = direct(u"o"_qs, u"po"_qs);
    chats.insert(chats.begin(), {group, blocked, self, once});
    // These three counts beat every numbered chat, so a group, a blocked peer or oneself would
    // show up first if it were not excluded.
    activity.insert(u"g"_qs, {u"g"_qs, 99, std::nullopt});
    activity.insert(u"b"_qs, {u"b"_qs, 98, std::nullopt});
    activity.insert(u"s"_qs, {u"s"_qs, 97, std::nullopt});
    activity.insert(u"o"_qs, {u"o"_qs, 1, std::nullopt});
    people.push_back(person(u"pb"_qs, u"Блок"_qs));
    people.push_back(person(u"me"_qs, u"Я"_qs));
    people.push_back(person(u"po"_qs, u"Раз"_qs));

    // Places are given out by chat rank before people are looked up: p1 to p5 take the five, so p6
    // does not move up and four people come back.
    QStringList got;
    for (const auto& p : NewChatLanding093Ranking::frequent(people, chats, activity, u"me"_qs))
        got << p.user.id;
    // p2 is ranked second but not among the people: its place stays empty.
    EXPECT_EQ(got, (QStringList{u"p1"_qs, u"p3"_qs, u"p4"_qs, u"p5"_qs}));
}

} // namespace
