/*
 * Implements an immutable-style JSON tree: values holding null, booleans, integers, doubles,
 * texts, arrays or objects, plus the conversions in and out of them. An object is a
 * reference-counted block of members sorted by key with no duplicates; lookup, equality, hashing
 * and encoding all lean on that order, so new blocks are built through sorting or from members
 * already in order. Input arrives through fromVariant or the constructors, is read through typed
 * accessors that return an empty optional when the kind or text does not fit, and leaves as JSON
 * bytes or a QVariant. Copies of an object share one block, so edits build a new block instead of
 * touching the old one.
 */
#include "Values/JSONValue.h"

#include "Values/JSONText.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QStringList>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include <locale.h>

namespace qelt {

namespace {

// One null shared by the whole process, so that operator[] can return a reference even when
// nothing was found. It is a function-local static, built on first use and never changed.
const JSONValue& nullValue()
{
    static const JSONValue value;
    return value;
}

// UTF-16 code unit order, the same as QString's operator<, inline for short keys.
inline int compareKeys(QStringView a, QStringView b)
{
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    // Two views that start at the same address agree over their common length, so the loop is
    // skipped and the sizes alone decide: "ab" sorts before "abc". Otherwise the first differing
    // code unit decides, and a plain prefix falls through to the size test as well.
    if (x != y) {
        for (qsizetype i = 0; i < n; ++i) {
            if (x[i] != y[i])
                return x[i] < y[i] ? -1 : 1;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

inline bool keyLess(const QString& a, const QString& b)
{
    return compareKeys(a, b) < 0;
}

inline bool keyEqual(const QString& a, const QString& b)
{
    // Keys read from one answer are often the same shared text.
    return a.size() == b.size() && (a.constData() == b.constData() || compareKeys(a, b) == 0);
}

// Spaces and tabs trimmed before reading a number out of a text: the tab and the
// Unicode space separators (general category Zs). Line breaks are not among them.
bool isSpaceOrTab(char16_t c)
{
    switch (c) {
    case 0x0009:
    case 0x0020:
    case 0x00A0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        // The range stops at U+200A on purpose: U+200B, the zero width space, is not a space
        // separator.
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Returns a view into the caller's text without copying, so that text must outlive the result.
// When everything is blank, the first loop runs to the end and the second has nothing left to do,
// giving an empty view.
QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin].unicode()))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

// Reads an optional sign followed by ASCII digits and nothing else. Empty text, a lone sign, inner
// spaces, "4.0" and values outside the 64-bit range give no result; leading zeros are accepted.
std::optional<qint64> parseDecimalInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum fits.
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, because signed overflow is undefined. With the running value
        // at -922337203685477580, a next digit of 8 still reaches the minimum exactly, while 9 is
        // refused.
        if (value < minimum / 10 || (value == minimum / 10 && digit > -(minimum % 10)))
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so "9223372036854775808" is refused here although
    // "-9223372036854775808" was returned above.
    if (value == minimum)
        return std::nullopt;
    return -value;
}

// Created once and kept for the life of the process. Passing it to strtod_l keeps the decimal
// point a '.' even when the process locale writes 1.5 as "1,5".
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// The whole text has to be one number as strtod understands it, which includes exponents,
// hexadecimal forms and words such as "inf" and "nan". Blanks are expected to be trimmed by the
// caller.
std::optional<double> parseCDouble(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // strtod would skip any leading white space; a text that starts with some is refused.
    const char16_t first = text[0].unicode();
    if (first == u' ' || (first >= 0x09 && first <= 0x0D))
        return std::nullopt;
    // In the C locale strtod reads ASCII only, so any other character ends the number early.
    std::array<char, 128> small;
    std::string large;
    char* buffer = small.data();
    // The stack buffer needs one byte for the terminator, so it serves texts of up to 127
    // characters; from 128 on the string takes over. That string is declared outside the branch
    // because the buffer pointer refers to it until the end.
    if (text.size() >= qsizetype(small.size())) {
        large.resize(std::size_t(text.size()) + 1);
        buffer = large.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A zero character would end the C string early and leave the rest unread, so it is
        // refused along with everything outside ASCII.
        if (c == 0 || c > 0x7F)
            return std::nullopt;
        buffer[i] = char(c);
    }
    buffer[text.size()] = '\0';
    char* end = nullptr;
    const double value = strtod_l(buffer, &end, cLocale());
    // strtod stops at the first character it cannot use. Unless it stopped exactly at the
    // terminator, something followed the number, as in "4.5kg", or there was no number at all.
    if (end != buffer + text.size())
        return std::nullopt;
    return value;
}

// to_chars without a precision writes the fewest digits that read back as the same double, for
// example 0.1 rather than 0.1000000000000000055. The longest such text is 24 characters, so 32 are
// enough and the error code needs no check.
QString shortestDouble(double value)
{
    std::array<char, 32> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

// Finite and inside the 64-bit range (2^63 itself is outside).
std::optional<qint64> truncatedInt(double value)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. Converting an out-of-range double to an integer would be undefined behaviour.
    // Inside the range the cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<qint64>(value);
}

// The result depends on the order in which parts are mixed in, so arrays with the same items in
// another order will normally hash differently.
std::size_t mix(std::size_t seed, std::size_t value)
{
    // boost::hash_combine with the 64-bit golden ratio.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Gives a whole number the Int kind, so 3.0 from a variant equals an integer 3; equality never
// matches an Int with a Double. The limit of 9e15 lies just below 2^53, where doubles still
// represent each integer exactly. Infinity and NaN fail the test and remain doubles.
JSONValue fromWholeOrDouble(double value)
{
    if (std::trunc(value) == value && std::fabs(value) < 9e15)
        return JSONValue(static_cast<qint64>(value));
    return JSONValue(value);
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the previous year and a leap
    // day falls at the year's very end. The date 1970-01-01 becomes year 1969 with era 4, year of
    // era 369 and day of year 306, which gives 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The term (153 * n + 2) / 5 is the number of days before the n-th month counted from March: 0
    // for March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

struct CivilDate {
    qint64 year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil, using the same March-based year and 400-year eras of 146097 days.
// Day 59 becomes 719527, hence era 4, day of era 135139, year of era 370 and day of year 0, which
// is 1970-03-01.
CivilDate civilFromDays(qint64 z)
{
    z += 719468;
    // Integer division rounds toward zero, so negative values are shifted first to round down; the
    // day of era below then stays between 0 and 146096.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = static_cast<qint64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // Turns the March-based month back into 1 to 12. January and February then need the year
    // raised by one, which the return line does.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

// The month must already be between 1 and 12, as it indexes the table directly. The caller's range
// test checks the month first and relies on short-circuiting to keep this call valid.
unsigned daysInMonth(qint64 year, unsigned month)
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)))
        return 29;
    return days[month - 1];
}

// Reads exactly `count` ASCII digits at `pos`.
bool readDigits(QStringView text, qsizetype& pos, int count, int& out)
{
    if (pos + count > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    // Position and output change only once all digits have been read; after a failure both are as
    // they were.
    pos += count;
    out = value;
    return true;
}

// Steps over one required character, leaving the position alone when it is something else or the
// text has ended.
bool expect(QStringView text, qsizetype& pos, char16_t c)
{
    if (pos >= text.size() || text[pos].unicode() != c)
        return false;
    ++pos;
    return true;
}

// One internet date-time (RFC 3339), with or without a fraction of a second.
std::optional<Date> parseInternetDateTime(QStringView text, bool withFraction)
{
    // A single position moves through the text from left to right, and the chained tests stop at
    // the first part that does not fit. Only the capitals 'T' and 'Z' are accepted.
    qsizetype pos = 0;
    int year, month, day, hour, minute, second;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, u'-') || !readDigits(text, pos, 2, month)
        || !expect(text, pos, u'-') || !readDigits(text, pos, 2, day) || !expect(text, pos, u'T')
        || !readDigits(text, pos, 2, hour) || !expect(text, pos, u':') || !readDigits(text, pos, 2, minute)
        || !expect(text, pos, u':') || !readDigits(text, pos, 2, second))
        return std::nullopt;
    // The day is checked against its month and year, so 2023-02-29 is refused while 2024-02-29
    // passes. A second of 60 is refused, so leap seconds cannot be read.
    if (month < 1 || month > 12 || day < 1 || unsigned(day) > daysInMonth(year, unsigned(month)) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;

    qint64 micros = 0;
    if (withFraction) {
        if (!expect(text, pos, u'.'))
            return std::nullopt;
        int digits = 0;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            // Microseconds are kept; further digits are dropped (truncated).
            if (digits < 6)
                micros = micros * 10 + (text[pos].unicode() - u'0');
            ++digits;
            ++pos;
        }
        if (digits == 0)
            return std::nullopt;
        // Scales a short fraction up to microseconds: ".5" was read as 5 with one digit and
        // becomes 500000. With six or more digits nothing is left to scale, and ".1234567" stays
        // 123456.
        for (int i = digits; i < 6; ++i)
            micros *= 10;
    }

    qint64 offsetSeconds = 0;
    if (pos >= text.size())
        return std::nullopt;
    const char16_t zone = text[pos].unicode();
    ++pos;
    if (zone == u'+' || zone == u'-') {
        int offsetHours, offsetMinutes;
        if (!readDigits(text, pos, 2, offsetHours) || !expect(text, pos, u':')
            || !readDigits(text, pos, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // An offset says how far local time is ahead of UTC, so it is subtracted further down:
        // 02:00:00+02:00 is midnight UTC.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (zone == u'-' ? -1 : 1);
    } else if (zone != u'Z') {
        return std::nullopt;
    }
    // The zone must be the last thing in the text; trailing blanks also make it fail.
    if (pos != text.size())
        return std::nullopt;

    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    const qint64 seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return Date::fromMicroseconds(seconds * 1000000 + micros);
}

} // namespace

// MARK: - JSONObject

JSONObject::Block* JSONObject::allocate(std::size_t count)
{
    // The members start right behind the header in the same allocation, so the header's size has
    // to be a multiple of their alignment.
    static_assert(sizeof(Block) % alignof(Member) == 0);
    void* memory = ::operator new(sizeof(Block) + count * sizeof(Member));
    Block* block = static_cast<Block*>(memory);
    new (&block->owners) std::atomic<std::size_t>(1);
    // The count starts at zero although room was made for more, because no member exists yet.
    // Whoever fills the block raises it as members are constructed, and release destroys exactly
    // that many.
    block->count = 0;
    block->chunk = nullptr;
    // The block carries a handle to itself so that JSONValue::object can hand out a JSONObject
    // pointer while storing only the block. This handle is not counted as an owner; if it were,
    // the block would keep itself alive forever.
    new (&block->self) JSONObject(block, Borrowed{});
    return block;
}

void JSONObject::release(Block* block) noexcept
{
    // The usual acquire-release pair of shared ownership: the last owner sees every
    // earlier owner's writes before it destroys the members.
    if (block->owners.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Only the members are destroyed, not the block's own handle: running that handle's destructor
    // would release the same block a second time.
    Member* members = block->members();
    for (std::size_t i = 0; i < block->count; ++i)
        members[i].~Member();
    // A block with a chunk lies in memory it shares with others and must not be deleted alone. It
    // gives up its place in the chunk's count, and the last one to do so frees the whole chunk.
    if (Chunk* chunk = block->chunk) {
        if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
            ::operator delete(chunk);
        return;
    }
    ::operator delete(block);
}

// Returns the block without adding an owner, so a caller that keeps the pointer has to retain it
// first.
JSONObject::Block* JSONObject::emptyBlock() noexcept
{
    // One owner that is never dropped, so the block lives for the whole process.
    static Block* const empty = allocate(0);
    return empty;
}

// Trusts the caller that keys are sorted and unique; out-of-order members would make the binary
// searches miss keys. Empty input allocates nothing.
JSONObject JSONObject::fromSorted(std::vector<Member>&& members)
{
    if (members.empty())
        return JSONObject();
    Block* block = allocate(members.size());
    Member* out = block->members();
    for (Member& member : members) {
        // Moves each member into raw memory with placement new, then counts it, so the count
        // always matches the number of constructed members.
        new (out + block->count) Member(std::move(member));
        ++block->count;
    }
    return JSONObject(block, Borrowed{}); // takes the allocation's owner
}

JSONObject::JSONObject(const JSONObject& other) noexcept
    : m_block(other.m_block)
{
    if (m_block)
        retain(m_block);
}

JSONObject& JSONObject::operator=(const JSONObject& other) noexcept
{
    // The new block is retained before the old one is released. This covers self-assignment, where
    // the count could otherwise drop to zero in between, and the case where releasing the old
    // block destroys the very object being copied from.
    Block* old = m_block;
    m_block = other.m_block;
    if (m_block)
        retain(m_block);
    if (old)
        release(old);
    return *this;
}

JSONObject& JSONObject::operator=(JSONObject&& other) noexcept
{
    if (this != &other) {
        // Leaves the source without a block, which is why the destructor and the copy operations
        // test for null before touching the count.
        Block* old = std::exchange(m_block, std::exchange(other.m_block, nullptr));
        if (old)
            release(old);
    }
    return *this;
}

JSONObject::~JSONObject()
{
    if (m_block)
        release(m_block);
}

namespace {

// Sorts by key, keeping the last of each run of equal keys.
void sortMembers(std::vector<JSONObject::Member>& members)
{
    using Member = JSONObject::Member;
    const std::size_t count = members.size();
    if (count <= 32) {
        // Small objects (nearly all of them): a stable insertion sort in place, which
        // costs one comparison per member when they already come sorted.
        bool duplicates = false;
        for (std::size_t i = 1; i < count; ++i) {
            // Compares with the left neighbour only: everything before it is already in order, so
            // a larger or equal key can stay where it is.
            const int order = compareKeys(members[i].first, members[i - 1].first);
            if (order > 0)
                continue;
            if (order == 0) {
                duplicates = true;
                continue;
            }
            Member moving = std::move(members[i]);
            std::size_t j = i;
            // The first shift needs no test, since the member is known to sort before its
            // neighbour. The strict comparison stops behind an equal key, which preserves input
            // order among duplicates and lets the last one win later.
            do {
                members[j] = std::move(members[j - 1]);
                --j;
            } while (j > 0 && keyLess(moving.first, members[j - 1].first));
            if (j > 0 && keyEqual(moving.first, members[j - 1].first))
                duplicates = true;
            members[j] = std::move(moving);
        }
        if (!duplicates)
            return;
        // Keep the last of each run of equal keys.
        std::size_t out = 0;
        // Compacts in place. Input b=1, a=2, a=3 is now a=2, a=3, b=1; the first is skipped
        // because the next has the same key, leaving a=3, b=1.
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 1 < count && keyEqual(members[i].first, members[i + 1].first))
                continue;
            // Avoids moving a member onto itself while nothing has been dropped yet.
            if (out != i)
                members[out] = std::move(members[i]);
            ++out;
        }
        members.erase(members.begin() + std::ptrdiff_t(out), members.end());
        return;
    }
    // Sort positions rather than members, by key and then input order, and keep the
    // last of each run of equal keys.
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    // std::sort is not stable, so the position breaks ties between equal keys; without it, which
    // duplicate comes last would be arbitrary.
    std::sort(order.begin(), order.end(), [&members](std::size_t a, std::size_t b) {
        const int c = compareKeys(members[a].first, members[b].first);
        return c < 0 || (c == 0 && a < b);
    });
    std::vector<Member> sorted;
    sorted.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 1 < count && keyEqual(members[order[i]].first, members[order[i + 1]].first))
            continue;
        // A member is moved out only after it has been compared with its successor, and later
        // rounds look only further ahead, so no moved-from key is ever compared.
        sorted.push_back(std::move(members[order[i]]));
    }
    members = std::move(sorted);
}

} // namespace

