#include "CallIncomingReports/CallIncomingReports.h"

#include "Harness/TestTask.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

namespace qelt {

using test::runTask;
using namespace std::chrono_literals;

TEST(CallIncomingReports, TheFlightsOutcomeIsAnyReportShowingIt)
{
    struct Case {
        bool first, second;
    } cases[] = {{false, true}, {true, false}, {false, false}};
    for (const Case& c : cases) {
        CallIncomingReports reports;
        const auto a = reports.begin(QStringLiteral("call"));
        const auto b = reports.begin(QStringLiteral("call"));
        EXPECT_NE(a.token, b.token);
        EXPECT_EQ(reports.finish(a, c.first), std::nullopt);
        EXPECT_EQ(reports.finish(a, true), std::nullopt); // twice: nothing changes
        EXPECT_TRUE(reports.isPending(QStringLiteral("call")));
        EXPECT_EQ(reports.finish(b, c.second), c.first || c.second);
        EXPECT_FALSE(reports.isPending(QStringLiteral("call")));
        EXPECT_EQ(reports.wasShown(QStringLiteral("call")), c.first || c.second);
        EXPECT_EQ(reports.finish(b, true), std::nullopt); // a ticket of an ended flight
    }
}

TEST(CallIncomingReports, ForgetAndNewFlights)
{
    CallIncomingReports reports;
    const auto a = reports.begin(QStringLiteral("call"));
    reports.forget(QStringLiteral("call"));
    EXPECT_EQ(reports.finish(a, true), true);
    EXPECT_FALSE(reports.wasShown(QStringLiteral("call")));

    const auto b = reports.begin(QStringLiteral("call"));
    reports.finish(b, true);
    EXPECT_TRUE(reports.wasShown(QStringLiteral("call")));
    const auto c = reports.begin(QStringLiteral("call"));
    EXPECT_TRUE(reports.wasShown(QStringLiteral("call")));
    EXPECT_TRUE(reports.isPending(QStringLiteral("call")));
    reports.finish(c, false);
    EXPECT_TRUE(reports.wasShown(QStringLiteral("call"))); // kept until forgotten
    reports.forget(QStringLiteral("call"));
    EXPECT_FALSE(reports.wasShown(QStringLiteral("call")));
}

namespace {
QCoro::Task<void> recordWait(CallIncomingReports& reports, QString id, QStringList& log, QString name)
{
    const std::optional<bool> outcome = co_await reports.waitForPending(id);
    log << name + QLatin1Char('=') + (outcome ? (*outcome ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("none"));
}
} // namespace

TEST(CallIncomingReports, WaitersLearnTheOutcomeInOrder)
{
    CallIncomingReports reports;
    EXPECT_EQ(runTask(reports.waitForPending(QStringLiteral("none"))), std::nullopt);
    const auto a = reports.begin(QStringLiteral("call"));
    QStringList log;
    auto first = recordWait(reports, QStringLiteral("call"), log, QStringLiteral("first"));
    auto second = recordWait(reports, QStringLiteral("call"), log, QStringLiteral("second"));
    reports.finish(a, true);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(log, (QStringList{QStringLiteral("first=true"), QStringLiteral("second=true")}));
}

// The finish that ends a flight tells its waiters before it returns: code that runs after
// it already finds them told.
TEST(CallIncomingReports, WaitersAreToldInsideTheFinishThatEndsTheFlight)
{
    CallIncomingReports reports;
    const auto a = reports.begin(QStringLiteral("call"));
    const auto b = reports.begin(QStringLiteral("call"));
    QStringList log;
    auto first = recordWait(reports, QStringLiteral("call"), log, QStringLiteral("first"));
    auto second = recordWait(reports, QStringLiteral("call"), log, QStringLiteral("second"));
    EXPECT_EQ(reports.finish(a, false), std::nullopt);
    EXPECT_TRUE(log.isEmpty()) << "a report still pending: nobody is told";
    EXPECT_EQ(reports.finish(b, false), false);
    EXPECT_EQ(log, (QStringList{QStringLiteral("first=false"), QStringLiteral("second=false")}));
    runTask(std::move(first));
    runTask(std::move(second));
}

// A waiter has no time limit of its own: it learns the outcome whenever the last report ends.
TEST(CallIncomingReports, AWaiterWaitsForTheLastReportHoweverLong)
{
    CallIncomingReports reports;
    const auto ticket = reports.begin(QStringLiteral("slow"));
    QStringList log;
    auto wait = recordWait(reports, QStringLiteral("slow"), log, QStringLiteral("waiter"));
    QEventLoop pause;
    QTimer::singleShot(300ms, &pause, &QEventLoop::quit);
    pause.exec();
    EXPECT_TRUE(log.isEmpty());
    reports.finish(ticket, true);
    runTask(std::move(wait));
    EXPECT_EQ(log, QStringList{QStringLiteral("waiter=true")});
}

} // namespace qelt
