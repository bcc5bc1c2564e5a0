// The feed's paint: the rows on screen from their kept pictures, the states without rows,
// the senders' avatar decorations, and the tooltips of what lies under the pointer.

#include "ChatFeed/ChatFeedView.h"

#include "ChatFeed/DayChip.h"
#include "ChatFeed/FeedBubbleOverlay.h"
#include "ChatFeed/UploadRing.h"
#include "ViewKit/AvatarDecoration.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

#include <algorithm>

namespace qelt {

// --- painting ---

void ChatFeedView::paintEvent(QPaintEvent* event)
{
    // Kept as the exact region because rows and tiles are tested against it, not only against the
    // event's bounding rectangle. beginPaint must come before the tile calls below, and endPaint
    // closes the pass.
    m_paintArea = event->region();
    m_tiles->beginPaint(m_paintArea);
    QPainter p(viewport());
    const double vh = viewport()->height();
    const double scrollY = verticalScrollBar()->value();
    const double width = rowWidth();
    const qreal dpr = viewport()->devicePixelRatioF();
    // Both passes below build their state here, so the background pass asks about the same
    // highlight, selection and hover that the row pass draws. Upload progress is added only in the
    // row pass.
    const auto rowState = [this](const Item& it) {
        MessageRowState state;
        state.highlighted = m_room->highlightOn() && m_room->highlightId() == it.messageId;
        state.selected = m_room->selected().contains(it.messageId);
        const bool reported = m_options.isReported && m_options.isReported(it.messageId);
        state.hoverButton = MessageRowRules::showsHoverButton(m_hovered == it.messageId, selectionMode(), reported);
        state.spinnerPhase = m_spinnerPhase;
        if (m_hoveredFile && m_hoveredFile->first == it.messageId)
            state.hoveredFile = m_hoveredFile->second;
        return state;
    };
    if (!m_options.seeThrough) {
        // Where a row copies its opaque picture the background would be painted over at
        // once: a GIF's frame deadline then fills nothing under its tile.
        QRegion background = m_paintArea;
        if (const auto first = itemAt(scrollY)) {
            // Rows are walked from the one at the top edge until one starts at or below the bottom
            // edge: with a scroll of 1000 and a height of 600, the walk ends at the first row
            // whose top is 1600 or more.
            for (std::size_t i = *first; i < m_items.size() && itemTop(i) < scrollY + vh; ++i) {
                if (m_items[i].kind != ItemKind::message)
                    continue;
                const QRectF row(horizontalPadding, itemTop(i) - scrollY, width, itemHeight(i));
                if (!m_paintArea.intersects(row.toAlignedRect().adjusted(-1, -1, 1, 1)))
                    continue;
                // A row without a layout or an opaque cover subtracts nothing, so the background
                // is filled beneath it.
                if (const MessageRowLayout* layout = layoutFor(i))
                    if (const auto cover = layout->opaqueCover(row.topLeft(), rowState(m_items[i]), m_style, dpr))
                        background -= *cover;
            }
        }
        for (const QRect& r : background)
            p.fillRect(r, m_style.colors.background);
    }
    if (const auto first = itemAt(scrollY)) {
        for (std::size_t i = *first; i < m_items.size() && itemTop(i) < scrollY + vh; ++i) {
            const Item& it = m_items[i];
            const QRectF row(horizontalPadding, itemTop(i) - scrollY, width, itemHeight(i));
            // The region, not its bounding box: two tiles' frames due together paint the
            // two tiles, not every row between them.
            if (!row.intersects(event->rect()) || !m_paintArea.intersects(row.toAlignedRect().adjusted(-1, -1, 1, 1)))
                continue;
            switch (it.kind) {
            case ItemKind::older:
                if (olderRowSpinning()) {
                    FeedGlyphs::spinner(p, QRectF(row.center().x() - 8, row.center().y() - 8, 16, 16),
                                        m_style.colors.textSecondary, m_spinnerPhase);
                    // Scrolled back into view: it turns again.
                    if (!m_spinnerTimer->isActive() && !m_detached)
                        m_spinnerTimer->start();
                }
                break;
            case ItemKind::dayChip:
                DayChip::paint(p, row, DayChip::label(m_sections[it.section].day, m_options.now(), m_facts.zone), m_style);
                break;
            case ItemKind::typing: TypingBubble::paint(p, row, typingText(), m_style); break;
            case ItemKind::bottom: break;
            case ItemKind::message: {
                const MessageRowLayout* layout = layoutFor(i);
                if (!layout)
                    break;
                MessageRowState state = rowState(it);
                const bool reported = m_options.isReported && m_options.isReported(it.messageId);
                // Painting a row with spinners is what wakes the timer, so spinners scrolled back
                // into view turn again. A detached view does not start it.
                if (!m_spinnerTimer->isActive() && !m_detached && !layout->spinnerRects().empty())
                    m_spinnerTimer->start();
                // ringFor makes the ring on first use and returns null when there is no upload
                // source; the upload fields then keep their defaults.
                if (layout->uploadKey())
                    if (const UploadRingProgress* ring = ringFor(*layout->uploadKey())) {
                        state.uploadFraction = ring->shown();
                        state.uploadMs = ring->msShown();
                        // The timer is started only for a ring that is still moving, so one at
                        // rest asks for no further frames from here.
                        if (ring->isMoving() && !m_ringTimer->isActive())
                            m_ringTimer->start();
                    }
                const bool animated = m_options.animations && !reported;
                // Asked for again, since the state may now carry upload progress that the
                // background pass did not have.
                const std::optional<QRect> cover = animated && !m_options.seeThrough
                    ? layout->opaqueCover(row.topLeft(), state, m_style, dpr)
                    : std::nullopt;
                // A frame deadline's repaint inside tiles that set every pixel of their own
                // copies nothing of the row's picture first.
                if (!animated
                    || !m_tiles->tilesCoverPaint(p, *layout, row.topLeft(), it.messageId, cover,
                                                 row.toAlignedRect().adjusted(-1, -1, 1, 1)))
                    layout->paintCached(p, row.topLeft(), state, m_style, dpr, m_paintedOnce);
                // Comes after the row's picture, which would otherwise be drawn over the frames.
                if (animated)
                    m_tiles->paintAnimations(p, *layout, row.topLeft(), it.messageId, cover);
                // The selection is laid over the finished row, so the kept picture need not change
                // with it. Its rectangles are relative to the text: with the row at (12, 100) and
                // the text at (40, 8), one at (0, 16) is filled at (52, 124).
                if (const auto selected = m_textSelection.range(it.messageId); selected && layout->textRect()) {
                    const auto [a, b] = *selected;
                    const QPointF at = row.topLeft() + layout->textRect()->topLeft();
                    for (const QRectF& r : layout->textBlock().rangeRects(a, b))
                        p.fillRect(r.translated(at), withOpacity(m_style.colors.primary, 0.35));
                }
                break;
            }
            }
        }
    }
    // Runs after the loop because a glow reaches beyond its avatar, and a row painted later could
    // cover it.
    paintDecorations(p, event->rect());
    paintKeyMark(p);
    m_tiles->endPaint();
    // Rows painted before this point in the first paint pass false to paintCached; later paints
    // pass true.
    m_paintedOnce = true;
    m_paintedDpr = dpr;
    // Whatever moved the rows painted them: the scene over them follows. A paint inside the
    // playing tiles alone (a frame deadline's) moved none.
    if (m_overlay && !m_tiles->paintsTilesOnly())
        updateOverlayFrames();
    if (showsEmptyState()) {
        const QFont f = m_style.body;
        const double w = feedTextWidth(emptyText, f) + 28, h = feedLineHeight(f) + 16;
        const QRectF capsule(viewport()->width() / 2.0 - w / 2, vh / 2 - h / 2, w, h);
        QPainterPath path;
        path.addRoundedRect(capsule, h / 2, h / 2);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, withOpacity(m_style.colors.surface, 0.9));
        p.setPen(m_style.colors.textSecondary);
        p.setFont(f);
        p.drawText(capsule, Qt::AlignCenter, emptyText);
    } else if (showsLoadingState()) {
        // The circle sits 8 above the bottom edge: at a height of 600 it spans 560 to 592, with a
        // 16 by 16 spinner inside.
        const QRectF circle(viewport()->width() / 2.0 - 16, vh - 8 - 32, 32, 32);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_style.colors.surface, 0.85));
        p.drawEllipse(circle);
        FeedGlyphs::spinner(p, circle.adjusted(8, 8, -8, -8), m_style.colors.textSecondary, m_spinnerPhase);
    }
}

