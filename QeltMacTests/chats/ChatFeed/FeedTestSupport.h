#pragma once
// What the feed's view tests share: one fixed now, a settle of the event loop, calls
// held until the test runs them, and the room's facts and the options a test's feed
// starts from.

#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FeedSamples.h"
#include "ChatFeed/FixedChatRoom.h"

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

// What a test's feed starts from: the room's facts and the feed's options.
struct FeedSetup {
    FixedChatRoom::Facts room;
    ChatFeedOptions view;
};

// Me as FeedSamples::me, in UTC at kNow, scrolls without animation.
inline FeedSetup feedSetup()
{
    FeedSetup setup;
    setup.room.myId = FeedSamples::me;
    setup.room.zone = QTimeZone::utc();
    setup.view.now = [] { return kNow; };
    setup.view.animateScrolls = false;
    return setup;
}

// The same, given to the room; the feed's options are returned.
inline ChatFeedOptions feedOptions(FixedChatRoom& room)
{
    FeedSetup setup = feedSetup();
    room.facts = setup.room;
    return setup.view;
}

} // namespace qelt::test
