/*
 * Checks how a channel weather document is accepted, cleaned and then worded for display. The
 * reading tests start from envelope(), a small document that passes, change fields in it and hand
 * it to ChannelWeatherReader::read with a fixed channel id and a fixed present moment, so results
 * don't depend on the clock. A broken envelope field refuses the whole document, while a bad daily
 * entry or current reading costs only itself. The last two tests leave reading aside and check the
 * static helpers that turn ages, icon codes, Moscow times and numbers into text.
 */
#include "Feed/ChannelWeatherReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qelt;

namespace {

const QString channelId = QStringLiteral("w1");
// The parse result is dereferenced at once, so the literal has to be a valid date. The age and
// future limits below are counted from this moment.
const Date now = *JSONValue::parseISODate(u"2025-01-10T12:00:00Z");

// Holds six fields, and the Envelope test breaks each of them in turn. A new object is built on
// each call, so one case can't leak into the next.
JSONObject envelope()
{
    return JSONObject({{QStringLiteral("version"), 1},
                       {QStringLiteral("channelId"), channelId},
                       {QStringLiteral("timezone"), QStringLiteral("Europe/Moscow")},
                       {QStringLiteral("source"), QStringLiteral("MET Norway")},
                       {QStringLiteral("city"), QStringLiteral("Владикавказ")},
                       {QStringLiteral("updatedAt"), QStringLiteral("2025-01-10T11:00:00Z")}});
}

// Swaps one envelope field for the given value and reads the result, so a refusal can be put down
// to that field alone.
std::optional<ChannelWeather> read(const QString& key, JSONValue value)
{
    return ChannelWeatherReader::read(JSONValue(envelope().setting(key, std::move(value))), channelId, now);
}

} // namespace