bool ChatFeedView::motionAllowed() const
{
    // The motion source is used without a null test, so it must be set whenever the window is
    // visible.
    return m_windowVisible && !m_options.motion->isPaused() && !m_options.motion->reduceMotion();
}

// Tells whether anything besides the rows may be drawn over an area given in viewport coordinates.
// Where the walk cannot rule that out, as with a graphics effect or a mask, the answer is true.
bool ChatFeedView::paintedOver(const QRegion& area)
{
    // These count wherever they are, without comparing their place with the area.
    if (m_textSelection.rowId() || showsEmptyState() || showsLoadingState())
        return true;
    const QRect bounds = area.boundingRect();
    if (m_decorations) {
        // The search area is widened so that avatars whose glow alone reaches in are found too: a
        // reach of 6.5 adds 7 above and below. The exact circle is then tested, and bare looks do
        // not count.
        const double reach = AvatarDecorationPainter::outset;
        for (const RowAvatarDecorations::OnScreen& avatar :
             senderAvatars(bounds.adjusted(0, -int(reach) - 1, 0, int(reach) + 1)))
            if (area.intersects(avatar.circle.adjusted(-reach, -reach, reach, reach).toAlignedRect().adjusted(-1, -1, 1, 1))
                && !m_decorations->look(avatar.userID).isBare())
                return true;
    }
    // Child widgets are drawn over the viewport's own painting; those that are windows of their
    // own are not part of it.
    QWidget* w = viewport();
    for (QObject* child : w->children())
        if (auto* c = qobject_cast<QWidget*>(child); c && c->isVisible() && !c->isWindow() && area.intersects(c->geometry()))
            return true;
    // Up to the window: inside each widget on the way, and under no sibling drawn after it
    // but the bubbles' layer where its scene is not.
    QRegion here = area;
    // The region is always in the coordinates of w. Each step up adds w's position, so a point
    // (10, 20) in a widget at (1, 1) becomes (11, 21) in its parent.
    while (!w->isWindow()) {
        if (w->graphicsEffect() || !w->mask().isEmpty() || !here.subtracted(w->rect()).isEmpty())
            return true;
        QWidget* parent = w->parentWidget();
        if (!parent)
            return true;
        here.translate(w->pos());
        const QObjectList& siblings = parent->children();
        // Qt keeps children in stacking order, so only siblings after w can lie above it.
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            auto* s = qobject_cast<QWidget*>(siblings[i]);
            if (!s || !s->isVisible() || s->isWindow() || !here.intersects(s->geometry()))
                continue;
            if (s == m_overlay.data() && !here.translated(-s->pos()).intersects(m_overlay->sceneArea()))
                continue;
            return true;
        }
        w = parent;
    }
    // The window itself has no siblings to check; only an effect or an area beyond its edges is
    // left.
    return w->graphicsEffect() || !here.subtracted(w->rect()).isEmpty();
}

