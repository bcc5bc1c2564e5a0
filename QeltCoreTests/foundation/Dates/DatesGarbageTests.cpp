// Random and hostile input must give "none" or a fallback, never a crash, and
// whatever is accepted must survive a write and a read.

#include "Dates/CalendarMonth.h"
#include "Dates/DartDateTime.h"
#include "Dates/HumanDate.h"
#include "Dates/RuDateFormat.h"
#include "Values/JSONValue.h"

#include "DatesTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <thread>

using namespace qelt;
using namespace qelt::testing;

namespace {

// Characters the grammar and the patterns care about, plus a few that trip up
// text handling: non-ASCII digits, a lone surrogate, a combining mark.
const QString alphabet = QString::fromUtf8("0123456789-+:.,TtZz '\"dMyLEcHmsGhaя٣５\xcc\x81") + QChar(0xD800);

// Length runs from 0 to maxLength inclusive, so empty text is included. Picks are single UTF-16
// units, so the surrogate can land anywhere.
QString randomText(std::mt19937_64& rng, int maxLength)
{
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
    QString out;
    for (int n = length(rng); n > 0; --n)
        out += alphabet[pick(rng)];
    return out;
}

// Mostly well-formed dates with one part damaged, so the parser goes deep.
QString mutatedDate(std::mt19937_64& rng)
{
    // The seeds cover separated and compact layouts, signed six-digit years, Z and numeric
    // offsets, a comma before the fraction, and a day, minutes and seconds that no calendar or
    // clock has.
    static const QString seeds[] = {
        "2024-01-05T10:20:30.123456+03:00", "20240105T102030Z", "+002024-01-05 10:20 -0330",
        "-271821-04-20T00:00:00Z", "+275760-09-13", "2024-02-30T24:75:99,9999999z",
    };
    std::uniform_int_distribution<std::size_t> seed(0, std::size(seeds) - 1);
    QString text = seeds[seed(rng)];
    std::uniform_int_distribution<int> edits(1, 3);
    for (int n = edits(rng); n > 0; --n) {
        // Built anew on each pass, as the previous edit may have changed the length. at can equal
        // size(), which lets an insertion append; removal and replacement check for it because no
        // character stands there.
        std::uniform_int_distribution<qsizetype> pos(0, text.size());
        std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
        const qsizetype at = pos(rng);
        switch (rng() % 3) {
        case 0:
            text.insert(at, alphabet[pick(rng)]);
            break;
        case 1:
            if (at < text.size())
                text.remove(at, 1);
            break;
        default:
            if (at < text.size())
                text[at] = alphabet[pick(rng)];
            break;
        }
    }
    return text;
}

TEST(DatesGarbage, ParsingNeverCrashesAndAcceptedValuesRoundTrip)
{
    // A fixed seed repeats the same engine sequence on each run, though another standard library
    // may map it to other picks.
    std::mt19937_64 rng(1234);
    // The last zone is a default-constructed, invalid QTimeZone, so the calls must also cope
    // without a usable zone.
    const QTimeZone zones[] = {utcZone(), moscow(), berlin(), kolkata(), adelaide(), QTimeZone()};
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        const QString text = (i % 2 == 0) ? randomText(rng, 40) : mutatedDate(rng);
        const QTimeZone& tz = zones[std::size_t(i) % std::size(zones)];
        const auto v = DartDateTime::tryParse(text, tz);
        if (v) {
            ++accepted;
            ASSERT_LE(std::abs(v->microsecondsSinceEpoch), DartDateTime::maxMicroseconds) << text.toStdString();
            // Equality is asked only of values marked isUtc; a local wall time that occurs twice
            // as clocks go back does not name one instant.
            if (v->isUtc) {
                const auto again = DartDateTime::tryParse(v->toIso8601String(tz), tz);
                ASSERT_TRUE(again) << text.toStdString();
                ASSERT_EQ(*again, *v) << text.toStdString();
            }
            (void)v->description();
            (void)v->fields(tz);
        }
        (void)HumanDate::parseServerDate(text, tz);
        (void)HumanDate::parseServerDateOr(text, Date{1}, tz);
        (void)RuDateFormat::format(Date{qint64(rng())}, text, tz);
        (void)RuDateFormat::tokens(text);
    }
    // The checks on v run only for accepted text, so a parser that refused everything would pass
    // without this floor.
    EXPECT_GT(accepted, 100); // the mutated dates do reach the accepting paths
}

