/*
 * Decides whether the interface is dark, when a daily schedule next switches, and how the setting
 * is written to and read from JSON. A settings dictionary leads to its member, then to a mode and
 * two times, each time read from text or from the older object form. The schedule compares minutes
 * of the day, while the next change is worked out on real dates in a time zone so that clock
 * changes are respected.
 */
#include "Appearance/ThemeAppearance.h"

#include <algorithm>

namespace qelt {

// These texts are what json() stores, so renaming one makes appearances already stored with it
// unreadable. A value outside the enum is written as "system".
QString rawValue(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system:
        return QStringLiteral("system");
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::schedule:
        return QStringLiteral("schedule");
    }
    return QStringLiteral("system");
}

template <>
std::optional<ThemeMode> fromRawValue<ThemeMode>(QStringView raw)
{
    return caseWithRawValue<ThemeMode>(raw);
}

QString title(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system:
        return QStringLiteral("Как в компьютере");
    case ThemeMode::light:
        return QStringLiteral("Всегда светлая");
    case ThemeMode::dark:
        return QStringLiteral("Всегда тёмная");
    case ThemeMode::schedule:
        return QStringLiteral("По расписанию");
    }
    return {};
}

QString shortTitle(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("Светлая");
    case ThemeMode::dark:
        return QStringLiteral("Тёмная");
    // The system and schedule modes have no shorter wording and share the full title.
    default:
        return title(mode);
    }
}

// Out-of-range input is pulled to the nearest bound, so 25 and 70 give 23:59; parse() refuses such
// fields instead.
DayTime DayTime::make(int hour, int minute) { return DayTime{std::clamp(hour, 0, 23), std::clamp(minute, 0, 59)}; }

DayTime DayTime::fromDate(const QDateTime& date, const QTimeZone& zone)
{
    const QTime time = date.toTimeZone(zone).time();
    // Seconds are dropped, so 20:59:59 still counts as 20:59 and a schedule from 21:00 has not
    // begun.
    return make(time.hour(), time.minute());
}

namespace {

// Line breaks are not blanks here, so a text ending in one fails in decimal().
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

std::optional<int> decimal(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    // Leading zeros add nothing; past them a long run of digits is out of range either way.
    qsizetype first = i;
    // The last digit is kept even when it is zero, so "000" reads as 0 and "007" as 7.
    while (first + 1 < text.size() && text[first] == u'0')
        ++first;
    // At most four significant digits remain, so toInt() cannot overflow; the caller checks the
    // real range.
    if (text.size() - first > 4)
        return std::nullopt;
    const int value = text.mid(first).toInt();
    return text[0] == u'-' ? -value : value;
}

// A time as earlier versions of this program stored it: {"hour": h, "minute": m}.
std::optional<DayTime> legacyDayTime(const JSONValue& value)
{
    if (!value.object())
        return std::nullopt;
    const JSONValue& hour = value[u"hour"];
    const JSONValue& minute = value[u"minute"];
    if (hour.kind() != JSONValue::Kind::Int || minute.kind() != JSONValue::Kind::Int)
        return std::nullopt;
    const qint64 h = *hour.intValue();
    const qint64 m = *minute.intValue();
    // The range is checked on the 64-bit values, before narrowing to int could turn a huge number
    // into a plausible one.
    if (h < 0 || h > 23 || m < 0 || m > 59)
        return std::nullopt;
    return DayTime{int(h), int(m)};
}

std::optional<DayTime> dayTimeOf(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    if (value->kind() == JSONValue::Kind::String)
        return DayTime::parse(value->stringValue());
    return legacyDayTime(*value);
}

} // namespace

std::optional<DayTime> DayTime::parse(const std::optional<QString>& given)
{
    if (!given)
        return std::nullopt;
    QStringView text = *given;
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    const qsizetype colon = text.indexOf(u':');
    // Exactly one colon is required, so "21:00:00" gives none.
    if (colon < 0 || text.indexOf(u':', colon + 1) >= 0)
        return std::nullopt;
    const auto hour = decimal(text.left(colon));
    const auto minute = decimal(text.mid(colon + 1));
    // " 7:05 " passes as 7:05 and "24:00" fails. A sign alone does not disqualify a field: "-0"
    // reads as 0.
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59)
        return std::nullopt;
    return DayTime{*hour, *minute};
}

QString DayTime::text() const
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

bool DarkSchedule::isDark(const DayTime& now, const DayTime& from, const DayTime& to)
{
    const int f = from.minutes();
    const int t = to.minutes();
    const int n = now.minutes();
    // Equal ends must be caught first, since the across-midnight test below would hold at every
    // minute.
    if (f == t)
        return false;
    if (f < t)
        return f <= n && n < t;
    // With 21:00 to 07:00, f is 1260 and t is 420: 23:30 (1410) passes the first test, 06:59 (419)
    // the second, and 07:00 (420) neither.
    return n >= f || n < t;
}