// Takes and returns viewport coordinates. Painting and paintedOver both use this list, so they
// agree on which avatars may carry a decoration.
std::vector<RowAvatarDecorations::OnScreen> ChatFeedView::senderAvatars(const QRect& area)
{
    std::vector<RowAvatarDecorations::OnScreen> out;
    if (!m_room || m_items.empty())
        return out;
    const double scrollY = verticalScrollBar()->value();
    // Callers widen the area, so its top can be negative; -7 is raised to 0 and the search starts
    // at the first row on screen.
    const auto first = itemAt(scrollY + std::max(0, area.top()));
    if (!first)
        return out;
    for (std::size_t i = *first; i < m_items.size() && itemTop(i) - scrollY <= area.bottom(); ++i) {
        if (m_items[i].kind != ItemKind::message)
            continue;
        const MessageRowLayout* layout = layoutFor(i);
        const ChatMessage* m = message(m_items[i].messageId);
        // The layout must be non-null and paint an avatar before avatarRect() is dereferenced
        // below.
        if (!layout || !m || !layout->paintsAvatar() || m->senderId.isEmpty())
            continue;
        out.push_back({m->senderId, layout->avatarRect()->translated(horizontalPadding, itemTop(i) - scrollY)});
    }
    return out;
}

void ChatFeedView::paintDecorations(QPainter& p, const QRect& exposed)
{
    if (!m_decorations)
        return;
    const double reach = AvatarDecorationPainter::outset;
    bool sparkles = false;
    double phase = 0;
    for (const RowAvatarDecorations::OnScreen& avatar : senderAvatars(exposed.adjusted(0, -int(reach) - 1, 0, int(reach) + 1))) {
        // senderAvatars chooses by whole rows, so an avatar may still lie clear of the exposed
        // part of a tall row.
        if (!avatar.circle.adjusted(-reach, -reach, reach, reach).intersects(exposed))
            continue;
        const AvatarDecorationLook look = m_decorations->look(avatar.userID);
        if (look.isBare())
            continue;
        // The clock is read once, at the first sparkling avatar, so all sparkles in one paint
        // share a phase and a paint without any leaves the clock alone.
        if (look.sparkles && !sparkles) {
            sparkles = true;
            phase = SparkleClock::shared().phase();
        }
        // Over the row, which painted the avatar: the glow around it, then the ring.
        const QPointF centre = avatar.circle.center();
        const double r = avatar.circle.width() / 2;
        AvatarDecorationPainter::paintGlowAround(p, centre, r, look);
        AvatarDecorationPainter::paintFront(p, centre, r, look, look.sparkles ? std::optional<double>(phase) : std::nullopt);
    }
}