// Accepts members in any order. When a key occurs more than once, the last one given wins. Sorting
// has to come first because fromSorted does not check.
JSONObject::JSONObject(std::vector<Member> members)
{
    sortMembers(members);
    *this = fromSorted(std::move(members));
}

JSONObject::JSONObject(std::initializer_list<Member> members)
    : JSONObject(std::vector<Member>(members))
{
}

// The pointer leads into the shared block, so it is good only while some handle still owns that
// block. A null result means the key is absent, which differs from a key whose value is JSON null.
const JSONValue* JSONObject::find(QStringView key) const
{
    const std::size_t at = indexOf(key);
    return at == size() ? nullptr : &m_block->members()[at].second;
}

// Binary search over the sorted members; size() stands for "not found". The search may stop at the
// next larger key, hence the equality test after it.
std::size_t JSONObject::indexOf(QStringView key) const
{
    const Member* it = std::lower_bound(begin(), end(), key,
                                        [](const Member& m, QStringView k) { return compareKeys(m.first, k) < 0; });
    if (it == end() || compareKeys(it->first, key) != 0)
        return size();
    return std::size_t(it - begin());
}

// Copies the members into a new block, with the value replaced or inserted at its sorted place, so
// no second sort is needed. Other handles to the old block see no change. Each call costs time
// proportional to the size, so many keys are better given to the constructor at once.
JSONObject JSONObject::setting(const QString& key, JSONValue value) const
{
    std::vector<Member> members;
    members.reserve(size() + 1);
    members.assign(begin(), end());
    auto it = std::lower_bound(members.begin(), members.end(), key,
                               [](const Member& m, const QString& k) { return keyLess(m.first, k); });
    if (it != members.end() && keyEqual(it->first, key))
        it->second = std::move(value);
    else
        members.insert(it, Member(key, std::move(value)));
    return fromSorted(std::move(members));
}

