/*
 * Turns a channel's JSON answer into a ChannelWeather and formats its parts for display. read()
 * refuses the whole document when its identity, city or update time fails a check, but a bad
 * optional value only becomes empty or falls back to a default. Hours and days are capped, freed
 * of duplicates and sorted there, so display code can rely on their order. The moment is passed in
 * as an argument, both to read() and to the age functions, and stale() and ageText() both build on
 * age().
 */
#include "Feed/ChannelWeatherReader.h"

#include "Chats/ChatRecordText.h"
#include "Values/Trimming.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace qelt::ChannelWeatherReader {

namespace {

// Five minutes: how far a timestamp may lie ahead of the given moment.
constexpr qint64 futureSlackMicroseconds = 300LL * 1000 * 1000;
// The caps count the elements looked at, so skipped ones use them up as well.
constexpr int maxHours = 240;
constexpr int maxDays = 30;
constexpr int maxText = 200;
const QString dash = QStringLiteral("—");

// Empty for a value that is not a string or is blank after trimming, so callers test one condition
// for missing, mistyped and blank.
std::optional<QString> cleaned(const JSONValue& value)
{
    if (value.kind() != JSONValue::Kind::String)
        return std::nullopt;
    QString text = trimmed(*value.stringValue());
    if (text.isEmpty())
        return std::nullopt;
    // Characters as the user sees them: a cut by code units could split an emoji.
    return ChatRecordText::firstCharacters(text, maxText);
}

// Both bounds are included, and a number outside them is dropped, not clamped: with -100 to 70, 70
// is kept and 70.1 gives nothing.
std::optional<double> inRange(const JSONValue& value, double low, double high)
{
    if (value.kind() != JSONValue::Kind::Int && value.kind() != JSONValue::Kind::Double)
        return std::nullopt;
    const double number = *value.doubleValue();
    if (!std::isfinite(number) || number < low || number > high)
        return std::nullopt;
    return number;
}

// The pattern fixes the shape, with \z refusing even a trailing line break; QDate then refuses
// days that do not exist, such as 2023-02-29.
bool strictDay(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]{4}-[0-9]{2}-[0-9]{2}\\z"));
    if (!pattern.match(text).hasMatch())
        return false;
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return day.isValid() && day.toString(QStringLiteral("yyyy-MM-dd")) == text;
}

// Takes UTC only, written as Z or +00:00; an offset such as +03:00 is refused, as is second 60.
// The first ten characters are the date, which strictDay() checks against the calendar.
std::optional<Date> strictTimestamp(const JSONValue& value)
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\A[0-9]{4}-[0-9]{2}-[0-9]{2}T(?:[01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9](?:\\.[0-9]{1,9})?(?:Z|\\+00:00)\\z"));
    if (value.kind() != JSONValue::Kind::String)
        return std::nullopt;
    const QString text = *value.stringValue();
    if (!pattern.match(text).hasMatch() || !strictDay(text.left(10)))
        return std::nullopt;
    return JSONValue::parseISODate(text);
}

// A link from the answer is used only when it is https, carries no user name or password and its
// host is in the set. Hosts are matched whole, so a subdomain that is not listed gets the fallback
// too.
QUrl attribution(const JSONValue& value, const QSet<QString>& hosts, const QUrl& fallback)
{
    if (value.kind() != JSONValue::Kind::String)
        return fallback;
    const QString text = ChatRecordText::firstCharacters(trimmed(*value.stringValue()), maxText);
    if (text.isEmpty())
        return fallback;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !hosts.contains(url.host().toLower())
        || !url.userName().isEmpty() || !url.password().isEmpty())
        return fallback;
    return url;
}

const QSet<QString>& providerHosts()
{
    static const QSet<QString> hosts{QStringLiteral("api.met.no"), QStringLiteral("met.no"),
                                     QStringLiteral("www.met.no")};
    return hosts;
}

const QSet<QString>& licenseHosts()
{
    static const QSet<QString> hosts = providerHosts() + QSet<QString>{QStringLiteral("creativecommons.org")};
    return hosts;
}

