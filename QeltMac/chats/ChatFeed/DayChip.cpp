/*
 * Measures and paints two small painted rows of the feed, the day label and the typing bubble. The
 * height functions and the painting add up the same paddings and line heights, so a row laid out
 * with rowHeight() fits what paint() draws; a padding changed in one place must change in the
 * other. Nothing is kept between calls except the last day colours.
 */
#include "ChatFeed/DayChip.h"

#include "ChatFeed/FeedText.h"
#include "Dates/HumanDate.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace qelt {

QString DayChip::label(Date day, Date now, const QTimeZone& zone)
{
    return HumanDate::daySeparatorLabel(day, now, zone);
}

double DayChip::rowHeight(const FeedStyle& style)
{
    // With a line height of 16 the row is 8 + 4 + 16 + 4 + 8 = 40 high, and paint() draws a
    // capsule of 24 in it, 8 below the row's top.
    return outerPadding + verticalPadding + feedLineHeight(style.footnoteSemibold) + verticalPadding + outerPadding;
}

void DayChip::paint(QPainter& painter, const QRectF& row, const QString& label, const FeedStyle& style)
{
    // The colours follow the palette alone; most frames paint with the last one.
    static Palette lastPalette;
    // Computed from the default palette that lastPalette starts with, so the pair agrees before
    // the first comparison. The two are shared by all calls without a lock, so painting has to
    // stay on one thread.
    static ChatDayColors lastColors = ChatDayColors::of(lastPalette);
    if (!(style.colors.palette == lastPalette)) {
        lastPalette = style.colors.palette;
        lastColors = ChatDayColors::of(lastPalette);
    }
    const ChatDayColors& colors = lastColors;
    const double w = feedTextWidth(label, style.footnoteSemibold) + 2 * horizontalPadding;
    const double h = feedLineHeight(style.footnoteSemibold) + 2 * verticalPadding;
    const QRectF chip(row.center().x() - w / 2, row.top() + outerPadding, w, h);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(chip, h / 2, h / 2);
    painter.fillPath(capsule, kitColor(colors.background));
    painter.setPen(kitColor(colors.foreground));
    painter.setFont(style.footnoteSemibold);
    painter.drawText(chip, Qt::AlignCenter, label);
    painter.restore();
}

QFont TypingBubble::font(const FeedStyle& style)
{
    QFont f = style.callout;
    f.setItalic(true);
    return f;
}

double TypingBubble::rowHeight(const FeedStyle& style)
{
    return topPadding + verticalPadding + feedLineHeight(font(style)) + verticalPadding;
}

QRectF TypingBubble::bubbleRect(const QRectF& row, const QString& text, const FeedStyle& style)
{
    const QFont f = font(style);
    // The bubble hugs its text but stops at the row's width: a text of 100 gives 124, or 110 in a
    // row of 110.
    const double w = std::min(row.width(), feedTextWidth(text, f) + 2 * horizontalPadding);
    return QRectF(row.left(), row.top() + topPadding, w, feedLineHeight(f) + 2 * verticalPadding);
}

void TypingBubble::paint(QPainter& painter, const QRectF& row, const QString& text, const FeedStyle& style)
{
    const QRectF bubble = bubbleRect(row, text, style);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(bubble, radius, radius);
    painter.fillPath(path, style.colors.surface);
    painter.setPen(style.colors.textSecondary);
    painter.setFont(font(style));
    painter.drawText(bubble.adjusted(horizontalPadding, 0, -horizontalPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
    painter.restore();
}

} // namespace qelt
