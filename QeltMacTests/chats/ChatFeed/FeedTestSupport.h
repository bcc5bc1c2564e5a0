#pragma once
// What the feed's view tests share: one fixed now, a settle of the event loop, calls
// held until the test runs them, and the room's facts and the options a test's feed
// starts from.

#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FeedSamples.h"
#include "ChatFeed/FixedChatRoom.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "ViewKit/KitIcons.h"

#include <cstdlib>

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

// The pixels of `box` in `shot` that are not `symbol` painted there in `color` over the
// box's corner within the shot (the ground the icon lies on): 0 when the view drew that symbol.
inline int pixelsUnlikeSymbol(const QImage& shot, const QRectF& box, const QString& symbol, const QColor& color)
{
    const QRect area = box.toAlignedRect() & shot.rect();
    QImage expected(shot.size(), QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(shot.devicePixelRatio());
    expected.fill(shot.pixelColor(area.topLeft()));
    {
        QPainter p(&expected);
        KitIcons::paint(p, symbol, box, color);
    }
    int unlike = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor a = shot.pixelColor(x, y), b = expected.pixelColor(x, y);
            unlike += std::abs(a.red() - b.red()) > 8 || std::abs(a.green() - b.green()) > 8 ||
                      std::abs(a.blue() - b.blue()) > 8;
        }
    return unlike;
}

} // namespace qelt::test
