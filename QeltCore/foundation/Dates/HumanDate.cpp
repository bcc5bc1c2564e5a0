/*
 * Turns points in time into fixed Russian texts for the feed, sessions, chat list and day
 * separators, and reads server dates back. The stamps share one path: a date becomes wall-clock
 * microseconds in the caller's zone, and from that wall time come both the civil fields and a
 * whole day number. Relative words such as "Вчера" come from subtracting day numbers, so they
 * follow midnight in the zone and not elapsed hours. Parsing goes the other way through
 * DartDateTime, and failure is an empty optional.
 */
#include "Dates/HumanDate.h"

#include "Dates/DartDateTime.h"
#include "Dates/RuDateFormat.h"
#include "Values/JSONValue.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qelt {

namespace {

constexpr qint64 usPerDay = 86'400'000'000;

// Days back 2 to 5; "Сегодня" and "Вчера" are the only other relative words.
constexpr std::array<QStringView, 4> relativeDays{
    u"Два дня назад", u"Три дня назад", u"Четыре дня назад", u"Пять дней назад"};

qint64 localMicroseconds(Date date, const QTimeZone& timeZone)
{
    return DartDateTime::wallMicroseconds(DartDateTime::microseconds(date), timeZone);
}

DartDateTime::Fields localFields(Date date, const QTimeZone& timeZone)
{
    return DartDateTime::civilFields(localMicroseconds(date, timeZone));
}

// Division in C++ rounds towards zero, so times before 1970 need one day less: a wall time of -1
// has quotient 0 and remainder -1 and belongs to day -1. Without the correction, day 0 would cover
// nearly 48 hours.
qint64 dayNumber(qint64 wall)
{
    const qint64 q = wall / usPerDay;
    return wall % usPerDay < 0 ? q - 1 : q;
}

qint64 localDayNumber(Date date, const QTimeZone& timeZone)
{
    return dayNumber(localMicroseconds(date, timeZone));
}

QString twoDigits(qint64 v)
{
    // Pads but never cuts: 7 gives "07" and 123 stays "123".
    return QString::number(v).rightJustified(2, u'0');
}

QString timeOfDay(const DartDateTime::Fields& f)
{
    return twoDigits(f.hour) + u':' + twoDigits(f.minute);
}

QString numericDate(const DartDateTime::Fields& f)
{
    return twoDigits(f.day) + u'.' + twoDigits(f.month) + u'.' + HumanDate::zeroPadded(f.year);
}

QString monthName(const std::array<QStringView, 12>& table, qint64 month)
{
    return table[std::size_t(month - 1)].toString(); // civil fields always give 1 to 12
}

std::optional<Date> toDate(const std::optional<DartDateTime>& value)
{
    if (!value)
        return std::nullopt;
    return value->date();
}

} // namespace

QString HumanDate::feedStamp(Date date, const QTimeZone& timeZone)
{
    const auto f = localFields(date, timeZone);
    return twoDigits(f.day) + u' ' + monthName(RuDateFormat::shortMonths, f.month) + QStringLiteral(", ") + timeOfDay(f);
}

QString HumanDate::sessionStamp(Date date, const QTimeZone& timeZone)
{
    const auto f = localFields(date, timeZone);
    return numericDate(f) + u' ' + timeOfDay(f);
}

QString HumanDate::chatListStamp(Date date, Date now, const QTimeZone& timeZone)
{
    // For a single stamp; the work is in the overload that takes a Today.
    return chatListStamp(date, today(now, timeZone), timeZone);
}

HumanDate::Today HumanDate::today(Date now, const QTimeZone& timeZone)
{
    const qint64 wall = localMicroseconds(now, timeZone);
    return Today{dayNumber(wall), DartDateTime::civilFields(wall).year};
}

