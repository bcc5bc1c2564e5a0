/*
 * Checks the texts of a weather forecast and the widget that shows them. The text functions are
 * called directly with values and moments; the widget tests build a view from forecast(), an
 * opener and a clock callback, then read the labels back out of its widget tree. The forecasts'
 * moments derive from the fixed now, so an age comes out the same whenever the tests run. The
 * numeric locale and the current theme are shared by the whole process, so the tests that change
 * them first keep the earlier value.
 */
#include "Channels/MacWeatherView.h"

#include "Harness/AccessibleTree.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace qelt;

namespace {

// 15 January 2027, 08:00 UTC, which is why the first daily row below carries that date.
const Date now = Date::fromMilliseconds(1'800'000'000'000);

// Builds a forecast updated ageSeconds before now: 10'800 is exactly three hours, 10'801 the first
// whole second past them.
ChannelWeather forecast(qint64 ageSeconds)
{
    ChannelWeather w;
    w.city = QStringLiteral("Калуга");
    w.temperature = -0.4;
    w.wind = 3.26;
    w.updatedAt = Date::fromMilliseconds(now.milliseconds() - ageSeconds * 1000);
    w.hourly = {{now, 1.6, {}, {}, {}}, {Date::fromMilliseconds(now.milliseconds() + 3'600'000), std::nullopt, {}, {}, {}}};
    // The second day lacks its lower end, so the two rows must read "-3…4°" and "—…4°".
    w.daily = {{QStringLiteral("2027-01-15"), -3.2, 4.4, {}}, {QStringLiteral("2027-01-16"), std::nullopt, 4.4, {}}};
    w.sourceURL = QUrl(QStringLiteral("https://api.met.no/doc/"));
    // A scheme that is not the web's: the view test expects no label to carry this address.
    w.licenseURL = QUrl(QStringLiteral("file:///etc/passwd"));
    return w;
}

QStringList texts(const QWidget& view)
{
    QStringList out;
    for (const QLabel* label : view.findChildren<QLabel*>())
        out << label->text();
    return out;
}

} // namespace

TEST(WeatherTexts, NumbersInTheCFormatWhateverTheLocale)
{
    struct Case {
        std::optional<double> value;
        const char* temperature;
        const char* wind;
    };
    const Case cases[] = {
        {0.4, "0°", "Ветер: 0.4 м/с"},
        {-0.4, "-0°", "Ветер: -0.4 м/с"},
        {3.26, "3°", "Ветер: 3.3 м/с"},
        {7, "7°", "Ветер: 7.0 м/с"},
        {std::nullopt, "—", "Ветер: —"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WeatherTexts::temperature(c.value), QString::fromUtf8(c.temperature));
        EXPECT_EQ(WeatherTexts::wind(c.value), QString::fromUtf8(c.wind));
    }
    // The ends are rounded separately, -3.2 to -3 and 4.4 to 4, and a missing end becomes a dash
    // without hiding the other.
    EXPECT_EQ(WeatherTexts::range({QStringLiteral("d"), -3.2, 4.4, {}}), "-3…4°");
    EXPECT_EQ(WeatherTexts::range({QStringLiteral("d"), std::nullopt, 4.4, {}}), "—…4°");
}

