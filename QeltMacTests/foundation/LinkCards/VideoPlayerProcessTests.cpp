// The player program's end: asked from the GUI thread, it waits for nothing there.

#include "LinkCards/VideoPlayerProcess.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace qelt::test {
namespace {

// Whether the process is there and not yet a zombie.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

// The program the process runs now: the script's own name until it becomes what it runs.
QByteArray programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

} // namespace

TEST(VideoPlayerProcess, EndingAPlayerThatIgnoresTheRequestReturnsAtOnceAndKillsItLater)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("stubborn-player"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The request to leave is ignored, by the shell and by what it becomes.
    script.write("#!/bin/sh\ntrap '' TERM\nexec sleep 60\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QWidget window;
    window.resize(300, 200);
    window.show();
    QPointer<VideoPlayerProcess> player = VideoPlayerProcess::open(
        QStringLiteral("dQw4w9WgXcQ"), QUrl(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ")), &window,
        [](const QUrl&) {}, program);
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->process()->waitForStarted(10'000));
    const qint64 pid = player->process()->processId();
    // Past the script's trap: the request to leave is ignored from now on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return programOf(pid) == "sleep"; }, 5000));

    QElapsedTimer call;
    call.start();
    player->end();
    // Back at once, far inside the deadline a wait for the player would sit out, and the
    // player still there: nothing waited for it to leave, nor killed it yet.
    EXPECT_LT(call.elapsed(), VideoPlayerProcess::killAfterMs / 2);
    EXPECT_TRUE(running(pid));
    ASSERT_TRUE(player);
    player->end(); // asked again: the same deadline
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player; }, VideoPlayerProcess::killAfterMs + 8000))
        << "gone once its process was reaped";
    EXPECT_FALSE(running(pid));
}

TEST(VideoPlayerProcess, AHiddenWindowAsksItsPlayerToLeaveWithoutKillingIt)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("player"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 60\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QWidget window;
    window.show();
    QPointer<VideoPlayerProcess> player = VideoPlayerProcess::open(
        QStringLiteral("id"), QUrl(QStringLiteral("https://www.youtube.com/watch?v=id")), &window, [](const QUrl&) {},
        program);
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->process()->waitForStarted(10'000));
    std::optional<int> signal;
    QObject::connect(player->process(), &QProcess::finished, [&](int code, QProcess::ExitStatus status) {
        if (status == QProcess::CrashExit)
            signal = code;
    });
    window.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player; }, 8000));
    EXPECT_EQ(signal, SIGTERM);
}

} // namespace qelt::test
