/*
 * Lays out and paints the quoted message inside a reply: a coloured bar, the sender and the quoted
 * text on a rounded background. The constructor fixes texts, colours and size, and paint only
 * places them, so another width or message needs a new object.
 */
#include "ChatFeed/ReplyQuote.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace qelt {

ReplyQuoteColors ReplyQuote::colors(const KitColors& c, bool mine)
{
    const QColor tint = mine ? c.onPrimary : c.text;
    return {mine ? withOpacity(c.onPrimary, 0.7) : c.primary, withOpacity(tint, 0.9), withOpacity(tint, 0.75),
            withOpacity(tint, 0.08)};
}

// The deleted mark wins even when quoted text is still stored.
QString ReplyQuote::quotedLine(const ChatMessage& message)
{
    if (message.replyToDeleted)
        return deletedText;
    return message.replyToText.value_or(QString());
}

// Either field is enough, so a reply with only an id shows a block with an empty quote line.
bool ReplyQuote::shows(const ChatMessage& message)
{
    return message.replyToId.has_value() || message.replyToText.has_value();
}

ReplyQuote::ReplyQuote(const ChatMessage& message, bool mine, const FeedStyle& style, double width)
    : m_colors(colors(style.colors, mine))
{
    // Keeps the layout width positive when the block is narrower than its bar and paddings.
    const double textWidth = std::max(1.0, width - barWidth - spacing - trailingPadding);
    // Paragraph breaks of the quote would push the second line away; a quote reads as one run.
    QString quoted = quotedLine(message);
    quoted.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_sender = FeedTextBlock(message.replyToSender.value_or(QString()), style.captionSemibold, textWidth);
    m_quote = FeedTextBlock(quoted, style.footnote, textWidth, 2);
    // Empty texts still reserve one line each, so the block does not collapse when a field is
    // missing.
    const double senderHeight = m_sender.isEmpty() ? feedLineHeight(style.captionSemibold) : m_sender.size().height();
    const double quoteHeight = m_quote.isEmpty() ? feedLineHeight(style.footnote) : m_quote.size().height();
    m_senderHeight = senderHeight;
    // Sender and quote heights of 16 and 36 give 53 plus both paddings. The 1 between them is
    // repeated in paint and must stay equal there.
    m_size = QSizeF(width, verticalPadding + senderHeight + 1 + quoteHeight + verticalPadding);
}

void ReplyQuote::paint(QPainter& painter, const QPointF& topLeft, const QColor& backdrop) const
{
    const QRectF block(topLeft, m_size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(block, radius, radius);
    painter.fillPath(shape, feedOver(m_colors.background, backdrop));
    // The bar stays 4 points clear of the rounded corners, so no clip is needed.
    painter.fillRect(QRectF(block.left(), block.top() + verticalPadding, barWidth, block.height() - 2 * verticalPadding),
                     m_colors.bar);
    const double x = block.left() + barWidth + spacing;
    double y = block.top() + verticalPadding;
    m_sender.draw(painter, QPointF(x, y), m_colors.sender);
    y += m_senderHeight + 1;
    m_quote.draw(painter, QPointF(x, y), m_colors.quote);
    painter.restore();
}

} // namespace qelt
