// The installation's push registration against the fake server, composed the way an
// embedding application would: the metadata report binds the installation, the journal
// reserves the provider and admits one attempt, the transport sends it over the API
// client. A sign-in registers once; another account's sign-in retires the first's
// registration; an app killed while its attempt waits for the answer resumes the same
// registration on the next start.

#include "Push/EndpointFixture.h"
#include "PushJournal/InstallationsLog.h"

#include "Push/InstallationAPI077.h"
#include "PushJournal/InstallationReporter077.h"
#include "PushJournal/InstallationSnapshots.h"
#include "PushJournal/PushGenerationTransport077.h"
#include "PushJournal/PushRegistrationJournal077.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <csignal>
#include <sys/wait.h>

using namespace qelt;
using namespace qelt::test;

namespace {

using Status = PushJournalStatus077;
using Attempt = PushGenerationAttempt077;
using Admission = PushGenerationAdmission077;

const QString loginEpoch = QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da");
const PushGenerationTransportReadiness077 gates{QStringLiteral("m"), QStringLiteral("c"), QStringLiteral("d"),
                                                 QStringLiteral("g")};

double wallClock() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

class PushRegistrationServerTest : public EndpointTest {
protected:
    QString journalFolder = folder.filePath(QStringLiteral("PushJournal077"));
    std::shared_ptr<InstallationContainer077> container =
        std::make_shared<InstallationContainer077>(folder.filePath(QStringLiteral("Installation077")));
    InstallationReporter077 reporter{
        container, [this] { return InstallationAPI077(*client).installationSession077(); },
        [this](InstallationRequest077 request) { return InstallationAPI077(*client).reportInstallation077(std::move(request)); },
        [] { return wallClock(); }, [] { return 0.0; }};
    // Later than any back-off the journal wrote: the clock of the next start.
    double journalOffset = 0;
    std::shared_ptr<PushRegistrationJournal077> journal = makeJournal();
    std::optional<InstallationSession077> current;

    std::shared_ptr<PushRegistrationJournal077> makeJournal()
    {
        auto j = std::make_shared<PushRegistrationJournal077>(
            PushJournalDisk077(journalFolder), [this] { return wallClock() + journalOffset; }, [] { return 0.0; });
        j->setReadiness(PushLinkageReadiness077::fromReferences(QStringLiteral("owner"), QStringLiteral("accept")));
        return j;
    }
    static PushGenerationProvider077 providerOf(const QString& user)
    {
        return PushGenerationProvider077::make(1, InstallationSnapshot077::Platform::ios,
                                               QStringLiteral("fcm-token-") + user, std::nullopt, std::nullopt,
                                               std::nullopt);
    }
    // The ports read the signed-in session's binding and provider as they are now.
    std::shared_ptr<PushGenerationTransport077> makeTransport()
    {
        PushGenerationTransport077::Ports ports;
        ports.currentDomain = [this]() -> QCoro::Task<std::optional<PushJournalDomain077>> {
            const std::optional<InstallationSession077> session = current;
            if (!session)
                co_return std::nullopt;
            auto reading = reporter.pushAcknowledgedBinding(*session);
            const std::optional<PushAcknowledgedBinding077> binding = co_await std::move(reading);
            if (!binding)
                co_return std::nullopt;
            co_return PushJournalDomain077::make(*session, loginEpoch, binding->installationID);
        };
        ports.acknowledgedBinding = [this](InstallationSession077 s) { return reporter.pushAcknowledgedBinding(s); };
        ports.verifiedProvider = [](InstallationSession077 s) -> QCoro::Task<std::optional<PushGenerationProvider077>> {
            co_return providerOf(s.ownerID);
        };
        auto t = PushGenerationTransport077::forClient(*client, journal, std::move(ports));
        t->setReadiness(gates);
        return t;
    }
    std::shared_ptr<PushGenerationTransport077> transport = makeTransport();

