#pragma once
// What the feed's view tests share: one fixed now, a settle of the event loop, calls
// held until the test runs them, and the set-up a test's feed starts from.

#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FeedSamples.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>

#include <functional>
#include <vector>

namespace qelt::test {

inline const Date kNow =
    Date::fromMilliseconds(QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch());

inline void settle()
{
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Calls held until the test runs them; those held while they run wait for the next run.
struct HeldCalls {
    std::vector<std::function<void()>> pending;
    void runAll()
    {
        auto now = std::move(pending);
        pending.clear();
        for (auto& f : now)
            f();
    }
};

// Me as FeedSamples::me, in UTC at kNow, scrolls without animation.
inline ChatFeedSetup feedSetup()
{
    ChatFeedSetup setup;
    setup.myId = FeedSamples::me;
    setup.zone = QTimeZone::utc();
    setup.now = [] { return kNow; };
    setup.animateScrolls = false;
    return setup;
}

} // namespace qelt::test
