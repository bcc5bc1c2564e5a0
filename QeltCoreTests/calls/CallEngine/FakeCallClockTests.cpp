/*
 * Sets up one-shot, repeating, overdue, cancelled and ownerless timers on the virtual clock, then
 * advances it and compares what fired, with times in milliseconds since the start.
 */
#include "FakeCallClock.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

TEST(FakeCallClockTests, FiresDueTimersInOrderAtTheirOwnTime)
{
    FakeCallClock clock;
    const Date start = clock.now();
    std::vector<std::pair<QString, qint64>> fired;
    const auto note = [&](const char* name) {
        return [&, name] { fired.emplace_back(QString::fromLatin1(name), clock.now().milliseconds() - start.milliseconds()); };
    };
    QObject context;
    auto gone = std::make_unique<QObject>();
    clock.after(2, &context, note("b"));
    clock.after(1, &context, note("a"));
    clock.after(2, &context, note("b2")); // same time: in the order set
    // A negative delay counts as zero, so this timer is already due and fires on advance(0),
    // before time moves.
    clock.after(-3, &context, note("now"));
    clock.after(1, gone.get(), note("context gone"));
    const auto cancelled = clock.after(1, &context, note("cancelled"));
    std::shared_ptr<CallTimer> tick;
    int ticks = 0;
    // Runs at 0.5, 1.0 and 1.5 s, where the third run cancels its own timer. The lambda takes tick
    // by reference because tick is assigned only after the lambda exists.
    tick = clock.every(0.5, &context, [&] {
        if (++ticks == 3)
            tick->cancel();
    });
    cancelled->cancel();
    gone.reset();

    clock.advance(0);
    EXPECT_EQ(fired, (std::vector<std::pair<QString, qint64>>{{QStringLiteral("now"), 0}}));
    clock.advance(5);
    EXPECT_EQ(fired, (std::vector<std::pair<QString, qint64>>{
                         {QStringLiteral("now"), 0}, {QStringLiteral("a"), 1000}, {QStringLiteral("b"), 2000},
                         {QStringLiteral("b2"), 2000}}));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.now().milliseconds() - start.milliseconds(), 5000);
    EXPECT_EQ(clock.pending(), 0);

    // A timer set by an action runs in the same advance when it falls due.
    clock.after(1, &context, [&] { clock.after(1, &context, note("chained")); });
    // From 5 s, the outer timer fires at 6 s and sets the inner one for 7 s, exactly the target,
    // which still counts as due.
    clock.advance(2);
    EXPECT_EQ(fired.back(), (std::pair<QString, qint64>{QStringLiteral("chained"), 7000}));
}
