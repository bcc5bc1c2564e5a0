/*
 * Reads a vCard file into one entry per phone number, each carrying its card's name. The bytes are
 * decoded once, then parse joins folded lines into logical ones and passes each to Reader, which
 * keeps the state of the current card. Reader collects FN, N and TEL values and writes entries
 * only when the card ends, so a name may stand after the numbers. Limits on bytes, cards, phones
 * and text lengths bound the work a file can cause.
 */
#include "Contacts/VCardBook.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>

namespace qelt {

namespace {

// Latin-1 gives every byte a character, so the fallback cannot fail. The error flag is read only
// after the text has been produced, since decoding is what sets it.
QString decodedFile(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// "\n" and "\N" are line breaks (a space in a name), any other escaped character stands
// for itself.
QString unescaped(QStringView value)
{
    if (!value.contains(u'\\'))
        return value.toString();
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        // A lone backslash at the end escapes nothing and is dropped.
        if (++i >= value.size())
            break;
        const QChar next = value[i];
        out += (next == u'n' || next == u'N') ? QChar(u' ') : next;
    }
    return out;
}

// Already clean: no control or format character, no space but single inner ones.
bool isClean(const QString& text, qsizetype limit)
{
    if (text.size() > limit)
        return false;
    bool space = true; // at the start a space is not clean
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ') {
            if (space)
                return false;
            space = true;
            continue;
        }
        space = false;
        if (u < 0x20 || u == 0x7f)
            return false;
        if (u >= 0x80) {
            const QChar::Category category = c.category();
            if (category == QChar::Other_Control || category == QChar::Other_Format || c.isSpace())
                return false;
        }
    }
    // A space still pending here is a trailing one, which needs trimming; empty text also leaves
    // the flag set but needs no work.
    return !space || text.isEmpty();
}

