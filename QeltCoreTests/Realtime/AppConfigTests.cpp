#include "Realtime/AppConfig.h"
#include "Realtime/NetKind.h"
#include "Realtime/NetStatus.h"
#include "Realtime/PresenceReporter.h"
#include "Realtime/SocketService.h"

#include <gtest/gtest.h>

using namespace qelt;

// The first value that is not blank wins: environment, then preference, then the built-in default.
// An empty environment variable therefore does not shadow the preference, as the fifth row shows.
TEST(AppConfigTests, BaseURLComesFromTheEnvironmentThenThePreference)
{
    struct Case {
        std::optional<QString> environment, preference;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, AppConfig::defaultAPIBaseURL},
        {QString(), QString(), AppConfig::defaultAPIBaseURL},
        {QStringLiteral("  "), std::nullopt, AppConfig::defaultAPIBaseURL},
        {QStringLiteral("http://127.0.0.1:9"), QStringLiteral("https://other"), QStringLiteral("http://127.0.0.1:9")},
        {QString(), QStringLiteral("https://pref.example"), QStringLiteral("https://pref.example")},
        // Media paths are appended with no separator, so the base never ends in "/".
        {QStringLiteral("https://a.example//"), std::nullopt, QStringLiteral("https://a.example")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppConfig::resolveBaseURL(c.environment, c.preference), c.expected)
            << c.environment.value_or("-").toStdString();
}