QString HumanDate::chatListStamp(Date date, const Today& today, const QTimeZone& timeZone)
{
    // The zone's offset is looked up once: its day and its fields come from one wall time.
    const qint64 wall = localMicroseconds(date, timeZone);
    // Only midnights count: 23:59 seen at 00:01 the next day already gives 1, so it reads "Вчера".
    const qint64 d = today.day - dayNumber(wall);
    if (d == 1)
        return QStringLiteral("Вчера");
    // The bounds keep d - 2 within the four entries of relativeDays. This comes before the year
    // check, so 30 December seen on 2 January is "Три дня назад" and shows no year.
    if (d > 1 && d <= 5)
        return relativeDays[std::size_t(d - 2)].toString();
    const auto f = DartDateTime::civilFields(wall);
    // Covers today and also any later day, since a date ahead of now gives zero or less.
    if (d < 1)
        return timeOfDay(f);
    if (f.year == today.year)
        return QString::number(f.day) + u' ' + monthName(RuDateFormat::shortMonths, f.month);
    return numericDate(f);
}

QString HumanDate::daySeparatorLabel(Date date, Date now, const QTimeZone& timeZone)
{
    // Same day thresholds as chatListStamp, but today and later days read "Сегодня" instead of a
    // time, and older dates use the full month name.
    const qint64 d = localDayDifference(date, now, timeZone);
    if (d < 1)
        return QStringLiteral("Сегодня");
    if (d == 1)
        return QStringLiteral("Вчера");
    if (d <= 5)
        return relativeDays[std::size_t(d - 2)].toString();
    const auto f = localFields(date, timeZone);
    QString text = QString::number(f.day) + u' ' + monthName(RuDateFormat::months, f.month);
    // The year is added only when it differs from now's year in the same zone.
    if (f.year != localFields(now, timeZone).year)
        text += u' ' + zeroPadded(f.year);
    text[0] = text[0].toUpper();
    return text;
}

bool HumanDate::sameDay(Date a, Date b, const QTimeZone& timeZone)
{
    return localDayNumber(a, timeZone) == localDayNumber(b, timeZone);
}

qint64 HumanDate::localDayDifference(Date date, Date now, const QTimeZone& timeZone)
{
    return localDayNumber(now, timeZone) - localDayNumber(date, timeZone);
}

QString HumanDate::zeroPadded(qint64 year, int width)
{
    // Negating in unsigned arithmetic keeps the smallest qint64 from overflowing. Year -44 becomes
    // "0044", and a year longer than the width keeps all its digits.
    const quint64 magnitude = year < 0 ? 0 - quint64(year) : quint64(year);
    return QString::number(magnitude).rightJustified(width, u'0');
}

std::optional<Date> HumanDate::parseServerDate(const JSONValue* json, const QTimeZone& timeZone)
{
    if (!json)
        return std::nullopt;
    // A date of a document is read from its bytes, widened on the stack: a page of
    // messages or calls holds one per entry, and making each a text costs more than
    // reading it.
    if (const std::optional<std::string_view> utf8 = json->documentUTF8(); utf8 && !utf8->empty()) {
        std::array<char16_t, 40> wide;
        // Copying a byte into a char16_t is right only for ASCII, and the buffer holds 40 units.
        // Longer or non-ASCII texts take the slower path below.
        if (utf8->size() <= wide.size()
            && std::all_of(utf8->begin(), utf8->end(), [](char c) { return uchar(c) < 0x80; })) {
            std::copy(utf8->begin(), utf8->end(), wide.begin());
            return toDate(DartDateTime::tryParse(QStringView(wide.data(), qsizetype(utf8->size())), timeZone));
        }
    }
    return toDate(DartDateTime::tryParseJSON(*json, timeZone));
}

std::optional<Date> HumanDate::parseServerDate(const std::optional<QString>& text, const QTimeZone& timeZone)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return toDate(DartDateTime::tryParse(*text, timeZone));
}

Date HumanDate::parseServerDateOr(const std::optional<QString>& text, Date fallback, const QTimeZone& timeZone)
{
    // The fallback stands in for absent, empty and unreadable texts alike.
    return parseServerDate(text, timeZone).value_or(fallback);
}

} // namespace qelt
