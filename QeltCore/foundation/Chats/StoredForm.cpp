/*
 * Turns chat records into stored JSON and back. Reading starts with a StoredReader on one object;
 * members are looked up singly or, with collect, in one walk, and the optional reads of single
 * values share the same checks either way. A wrong kind leaves as a thrown DecodingError with its
 * path. Writing has two routes: StoredWriter gathers members and gives them up as a JSONValue,
 * while StoredTextWriter puts bytes straight into a buffer that it enlarges as needed and closes
 * in bytes(). StoredDate serves both directions, between microseconds since 1970 and seconds since
 * 2001.
 */
#include "Chats/StoredForm.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qelt {

namespace {

bool isNumber(const JSONValue& value)
{
    return value.kind() == JSONValue::Kind::Int || value.kind() == JSONValue::Kind::Double;
}

// An integer member: a JSON integer, or a double that holds a whole number in range.
std::optional<qint64> exactInteger(const JSONValue& value)
{
    if (value.kind() == JSONValue::Kind::Int)
        return value.intValue();
    // 3.0 reads as 3 and 3.5 as none. NaN fails the comparison with its own truncation, and the
    // infinities fail the range test, so the cast sees representable values only.
    if (value.kind() == JSONValue::Kind::Double) {
        const double d = *value.doubleValue();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<qint64>(d);
    }
    return std::nullopt;
}

QString outOfRange() { return QStringLiteral("The date lies outside the range of a date."); }

} // namespace

double StoredDate::seconds(Date date)
{
    // Subtracted as integers, before the double comes in, so that rounding happens once, in the
    // division.
    const qint64 sinceReference = date.microsecondsSinceEpoch - referenceMicroseconds;
    return static_cast<double>(sinceReference) / 1e6;
}

char* StoredDate::writeSeconds(char* out, Date date)
{
    constexpr qint64 perSecond = 1'000'000;
    constexpr qint64 limit = (qint64(1) << 32) * perSecond;
    const qint64 micros = date.microsecondsSinceEpoch - referenceMicroseconds;
    // Past this test the fraction is not zero, which the loop that cuts trailing zeros needs in
    // order to end.
    if (micros <= -limit || micros >= limit || micros % perSecond == 0 || (micros > -perSecond && micros < perSecond))
        return JSONText::writeDouble(out, seconds(date));
    // The sign is written apart, so that quotient and remainder below are both non-negative.
    const qint64 magnitude = micros < 0 ? -micros : micros;
    if (micros < 0)
        *out++ = '-';
    out = std::to_chars(out, out + JSONText::maxNumberBytes, magnitude / perSecond).ptr;
    *out++ = '.';
    qint64 fraction = magnitude % perSecond;
    // For -1.25 s the magnitude is 1250000 and the fraction 250000, cut to 25 with two digits
    // left: "-1.25". A fraction of 050000 ends as 5, also with two digits, so its leading zero is
    // still written: "05".
    int digits = 6;
    for (; fraction % 10 == 0; fraction /= 10)
        --digits;
    // Filled from the last digit back, since the remainder yields the lowest digit first.
    for (int i = digits - 1; i >= 0; --i, fraction /= 10)
        out[i] = char('0' + fraction % 10);
    return out + digits;
}

JSONValue StoredDate::json(Date date)
{
    return JSONValue(seconds(date));
}

std::optional<Date> StoredDate::fromSeconds(double seconds)
{
    // Must precede the cast below: converting NaN or an infinity to an integer is undefined.
    if (!std::isfinite(seconds))
        return std::nullopt;
    // Whole seconds and the fraction apart, so that the fraction keeps its precision.
    const double whole = std::floor(seconds);
    // floor keeps the fraction non-negative for earlier dates too: -1.25 splits into -2 and 0.75,
    // and -2000000 + 750000 gives -1250000 microseconds.
    const double fraction = seconds - whole; // exact
    constexpr double limit = 9.2e12;          // seconds that still fit in microseconds
    // The limit leaves room for the reference added below: 9.2e18 plus about 9.8e14 stays under
    // 2^63, roughly 9.22e18.
    if (whole < -limit || whole > limit)
        return std::nullopt;
    const qint64 micros = static_cast<qint64>(whole) * 1'000'000 + std::llround(fraction * 1e6);
    return Date{micros + referenceMicroseconds};
}

namespace {

// The date of a number of seconds, none outside the range of a date.
std::optional<Date> dateOfNumber(const JSONValue& value)
{
    // The cast to double loses nothing for an accepted date: integers are exact up to 2^53, about
    // 9e15, far past the limit of fromSeconds.
    return value.kind() == JSONValue::Kind::Int ? StoredDate::fromSeconds(static_cast<double>(*value.intValue()))
                                                : StoredDate::fromSeconds(*value.doubleValue());
}

} // namespace

StoredReader::StoredReader(const JSONValue& value, QStringList path)
    : m_object(value.object())
    , m_path(std::move(path))
{
    // mismatch throws, so a constructed reader has an object and the other methods use m_object
    // unchecked. It is a pointer into the value, which therefore has to outlive the reader.
    if (!m_object)
        mismatch(m_path, "an object", value);
}

