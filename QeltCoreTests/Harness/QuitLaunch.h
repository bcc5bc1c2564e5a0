#pragma once
// Runs a helper program that quits by itself, and checks that it ended so: normally and
// with status 0, within the patience given. One that hangs at its exit is killed.

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace qelt::test {

// What the program printed; none when it did not start or hung (a failure is added).
inline std::optional<QByteArray> runToACleanExit(const QString& program, const QStringList& arguments,
                                                 int patienceMs)
{
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForStarted(10'000)) {
        ADD_FAILURE() << child.errorString().toStdString();
        return std::nullopt;
    }
    if (!child.waitForFinished(patienceMs)) {
        child.kill();
        child.waitForFinished(5000);
        ADD_FAILURE() << "the program hung at exit";
        return std::nullopt;
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    return child.readAllStandardOutput();
}

} // namespace qelt::test
