/*
 * Checks three small helpers: a time budget that can be cancelled from another thread, a store
 * that hands out a ticket per request, and a session that decides whether an earlier ticket still
 * counts. Times are passed in as plain numbers, so no test waits for a clock.
 */
#include "CallSystem/NotificationNamesReadBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace qelt {

TEST(NotificationNamesReadBudget, TheDeadlineItselfIsRefusedAndCancelIsFinal)
{
    NotificationNamesReadBudget budget(NotificationNamesTiming::contactsBudget, 10);
    EXPECT_TRUE(budget.permits(13.999));
    // Starting at 10 the deadline is 14, and the limit is exclusive: 13.999 passes and 14 does
    // not.
    EXPECT_FALSE(budget.permits(14));
    NotificationNamesReadBudget cancelled(4, 10);
    std::thread other([&] { cancelled.cancel(); });
    other.join();
    // Both times lie before the deadline of 14, so only the cancel can refuse them.
    EXPECT_FALSE(cancelled.permits(10));
    EXPECT_FALSE(cancelled.permits(11));
}

TEST(NotificationNamesRequests, TicketsHoldUntilTaken)
{
    NotificationNamesRequests<QString> requests;
    const auto first = requests.insert(QStringLiteral("x"));
    const auto second = requests.insert(QStringLiteral("x"));
    // Equal values still get separate tickets; taking one must leave the other in place.
    EXPECT_NE(first, second);
    EXPECT_EQ(requests.tickets().size(), 2);
    EXPECT_TRUE(requests.update(first, [](QString& v) { v += QLatin1Char('!'); }));
    EXPECT_EQ(requests.take(first), QStringLiteral("x!"));
    int calls = 0;
    EXPECT_FALSE(requests.update(first, [&](QString&) { ++calls; }));
    // For a ticket already taken the callback must not run at all.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(requests.take(first), std::nullopt);
    EXPECT_EQ(requests.take(second), QStringLiteral("x"));
}

TEST(NotificationNamesSession, TicketsGoStaleWithTheGenerationOrTheOwner)
{
    NotificationNamesSession session;
    EXPECT_EQ(session.ticket(std::nullopt), std::nullopt);
    EXPECT_EQ(session.ticket(QString()), std::nullopt);
    const auto ticket = session.ticket(QStringLiteral("me"));
    ASSERT_TRUE(ticket);
    EXPECT_TRUE(session.accepts(*ticket, QStringLiteral("me")));
    EXPECT_FALSE(session.accepts(*ticket, QStringLiteral("other")));
    EXPECT_FALSE(session.accepts(*ticket, std::nullopt));
    session.invalidate();
    EXPECT_FALSE(session.accepts(*ticket, QStringLiteral("me")));

    NotificationNamesSession last;
    last.generation = std::numeric_limits<quint64>::max();
    last.invalidate();
    // The unsigned generation wraps to 0 after its largest value.
    EXPECT_EQ(last.generation, 0u);
}

} // namespace qelt
