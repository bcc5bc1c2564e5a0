/*
 * Checks the two texts made from a contact card: the readable summary and the vCard 3.0 bytes. The
 * vCard tests first split the bytes into physical lines, checking the CRLF endings, and then undo
 * the folding, so that they compare whole logical lines. In those lines index 2 is N and index 3
 * is FN, after BEGIN and VERSION.
 */
#include "Contacts/ContactCard.h"

#include <QtCore/QStringDecoder>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using Value = ContactCard::Value;

TEST(ContactCard, TheSummaryShowsTheNameLineThenEveryNumberThenEveryAddress)
{
    // The name line is kept even when empty if numbers follow, so a nameless card's summary starts
    // with a line break; with a name alone there is no break at its end.
    const struct {
        const char* what;
        ContactCard card;
        QString summary;
    } cases[] = {
        {"a number and no name", {{}, {}, {{"mobile", "+79001234567"}}, {}}, u"\n+79001234567"_qs},
        {"two numbers and an address",
         {u"Анна"_qs, u"Петрова"_qs, {{"mobile", "+79001234567"}, {"home", "84951234567"}}, {{"", "anna@example.org"}}},
         u"Анна Петрова\n+79001234567\n84951234567\nanna@example.org"_qs},
        {"a given name only", {u"Анна"_qs, {}, {}, {}}, u"Анна"_qs},
        {"a family name only", {{}, u"Петрова"_qs, {}, {}}, u"Петрова"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.card.summary(), c.summary);
    }
    EXPECT_EQ(cases[2].card.displayName(), u"Анна"_qs) << "no trailing space";
}

// The physical lines of a card, without their CRLF; fails when a line ends otherwise.
QList<QByteArray> physicalLines(const QByteArray& card)
{
    EXPECT_TRUE(card.endsWith("\r\n"));
    QList<QByteArray> lines = card.split('\n');
    // The split leaves an empty piece after the final line feed, which is not a line of the card.
    lines.removeLast();
    for (QByteArray& line : lines) {
        EXPECT_TRUE(line.endsWith('\r')) << "a bare LF: " << line.toStdString();
        line.chop(1);
    }
    return lines;
}

// A physical line that starts with a space continues the one before it; that space belongs to the
// fold and is dropped.
QStringList unfolded(const QByteArray& card)
{
    QByteArray joined;
    for (const QByteArray& line : physicalLines(card)) {
        if (line.startsWith(' '))
            joined += line.mid(1);
        else
            joined += (joined.isEmpty() ? "" : "\n") + line;
    }
    return QString::fromUtf8(joined).split(u'\n');
}

TEST(ContactCard, TheVCardEscapesItsValuesAndNamesTheLabels)
{
    const ContactCard card{u"Анна; Мария"_qs,
                           u"Петрова, \\дочь\\"_qs,
                           {{"cell", "+7 900 123-45-67"}, {u"рабочий"_qs, "84951234567"}, {"", "112"}},
                           {{"home", "anna@example.org"}, {"", "a@b.c"}}};
    const QStringList lines = unfolded(card.toVCard());
    // N puts the family name first and FN the given name. Commas, semicolons and backslashes in
    // values are escaped, while the semicolons between the parts of N stay bare. A label outside
    // ASCII is quoted, and an empty one adds no TYPE of its own.
    EXPECT_EQ(lines, (QStringList{
                         u"BEGIN:VCARD"_qs,
                         u"VERSION:3.0"_qs,
                         u"N:Петрова\\, \\\\дочь\\\\;Анна\\; Мария;;;"_qs,
                         u"FN:Анна\\; Мария Петрова\\, \\\\дочь\\\\"_qs,
                         u"TEL;TYPE=cell:+7 900 123-45-67"_qs,
                         u"TEL;TYPE=\"рабочий\":84951234567"_qs,
                         u"TEL:112"_qs,
                         u"EMAIL;TYPE=INTERNET,home:anna@example.org"_qs,
                         u"EMAIL;TYPE=INTERNET:a@b.c"_qs,
                         u"END:VCARD"_qs,
                     }));

    // A line break in a value is its escape, never a new line of the card.
    const ContactCard broken{u"Анна\nМария\r\nи"_qs, {}, {}, {}};
    EXPECT_EQ(unfolded(broken.toVCard())[3], u"FN:Анна\\nМария\\nи"_qs);
}

TEST(ContactCard, LongLinesFoldAt75OctetsWithoutSplittingACharacter)
{
    // Two-byte letters and a three-byte sign, so that a fold must step back.
    const QString given = u"Жё€"_qs.repeated(40);
    // The given name is 40 times 2 + 2 + 3 octets, 280 in all, so N and FN must both fold.
    const ContactCard card{given, u"Х"_qs, {}, {}};
    const QByteArray vcard = card.toVCard();
    int continuations = 0;
    for (const QByteArray& line : physicalLines(vcard)) {
        EXPECT_LE(line.size(), 75) << line.toStdString();
        // A new decoder for each line carries no state over, so a line that begins inside a
        // character shows as an error. The conversion to QString is what runs the decoding.
        QStringDecoder utf8(QStringDecoder::Utf8);
        (void)QString(utf8(line.startsWith(' ') ? line.mid(1) : line));
        EXPECT_FALSE(utf8.hasError()) << "a fold split a character";
        continuations += line.startsWith(' ') ? 1 : 0;
    }
    EXPECT_GE(continuations, 4);
    const QStringList lines = unfolded(vcard);
    EXPECT_EQ(lines[2], u"N:Х;"_qs + given + u";;;"_qs);
    EXPECT_EQ(lines[3], u"FN:"_qs + given + u" Х"_qs);
}

} // namespace
} // namespace qelt