// Control and format characters become spaces; the result is trimmed and cut.
QString cleaned(const QString& text, qsizetype limit)
{
    if (isClean(text, limit))
        return text;
    QString out;
    out.reserve(qMin(text.size(), limit));
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        out += (category == QChar::Other_Control || category == QChar::Other_Format) ? QChar(u' ') : c;
    }
    // Runs after the replacement, so spaces put in for control characters merge with their
    // neighbours, and before the cut, so the limit counts only characters that stay.
    out = out.simplified();
    if (out.size() > limit) {
        qsizetype cut = limit;
        // A character outside the basic plane takes two units, and cutting between them would
        // leave half of it. With a limit of 4, "abc" followed by an emoji is cut to "abc".
        if (out[cut - 1].isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    return out;
}

// The value of a hexadecimal digit in either case, or -1 for any other character.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Quoted-printable text in the named charset; a broken "=" sequence is kept as it stands.
QString quotedPrintable(QStringView value, QStringView charset)
{
    // Bytes are gathered first and decoded together because one character may span several
    // sequences: "=C3=A9" gives bytes 195 (12 * 16 + 3) and 169, which are a single letter in
    // UTF-8.
    QByteArray bytes;
    bytes.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'=' && i + 2 < value.size()) {
            const int high = hexDigit(value[i + 1]);
            const int low = hexDigit(value[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += c.unicode() < 0x100 ? char(c.unicode()) : '?';
    }
    if (charset.compare(u"ISO-8859-1", Qt::CaseInsensitive) == 0 || charset.compare(u"LATIN1", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(bytes);
    // An unknown charset, or one that does not fit the bytes, falls through to the UTF-8 and
    // Latin-1 attempt below.
    if (!charset.isEmpty() && charset.compare(u"UTF-8", Qt::CaseInsensitive) != 0) {
        QStringDecoder named(charset.toString().toLatin1().constData());
        if (named.isValid()) {
            QString text = named(bytes);
            if (!named.hasError())
                return text;
        }
    }
    return decodedFile(bytes);
}

// What the part of a line before its colon says about the value. The views point into that line
// and are valid only as long as it is.
struct Head {
    QStringView name; // without its group
    bool quotedPrintable = false;
    bool otherEncoding = false; // base64 photos and the like
    QStringView charset;
};

Head headOf(QStringView head)
{
    Head out;
    qsizetype end = head.indexOf(u';');
    QStringView name = end < 0 ? head : head.left(end);
    const qsizetype dot = name.lastIndexOf(u'.');
    out.name = dot < 0 ? name : name.sliced(dot + 1);
    while (end >= 0) {
        const qsizetype start = end + 1;
        end = head.indexOf(u';', start);
        const QStringView param = end < 0 ? head.sliced(start) : head.sliced(start, end - start);
        const qsizetype eq = param.indexOf(u'=');
        const QStringView key = eq < 0 ? QStringView() : param.left(eq);
        const QStringView value = eq < 0 ? param : param.sliced(eq + 1);
        // A parameter without "=" may be an encoding too, as in "TEL;QUOTED-PRINTABLE:". Such a
        // bare word sets otherEncoding only if it is BASE64, so a bare type such as CELL does not
        // cause the number to be skipped.
        if (eq < 0 || key.compare(u"ENCODING", Qt::CaseInsensitive) == 0) {
            if (value.compare(u"QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0)
                out.quotedPrintable = true;
            else if (eq >= 0 || value.compare(u"BASE64", Qt::CaseInsensitive) == 0)
                out.otherEncoding = true;
        } else if (key.compare(u"CHARSET", Qt::CaseInsensitive) == 0) {
            out.charset = value;
        }
    }
    return out;
}

// The first colon outside a quoted parameter value.
qsizetype valueColon(QStringView line)
{
    // In TEL;X="a:b":12 the colon at index 8 is inside quotes, so the result is 11. A quote that
    // is never closed hides the colons after it and gives -1.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"')
            quoted = !quoted;
        else if (c == u':' && !quoted)
            return i;
    }
    return -1;
}

bool holdsDigit(QStringView text)
{
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            return true;
    return false;
}

// Takes logical lines in file order and appends finished cards to the vector it was given, which
// must outlive it.
class Reader {
public:
    explicit Reader(std::vector<PhoneBookEntry>& out) : m_out(out) {}

    // False once no more cards are read.
    bool line(QStringView line)
    {
        if (line.isEmpty())
            return true;
        const QChar first = line.front();
        // Length and first letter are compared first as a cheap filter before the full comparison,
        // since this runs for every non-empty line.
        if (line.size() == 11 && (first == u'B' || first == u'b') && line.compare(u"BEGIN:VCARD", Qt::CaseInsensitive) == 0) {
            // A card that never ended is dropped with the next one's start.
            startCard();
            return true;
        }
        if (!m_inCard)
            return true;
        if (line.size() == 9 && (first == u'E' || first == u'e') && line.compare(u"END:VCARD", Qt::CaseInsensitive) == 0) {
            endCard();
            // Every ended card counts, even one without phones. The card that reaches the limit
            // has already been stored when false is returned.
            return ++m_cards < VCardBook::maxCards;
        }
        // The name first: most lines are of properties that are not read.
        qsizetype nameEnd = 0;
        while (nameEnd < line.size() && line[nameEnd] != u':' && line[nameEnd] != u';')
            ++nameEnd;
        QStringView name = line.left(nameEnd);
        // A group prefix is cut off, so "item1.TEL" is read as TEL.
        if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
            name = name.sliced(dot + 1);
        const bool fn = name.size() == 2 && name.compare(u"FN", Qt::CaseInsensitive) == 0;
        const bool n = name.size() == 1 && (name.front() == u'N' || name.front() == u'n');
        const bool tel = name.size() == 3 && name.compare(u"TEL", Qt::CaseInsensitive) == 0;
        if (!fn && !n && !tel)
            return true;
        const qsizetype colon = valueColon(line);
        if (colon <= 0)
            return true;
        const Head head = headOf(line.left(colon));
        if (head.otherEncoding)
            return true;
        if (tel && m_phones.size() >= VCardBook::maxPhonesPerCard)
            return true;
        QStringView raw = line.sliced(colon + 1);
        QString decoded;
        // The decoded string is declared outside this block because raw becomes a view of it and
        // is used further down.
        if (head.quotedPrintable) {
            decoded = quotedPrintable(raw, head.charset);
            raw = decoded;
        }
        if (fn) {
            m_formatted = cleaned(unescaped(raw), VCardBook::maxNameCharacters);
        } else if (n) {
            // Composed at the card's end, only when it has no FN.
            m_structured = raw.toString();
        } else {
            QStringView number = raw.trimmed();
            if (number.startsWith(u"tel:", Qt::CaseInsensitive))
                number = number.sliced(4);
            const QString text = cleaned(unescaped(number), VCardBook::maxNumberCharacters);
            // A value such as "unknown" holds no digit and yields no entry.
            if (holdsDigit(text))
                m_phones.push_back(text);
        }
        return true;
    }

private:
    // Given, additional and family names, as a person is addressed.
    static QString structuredName(QStringView value)
    {
        // Splits at ";" into family, given, additional, prefix and suffix parts, of which the
        // first three are used: "Doe;Jane;Ann;;" becomes "Jane Ann Doe". Splitting comes before
        // unescaping, otherwise an escaped ";" inside a name would divide it.
        QList<QString> parts;
        QString part;
        for (qsizetype i = 0; i < value.size() && parts.size() < 5; ++i) {
            const QChar c = value[i];
            // The escape is copied whole, backslash included, so its second character cannot act
            // as a separator and unescaped can still resolve it later.
            if (c == u'\\' && i + 1 < value.size()) {
                part += c;
                part += value[++i];
            } else if (c == u';') {
                parts << part;
                part.clear();
            } else {
                part += c;
            }
        }
        parts << part;
        QStringList words;
        // value(index) gives an empty string for a part that is not there, so a short value such
        // as "Doe" needs no check of its own.
        for (const int index : {1, 2, 0}) {
            const QString word = cleaned(unescaped(parts.value(index)), VCardBook::maxNameCharacters);
            if (!word.isEmpty())
                words << word;
        }
        return cleaned(words.join(u' '), VCardBook::maxNameCharacters);
    }

    void startCard()
    {
        // Everything from the previous card is cleared, so its name or numbers cannot pass to this
        // one.
        m_inCard = true;
        m_formatted.clear();
        m_structured.clear();
        m_phones.clear();
    }

    void endCard()
    {
        m_inCard = false;
        // Leaving early also avoids composing a name nobody would use.
        if (m_phones.empty())
            return;
        // FN wins over N. With neither, the name is empty and the numbers are still stored.
        const QString name = m_formatted.isEmpty() ? structuredName(m_structured) : m_formatted;
        for (QString& phone : m_phones)
            m_out.push_back(PhoneBookEntry{std::move(phone), name});
        m_phones.clear();
    }

    std::vector<PhoneBookEntry>& m_out;
    bool m_inCard = false;
    int m_cards = 0;
    QString m_formatted;
    // An owned copy of the raw N value, because the line it came from may be gone by the card's
    // end.
    QString m_structured;
    std::vector<QString> m_phones;
};

// Keeps a base64 value, which may end in "=" as padding, from being joined with the line after it.
bool quotedPrintableHead(QStringView line)
{
    const qsizetype colon = valueColon(line);
    return colon > 0 && headOf(line.left(colon)).quotedPrintable;
}

} // namespace

std::vector<PhoneBookEntry> VCardBook::parse(const QByteArray& bytes)
{
    std::vector<PhoneBookEntry> out;
    // Too many bytes give an empty result here, whereas read reports the same case by throwing.
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return out;
    const QString text = decodedFile(bytes);
    const QStringView all(text);
    Reader reader(out);
    // The logical line being gathered: a view of the text until a fold joins it.
    QStringView current;
    QString joined;
    bool gathering = false;
    const auto extend = [&](QStringView more, bool dropLast) {
        // The first fold copies the line out of the text; later folds find current already viewing
        // joined and append in place. Appending may move the buffer, so current has to be set
        // again afterwards.
        if (current.data() != joined.constData()) {
            joined = current.toString();
        }
        if (dropLast)
            joined.chop(1);
        joined += more;
        current = joined;
    };
    qsizetype pos = 0;
    // A last line without a line break is still read: end becomes the text's size and pos then
    // passes it, which ends the loop.
    while (pos <= all.size()) {
        qsizetype end = all.indexOf(u'\n', pos);
        if (end < 0)
            end = all.size();
        QStringView line = all.sliced(pos, end - pos);
        if (line.endsWith(u'\r'))
            line.chop(1);
        pos = end + 1;
        if (gathering && (line.startsWith(u' ') || line.startsWith(u'\t'))) {
            // Only one leading blank belongs to the fold: "TEL:12" followed by " 34" gives
            // "TEL:1234".
            extend(line.sliced(1), false);
            continue;
        }
        // 2.1's soft line break: a quoted-printable value ending in "=" goes on.
        if (gathering && current.endsWith(u'=') && quotedPrintableHead(current)) {
            // The closing "=" goes before joining, so "=C3=" followed by "=A9" becomes "=C3=A9".
            extend(line, true);
            continue;
        }
        // A line is handed over only once the next one proves not to continue it, so the reader
        // runs one line behind.
        if (gathering && !reader.line(current))
            return out;
        current = line;
        gathering = true;
    }
    // The last gathered line has no successor to push it out; without this call a file ending
    // right at END:VCARD would lose its last card.
    if (gathering)
        reader.line(current);
    return out;
}

std::vector<PhoneBookEntry> VCardBook::read(const QString& path)
{
    const QFileInfo info(path);
    // A folder is reported as missing too, since only a regular file passes.
    if (path.isEmpty() || !info.isFile())
        throw Unreadable{Unreadable::Reason::missing};
    if (info.size() > maxBytes)
        throw Unreadable{Unreadable::Reason::tooLarge};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Unreadable{Unreadable::Reason::failed};
    // A file that grew since it was measured is not read past the bound.
    const QByteArray bytes = file.read(maxBytes + 1);
    // The one extra byte requested tells a file of exactly maxBytes, which is accepted, from a
    // longer one.
    if (bytes.size() > maxBytes)
        throw Unreadable{Unreadable::Reason::tooLarge};
    return parse(bytes);
}

} // namespace qelt
