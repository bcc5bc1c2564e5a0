/*
 * Checks the rules that turn a chat's messages into the lists of its info screen: month sections,
 * and an index of media, links and documents. Messages are built by fixtures and passed straight
 * to the rules, so no store or server takes part. The index is built first and the starred
 * selection is then made from it. Entries are compared by ids that join the message id to the
 * address, which shows both where an entry came from and in what order it stands.
 */
#include "ChatInfo/ChatInfoRules.h"

#include "ChatInfoFixtures.h"

#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

// Flattens each section to its title and item count, as in "Май 2024:3", so that one comparison
// covers order, titles and sizes.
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
    // Months outside 1 to 12 go to the nearest end: 0 and -3 give January, 13 gives December.
    EXPECT_EQ(ChatInfoRules::monthTitle(2024, 0), u"Январь 2024"_qs);
    EXPECT_EQ(ChatInfoRules::monthTitle(2024, -3), u"Январь 2024"_qs);
    EXPECT_EQ(ChatInfoRules::monthTitle(2024, 5), u"Май 2024"_qs);
    EXPECT_EQ(ChatInfoRules::monthTitle(2024, 13), u"Декабрь 2024"_qs);
}

TEST(ChatInfoRules, GroupsByMonthInTheGivenZoneWithoutSorting)
{
    const auto identity = [](Date d) { return d; };
    const Date lateJanuary = utcAt(2024, 1, 31, 23, 30);
    const Date earlyFebruary = utcAt(2024, 2, 1, 0, 30);
    EXPECT_EQ(titles(ChatInfoRules::byMonth(std::vector<Date>{earlyFebruary, lateJanuary}, QTimeZone::utc(), identity)),
              (QStringList{u"Февраль 2024:1"_qs, u"Январь 2024:1"_qs}));
    // At UTC+3 the instant 31 January 23:30 UTC is 02:30 on 1 February, so both dates now share
    // one section.
    EXPECT_EQ(titles(ChatInfoRules::byMonth(std::vector<Date>{earlyFebruary, lateJanuary},
                                            QTimeZone(3 * 3600), identity)),
              (QStringList{u"Февраль 2024:2"_qs}));
    // The same month of two years, and a month that comes back after another.
    EXPECT_EQ(titles(ChatInfoRules::byMonth(
                  std::vector<Date>{utcAt(2025, 3, 2), utcAt(2025, 3, 1), utcAt(2024, 3, 9), utcAt(2024, 2, 1),
                                    utcAt(2024, 3, 1)},
                  QTimeZone::utc(), identity)),
              (QStringList{u"Март 2025:2"_qs, u"Март 2024:1"_qs, u"Февраль 2024:1"_qs, u"Март 2024:1"_qs}));
    EXPECT_TRUE(ChatInfoRules::byMonth(std::vector<Date>{}, QTimeZone::utc(), identity).empty());
}

TEST(ChatInfoRules, DocumentsAreAddressedFilesThatAreNotMediaOrVoice)
{
    // A sticker with an address counts as a document, while a file without one does not: the kind
    // alone does not decide.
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
    // The call carries a file and a link that would be listed if its type did not exclude it.
    ChatMessage call = infoMessage(u"call"_qs, utcAt(2024, 5, 1), {file(u"file"_qs, u"/call.pdf"_qs)},
                                   u"https://call.ru"_qs);
    call.type = u"call"_qs;
    ChatMessage sending = infoMessage(u"local_1"_qs, utcAt(2024, 5, 2), {file(u"image"_qs, u"/p.jpg"_qs)},
                                      u"https://pending.ru"_qs);
    sending.status = ChatMessage::Status::sending;
    // This one also has a local id but is not marked as sending, and it is listed below. The
    // status keeps a message out, not the form of its id.
    ChatMessage sentLocal = infoMessage(u"local_2"_qs, utcAt(2024, 5, 3), {file(u"file"_qs, u"/l.pdf"_qs)});
    const ChatMessage old = infoMessage(u"old"_qs, utcAt(2024, 1, 1), {file(u"image"_qs, u"/o.jpg"_qs)},
                                        u"https://a.ru и снова https://a.ru, www.b.ru"_qs);
    const ChatMessage newer = infoMessage(u"new"_qs, utcAt(2024, 4, 1),
                                          {file(u"file"_qs, u"/n.pdf"_qs), file(u"video"_qs, u"/n.mp4"_qs)},
                                          u"https://a.ru"_qs);
    // Given out of date order and with one message twice, so both the sorting and the removal of
    // repeats are put to the test.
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
    // The address that is repeated inside the old message appears once, but the same address in
    // another message is an entry of its own. A bare www address gains https.
    EXPECT_EQ(links, (QStringList{u"new|https://a.ru"_qs, u"old|https://a.ru"_qs, u"old|https://www.b.ru"_qs}));
    EXPECT_EQ(docs, (QStringList{u"local_2|/l.pdf"_qs, u"new|/n.pdf"_qs}));
    // Two media, three links and two documents.
    EXPECT_EQ(index.total(), 7);

    // Picks by message id. The old message has two links in the index, yet the starred result
    // holds its photo and no links.
    const ChatMediaIndex starred = ChatInfoRules::starred(index, {u"old"_qs});
    ASSERT_EQ(starred.media.size(), 1u);
    EXPECT_EQ(starred.media[0].id(), u"old|/o.jpg"_qs);
    EXPECT_TRUE(starred.links.empty());
    EXPECT_TRUE(starred.docs.empty());
    EXPECT_EQ(ChatInfoRules::starred(index, {}).total(), 0);
}

} // namespace qelt
