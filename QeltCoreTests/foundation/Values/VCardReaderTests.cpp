/*
 * Runs raw card bytes through decoding, line reading and value reading, and compares the outcome
 * as a flat list of strings. linesOf drives the reader from the first line to the last for the
 * table of inputs, while the remaining tests call the static helpers directly on text.
 */
#include "Values/VCardReader.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

// Each joined line, a card's start and end as "<begin>" and "<end>", a property as
// "name|value" ("name|-" when its value is not read).
QStringList linesOf(const QByteArray& bytes)
{
    // The encoding is settled for the whole input before any line is cut. A single \xE9 in one
    // line therefore makes \xD0\x90 in the next line read as two Latin-1 characters, not as one
    // Cyrillic letter.
    const QString text = VCardReader::decoded(bytes);
    VCardReader reader(text);
    VCardReader::Line line;
    QStringList out;
    while (reader.next(line)) {
        if (line.kind == VCardReader::Kind::begin)
            out << u"<begin>"_qs;
        else if (line.kind == VCardReader::Kind::end)
            out << u"<end>"_qs;
        else if (!line.text.isEmpty())
            out << line.name.toString() + u'|' + VCardReader::value(line).value_or(u"-"_qs);
    }
    return out;
}

TEST(VCardReader, JoinsAndSplitsLinesAsEveryReaderSeesThem)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList lines;
    };
    const Case cases[] = {
        {"CR LF, a lone CR and a lone LF each end a line", "begin:vcard\r\nFN:a\rTEL:1\nEnd:VCard",
         {u"<begin>"_qs, u"FN|a"_qs, u"TEL|1"_qs, u"<end>"_qs}},
        {"a space or a tab goes on the line before, without itself", "FN:Ан\r\n на\n\t!\nTEL:2",
         {u"FN|Анна!"_qs, u"TEL|2"_qs}},
        {"a quoted-printable soft break takes the next line whole",
         "FN;ENCODING=QUOTED-PRINTABLE:=D0=90=\n=D0=BD=D0=BD=D0=B0\nNOTE:x=\nTEL:3",
         {u"FN|Анна"_qs, u"NOTE|x="_qs, u"TEL|3"_qs}},
        {"2.1's bare parameter, a named charset, Latin-1",
         "FN;QUOTED-PRINTABLE;CHARSET=windows-1251:=C0=ED=ED=E0\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Ren=E9",
         {u"FN|Анна"_qs, u"N|René"_qs}},
        {"a group, a quoted colon, escapes kept", "item1.TEL;TYPE=\"a:b\":+7\\,9", {u"TEL|+7\\,9"_qs}},
        {"other encodings, broken quoted-printable and lines without a name are not read",
         "PHOTO;ENCODING=b:/9j/\nPHOTO;BASE64:/9j/\nFN;ENCODING=QUOTED-PRINTABLE:=Z1\n:x\nplain",
         {u"PHOTO|-"_qs, u"PHOTO|-"_qs, u"FN|-"_qs, u"|-"_qs, u"plain|-"_qs}},
        {"not UTF-8: the whole file is Latin-1", "FN:Ren\xE9\nTEL:\xD0\x90", {u"FN|René"_qs, u"TEL|Ð\u0090"_qs}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linesOf(c.bytes), c.lines) << c.what;
}

TEST(VCardReader, CountsLinesBeforeJoining)
{
    EXPECT_EQ(VCardReader::lineCount(u""), 1);
    // CR LF counts as one break, so there are five breaks and six lines: a, b, c, d, the folded "
    // f" and the empty one after the last CR.
    EXPECT_EQ(VCardReader::lineCount(u"a\r\nb\rc\nd\n f\r"), 6);
}

TEST(VCardReader, SplitsStructuredValuesAtUnescapedSemicolons)
{
    EXPECT_EQ(VCardReader::components(u"Петрова\\;Смирнова;Анна;;"),
              (QStringList{u"Петрова;Смирнова"_qs, u"Анна"_qs, {}, {}}));
    // An empty value still has one component, an empty one.
    EXPECT_EQ(VCardReader::components(u""), QStringList{QString()});
    // Both \n and \N become a space, a doubled backslash becomes one, and the lone backslash at
    // the end is dropped.
    EXPECT_EQ(VCardReader::unescaped(u"a\\nb\\N\\\\c\\"), u"a b \\c"_qs);
}

} // namespace
} // namespace qelt
