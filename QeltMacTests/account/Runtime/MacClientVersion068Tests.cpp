/*
 * Checks which version and build strings are accepted and when a signed-in client reports them to
 * the server. The fixture's report() runs one attempt to its end, and reports() then counts the
 * requests the test server received. The reporter reads its clock through a callback, so a test
 * moves time by adding seconds to a number instead of waiting. Tests that look at timing or at the
 * build sign in first, because a signed-out session sends nothing.
 */
#include "Runtime/MacClientVersion068.h"

#include "Account/AccountFixture.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

namespace qelt {

using test::runTask;

TEST(MacClientVersion068, ValidatesTheVersionAndTheBuild)
{
    struct Case {
        const char* name;
        const char* build;
        bool valid;
    };
    // The long build has twenty digits, more than a 64-bit integer holds, so overflow must be
    // refused rather than wrapped. The trailing newline matters because a pattern ending in $
    // would let it through.
    const std::vector<Case> cases{
        {"2.4.1", "310", true},  {"2.4.1", "0310", true}, {"10", "1", true},
        {"2.4.1", "?", false},   {"2.4.1", "0", false},   {"2.4.1", "31a", false},
        {"2.4.1", "", false},    {"2.4.1", "99999999999999999999", false},
        {" 2.4.1", "310", false}, {"v2.4.1", "310", false}, {"2..4", "310", false},
        {"2.4.", "310", false},  {"2.4.1-beta", "310", false}, {"?", "310", false},
        {"", "310", false},      {"2.4.1\n", "310", false},
    };
    for (const Case& c : cases) {
        const auto version = ClientVersion068::make(QString::fromUtf8(c.name), QString::fromUtf8(c.build));
        EXPECT_EQ(version.has_value(), c.valid) << c.name << " / " << c.build;
    }
    // The leading zero is dropped and the build read as decimal: "0310" gives 310, where an octal
    // reading would give 200.
    EXPECT_EQ(ClientVersion068::make(QStringLiteral("2.4.1"), QStringLiteral("0310"))->versionCode, 310);
}

class MacClientVersionTest : public test::AccountTest {
protected:
    QJsonArray reports() { return server->requests(QStringLiteral("/api/app/client-version")); }
    void report(MacClientVersion068& reporter) { runTask(reporter.report(*session, *client)); }

    // In seconds. The reporters' lambdas capture the fixture, so a change here reaches a reporter
    // already made.
    double uptime = 1000;
};

TEST_F(MacClientVersionTest, SendsNothingWhileSignedOut)
{
    MacClientVersion068 reporter(QStringLiteral("2.4.1"), QStringLiteral("310"), [this] { return uptime; });
    report(reporter);
    EXPECT_EQ(reports().size(), 0);
}

TEST_F(MacClientVersionTest, ReportsOncePerSessionAndVersionWithinTheWindow)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    MacClientVersion068 reporter(QStringLiteral("2.4.1"), QStringLiteral("310"), [this] { return uptime; });

    report(reporter);
    ASSERT_EQ(reports().size(), 1);
    EXPECT_EQ(reports()[0].toObject().value("method").toString(), QStringLiteral("POST"));
    const JSONValue log = runTask(client->get(QStringLiteral("/__features/log")));
    QJsonObject body;
    for (const QJsonValue entry : QJsonDocument::fromJson(log.encoded()).object().value("entries").toArray())
        if (entry.toObject().value("kind").toString() == u"client-version")
            body = entry.toObject().value("body").toObject();
    // Comparing the whole object also fails on a field too many, not just on a wrong one.
    EXPECT_EQ(body, QJsonObject({{"platform", "macos"}, {"channel", "site"}, {"versionName", "2.4.1"},
                                 {"versionCode", 310}}));
    EXPECT_TRUE(body.value("versionCode").isDouble());

    uptime += 600; // ten minutes
    report(reporter);
    EXPECT_EQ(reports().size(), 1);
    // The clock went 1000, 1600, 1960. The attempt held back at 1600 must not restart the window,
    // or this one, 360 later, would be held back too.
    uptime += 360; // sixteen minutes after the first
    report(reporter);
    EXPECT_EQ(reports().size(), 2);
}

TEST_F(MacClientVersionTest, ANewSessionReportsAtOnce)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    MacClientVersion068 reporter(QStringLiteral("2.4.1"), QStringLiteral("310"), [this] { return uptime; });
    report(reporter);
    runTask(session->logout());
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    // Far inside the window, so only the change of session can let the second report out.
    uptime += 30;
    report(reporter);
    EXPECT_EQ(reports().size(), 2);
}

TEST_F(MacClientVersionTest, AFailedReportIsNotRepeatedWithinTheWindow)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    MacClientVersion068 reporter(QStringLiteral("2.4.1"), QStringLiteral("310"), [this] { return uptime; });
    server->force(QStringLiteral("/api/app/client-version"), test::answer(500, "{}"));
    report(reporter);
    ASSERT_EQ(reports().size(), 1);
    // The failed attempt at 1000 starts the window as a successful one does: 1899 is still held
    // back, 1900 is sent.
    uptime += 899;
    report(reporter);
    EXPECT_EQ(reports().size(), 1);
    uptime += 1;
    report(reporter);
    EXPECT_EQ(reports().size(), 2);
}

TEST_F(MacClientVersionTest, OverlappingReportsSendOnce)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    MacClientVersion068 reporter(QStringLiteral("2.4.1"), QStringLiteral("310"), [this] { return uptime; });
    server->force(QStringLiteral("/api/app/client-version"), test::answer(200, "{}", {}, 200));
    // QCoro tasks start when called, so b begins while a still waits for its answer. Awaiting a
    // before making b would test only the window.
    auto both = [&]() -> QCoro::Task<void> {
        auto a = reporter.report(*session, *client);
        auto b = reporter.report(*session, *client);
        co_await std::move(a);
        co_await std::move(b);
    };
    runTask(both());
    EXPECT_EQ(reports().size(), 1);
}

TEST_F(MacClientVersionTest, AnInvalidBuildSendsNothing)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    MacClientVersion068 reporter(QStringLiteral("2.4.1"), QStringLiteral("?"), [this] { return uptime; });
    report(reporter);
    EXPECT_EQ(reports().size(), 0);
}

} // namespace qelt
