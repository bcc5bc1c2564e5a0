/*
 * Reads vCard text in two layers: physical cuts it at its line ends, and next glues continuation
 * lines together and tells card borders from properties. The value of a property line is taken
 * separately by value, whose result still holds its escapes and then goes to either unescaped or
 * components. The reader carries the position, one line read ahead and the buffer for joined lines
 * from call to call, while the static helpers keep no state. Lines are views into the text or that
 * buffer, and a value that cannot be decoded comes back as none.
 */
#include "Values/VCardReader.h"

#include <QtCore/QStringDecoder>

#include <charconv>

namespace qelt {

namespace {

std::optional<QString> utf8(const QByteArray& bytes)
{
    // Stateless: a sequence cut at the end is an error too, not a pending state.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work when its result is converted to the QString, so hasError has an
    // answer only after this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

struct Head {
    bool quotedPrintable = false;
    bool otherEncoding = false;
    // A view into the line it was read from, so it must not outlive that line.
    QStringView charset;
};

// The parameters after the name: "ENCODING=QUOTED-PRINTABLE" or 2.1's bare
// "QUOTED-PRINTABLE", any other encoding, and the charset.
Head headOf(QStringView head)
{
    Head out;
    qsizetype end = head.indexOf(u';');
    while (end >= 0) {
        const qsizetype start = end + 1;
        end = head.indexOf(u';', start);
        const QStringView param = end < 0 ? head.sliced(start) : head.sliced(start, end - start);
        const qsizetype eq = param.indexOf(u'=');
        const QStringView key = eq < 0 ? QStringView() : param.left(eq);
        const QStringView value = eq < 0 ? param : param.sliced(eq + 1);
        // A bare parameter has no key and is tried as an encoding: "HOME" changes nothing,
        // "BASE64" marks another encoding. With "ENCODING=" any value but QUOTED-PRINTABLE does.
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

// Tells a soft line break from a base64 value that merely ends in "=" padding, which must not
// swallow the next line.
bool quotedPrintableHead(QStringView line)
{
    const qsizetype colon = valueColon(line);
    return colon > 0 && headOf(line.left(colon)).quotedPrintable;
}

// Two hexadecimal digits after every "=", or none.
std::optional<QString> quotedPrintable(QStringView value, QStringView charset)
{
    const QByteArray in = value.toUtf8();
    QByteArray bytes;
    bytes.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '=') {
            bytes += in[i];
            continue;
        }
        // Both digits (an unsigned read takes no sign).
        unsigned byte = 0;
        const char* digits = in.constData() + i + 1;
        // "=" needs two bytes after it, and both must be consumed: "=4G" stops after one digit and
        // fails the whole value.
        if (i + 2 >= in.size() || std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2)
            return std::nullopt;
        bytes += char(byte);
        i += 2;
    }
    if (charset.compare(u"ISO-8859-1", Qt::CaseInsensitive) == 0 || charset.compare(u"LATIN1", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(bytes);
    // An unknown charset, or bytes that do not fit the named one, falls through to UTF-8; if that
    // fails too, there is no value.
    if (!charset.isEmpty() && charset.compare(u"UTF-8", Qt::CaseInsensitive) != 0) {
        QStringDecoder named(charset.toString().toLatin1().constData());
        if (named.isValid()) {
            QString text = named(bytes);
            if (!named.hasError())
                return text;
        }
    }
    return utf8(bytes);
}

} // namespace

QString VCardReader::decoded(const QByteArray& bytes)
{
    std::optional<QString> text = utf8(bytes);
    return text ? std::move(*text) : QString::fromLatin1(bytes);
}

qsizetype VCardReader::lineCount(QStringView text)
{
    // Must agree with physical: "a\r\nb\rc" has one LF and one lone CR, so three lines, and a text
    // ending in a line end counts an empty last one.
    qsizetype lines = 1;
    for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1))
        ++lines;
    // A CR ends a line of its own unless an LF follows it.
    for (qsizetype i = text.indexOf(u'\r'); i >= 0; i = text.indexOf(u'\r', i + 1))
        if (i + 1 == text.size() || text[i + 1] != u'\n')
            ++lines;
    return lines;
}

bool VCardReader::physical(QStringView& line)
{
    // A position equal to the size still yields one empty line; only one past it is the end.
    if (m_pos > m_text.size())
        return false;
    // The next LF is looked for once, however many lone CRs come before it.
    if (m_lineFeed < m_pos) {
        m_lineFeed = m_text.indexOf(u'\n', m_pos);
        if (m_lineFeed < 0)
            m_lineFeed = m_text.size();
    }
    line = m_text.sliced(m_pos, m_lineFeed - m_pos);
    const qsizetype cr = line.indexOf(u'\r');
    if (cr < 0) {
        // Without a further LF, m_lineFeed is the text's size, so this steps past the end and the
        // next call answers false.
        m_pos = m_lineFeed + 1;
    } else if (cr + 1 == line.size() && m_lineFeed < m_text.size()) {
        line.chop(1); // CR LF
        m_pos = m_lineFeed + 1;
    } else {
        line = line.left(cr); // a lone CR
        m_pos += cr + 1;
    }
    return true;
}

bool VCardReader::next(Line& out)
{
    QStringView current;
    if (m_hasPending) {
        current = m_pending;
        m_hasPending = false;
    } else if (!physical(current)) {
        return false;
    }
    bool joined = false;
    // Copies the line into m_joined at the first join only; current is set again each time because
    // appending may move the buffer.
    const auto join = [&](QStringView more, bool dropLast) {
        if (!joined) {
            m_joined = current.toString();
            joined = true;
        }
        if (dropLast)
            m_joined.chop(1);
        m_joined += more;
        current = m_joined;
    };
    QStringView following;
    while (physical(following)) {
        // Tested before folding, so a space that opens the line after a soft break is kept as part
        // of the value.
        if (current.endsWith(u'=') && quotedPrintableHead(current)) {
            join(following, true); // 2.1's soft line break
        } else if (following.startsWith(u' ') || following.startsWith(u'\t')) {
            join(following.sliced(1), false);
        } else {
            // Always a view into the text, never into m_joined, so it survives the next call's
            // joining.
            m_pending = following;
            m_hasPending = true;
            break;
        }
    }

    out.text = current;
    out.name = {};
    if (current.size() == 11 && current.compare(u"BEGIN:VCARD", Qt::CaseInsensitive) == 0) {
        out.kind = Kind::begin;
        return true;
    }
    if (current.size() == 9 && current.compare(u"END:VCARD", Qt::CaseInsensitive) == 0) {
        out.kind = Kind::end;
        return true;
    }
    out.kind = Kind::property;
    // The first non-empty ";" piece of the head, then its last non-empty "." piece: a group
    // prefix is passed over, and so are stray separators around the name.
    const qsizetype colon = current.indexOf(u':');
    const QStringView head = colon < 0 ? current : current.left(colon);
    QStringView first;
    for (const QStringView piece : head.tokenize(u';', Qt::SkipEmptyParts)) {
        first = piece;
        break;
    }
    QStringView name;
    for (const QStringView piece : first.tokenize(u'.', Qt::SkipEmptyParts))
        name = piece;
    out.name = name;
    return true;
}

std::optional<QString> VCardReader::value(const Line& line)
{
    const qsizetype colon = valueColon(line.text);
    if (colon <= 0 || line.name.isEmpty())
        return std::nullopt;
    const Head head = headOf(line.text.left(colon));
    if (head.otherEncoding)
        return std::nullopt;
    const QStringView raw = line.text.sliced(colon + 1);
    if (head.quotedPrintable)
        return quotedPrintable(raw, head.charset);
    return raw.toString();
}

QString VCardReader::unescaped(QStringView value)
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
        // Takes the escaped character along with its backslash, so an escaped backslash followed
        // by "n" stays a backslash and an "n".
        if (++i >= value.size())
            break;
        const QChar next = value[i];
        out += (next == u'n' || next == u'N') ? QChar(u' ') : next;
    }
    return out;
}

QStringList VCardReader::components(QStringView value)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Splitting comes before unescaping, or an escaped semicolon would look like a separator:
        // "Doe\;Jr;Ann" gives "Doe;Jr" and "Ann". An empty value gives one empty part.
        if (value[i] == u'\\') {
            ++i;
        } else if (value[i] == u';') {
            parts << unescaped(value.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts << unescaped(value.sliced(qMin(start, value.size())));
    return parts;
}

} // namespace qelt
