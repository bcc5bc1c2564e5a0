/*
 * Converts between instants counted in microseconds from 1970, civil date fields and ISO 8601
 * text, doing the calendar arithmetic itself and asking Qt only for zone offsets. On the way in,
 * fields are combined into one 128-bit wall value, which is then resolved as UTC or through a zone
 * and rejected when out of range. Parsed text takes the same path, except for the fixed server
 * form, which is computed directly. On the way out, a local instant is first shifted by its zone
 * offset, then split into fields and printed.
 */
#include "Dates/DartDateTime.h"

#include "Values/JSONValue.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <array>
#include <limits>

namespace qelt {

namespace {

// Field values are never range-checked, so sums of huge fields are carried in
// 128 bits and only then compared with the range; nothing can overflow.
using Wide = __int128;

constexpr qint64 usPerSecond = 1'000'000;
constexpr qint64 usPerMinute = 60 * usPerSecond;
constexpr qint64 usPerHour = 60 * usPerMinute;
constexpr qint64 usPerDay = 24 * usPerHour;
// The range plus one day: a wall value farther out cannot resolve into the range.
constexpr qint64 maxLocalWallMicroseconds = DartDateTime::maxMicroseconds + usPerDay;

// Row 0 is a common year and row 1 a leap year; the column is the zero-based month.
constexpr std::array<std::array<int, 12>, 2> daysBeforeMonth{{
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
}};

template<typename T>
constexpr T floorDiv(T a, T b)
{
    // Integer division truncates toward zero, so the quotient is lowered by one when the signs
    // differ and a remainder exists: -1 / 12 gives -1, not 0. Dates before 1970 and months below 1
    // depend on this.
    T q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

template<typename T>
constexpr T floorMod(T a, T b)
{
    return a - floorDiv(a, b) * b;
}

constexpr bool isLeap(Wide y)
{
    // Remainders are only compared with zero, so their sign does not matter and negative years
    // work too.
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// Days from 1970-01-01 to 1 January of the year. The three quotients count the leap days passed
// since 1970: for 1973 the result is 3 * 365 + 1 = 1096, the extra day being that of 1972. Floor
// division keeps the count right for earlier years.
constexpr Wide wideEpochDay(Wide y)
{
    return 365 * (y - 1970) + floorDiv<Wide>(y - 1969, 4) - floorDiv<Wide>(y - 1901, 100)
        + floorDiv<Wide>(y - 1601, 400);
}

constexpr Wide magnitude(Wide v)
{
    return v < 0 ? -v : v;
}

Wide wallValue(Wide year, Wide month, Wide day, Wide hour, Wide minute, Wide second,
               Wide millisecond, Wide microsecond)
{
    // Only the month needs carrying into the year, since month lengths depend on both: month 13 of
    // 2024 becomes January 2025, and month 0 the December before. Days and smaller units are
    // simply added up, so day 0 or hour 25 carries by itself.
    const Wide m0 = month - 1;
    year += floorDiv<Wide>(m0, 12);
    const int monthIndex = int(floorMod<Wide>(m0, 12));
    const Wide days = wideEpochDay(year) + daysBeforeMonth[isLeap(year) ? 1 : 0][monthIndex] + day - 1;
    return days * usPerDay + hour * usPerHour + minute * usPerMinute + second * usPerSecond
        + millisecond * 1000 + microsecond;
}

// The offset to subtract from a wall value read in the zone. In a spring gap the
// time moves forward by the gap; in an autumn overlap the earlier instant wins.
qint64 offsetOfWall(qint64 w, const QTimeZone& zone)
{
    auto off = [&](qint64 x) { return DartDateTime::offsetMicroseconds(zone, x); };
    // The wall value is first looked up as if it were an instant; this gives a guess that is at
    // most one zone offset away from the real instant.
    const qint64 o1 = off(w);
    if (o1 != 0) {
        const qint64 o2 = off(w - o1);
        // The guess disagrees with the offset at the instant it leads to, so a transition is near.
        // The smaller offset yields the later instant. In Berlin, 02:30 on 31 March 2024 gives o1
        // = +2 h, o2 = +1 h and o3 = +2 h; subtracting +1 h gives 01:30 UTC, shown as 03:30.
        if (o2 != o1) {
            const qint64 o3 = off(w - o2);
            return std::min(o3, o2);
        }
    }
    // The guess is consistent, but an earlier instant may show the same wall time. A larger offset
    // two hours before means that the clock was set back in between.
    const qint64 o4 = off(w - o1 - 2 * usPerHour);
    if (o1 >= o4)
        return o1;
    // Here w - o4 is the very instant just probed, so its offset is already known to be o4.
    if (o4 == o1 + 2 * usPerHour)
        return o4;
    // The larger offset counts only if it still holds at the instant it leads to. In Berlin on 27
    // October 2024, 02:30 takes +2 h and becomes 00:30 UTC, while 03:30 finds +1 h there and keeps
    // o1.
    const qint64 o5 = off(w - o4);
    return o5 == o4 ? o4 : o1;
}

std::optional<DartDateTime> resolveLocal(Wide wall, const QTimeZone& zone)
{
    // This bound must come before the narrowing: it fits in 64 bits, whereas the wide value may
    // not. The instant is checked again below because a wall value in the extra day can still
    // resolve outside the range.
    if (magnitude(wall) > maxLocalWallMicroseconds)
        return std::nullopt;
    const qint64 w = qint64(wall);
    const qint64 us = w - offsetOfWall(w, zone);
    if (magnitude(us) > DartDateTime::maxMicroseconds)
        return std::nullopt;
    return DartDateTime{us, false};
}

std::optional<DartDateTime> resolveUtc(Wide wall)
{
    if (magnitude(wall) > DartDateTime::maxMicroseconds)
        return std::nullopt;
    return DartDateTime{qint64(wall), true};
}

// ---- reading texts ----

struct Parsed {
    // Two-digit fields are stored as read, without range checks; wallValue carries month 13 or
    // minute 75. Parts missing from the text keep these defaults, so a bare date means midnight,
    // and a zone of None makes the caller read it as local time.
    qint64 month = 0;
    qint64 day = 0;
    qint64 hour = 0;
    qint64 minute = 0;
    qint64 second = 0;
    qint64 microsecond = 0;
    enum class Zone { None, Utc, Offset } zone = Zone::None;
    qint64 zoneSign = 1;
    qint64 zoneHours = 0;
    qint64 zoneMinutes = 0;
};

// A reading position over text it does not own, so the text must outlive it. The take methods
// leave the position unchanged when they fail, which lets parseRest try optional parts without
// backtracking. Only ASCII digits count.
class Cursor {
public:
    Cursor(QStringView text, qsizetype pos) : m_text(text), m_pos(pos) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    qsizetype remaining() const { return m_text.size() - m_pos; }
    bool isDigitAt(qsizetype offset) const
    {
        const qsizetype i = m_pos + offset;
        return i < m_text.size() && m_text[i].unicode() >= u'0' && m_text[i].unicode() <= u'9';
    }
    bool isAt(qsizetype offset, char16_t c) const
    {
        const qsizetype i = m_pos + offset;
        return i < m_text.size() && m_text[i].unicode() == c;
    }
    bool take(char16_t c)
    {
        if (!isAt(0, c))
            return false;
        ++m_pos;
        return true;
    }
    bool takeTwoDigits(qint64& out)
    {
        if (!isDigitAt(0) || !isDigitAt(1))
            return false;
        out = digit(0) * 10 + digit(1);
        m_pos += 2;
        return true;
    }
    // An optional separator and two digits, as one optional group.
    bool takeTwoDigitsAfterOptional(char16_t separator, qint64& out)
    {
        // The separator is consumed only together with two digits. In "18:3" the colon stays
        // unread, and the final end-of-text check then rejects the text.
        if (isAt(0, separator) && isDigitAt(1) && isDigitAt(2)) {
            ++m_pos;
            return takeTwoDigits(out);
        }
        return takeTwoDigits(out);
    }
    // Does no check of its own: isDigitAt must have answered true for the same offset.
    qint64 digit(qsizetype offset) const { return m_text[m_pos + offset].unicode() - u'0'; }
    void advance(qsizetype n) { m_pos += n; }

private:
    QStringView m_text;
    qsizetype m_pos;
};

// Everything after the year: month, day, the optional time and zone, the end.
bool parseRest(QStringView text, qsizetype pos, Parsed& p)
{
    Cursor c(text, pos);
    // Each dash is optional on its own, so "-01-05" and "0105" both read as 5 January.
    c.take(u'-');
    if (!c.takeTwoDigits(p.month))
        return false;
    c.take(u'-');
    if (!c.takeTwoDigits(p.day))
        return false;
    if (c.atEnd())
        return true;
    if (!c.take(u'T') && !c.take(u' '))
        return false;
    if (!c.takeTwoDigits(p.hour))
        return false;
    // The parts nest: seconds are tried only after minutes, and a fraction only after seconds.
    // Stopping early is not a failure in itself, since whatever is left unread meets the zone and
    // end checks below.
    if (c.takeTwoDigitsAfterOptional(u':', p.minute)) {
        if (c.takeTwoDigitsAfterOptional(u':', p.second)) {
            if (c.remaining() >= 2 && (c.isAt(0, u'.') || c.isAt(0, u',')) && c.isDigitAt(1)) {
                c.advance(1);
                int count = 0;
                qint64 micro = 0;
                while (c.isDigitAt(0)) {
                    // Digits past the sixth are skipped, not rounded: ".1234567" gives 123456.
                    // Shorter fractions are scaled up below, so ".5" gives 500000.
                    if (count < 6) {
                        micro = micro * 10 + c.digit(0);
                        ++count;
                    }
                    c.advance(1);
                }
                for (; count < 6; ++count)
                    micro *= 10;
                p.microsecond = micro;
            }
        }
    }
    // One space may stand before the zone; after a time, a single trailing space passes as well.
    c.take(u' ');
    if (c.take(u'Z') || c.take(u'z')) {
        p.zone = Parsed::Zone::Utc;
    } else if (c.isAt(0, u'+') || c.isAt(0, u'-')) {
        p.zoneSign = c.isAt(0, u'-') ? -1 : 1;
        c.advance(1);
        if (!c.takeTwoDigits(p.zoneHours))
            return false;
        // Zone minutes are optional, so "+05", "+0530" and "+05:30" are all accepted.
        c.takeTwoDigitsAfterOptional(u':', p.zoneMinutes);
        p.zone = Parsed::Zone::Offset;
    }
    // Unread text is a failure, which is also how tryParse learns that it assumed a wrong length
    // for the year.
    return c.atEnd();
}

QString twoDigits(qint64 v)
{
    return QString::number(v).rightJustified(2, u'0');
}

QString threeDigits(qint64 v)
{
    return QString::number(v).rightJustified(3, u'0');
}

} // namespace

DartDateTime DartDateTime::fromDate(Date date, bool isUtc)
{
    // A point in time already is a whole count of microseconds: nothing to round or clamp.
    return DartDateTime{microseconds(date), isUtc};
}

qint64 DartDateTime::epochDay(qint64 januaryFirstOfYear)
{
    // Years near the ends of 64 bits give day counts about 365 times larger, so the wide result is
    // saturated instead of cast directly.
    const Wide d = wideEpochDay(januaryFirstOfYear);
    if (d > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (d < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

DartDateTime::Fields DartDateTime::civilFields(qint64 microseconds)
{
    const qint64 days = floorDiv(microseconds, usPerDay);
    // Not microseconds - days * usPerDay: near the ends of qint64 that product overflows.
    qint64 rem = microseconds % usPerDay; // 0 .. one day
    // Pairs with the floored day count: one microsecond before 1970 is day -1 with 86,399,999,999
    // left, which is 23:59:59.999999 on 31 December 1969.
    if (rem < 0)
        rem += usPerDay;

    // Days to civil date, proleptic Gregorian, eras of 400 years from 0000-03-01.
    const qint64 z = days + 719'468;
    const qint64 era = floorDiv<qint64>(z, 146'097);
    // The day within the era, 0 to 146,096; the divisions after it may truncate because nothing is
    // negative any more.
    const qint64 doe = z - era * 146'097;
    // Removes the leap days gathered so far before dividing by 365. For 1970-01-01 the day of era
    // is 135,080, which gives year 369 of era 4.
    const qint64 yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are numbered from March as 0, so the leap day falls at the end of the year. Day of
    // year 306 gives mp 10 and day 1, that is January, and the year goes up by one below: 369 +
    // 1600 + 1 = 1970.
    const qint64 mp = (5 * doy + 2) / 153;
    Fields f;
    f.day = doy - (153 * mp + 2) / 5 + 1;
    f.month = mp < 10 ? mp + 3 : mp - 9;
    f.year = yoe + era * 400 + (f.month <= 2 ? 1 : 0);

    f.hour = rem / usPerHour;
    rem %= usPerHour;
    f.minute = rem / usPerMinute;
    rem %= usPerMinute;
    f.second = rem / usPerSecond;
    rem %= usPerSecond;
    f.millisecond = rem / 1000;
    f.microsecond = rem % 1000;
    return f;
}

qint64 DartDateTime::offsetMicroseconds(const QTimeZone& timeZone, qint64 microseconds)
{
    // Floored so that an instant half a second before 1970 belongs to second -1, not 0.
    const qint64 seconds = floorDiv(microseconds, usPerSecond);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    // An invalid zone behaves as UTC instead of failing.
    if (!at.isValid() || !timeZone.isValid())
        return 0;
    return qint64(timeZone.offsetFromUtc(at)) * usPerSecond;
}

qint64 DartDateTime::wallMicroseconds(qint64 microseconds, const QTimeZone& timeZone)
{
    qint64 sum = 0;
    // An offset is tiny next to the 64-bit range, so an overflow can only go toward the side the
    // instant is already on.
    if (__builtin_add_overflow(microseconds, offsetMicroseconds(timeZone, microseconds), &sum))
        return microseconds < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return sum;
}

DartDateTime::Fields DartDateTime::fields(const QTimeZone& timeZone) const
{
    // The zone is ignored for UTC values.
    return civilFields(isUtc ? microsecondsSinceEpoch : wallMicroseconds(microsecondsSinceEpoch, timeZone));
}

std::optional<DartDateTime> DartDateTime::utc(qint64 year, qint64 month, qint64 day, qint64 hour,
                                              qint64 minute, qint64 second, qint64 millisecond,
                                              qint64 microsecond)
{
    return resolveUtc(wallValue(year, month, day, hour, minute, second, millisecond, microsecond));
}

std::optional<DartDateTime> DartDateTime::local(qint64 year, qint64 month, qint64 day, qint64 hour,
                                                qint64 minute, qint64 second, qint64 millisecond,
                                                qint64 microsecond, const QTimeZone& timeZone)
{
    return resolveLocal(wallValue(year, month, day, hour, minute, second, millisecond, microsecond),
                        timeZone);
}

namespace {

// The form every server date has, "2026-03-05T18:30:00.000Z", read in one pass: the
// general reader below gives the same value for it, field by field.
std::optional<DartDateTime> tryParseServerForm(QStringView text)
{
    // The length check comes first because the fixed indices up to 23 below rely on it.
    if (text.size() != 24)
        return std::nullopt;
    const char16_t* c = text.utf16();
    if (c[4] != u'-' || c[7] != u'-' || c[10] != u'T' || c[13] != u':' || c[16] != u':' || c[19] != u'.'
        || c[23] != u'Z')
        return std::nullopt;
    const auto digit = [c](int i) { return qint64(unsigned(c[i]) - u'0'); };
    // Characters below '0' wrap round to large unsigned values, so one comparison covers both
    // ends.
    const auto isDigit = [c](int i) { return unsigned(c[i]) - u'0' <= 9u; };
    // Without a branch per place: & rather than &&.
    if (!(isDigit(0) & isDigit(1) & isDigit(2) & isDigit(3) & isDigit(5) & isDigit(6) & isDigit(8) & isDigit(9)
          & isDigit(11) & isDigit(12) & isDigit(14) & isDigit(15) & isDigit(17) & isDigit(18) & isDigit(20)
          & isDigit(21) & isDigit(22)))
        return std::nullopt;
    const qint64 year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
    const qint64 month = digit(5) * 10 + digit(6);
    if (month < 1 || month > 12)
        return std::nullopt; // carried into the year: the general reader's
    const qint64 day = digit(8) * 10 + digit(9);
    const qint64 hour = digit(11) * 10 + digit(12);
    const qint64 minute = digit(14) * 10 + digit(15);
    const qint64 second = digit(17) * 10 + digit(18);
    const qint64 millisecond = digit(20) * 100 + digit(21) * 10 + digit(22);
    // Days since 1970 of the civil date (eras of 400 years from 0000-03-01); a day past the
    // month's end counts on, as in the general reader. Years 0 to 9999 with two-digit fields
    // stay far inside the range: no check to make.
    const qint64 y = year - (month <= 2 ? 1 : 0);
    // January and February belong to the previous March-based year, so year 0 can give y = -1;
    // subtracting 399 makes the truncating division floor, here to era -1.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yearOfEra = y - era * 400;
    // The inverse of the month step in civilFields: March starts at 0, April at 31. A 31 April
    // gives 61, the same as 1 May.
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 2026-03-05 the era is 5 and the day of era 9500, so the result is 730,485 + 9500 -
    // 719,468 = 20,517.
    const qint64 days = era * 146'097 + dayOfEra - 719'468;
    return DartDateTime{days * usPerDay + hour * usPerHour + minute * usPerMinute + second * usPerSecond
                            + millisecond * 1000,
                        true};
}

} // namespace

std::optional<DartDateTime> DartDateTime::tryParse(QStringView text, const QTimeZone& timeZone)
{
    // Failing here means only that the text has another shape, so it goes on to the general
    // reader.
    if (const std::optional<DartDateTime> server = tryParseServerForm(text))
        return server;
    qsizetype pos = 0;
    qint64 sign = 1;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        sign = text[0] == u'-' ? -1 : 1;
        pos = 1;
    }
    const Cursor year(text, pos);
    for (int i = 0; i < 4; ++i)
        if (!year.isDigitAt(i))
            return std::nullopt;
    // A year has four to six digits. In compact text its length is ambiguous, so the longest
    // reading is tried first: "20240105" fails as year 202401 and as 20240, then fits as 2024, 01,
    // 05.
    int maxDigits = 4;
    if (year.isDigitAt(4))
        maxDigits = year.isDigitAt(5) ? 6 : 5;

    for (int digits = maxDigits; digits >= 4; --digits) {
        // Made anew in each round, so fields filled by a failed attempt do not leak into the next.
        Parsed p;
        if (!parseRest(text, pos + digits, p))
            continue;
        qint64 y = 0;
        for (int i = 0; i < digits; ++i)
            y = y * 10 + year.digit(i);
        y *= sign;
        // The first length that parses decides the answer: if its value is out of range, nullopt
        // is returned and no shorter year is tried.
        switch (p.zone) {
        case Parsed::Zone::None:
            return resolveLocal(wallValue(y, p.month, p.day, p.hour, p.minute, p.second, 0, p.microsecond),
                                timeZone);
        case Parsed::Zone::Utc:
            return resolveUtc(wallValue(y, p.month, p.day, p.hour, p.minute, p.second, 0, p.microsecond));
        case Parsed::Zone::Offset: {
            // The offset is taken off the minutes and left for wallValue to carry: 18:30+05:30 has
            // minute 30 - 330 = -300, which is 13:00 UTC. The written offset itself is not kept.
            const qint64 minute = p.minute - p.zoneSign * (p.zoneHours * 60 + p.zoneMinutes);
            return resolveUtc(wallValue(y, p.month, p.day, p.hour, minute, p.second, 0, p.microsecond));
        }
        }
    }
    return std::nullopt;
}

std::optional<DartDateTime> DartDateTime::tryParseJSON(const JSONValue& json, const QTimeZone& timeZone)
{
    switch (json.kind()) {
    case JSONValue::Kind::String:
        if (const auto text = json.stringValue())
            return tryParse(*text, timeZone);
        return std::nullopt;
    case JSONValue::Kind::Int:
        // The digits are read as a date, not as a count since 1970: 1700000000000 gives nullopt,
        // because digits are left over after the month and day at each year length.
        if (const auto number = json.intValue())
            return tryParse(QString::number(*number), timeZone);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

QString DartDateTime::toIso8601String(const QTimeZone& timeZone) const
{
    const Fields f = fields(timeZone);
    const qint64 absYear = f.year < 0 ? -f.year : f.year;
    QString out;
    out.reserve(32);
    // Years of up to four digits are padded to four, so -44 prints as "-0044". Wider ones always
    // carry a sign and at least six digits, as in "+012024", a form tryParse reads back.
    if (f.year >= -9999 && f.year <= 9999) {
        if (f.year < 0)
            out += u'-';
        out += QString::number(absYear).rightJustified(4, u'0');
    } else {
        out += f.year < 0 ? u'-' : u'+';
        if (absYear < 100'000)
            out += u'0';
        out += QString::number(absYear);
    }
    out += u'-' + twoDigits(f.month) + u'-' + twoDigits(f.day) + u'T' + twoDigits(f.hour) + u':'
        + twoDigits(f.minute) + u':' + twoDigits(f.second) + u'.' + threeDigits(f.millisecond);
    // Milliseconds are always written, microseconds only when present: ".120" or ".120045".
    if (f.microsecond != 0)
        out += threeDigits(f.microsecond);
    if (isUtc)
        out += u'Z';
    return out;
}

QString DartDateTime::description() const
{
    // Printing in UTC needs no zone from the caller; the suffix marks values that are not flagged
    // as UTC.
    QString text = toUtc().toIso8601String(QTimeZone::utc());
    if (!isUtc)
        text += u" (местное)";
    return text;
}

} // namespace qelt