QStringList StoredReader::path(const QString& key) const
{
    QStringList result = m_path;
    result.append(key);
    return result;
}

QStringList StoredReader::elementPath(QStringList path, qsizetype index)
{
    path.append(QStringLiteral("Index %1").arg(index));
    return path;
}

void StoredReader::mismatch(QStringList path, const char* expected, const JSONValue& found)
{
    throw DecodingError::mismatch(std::move(path), expected, found);
}

void StoredReader::corrupted(QStringList path, const QString& description)
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::move(path), description);
}

const JSONValue* StoredReader::present(const QString& key) const
{
    const JSONValue* value = m_object->find(key);
    // Missing and null look the same to the caller; required tells them apart by the error it
    // throws.
    return value && !value->isNull() ? value : nullptr;
}

const JSONValue& StoredReader::required(const QString& key) const
{
    const JSONValue* value = m_object->find(key);
    if (!value)
        throw DecodingError(DecodingError::Kind::keyNotFound, path(key),
                            QStringLiteral("No value associated with key \"%1\".").arg(key));
    if (value->isNull())
        throw DecodingError(DecodingError::Kind::valueNotFound, path(key),
                            QStringLiteral("Expected a value but found null instead."));
    return *value;
}

QString StoredReader::textValue(const JSONValue& value, const QStringList& path)
{
    if (value.kind() != JSONValue::Kind::String)
        mismatch(path, "a string", value);
    return *value.stringValue();
}

Date StoredReader::dateValue(const JSONValue& value, const QStringList& path)
{
    if (!isNumber(value))
        mismatch(path, "a number", value);
    const std::optional<Date> date = dateOfNumber(value);
    if (!date)
        corrupted(path, outOfRange());
    return *date;
}

void StoredReader::collect(const QStringView* keys, std::size_t count, const JSONValue** found) const
{
    // Both lists are sorted: one walk down the two at once.
    Q_ASSERT(std::is_sorted(keys, keys + count, [](QStringView a, QStringView b) { return a.compare(b) < 0; }));
    // Keys that the walk never reaches or steps over stay null.
    std::fill(found, found + count, nullptr);
    std::size_t at = 0;
    // With keys a, c, d and members b, c: b steps over a and stops at c, member c then fills the
    // second slot, and d stays null. Unsorted keys would be stepped over and reported as missing.
    for (const JSONObject::Member& member : *m_object) {
        int order = -1;
        while (at < count && (order = keys[at].compare(member.first)) < 0)
            ++at;
        if (at == count)
            break;
        if (order == 0)
            found[at++] = &member.second;
    }
}

QString StoredReader::requiredText(QStringView key, const JSONValue* member) const
{
    if (!member)
        throw DecodingError(DecodingError::Kind::keyNotFound, path(key.toString()),
                            QStringLiteral("No value associated with key \"%1\".").arg(key));
    if (member->isNull())
        throw DecodingError(DecodingError::Kind::valueNotFound, path(key.toString()),
                            QStringLiteral("Expected a value but found null instead."));
    // Missing and null are ruled out above and text throws on another kind, so the optional holds
    // a value here.
    return *text(key, member);
}

std::optional<QString> StoredReader::text(QStringView key, const JSONValue* member) const
{
    if (!member || member->isNull())
        return std::nullopt;
    if (member->kind() != JSONValue::Kind::String)
        mismatch(path(key.toString()), "a string", *member);
    return *member->stringValue();
}

std::optional<bool> StoredReader::flag(QStringView key, const JSONValue* member) const
{
    if (!member || member->isNull())
        return std::nullopt;
    if (member->kind() != JSONValue::Kind::Bool)
        mismatch(path(key.toString()), "a boolean", *member);
    return member->isTrue();
}

std::optional<qint64> StoredReader::integer(QStringView key, const JSONValue* member) const
{
    if (!member || member->isNull())
        return std::nullopt;
    const std::optional<qint64> number = exactInteger(*member);
    // 2.5 or 1e300 is a number of unusable value and counts as corrupted data; a text or a boolean
    // is a mismatch of kind.
    if (!number) {
        if (isNumber(*member))
            corrupted(path(key.toString()), QStringLiteral("The number does not fit in a 64-bit integer."));
        mismatch(path(key.toString()), "a number", *member);
    }
    return number;
}

std::optional<Date> StoredReader::date(QStringView key, const JSONValue* member) const
{
    if (!member || member->isNull())
        return std::nullopt;
    if (!isNumber(*member))
        mismatch(path(key.toString()), "a number", *member);
    const std::optional<Date> date = dateOfNumber(*member);
    if (!date)
        corrupted(path(key.toString()), outOfRange());
    return date;
}

// The reads by key pass the found member to the overloads above, so that both ways give the same
// values and errors.
QString StoredReader::requiredText(const QString& key) const { return requiredText(key, m_object->find(key)); }

std::optional<QString> StoredReader::text(const QString& key) const { return text(QStringView(key), m_object->find(key)); }

bool StoredReader::requiredFlag(const QString& key) const
{
    const JSONValue& value = required(key);
    if (value.kind() != JSONValue::Kind::Bool)
        mismatch(path(key), "a boolean", value);
    return value.isTrue();
}