    // A sign-in, then the metadata report that binds the installation to it.
    PushAcknowledgedBinding077 signInAndBind(const QString& user, const QString& sid)
    {
        signInAs(user, tokenFor(user, sid));
        current = runTask(InstallationAPI077(*client).installationSession077());
        EXPECT_TRUE(current);
        runTask(reporter.setReadiness(
            InstallationReadiness077::fromReferences(QStringLiteral("live"), QStringLiteral("accept"))));
        runTask(reporter.setSession(*current));
        runTask(reporter.queue(desktopSnapshot(), *current));
        EXPECT_EQ(runTask(reporter.foreground(*current, true)), InstallationReporter077::Outcome::acknowledged);
        const std::optional<PushAcknowledgedBinding077> binding = runTask(reporter.pushAcknowledgedBinding(*current));
        EXPECT_TRUE(binding);
        return binding.value_or(PushAcknowledgedBinding077{});
    }
    PushJournalDomain077 domainOf(const PushAcknowledgedBinding077& binding) const
    {
        return PushJournalDomain077::make(binding.session, loginEpoch, binding.installationID);
    }
    Admission admit(const PushAcknowledgedBinding077& binding, bool launch = false)
    {
        const PushJournalDomain077 domain = domainOf(binding);
        runTask(journal->reconcile(domain, binding));
        runTask(journal->reserve(domain, binding, providerOf(binding.session.ownerID)));
        return runTask(journal->beginAttempt(domain, binding, 1, launch));
    }
    static std::optional<Status> blocked(const Admission& a)
    {
        const auto* b = std::get_if<Admission::Blocked>(&a.value);
        return b ? std::optional(b->status) : std::nullopt;
    }
    QJsonObject installations() { return installationsLog(*client); }
    QJsonArray entries(const QString& kind) { return installationEntries(*client, kind); }
    // The registration the server holds under the id; an empty object when none.
    QJsonObject registration(const QString& id)
    {
        for (const QJsonValue& r : installations()[QStringLiteral("registrations")].toArray())
            if (r[QStringLiteral("registrationId")].toString() == id)
                return r.toObject();
        return {};
    }
    PushGenerationTransportOutcome077 send(const Admission& admission)
    {
        EXPECT_TRUE(std::holds_alternative<Attempt>(admission.value));
        return runTask(transport->registerAttempt(std::get<Attempt>(admission.value)));
    }
};

TEST_F(PushRegistrationServerTest, ASignInReportsTheInstallationAndRegistersItOnce)
{
    const PushAcknowledgedBinding077 binding = signInAndBind(QStringLiteral("u1"), QStringLiteral("sess-1"));
    const PushGenerationTransportOutcome077 outcome = send(admit(binding, true));
    ASSERT_TRUE(outcome.completed());
    EXPECT_EQ(outcome.completed()->status, Status::accepted);

    // Nothing more to send for this sign-in, at the next launch either.
    EXPECT_EQ(blocked(admit(binding, true)), Status::accepted);
    const QJsonArray registers = entries(QStringLiteral("register"));
    ASSERT_EQ(registers.size(), 1);
    EXPECT_EQ(registers[0][QStringLiteral("problem")], QJsonValue(QJsonValue::Null)) << "the body is canonical";
    EXPECT_EQ(registers[0][QStringLiteral("user")].toString(), QStringLiteral("u1"));
    EXPECT_EQ(registers[0][QStringLiteral("installationId")].toString(), container->installationID());
    EXPECT_EQ(featureLog(QStringLiteral("installation")).size(), 1);
}

TEST_F(PushRegistrationServerTest, AnotherAccountsSignInRetiresTheFirstsRegistration)
{
    const PushAcknowledgedBinding077 first = signInAndBind(QStringLiteral("u1"), QStringLiteral("sess-1"));
    const PushGenerationTransportOutcome077 registered = send(admit(first));
    ASSERT_TRUE(registered.completed() && registered.completed()->cleanup);
    const PushGenerationCleanupCapture077 capture = *registered.completed()->cleanup;
    const QString firstID = capture.proof.ack.registrationID;

    // u2 signs in: the client's bearer is u2's now, the capture still carries u1's.
    const PushAcknowledgedBinding077 second = signInAndBind(QStringLiteral("u2"), QStringLiteral("sess-2"));
    EXPECT_EQ(runTask(transport->retire(capture)), PushGenerationCleanupOutcome077::acknowledged);
    EXPECT_TRUE(registration(firstID)[QStringLiteral("retired")].toBool());
    EXPECT_FALSE(runTask(journal->currentProof(domainOf(first)))) << "the journal recorded the retirement";

    const PushGenerationTransportOutcome077 next = send(admit(second));
    ASSERT_TRUE(next.completed());
    EXPECT_EQ(next.completed()->status, Status::accepted);
    ASSERT_TRUE(next.completed()->cleanup);
    const QJsonObject active = registration(next.completed()->cleanup->proof.ack.registrationID);
    EXPECT_EQ(active[QStringLiteral("user")].toString(), QStringLiteral("u2"));
    EXPECT_FALSE(active[QStringLiteral("retired")].toBool());

    // The server lets only the registering account retire: u2's bearer could not have done it.
    const QJsonArray retires = entries(QStringLiteral("retire"));
    ASSERT_EQ(retires.size(), 1);
    EXPECT_EQ(retires[0][QStringLiteral("user")].toString(), QStringLiteral("u1"));
}

// The app is killed after its request went out and before the answer came: at the next
// start the journal admits the same registration again, and the server holds one.
TEST_F(PushRegistrationServerTest, AnAttemptCutByAKillResumesWithoutADuplicate)
{
    const PushAcknowledgedBinding077 binding = signInAndBind(QStringLiteral("u1"), QStringLiteral("sess-1"));
    server->control("POST", QStringLiteral("/api/__installations/hold"), QJsonObject{{QStringLiteral("ms"), 60000}});

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(QELT_PUSH_ATTEMPT_CHILD),
                {server->baseURL().toString(), journalFolder, folder.filePath(QStringLiteral("child-cache")),
                 tokenFor(QStringLiteral("u1"), QStringLiteral("sess-1")), binding.installationID, loginEpoch});
    ASSERT_TRUE(child.waitForStarted(10000));
    const qint64 pid = child.processId();
    ASSERT_GT(pid, 0);
    QByteArray printed;
    QElapsedTimer waited;
    waited.start();
    while (!printed.contains('\n') && waited.elapsed() < 20000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        printed += child.readAllStandardOutput();
    }
    ASSERT_TRUE(printed.startsWith("sent ")) << printed.toStdString();
    const QString sentID = QString::fromLatin1(printed.mid(5).trimmed());
    // The request is out once the server logged it; only then the kill.
    while (entries(QStringLiteral("register")).isEmpty() && waited.elapsed() < 20000)
        QThread::msleep(20);
    ASSERT_EQ(entries(QStringLiteral("register")).size(), 1);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // The next start: a new journal object (no claims of the dead process), past the back-off.
    server->control("POST", QStringLiteral("/api/__installations/hold"), QJsonObject{{QStringLiteral("ms"), 0}});
    journalOffset = PushJournalState077::maxRetryDelay + 60;
    journal = makeJournal();
    transport = makeTransport();
    const Admission resumed = admit(binding, true);
    ASSERT_TRUE(std::holds_alternative<Attempt>(resumed.value)) << int(blocked(resumed).value_or(Status::disabled));
    EXPECT_EQ(std::get<Attempt>(resumed.value).request.registrationID, sentID) << "the same reservation";
    const PushGenerationTransportOutcome077 outcome = send(resumed);
    ASSERT_TRUE(outcome.completed());
    EXPECT_EQ(outcome.completed()->status, Status::accepted);

    const QJsonArray registers = entries(QStringLiteral("register"));
    ASSERT_EQ(registers.size(), 2);
    EXPECT_EQ(registers[1][QStringLiteral("registrationId")].toString(), sentID);
    EXPECT_TRUE(registers[1][QStringLiteral("resend")].toBool());
    EXPECT_EQ(installations()[QStringLiteral("registrations")].toArray().size(), 1) << "no second registration";
}

} // namespace
