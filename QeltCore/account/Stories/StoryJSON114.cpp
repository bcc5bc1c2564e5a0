/*
 * Reads single JSON values and text forms strictly, giving nothing instead of converting or
 * repairing. The value readers accept a null pointer, so a pointer from a key lookup needs no test
 * first. They build on each other: count on integer, isTrue on boolean, and the JSON form of
 * strictDate on text and the text form. The functions share no mutable state.
 */
#include "Stories/StoryJSON114.h"


#include <limits>

namespace qelt::story114 {

std::optional<QString> text(const JSONValue* value)
{
    if (!value || value->kind() != JSONValue::Kind::String)
        return std::nullopt;
    return value->stringValue();
}

std::optional<qint64> integer(const JSONValue* value)
{
    if (!value || value->kind() != JSONValue::Kind::Int)
        return std::nullopt;
    return value->intValue();
}

std::optional<bool> boolean(const JSONValue* value)
{
    if (!value || value->kind() != JSONValue::Kind::Bool)
        return std::nullopt;
    return value->boolValue();
}

bool isTrue(const JSONValue* value) { return boolean(value) == true; }

std::optional<qint64> count(const JSONValue* value)
{
    const std::optional<qint64> n = integer(value);
    // Casting to unsigned turns a negative into a huge number, so one comparison rejects both
    // ends: -1 becomes 2^64 - 1, far above maxCount.
    if (!n || quint64(*n) > quint64(maxCount))
        return std::nullopt;
    return n;
}

bool hasExactKeys(const JSONObject& object, std::initializer_list<QStringView> keys)
{
    // Equal sizes plus the presence of every listed key leave no room for an extra one, provided
    // the caller lists no key twice.
    if (object.size() != keys.size())
        return false;
    for (QStringView key : keys) {
        if (!object.contains(key))
            return false;
    }
    return true;
}

bool isIdentifier(QStringView text) { return hasIdentifierCharacters(text, 191); }

bool hasIdentifierCharacters(QStringView text, qsizetype maxLength)
{
    if (text.isEmpty() || text.size() > maxLength)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
            || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<qint64> revision(QStringView text)
{
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    // "0" is fine but "007" is not, so each number has a single spelling.
    if (text.size() > 1 && text.front() == u'0')
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + quint64(c.unicode() - '0'); // 19 digits fit in 64 unsigned bits
    }
    // Nineteen digits can still exceed the signed range: 9223372036854775807 passes,
    // 9223372036854775808 does not.
    if (value > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(value);
}

namespace {

// \A[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}Z\z
bool hasTimestampForm(QStringView t)
{
    static constexpr char form[] = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (t.size() != qsizetype(sizeof(form) - 1))
        return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (form[i] == 'd' ? (c < '0' || c > '9') : c != char16_t(form[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<Date> strictDate(QStringView text)
{
    // Read by hand: a calendar date and a time that exist, in the one canonical form, so
    // the text is exactly what writing the instant back gives (no 30 February, hour 24
    // or second 60). A page holds two of these per story.
    if (!hasTimestampForm(text))
        return std::nullopt;
    const auto number = [&](qsizetype at, qsizetype digits) {
        int value = 0;
        for (qsizetype i = at; i < at + digits; ++i)
            value = value * 10 + (text[i].unicode() - '0');
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2), millis = number(20, 3);
    // The day's upper bound waits for the table below, which needs a valid month as its index.
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > days[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    // Days since 1970-01-01 of the proleptic Gregorian calendar.
    const int y = year - (month <= 2 ? 1 : 0);
    // Years are counted from March, so a leap day falls at the end, and January and February
    // belong to the year before. The year is at least 1, so y is never negative and the division
    // rounds down.
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 moves day zero from 1 March of year 0 to
    // 1970-01-01. For that date y is 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra
    // 135080, giving 584388 + 135080 - 719468 = 0.
    const qint64 civilDays = qint64(era) * 146097 + dayOfEra - 719468;
    return Date::fromMilliseconds(((civilDays * 24 + hour) * 60 + minute) * 60000 + second * 1000 + millis);
}

std::optional<Date> strictDate(const JSONValue* value)
{
    const std::optional<QString> t = text(value);
    return t ? strictDate(*t) : std::nullopt;
}

} // namespace qelt::story114
