// The pointer over the feed: hover, clicks on a row's parts, the selection of a message's
// text by dragging or a double click, and its copy.

#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/WaveformBars.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QScrollBar>

#include <utility>

namespace qelt {

// --- input ---

void ChatFeedView::mouseMoveEvent(QMouseEvent* event)
{
    // While a text drag runs with the left button held, the move only extends the selection:
    // hover, pointer shape and the base handler are left alone.
    if (m_textSelection.isDragging() && (event->buttons() & Qt::LeftButton)) {
        // The point is mapped into the row where the drag began, even when the pointer is over
        // another row, so a selection stays within one message. Nothing is repainted unless the
        // drag reports a change.
        if (const auto at = selectionCursorAt(event->position(), *m_textSelection.rowId());
            at && m_textSelection.drag(*at)) {
            viewport()->update();
        }
        return;
    }
    std::optional<QString> hovered;
    std::optional<std::pair<QString, std::size_t>> file;
    Qt::CursorShape shape = Qt::ArrowCursor;
    const double scrollY = verticalScrollBar()->value();
    if (const auto idx = itemAt(scrollY + event->position().y()))
        if (m_items[*idx].kind == ItemKind::message) {
            hovered = m_items[*idx].messageId;
            const MessageRowLayout* layout = layoutFor(*idx);
            // Viewport point to row coordinates: with the scroll at 300, a row top at 340 and the
            // pointer at y 65, the row starts at 40 on screen and the local y is 25.
            const QPointF local = event->position() - QPointF(horizontalPadding, itemTop(*idx) - scrollY);
            if (layout)
                if (const auto index = layout->fileRowAt(local))
                    file = std::pair(*hovered, *index);
            // What a press would do shows in the pointer: open, or select text.
            if (layout && !selectionMode()) {
                // Tested before the text rectangle, so a link inside the text shows the hand and
                // not the I-beam.
                if (layout->linkAt(local) || layout->attachmentAt(local) || layout->reactionAt(local)
                    || (layout->quoteRect() && layout->quoteRect()->contains(local)))
                    shape = Qt::PointingHandCursor;
                else if (layout->textRect() && layout->textRect()->contains(local) && !layout->isEmojiOnly())
                    shape = Qt::IBeamCursor;
            }
        }
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
    // Moves within the same row and file row arrive in great number and cost no repaint.
    if (hovered != m_hovered || file != m_hoveredFile) {
        m_hovered = hovered;
        m_hoveredFile = file;
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

// No move event follows once the pointer is out, so the last row would otherwise stay hovered.
void ChatFeedView::leaveEvent(QEvent* event)
{
    if (m_hovered || m_hoveredFile) {
        m_hovered.reset();
        m_hoveredFile.reset();
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}

void ChatFeedView::mousePressEvent(QMouseEvent* event)
{
    if (m_keys) {
        m_keys = false;
        viewport()->update();
    }
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const double scrollY = verticalScrollBar()->value();
    const auto idx = itemAt(scrollY + event->position().y());
    if (!idx || m_items[*idx].kind != ItemKind::message)
        return;
    // Copied, so the id holds even if a handler of the signals emitted below changes the rows.
    const QString id = m_items[*idx].messageId;
    const MessageRowLayout* layout = layoutFor(*idx);
    const ChatMessage* msg = message(id);
    if (!layout || !msg)
        return;
    const QPointF local = event->position() - QPointF(horizontalPadding, itemTop(*idx) - scrollY);
    const bool reported = m_options.isReported && m_options.isReported(id);
    if (MessageRowRules::showsHoverButton(m_hovered == id, selectionMode(), reported)
        && layout->hoverButtonRect().contains(local)) {
        // The button's corner is in row coordinates; the row's place in the viewport is added
        // before mapping to the screen.
        openMenu(id, viewport()->mapToGlobal(layout->hoverButtonRect().bottomLeft().toPoint()
                                             + QPoint(int(horizontalPadding), int(itemTop(*idx) - scrollY))));
        return;
    }
    // The first part hit takes the press, so the order matters: links are tried before the text
    // around them. Reactions, quotes, videos and links act in selection mode too; voice,
    // attachments and text do not, and there the press falls through to toggling the row. A
    // reported row skips all of these parts.
    if (!reported) {
        if (const auto emoji = layout->reactionAt(local)) {
            Q_EMIT reactionToggled(id, *emoji);
            return;
        }
        // A press on a quote ends here even when the message has no reply id to emit.
        if (layout->quoteRect() && layout->quoteRect()->contains(local)) {
            if (msg->replyToId)
                Q_EMIT quoteActivated(id, *msg->replyToId);
            return;
        }
        if (const auto video = layout->videoAt(local)) {
            // Set before the signal, so that report() can later tell when this card has left the
            // screen.
            m_activeVideo = ActiveVideo{id, video->videoID};
            Q_EMIT videoActivated(*video);
            return;
        }
        if (const auto url = layout->linkAt(local)) {
            Q_EMIT linkActivated(*url);
            return;
        }
        if (const auto voice = m_options.voice ? layout->voiceHitAt(local, m_style) : std::nullopt;
            voice && !selectionMode() && !(m_options.isReported && m_options.isReported(id))) {
            clearSelectionOverlay();
            const ChatMessage copy = *msg;
            switch (voice->part) {
            case VoiceHit::Part::play: m_options.voice->toggle(copy, voice->index); break;
            case VoiceHit::Part::bars:
                // Nothing is sought yet: the press is kept and mouseReleaseEvent seeks from where
                // the pointer ends up.
                m_barsPress = BarsPress{id, voice->index, voice->fraction, event->position().x(), voice->barsWidth};
                break;
            case VoiceHit::Part::speed: m_options.voice->cycleSpeed(); break;
            }
            return;
        }
        if (const auto attachment = layout->attachmentAt(local); attachment && !selectionMode()) {
            clearSelectionOverlay();
            openAttachment(id, int(*attachment));
            return;
        }
        if (!selectionMode() && layout->textRect() && layout->textRect()->contains(local) && !layout->isEmojiOnly()) {
            // cursorNear takes a point relative to the text's own corner, hence the second
            // subtraction. The cursor found is the start that later moves drag from.
            const int at = layout->textBlock().cursorNear(local - layout->textRect()->topLeft());
            m_textSelection.start(id, at);
            viewport()->update();
            return;
        }
    }
    // Reached when no part took the press.
    clearSelectionOverlay();
    if (MessageRowRules::clickToggles(selectionMode(), id))
        m_room->toggleSelected(id);
}

void ChatFeedView::clearSelectionOverlay()
{
    // Read before clearing, which would lose whether there was anything to repaint.
    const bool held = m_textSelection.rowId().has_value();
    m_textSelection.clear();
    if (held)
        viewport()->update();
}

// Gives nothing when the message has left the list or its row has no text; a drag then keeps the
// selection it had.
std::optional<int> ChatFeedView::selectionCursorAt(const QPointF& point, const QString& messageId)
{
    const auto idx = indexOfMessage(messageId);
    if (!idx)
        return std::nullopt;
    const MessageRowLayout* layout = layoutFor(*idx);
    if (!layout || !layout->textRect())
        return std::nullopt;
    const double scrollY = verticalScrollBar()->value();
    // The point is not required to lie in the text, as a drag often runs past its edges.
    const QPointF local = point - QPointF(horizontalPadding, itemTop(*idx) - scrollY) - layout->textRect()->topLeft();
    return layout->textBlock().cursorNear(local);
}

QString ChatFeedView::selectedText() const
{
    const std::optional<QString> id = m_textSelection.rowId();
    if (!id || m_textSelection.isEmpty())
        return {};
    // What the row shows (a reported message shows its placeholder).
    const auto row = m_layouts.constFind(*id);
    // Only a layout already held is read here, none is made; without one the selection yields no
    // text.
    if (row == m_layouts.constEnd() || !row->layout || !message(*id))
        return {};
    return m_textSelection.selectedText(row->layout->textBlock().text());
}

// False leaves the clipboard untouched and lets keyPressEvent offer the key to its next handler.
bool ChatFeedView::copySelection()
{
    const QString text = selectedText();
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

void ChatFeedView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click selects the word under the pointer.
    if (event->button() != Qt::LeftButton || selectionMode())
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const double scrollY = verticalScrollBar()->value();
    const auto idx = itemAt(scrollY + event->position().y());
    if (!idx || m_items[*idx].kind != ItemKind::message)
        return;
    const MessageRowLayout* layout = layoutFor(*idx);
    const QPointF local = event->position() - QPointF(horizontalPadding, itemTop(*idx) - scrollY);
    if (!layout || !layout->textRect() || !layout->textRect()->contains(local) || layout->isEmojiOnly())
        return;
    // Qt sends the second press here instead of to mousePressEvent, so the word replaces the
    // selection the first press began.
    m_textSelection.selectWord(m_items[*idx].messageId, layout->textBlock().text(),
                               layout->textBlock().cursorNear(local - layout->textRect()->topLeft()));
    viewport()->update();
}

void ChatFeedView::mouseReleaseEvent(QMouseEvent* event)
{
    m_textSelection.release();
    // Taken out whichever button is released, so a stale press cannot seek later; only the left
    // button goes on to seek.
    if (const auto press = std::exchange(m_barsPress, std::nullopt); press && event->button() == Qt::LeftButton) {
        // Looked up again by id, since the message may have gone while the button was held.
        const ChatMessage* msg = message(press->messageId);
        // The pointer's travel is added to the place pressed: a press at 0.25 of bars 200 wide,
        // released 40 to the right, gives 50 + 40 = 90 of 200.
        const auto fraction = WaveformBars::seekFraction(
            press->fraction * press->width + event->position().x() - press->x, press->width);
        if (msg && fraction && m_options.voice)
            m_options.voice->seek(ChatMessage(*msg), press->index, *fraction);
    }
    // Other presses act at once; their releases are ours too.
    event->accept();
}

void ChatFeedView::keyPressEvent(QKeyEvent* event)
{
    // Copy comes first, but is used up only when there is text to copy. Home and End come after
    // the message keys, which may take them.
    if (event->matches(QKeySequence::Copy) && copySelection())
        return;
    if (keyMessageKey(event))
        return;
    switch (event->key()) {
    case Qt::Key_Home: scrollTo(0, false); return;
    case Qt::Key_End: scrollToBottom(false); return;
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}

} // namespace qelt
