#pragma once
// The stored form of the chat records: the JSON objects that the local chat database and
// the share snapshot keep. Reading follows the keyed decoder's rules: a missing or null
// optional key is absent, a missing required key fails, and a present value of the wrong
// JSON kind fails the whole record. Dates are JSON numbers of seconds since
// 2001-01-01T00:00:00Z.

#include "Values/Date.h"
#include "Values/DecodingError.h"
#include "Values/JSONText.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstring>
#include <optional>
#include <vector>

namespace qelt {

namespace StoredDate {

// 2001-01-01T00:00:00Z in microseconds since 1970.
inline constexpr qint64 referenceMicroseconds = 978'307'200'000'000;

// Seconds since the reference date. Whole microseconds come back exactly from every
// date within about 270 years of 2001 (the double's resolution stays below half a
// microsecond there); whole seconds come back exactly much further out.
JSONValue json(Date date);
double seconds(Date date);
// The text JSONText::writeDouble makes of seconds(date), written from the microseconds
// themselves when the date has a fraction of a second and lies between one second and
// 2^32 seconds from the reference: there the double's shortest form is the fixed digits
// of the seconds and their fraction, trailing zeros cut (any decimal with fewer digits
// lies a millionth of a second or more away, more than the double's step). Other dates
// go through the double.
char* writeSeconds(char* out, Date date);
// None for a number that lies outside the microsecond range of a date.
std::optional<Date> fromSeconds(double seconds);

} // namespace StoredDate

// Reads the members of one stored object; every failure is a DecodingError that names
// the path down to the key.
class StoredReader {
public:
    // Throws typeMismatch unless the value is an object.
    StoredReader(const JSONValue& value, QStringList path);

    QString requiredText(const QString& key) const;
    std::optional<QString> text(const QString& key) const;
    bool requiredFlag(const QString& key) const;
    std::optional<bool> flag(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    Date requiredDate(const QString& key) const;
    std::optional<Date> date(const QString& key) const;
    std::optional<std::vector<double>> numbers(const QString& key) const;
    std::optional<QStringList> texts(const QString& key) const;
    // The member itself, present and not null, or throws keyNotFound / valueNotFound.
    const JSONValue& required(const QString& key) const;
    // The member when present and not null.
    const JSONValue* present(const QString& key) const;
    // The array under the key, or throws; elements are read with elementPath.
    const JSONArray& requiredArray(const QString& key) const;
    const JSONArray* array(const QString& key) const;
    const JSONObject& requiredObject(const QString& key) const;

    // The members of `keys`, which are in the stored order (ascending UTF-16 code units) and
    // distinct, found in one walk of the object; null where a key is missing. A record of
    // many members looked up key by key searched the object once for each.
    void collect(const QStringView* keys, std::size_t count, const JSONValue** found) const;
    // The typed reads above, of a member found by collect (or absent when null).
    QString requiredText(QStringView key, const JSONValue* member) const;
    std::optional<QString> text(QStringView key, const JSONValue* member) const;
    std::optional<bool> flag(QStringView key, const JSONValue* member) const;
    std::optional<qint64> integer(QStringView key, const JSONValue* member) const;
    std::optional<Date> date(QStringView key, const JSONValue* member) const;

    QStringList path(const QString& key) const;
    static QStringList elementPath(QStringList path, qsizetype index);

    [[noreturn]] static void mismatch(QStringList path, const char* expected, const JSONValue& found);
    [[noreturn]] static void corrupted(QStringList path, const QString& description);

    // Typed reads of a single value at a path.
    static QString textValue(const JSONValue& value, const QStringList& path);
    static Date dateValue(const JSONValue& value, const QStringList& path);

private:
    const JSONObject* m_object;
    QStringList m_path;
};

// Builds a stored object; optional members are written only when they hold a value.
class StoredWriter {
public:
    // Room for the members of the largest record, so that building one never regrows.
    StoredWriter() { m_members.reserve(32); }
    StoredWriter& set(const QString& key, JSONValue value);
    StoredWriter& setText(const QString& key, const std::optional<QString>& value);
    StoredWriter& setInteger(const QString& key, const std::optional<qint64>& value);
    StoredWriter& setDate(const QString& key, const std::optional<Date>& value);
    StoredWriter& setTexts(const QString& key, const std::optional<QStringList>& value);
    JSONValue value() &&;

private:
    std::vector<JSONObject::Member> m_members;
};

// Writes a stored object's encoding straight from the fields, byte for byte what
// StoredWriter's value().encoded() gives for the same members: keys are plain ASCII
// literals handed over in the stored (sorted) order, optional members only when they hold
// a value.
class StoredTextWriter {
public:
    StoredTextWriter();
    // Writes into the room of a buffer held by the caller alone (one that encodes many
    // records in turn keeps one), instead of a fresh one.
    explicit StoredTextWriter(QByteArray buffer);
    template<std::size_t N> StoredTextWriter& text(const char (&key)[N], const QString& value)
    {
        char* p = member(key, JSONText::maxStringBytes(value.size()));
        m_end = JSONText::writeString(p, value);
        return *this;
    }
    template<std::size_t N> StoredTextWriter& text(const char (&key)[N], const std::optional<QString>& value)
    {
        return value ? text(key, *value) : *this;
    }
    template<std::size_t N> StoredTextWriter& flag(const char (&key)[N], bool value)
    {
        m_end = JSONText::writeBool(member(key, 5), value);
        return *this;
    }
    template<std::size_t N> StoredTextWriter& integer(const char (&key)[N], qint64 value)
    {
        m_end = JSONText::writeInteger(member(key, JSONText::maxNumberBytes), value);
        return *this;
    }
    template<std::size_t N> StoredTextWriter& integer(const char (&key)[N], const std::optional<qint64>& value)
    {
        return value ? integer(key, *value) : *this;
    }
    // A value the value model encoded already (an array, an object).
    template<std::size_t N> StoredTextWriter& encoded(const char (&key)[N], QByteArrayView value)
    {
        char* p = member(key, value.size());
        std::memcpy(p, value.data(), std::size_t(value.size()));
        m_end = p + value.size();
        return *this;
    }
    template<std::size_t N> StoredTextWriter& date(const char (&key)[N], const std::optional<Date>& value)
    {
        if (value)
            m_end = StoredDate::writeSeconds(member(key, JSONText::maxNumberBytes), *value);
        return *this;
    }
    QByteArray bytes() &&;

private:
    // Writes the separator and the key, and answers where its value of at most
    // `valueBytes` goes, with room for the closing brace after it. Inline, the key's
    // copy has its size known: a record is some thirty members.
    template<std::size_t N> char* member(const char (&key)[N], qsizetype valueBytes)
    {
        constexpr std::size_t size = N - 1;
        const qsizetype used = m_end - m_out.constData();
        if (used + qsizetype(size) + 4 + valueBytes + 1 > m_out.size())
            grow(used + qsizetype(size) + 4 + valueBytes + 1);
        char* p = m_end;
        if (used > 1)
            *p++ = ',';
        *p++ = '"';
        std::memcpy(p, key, size);
        p += size;
        *p++ = '"';
        *p++ = ':';
        return p;
    }
    // Room for `needed` bytes in all, what is written kept.
    void grow(qsizetype needed);

    QByteArray m_out; // its size is the room; what is written ends at m_end
    char* m_end;
};

JSONValue textsJSON(const QStringList& texts);

} // namespace qelt