TEST(ChannelWeatherReader, Envelope)
{
    // The unchanged envelope has to pass first, or the refusals below could have some other cause.
    EXPECT_TRUE(ChannelWeatherReader::read(JSONValue(envelope()), channelId, now));
    struct Case {
        const char* key;
        JSONValue value;
        bool accepted;
    };
    // Matching is by type and case: the number 1 passes as version but the string "1" doesn't, and
    // "met norway" isn't the expected source. The channel id is trimmed before comparing.
    // updatedAt may lie up to 300 seconds after now, so 12:05:00 passes and 12:05:01 doesn't. It
    // must be in UTC, written with a capital Z or +00:00; three fraction digits pass and ten
    // don't, and impossible dates are refused.
    const Case cases[] = {
        {"version", 2, false},
        {"version", QStringLiteral("1"), false},
        {"channelId", QStringLiteral("other"), false},
        {"channelId", QStringLiteral("  w1 "), true},
        {"timezone", QStringLiteral("Europe/Berlin"), false},
        {"source", QStringLiteral("met norway"), false},
        {"city", QStringLiteral("   "), false},
        {"updatedAt", QStringLiteral("2025-01-10T12:05:00Z"), true},
        {"updatedAt", QStringLiteral("2025-01-10T12:05:01Z"), false},
        {"updatedAt", QStringLiteral("2025-01-10T11:00:00.123+00:00"), true},
        {"updatedAt", QStringLiteral("2025-01-10T11:00:00z"), false},
        {"updatedAt", QStringLiteral("2025-01-10T11:00:00+03:00"), false},
        {"updatedAt", QStringLiteral("2025-01-10T11:00:00.1234567890Z"), false},
        {"updatedAt", QStringLiteral("2025-01-10T24:00:00Z"), false},
        {"updatedAt", QStringLiteral("2024-02-30T11:00:00Z"), false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(read(QString::fromLatin1(test.key), test.value).has_value(), test.accepted)
            << test.key << " " << test.value.encoded().constData();
}

TEST(ChannelWeatherReader, ValuesCapsAndOrder)
{
    // Counting down from 300 puts the oldest hour first. The list is 60 entries longer than the
    // 240 that are kept.
    JSONArray hours;
    for (int i = 300; i > 0; --i)
        hours.push_back(JSONValue::object({{QStringLiteral("time"), ISODate::string(Date::fromMilliseconds(
                                                                         now.milliseconds() - qint64(i) * 3'600'000))},
                                           {QStringLiteral("temperature"), i % 2 ? 70.5 : 70.0}}));
    JSONObject doc = envelope()
                         .setting(QStringLiteral("hourly"), JSONValue(hours))
                         .setting(QStringLiteral("daily"), JSONValue::fromData(QByteArray(R"([{"date": " 2025-01-11 ", "low": 5, "high": 3},
                             {"date": "2025-01-11", "low": 1}, {"date": "2024-02-30"}, {"date": "2025-01-10", "low": -2}])")))
                         .setting(QStringLiteral("current"), JSONValue::fromData(QByteArray(R"({"temperature": "5", "wind": -0.1})")))
                         .setting(QStringLiteral("sourceUrl"), QStringLiteral("http://api.met.no/x"))
                         .setting(QStringLiteral("licenseUrl"), QStringLiteral("https://CREATIVECOMMONS.ORG/l"))
                         .setting(QStringLiteral("extra"), 1);
    const auto weather = ChannelWeatherReader::read(JSONValue(doc), channelId, now);
    ASSERT_TRUE(weather);
    ASSERT_EQ(weather->hourly.size(), 240u);
    EXPECT_TRUE(std::is_sorted(weather->hourly.begin(), weather->hourly.end(),
                               [](const auto& a, const auto& b) { return a.time < b.time; }));
    // Four daily entries leave two: 30 February is dropped, and the two for 2025-01-11 are one day
    // once the spaces are trimmed.
    ASSERT_EQ(weather->daily.size(), 2u);
    EXPECT_EQ(weather->daily[0].date, "2025-01-10");
    EXPECT_EQ(weather->daily[1].date, "2025-01-11");
    // The first entry for the day wins, since the second would have given a low of 1. Its low of 5
    // is above its high of 3, so both values are dropped while the day stays.
    EXPECT_FALSE(weather->daily[1].low || weather->daily[1].high);
    // A temperature sent as a string and a negative wind are left out without refusing the
    // document.
    EXPECT_FALSE(weather->temperature || weather->wind);
    // An http source link is replaced by the default one; the https licence link is kept, with its
    // host in lower case.
    EXPECT_EQ(weather->sourceURL, ChannelWeatherReader::defaultSourceURL());
    EXPECT_EQ(weather->licenseURL.host(), "creativecommons.org");
    EXPECT_FALSE(weather->raw.find(u"extra"));
    EXPECT_EQ((*weather->raw["hourly"].array()).size(), 240u);
    // raw holds the cleaned document, with unknown keys gone and the hours capped, so reading it
    // again must give an equal result.
    EXPECT_EQ(ChannelWeatherReader::read(weather->raw, channelId, now), weather);
}

// A text is cut to its first 200 characters as the reader sees them: an emoji outside the
// basic plane is one character, and the cut never halves it.
TEST(ChannelWeatherReader, TextsAreCutAtTwoHundredCharacters)
{
    const QString smile = QStringLiteral("\U0001F600");
    // The one-unit letter in front shifts the emoji by one: a cut after 200 UTF-16 units would
    // take the letter, 99 whole emoji and half of the next.
    QString city = QStringLiteral("Г");
    for (int i = 0; i < 250; ++i)
        city += smile;
    const auto weather = read(QStringLiteral("city"), city);
    ASSERT_TRUE(weather);
    // One unit for the letter and two for each of the 199 emoji make 399 units, which is 200
    // characters.
    EXPECT_EQ(weather->city, city.left(1 + 2 * 199));
    EXPECT_FALSE(weather->city.back().isHighSurrogate());
}

TEST(ChannelWeatherReader, AgeAndIcons)
{
    ChannelWeather w;
    w.updatedAt = now;
    auto at = [](qint64 seconds) { return Date::fromMicroseconds(now.microsecondsSinceEpoch + seconds * 1'000'000); };
    EXPECT_EQ(ChannelWeatherReader::ageText(w, at(59 * 60 + 59)), QStringLiteral("59 мин назад"));
    EXPECT_EQ(ChannelWeatherReader::ageText(w, at(60 * 60)), QStringLiteral("1 ч 0 мин назад"));
    EXPECT_EQ(ChannelWeatherReader::ageText(w, at(125 * 60)), QStringLiteral("2 ч 5 мин назад"));
    // Data goes stale only after more than three hours: 10800 seconds is still fresh, 10801 isn't.
    EXPECT_FALSE(ChannelWeatherReader::stale(w, at(10800)));
    EXPECT_TRUE(ChannelWeatherReader::stale(w, at(10801)));
    w.modelUpdatedAt = at(-3600);
    // updatedAt equals now and would give an age of 0, so the 3600 comes from modelUpdatedAt.
    EXPECT_EQ(ChannelWeatherReader::age(w, now), 3600);
    // Codes are matched with their case, and an unknown, empty or absent code gets the question
    // mark.
    const std::pair<const char*, const char*> icons[] = {
        {"rainandthunder", "cloud.bolt.rain.fill"}, {"clearsky_night", "moon.stars.fill"}, {"fair_day", "cloud.sun.fill"},
        {"cloudy", "cloud.fill"}, {"Cloudy", "questionmark"}, {"", "questionmark"}};
    for (const auto& [code, name] : icons)
        EXPECT_EQ(ChannelWeatherReader::icon(QString::fromLatin1(code)), QString::fromLatin1(name)) << code;
    EXPECT_EQ(ChannelWeatherReader::icon(std::nullopt), QStringLiteral("questionmark"));
}

TEST(ChannelWeatherReader, MoscowTimesDaysAndNumbers)
{
    // 2026-01-01 21:05 UTC is past midnight in Moscow.
    const Date evening = Date::fromMicroseconds((1767225600LL + 21 * 3600 + 5 * 60) * 1'000'000);
    EXPECT_EQ(ChannelWeatherReader::moscowTime(evening, false), QStringLiteral("00:05"));
    // The flag adds the date, which is also taken in Moscow: 21:05 UTC plus three hours falls on 2
    // January.
    EXPECT_EQ(ChannelWeatherReader::moscowTime(evening, true), QStringLiteral("02.01 00:05"));

    EXPECT_EQ(ChannelWeatherReader::dayTitle(QStringLiteral("2026-01-01")), QStringLiteral("чт, 01.01"));
    // A leading space makes the date invalid here, although the reader trims the dates of daily
    // entries.
    for (const char* bad : {"2026-13-01", "2026-02-30", " 2026-01-01", ""})
        EXPECT_EQ(ChannelWeatherReader::dayTitle(QString::fromLatin1(bad)), QStringLiteral("—")) << bad;

    // One decimal is written, with a comma, and a zero decimal is left off. Ties go to the even
    // digit: 0.25 gives 0,2 and 0.35 gives 0,4. The limit of 100000 applies before rounding, so
    // 99999.99 may still be written as 100000, while 100000.0 itself becomes a dash.
    const std::pair<std::optional<double>, const char*> numbers[] = {
        {3.0, "3°"}, {-2.46, "-2,5°"}, {0.25, "0,2°"}, {0.35, "0,4°"}, {12345.67, "12345,7°"},
        {99999.99, "100000°"}, {100000.0, "—"}, {-100000.0, "—"}, {std::nullopt, "—"},
        {std::numeric_limits<double>::infinity(), "—"}, {std::nan(""), "—"}};
    for (const auto& [number, text] : numbers)
        EXPECT_EQ(ChannelWeatherReader::value(number, QStringLiteral("°")), QString::fromUtf8(text)) << text;
}
