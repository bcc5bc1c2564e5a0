/*
 * Feeds vCard bytes to the parser and vCard files to the reader, and compares the entries that
 * come back with expected lists. The text rules sit in a table of inputs run through one
 * parameterised test. The bounds are tested apart, with input built from the class's own
 * constants. The file test takes one path through three states: absent, readable, and one byte too
 * large.
 */
#include "Contacts/VCardBook.h"

#include "Harness/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace qelt {
namespace {

using Entries = std::vector<PhoneBookEntry>;

// `what` is printed when the comparison fails. The order of `entries` matters, since vectors are
// compared element by element.
struct Case {
    const char* what;
    QByteArray file;
    Entries entries;
};

class VCardBookParse : public ::testing::TestWithParam<Case> {};

TEST_P(VCardBookParse, GivesOneEntryPerNumberInFileOrder)
{
    EXPECT_EQ(VCardBook::parse(GetParam().file), GetParam().entries) << GetParam().what;
}

// Defined above the table that uses it: statics of one source file are initialised from top to
// bottom.
const QString mama = QStringLiteral("Мама");

// Two inputs worth tracing. In the folded card a line break goes together with the one space or
// tab after it, so "+7999", break, tab, "1000006" gives +79991000006; the space before the break
// in the name stays, and an escaped "\n" turns into a space. In the quoted-printable card the "="
// at the end of the line joins it to the next, and the bytes D0 9C D0 B0 D0 BC D0 B0 spell the
// name. In the card that never ends, the second BEGIN discards what was gathered before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, VCardBookParse,
    ::testing::Values(
        Case{"3.0 with two numbers and CRLF",
             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Мама\r\nTEL;TYPE=CELL:+7 999 100-00-03\r\n"
             "item1.TEL:8 (999) 100 0004\r\nEND:VCARD\r\n",
             {{"+7 999 100-00-03", mama}, {"8 (999) 100 0004", mama}}},
        Case{"N when there is no FN: given, additional, family",
             "BEGIN:VCARD\nVERSION:3.0\nN:Петров;Дмитрий;Сергеевич;;\nTEL:+79991000005\nEND:VCARD\n",
             {{"+79991000005", QStringLiteral("Дмитрий Сергеевич Петров")}}},
        Case{"a card without a name keeps its numbers with an empty name",
             "BEGIN:VCARD\nVERSION:4.0\nTEL;VALUE=uri:tel:+79991000002\nEND:VCARD\n", {{"+79991000002", ""}}},
        Case{"a card without numbers adds nothing; the next card is read",
             "BEGIN:VCARD\nFN:Никто\nEND:VCARD\nBEGIN:VCARD\nFN:Серёжа\nTEL:+79991000002\nEND:VCARD\n",
             {{"+79991000002", QStringLiteral("Серёжа")}}},
        Case{"folded lines and escapes",
             "BEGIN:VCARD\nFN:Ольга\\, \n Петрова\\;\\nдача\nTEL:+7999\n\t1000006\nEND:VCARD\n",
             {{"+79991000006", QStringLiteral("Ольга, Петрова; дача")}}},
        Case{"2.1 quoted-printable UTF-8 with a soft line break",
             "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9C=D0=B0=\n=D0=BC=D0=B0\n"
             "TEL;CELL:89991000003\nEND:VCARD\n",
             {{"89991000003", mama}}},
        Case{"2.1 bare QUOTED-PRINTABLE parameter in ISO-8859-1",
             "BEGIN:VCARD\nVERSION:2.1\nFN;QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Ren=E9\nTEL:+15550001\nEND:VCARD\n",
             {{"+15550001", QStringLiteral("René")}}},
        Case{"lower-case keywords and a group",
             "begin:vcard\nfn:Серёжа\nA.tel:+79991000002\nend:vcard\n", {{"+79991000002", QStringLiteral("Серёжа")}}},
        Case{"a card that never ends adds nothing",
             "BEGIN:VCARD\nFN:Обрыв\nTEL:+79991000009\nBEGIN:VCARD\nFN:Мама\nTEL:+79991000003\nEND:VCARD\n"
             "BEGIN:VCARD\nFN:Хвост\nTEL:+79991000010\n",
             {{"+79991000003", mama}}},
        Case{"lines outside a card, base64 photos and numbers without digits are passed over",
             "TEL:+70000000000\nBEGIN:VCARD\nFN:Мама\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ\nTEL:нет\n"
             "TEL:+79991000003\nEND:VCARD\n",
             {{"+79991000003", mama}}},
        Case{"control characters in a name become spaces",
             "BEGIN:VCARD\nFN:Ма\x01ма\xe2\x80\x8e\nTEL:+79991000003\nEND:VCARD\n",
             {{"+79991000003", QStringLiteral("Ма ма")}}},
        Case{"a colon inside a quoted parameter", "BEGIN:VCARD\nFN:Мама\nTEL;TYPE=\"x:y\":+79991000003\nEND:VCARD\n",
             {{"+79991000003", mama}}},
        Case{"empty", "", {}}));

