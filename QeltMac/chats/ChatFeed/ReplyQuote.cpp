/*
 * Measures and draws the quote of an answered message: a bar, the sender, the quoted text and, for
 * an attachment, a square preview. The static helpers read the message and decide what may be
 * shown, a deleted original hiding both its text and its attachment. The constructor does the
 * measuring and scaling once and keeps the results, so paint needs no message and only places them
 * at topLeft. Both walk the same vertical steps, so a change to the spacing in one has to be made
 * in the other.
 */
#include "ChatFeed/ReplyQuote.h"

#include "ChatFeed/MacQuoteAttachment122.h"
#include "ViewKit/KitIcons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace qelt {

ReplyQuoteColors ReplyQuote::colors(const KitColors& c, bool mine)
{
    // On the user's own bubble everything derives from onPrimary; elsewhere the bar takes primary
    // and the rest derives from the text colour.
    const QColor tint = mine ? c.onPrimary : c.text;
    return {mine ? withOpacity(c.onPrimary, 0.7) : c.primary, withOpacity(tint, 0.9), withOpacity(tint, 0.75),
            withOpacity(tint, 0.08), tint};
}

QString ReplyQuote::quotedLine(const ChatMessage& message)
{
    // Checked first, so text still carried by a message whose original was deleted is not shown.
    if (message.replyToDeleted)
        return deletedText;
    return message.replyToText.value_or(QString());
}

bool ReplyQuote::shows(const ChatMessage& message)
{
    // Either one is enough: a quote without an id still shows its text, and an id without text
    // still gets a block.
    return message.replyToId.has_value() || message.replyToText.has_value();
}

const Attachment* ReplyQuote::previewed(const ChatMessage& message)
{
    if (message.replyToDeleted || !message.replyAttachment)
        return nullptr;
    // Points into what the message holds, so it must not be kept longer than the message; the
    // constructor copies what it needs from it.
    return &message.replyAttachment->attachment;
}

const Attachment* ReplyQuote::pictured(const ChatMessage& message)
{
    const Attachment* a = previewed(message);
    // Other kinds are previewed by their symbol only, even if a picture is passed for them.
    return a && (a->kind == QLatin1String("image") || a->kind == QLatin1String("video")) ? a : nullptr;
}

ReplyQuote::ReplyQuote(const ChatMessage& message, bool mine, const FeedStyle& style, double width, QImage preview)
    : m_colors(colors(style.colors, mine))
    , m_symbolScale(style.textScale)
{
    const Attachment* quoted_ = previewed(message);
    const double previewRoom = quoted_ ? previewSide + spacing : 0;
    // The floor of 1 keeps the text width positive in a bubble too narrow for the bar, the gaps
    // and the preview.
    const double textWidth = std::max(1.0, width - barWidth - spacing - trailingPadding - previewRoom);
    // Paragraph breaks of the quote would push the second line away; a quote reads as one run.
    QString quoted = quotedLine(message);
    quoted.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_sender = FeedTextBlock(message.replyToSender.value_or(QString()), style.captionSemibold, textWidth);
    m_quote = FeedTextBlock(quoted, style.footnote, textWidth, 2);
    // An empty sender or quote still takes one line's height, so the block does not shrink when
    // either is missing.
    const double senderHeight = m_sender.isEmpty() ? feedLineHeight(style.captionSemibold) : m_sender.size().height();
    const double quoteHeight = m_quote.isEmpty() ? feedLineHeight(style.footnote) : m_quote.size().height();
    m_senderHeight = senderHeight;
    const double textHeight = senderHeight + 1 + quoteHeight;
    // The row is as tall as its tallest part, the box included; the texts stand centred in it.
    const double rowHeight = quoted_ ? std::max(textHeight, previewSide) : textHeight;
    // If the preview is 9 points taller than the texts, they start 4.5 points lower; if the texts
    // are taller, this is 0 and the preview is centred instead.
    m_textTop = (rowHeight - textHeight) / 2;
    m_size = QSizeF(width, verticalPadding + rowHeight + verticalPadding);
    if (quoted_) {
        m_preview = QRectF(width - trailingPadding - previewSide, verticalPadding + (rowHeight - previewSide) / 2,
                           previewSide, previewSide);
        m_symbol = MacQuoteAttachment122::symbolName(*quoted_);
        // With no picture yet m_picture stays null and paint falls back to the symbol. Otherwise
        // the shorter side becomes 80 pixels: 400 by 200 is kept as 160 by 80, uncropped.
        if (!preview.isNull() && pictured(message))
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
    double y = block.top() + verticalPadding + m_textTop;
    m_sender.draw(painter, QPointF(x, y), m_colors.sender);
    // Uses the kept height rather than the block's own, which keeps the quote on its line when the
    // sender is empty.
    y += m_senderHeight + 1;
    m_quote.draw(painter, QPointF(x, y), m_colors.quote);
    if (m_preview) {
        const QRectF r = m_preview->translated(topLeft);
        QPainterPath tile;
        tile.addRoundedRect(r, MacQuoteAttachment122::cornerRadius, MacQuoteAttachment122::cornerRadius);
        // The inner save confines the clip to the preview tile.
        painter.save();
        painter.setClipPath(tile);
        painter.fillPath(tile, feedOver(withOpacity(m_colors.tint, 0.1), backdrop));
        if (m_picture.isNull()) {
            // The kind's mark is set in the system font: it grows with the text scale.
            const double glyph = KitIcons::boxFor(MacQuoteAttachment122::symbolSize * m_symbolScale);
            KitIcons::paint(painter, m_symbol,
                            QRectF(r.center().x() - glyph / 2, r.center().y() - glyph / 2, glyph, glyph), m_colors.tint);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Covers the tile and lets the clip cut the rest: a 160 by 80 picture is drawn twice
            // as wide as the tile, losing a quarter of its width on each side.
            const QSizeF s = QSizeF(m_picture.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s), m_picture);
        }
        painter.restore();
    }
    painter.restore();
}

} // namespace qelt
