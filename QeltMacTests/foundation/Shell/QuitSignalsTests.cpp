// A quit signal ends the program through its own quit, and says which signal it was: a
// program that ended with nothing in its log tells then whether a signal ended it.

#include "Shell/QuitSignals.h"

#include "Harness/LogCapture.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace qelt;

TEST(QuitSignals, EachSignalQuitsOnceAndIsNamedInTheLog)
{
    for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}, std::pair{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        test::LogCapture log("ru.soluvan.qelt.shell");
        int quits = 0;
        QuitSignals watching([&quits] { ++quits; });
        ASSERT_EQ(::raise(signal), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return quits > 0; }, 2000));
        QTest::qWait(20);
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(log.of(QtInfoMsg), std::vector<QString>{QStringLiteral("quitting on ") + QString::fromLatin1(name)});
    }
}
