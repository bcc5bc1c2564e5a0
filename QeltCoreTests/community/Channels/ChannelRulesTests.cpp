/*
 * Checks the limits on channel addresses, names and posts, the wording of errors, the test for a
 * weather-only channel, and the loop that refreshes the weather screen. The rules are pure
 * functions, called here with values on both sides of each limit. The loop is driven by a fake
 * sleep and a fake refresh that log their calls, so its order can be compared without waiting.
 */
#include "Channels/ChannelRules.h"
#include "Api/APIError.h"
#include "Harness/TestTask.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qelt;

namespace {

JSONValue json(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

} // namespace

TEST(ChannelRules, Addresses)
{
    // The shortest and longest addresses allowed: 4 characters, and a letter with 39 digits, which
    // makes 40. The second bad address has one digit more.
    for (const char* good : {"abcd", "a123456789012345678901234567890123456789"})
        EXPECT_TRUE(ChannelRules::validAddress(QString::fromUtf8(good))) << good;
    for (const char* bad : {"abc", "a1234567890123456789012345678901234567890", "1abc", "_abc", "Abcd", "ab-cd", "ab.cd",
                            "@abcd", "абвг", "abcd\n", ""})
        EXPECT_FALSE(ChannelRules::validAddress(QString::fromUtf8(bad))) << bad;
}

TEST(ChannelRules, CreateAndPostLimits)
{
    // Spaces alone do not count as a name.
    EXPECT_FALSE(ChannelRules::canCreate(QStringLiteral("   "), QStringLiteral("abcd"), {}));
    EXPECT_TRUE(ChannelRules::canCreate(QString(100, u'x'), QStringLiteral("abcd"), QString(1000, u'd')));
    // 99 letters and two spaces are 101 characters. Trimming would leave 99, so the refusal shows
    // that the limit of 100 applies to the name as typed.
    EXPECT_FALSE(ChannelRules::canCreate(QString(99, u'x') + QStringLiteral("  "), QStringLiteral("abcd"), {}));
    EXPECT_FALSE(ChannelRules::canCreate(QStringLiteral("x"), QStringLiteral("abcd"), QString(1001, u'd')));

    // Three attachments do not make up for a blank text.
    EXPECT_FALSE(ChannelRules::validPost(QStringLiteral(" \n "), 3));
    // Both limits are inclusive: 5000 characters and 10 attachments pass, 5001 or 11 fail.
    EXPECT_TRUE(ChannelRules::validPost(QString(5000, u'x'), 10));
    EXPECT_FALSE(ChannelRules::validPost(QString(5001, u'x'), 0));
    EXPECT_FALSE(ChannelRules::validPost(QStringLiteral("x"), 11));
    EXPECT_FALSE(ChannelRules::validPost(QStringLiteral("x"), -1));
    // A family emoji is one character however many code units it takes.
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    // Three emoji of two UTF-16 units and two joiners of one make 8 units. The 5000 copies below
    // hold 40000 units and still pass, which a check on QString::size() would refuse.
    EXPECT_EQ(ChannelRules::graphemes(family), 1);
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += family;
    EXPECT_TRUE(ChannelRules::validPost(text, 0));
}

TEST(ChannelRules, ErrorTexts)
{
    // The auto parameter keeps the concrete type, so make_exception_ptr stores an APIError or a
    // runtime_error without slicing it.
    auto of = [](auto error) { return ChannelRules::error(std::make_exception_ptr(error)); };
    // A 404 gets a fixed text and the server's message is ignored; a 403 below shows the server's
    // own words.
    EXPECT_EQ(of(APIError::http(404, json(R"({"message": "нет"})"))), QStringLiteral("Сервер пока этого не умеет — скоро обновим"));
    EXPECT_EQ(of(APIError::http(403, json(R"({"message": "Только владелец"})"))), QStringLiteral("Только владелец"));
    const APIError transport = APIError::transport(URLErrorCode::timedOut, QStringLiteral("t"));
    EXPECT_EQ(of(transport), transport.userMessage());
    // An exception that is not an APIError falls back to the general network text.
    EXPECT_EQ(of(std::runtime_error("decode")), QStringLiteral("Ошибка сети. Проверьте подключение."));
}

TEST(ChannelWeatherRules, WidgetOnly)
{
    // Either the id or the slug is enough. The slug must match exactly: a capital letter or a
    // leading space makes it an ordinary channel.
    EXPECT_TRUE(ChannelWeatherRules::widgetOnly(QStringLiteral("cmur58c2o00019jz3byyebdvp"), std::nullopt));
    EXPECT_TRUE(ChannelWeatherRules::widgetOnly(QStringLiteral("x"), QStringLiteral("vladikavkaz_weather")));
    EXPECT_FALSE(ChannelWeatherRules::widgetOnly(QStringLiteral("x"), QStringLiteral("Vladikavkaz_weather")));
    EXPECT_FALSE(ChannelWeatherRules::widgetOnly(QStringLiteral("x"), QStringLiteral(" vladikavkaz_weather")));
    EXPECT_FALSE(ChannelWeatherRules::widgetOnly(QStringLiteral("x"), std::nullopt));
}

// The loop sleeps first, refreshes after each sleep, and ends on a cancel (letting a
// refresh under way finish), on a failing sleep, or at once when it may not run.
TEST(WeatherScreenRefresh, SleepsThenRefreshesUntilCancelledOrTheSleepFails)
{
    struct Case {
        const char* name;
        bool enabled;
        bool cancelledFirst;
        int sleepFailsAt;  // the sleep that throws, counted from 1; 0 for none
        int cancelInRefresh; // the refresh during which the loop is cancelled; 0 for none
        QStringList expected;
    };
    const QStringList two{"sleep", "refresh", "sleep", "refresh"};
    // The first two rows expect no calls, yet they cancel in refresh 1: a loop that ran by mistake
    // would then end instead of spinning forever. The rows with a failing sleep need no cancel, as
    // the throw ends the loop.
    const std::vector<Case> cases{
        {"not enabled", false, false, 0, 1, {}},
        {"cancelled before", true, true, 0, 1, {}},
        {"cancelled in the second refresh", true, false, 0, 2, two},
        {"the second sleep fails", true, false, 2, 0, {"sleep", "refresh", "sleep"}},
        {"the first sleep fails", true, false, 1, 0, {"sleep"}},
    };
    for (const Case& c : cases) {
        QStringList calls;
        CancelToken cancel;
        if (c.cancelledFirst)
            cancel.cancel();
        int sleeps = 0, refreshes = 0;
        std::vector<quint64> asked;
        // The coroutine reaches its captures through the closure stored in this variable, so sleep
        // and refresh must live until runTask returns.
        WeatherScreenRefresh::Sleep sleep = [&](quint64 nanoseconds) -> QCoro::Task<void> {
            calls << QStringLiteral("sleep");
            asked.push_back(nanoseconds);
            // run has to absorb this exception; if it came out of runTask, the test would fail.
            if (++sleeps == c.sleepFailsAt)
                throw std::runtime_error("cancelled sleep");
            co_return;
        };
        WeatherScreenRefresh::Refresh refresh = [&]() -> QCoro::Task<void> {
            calls << QStringLiteral("refresh");
            if (++refreshes == c.cancelInRefresh)
                cancel.cancel();
            co_return;
        };
        test::runTask(WeatherScreenRefresh::run(c.enabled, sleep, refresh, cancel));
        EXPECT_EQ(calls, c.expected) << c.name;
        // 900000000000 nanoseconds are 900 seconds, or 15 minutes, between refreshes. For the rows
        // that never sleep, asked is empty and nothing is compared.
        for (const quint64 n : asked)
            EXPECT_EQ(n, 900000000000ULL) << c.name;
    }
}