// With one number per card, the entry count equals the cards read. Were the bound 3, the file
// would hold +10 to +17 and the last entry would be +12: the first cards are kept and the tail is
// dropped.
TEST(VCardBook, ReadsNoMoreThanTheCardBound)
{
    QByteArray file;
    for (int i = 0; i < VCardBook::maxCards + 5; ++i)
        file += "BEGIN:VCARD\nFN:A\nTEL:+1" + QByteArray::number(i) + "\nEND:VCARD\n";
    const Entries entries = VCardBook::parse(file);
    ASSERT_EQ(entries.size(), std::size_t(VCardBook::maxCards));
    EXPECT_EQ(entries.back().number, QStringLiteral("+1%1").arg(VCardBook::maxCards - 1));
}

// Passes only while the name bound is at most 1000 and the number bound at most 1002, the lengths
// built here; raising a bound beyond that needs longer input.
TEST(VCardBook, CutsLongNamesAndNumbers)
{
    const QByteArray name(1000, 'a');
    const QByteArray number = "+7" + QByteArray(1000, '9');
    const Entries entries = VCardBook::parse("BEGIN:VCARD\nFN:" + name + "\nTEL:" + number + "\nEND:VCARD\n");
    // Has to stop the test on a wrong count, because entries[0] does not exist in an empty result.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name.size(), VCardBook::maxNameCharacters);
    EXPECT_EQ(entries[0].number.size(), VCardBook::maxNumberCharacters);
}

class VCardBookFile : public test::TempHomeTest {};

TEST_F(VCardBookFile, RefusesAMissingOrOversizedFile)
{
    const QString path = QDir::home().filePath(QStringLiteral("book.vcf"));
    // Written out by hand because the reason inside the exception is checked too; FAIL() catches a
    // read that does not throw.
    try {
        VCardBook::read(path);
        FAIL() << "a missing file was read";
    } catch (const VCardBook::Unreadable& e) {
        EXPECT_EQ(e.reason, VCardBook::Unreadable::Reason::missing);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCARD\nFN:Мама\nTEL:+79991000003\nEND:VCARD\n");
    // The file is still open here, so the buffered bytes must reach the disk before they can be
    // read through the path.
    file.flush();
    EXPECT_EQ(VCardBook::read(path), (Entries{{"+79991000003", mama}}));
    // The valid card stays at the front and only the length changes, so size alone causes the
    // refusal.
    ASSERT_TRUE(file.resize(VCardBook::maxBytes + 1));
    file.close();
    try {
        VCardBook::read(path);
        FAIL() << "an oversized file was read";
    } catch (const VCardBook::Unreadable& e) {
        EXPECT_EQ(e.reason, VCardBook::Unreadable::Reason::tooLarge);
    }
}

} // namespace
} // namespace qelt
