/*
 * One instance runs per folder: the first start there becomes primary and listens on a socket, and
 * a later launch hands it its arguments and ends. A message is a JSON array on one line, announced
 * by the activated signal and answered with "ok". Some tests speak this protocol over a bare
 * socket, while others run a helper program in child processes and read the role it prints. The
 * rest check the folder's permissions, the choice of link arguments and the desktop entry.
 */
#include "Shell/SingleInstance.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qelt;

namespace {

// Sets mode 0700 explicitly, because start() fails in a folder that others can reach. Declare it
// before the instances and launches that use it: they are then destroyed first, and the folder is
// removed after them.
struct PrivateDir {
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    PrivateDir() { ::chmod(QFile::encodeName(dir.path()).constData(), 0700); }
};

// A launch in a child process; ends with this object (by its own PID).
struct Launch {
    QProcess process;
    // The folder goes first and the arguments to hand over follow. Nothing waits for the start
    // here; line() does.
    explicit Launch(const QString& folder, const QStringList& arguments)
    {
        process.setProgram(QStringLiteral(QELT_INSTANCE_LAUNCH));
        process.setArguments(QStringList{folder} + arguments);
        process.start();
    }
    ~Launch()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Returns the next line the child printed, trimmed, or whatever there is, perhaps nothing,
    // when time runs out or the child ends. A failed wait alone does not stop the loop, only one
    // with the child no longer running. The wait is kept to at least 1 ms in case the deadline
    // passes between the two checks.
    QByteArray line(int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!process.canReadLine() && !deadline.hasExpired())
            if (!process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))) && process.state() == QProcess::NotRunning)
                break;
        return process.readLine().trimmed();
    }
};

// Compact JSON holds no raw line break, so a newline can end the message: the list of from-b alone
// becomes ["from-b"]. It serves both as a message to send and as the line a primary child is
// expected to print.
QByteArray jsonLine(const QStringList& arguments)
{
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(SingleInstance, TheFirstLaunchTakesTheArgumentsOfALaterOne)
{
    PrivateDir dir;
    // A socket file left by an instance that died does not stand in the way.
    QFile stale(dir.path() + QStringLiteral("/instance.sock"));
    // An empty plain file is enough to occupy the name, since binding a socket to an existing path
    // fails whatever kind of file is there.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance primary(dir.path());
    ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
    QSignalSpy activated(&primary, &SingleInstance::activated);

    QLocalSocket socket;
    socket.connectToServer(primary.socketPath());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(jsonLine({QStringLiteral("vamo://channel/abc")}) + '\n');
    // Waiting on the spy runs this thread's event loop, where the primary lives, so it can read
    // the message meanwhile.
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_EQ(activated.at(0).at(0).toStringList(), QStringList{QStringLiteral("vamo://channel/abc")});
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState)
        ASSERT_TRUE(socket.waitForReadyRead(5000));
    EXPECT_EQ(socket.readLine(), "ok\n");
}