TEST(DatesGarbage, ArbitraryNumbersNeverCrash)
{
    std::mt19937_64 rng(99);
    const QTimeZone zones[] = {utcZone(), berlin(), kolkata(), QTimeZone(14 * 3600), QTimeZone(-12 * 3600)};
    // Mixes four ranges: the full 64 bits, -100 to 99 for values near real fields, the two limits,
    // and -300000 to 299999, which reaches past the seed years -271821 and 275760 on both sides.
    auto anyInt = [&] {
        switch (rng() % 4) {
        case 0: return qint64(rng());
        case 1: return qint64(rng() % 200) - 100;
        case 2: return (rng() % 2) ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        default: return qint64(rng() % 600'000) - 300'000;
        }
    };
    for (int i = 0; i < 5000; ++i) {
        const QTimeZone& tz = zones[std::size_t(i) % std::size(zones)];
        const qint64 a = anyInt(), b = anyInt(), c = anyInt(), d = anyInt();
        // The order in which the nested anyInt() calls run is unspecified, so compilers may hand
        // the same draws to different fields.
        if (const auto u = DartDateTime::utc(a, b, c, d, anyInt(), anyInt(), anyInt(), anyInt())) {
            ASSERT_LE(std::abs(u->microsecondsSinceEpoch), DartDateTime::maxMicroseconds);
        }
        if (const auto l = DartDateTime::local(a, b, c, d, 0, 0, 0, 0, tz)) {
            ASSERT_LE(std::abs(l->microsecondsSinceEpoch), DartDateTime::maxMicroseconds);
        }
        (void)DartDateTime::tryParseJSON(JSONValue(a), tz);
        (void)DartDateTime::civilFields(a);
        (void)DartDateTime::epochDay(a);
        (void)(DartDateTime{a, false}.toIso8601String(tz));

        const CalendarMonth::Day day = CalendarMonth::Day::fromYearMonthDay(a, b, c);
        ASSERT_GE(day.month, 1);
        ASSERT_LE(day.month, 12);
        (void)day.adding(d).weekday();
        (void)RuDateFormat::format(day, u"EEEE, d MMMM y");
        // Six rows is the most a month can need: 6 leading days plus 31 make 37 cells, more than
        // the 35 of five weeks and within 42.
        const CalendarMonth month = CalendarMonth{a, 1}.adding(b);
        ASSERT_LE(month.weeks().size(), 6u);

        // The two draws are unrelated, so when may lie after now, and their difference may not fit
        // in qint64.
        const Date when{a}, now{b};
        (void)HumanDate::chatListStamp(when, now, tz);
        (void)HumanDate::daySeparatorLabel(when, now, tz);
        (void)HumanDate::feedStamp(when, tz);
        (void)HumanDate::sessionStamp(when, tz);
        (void)CalendarMonth::Day::today(when, tz);
    }
}

} // namespace

namespace {

// The name tables, the skeleton map and the zone lookups are shared by every
// thread; concurrent first use must give the same texts as one thread does.
TEST(DatesThreads, ConcurrentCallsAgreeWithOneThread)
{
    const QTimeZone tz = berlin();
    const QString patterns[] = {"yMMMMEEEEd", "EEEE, d MMMM 'г.' HH:mm", "LLLLL ccc yy", "''d'x"};
    // Appends six texts per step, 2400 in all, in a fixed order, so two runs can be compared
    // element by element.
    auto work = [&](std::vector<QString>& out) {
        for (int i = 0; i < 400; ++i) {
            // Steps of about 10.3 hours run from 5 January 2024 UTC for some 171 days, past
            // Berlin's clock change on 31 March; the extra 123 microseconds give later steps a
            // fraction.
            const Date d{seconds(1704412800) + qint64(i) * 37'000'000'123};
            for (const QString& p : patterns)
                out.push_back(RuDateFormat::format(d, p, tz));
            out.push_back(HumanDate::daySeparatorLabel(d, Date{seconds(1704412800)}, tz));
            const auto parsed = DartDateTime::tryParse(DartDateTime{d.microsecondsSinceEpoch, false}.toIso8601String(tz), tz);
            out.push_back(parsed ? parsed->description() : QString());
        }
    };
    // Sized before the threads start, so the references handed out stay valid, and each thread
    // writes only to its own vector.
    std::vector<std::vector<QString>> results(4);
    {
        std::vector<std::thread> threads;
        for (auto& r : results)
            threads.emplace_back(work, std::ref(r));
        for (auto& t : threads)
            t.join();
    }
    // Comes after the threads on purpose: run before them, it would already have used the shared
    // tables.
    std::vector<QString> expected;
    work(expected);
    for (const auto& r : results)
        EXPECT_EQ(r, expected);
}

} // namespace
