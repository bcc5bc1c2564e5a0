// The account's installation services against the fake server: a sign-in reports the
// installation and registers it, the sign-out retires the registration while the
// sign-in's credentials still exist, and a registration that could not be retired
// stays in the journal (without any credential) so that the next account registers
// nothing over it until its own account comes back and retires it.

#include "Push/EndpointFixture.h"
#include "PushJournal/InstallationsLog.h"

#include "PushJournal/InstallationServices.h"
#include "PushJournal/InstallationSnapshots.h"
#include "PushJournal/PushRegistrationJournal077.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <mutex>

using namespace qelt;
using namespace qelt::test;

namespace {

using Start = InstallationServices::Start;
using Retirement = InstallationServices::Retirement;

// Every message logged while it lives.
class LogCapture {
public:
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QStringList lines()
    {
        std::lock_guard guard(s_lock);
        return s_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            std::lock_guard guard(s_lock);
            s_lines.append(message);
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline std::mutex s_lock;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

class InstallationServicesServerTest : public EndpointTest {
protected:
    std::shared_ptr<InstallationServices> services;

    std::shared_ptr<InstallationServices> makeServices()
    {
        InstallationServices::Config config;
        config.installationRoot = folder.filePath(QStringLiteral("Installation077"));
        config.epochRoot = folder.filePath(QStringLiteral("NormalLoginEpoch077"));
        config.journalRoot = folder.filePath(QStringLiteral("PushRegistration077"));
        config.snapshot = [] { return desktopSnapshot(); };
        config.verifiedProvider = [](InstallationSession077 s) -> QCoro::Task<std::optional<PushGenerationProvider077>> {
            co_return PushGenerationProvider077::make(1, InstallationSnapshot077::Platform::ios,
                                                      QStringLiteral("fcm-token-") + s.ownerID, std::nullopt,
                                                      std::nullopt, std::nullopt);
        };
        return InstallationServices::make(*client, std::move(config));
    }
    // A sign-in and its scope's start duty.
    Start signIn(const QString& user, const QString& sid)
    {
        signInAs(user, tokenFor(user, sid));
        services = makeServices();
        return runTask(services->start());
    }
    // The sign-out as the account session makes it: the retirement first, then the tokens go.
    Retirement signOutWithin(double bound)
    {
        const Retirement outcome = runTask(services->retireAtSignOut(bound));
        services->end();
        services.reset();
        signOut();
        return outcome;
    }
    QJsonObject installations() { return installationsLog(*client); }
    QJsonArray entries(const QString& kind) { return installationEntries(*client, kind); }
    QJsonObject registrationOf(const QString& user)
    {
        for (const QJsonValue& r : installations()[QStringLiteral("registrations")].toArray())
            if (r[QStringLiteral("user")].toString() == user)
                return r.toObject();
        return {};
    }
    std::optional<PushGenerationProof077> storedProof()
    {
        PushRegistrationJournal077 journal(PushJournalDisk077(folder.filePath(QStringLiteral("PushRegistration077"))),
                                           [] { return 0.0; }, [] { return 0.0; });
        return runTask(journal.storedProof());
    }
    // Whether any file under the test's folder holds the text.
    bool onDisk(const QByteArray& text)
    {
        QDirIterator files(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                return true;
        }
        return false;
    }
};

TEST_F(InstallationServicesServerTest, ASignOutRetiresTheRegistrationOfItsSignIn)
{
    ASSERT_EQ(signIn(QStringLiteral("u1"), QStringLiteral("sess-1")), Start::registered);
    const QString id = registrationOf(QStringLiteral("u1"))[QStringLiteral("registrationId")].toString();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(featureLog(QStringLiteral("installation")).size(), 1) << "the metadata was reported";

    EXPECT_EQ(signOutWithin(InstallationServices::signOutBound), Retirement::retired);
    const QJsonArray retires = entries(QStringLiteral("retire"));
    ASSERT_EQ(retires.size(), 1);
    EXPECT_EQ(retires[0][QStringLiteral("user")].toString(), QStringLiteral("u1"));
    EXPECT_EQ(retires[0][QStringLiteral("registrationId")].toString(), id);
    EXPECT_TRUE(registrationOf(QStringLiteral("u1"))[QStringLiteral("retired")].toBool());
    EXPECT_FALSE(storedProof()) << "nothing is left to retire";

    // The next account starts clean and registers its own.
    EXPECT_EQ(signIn(QStringLiteral("u2"), QStringLiteral("sess-2")), Start::registered);
}

// The server does not answer the retirement: the sign-out goes on after its bound, the
// proof stays without any credential, the next account registers nothing over it, and
// the first account's next sign-in retires it with its own new bearer.
TEST_F(InstallationServicesServerTest, AnUnansweredSignOutKeepsTheProofUntilItsAccountRetiresIt)
{
    const LogCapture logs;
    const QString firstToken = tokenFor(QStringLiteral("u1"), QStringLiteral("sess-1"));
    ASSERT_EQ(signIn(QStringLiteral("u1"), QStringLiteral("sess-1")), Start::registered);
    const QString firstID = registrationOf(QStringLiteral("u1"))[QStringLiteral("registrationId")].toString();

    server->force(QStringLiteral("/api/devices/installation-registration"),
                  TestServer::Answer(200, {}, {}, 60000, QStringLiteral("DELETE")));
    EXPECT_EQ(signOutWithin(0.5), Retirement::kept);
    const std::optional<PushGenerationProof077> kept = storedProof();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->ack.registrationID, firstID);
    EXPECT_FALSE(registrationOf(QStringLiteral("u1"))[QStringLiteral("retired")].toBool());

    const QString secondToken = tokenFor(QStringLiteral("u2"), QStringLiteral("sess-2"));
    EXPECT_EQ(signIn(QStringLiteral("u2"), QStringLiteral("sess-2")), Start::waiting);
    for (const QJsonValue& r : entries(QStringLiteral("register")))
        EXPECT_NE(r[QStringLiteral("user")].toString(), QStringLiteral("u2")) << "nothing registered over u1's";
    EXPECT_EQ(storedProof(), kept);
    signOutWithin(0.5);

    const QString thirdToken = tokenFor(QStringLiteral("u1"), QStringLiteral("sess-3"));
    EXPECT_EQ(signIn(QStringLiteral("u1"), QStringLiteral("sess-3")), Start::registered);
    const QJsonArray retires = entries(QStringLiteral("retire"));
    ASSERT_EQ(retires.size(), 1) << "the held retirement never reached the route";
    EXPECT_EQ(retires[0][QStringLiteral("registrationId")].toString(), firstID);
    EXPECT_EQ(retires[0][QStringLiteral("user")].toString(), QStringLiteral("u1"));
    const QJsonArray registers = entries(QStringLiteral("register"));
    ASSERT_EQ(registers.size(), 2);
    EXPECT_NE(registers[1][QStringLiteral("registrationId")].toString(), firstID);

    for (const QString& token : {firstToken, secondToken, thirdToken}) {
        EXPECT_FALSE(onDisk(token.toUtf8())) << "a bearer was written to disk";
        EXPECT_FALSE(onDisk(token.section(u'.', 1, 1).toUtf8()));
        for (const QString& line : LogCapture::lines())
            EXPECT_FALSE(line.contains(token.section(u'.', 1, 1))) << line.toStdString();
    }
}

// The registration is on its way when the account signs out, and the server's
// acknowledgement comes after: the server holds it, so the journal keeps its proof (not
// a cancellation that would forget it), the next account registers nothing over it, and
// the account's next sign-in retires it.
TEST_F(InstallationServicesServerTest, ARegistrationAcknowledgedAfterTheSignOutIsKeptUntilItsAccountRetiresIt)
{
    server->control("POST", QStringLiteral("/api/__installations/hold"), QJsonObject{{QStringLiteral("ms"), -1}});
    signInAs(QStringLiteral("u1"), tokenFor(QStringLiteral("u1"), QStringLiteral("sess-1")));
    services = makeServices();
    QCoro::Task<Start> starting = services->start();
    ASSERT_TRUE(waitUntil([&] { return !entries(QStringLiteral("register")).isEmpty(); }));
    const QString sentID = entries(QStringLiteral("register"))[0][QStringLiteral("registrationId")].toString();

    EXPECT_EQ(signOutWithin(InstallationServices::signOutBound), Retirement::nothingToRetire)
        << "nothing was acknowledged yet";
    server->control("POST", QStringLiteral("/api/__installations/release"), QJsonObject{});
    runTask(std::move(starting));
    const std::optional<PushGenerationProof077> kept = storedProof();
    ASSERT_TRUE(kept) << "the server's registration was forgotten";
    EXPECT_EQ(kept->ack.registrationID, sentID);
    EXPECT_FALSE(registrationOf(QStringLiteral("u1"))[QStringLiteral("retired")].toBool());

    EXPECT_EQ(signIn(QStringLiteral("u2"), QStringLiteral("sess-2")), Start::waiting);
    signOutWithin(0.5);
    EXPECT_EQ(signIn(QStringLiteral("u1"), QStringLiteral("sess-3")), Start::registered);
    const QJsonArray retires = entries(QStringLiteral("retire"));
    ASSERT_EQ(retires.size(), 1);
    EXPECT_EQ(retires[0][QStringLiteral("registrationId")].toString(), sentID);
    EXPECT_EQ(retires[0][QStringLiteral("user")].toString(), QStringLiteral("u1"));
    EXPECT_TRUE(registrationOf(QStringLiteral("u1"))[QStringLiteral("retired")].toBool());
    for (const QJsonValue& r : entries(QStringLiteral("register")))
        EXPECT_NE(r[QStringLiteral("user")].toString(), QStringLiteral("u2")) << "nothing registered over u1's";
}

} // namespace