// Copies the listed keys that are present, in the order of the list; a value that is not an object
// gives an empty object.
JSONValue reduced(const JSONValue& value, std::initializer_list<const char*> keys)
{
    std::vector<JSONObject::Member> members;
    if (value.object()) {
        for (const char* key : keys) {
            if (const JSONValue* found = value.find(QString::fromLatin1(key)))
                members.emplace_back(QString::fromLatin1(key), *found);
        }
    }
    return JSONValue(JSONObject(std::move(members)));
}

// A value that is not an array gives an empty array. An element that is not an object becomes an
// empty one, which read() skips.
JSONValue reducedList(const JSONValue& value, int cap, std::initializer_list<const char*> keys)
{
    JSONArray items;
    if (const JSONArray* array = value.array()) {
        for (qsizetype i = 0; i < qsizetype(array->size()) && i < cap; ++i)
            items.push_back(reduced((*array)[std::size_t(i)], keys));
    }
    return JSONValue(std::move(items));
}

// Values are copied as they came, so this form can hold some that read() drops. It keeps the keys
// read() looks at, so reading it again meets the same checks; a key newly used in read() has to be
// added here, or it is lost from the stored form.
JSONValue rawOf(const JSONValue& json)
{
    std::vector<JSONObject::Member> members;
    for (const char* key : {"version", "channelId", "city", "timezone", "updatedAt", "modelUpdatedAt", "source",
                            "sourceUrl", "licenseUrl"}) {
        if (const JSONValue* found = json.find(QString::fromLatin1(key)))
            members.emplace_back(QString::fromLatin1(key), *found);
    }
    members.emplace_back(QStringLiteral("current"),
                         reduced(json["current"], {"time", "temperature", "wind", "symbol", "description"}));
    members.emplace_back(QStringLiteral("hourly"),
                         reducedList(json["hourly"], maxHours, {"time", "temperature", "wind", "symbol", "precipitation"}));
    members.emplace_back(QStringLiteral("daily"), reducedList(json["daily"], maxDays, {"date", "low", "high", "symbol"}));
    return JSONValue(JSONObject(std::move(members)));
}

} // namespace

const QUrl& defaultSourceURL()
{
    static const QUrl url(QStringLiteral("https://api.met.no/weatherapi/locationforecast/2.0/documentation"));
    return url;
}

const QUrl& defaultLicenseURL()
{
    static const QUrl url(QStringLiteral("https://creativecommons.org/licenses/by/4.0/"));
    return url;
}

