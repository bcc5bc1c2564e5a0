// Reading the first card of a vCard file. Only the name and the phones are taken;
// every other property (photos included) is passed over.

#include "Chats/ContactCard110.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>

#include <charconv>
#include <deque>
#include <vector>

namespace qelt {

namespace {

const QString quotedPrintableMark = QStringLiteral("ENCODING=QUOTED-PRINTABLE");

std::optional<QString> utf8(const QByteArray& bytes)
{
    // Stateless: a sequence cut at the end is an error too, not a pending state.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// "\n" and "\N" stand for a line break, shown as a space; any other escaped character
// stands for itself; a lone backslash at the end is dropped.
QString unescaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i >= value.size())
            break;
        const QChar next = value[i];
        out += (next == u'n' || next == u'N') ? QChar(u' ') : next;
    }
    return out;
}

std::optional<QString> quotedPrintable(QStringView value, bool latin1)
{
    const QByteArray in = value.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '=') {
            out += in[i];
            continue;
        }
        // Two hexadecimal digits, both of them (an unsigned read takes no sign).
        unsigned value = 0;
        const char* digits = in.constData() + i + 1;
        if (i + 2 >= in.size() || std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2)
            return std::nullopt;
        out += char(value);
        i += 2;
    }
    if (latin1)
        return QString::fromLatin1(out);
    return utf8(out);
}

// Upper-casing never makes a text shorter: a line longer than the word cannot become it.
bool isUpperCased(QStringView line, QStringView word)
{
    return line.size() <= word.size() && line.toString().toUpper() == word;
}

// The property name without its parameters and group, upper-cased: "item1.TEL;TYPE=CELL"
// gives "TEL"; empty when a piece is missing. Only the three names read are told apart:
// any other comes back as "?" (so a long name is never upper-cased).
QString propertyName(QStringView head)
{
    // The first piece between ";" that is not empty, then its last piece between ".".
    qsizetype start = 0;
    while (start < head.size() && head[start] == u';')
        ++start;
    qsizetype end = start;
    while (end < head.size() && head[end] != u';')
        ++end;
    QStringView piece = head.sliced(start, end - start);
    while (piece.endsWith(u'.'))
        piece.chop(1);
    const qsizetype dot = piece.lastIndexOf(u'.');
    if (dot >= 0)
        piece = piece.sliced(dot + 1);
    if (piece.isEmpty())
        return {};
    for (QStringView known : {u"FN", u"N", u"TEL"})
        if (isUpperCased(piece, known))
            return known.toString();
    return QStringLiteral("?");
}

// The text's lines: CR LF, a lone CR and a lone LF each end one; empty lines are kept.
QList<QStringView> linesOf(QStringView text)
{
    QList<QStringView> lines;
    const QList<QStringView> parts = text.split(u'\n');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QStringView line = parts[i];
        if (i + 1 < parts.size() && line.endsWith(u'\r'))
            line.chop(1); // the CR of a CR LF; at the very end a CR is a break of its own
        if (!line.contains(u'\r')) {
            lines.append(line);
            continue;
        }
        for (const QStringView part : line.split(u'\r'))
            lines.append(part);
    }
    return lines;
}

// Folded lines joined: a quoted-printable line ending in "=" takes the next line whole,
// a line starting with a space or a tab continues the one before without that
// character. Lines that were not joined stay views of the text; joined ones live in
// `joined`.
std::vector<QStringView> unfolded(const QList<QStringView>& lines, std::deque<QString>& joined)
{
    std::vector<QStringView> out;
    out.reserve(std::size_t(lines.size()));
    bool lastJoined = false;     // the last line lives in `joined`
    bool markSeen = false;       // its upper-cased form holds the mark
    qsizetype markCheckedTo = 0; // how far into it the mark was looked for
    auto lastHoldsMark = [&] {
        if (!markSeen) {
            // Only what came since the last look can bring the mark in: look at it with its seam.
            const qsizetype from = qMax<qsizetype>(0, markCheckedTo - quotedPrintableMark.size());
            markSeen = out.back().sliced(from).toString().toUpper().contains(quotedPrintableMark);
            markCheckedTo = out.back().size();
        }
        return markSeen;
    };
    auto append = [&](QStringView more, bool chopLast) {
        if (!lastJoined) {
            joined.emplace_back(out.back().toString());
            lastJoined = true;
        }
        QString& last = joined.back();
        if (chopLast)
            last.chop(1);
        last += more;
        out.back() = last;
    };
    for (const QStringView line : lines) {
        if (!out.empty() && out.back().endsWith(u'=') && lastHoldsMark()) {
            append(line, true);
        } else if (!out.empty() && (line.startsWith(u' ') || line.startsWith(u'\t'))) {
            append(line.sliced(1), false);
        } else {
            out.push_back(line);
            lastJoined = false;
            markSeen = false;
            markCheckedTo = 0;
        }
    }
    return out;
}

} // namespace

std::optional<ContactCard110> ContactCard110::read(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() <= 0 || info.size() > maxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.isEmpty())
        return std::nullopt;
    return parse(bytes);
}

std::optional<ContactCard110> ContactCard110::parse(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return std::nullopt;
    QString text = utf8(bytes).value_or(QString());
    if (text.isNull())
        text = QString::fromLatin1(bytes);
    const QList<QStringView> lines = linesOf(text);
    if (lines.size() > maxVCardLines)
        return std::nullopt;

    bool inCard = false;
    QString formatted;
    QString structured;
    QStringList phones;
    std::deque<QString> joined;
    for (const QStringView line : unfolded(lines, joined)) {
        if (!inCard) {
            if (isUpperCased(line, u"END:VCARD"))
                return std::nullopt;
            inCard = isUpperCased(line, u"BEGIN:VCARD");
            continue;
        }
        if (isUpperCased(line, u"BEGIN:VCARD"))
            return std::nullopt;
        if (isUpperCased(line, u"END:VCARD"))
            return fromName(formatted.isEmpty() ? structured : formatted, phones);
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringView head = line.left(colon);
        const QString name = propertyName(head);
        // Only these three are read: every other line has no effect, whatever its value.
        if (name != u"FN" && name != u"N" && !(name == u"TEL" && phones.size() < maxPhones))
            continue;
        QString value = line.sliced(colon + 1).toString();
        const QString upperHead = head.toString().toUpper();
        if (upperHead.contains(quotedPrintableMark)) {
            const std::optional<QString> decoded =
                quotedPrintable(value, upperHead.contains(QStringLiteral("CHARSET=ISO-8859-1")));
            if (!decoded)
                continue;
            value = *decoded;
        } else if (upperHead.contains(QStringLiteral("ENCODING="))) {
            continue; // base64 photos and the like
        }
        if (name == u"FN") {
            formatted = unescaped(value);
        } else if (name == u"N") {
            const QList<QStringView> parts = QStringView(value).split(u';');
            const QString family = unescaped(parts.value(0));
            const QString given = parts.size() > 1 ? unescaped(parts[1]) : QString();
            QStringList words;
            if (!given.isEmpty())
                words << given;
            if (!family.isEmpty())
                words << family;
            structured = words.join(u' ');
        } else {
            QStringView number(value);
            if (number.startsWith(u"tel:"))
                number = number.mid(4);
            phones << unescaped(number);
        }
    }
    return std::nullopt; // the card never ended
}

} // namespace qelt
