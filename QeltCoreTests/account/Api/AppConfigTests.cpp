/*
 * Checks how the server's base address is chosen and which ones are accepted, how media addresses
 * are derived from it, and which characters count as control characters. The resolve functions get
 * their inputs as arguments, so a table can cover them; the rest read the address this process
 * runs with, so their expectations are built from that address instead of fixed text.
 */
#include "Api/AppConfig.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(AppConfigTests, BaseURLComesFromTheEnvironmentThenThePreference)
{
    struct Case {
        std::optional<QString> environment, preference;
        QString expected;
    };
    // An empty or blank value counts as not set and falls through to the next source. The
    // environment wins when both are given.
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
    // Plain http passes only for loopback, by name or by IPv4 or IPv6 address; a machine on the
    // local network is refused as well. A missing scheme, another scheme such as ws, and https
    // without a host are refused too.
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
    // The results below are made by plain appending, so a trailing slash here would double the one
    // in "/api".
    EXPECT_FALSE(base.endsWith(u'/'));
    EXPECT_EQ(AppConfig::apiPrefix(), base + "/api");
    EXPECT_EQ(AppConfig::socketURL(), base);

    EXPECT_EQ(AppConfig::mediaURL(std::nullopt), std::nullopt);
    EXPECT_EQ(AppConfig::mediaURL(QString()), std::nullopt);
    EXPECT_EQ(AppConfig::mediaURL(QStringLiteral("https://cdn/x.jpg")), QStringLiteral("https://cdn/x.jpg"));
    EXPECT_EQ(AppConfig::mediaURL(QStringLiteral("http://cdn/x.jpg")), QStringLiteral("http://cdn/x.jpg"));
    EXPECT_EQ(AppConfig::mediaURL(QStringLiteral("/uploads/a.jpg")), base + "/uploads/a.jpg");
    // Surrounding spaces and line breaks are trimmed before the leading slash is looked for.
    EXPECT_EQ(AppConfig::mediaURL(QStringLiteral(" /uploads/a.jpg\n")), base + "/uploads/a.jpg");
    // An absolute address is recognised whatever the case of its scheme, and comes out with the
    // scheme in lower case.
    EXPECT_EQ(AppConfig::mediaURL(QStringLiteral("HTTPS://x/a.png")), QStringLiteral("https://x/a.png"));
}

// Addresses that would reach another host than the server or a path of this machine.
TEST(AppConfigTests, MediaAddressesThatNameNoWebHostAreNone)
{
    // "httpdocs/a" shows that starting with "http" does not make an address absolute. "//host"
    // would keep the scheme but change the host, and "@host" appended to the base would turn the
    // real host into user info.
    for (const char* address : {"httpdocs/a", "uploads/a.jpg", "//evil.example/x.png", "@evil.example/x.png",
                                "https://user@evil.example/x.png", "file:///etc/passwd", "javascript:alert(1)",
                                "https:///nohost", "ftp://cdn/x.jpg"}) {
        EXPECT_EQ(AppConfig::mediaURL(QString::fromLatin1(address)), std::nullopt) << address;
    }
    // A path never changes the host, whatever follows the slash.
    EXPECT_EQ(AppConfig::resolveMediaURL(u"/@evil.example/x.png", u"https://api.example")->host(),
              QStringLiteral("api.example"));
    // Appended without a slash this would extend the host name, giving api.example.evil.example.
    EXPECT_EQ(AppConfig::resolveMediaURL(u".evil.example/x.png", u"https://api.example"), std::nullopt);
}

TEST(AppConfigTests, ControlCharacters)
{
    struct Case {
        QString text;
        bool expected;
    };
    // The language tag takes two UTF-16 units in a QString, so the check has to go by whole code
    // points. The emoji is also a surrogate pair and must still pass.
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