std::optional<ChannelWeather> read(const JSONValue& json, const QString& channelId, Date now)
{
    if (!json.object() || json["version"].kind() != JSONValue::Kind::Int || *json["version"].intValue() != 1)
        return std::nullopt;
    // An empty optional differs from any string, so a missing field is refused just like a wrong
    // one, here and in the next check.
    if (channelId.isEmpty() || cleaned(json["channelId"]) != channelId)
        return std::nullopt;
    if (cleaned(json["timezone"]) != QStringLiteral("Europe/Moscow") || cleaned(json["source"]) != QStringLiteral("MET Norway"))
        return std::nullopt;
    const std::optional<QString> city = cleaned(json["city"]);
    const std::optional<Date> updatedAt = strictTimestamp(json["updatedAt"]);
    if (!city || !updatedAt)
        return std::nullopt;
    // With now at 12:00:00, an update time of 12:05:00 passes and 12:05:01 refuses the document. A
    // model time that late is only dropped.
    const Date latest = Date::fromMicroseconds(now.microsecondsSinceEpoch + futureSlackMicroseconds);
    if (*updatedAt > latest)
        return std::nullopt;

    ChannelWeather weather;
    weather.raw = rawOf(json);
    weather.channelId = channelId;
    weather.city = *city;
    weather.updatedAt = *updatedAt;
    weather.modelUpdatedAt = strictTimestamp(json["modelUpdatedAt"]);
    if (weather.modelUpdatedAt && *weather.modelUpdatedAt > latest)
        weather.modelUpdatedAt.reset();
    // Without a current object these fields stay empty and the forecast is still returned.
    if (const JSONValue& current = json["current"]; current.object()) {
        weather.currentTime = strictTimestamp(current["time"]);
        weather.temperature = inRange(current["temperature"], -100, 70);
        weather.wind = inRange(current["wind"], 0, 200);
        weather.symbol = cleaned(current["symbol"]);
        weather.description = cleaned(current["description"]);
    }
    if (const JSONArray* hours = json["hourly"].array()) {
        QSet<qint64> seen;
        for (qsizetype i = 0; i < qsizetype(hours->size()) && i < maxHours; ++i) {
            const JSONValue& item = (*hours)[std::size_t(i)];
            const JSONObject* object = item.object();
            if (!object || object->size() == 0)
                continue;
            const std::optional<Date> time = strictTimestamp(item["time"]);
            // Duplicates are found by instant, not by text: the same time written with Z and with
            // +00:00 counts once, and the first one wins.
            if (!time || seen.contains(time->microsecondsSinceEpoch))
                continue;
            seen.insert(time->microsecondsSinceEpoch);
            weather.hourly.push_back({*time, inRange(item["temperature"], -100, 70), inRange(item["wind"], 0, 200),
                                      inRange(item["precipitation"], 0, 10000), cleaned(item["symbol"])});
        }
        std::stable_sort(weather.hourly.begin(), weather.hourly.end(),
                         [](const auto& a, const auto& b) { return a.time < b.time; });
    }
    if (const JSONArray* days = json["daily"].array()) {
        QSet<QString> seen;
        for (qsizetype i = 0; i < qsizetype(days->size()) && i < maxDays; ++i) {
            const JSONValue& item = (*days)[std::size_t(i)];
            if (!item.object())
                continue;
            const std::optional<QString> date = cleaned(item["date"]);
            if (!date || !strictDay(*date) || seen.contains(*date))
                continue;
            // The date is taken before the values are looked at, so the first entry wins even if
            // its temperatures turn out empty.
            seen.insert(*date);
            ChannelWeather::Day day{*date, inRange(item["low"], -100, 70), inRange(item["high"], -100, 70),
                                    cleaned(item["symbol"])};
            // When the two contradict each other, as with low 5 and high 2, neither is kept; the
            // day stays with its date and symbol.
            if (day.low && day.high && *day.low > *day.high) {
                day.low.reset();
                day.high.reset();
            }
            weather.daily.push_back(std::move(day));
        }
        // Plain text order is date order here, because strictDay() let through only zero-padded
        // year-month-day.
        std::stable_sort(weather.daily.begin(), weather.daily.end(),
                         [](const auto& a, const auto& b) { return a.date < b.date; });
    }
    weather.sourceURL = attribution(json["sourceUrl"], providerHosts(), defaultSourceURL());
    weather.licenseURL = attribution(json["licenseUrl"], licenseHosts(), defaultLicenseURL());
    return weather;
}

// Seconds since the older of the update and model times, so a fresh update of an old model run
// still counts as old. Updated at 12:00 from a model of 09:00, at 12:30 it gives 12600. A time
// ahead of the given moment, which read() allows within its slack, gives 0.
double age(const ChannelWeather& weather, Date at)
{
    Date dataTime = weather.updatedAt;
    if (weather.modelUpdatedAt && *weather.modelUpdatedAt < dataTime)
        dataTime = *weather.modelUpdatedAt;
    const double seconds = double(at.microsecondsSinceEpoch - dataTime.microsecondsSinceEpoch) / 1e6;
    return seconds > 0 ? seconds : 0;
}

bool stale(const ChannelWeather& weather, Date at)
{
    // Three hours in seconds; exactly three hours is not yet stale.
    return age(weather, at) > 10800;
}

QString ageText(const ChannelWeather& weather, Date at)
{
    // Minutes are cut, not rounded, and capped at 100 years of 365 days. 3599 seconds read as 59
    // minutes, and 12600 seconds as 210 minutes, shown as 3 hours 30.
    const qint64 minutes = qint64(std::min(age(weather, at) / 60, 52'560'000.0));
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" мин назад");
    return QString::number(minutes / 60) + QStringLiteral(" ч ") + QString::number(minutes % 60)
        + QStringLiteral(" мин назад");
}

