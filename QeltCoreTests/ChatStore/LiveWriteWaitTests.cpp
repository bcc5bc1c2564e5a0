// An open chat awaiting the list's write of a live message goes on once the write is
// answered, from the event loop and in the order the chats began to wait, as the
// watchers of a future would; a write answered already is taken at once.

#include "ChatStore/LiveMessageWrite.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

QCoro::Task<void> awaitWrite(LiveWriteWait wait, QString name, QStringList& log)
{
    const LiveMessageWrite write = co_await wait;
    log << name + (write.stored ? QStringLiteral(":stored@") : QStringLiteral(":not@")) + QString::number(write.generation);
}

} // namespace

TEST(LiveWriteWait, WaitingChatsGoOnFromTheEventLoopInTheOrderTheyCame)
{
    auto first = std::make_shared<LiveWriteWait::State>();
    auto second = std::make_shared<LiveWriteWait::State>();
    QStringList log;
    QCoro::Task<void> a = awaitWrite(LiveWriteWait(second), QStringLiteral("a"), log);
    QCoro::Task<void> b = awaitWrite(LiveWriteWait(first), QStringLiteral("b"), log);
    QCoro::Task<void> c = awaitWrite(LiveWriteWait(second), QStringLiteral("c"), log);
    EXPECT_TRUE(log.isEmpty());

    std::vector<std::coroutine_handle<>> resumed;
    LiveWriteWait::answer(*first, LiveMessageWrite{true, 7}, resumed);
    LiveWriteWait::answer(*second, LiveMessageWrite{false, -1}, resumed);
    LiveWriteWait::resumeLater(std::move(resumed));
    // Nobody goes on inside the answering code (the list's burst is still running there).
    EXPECT_TRUE(log.isEmpty());
    // A chat that comes to an answered write takes it at once, ahead of those queued.
    QCoro::Task<void> d = awaitWrite(LiveWriteWait(first), QStringLiteral("d"), log);
    EXPECT_EQ(log, QStringList{QStringLiteral("d:stored@7")});

    QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(log, (QStringList{QStringLiteral("d:stored@7"), QStringLiteral("b:stored@7"), QStringLiteral("a:not@-1"),
                                QStringLiteral("c:not@-1")}));
    for (const QCoro::Task<void>* task : {&a, &b, &c, &d})
        EXPECT_TRUE(task->isReady());
}
