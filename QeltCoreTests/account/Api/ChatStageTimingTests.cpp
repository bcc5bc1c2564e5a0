/*
 * Checks that a stage's raw name converts back to the same stage, and that a timing sample writes
 * its log line only while debug output is enabled for its category. The log test installs a
 * message handler that collects matching lines in a shared list.
 */
#include "Api/ChatStageTiming.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

QStringList lines;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg && QByteArray(context.category) == "ru.soluvan.qelt.chat-timing")
        lines << message;
}

} // namespace

TEST(ChatStageTiming, EveryStageReadsBackFromItsName)
{
    for (ChatStageTiming::Stage stage : allCases<ChatStageTiming::Stage>)
        EXPECT_EQ(fromRawValue<ChatStageTiming::Stage>(rawValue(stage)), stage);
    EXPECT_EQ(rawValue(ChatStageTiming::Stage::pushTargetFinished), u"pushTargetFinished");
    EXPECT_FALSE(fromRawValue<ChatStageTiming::Stage>(u"uploadhttp"));
    EXPECT_FALSE(fromRawValue<ChatStageTiming::Stage>(u""));
}

TEST(ChatStageTiming, LogsOneDebugLineOnlyWhenDebugIsEnabled)
{
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    const ChatStageTiming sample{ChatStageTiming::Stage::uploadHTTP, 153.5, 2};
    sample.log();
    EXPECT_TRUE(lines.isEmpty()) << "debug entries are off by default";

    QLoggingCategory::setFilterRules(QStringLiteral("ru.soluvan.qelt.chat-timing.debug=true"));
    sample.log();
    // Rules and handler are process-wide, and ASSERT_EQ returns from the test on failure, so both
    // are reset before it.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front(), u"stage=uploadHTTP ms=153.500000 count=2");
}