QString ChatFeedView::toolTipAt(const QPointF& point)
{
    const auto index = itemAt(point.y() + verticalScrollBar()->value());
    if (!index || m_items[*index].kind != ItemKind::message)
        return {};
    const MessageRowLayout* layout = layoutFor(*index);
    if (!layout)
        return {};
    // Moves the point into the row's own coordinates: with a scroll of 500, a row top at 480 and a
    // point at y 60, the local y is 80.
    const QPointF local = point - QPointF(horizontalPadding, itemTop(*index) - verticalScrollBar()->value());
    const QString& id = m_items[*index].messageId;
    const bool reported = m_options.isReported && m_options.isReported(id);
    // Uses the same rule as painting, so the tip appears only where the button is shown. It is
    // tested before the tiles and wins where they overlap.
    if (MessageRowRules::showsHoverButton(m_hovered == id, selectionMode(), reported)
        && layout->hoverButtonRect().contains(local))
        return MessageRowRules::hoverButtonToolTip;
    const std::vector<AttachmentTile>& tiles = layout->attachments().tiles();
    const std::vector<QRectF>& rects = layout->attachmentRects();
    const int album = layout->attachments().albumCount();
    // Stops at the shorter of the two lists, as each rectangle is paired with its tile by index.
    for (std::size_t k = 0; k < rects.size() && k < tiles.size(); ++k) {
        if (!rects[k].contains(local))
            continue;
        // A voice tile has parts with tips of their own, so its parts are worked out from the
        // tile's rectangle and asked.
        if (tiles[k].kind == AttachmentTile::Kind::voice)
            return VoiceTileParts::of(rects[k], tiles[k].voice, tiles[k].detail, m_style).toolTipAt(local, tiles[k].voice);
        return AttachmentRules::tileToolTip(tiles[k], album);
    }
    return {};
}

// Rows are painted rather than being widgets, so their tooltips are looked up here by position.
bool ChatFeedView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        // Hiding at once keeps the last tip from lingering when the pointer rests on a place
        // without one.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    // Other events must reach the base class, which passes paint and context menu events on to
    // this view's handlers.
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace qelt
