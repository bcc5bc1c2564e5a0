#include "Chats/ContextMenuLayout103.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace qelt;

namespace {

void PrintTo(const QRectF& r, std::ostream* os)
{
    *os << '(' << r.x() << ", " << r.y() << ", " << r.width() << 'x' << r.height() << ')';
}

} // namespace

namespace qelt {
inline void PrintTo(const ContextMenuLayout103::Layout& l, std::ostream* os)
{
    *os << "actions ";
    ::PrintTo(l.actions, os);
    *os << " reactions ";
    if (l.reactions)
        ::PrintTo(*l.reactions, os);
    else
        *os << "none";
}
} // namespace qelt

TEST(ContextMenuLayout103, Placement)
{
    using L = ContextMenuLayout103::Layout;
    const QRectF bounds(0, 0, 400, 800);
    struct Case {
        const char* name;
        QRectF bounds;
        QRectF anchor;
        double width, actions, reactions;
        L expected;
    };
    const Case cases[] = {
        // Room above: the bar and the list stand 8 before the message, centred on it.
        {"above", bounds, QRectF(100, 500, 200, 40), 200, 100, 40,
         L{QRectF(100, 392, 200, 100), QRectF(100, 344, 200, 40)}},
        // Near the top with room below: 8 after the message.
        {"below", bounds, QRectF(100, 20, 200, 40), 200, 100, 40,
         L{QRectF(100, 116, 200, 100), QRectF(100, 68, 200, 40)}},
        // No room on either side: pushed against the area's top.
        {"neither side", QRectF(0, 0, 400, 300), QRectF(100, 100, 200, 100), 200, 100, 40,
         L{QRectF(100, 56, 200, 100), QRectF(100, 8, 200, 40)}},
        // Too wide: the area's width from its left edge.
        {"wide", bounds, QRectF(100, 500, 200, 40), 1000, 100, 0, L{QRectF(8, 392, 384, 100), std::nullopt}},
        // At the right edge: the right side 8 inside the bounds.
        {"right edge", bounds, QRectF(350, 500, 50, 40), 200, 100, 0, L{QRectF(192, 392, 200, 100), std::nullopt}},
        // An area below 60 high has no bar and no gap.
        {"short area", QRectF(0, 0, 400, 70), QRectF(100, 30, 200, 10), 200, 20, 40,
         L{QRectF(100, 8, 200, 20), std::nullopt}},
        // Nothing wanted: still 1 wide and 1 high.
        {"degenerate", bounds, QRectF(100, 500, 200, 40), -5, 0, -3, L{QRectF(199.5, 491, 1, 1), std::nullopt}},
        // Taller than the area: the list is cut to the area, the bar keeps its height.
        {"tall", QRectF(0, 0, 400, 300), QRectF(100, 100, 200, 100), 200, 1000, 40,
         L{QRectF(100, 56, 200, 236), QRectF(100, 8, 200, 40)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContextMenuLayout103::layout(c.bounds, c.anchor, c.width, c.actions, c.reactions), c.expected)
            << c.name;
}
