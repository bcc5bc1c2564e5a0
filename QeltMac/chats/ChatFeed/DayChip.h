#pragma once
// The centred label that heads the messages of one day, and the bubble at the end of
// the feed that says the other side is typing.

#include "Appearance/ChatDayColors.h"
#include "ChatFeed/FeedStyle.h"
#include "Values/Date.h"

#include <QtCore/QTimeZone>

namespace qelt {

struct DayChip {
    static constexpr double horizontalPadding = 12, verticalPadding = 4, outerPadding = 8;
    static QString label(Date day, Date now, const QTimeZone& zone);
    // Row height including the 8 points above and below.
    static double rowHeight(const FeedStyle& style);
    static void paint(QPainter& painter, const QRectF& row, const QString& label, const FeedStyle& style);
};

struct TypingBubble {
    static inline const QString defaultText = QStringLiteral("печатает…");
    static constexpr double horizontalPadding = 12, verticalPadding = 8, radius = 14, topPadding = 6;
    static QFont font(const FeedStyle& style);
    static double rowHeight(const FeedStyle& style);
    // The bubble's rectangle at the leading edge of the row.
    static QRectF bubbleRect(const QRectF& row, const QString& text, const FeedStyle& style);
    static void paint(QPainter& painter, const QRectF& row, const QString& text, const FeedStyle& style);
};

} // namespace qelt
