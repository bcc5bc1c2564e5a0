#include "Chats/Attachment.h"
#include "Chats/ContactCard110.h"
#include "Values/JSONValue.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace qelt {

namespace {

std::optional<ContactCard110> card(const char* text) { return ContactCard110::parse(QByteArray(text)); }

ContactCard110 named(const QString& name, QStringList phones = {}) { return ContactCard110{name, std::move(phones)}; }

// A card whose FN is padded with NOTE lines to exactly `size` bytes.
QByteArray cardOfSize(qsizetype size)
{
    QByteArray bytes = "BEGIN:VCARD\nFN:Анна\nNOTE:";
    const QByteArray end = "\nEND:VCARD\n";
    bytes += QByteArray(size - bytes.size() - end.size(), 'x');
    bytes += end;
    return bytes;
}

} // namespace

TEST(ContactCard110VCard, ReadsNamesAndPhonesByTheRules)
{
    struct Case {
        const char* text;
        std::optional<ContactCard110> expected;
    };
    const Case cases[] = {
        // CR line ends; FN folded onto a line that starts with a space.
        {"BEGIN:VCARD\rVERSION:3.0\rFN:Анна Пет\r рова\rEND:VCARD\r", named(u"Анна Петрова"_qs)},
        // A quoted-printable Latin-1 name, its soft line break joined.
        {"BEGIN:VCARD\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Ren=\n=E9e\nEND:VCARD", named(u"Renée"_qs)},
        {"BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:=D0=90=D0=BD=D0=BD=D0=B0\nEND:VCARD", named(u"Анна"_qs)},
        // A broken escape skips only its own line.
        {"BEGIN:VCARD\nFN:Анна\nFN;ENCODING=QUOTED-PRINTABLE:=Z1\nEND:VCARD", named(u"Анна"_qs)},
        {"BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:abc=4\nTEL:1\nEND:VCARD", named({}, {u"1"_qs})},
        // A group prefix and a type; "tel:" only in lower case.
        {"BEGIN:VCARD\nitem1.TEL;TYPE=CELL:tel:+7 900 000-00-01\nTEL:TEL:112\nEND:VCARD",
         named({}, {u"+7 900 000-00-01"_qs, u"TEL:112"_qs})},
        // Empty pieces around the name are dropped: a stray ";" before it, a "." after it.
        {"BEGIN:VCARD\n;FN:Анна\nEND:VCARD", named(u"Анна"_qs)},
        {"BEGIN:VCARD\nitem2.TEL.;TYPE=HOME:112\nEND:VCARD", named({}, {u"112"_qs})},
        // N without FN: given name and family name; an empty family part gives the given name.
        {"BEGIN:VCARD\nN:Петрова;Анна;;;\nEND:VCARD", named(u"Анна Петрова"_qs)},
        {"BEGIN:VCARD\nN:;Анна;;;\nEND:VCARD", named(u"Анна"_qs)},
        {"BEGIN:VCARD\nN:Петрова\nEND:VCARD", named(u"Петрова"_qs)},
        // An escaped ";" belongs to its part: a double family name stays whole, the given name
        // stays the given name.
        {"BEGIN:VCARD\nN:Петрова\\;Смирнова;Анна;;;\nEND:VCARD", named(u"Анна Петрова;Смирнова"_qs)},
        // FN wins over N; a later FN over an earlier one.
        {"BEGIN:VCARD\nN:Петрова;Анна\nFN:Аня\nFN:Анна П.\nEND:VCARD", named(u"Анна П."_qs)},
        // An escaped line break reads as a space, other escapes as their character.
        {"BEGIN:VCARD\nFN:Анна\\nПетрова\\, мл.\\\\\nEND:VCARD", named(u"Анна Петрова, мл.\\"_qs)},
        {"BEGIN:VCARD\nFN:Анна\\\nEND:VCARD", named(u"Анна"_qs)},
        // An embedded photo is passed over.
        {"BEGIN:VCARD\nFN:Анна\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ\nTEL;ENCODING=b:MTEy\nEND:VCARD",
         named(u"Анна"_qs)},
        // Nine TEL lines collect eight.
        {"BEGIN:VCARD\nTEL:1\nTEL:2\nTEL:3\nTEL:4\nTEL:5\nTEL:6\nTEL:7\nTEL:8\nTEL:9\nEND:VCARD",
         named({}, {u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs, u"7"_qs, u"8"_qs})},
        // The first card only; lines are compared whole, in any case.
        {"begin:vcard\nFN:Первая\nend:vcard\nBEGIN:VCARD\nFN:Вторая\nEND:VCARD", named(u"Первая"_qs)},
        // Not valid UTF-8: read as Latin-1.
        {"BEGIN:VCARD\nFN:Ren\xE9\x65\nEND:VCARD", named(u"Renée"_qs)},
        // No card.
        {"END:VCARD\nBEGIN:VCARD\nFN:Анна\nEND:VCARD", std::nullopt},
        {"BEGIN:VCARD\nFN:Анна\n", std::nullopt},
        {"BEGIN:VCARD\nFN:Анна\nBEGIN:VCARD\nEND:VCARD", std::nullopt},
        {" BEGIN:VCARD\nFN:Анна\nEND:VCARD", std::nullopt},
        {"BEGIN:VCARD\nFN: \u200B \nTEL:нет\nEND:VCARD", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ContactCard110> got = card(c.text);
        EXPECT_EQ(got, c.expected) << c.text << " -> " << (got ? got->name.toStdString() : "none");
    }
}

TEST(ContactCard110VCard, BoundsTheLinesAndTheBytes)
{
    QByteArray lines = "BEGIN:VCARD\nFN:Анна\nEND:VCARD";
    EXPECT_TRUE(ContactCard110::parse(lines + QByteArray(1'024 - 3, '\n')));
    // Even when the card ended early.
    EXPECT_FALSE(ContactCard110::parse(lines + QByteArray(1'024 - 2, '\n')));
    // CR LF ends one line, a lone CR one too.
    EXPECT_TRUE(ContactCard110::parse(lines + "\r\n" + QByteArray(1'024 - 4, '\r')));
    EXPECT_FALSE(ContactCard110::parse(lines + "\r\n" + QByteArray(1'024 - 3, '\r')));
    EXPECT_FALSE(ContactCard110::parse(lines + QByteArray(1'024 - 2, '\r')));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    EXPECT_EQ(ContactCard110::read(write(u"max.vcf"_qs, cardOfSize(65'536))), named(u"Анна"_qs));
    EXPECT_FALSE(ContactCard110::read(write(u"over.vcf"_qs, cardOfSize(65'537))));
    EXPECT_FALSE(ContactCard110::parse(cardOfSize(65'537)));
    EXPECT_FALSE(ContactCard110::read(write(u"empty.vcf"_qs, {})));
    EXPECT_FALSE(ContactCard110::read(dir.path()));
    EXPECT_FALSE(ContactCard110::read(dir.filePath(u"missing.vcf"_qs)));
    EXPECT_FALSE(ContactCard110::read({}));
    // A link to a good card is no regular file of its own.
    const QString link = dir.filePath(u"link.vcf"_qs);
    ASSERT_TRUE(QFile::link(dir.filePath(u"max.vcf"_qs), link));
    EXPECT_FALSE(ContactCard110::read(link));
}

TEST(ContactCard110VCard, TheStoredFormIsReadAsItStands)
{
    const ContactCard110 raw{u" Анна "_qs, {u"нет"_qs, u"нет"_qs}};
    EXPECT_EQ(raw.json(), JSONValue::object({{"name", " Анна "}, {"phones", JSONValue::array({"нет", "нет"})}}));
    EXPECT_EQ(ContactCard110::fromJSON(raw.json()), raw);
    EXPECT_FALSE(ContactCard110::fromJSON(JSONValue::object({{"name", "Анна"}})));
    EXPECT_FALSE(ContactCard110::fromJSON(JSONValue::object({{"name", "Анна"}, {"phones", JSONValue::array({1})}})));
}

} // namespace qelt
