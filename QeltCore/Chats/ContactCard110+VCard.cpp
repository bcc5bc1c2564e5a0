#include "Chats/ContactCard110.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>

namespace qelt {

namespace {

QString unescaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
        } else {
            out += c;
        }
    }
    return out;
}

// The property name without its parameters and group, upper-cased: "item1.TEL;TYPE=CELL" -> "TEL".
QString propertyName(QStringView head)
{
    QStringView name = head.left(head.indexOf(u';') < 0 ? head.size() : head.indexOf(u';'));
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
        name = name.mid(dot + 1);
    return name.toString().toUpper();
}

} // namespace

std::optional<ContactCard110> ContactCard110::read(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxVCardBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(maxVCardBytes + 1);
    if (bytes.size() > maxVCardBytes)
        return std::nullopt;
    QString text = QStringDecoder(QStringDecoder::Utf8)(bytes);

    // Folded lines continue after a line break followed by a space or a tab.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n "), QString());
    text.replace(QStringLiteral("\n\t"), QString());

    bool inCard = false;
    bool sawCard = false;
    std::optional<QString> formatted;
    std::optional<QString> structured;
    QStringList phones;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = propertyName(line.left(colon));
        const QStringView value = line.mid(colon + 1);
        if (name == u"BEGIN" && value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0) {
            if (sawCard)
                break;
            inCard = true;
            sawCard = true;
            continue;
        }
        if (!inCard)
            continue;
        if (name == u"END")
            break;
        if (name == u"FN" && !formatted) {
            formatted = unescaped(value);
        } else if (name == u"N" && !structured) {
            // family;given;additional;prefix;suffix
            const QList<QStringView> parts = value.split(u';');
            QStringList words;
            for (int k : {3, 1, 2, 0, 4}) {
                if (k < parts.size() && !parts[k].trimmed().isEmpty())
                    words << unescaped(parts[k].trimmed());
            }
            structured = words.join(u' ');
        } else if (name == u"TEL") {
            QString phone = unescaped(value);
            if (phone.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive))
                phone = phone.mid(4);
            phones << phone;
        }
    }
    if (!sawCard)
        return std::nullopt;
    QString cardName = formatted && !formatted->trimmed().isEmpty() ? *formatted : structured.value_or(QString());
    if (cardName.trimmed().isEmpty() && phones.isEmpty())
        return std::nullopt;
    return ContactCard110{cardName, phones};
}

} // namespace qelt
