/*
 * Turns a call message into a fixed-size card and draws it. The constructor runs the message
 * through look(), which settles icon, colour and wording, then measures the three strings in the
 * style's fonts and derives the card's size. paint() measures nothing: it walks the same paddings
 * and stored widths from left to right, so it must be given a style whose fonts match the
 * constructor's, and any change to the spacing has to be made in both places.
 */
#include "ChatFeed/CallRecordBubble.h"

#include "ChatCompanions/ChatCallRecord.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace qelt {

double CallRecordBubble::glyphPoints()
{
    return KitFonts::baseSize(KitTextStyle::body);
}

CallRecordLook CallRecordBubble::look(const ChatMessage& message, bool mine)
{
    const ChatCallRecord record = ChatCallRecord::fromJSON(message.call);
    CallRecordLook l;
    l.video = record.video;
    l.danger = record.missed && !mine;
    l.title = record.title(mine);
    // An answered call shows its length and a missed outgoing one noAnswerText. A missed incoming
    // call leaves the detail empty; its danger flag colours the icon instead.
    if (!record.missed)
        l.detail = ChatCallRecord::shortDuration(record.durationSec);
    else if (mine)
        l.detail = noAnswerText;
    return l;
}

CallRecordBubble::CallRecordBubble(const ChatMessage& message, bool mine, const QString& timeText,
                                   const FeedStyle& style)
    : m_look(look(message, mine))
    , m_time(timeText)
{
    m_titleWidth = feedTextWidth(m_look.title, style.bodyMedium);
    m_titleHeight = feedLineHeight(style.bodyMedium);
    m_detailWidth = feedTextWidth(m_look.detail, style.footnote);
    m_detailHeight = feedLineHeight(style.footnote);
    m_timeWidth = feedTextWidth(m_time, style.caption2);
    m_timeHeight = feedLineHeight(style.caption2);
    const double texts = std::max(m_titleWidth, m_detailWidth);
    // The detail's line height counts even when the detail is empty, so cards do not differ in
    // height for lack of it. With a title line of 18 and a detail line of 14, the texts take 33,
    // which beats the 30 of the icon, and the card is 53 high.
    const double height = std::max({iconSide, m_titleHeight + 1 + m_detailHeight, m_timeHeight});
    m_size = QSizeF(padding + iconSide + spacing + texts + spacing + m_timeWidth + padding, padding + height + padding);
}

void CallRecordBubble::paint(QPainter& painter, const QPointF& topLeft, const FeedStyle& style) const
{
    const KitColors& c = style.colors;
    const QRectF card(topLeft, m_size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    painter.fillPath(shape, c.surface);
    const double midY = card.center().y();
    const QRectF icon(card.left() + padding, midY - iconSide / 2, iconSide, iconSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(feedOver(withOpacity(c.primary, 0.12), c.surface));
    painter.drawEllipse(icon);
    const QColor ink = m_look.danger ? c.danger : c.primary;
    // Body text's plain size: the symbol does not follow the text scale.
    const double side = KitIcons::boxFor(glyphPoints());
    const QRectF glyph(icon.center().x() - side / 2, icon.center().y() - side / 2, side, side);
    KitIcons::paint(painter, m_look.video ? QStringLiteral("video.fill") : QStringLiteral("phone.fill"), glyph, ink);
    const double x = icon.right() + spacing;
    const double textsHeight = m_titleHeight + 1 + m_detailHeight;
    double y = midY - textsHeight / 2;
    painter.setPen(c.text);
    painter.setFont(style.bodyMedium);
    // The rectangle is a point wider than the measured text because drawText clips to it, and a
    // rounded width could cut the last letter.
    painter.drawText(QRectF(x, y, m_titleWidth + 1, m_titleHeight), Qt::AlignLeft | Qt::AlignVCenter, m_look.title);
    y += m_titleHeight + 1;
    painter.setPen(c.textSecondary);
    painter.setFont(style.footnote);
    painter.drawText(QRectF(x, y, m_detailWidth + 1, m_detailHeight), Qt::AlignLeft | Qt::AlignVCenter, m_look.detail);
    // Uses the wider of the two texts, as the constructor did, so the time ends exactly one
    // padding before the card's right edge.
    const double tx = x + std::max(m_titleWidth, m_detailWidth) + spacing;
    painter.setFont(style.caption2);
    painter.drawText(QRectF(tx, midY - m_timeHeight / 2, m_timeWidth + 1, m_timeHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     m_time);
    painter.restore();
}

} // namespace qelt
