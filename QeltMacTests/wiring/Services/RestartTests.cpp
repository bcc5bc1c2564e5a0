// The program killed at any moment comes back signed in, with its chats; quit, it
// ends its account in order and exits 0.

#include "Secrets/FlutterKeychain.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include "Harness/SecretServiceFixture.h"
#include "Harness/TestServer.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QTemporaryDir>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <csignal>

using namespace qelt;
using namespace qelt::test;

namespace {

class RestartTest : public SecretServiceTest {
protected:
    void SetUp() override
    {
        SecretServiceTest::SetUp();
        if (IsSkipped())
            return;
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        {{"id", "c1"}, {"type", "direct"}, {"title", "Борис"}, {"members", QJsonArray{"u1", "u2"}},
                         {"peerId", "u2"}});
        // A stored sign-in, as a previous run leaves it.
        UserDefaults defaults;
        LocalSettings settings(defaults);
        FlutterKeychain keychain(FlutterKeychain::flutterService);
        TokenStore tokens(keychain, settings);
        const auto [access, refresh] = server->issueTokens(QStringLiteral("u1"));
        tokens.save(access, refresh);
        defaults.flush();
    }

    void TearDown() override
    {
        if (!server)
            return;
        FlutterKeychain keychain(FlutterKeychain::flutterService);
        for (const QString& key : {TokenStore::Key::access, TokenStore::Key::refresh, TokenStore::Key::user})
            keychain.remove(key);
    }

    // With `keepErrors` the program's error output is kept for the test to read.
    void launch(QProcess& app, bool keepErrors = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QELT_API_BASE_URL"), server->baseURL().toString().chopped(4));
        env.insert(QStringLiteral("QELT_STARTUP_PROBE"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(QELT_APP_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

public:
    // Reads the program's lines until one equals the wanted one; false when it never came.
    static bool readUntil(QProcess& app, const QByteArray& wanted)
    {
        return readUntil(app, [&wanted](const QByteArray& line) { return line == wanted; });
    }

    static bool readUntil(QProcess& app, const std::function<bool(const QByteArray&)>& wanted)
    {
        QStringList seen;
        QDeadlineTimer deadline(std::chrono::seconds(30));
        while (!deadline.hasExpired()) {
            while (app.canReadLine()) {
                const QByteArray line = app.readLine().trimmed();
                if (wanted(line))
                    return true;
                seen << QString::fromUtf8(line);
            }
            if (app.state() != QProcess::Running)
                break;
            app.waitForReadyRead(200);
        }
        ADD_FAILURE() << "lines seen: " << seen.join(", ").toStdString();
        return false;
    }

protected:
    static void killNow(QProcess& app)
    {
        app.kill(); // SIGKILL: no clean-up runs
        app.waitForFinished(10000);
    }

    std::unique_ptr<TestServer> server;
};

TEST_F(RestartTest, KilledAtAnyMomentItComesBackSignedInWithItsChats)
{
    const QByteArray mainPage = "page 3";
    // The list holds the seeded chat beside the server's own ones.
    auto someChats = [](const QByteArray& line) { return line.startsWith("chats ") && line != "chats 0"; };
    for (const QByteArray& point : {QByteArray(), QByteArray("page 3"), QByteArray("painted")}) {
        SCOPED_TRACE(point.isEmpty() ? "at once" : point.constData());
        QProcess app;
        launch(app);
        if (!point.isEmpty()) {
            ASSERT_TRUE(readUntil(app, point));
        }
        killNow(app);
    }
    {
        QProcess app;
        launch(app);
        ASSERT_TRUE(readUntil(app, someChats));
        killNow(app);
    }
    // The server's list fails now: the chats come from this computer.
    server->force(QStringLiteral("/api/chats"), TestServer::Answer(500, "{}", {}, 0, {}, 10));
    QProcess app;
    launch(app, true);
    EXPECT_TRUE(readUntil(app, mainPage));
    EXPECT_TRUE(readUntil(app, someChats));
    app.terminate();
    if (!app.waitForFinished(10000))
        killNow(app);
    // One program at a time, so the start's log is read here: offscreen there is no tray
    // host and the test session has no logind, which are no faults to report.
    const QString errors = QString::fromUtf8(app.readAllStandardError());
    for (const char* fact : {"tray host", "logind", "without a signed-in session"})
        EXPECT_FALSE(errors.contains(QLatin1String(fact))) << errors.toStdString();
}

// A quit of a signed-in program with a call panel up ends its account in order and
// exits 0. The program runs in a session of its own (bus, keyring, folders), since the
// restart test beside it keeps its sign-in in the shared keychain.
TEST(QuitTest, QuitWhileSignedInWithACallPanelUpEndsTheAccountAndExitsZero)
{
    auto server = TestServer::withSeed(TestServer::twoUsersSeed());
    server->control("POST", QStringLiteral("/api/__chats/chat"),
                    {{"id", "c1"}, {"type", "direct"}, {"title", "Борис"}, {"members", QJsonArray{"u1", "u2"}},
                     {"peerId", "u2"}});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QDir().mkpath(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(name), path);
    }
    const QString pidFile = folder.filePath(QStringLiteral("app.pid"));
    env.insert(QStringLiteral("QELT_API_BASE_URL"), server->baseURL().toString().chopped(4));
    env.insert(QStringLiteral("QELT_STARTUP_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QELT_COMMAND_PID_FILE"), pidFile);
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    QProcess app;
    app.setProcessEnvironment(env);
    // The sign-in is stored first, as a previous run leaves it; then the program.
    const QString scripts = QStringLiteral(QELT_SOURCE_DIR "/scripts/");
    app.start(QStringLiteral("dbus-run-session"),
              {QStringLiteral("--config-file"), scripts + QStringLiteral("test-bus.conf"), QStringLiteral("--"),
               QStringLiteral("bash"), scripts + QStringLiteral("keyring-session.sh"), QStringLiteral("bash"),
               QStringLiteral("-c"), QStringLiteral("\"$0\" && exec \"$1\""), QStringLiteral(QELT_BENCH_SIGNIN),
               QStringLiteral(QELT_APP_BINARY)});
    ASSERT_TRUE(app.waitForStarted(10000));
    const auto [access, refresh] = server->issueTokens(QStringLiteral("u1"));
    app.write((access + u'\n' + refresh + u'\n').toUtf8());
    app.closeWriteChannel();
    ASSERT_TRUE(RestartTest::readUntil(
        app, [](const QByteArray& line) { return line.startsWith("chats ") && line != "chats 0"; }));
    // Boris rings in their chat, once the program's socket is up.
    const QJsonObject ring{{"chatId", "c1"}, {"by", "u2"},           {"name", "Борис"},
                           {"video", false}, {"callId", "call-c1"}, {"waiting", false}};
    QDeadlineTimer connected(std::chrono::seconds(20));
    while (server->emitEvent(QStringLiteral("call:ongoing"), QJsonArray{ring}) < 1 && !connected.hasExpired())
        QThread::msleep(200);
    ASSERT_TRUE(RestartTest::readUntil(app, "shown incomingCallPanel"));

    // As the menu's quit and the closed window do: the event loop ends.
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const qint64 program = pid.readAll().trimmed().toLongLong();
    ASSERT_GT(program, 0);
    ASSERT_EQ(::kill(pid_t(program), SIGTERM), 0);
    ASSERT_TRUE(app.waitForFinished(20000)) << "still running";
    // The session passes the program's status on; a crash would be 128 and its signal.
    const QString errors = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(app.exitCode(), 0) << errors.toStdString();
}

} // namespace
