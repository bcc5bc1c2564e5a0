#include "Contacts/ContactCard.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace qelt {

namespace {

// A property value's text: the characters vCard gives a meaning to escaped, line breaks
// as "\n".
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' || c == u',' || c == u';') {
            out += u'\\';
            out += c;
        } else if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("\\n");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

// A label as a TYPE value: a plain word as it is, anything else quoted, with the quotes
// and control characters a quoted value may not hold left out.
QString typeValue(const QString& label)
{
    const QString trimmed = label.trimmed();
    const bool word = std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
        return (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == u'-';
    });
    if (word)
        return trimmed;
    QString quoted(u'"');
    for (const QChar c : trimmed) {
        if (c != u'"' && c.category() != QChar::Other_Control)
            quoted += c;
    }
    return quoted + u'"';
}

// One content line, folded so that no physical line passes 75 octets; a fold never
// splits a UTF-8 sequence.
void appendLine(QByteArray& out, const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    qsizetype start = 0;
    qsizetype room = 75;
    while (bytes.size() - start > room) {
        qsizetype cut = start + room;
        while (cut > start && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        out += bytes.mid(start, cut - start);
        out += "\r\n ";
        start = cut;
        room = 74; // the continuation's leading space counts
    }
    out += bytes.mid(start);
    out += "\r\n";
}

} // namespace

QString ContactCard::displayName() const
{
    QStringList parts;
    for (const QString& part : {givenName, familyName}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(u' ');
}

QString ContactCard::summary() const
{
    QStringList lines{displayName()};
    for (const Value& phone : phones)
        lines << phone.value;
    for (const Value& email : emails)
        lines << email.value;
    return lines.join(u'\n');
}

QByteArray ContactCard::toVCard() const
{
    QByteArray out;
    appendLine(out, QStringLiteral("BEGIN:VCARD"));
    appendLine(out, QStringLiteral("VERSION:3.0"));
    appendLine(out, QStringLiteral("N:") + escaped(familyName) + u';' + escaped(givenName) + QStringLiteral(";;;"));
    appendLine(out, QStringLiteral("FN:") + escaped(displayName()));
    for (const Value& phone : phones) {
        const QString type = typeValue(phone.label);
        appendLine(out, (type.isEmpty() ? QStringLiteral("TEL") : QStringLiteral("TEL;TYPE=") + type) + u':'
                            + escaped(phone.value));
    }
    for (const Value& email : emails) {
        const QString type = typeValue(email.label);
        appendLine(out, QStringLiteral("EMAIL;TYPE=INTERNET") + (type.isEmpty() ? QString() : u',' + type) + u':'
                            + escaped(email.value));
    }
    appendLine(out, QStringLiteral("END:VCARD"));
    return out;
}

} // namespace qelt
