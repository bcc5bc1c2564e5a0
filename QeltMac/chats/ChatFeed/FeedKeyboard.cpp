// The feed's keys for one message at a time: a keyboard user reaches the messages by Tab,
// steps through them with the arrows and opens a message's menu (reply, edit, delete...)
// with the menu key or Shift+F10, as a right click opens it.

#include "ChatFeed/ChatFeedView.h"

#include "ChatFeed/MessageRow.h"
#include "ViewKit/PaintedListAccessible.h"
#include "ViewKit/RowKeys.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

namespace qelt {

void ChatFeedView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (RowKeys::byKeyboard(event->reason()))
        m_keys = true;
    // The last message in view, where a reader's eyes are; the one chosen before while it still shows.
    if (m_keys && (!m_keyMessage || !m_visibleRows.contains(*m_keyMessage)))
        if (const auto idx = lastMessageOnScreen())
            m_keyMessage = m_items[*idx].messageId;
    if (m_keys && m_keyMessage)
        PaintedListAccessible::tellFocus(this, *m_keyMessage);
    viewport()->update();
}

void ChatFeedView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

std::optional<std::size_t> ChatFeedView::lastMessageOnScreen() const
{
    const double top = verticalScrollBar()->value();
    const auto last = itemAt(top + viewport()->height() - 1);
    if (!last)
        return std::nullopt;
    for (std::size_t i = *last + 1; i-- > 0 && itemTop(i) + itemHeight(i) > top;)
        if (m_items[i].kind == ItemKind::message)
            return i;
    return std::nullopt;
}

bool ChatFeedView::keyMessageKey(QKeyEvent* event)
{
    const RowKeys::Ask ask = RowKeys::ask(*event);
    const bool menuKey = ask == RowKeys::Ask::menu;
    const bool arrow = ask == RowKeys::Ask::previous || ask == RowKeys::Ask::next;
    // After a click the arrows scroll, as they did; the menu key starts the keyboard's message.
    if (!menuKey && !(arrow && m_keys))
        return false;
    m_keys = true;
    if (!m_keyMessage || !indexOfMessage(*m_keyMessage)) {
        m_keyMessage.reset();
        if (const auto idx = lastMessageOnScreen())
            m_keyMessage = m_items[*idx].messageId;
        if (!m_keyMessage)
            return arrow ? false : true;
        PaintedListAccessible::tellFocus(this, *m_keyMessage);
        if (arrow) {
            viewport()->update();
            return true;
        }
    }
    if (arrow)
        stepKeyMessage(ask == RowKeys::Ask::previous ? -1 : 1);
    else
        openMenuOf(*m_keyMessage);
    return true;
}

void ChatFeedView::stepKeyMessage(int step)
{
    const auto at = indexOfMessage(*m_keyMessage);
    if (!at)
        return;
    std::optional<std::size_t> next;
    for (std::size_t i = *at; step < 0 ? i-- > 0 : ++i < m_items.size();) {
        if (m_items[i].kind == ItemKind::message) {
            next = i;
            break;
        }
    }
    if (!next) {
        // Above the first message loaded: the older ones come as scrolling up brings them.
        if (step < 0)
            scrollTo(0, false);
        return;
    }
    m_keyMessage = m_items[*next].messageId;
    PaintedListAccessible::tellFocus(this, *m_keyMessage);
    const double top = itemTop(*next);
    const double bottom = top + itemHeight(*next);
    const double shown = verticalScrollBar()->value();
    const double height = viewport()->height();
    constexpr double margin = 8;
    if (top < shown)
        scrollTo(top - margin, false);
    else if (bottom > shown + height)
        scrollTo(std::min(top - margin, bottom - height + margin), false);
    viewport()->update();
}

void ChatFeedView::paintKeyMark(QPainter& painter)
{
    if (!m_keys || !m_keyMessage || !hasFocus())
        return;
    const auto idx = indexOfMessage(*m_keyMessage);
    const MessageRowLayout* layout = idx ? layoutFor(*idx) : nullptr;
    if (!layout)
        return;
    const QPointF origin(horizontalPadding, itemTop(*idx) - verticalScrollBar()->value());
    // Around the bubble; a call record, which has none, around its row.
    const QRectF box = layout->isCallRecord() ? QRectF(origin, QSizeF(rowWidth(), itemHeight(*idx)))
                                              : layout->bubbleRect().translated(origin).adjusted(-3, -3, 3, 3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_style.colors.primary, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 14, 14);
    painter.restore();
}

} // namespace qelt
