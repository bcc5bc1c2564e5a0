// Reading the first card of a vCard file. Only the name and the phones are taken;
// every other property (photos included) is passed over.

#include "Chats/ContactCard110.h"

#include "Values/VCardReader.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace qelt {

std::optional<ContactCard110> ContactCard110::read(const QString& path)
{
    const QFileInfo info(path);
    // A link is not a regular file, whatever it points at.
    if (path.isEmpty() || info.isSymLink() || !info.isFile() || info.size() <= 0 || info.size() > maxBytes)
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
    const QString text = VCardReader::decoded(bytes);
    if (VCardReader::lineCount(text) > maxVCardLines)
        return std::nullopt;

    bool inCard = false;
    QString formatted;
    QString structured;
    QStringList phones;
    VCardReader lines(text);
    VCardReader::Line line;
    while (lines.next(line)) {
        if (!inCard) {
            if (line.kind == VCardReader::Kind::end)
                return std::nullopt;
            inCard = line.kind == VCardReader::Kind::begin;
            continue;
        }
        if (line.kind == VCardReader::Kind::begin)
            return std::nullopt;
        if (line.kind == VCardReader::Kind::end)
            return fromName(formatted.isEmpty() ? structured : formatted, phones);
        const bool fn = line.is(u"FN");
        const bool n = line.is(u"N");
        // Only these three are read: every other line has no effect, whatever its value.
        if (!fn && !n && !(line.is(u"TEL") && phones.size() < maxPhones))
            continue;
        const std::optional<QString> value = VCardReader::value(line);
        if (!value)
            continue;
        if (fn) {
            formatted = VCardReader::unescaped(*value);
        } else if (n) {
            // Split at the unescaped ";" only: an escaped one belongs to the name (a double
            // family name), and splitting there would take its second half for the given name.
            const QStringList parts = VCardReader::components(*value);
            QStringList words;
            // Given name, then family name.
            for (const QString& word : {parts.value(1), parts.value(0)})
                if (!word.isEmpty())
                    words << word;
            structured = words.join(u' ');
        } else {
            QStringView number(*value);
            if (number.startsWith(u"tel:"))
                number = number.mid(4);
            phones << VCardReader::unescaped(number);
        }
    }
    return std::nullopt; // the card never ended
}

} // namespace qelt
