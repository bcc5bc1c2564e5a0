// The feed's rings and spinners: the upload rings of messages being sent and the spinners of
// loading photos, each repainting only its own place on screen.

#include "ChatFeed/ChatFeedView.h"

#include "ChatFeed/UploadRing.h"

#include <QtCore/QTimer>
#include <QtWidgets/QScrollBar>

namespace qelt {

UploadRingProgress* ChatFeedView::ringFor(const QString& id)
{
    if (UploadRingProgress* ring = m_rings.value(id))
        return ring;
    if (!m_options.uploads)
        return nullptr;
    auto* ring = new UploadRingProgress(*m_options.uploads, id, this);
    connect(ring, &UploadRingProgress::changed, this, [this, id] {
        updateRings(id);
        if (!m_ringTimer->isActive())
            m_ringTimer->start();
    });
    m_rings.insert(id, ring);
    return ring;
}

bool ChatFeedView::updateRings(const QString& id)
{
    const auto idx = indexOfMessage(id);
    const auto layout = m_layouts.constFind(id);
    if (!idx || layout == m_layouts.constEnd() || !layout->layout)
        return false;
    return updateOnScreen(layout->layout->uploadRingRects(),
                          QPointF(horizontalPadding, itemTop(*idx) - verticalScrollBar()->value()));
}

bool ChatFeedView::updateOnScreen(const std::vector<QRectF>& rects, const QPointF& origin)
{
    bool shown = false;
    for (const QRectF& r : rects) {
        const QRect area = r.translated(origin).toAlignedRect().adjusted(-1, -1, 1, 1);
        if (!area.intersects(viewport()->rect()))
            continue;
        viewport()->update(area);
        shown = true;
    }
    return shown;
}

void ChatFeedView::dropFinishedRings()
{
    // A message that was sent, failed or left the list shows no ring any more. (Walking an
    // empty hash still scans all its buckets, on every change of the messages.)
    if (m_rings.isEmpty())
        return;
    for (auto it = m_rings.begin(); it != m_rings.end();) {
        const ChatMessage* m = message(it.key());
        if (m && m->status == ChatMessage::Status::sending && MessageAttachmentsLayout::isPending(m->attachments)) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_rings.erase(it);
    }
}

bool ChatFeedView::updateTileSpinners()
{
    const double scrollY = verticalScrollBar()->value();
    const double vh = viewport()->height();
    bool shown = false;
    if (m_spinnerRows.isEmpty() || m_items.empty() || vh <= 0)
        return false;
    const auto first = itemAt(scrollY);
    if (!first)
        return false;
    for (const QString& id : std::as_const(m_spinnerRows)) {
        const auto item = m_itemOfMessage.constFind(id);
        if (item == m_itemOfMessage.constEnd() || *item < *first || itemTop(*item) >= scrollY + vh)
            continue;
        const auto row = m_layouts.constFind(id);
        if (row == m_layouts.constEnd() || !row->layout)
            continue;
        shown = updateOnScreen(row->layout->spinnerRects(), QPointF(horizontalPadding, itemTop(*item) - scrollY)) || shown;
    }
    return shown;
}

void ChatFeedView::keepSpinnerRow(const QString& id, const MessageRowLayout& layout)
{
    if (layout.hasSpinners())
        m_spinnerRows.insert(id);
    else
        m_spinnerRows.remove(id);
}

} // namespace qelt
