// The application quits while sessions that exchanges let go still wait for their
// release: the program must still end. The child process shows it; a hang here would
// hang ctest, so a child that does not end is killed.

#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <csignal>

TEST(HTTPTransportQuit, AnApplicationThatQuitsWithSessionsStillToReleaseEnds)
{
    QProcess child;
    child.start(QStringLiteral(QELT_TRANSPORT_QUIT_CHILD), {});
    ASSERT_TRUE(child.waitForStarted(10000));
    const qint64 pid = child.processId();
    ASSERT_GT(pid, 0);
    const bool ended = child.waitForFinished(15000);
    if (!ended) {
        ::kill(pid_t(pid), SIGKILL);
        child.waitForFinished(5000);
    }
    const QByteArray printed = child.readAllStandardOutput();
    EXPECT_TRUE(printed.contains("quitting")) << child.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << "the program did not end after its application went";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_TRUE(printed.contains("quit\n"));
}
