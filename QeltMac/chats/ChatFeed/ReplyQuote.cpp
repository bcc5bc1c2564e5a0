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

QString ReplyQuote::quotedLine(const ChatMessage& message)
{
    if (message.replyToDeleted)
        return deletedText;
    return message.replyToText.value_or(QString());
}

bool ReplyQuote::shows(const ChatMessage& message)
{
    return message.replyToId.has_value() || message.replyToText.has_value();
}

const Attachment* ReplyQuote::previewed(const ChatMessage& message)
{
    if (message.replyToDeleted || !message.replyAttachment)
        return nullptr;
    const Attachment& a = message.replyAttachment->attachment;
    return a.kind == QLatin1String("image") || a.kind == QLatin1String("video") ? &a : nullptr;
}

ReplyQuote::ReplyQuote(const ChatMessage& message, bool mine, const FeedStyle& style, double width, QImage preview)
    : m_colors(colors(style.colors, mine))
{
    const Attachment* quoted_ = previewed(message);
    const double previewRoom = quoted_ ? previewSide + spacing : 0;
    const double textWidth = std::max(1.0, width - barWidth - spacing - trailingPadding - previewRoom);
    // Paragraph breaks of the quote would push the second line away; a quote reads as one run.
    QString quoted = quotedLine(message);
    quoted.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_sender = FeedTextBlock(message.replyToSender.value_or(QString()), style.captionSemibold, textWidth);
    m_quote = FeedTextBlock(quoted, style.footnote, textWidth, 2);
    const double senderHeight = m_sender.isEmpty() ? feedLineHeight(style.captionSemibold) : m_sender.size().height();
    const double quoteHeight = m_quote.isEmpty() ? feedLineHeight(style.footnote) : m_quote.size().height();
    m_senderHeight = senderHeight;
    m_size = QSizeF(width, verticalPadding + senderHeight + 1 + quoteHeight + verticalPadding);
    if (quoted_) {
        const double side = std::min(previewSide, m_size.height() - 2 * verticalPadding);
        m_preview = QRectF(width - trailingPadding - side, (m_size.height() - side) / 2, side, side);
        m_video = quoted_->kind == QLatin1String("video");
        if (!preview.isNull())
            m_picture = preview.scaled(QSize(80, 80), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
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
    if (m_preview) {
        const QRectF r = m_preview->translated(topLeft);
        QPainterPath tile;
        tile.addRoundedRect(r, 4, 4);
        painter.save();
        painter.setClipPath(tile);
        if (m_picture.isNull()) {
            painter.fillPath(tile, feedOver(withOpacity(m_colors.quote, 0.25), backdrop));
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QSizeF s = QSizeF(m_picture.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s), m_picture);
        }
        painter.restore();
        if (m_video) {
            const QPointF c = r.center();
            const double t = r.width() * 0.16;
            QPainterPath tri;
            tri.moveTo(c.x() - t * 0.7, c.y() - t);
            tri.lineTo(c.x() + t * 1.1, c.y());
            tri.lineTo(c.x() - t * 0.7, c.y() + t);
            tri.closeSubpath();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 115));
            painter.drawEllipse(QRectF(c - QPointF(t * 1.8, t * 1.8), QSizeF(t * 3.6, t * 3.6)));
            painter.fillPath(tri, Qt::white);
        }
    }
    painter.restore();
}

} // namespace qelt