// Qt takes LC_NUMERIC from the environment; a Russian one writes the C format's point as a comma.
TEST(WeatherTexts, NumbersKeepThePointUnderALocaleWithADecimalComma)
{
    // Copied into a string at once, because a later setlocale call may overwrite the text the
    // returned pointer refers to.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    // Systems spell the same locale differently. For a name that isn't installed setlocale returns
    // null and changes nothing, so trying on is harmless.
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    }
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_EQ(WeatherTexts::wind(3.26), QStringLiteral("Ветер: 3.3 м/с"));
    EXPECT_EQ(WeatherTexts::temperature(2.5), QStringLiteral("2°")); // the C format's half to even
    EXPECT_EQ(WeatherTexts::range({QStringLiteral("d"), -3.2, 4.4, {}}), QStringLiteral("-3…4°"));
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(WeatherTexts, StaleOnlyPastThreeHours)
{
    const auto ago = [](qint64 ms) { return Date::fromMilliseconds(now.milliseconds() - ms); };
    // Three hours exactly is still fresh, and one second more is stale. An update a minute ahead
    // of now, as from a clock that runs fast, is fresh too.
    EXPECT_FALSE(WeatherTexts::isStale(ago(10'800'000), now));
    EXPECT_TRUE(WeatherTexts::isStale(ago(10'801'000), now));
    EXPECT_FALSE(WeatherTexts::isStale(ago(-60'000), now));
}

// The staleness note is in the system orange of the theme in force, also after a switch.
TEST(MacWeatherView, TheStalenessNoteIsInTheOrangeOfTheThemeInForce)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    MacWeatherView view(forecast(10'801), {}, [] { return now; });
    QLabel* note = nullptr;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->text() == WeatherTexts::staleNote)
            note = label;
    ASSERT_TRUE(note);
    // The return to light shows that the colour follows each switch, not just the first.
    const std::pair<bool, QColor> cases[] = {
        {false, QColor(255, 149, 0)}, {true, QColor(255, 159, 10)}, {false, QColor(255, 149, 0)}};
    for (const auto& [dark, orange] : cases) {
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        EXPECT_EQ(note->palette().color(QPalette::WindowText), orange) << dark;
    }
    theme.setColors(before);
}

// The age is looked at whenever the forecast is drawn anew: the same data kept on screen
// past three hours get the note, and data that came fresh again lose it.
TEST(MacWeatherView, TheStalenessNoteFollowsTheAgeWhenDrawnAgain)
{
    // The view reads this variable through the callback, so assigning to it moves the view's time
    // without waiting.
    Date clock = now;
    MacWeatherView view(forecast(10'800), {}, [&clock] { return clock; });
    EXPECT_FALSE(view.showsStaleNote());
    clock = Date::fromMilliseconds(now.milliseconds() + 1000);
    EXPECT_FALSE(view.showsStaleNote()); // nothing redraws it on a timer
    view.show();
    EXPECT_TRUE(view.showsStaleNote());
    clock = now;
    view.recheckAge();
    EXPECT_FALSE(view.showsStaleNote());
}

TEST(MacWeatherView, ShowsTheForecastAndOpensOnlyWebLinks)
{
    std::vector<QUrl> opened;
    MacWeatherView view(forecast(10'801), [&](const QUrl& url) { opened.push_back(url); }, [] { return now; });
    view.resize(400, 800);
    EXPECT_TRUE(view.showsStaleNote());
    const QStringList shown = texts(view);
    // The list is searched for whole label texts, so a label that merely contains an expected
    // string doesn't count.
    for (const char* expected : {"Калуга", "-0°", "Модельный прогноз", "Ветер: 3.3 м/с", "2027-01-15", "-3…4°", "—…4°",
                                 "Модельный прогноз, не показания станции", "CC BY 4.0", "Данные устарели"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected;

    // The source opens through the caller's opener; the licence of another scheme is no link.
    for (QLabel* label : view.findChildren<QLabel*>()) {
        // The signal carries the label's text, not an address, yet the source's address must open:
        // the view goes by its own URL, not by the signal's argument.
        if (label->text().contains(u"MET Norway"))
            Q_EMIT label->linkActivated(label->text());
        EXPECT_FALSE(label->text().contains(u"file:"));
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://api.met.no/doc/")));
    EXPECT_FALSE(WeatherTexts::isOpenable(QUrl(QStringLiteral("javascript:alert(1)"))));
    test::expectReadable(&view);

    MacWeatherView fresh(forecast(10'800), {}, [] { return now; });
    EXPECT_FALSE(fresh.showsStaleNote());
    ChannelWeather described = forecast(0);
    // forecast() leaves the description alone, and the first view shows the model text for it.
    // Once one is assigned, even without characters, that text must be gone.
    described.description = QString();
    MacWeatherView empty(described, {}, [] { return now; });
    EXPECT_FALSE(texts(empty).contains(WeatherTexts::modelForecast));
}