TEST(AppConfigTests, PlainHTTPBaseAddressesAreAllowedOnlyOnThisMachine)
{
    struct Case {
        const char* value;
        bool allowed;
    };
    const Case cases[] = {
        {"https://qelt.soluvan.ru", true},
        {"https://staging.example:8443/base", true},
        {"http://127.0.0.1:3000", true},
        {"http://localhost:3000", true},
        {"http://[::1]:3000", true},
        {"http://qelt.soluvan.ru", false},
        {"http://192.168.1.10:3000", false},
        {"qelt.soluvan.ru", false},
        {"ftp://qelt.soluvan.ru", false},
        {"ws://127.0.0.1:3000", false},
        {"https://", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppConfig::isAllowedBaseURL(QString::fromLatin1(c.value)), c.allowed) << c.value;
    // The address of this process (the default, or the test server's) is allowed.
    EXPECT_EQ(AppConfig::baseURLRefusal(), std::nullopt);
}

TEST(AppConfigTests, DerivedAddresses)
{
    const QString base = AppConfig::apiBaseURL();
    // The prefixes below and the media addresses are made by joining text, so a slash left at the
    // end would be doubled in each of them.
    EXPECT_FALSE(base.endsWith(u'/'));
    EXPECT_EQ(AppConfig::apiPrefix(), base + "/api");
    EXPECT_EQ(AppConfig::socketURL(), base);

    // Neither a missing nor an empty path gives an address; otherwise an empty one would turn into
    // the bare base.
    EXPECT_EQ(AppConfig::mediaURL(std::nullopt), std::nullopt);
    EXPECT_EQ(AppConfig::mediaURL(QString()), std::nullopt);
    EXPECT_EQ(AppConfig::mediaURL(QStringLiteral("https://cdn/x.jpg")), QStringLiteral("https://cdn/x.jpg"));
    EXPECT_EQ(AppConfig::mediaURL(QStringLiteral("http://cdn/x.jpg")), QStringLiteral("http://cdn/x.jpg"));
    EXPECT_EQ(AppConfig::mediaURL(QStringLiteral("httpdocs/a")), QStringLiteral("httpdocs/a")); // a plain prefix test
    EXPECT_EQ(AppConfig::mediaURL(QStringLiteral("/uploads/a.jpg")), base + "/uploads/a.jpg");
    EXPECT_EQ(AppConfig::mediaURL(QStringLiteral("uploads/a.jpg")), base + "uploads/a.jpg");
    // The prefix test minds case, so this counts as a path and goes behind the base.
    EXPECT_EQ(AppConfig::mediaURL(QStringLiteral("HTTPS://x")), base + "HTTPS://x");
}

TEST(AppConfigTests, ControlCharacters)
{
    struct Case {
        QString text;
        bool expected;
    };
    // True for the Unicode categories Cc and Cf. The emoji and the language tag both take two
    // UTF-16 units, so the text has to be judged by whole code points: the tag must be found and
    // the emoji let through.
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("Привет, мир"), false},
        {QStringLiteral("tab\there"), true},
        {QStringLiteral("line\n"), true},
        {QString(QChar(0x7F)), true},
        {QString(QChar(0x85)), true},             // NEL, Cc
        {QStringLiteral("a\u200Bb"), true},        // zero-width space, Cf
        {QStringLiteral("rtl\u202Eoverride"), true}, // Cf
        {QStringLiteral("\u00AD"), true},          // soft hyphen, Cf
        {QStringLiteral("emoji 😀"), false},
        {QString::fromUcs4(U"\U000E0001"), true},  // language tag, Cf beyond the BMP
        {QStringLiteral("a b"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(containsControlCharacters(c.text), c.expected) << c.text.toStdString();
}

// The table also fixes the order of allNetStatuses, since both are walked by the same index. Being
// online has no text.
TEST(NetStatusTests, TextsAndCases)
{
    const std::pair<NetStatus, const char*> cases[] = {
        {NetStatus::online, ""},
        {NetStatus::noInternet, "Нет интернета"},
        {NetStatus::connecting, "Переподключение…"},
        {NetStatus::serviceUnavailable, "Сервис VAMO временно недоступен"},
        {NetStatus::vamoUnreachable, "Нет связи с VAMO"},
    };
    // An ASSERT, because the loop below indexes allNetStatuses by the length of this table and
    // would run past a shorter list.
    ASSERT_EQ(allNetStatuses.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(allNetStatuses[i], cases[i].first);
        EXPECT_EQ(text(cases[i].first), QString::fromUtf8(cases[i].second));
    }
}

TEST(NetKindTests, RawValuesAreTheCaseNames)
{
    // In the order of allNetKinds, whose length bounds the loop: a kind added there needs its name
    // here at the same place.
    const char* names[] = {"none", "wifi", "mobile", "vpn", "other"};
    for (std::size_t i = 0; i < allNetKinds.size(); ++i) {
        EXPECT_EQ(rawValue(allNetKinds[i]), QString::fromLatin1(names[i]));
        EXPECT_EQ(netKindFromRawValue(QString::fromLatin1(names[i])), allNetKinds[i]);
    }
    // Names are matched exactly. Another case is unknown, and an empty text is not read as "none".
    EXPECT_EQ(netKindFromRawValue(u"WiFi"), std::nullopt);
    EXPECT_EQ(netKindFromRawValue(u""), std::nullopt);
}

// With a minimum of 1,000 ms and a maximum of 5,000 the nominal delays are 1,000, 2,000, 4,000 and
// then 5,000. The last argument is the random draw, passed in so that the result is repeatable.
TEST(SocketReconnectDelayTests, DoublesUpToTheMaximumWithinTheJitter)
{
    using std::chrono::milliseconds;
    const milliseconds min(1000), max(5000);
    for (double r : {0.0, 0.25, 0.5, 0.999}) {
        for (int attempt = 0; attempt < 40; ++attempt) {
            const milliseconds d = socketReconnectDelay(attempt, min, max, 0.5, r);
            // The exponent is capped so that the power stays small at high attempts; the maximum
            // has long taken over by then.
            const double nominal = std::min(1000.0 * std::pow(2.0, std::min(attempt, 30)), 5000.0);
            // A jitter of 0.5 may take off up to half, and the 1 allows for rounding: attempt 2
            // gives at least 1,999 ms. Upwards the maximum holds even after the jitter.
            EXPECT_GE(d.count(), qint64(nominal * 0.5) - 1) << attempt;
            EXPECT_LE(d, max) << attempt;
        }
    }
    // A draw of 0.5 is the middle of the jitter and leaves the delay as it is. With a jitter of 0,
    // in the next two lines, the draw has no effect.
    EXPECT_EQ(socketReconnectDelay(0, min, max, 0.5, 0.5), min);
    EXPECT_EQ(socketReconnectDelay(1, min, max, 0.0, 0.9), milliseconds(2000));
    EXPECT_EQ(socketReconnectDelay(10, min, max, 0.0, 0.9), max);
}

namespace {
// Keeps every event in the order it was emitted. It delivers no events of its own and says it is
// not connected, so what it records comes from setActive() alone and does not depend on a
// connection.
struct RecordingPresenceSocket : PresenceSocket {
    std::vector<std::pair<QString, JSONValue>> emitted;
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
    bool isConnected() const override { return false; }
    void emitEvent(const QString& name, const JSONValue& data) override { emitted.emplace_back(name, data); }
};
} // namespace

TEST(PresenceReporterTests, ReportsOnlyChanges)
{
    RecordingPresenceSocket socket;
    // Starts as inactive, which is why the first setActive(false) is no change and emits nothing.
    PresenceReporter reporter(&socket, false);
    reporter.setActive(false);
    EXPECT_TRUE(socket.emitted.empty());
    reporter.setActive(true);
    reporter.setActive(true);
    reporter.setActive(false);
    // Four calls, two changes: to active, then back. The repeated true in between is dropped. An
    // ASSERT, since the next lines index the list.
    ASSERT_EQ(socket.emitted.size(), 2u);
    EXPECT_EQ(socket.emitted[0].first, "presence:state");
    EXPECT_EQ(socket.emitted[0].second, JSONValue::object({{"active", true}}));
    EXPECT_EQ(socket.emitted[1].second, JSONValue::object({{"active", false}}));
    EXPECT_FALSE(reporter.isActive());
}
