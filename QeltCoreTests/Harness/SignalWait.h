#pragma once
// Waits on a signal, never on the clock, until a condition holds. The bounded
// wait only keeps a test whose condition never comes from hanging; it then fails.
// Needs Qt6::Test.

#include <QtTest/QSignalSpy>

#include <functional>

namespace qelt::test {

template <typename Sender, typename Signal>
bool waitUntil(const Sender* sender, Signal signal, const std::function<bool()>& holds)
{
    QSignalSpy spy(sender, signal);
    while (!holds()) {
        if (!spy.wait(10000))
            return holds();
    }
    return true;
}

} // namespace qelt::test
