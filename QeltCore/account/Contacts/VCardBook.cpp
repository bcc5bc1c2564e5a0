#include "Contacts/VCardBook.h"

#include "Values/VCardReader.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace qelt {

namespace {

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
    out = out.simplified();
    if (out.size() > limit) {
        qsizetype cut = limit;
        if (out[cut - 1].isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    return out;
}

bool holdsDigit(QStringView text)
{
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            return true;
    return false;
}

class Reader {
public:
    explicit Reader(std::vector<PhoneBookEntry>& out) : m_out(out) {}

    // False once no more cards are read.
    bool line(const VCardReader::Line& line)
    {
        if (line.kind == VCardReader::Kind::begin) {
            // A card that never ended is dropped with the next one's start.
            startCard();
            return true;
        }
        if (!m_inCard)
            return true;
        if (line.kind == VCardReader::Kind::end) {
            endCard();
            return ++m_cards < VCardBook::maxCards;
        }
        // The name first: most lines are of properties that are not read.
        const bool fn = line.name.size() == 2 && line.is(u"FN");
        const bool n = line.name.size() == 1 && line.is(u"N");
        const bool tel = line.name.size() == 3 && line.is(u"TEL");
        if (!fn && !n && !(tel && m_phones.size() < VCardBook::maxPhonesPerCard))
            return true;
        const std::optional<QString> value = VCardReader::value(line);
        if (!value)
            return true;
        if (fn) {
            m_formatted = cleaned(VCardReader::unescaped(*value), VCardBook::maxNameCharacters);
        } else if (n) {
            // Composed at the card's end, only when it has no FN.
            m_structured = *value;
        } else {
            QStringView number = QStringView(*value).trimmed();
            if (number.startsWith(u"tel:", Qt::CaseInsensitive))
                number = number.sliced(4);
            const QString text = cleaned(VCardReader::unescaped(number), VCardBook::maxNumberCharacters);
            if (holdsDigit(text))
                m_phones.push_back(text);
        }
        return true;
    }

private:
    // Given, additional and family names, as a person is addressed.
    static QString structuredName(QStringView value)
    {
        const QStringList parts = VCardReader::components(value);
        QStringList words;
        for (const int index : {1, 2, 0}) {
            const QString word = cleaned(parts.value(index), VCardBook::maxNameCharacters);
            if (!word.isEmpty())
                words << word;
        }
        return cleaned(words.join(u' '), VCardBook::maxNameCharacters);
    }

    void startCard()
    {
        m_inCard = true;
        m_formatted.clear();
        m_structured.clear();
        m_phones.clear();
    }

    void endCard()
    {
        m_inCard = false;
        if (m_phones.empty())
            return;
        const QString name = m_formatted.isEmpty() ? structuredName(m_structured) : m_formatted;
        for (QString& phone : m_phones)
            m_out.push_back(PhoneBookEntry{std::move(phone), name});
        m_phones.clear();
    }

    std::vector<PhoneBookEntry>& m_out;
    bool m_inCard = false;
    int m_cards = 0;
    QString m_formatted;
    QString m_structured;
    std::vector<QString> m_phones;
};

} // namespace

std::vector<PhoneBookEntry> VCardBook::parse(const QByteArray& bytes)
{
    std::vector<PhoneBookEntry> out;
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return out;
    const QString text = VCardReader::decoded(bytes);
    VCardReader lines(text);
    Reader reader(out);
    VCardReader::Line line;
    while (lines.next(line) && reader.line(line)) {
    }
    return out;
}

std::vector<PhoneBookEntry> VCardBook::read(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        throw Unreadable{Unreadable::Reason::missing};
    if (info.size() > maxBytes)
        throw Unreadable{Unreadable::Reason::tooLarge};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Unreadable{Unreadable::Reason::failed};
    // A file that grew since it was measured is not read past the bound.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        throw Unreadable{Unreadable::Reason::tooLarge};
    return parse(bytes);
}

} // namespace qelt
