/*
 * Settles the sizes first and the place after: the bar yields height to the list, then bar, gap
 * and list move as one block. The block goes above the anchor, below it when the top would be
 * crossed and the space below suffices, and is otherwise pushed back into the area over the
 * message.
 */
#include "Chats/ContextMenuLayout103.h"

#include <algorithm>

namespace qelt {

ContextMenuLayout103::Layout ContextMenuLayout103::layout(const QRectF& bounds, const QRectF& anchor, double width,
                                                          double actionsHeight, double reactionsHeight)
{
    const QRectF area = bounds.adjusted(margin, margin, -margin, -margin);
    // In an area 300 high a wanted bar of 400 is cut to 240; at 60 or less it vanishes, and its
    // gap with it.
    const double barHeight
        = std::min(std::max(area.height() - reservedForActions, 0.0), std::max(reactionsHeight, 0.0));
    const double gap = barHeight > 0 ? reactionsGap : 0;
    const double menuWidth = std::min(std::max(area.width(), 1.0), std::max(width, 1.0));
    const double listHeight = std::min(std::max(area.height() - barHeight - gap, 1.0), std::max(actionsHeight, 1.0));
    const double total = listHeight + barHeight + gap;

    // The upper limit wins when the two conflict.
    const double x = std::min(std::max(anchor.center().x() - menuWidth / 2, area.left()), area.right() - menuWidth);

    double y = anchor.top() - total - anchorGap;
    if (y < area.top() && anchor.bottom() + anchorGap + total <= area.bottom())
        y = anchor.bottom() + anchorGap;
    const double top = std::min(std::max(y, area.top()), area.bottom() - total);

    Layout result;
    if (barHeight > 0)
        result.reactions = QRectF(x, top, menuWidth, barHeight);
    result.actions = QRectF(x, top + barHeight + gap, menuWidth, listHeight);
    return result;
}

} // namespace qelt
