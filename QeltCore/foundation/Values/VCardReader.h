#pragma once
// The lines of a vCard file (versions 2.1 to 4.0) as every reader of one sees them: CR LF,
// a lone CR and a lone LF each end a line; a line starting with a space or a tab goes on
// the one before without that character, and a quoted-printable value ending in "=" takes
// the next line whole. What a reader keeps of a card (which card, which names, which
// bounds) is its own: the phone book reads every card, a chat's card only the first.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <optional>

namespace qelt {

class VCardReader {
public:
    // The text is read in place: it outlives the reader.
    explicit VCardReader(QStringView text) : m_text(text) {}

    // UTF-8, else ISO-8859-1 for the whole file.
    static QString decoded(const QByteArray& bytes);
    // The lines of the text before any is joined (an empty text is one empty line).
    static qsizetype lineCount(QStringView text);

    enum class Kind { begin, end, property };
    struct Line {
        Kind kind = Kind::property;
        QStringView text; // the whole joined line
        QStringView name; // the property's name without its group, as written ("TEL")
        bool is(QStringView property) const
        {
            return name.size() == property.size() && name.compare(property, Qt::CaseInsensitive) == 0;
        }
    };
    // The next joined line, valid until the following call; false after the last one.
    bool next(Line& line);

    // The value after the first colon outside a quoted parameter, quoted-printable undone in
    // its charset (else UTF-8); escapes are kept. None for a line without a name or a value
    // in another encoding (base64 photos and the like) or broken quoted-printable.
    static std::optional<QString> value(const Line& line);
    // "\n" and "\N" read as a space (a line break inside a name), any other escaped character
    // as itself; a lone backslash at the end is dropped.
    static QString unescaped(QStringView value);
    // The parts of a structured value (N: family; given; additional; ...) split at the
    // semicolons that are not escaped, each unescaped.
    static QStringList components(QStringView value);

private:
    bool physical(QStringView& line);

    QStringView m_text;
    qsizetype m_pos = 0;
    qsizetype m_lineFeed = -1;
    QStringView m_pending;
    bool m_hasPending = false;
    QString m_joined;
};

} // namespace qelt