std::optional<bool> StoredReader::flag(const QString& key) const { return flag(QStringView(key), m_object->find(key)); }

std::optional<qint64> StoredReader::integer(const QString& key) const
{
    return integer(QStringView(key), m_object->find(key));
}

Date StoredReader::requiredDate(const QString& key) const { return dateValue(required(key), path(key)); }

std::optional<Date> StoredReader::date(const QString& key) const { return date(QStringView(key), m_object->find(key)); }

const JSONArray* StoredReader::array(const QString& key) const
{
    const JSONValue* value = present(key);
    if (!value)
        return nullptr;
    // An empty array comes back as a pointer to no items, so numbers and texts answer an empty
    // list for it and none for a missing or null key.
    const JSONArray* items = value->array();
    if (!items)
        mismatch(path(key), "an array", *value);
    return items;
}

const JSONArray& StoredReader::requiredArray(const QString& key) const
{
    const JSONValue& value = required(key);
    const JSONArray* items = value.array();
    if (!items)
        mismatch(path(key), "an array", value);
    return *items;
}

const JSONObject& StoredReader::requiredObject(const QString& key) const
{
    const JSONValue& value = required(key);
    const JSONObject* members = value.object();
    if (!members)
        mismatch(path(key), "an object", value);
    return *members;
}

std::optional<std::vector<double>> StoredReader::numbers(const QString& key) const
{
    const JSONArray* items = array(key);
    if (!items)
        return std::nullopt;
    std::vector<double> result;
    result.reserve(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
        // A null element is not skipped: like any other kind that is no number, it fails the whole
        // list, with its zero-based index in the path.
        const JSONValue& item = (*items)[i];
        if (!isNumber(item))
            mismatch(elementPath(path(key), qsizetype(i)), "a number", item);
        result.push_back(*item.doubleValue());
    }
    return result;
}

std::optional<QStringList> StoredReader::texts(const QString& key) const
{
    const JSONArray* items = array(key);
    if (!items)
        return std::nullopt;
    QStringList result;
    result.reserve(qsizetype(items->size()));
    for (std::size_t i = 0; i < items->size(); ++i)
        result.append(textValue((*items)[i], elementPath(path(key), qsizetype(i))));
    return result;
}

StoredWriter& StoredWriter::set(const QString& key, JSONValue value)
{
    // Appended in call order, without a look for an earlier member of the same key.
    m_members.emplace_back(key, std::move(value));
    return *this;
}

StoredWriter& StoredWriter::setText(const QString& key, const std::optional<QString>& value)
{
    if (value)
        m_members.emplace_back(key, *value);
    return *this;
}

StoredWriter& StoredWriter::setInteger(const QString& key, const std::optional<qint64>& value)
{
    if (value)
        m_members.emplace_back(key, *value);
    return *this;
}

StoredWriter& StoredWriter::setDate(const QString& key, const std::optional<Date>& value)
{
    if (value)
        m_members.emplace_back(key, StoredDate::json(*value));
    return *this;
}

StoredWriter& StoredWriter::setTexts(const QString& key, const std::optional<QStringList>& value)
{
    if (value)
        m_members.emplace_back(key, textsJSON(*value));
    return *this;
}

JSONValue StoredWriter::value() &&
{
    // The members move out, so the writer is spent after this call.
    return JSONValue(JSONObject(std::move(m_members)));
}

// The opening brace makes the written length 1, by which member knows the first key and leaves out
// its comma.
StoredTextWriter::StoredTextWriter()
    : m_out(1024, Qt::Uninitialized)
    , m_end(m_out.data())
{
    *m_end++ = '{';
}

StoredTextWriter::StoredTextWriter(QByteArray buffer)
    : m_out(std::move(buffer))
{
    // Stretched over the whole capacity, because member measures free room by the size. The
    // pointer is taken afterwards, as resize may move the bytes.
    m_out.resize(std::max<qsizetype>(m_out.capacity(), 1024));
    m_end = m_out.data();
    *m_end++ = '{';
}

void StoredTextWriter::grow(qsizetype needed)
{
    // Kept as an offset: the resize may reallocate, and m_end would then point into the old
    // storage.
    const qsizetype used = m_end - m_out.constData();
    // At least doubled, so that many small members cause few copies; a single large value gets its
    // full need at once.
    m_out.resize(std::max(needed, 2 * m_out.size()));
    m_end = m_out.data() + used;
}

// The closing brace needs no check for room, since member reserves a byte for it and an empty
// object has the initial room. The writer is spent afterwards.
QByteArray StoredTextWriter::bytes() &&
{
    *m_end++ = '}';
    m_out.truncate(m_end - m_out.constData());
    return std::move(m_out);
}

JSONValue textsJSON(const QStringList& texts)
{
    // An empty list becomes an empty array, not an absent member, and so reads back as an empty
    // list.
    JSONArray items;
    items.reserve(std::size_t(texts.size()));
    for (const QString& text : texts)
        items.emplace_back(text);
    return JSONValue(std::move(items));
}

} // namespace qelt