QString icon(const std::optional<QString>& symbol)
{
    if (!symbol)
        return QStringLiteral("questionmark");
    const QString& code = *symbol;
    // Only the clear and the partly cloudy or fair icons have a night form.
    const bool night = code.contains(QLatin1String("night"));
    // The order decides for codes that name several things: one with both rain and thunder gets
    // the thunder icon, because that test comes first.
    if (code.contains(QLatin1String("thunder")))
        return QStringLiteral("cloud.bolt.rain.fill");
    if (code.contains(QLatin1String("sleet")))
        return QStringLiteral("cloud.sleet.fill");
    if (code.contains(QLatin1String("snow")))
        return QStringLiteral("cloud.snow.fill");
    if (code.contains(QLatin1String("rain")))
        return QStringLiteral("cloud.rain.fill");
    if (code.contains(QLatin1String("fog")))
        return QStringLiteral("cloud.fog.fill");
    if (code.contains(QLatin1String("clearsky")))
        return night ? QStringLiteral("moon.stars.fill") : QStringLiteral("sun.max.fill");
    if (code.contains(QLatin1String("partlycloudy")) || code.contains(QLatin1String("fair")))
        return night ? QStringLiteral("cloud.moon.fill") : QStringLiteral("cloud.sun.fill");
    // Compared whole, unlike the tests above: another code that merely contains this word ends at
    // the question mark.
    if (code == QLatin1String("cloudy"))
        return QStringLiteral("cloud.fill");
    return QStringLiteral("questionmark");
}

// The date is taken after the change of zone: with Moscow three hours ahead, 21:30 UTC on 31
// December reads "01.01 00:30".
QString moscowTime(Date instant, bool includeDate)
{
    const QDateTime moscow = instant.toUTCDateTime().toTimeZone(QTimeZone(QByteArrayLiteral("Europe/Moscow")));
    return moscow.toString(includeDate ? QStringLiteral("dd.MM HH:mm") : QStringLiteral("HH:mm"));
}

// The text is a calendar day and goes through no time zone. The weekday is in Russian whatever the
// system's locale, and text that is not a real day gives the dash.
QString dayTitle(const QString& date)
{
    if (!strictDay(date))
        return dash;
    return QLocale(QLocale::Russian, QLocale::Russia)
        .toString(QDate::fromString(date, QStringLiteral("yyyy-MM-dd")), QStringLiteral("ddd, dd.MM"));
}

// The suffix is joined on directly, so any space before the unit has to be part of it; the dash
// stands without a suffix.
QString value(std::optional<double> number, const QString& suffix)
{
    if (!number || !std::isfinite(*number) || std::abs(*number) >= 100000)
        return dash;
    // Rounded to tenths from the shortest decimal form of the number, halves to the even
    // tenth, as a number formatter does: 0.25 gives 0,2 and 0.35 gives 0,4.
    const bool negative = std::signbit(*number);
    // Working on the shortest digits makes 0.35 a true half, although the stored binary number
    // lies slightly below it.
    const QString digits = QString::number(std::abs(*number), 'f', QLocale::FloatingPointShortest);
    const qsizetype point = digits.indexOf(u'.');
    const QString whole = point < 0 ? digits : digits.left(point);
    const QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    // 12.75 starts as 127 tenths with "5" left over: a half on an odd tenth, so it becomes 128 and
    // reads 12,8. 12.65 stays at 126, while 12.651 has "51" left, is over half and goes to 127.
    qint64 tenths = whole.toLongLong() * 10 + (fraction.isEmpty() ? 0 : fraction[0].digitValue());
    if (fraction.size() > 1) {
        const QStringView rest = QStringView(fraction).mid(1);
        const bool overHalf = rest[0] > u'5' || (rest[0] == u'5' && rest.size() > 1);
        const bool half = rest == u"5";
        if (overHalf || (half && tenths % 2 == 1))
            ++tenths;
    }
    // Counting in tenths carries into the whole part by itself: 9.96 becomes 100 tenths and reads
    // 10, with no ",0" after it.
    QString text = QString::number(tenths / 10);
    if (tenths % 10 != 0)
        text += u',' + QString::number(tenths % 10);
    return (negative ? QStringLiteral("-") : QString()) + text + suffix;
}

} // namespace qelt::ChannelWeatherReader
