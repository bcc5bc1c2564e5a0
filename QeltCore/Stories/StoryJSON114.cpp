/*
 * Reads single values out of story JSON without converting between kinds: a value of the wrong
 * kind, a missing one or one out of range becomes an empty optional or false. The typed readers
 * take a pointer that may be null, so a looked-up member can be passed on unchecked. The text
 * checks for identifiers, revisions and dates accept one spelling per value and refuse the rest.
 */
#include "Stories/StoryJSON114.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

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

// An absent value or one of another kind compares unequal to true, so it counts as false.
bool isTrue(const JSONValue* value) { return boolean(value) == true; }

std::optional<qint64> count(const JSONValue* value)
{
    const std::optional<qint64> n = integer(value);
    // The unsigned comparison also refuses negatives: -1 becomes 18446744073709551615, far above
    // the limit.
    if (!n || quint64(*n) > quint64(maxCount))
        return std::nullopt;
    return n;
}

bool hasExactKeys(const JSONObject& object, std::initializer_list<QStringView> keys)
{
    // Equal sizes plus the presence of each key leave no room for an extra member. This holds as
    // long as the keys passed in are distinct.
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
        // Compares plain ASCII ranges, since the Unicode letter and digit tests of QChar would let
        // other scripts through.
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
    // A leading zero is refused so that a number has one spelling: "0" passes, "00" and "07" do
    // not.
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
    // The size of the array includes the closing null character, hence the minus one; the form is
    // 24 characters long.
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
    if (!hasTimestampForm(text))
        return std::nullopt;
    const QString whole = text.toString();
    QDateTime parsed = QDateTime::fromString(whole, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    parsed = parsed.toUTC();
    // Printing the date again must give the same text. This refuses what Qt reads leniently, such
    // as 24:00:00.000, which it turns into midnight of the next day.
    if (parsed.toString(Qt::ISODateWithMs) != whole)
        return std::nullopt;
    return Date::fromMilliseconds(parsed.toMSecsSinceEpoch());
}

std::optional<Date> strictDate(const JSONValue* value)
{
    const std::optional<QString> t = text(value);
    return t ? strictDate(*t) : std::nullopt;
}

} // namespace qelt::story114