JSONObject JSONObject::removing(QStringView key) const
{
    std::vector<Member> members;
    members.reserve(size());
    for (const Member& member : *this) {
        if (QStringView(member.first) != key)
            members.push_back(member);
    }
    // Nothing was left out, so the key was absent and the existing block is shared instead of
    // building an equal copy.
    if (members.size() == size())
        return *this;
    return fromSorted(std::move(members));
}

bool operator==(const JSONObject& a, const JSONObject& b)
{
    // Both are sorted with unique keys, so map equality is element-wise equality.
    return a.m_block == b.m_block || std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// MARK: - JSONValue construction

JSONValue::JSONValue(JSONArray a)
    : m_kind(Kind::Array)
    , m_array(std::make_shared<const JSONArray>(std::move(a)))
{
}

// Takes over the owner held by the argument, without raising the count. An object without a block
// gets the shared empty one, so that object() and equality can follow the pointer without a null
// test.
JSONValue::JSONValue(JSONObject o)
    : m_kind(Kind::Object)
    , m_object(std::exchange(o.m_block, nullptr))
{
    if (!m_object) {
        m_object = JSONObject::emptyBlock();
        JSONObject::retain(m_object);
    }
}

JSONValue::JSONValue(std::shared_ptr<const JSONArray> a)
    : m_kind(Kind::Array)
    , m_array(std::move(a))
{
}

// Copies only the handle, so the members stay shared with the given object. The pointer must not
// be null.
JSONValue::JSONValue(std::shared_ptr<const JSONObject> o)
    : JSONValue(JSONObject(*o))
{
}

JSONValue& JSONValue::operator=(const JSONValue& other)
{
    // The copy is made first (it may live inside this value's tree), then moved in.
    if (this != &other)
        *this = JSONValue(other);
    return *this;
}

JSONValue& JSONValue::operator=(JSONValue&& other) noexcept
{
    if (this != &other) {
        // The source is moved into a local before the old payload is destroyed, because it may be
        // nested in that payload, as when a value is replaced by one of its own items.
        JSONValue taken(std::move(other));
        destroyPayload();
        m_kind = taken.m_kind;
        takePayload(taken);
    }
    return *this;
}

// Converts recursively and has a result for each input: an invalid variant becomes null, and a
// type with no case of its own ends as text.
JSONValue JSONValue::fromVariant(const QVariant& value)
{
    if (!value.isValid())
        return JSONValue();
    const int type = value.metaType().id();
    switch (type) {
    case QMetaType::Nullptr:
    case QMetaType::Void:
        return JSONValue();
    case QMetaType::Bool:
        return JSONValue(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return fromWholeOrDouble(value.toDouble());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Char16:
    case QMetaType::Char32:
        return JSONValue(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        // Unsigned values past the signed 64-bit range become doubles rather than wrap around.
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return JSONValue(static_cast<double>(u));
        return JSONValue(static_cast<qint64>(u));
    }
    case QMetaType::QString:
        return JSONValue(value.toString());
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        JSONArray array;
        array.reserve(std::size_t(list.size()));
        for (const QVariant& item : list)
            array.push_back(fromVariant(item));
        return JSONValue(std::move(array));
    }
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        JSONArray array;
        array.reserve(std::size_t(list.size()));
        for (const QString& item : list)
            array.push_back(JSONValue(item));
        return JSONValue(std::move(array));
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        std::vector<JSONObject::Member> members;
        members.reserve(std::size_t(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            members.emplace_back(it.key(), fromVariant(it.value()));
        return JSONValue(JSONObject(std::move(members)));
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        std::vector<JSONObject::Member> members;
        members.reserve(std::size_t(hash.size()));
        // A hash yields its entries in no useful order; the JSONObject constructor sorts them, so
        // the result equals that of a map with the same content.
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            members.emplace_back(it.key(), fromVariant(it.value()));
        return JSONValue(JSONObject(std::move(members)));
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        // An invalid date-time has no instant to write, so it leaves the switch for the generic
        // text conversions below.
        if (!dateTime.isValid())
            break;
        return JSONValue(ISODate::string(Date::fromMilliseconds(dateTime.toMSecsSinceEpoch())));
    }
    // Qt's own JSON tree is the platform's parsed form: read it like the lists and maps it stands for.
    case QMetaType::QJsonValue:
        return fromVariant(value.toJsonValue().toVariant());
    case QMetaType::QJsonArray:
        return fromVariant(value.toJsonArray().toVariantList());
    case QMetaType::QJsonObject:
        return fromVariant(value.toJsonObject().toVariantMap());
    case QMetaType::QJsonDocument: {
        const QJsonDocument document = value.toJsonDocument();
        // A document that holds neither an array nor an object becomes null.
        if (document.isArray())
            return fromVariant(document.array().toVariantList());
        if (document.isObject())
            return fromVariant(document.object().toVariantMap());
        return JSONValue();
    }
    default:
        break;
    }
    // These types have no constant id usable as a case label, so they are compared after the
    // switch. They come before the string conversion so that a tree stays a tree and a date gets
    // its ISO form.
    if (value.metaType() == QMetaType::fromType<JSONValue>())
        return value.value<JSONValue>();
    if (value.metaType() == QMetaType::fromType<Date>())
        return JSONValue(ISODate::string(value.value<Date>()));
    if (value.canConvert<QString>())
        return JSONValue(value.toString());
    // The last resort is the text that QDebug prints for the variant, without quotes or added
    // spaces.
    QString description;
    QDebug(&description).nospace().noquote() << value;
    return JSONValue(description);
}

// MARK: - Typed reads

std::optional<QString> JSONValue::stringValue() const
{
    switch (m_kind) {
    case Kind::Bool:
        return (m_int != 0) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int:
        return QString::number(m_int);
    case Kind::Double: {
        const double d = m_double;
        // Whole doubles below 1e15 print as plain integers, 3.0 as "3", while 1e15 itself goes to
        // the shortest form and prints as "1e+15". The bound also keeps the cast in range and
        // sends infinity to the other path.
        if (std::trunc(d) == d && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return shortestDouble(d);
    }
    case Kind::String:
        return string();
    default:
        return std::nullopt;
    }
}

// Doubles lose their fraction, but texts must be whole decimal integers: the double 4.5 gives 4,
// the text " 42 " gives 42, and the text "4.5" gives nothing. Booleans are not read as numbers.
std::optional<qint64> JSONValue::intValue() const
{
    switch (m_kind) {
    case Kind::Int:
        return m_int;
    case Kind::Double:
        return truncatedInt(m_double);
    case Kind::String:
        return parseDecimalInteger(trimSpacesAndTabs(string()));
    default:
        return std::nullopt;
    }
}

// Integers beyond 2^53 in magnitude may be rounded to the nearest double.
std::optional<double> JSONValue::doubleValue() const
{
    switch (m_kind) {
    case Kind::Int:
        return static_cast<double>(m_int);
    case Kind::Double:
        return m_double;
    case Kind::String:
        return parseCDouble(trimSpacesAndTabs(string()));
    default:
        return std::nullopt;
    }
}

// Any non-zero integer is true, but among texts only "true", "false", "1" and "0" count, in either
// case and without trimming, so the text "2" gives nothing. A value of kind Double has no boolean
// reading, not even 1.0.
std::optional<bool> JSONValue::boolValue() const
{
    switch (m_kind) {
    case Kind::Bool:
        return (m_int != 0);
    case Kind::Int:
        return m_int != 0;
    case Kind::String: {
        const QString text = string();
        // Only short texts can lower-case to one of the four words (full lower-casing
        // never shortens a text), so longer ones are refused without converting.
        if (text.size() > 5)
            return std::nullopt;
        const QString lower = text.toLower();
        if (lower == u"true" || lower == u"1")
            return true;
        if (lower == u"false" || lower == u"0")
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Treats an empty text like a missing one. Nothing is trimmed, so a text of blanks is still
// returned.
std::optional<QString> JSONValue::nonEmptyString() const
{
    std::optional<QString> text = stringValue();
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// Values without a boolean reading count as false; use boolValue where "false" and "unreadable"
// must be told apart.
bool JSONValue::isTrue() const
{
    return boolValue().value_or(false);
}

const JSONArray* JSONValue::array() const
{
    if (m_kind != Kind::Array)
        return nullptr;
    return m_array.get();
}

const JSONObject* JSONValue::object() const
{
    if (m_kind != Kind::Object)
        return nullptr;
    // Points at the handle stored inside the block, so the pointer stays usable only as long as
    // the block has an owner.
    return &m_object->self;
}

std::optional<Date> JSONValue::date() const
{
    if (m_kind == Kind::String)
        return parseISODate(string());
    const std::optional<QString> text = stringValue();
    if (!text)
        return std::nullopt;
    return parseISODate(*text);
}

const JSONValue* JSONValue::find(QStringView key) const
{
    const JSONObject* members = object();
    return members ? members->find(key) : nullptr;
}

const JSONValue* JSONValue::at(qsizetype index) const
{
    const JSONArray* items = array();
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (!items || index < 0 || std::size_t(index) >= items->size())
        return nullptr;
    return &(*items)[std::size_t(index)];
}

// Returns the shared null when this is not an object or the key is absent, so lookups can be
// chained through missing levels without checks. Use find when an absent key must be told from a
// null value.
const JSONValue& JSONValue::operator[](QStringView key) const
{
    const JSONValue* value = find(key);
    return value ? *value : nullValue();
}

const JSONValue& JSONValue::operator[](const char* key) const
{
    // Short ASCII keys, the usual case, are widened on the stack rather than allocated.
    char16_t buffer[64];
    qsizetype length = 0;
    for (; key[length] != '\0'; ++length) {
        const unsigned char c = static_cast<unsigned char>(key[length]);
        // The buffer holds keys of up to 64 characters; a 65th, or any byte outside ASCII, sends
        // the whole key through the UTF-8 conversion instead. The temporary string may die after
        // the call, as the returned reference points to a value and not to the key.
        if (c >= 0x80 || length == qsizetype(std::size(buffer)))
            return (*this)[QStringView(QString::fromUtf8(key))];
        buffer[length] = c;
    }
    return (*this)[QStringView(buffer, length)];
}

const JSONValue& JSONValue::operator[](qsizetype index) const
{
    const JSONValue* value = at(index);
    return value ? *value : nullValue();
}

// MARK: - Writing

namespace {

// The encoder's bytes: room is made ahead of each write, at least doubling, and the bytes
// are cut to what was written once at the end. Appending to the array piece by piece
// resized it twice for every text and called out for every comma.
class EncodedBytes {
public:
    explicit EncodedBytes(QByteArray& bytes) : m_bytes(bytes), m_used(bytes.size()) {}
    // At least `bound` bytes of room at the end of what was written.
    char* room(qsizetype bound)
    {
        // Growing to twice the size plus 256 keeps the number of reallocations small: from empty,
        // the first small write makes 256 bytes and the next growth 768. A resize can move the
        // storage, so a pointer from an earlier call must not be used after this one.
        if (m_used + bound > m_bytes.size())
            m_bytes.resize(std::max(m_used + bound, 2 * m_bytes.size() + 256));
        return m_bytes.data() + m_used;
    }
    // Expects the end pointer of a write into the room handed out last; the distance from the
    // start becomes the new used length.
    void wrote(const char* end) { m_used = end - m_bytes.constData(); }
    void put(char c)
    {
        *room(1) = c;
        ++m_used;
    }
    // Until this runs, the array is longer than what was written and ends in unused bytes.
    void finish() { m_bytes.truncate(m_used); }

private:
    QByteArray& m_bytes;
    // Bytes of the array that are really in use; the array's own size is the room available.
    qsizetype m_used;
};

} // namespace

// Appends the compact JSON of the tree to whatever the array already holds. Objects come out in
// key order, so {"b": 1, "a": [true, null]} is written as {"a":[true,null],"b":1}.
void JSONValue::encodeInto(QByteArray& bytes, const JSONValue& root)
{
    EncodedBytes out(bytes);
    const auto text = [&out](QStringView value) {
        // Room for the worst case is asked for first, and the writer's end pointer then tells how
        // much of it was used.
        out.wrote(JSONText::writeString(out.room(JSONText::stringRoom(value)), value));
    };
    // A lambda cannot name itself, so it receives itself as an argument in order to recurse. Each
    // level of nesting takes one more call on the stack.
    const auto write = [&](const auto& self, const JSONValue& value) -> void {
        switch (value.kind()) {
        case JSONValue::Kind::Null: {
            char* at = out.room(4);
            std::memcpy(at, "null", 4);
            out.wrote(at + 4);
            return;
        }
        case JSONValue::Kind::Bool:
            out.wrote(JSONText::writeBool(out.room(5), value.m_int != 0));
            return;
        case JSONValue::Kind::Int:
            out.wrote(JSONText::writeInteger(out.room(JSONText::maxNumberBytes), value.m_int));
            return;
        case JSONValue::Kind::Double:
            out.wrote(JSONText::writeDouble(out.room(JSONText::maxNumberBytes), value.m_double));
            return;
        case JSONValue::Kind::String:
            // A text of a document is written from its bytes, made or not.
            if (value.m_lazy) {
                const std::string_view utf8(value.m_text->bytes(), value.m_text->size);
                out.wrote(JSONText::writeUTF8String(out.room(JSONText::utf8StringRoom(utf8)), utf8));
            } else {
                text(value.m_string);
            }
            return;
        case JSONValue::Kind::Array: {
            out.put('[');
            bool first = true;
            for (const JSONValue& item : *value.array()) {
                if (!first)
                    out.put(',');
                first = false;
                self(self, item);
            }
            out.put(']');
            return;
        }
        case JSONValue::Kind::Object: {
            out.put('{');
            bool first = true;
            for (const auto& [key, item] : *value.object()) {
                if (!first)
                    out.put(',');
                first = false;
                text(key);
                out.put(':');
                self(self, item);
            }
            out.put('}');
            return;
        }
        }
    };
    write(write, root);
    out.finish();
}

QByteArray JSONValue::encoded() const
{
    QByteArray out;
    encodeInto(out, *this);
    return out;
}

// Null becomes a valid variant holding nullptr rather than an invalid one; fromVariant reads both
// back as null. The trip is not exact for doubles: a whole one such as 3.0 comes back as an
// integer.
QVariant JSONValue::toVariant() const
{
    switch (m_kind) {
    case Kind::Bool:
        return QVariant((m_int != 0));
    case Kind::Int:
        return QVariant(static_cast<qlonglong>(m_int));
    case Kind::Double:
        return QVariant(m_double);
    case Kind::String:
        return QVariant(string());
    case Kind::Array: {
        QVariantList list;
        list.reserve(qsizetype(array()->size()));
        for (const JSONValue& item : *array())
            list.append(item.toVariant());
        return list;
    }
    case Kind::Object: {
        QVariantMap map;
        for (const auto& [key, item] : *object())
            map.insert(key, item.toVariant());
        return map;
    }
    default:
        return QVariant::fromValue(nullptr);
    }
}

// MARK: - Equality and hashing

bool operator==(const JSONValue& a, const JSONValue& b)
{
    // Kinds have to match before contents are looked at, so the integer 1 and the double 1.0 are
    // different values.
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case JSONValue::Kind::Bool:
        return a.m_int == b.m_int;
    case JSONValue::Kind::Int:
        return a.m_int == b.m_int;
    case JSONValue::Kind::Double:
        // IEEE equality: NaN differs from itself, 0.0 equals -0.0.
        return a.m_double == b.m_double;
    case JSONValue::Kind::String:
        // Texts compare by their UTF-16 code units (no Unicode normalisation). Two texts
        // of documents are equal exactly when their valid UTF-8 bytes are.
        if (a.m_lazy && b.m_lazy)
            return a.m_text == b.m_text
                || std::string_view(a.m_text->bytes(), a.m_text->size)
                == std::string_view(b.m_text->bytes(), b.m_text->size);
        return a.string() == b.string();
    case JSONValue::Kind::Array: {
        const auto& x = a.m_array;
        const auto& y = b.m_array;
        // Values that share one array are equal without visiting the items; the object case takes
        // the same shortcut through its block.
        return x == y || *x == *y;
    }
    case JSONValue::Kind::Object: {
        return a.m_object == b.m_object || a.m_object->self == b.m_object->self;
    }
    default:
        return true;
    }
}

// Agrees with operator==: whatever that treats as equal must hash alike, so a change to one has to
// be carried over to the other.
std::size_t JSONValue::hash() const
{
    // Case numbers of the hash: null 0, bool 1, int 2, double 3, string 4, array 5, object 6.
    switch (m_kind) {
    case Kind::Bool:
        return mix(1, (m_int != 0) ? 1 : 0);
    case Kind::Int:
        return mix(2, std::hash<qint64>()(m_int));
    case Kind::Double: {
        double d = m_double;
        if (d == 0)
            d = 0; // -0.0 hashes as 0.0
        return mix(3, std::hash<quint64>()(std::bit_cast<quint64>(d)));
    }
    case Kind::String:
        // Hashes the text itself and not its stored bytes, because a text still held as UTF-8 can
        // equal one held as a QString.
        return mix(4, qHash(string()));
    case Kind::Array: {
        std::size_t seed = mix(5, array()->size());
        for (const JSONValue& item : *array())
            seed = mix(seed, item.hash());
        return seed;
    }
    case Kind::Object: {
        // Members are held sorted by key, so this does not depend on their input order.
        std::size_t seed = mix(6, object()->size());
        for (const auto& [key, item] : *object())
            seed = mix(mix(seed, qHash(key)), item.hash());
        return seed;
    }
    default:
        return mix(0, 0);
    }
}

// MARK: - Dates

std::optional<Date> JSONValue::parseISODate(QStringView text)
{
    // The two forms exclude each other: with the fraction required, "2024-01-01T00:00:00Z" fails
    // at the missing '.', and the second attempt reads it.
    if (std::optional<Date> date = parseInternetDateTime(text, true))
        return date;
    return parseInternetDateTime(text, false);
}

QString ISODate::string(Date date)
{
    const qint64 millisTotal = date.milliseconds();
    // Rounds down instead of toward zero so that the milliseconds stay between 0 and 999 before
    // 1970 too. For -1 this gives second -1 and 999 milliseconds, then day -1 and second 86399 of
    // that day: 1969-12-31T23:59:59.999Z.
    const qint64 seconds = millisTotal >= 0 ? millisTotal / 1000 : -((-millisTotal + 999) / 1000);
    const int millis = int(millisTotal - seconds * 1000);
    const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const qint64 secondOfDay = seconds - days * 86400;
    const CivilDate civil = civilFromDays(days);
    char buffer[48];
    // Always UTC with exactly three fraction digits. For years 0 to 9999 this is a form that
    // parseISODate reads back.
    const int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ",
                                     static_cast<long long>(civil.year), civil.month, civil.day,
                                     int(secondOfDay / 3600), int(secondOfDay / 60 % 60), int(secondOfDay % 60),
                                     millis);
    return QString::fromLatin1(buffer, length);
}

} // namespace qelt
