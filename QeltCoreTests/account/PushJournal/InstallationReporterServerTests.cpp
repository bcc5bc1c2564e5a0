/*
 * Runs the installation reporter against the test server through the client's own API calls. The
 * fixture signs in, hands the reporter the session the client gives, and the tests then queue a
 * snapshot and let a foreground pass send it. What counts is both the outcome of the pass and what
 * the server's log and the container hold afterwards. Time is the real clock plus an offset, so a
 * test can move past a retry delay without sleeping.
 */
#include "Push/EndpointFixture.h"

#include "Push/InstallationAPI077.h"
#include "PushJournal/InstallationReporter077.h"
#include "PushJournal/InstallationSnapshots.h"

#include <QtCore/QDateTime>

using namespace qelt;
using namespace qelt::test;

namespace {

using Outcome = InstallationReporter077::Outcome;

// The reporter wired to the client the way an embedding application would.
class InstallationReporterServerTest : public EndpointTest {
protected:
    std::shared_ptr<InstallationContainer077> container =
        std::make_shared<InstallationContainer077>(folder.filePath(QStringLiteral("Installation077")));
    double offset = 0;
    // Declared after the container it is built from. The callbacks look up the client and the
    // offset when they are called, so a later sign-out or clock change reaches the reporter.
    InstallationReporter077 reporter{
        container, [this] { return InstallationAPI077(*client).installationSession077(); },
        [this](InstallationRequest077 request) { return InstallationAPI077(*client).reportInstallation077(std::move(request)); },
        [this] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + offset; }, [] { return 0.0; }};

    // The session is read back through the same call the reporter's own lookup uses, so the two
    // agree until the account signs out.
    InstallationSession077 signInAndAdopt()
    {
        signInAs(QStringLiteral("u1"), tokenFor(QStringLiteral("u1"), QStringLiteral("sess-1")));
        const std::optional<InstallationSession077> session = runTask(InstallationAPI077(*client).installationSession077());
        EXPECT_TRUE(session);
        runTask(reporter.setReadiness(
            InstallationReadiness077::fromReferences(QStringLiteral("live"), QStringLiteral("accept"))));
        runTask(reporter.setSession(*session));
        return *session;
    }
};

TEST_F(InstallationReporterServerTest, ASignInReportsTheInstallationOnceAndBindsIt)
{
    const InstallationSession077 session = signInAndAdopt();
    // Queueing sends nothing; the request goes out in the foreground pass that follows.
    EXPECT_EQ(runTask(reporter.queue(desktopSnapshot(), session)), Outcome::queued);
    EXPECT_EQ(runTask(reporter.foreground(session, true)), Outcome::acknowledged);
    EXPECT_EQ(runTask(reporter.foreground(session, false)), Outcome::throttled);

    const QJsonArray log = featureLog(QStringLiteral("installation"));
    ASSERT_EQ(log.size(), 1);
    const QJsonObject body = log[0].toObject()[QStringLiteral("body")].toObject();
    EXPECT_EQ(body[QStringLiteral("installationId")].toString(), container->installationID());
    EXPECT_EQ(body[QStringLiteral("reportSequence")].toInt(), 1);

    const std::optional<PushAcknowledgedBinding077> binding = runTask(reporter.pushAcknowledgedBinding(session));
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->installationID, container->installationID());
    EXPECT_EQ(binding->session, session);
}

TEST_F(InstallationReporterServerTest, AProxyAskingForCredentialsDoesNotBlockReports)
{
    const InstallationSession077 session = signInAndAdopt();
    runTask(reporter.queue(desktopSnapshot(), session));
    // A 407 comes from a proxy and says nothing about the account, so it leads to a retry and sets
    // no block, unlike the 401 below.
    server->force(QStringLiteral("/api/app/installation-metadata"),
                  TestServer::Answer(407, "{}", {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}));
    EXPECT_EQ(runTask(reporter.foreground(session, true)), Outcome::retryScheduled);
    EXPECT_FALSE(reporter.state()->block);
    server->force(QStringLiteral("/api/app/installation-metadata"),
                  TestServer::Answer(401, "{}", {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}));
    // Fifteen minutes on the reporter's clock carry it past the scheduled retry, so this pass
    // really sends and meets the 401.
    offset += 900;
    EXPECT_EQ(runTask(reporter.foreground(session, false)), Outcome::authConfirmationRequired);
}

TEST_F(InstallationReporterServerTest, SigningOutEndsThePassAndDropsTheState)
{
    const InstallationSession077 session = signInAndAdopt();
    runTask(reporter.queue(desktopSnapshot(), session));
    signOut();
    // The snapshot is still queued, but the client no longer has the session passed in, so the
    // pass ends before any request.
    EXPECT_EQ(runTask(reporter.foreground(session, true)), Outcome::sessionChanged);
    EXPECT_EQ(featureLog(QStringLiteral("installation")).size(), 0);
    std::lock_guard guard(InstallationContainer077::installationLock());
    EXPECT_EQ(container->loadReportState(std::nullopt, std::nullopt), std::nullopt);
}

} // namespace