TEST(SingleInstance, RefusesAMessageThatIsNoListOfArguments)
{
    PrivateDir dir;
    SingleInstance primary(dir.path());
    ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
    QSignalSpy activated(&primary, &SingleInstance::activated);
    // The first message is valid JSON but an object, not an array. The second is ten bytes over
    // the limit and has no newline, so the refusal cannot depend on a line ever ending.
    for (const QByteArray& message : {QByteArray("{\"a\":1}\n"), QByteArray(SingleInstance::maxMessageBytes + 10, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(primary.socketPath());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(message);
        QSignalSpy gone(&socket, &QLocalSocket::disconnected);
        ASSERT_TRUE(gone.wait(5000));
        // Bytes received before the disconnection can still be read after it, so an "ok" sent just
        // before closing would show here.
        EXPECT_FALSE(socket.readAll().contains("ok"));
    }
    EXPECT_EQ(activated.count(), 0);
}

TEST(SingleInstance, ASecondLaunchHandsOverAndExits)
{
    PrivateDir dir;
    SingleInstance primary(dir.path());
    ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
    QSignalSpy activated(&primary, &SingleInstance::activated);
    Launch second(dir.path(), {QStringLiteral("vamo://channel/xyz?post=5")});
    ASSERT_TRUE(activated.wait(15000));
    EXPECT_EQ(activated.at(0).at(0).toStringList(), QStringList{QStringLiteral("vamo://channel/xyz?post=5")});
    QSignalSpy finished(&second.process, &QProcess::finished);
    // The child may have ended during the wait above, its finished signal already past, so the
    // state is looked at before waiting for the signal.
    ASSERT_TRUE(second.process.state() == QProcess::NotRunning || finished.wait(15000));
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(second.process.readAllStandardOutput().trimmed(), "handed-over");
}

TEST(SingleInstance, OfTwoLaunchesAtOnceOneRunsAndTheOtherHandsOver)
{
    PrivateDir dir;
    Launch a(dir.path(), {QStringLiteral("from-a")});
    Launch b(dir.path(), {QStringLiteral("from-b")});
    const QByteArray first = a.line();
    const QByteArray second = b.line();
    const QList<QByteArray> roles{first, second};
    // Either child may win, so the roles are counted rather than tied to a or b.
    ASSERT_EQ(roles.count("primary"), 1) << first.constData() << " / " << second.constData();
    ASSERT_EQ(roles.count("handed-over"), 1);
    Launch& runner = first == "primary" ? a : b;
    const QByteArray expected = jsonLine({first == "primary" ? QStringLiteral("from-b") : QStringLiteral("from-a")});
    // The runner's second line is the list it received: if a is primary, a prints ["from-b"].
    EXPECT_EQ(runner.line(), expected);
}

TEST(SingleInstance, AKilledFirstLaunchLeavesTheNextOneFree)
{
    PrivateDir dir;
    {
        Launch first(dir.path(), {});
        // Waiting for the role makes sure the child really was the running instance before it is
        // killed, with no chance to tidy up after itself.
        ASSERT_EQ(first.line(), "primary");
        first.process.kill();
        ASSERT_TRUE(first.process.waitForFinished(5000));
    }
    SingleInstance next(dir.path());
    EXPECT_EQ(next.start({}, std::chrono::milliseconds(500)), SingleInstance::Role::primary);
}

TEST(SingleInstance, ListensInItsFolderMakingNothingButTheLockAndAnOwnerOnlySocket)
{
    PrivateDir dir;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch starts before the instance does, so nothing it makes is missed; IN_MOVED_TO also
    // catches a file made elsewhere and renamed into the folder.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_CREATE | IN_MOVED_TO), 0);
    SingleInstance primary(dir.path());
    ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
    QStringList made;
    alignas(inotify_event) char buffer[4096];
    // The descriptor does not block, so read returns -1 once the queue is empty and the loop ends.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            // Events vary in length: a fixed header, then len bytes of name with its zero padding.
            // The step adds both to reach the next one.
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A folder gets a slash, so even a short-lived subfolder would show up in the list
            // compared below.
            made << QString::fromUtf8(event->name) + ((event->mask & IN_ISDIR) ? QStringLiteral("/") : QString());
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    ::close(watch);
    // No folder of its own on the way: a start's file work is the lock and the socket.
    made.sort();
    EXPECT_EQ(made.join(QStringLiteral(", ")).toStdString(), "instance.lock, instance.sock");
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a socket would not pass.
    ASSERT_EQ(::lstat(QFile::encodeName(primary.socketPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // And a later launch still finds it there.
    QSignalSpy activated(&primary, &SingleInstance::activated);
    Launch second(dir.path(), {QStringLiteral("vamo://channel/here")});
    ASSERT_TRUE(activated.wait(15000));
    EXPECT_EQ(activated.at(0).at(0).toStringList(), QStringList{QStringLiteral("vamo://channel/here")});
    EXPECT_EQ(second.line(), "handed-over");
}

TEST(SingleInstance, RefusesAFolderOthersCanReach)
{
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    // Mode 0755 lets group and others list and enter the folder. The refusal has to come before
    // the lock file is made, as the last check shows.
    SingleInstance instance(dir.path());
    EXPECT_EQ(instance.start({}), SingleInstance::Role::failed);
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/instance.lock")));
}

TEST(SingleInstance, TheDefaultFolderIsPrivateInTheRuntimeFolder)
{
    const QString folder = SingleInstance::defaultFolder();
    ASSERT_FALSE(folder.isEmpty());
    struct stat info {};
    // The folder must already exist when defaultFolder() returns, not just be named.
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    if (!qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty()) {
        EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    }
}

TEST(SingleInstance, KeepsOnlyLinkArguments)
{
    // The order is kept and the scheme's case ignored: of five arguments the option and the file
    // address drop out, and three remain, VAMO in capitals as given.
    EXPECT_EQ(linkArguments({QStringLiteral("--verbose"), QStringLiteral("vamo://channel/a"),
                             QStringLiteral("https://example.org/api/channels/link/b"), QStringLiteral("file:///etc/passwd"),
                             QStringLiteral("VAMO://channel/c")}),
              (QStringList{QStringLiteral("vamo://channel/a"), QStringLiteral("https://example.org/api/channels/link/b"),
                           QStringLiteral("VAMO://channel/c")}));
}

TEST(SingleInstance, TheDesktopEntryOpensVamoLinksInTheProgram)
{
    QFile entry(QStringLiteral(QELT_SOURCE_DIR "/QeltMac/App/qelt.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    // Lines are compared whole, so the closing semicolon counts as well.
    EXPECT_TRUE(lines.contains(QStringLiteral("MimeType=x-scheme-handler/vamo;")));
    // %u: the launcher passes the link as an argument, which the single instance hands over.
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=QeltMac %u")));
}