bool Appearance::isDark(bool systemDark, const DayTime& now) const
{
    switch (mode) {
    case ThemeMode::system:
        return systemDark;
    case ThemeMode::light:
        return false;
    case ThemeMode::dark:
        return true;
    case ThemeMode::schedule:
        return DarkSchedule::isDark(now, from, to);
    }
    return false;
}

JSONValue Appearance::json() const
{
    return JSONValue::object({{QStringLiteral("mode"), rawValue(mode)},
                              {QStringLiteral("from"), from.text()},
                              {QStringLiteral("to"), to.text()}});
}

std::optional<Appearance> Appearance::fromJSON(const std::optional<JSONValue>& json)
{
    if (!json || !json->object())
        return std::nullopt;
    const JSONValue& modeValue = (*json)[u"mode"];
    if (modeValue.kind() != JSONValue::Kind::String)
        return std::nullopt;
    const auto mode = fromRawValue<ThemeMode>(*modeValue.stringValue());
    if (!mode)
        return std::nullopt;
    Appearance appearance;
    appearance.mode = *mode;
    // Each time falls back by itself, so one unreadable end does not discard the mode or the other
    // end.
    appearance.from = dayTimeOf(json->find(u"from")).value_or(defaultFrom());
    appearance.to = dayTimeOf(json->find(u"to")).value_or(defaultTo());
    return appearance;
}

std::optional<Appearance> Appearance::fromSettings(const std::optional<JSONObject>& settings)
{
    if (!settings)
        return std::nullopt;
    const JSONValue* member = settings->find(settingsKey);
    return member ? fromJSON(*member) : std::nullopt;
}

namespace {

// h:m on the given local day; a time inside a clock change's gap is the first moment
// after the gap.
QDateTime onDay(const QDate& day, const DayTime& time, const QTimeZone& zone)
{
    const QTime wanted(time.hour, time.minute);
    const QDateTime candidate(day, wanted, zone);
    // Converting back and comparing the clock time exposes a time the day does not have, since Qt
    // may move such a time instead of calling it invalid.
    if (candidate.isValid() && candidate.toTimeZone(zone).time() == wanted) {
        // A time the clocks pass twice counts at its first pass.
        const QTimeZone::OffsetData change = zone.previousTransition(candidate);
        if (change.atUtc.isValid()) {
            // The seconds the clocks went back, negative when they went forward. Falling from
            // UTC+2 to UTC+1 gives 3600, so a second 02:30 is tried one hour earlier.
            const int back = zone.offsetFromUtc(change.atUtc.addSecs(-1)) - change.offsetFromUtc;
            const QDateTime earlier = candidate.addSecs(-back);
            // The earlier moment counts when it lies before the change and shows the same time on
            // the same day; otherwise the time is not a repeated one.
            if (back > 0 && earlier < change.atUtc && earlier.toTimeZone(zone).time() == wanted
                && earlier.toTimeZone(zone).date() == day)
                return earlier;
        }
        return candidate;
    }
    const QDateTime dayStart(day, QTime(0, 0), zone);
    // The search for the gap starts at the day's beginning; when midnight itself is missing, it
    // starts a day before the candidate.
    const QTimeZone::OffsetData change = zone.nextTransition(dayStart.isValid() ? dayStart : candidate.addDays(-1));
    // If the clocks jump from 02:00 to 03:00, a wanted 02:30 becomes 03:00. A transition on
    // another day does not explain the missing time and is passed over.
    if (change.atUtc.isValid() && change.atUtc.toTimeZone(zone).date() == day)
        return change.atUtc.toTimeZone(zone);
    return candidate;
}

QDateTime nextOccurrence(const QDateTime& after, const DayTime& time, const QTimeZone& zone)
{
    const QDate today = after.toTimeZone(zone).date();
    const QDateTime sameDay = onDay(today, time, zone);
    // The comparison is strict, so asking at exactly 21:00 for 21:00 gives tomorrow's. That lets
    // nextChange() move forward when called with the moment it returned before.
    if (sameDay.isValid() && sameDay > after)
        return sameDay;
    return onDay(today.addDays(1), time, zone);
}

} // namespace

QDateTime DarkSchedule::nextChange(const QDateTime& after, const DayTime& from, const DayTime& to,
                                   const QTimeZone& zone)
{
    const QDateTime start = nextOccurrence(after, from, zone);
    const QDateTime end = nextOccurrence(after, to, zone);
    // Validity is settled before std::min, because the order of an invalid QDateTime says nothing
    // about time. From 20:00 with a 21:00 to 07:00 schedule, start is today, end is tomorrow, and
    // start wins.
    if (!start.isValid())
        return end;
    if (!end.isValid())
        return start;
    return std::min(start, end);
}

} // namespace qelt
