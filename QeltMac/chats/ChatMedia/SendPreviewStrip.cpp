/*
 * Geometry, hit testing, painting and the accessible rows are all worked out from a tile's index
 * through `tileRect`, so no rectangle is stored and the parts agree as long as they ask the same
 * functions. New state enters through `setTiles`, and presses leave through the callbacks with an
 * index into the current tiles. The mouse handlers keep `m_hover`, which decides where the remove
 * button is painted, clicked, described by a tip and offered to a screen reader. The strip does
 * not change its own tiles or selection on a click: it waits for the next `setTiles`.
 */
#include "ChatMedia/SendPreviewStrip.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/TextShadow.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

namespace qelt {

SendPreviewStrip::SendPreviewStrip(QWidget* parent) : QWidget(parent)
{
    PaintedListAccessible::install(this, this);
    setAccessibleName(QStringLiteral("Отправляемые файлы"));
    // Without tracking, Qt sends move events only while a button is held, and the hover would not
    // follow a free pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SendPreviewStrip::setTiles(std::vector<StripTile> tiles)
{
    // The same tiles again (a caption's keystroke, say) are no redraw.
    const bool same = tiles.size() == m_tiles.size()
                      && std::equal(tiles.begin(), tiles.end(), m_tiles.begin(), [](const StripTile& a, const StripTile& b) {
                             // The cache key stands for the pixmap's contents without comparing
                             // pixels: copies of one pixmap share it, while a picture rendered
                             // again gets a new key and counts as a change.
                             return a.item == b.item && a.selected == b.selected
                                    && a.image.cacheKey() == b.image.cacheKey();
                         });
    if (same)
        return;
    // Taken before the move below, after which the old count is gone.
    const bool resized = tiles.size() != m_tiles.size();
    m_tiles = std::move(tiles);
    // The hover is a position, not an item. With three tiles and the hover at 2, a list of two
    // drops it (2 >= 2); a hover at 1 stays, now meaning whichever tile has moved into that place.
    if (m_hover && *m_hover >= int(m_tiles.size()))
        m_hover.reset();
    if (resized) {
        // `updateGeometry` tells a layout about the new hint; the explicit resize sets the width
        // at once where no layout does it.
        updateGeometry();
        resize(sizeHint());
    }
    update();
}

QSize SendPreviewStrip::sizeHint() const
{
    // The extra one is the add-more tile, so even an empty strip has a size. Three items give
    // count 4: 2 * 2 + 4 * 56 + 3 * 8 = 252 wide, and 2 * 6 + 56 = 68 high.
    const int count = int(m_tiles.size()) + 1;
    return {padX * 2 + count * side + (count - 1) * spacing, padY * 2 + side};
}

QRect SendPreviewStrip::tileRect(int index) const
{
    // The index is not checked against the tiles, and `addMoreRect` relies on that by asking for
    // the place after the last one. Index 2 starts at 2 + 2 * 64 = 130.
    return {padX + index * (side + spacing), padY, side, side};
}

QRect SendPreviewStrip::removeRect(int index) const
{
    const QRect tile = tileRect(index);
    // This local `side` hides the class constant: from here on it is the button's side, not the
    // tile's 56. The outer top-right corner stays put, so a larger text scale grows the button
    // left and down, into the tile. At scale 1 tile 0 ends at x 58, and the button starts at 58 +
    // 5 - 18 = 45 and at y 6 - 5 = 1, still within the strip's top padding. The + 1 is there
    // because `QRect::right()` is the last pixel inside, not the edge.
    const int side = qRound(removeSide * ViewTheme::current().textScale());
    return {tile.right() + 1 + removeOut - side, tile.top() - removeOut, side, side};
}

QRect SendPreviewStrip::addMoreRect() const
{
    return tileRect(int(m_tiles.size()));
}

namespace {

const QString addMoreId = QStringLiteral("addMore");
const QString removeId = QStringLiteral("remove");

} // namespace

std::vector<PaintedListRow> SendPreviewStrip::accessibleRows() const
{
    std::vector<PaintedListRow> rows;
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        const SendDraft::Item& item = m_tiles[std::size_t(i)].item;
        PaintedListRow row;
        // The draft item's id names the row, and `pressRow` and `pressPart` turn it back into an
        // index.
        row.id = item.id();
        row.rect = tileRect(i);
        row.role = QAccessible::Button;
        row.selected = m_tiles[std::size_t(i)].selected;
        row.hasMenu = false;
        // A video or a file goes under its own name.
        if (const auto* video = item.as<SendDraft::Video>())
            row.name = video->file.name;
        else if (const auto* file = item.as<SendDraft::File>())
            row.name = file->file.name;
        else
            row.name = photoName;
        // An empty hover equals no index, so the part is listed for one tile at most, under the
        // same condition as `paintEvent` draws it and `pressPart` accepts it.
        if (m_hover == i)
            row.parts.push_back({removeId, QRectF(removeRect(i)), removeTip});
        rows.push_back(std::move(row));
    }
    PaintedListRow more;
    more.id = addMoreId;
    more.rect = addMoreRect();
    more.role = QAccessible::Button;
    more.name = addMoreTip;
    more.hasMenu = false;
    rows.push_back(std::move(more));
    return rows;
}

// Looking the id up at press time means that a row whose item has since moved is still found, and
// one whose item has gone gives -1, which the callers ignore.
int SendPreviewStrip::indexOf(const QString& id) const
{
    for (int i = 0; i < int(m_tiles.size()); ++i)
        if (m_tiles[std::size_t(i)].item.id() == id)
            return i;
    return -1;
}

void SendPreviewStrip::pressRow(const QString& id)
{
    if (id == addMoreId) {
        if (onAddMore)
            onAddMore();
        return;
    }
    if (const int index = indexOf(id); index >= 0 && onSelect)
        onSelect(index);
}

void SendPreviewStrip::pressPart(const QString& rowId, const QString& partId)
{
    // Only the tile the pointer is over holds the button.
    if (const int index = indexOf(rowId); partId == removeId && index >= 0 && m_hover == index && onRemove)
        onRemove(index);
}

// Gaps, padding and the add-more tile give no index, which clears the hover when the pointer is
// there.
std::optional<int> SendPreviewStrip::tileAt(const QPoint& point) const
{
    for (int i = 0; i < int(m_tiles.size()); ++i)
        if (tileRect(i).contains(point))
            return i;
    return std::nullopt;
}

void SendPreviewStrip::setHover(std::optional<int> index)
{
    // Moves within one tile end here and cause no repaint.
    if (index == m_hover)
        return;
    const std::optional<int> was = m_hover;
    m_hover = index;
    // Only the tiles that gain or lose their button, with the part of it that stands out.
    for (const std::optional<int>& i : {was, index})
        if (i)
            update(tileRect(*i).united(removeRect(*i)).adjusted(-1, -1, 1, 1));
}

void SendPreviewStrip::mouseMoveEvent(QMouseEvent* event)
{
    setHover(tileAt(event->position().toPoint()));
}

void SendPreviewStrip::leaveEvent(QEvent*)
{
    // No move event comes once the pointer is outside, so the last hovered tile has to be cleared
    // here.
    setHover(std::nullopt);
}

void SendPreviewStrip::wheelEvent(QWheelEvent* event)
{
    // A row only: the wheel's turn moves it sideways in its scroll area.
    auto* area = parentWidget() ? qobject_cast<QScrollArea*>(parentWidget()->parentWidget()) : nullptr;
    // A scroll area holds its widget inside a viewport, so the area is the strip's grandparent.
    // Anywhere else the event is ignored and passes on to the parent widget.
    if (!area) {
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    // A sideways turn wins over a vertical one.
    const int steps = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = area->horizontalScrollBar();
    // One usual wheel notch is 120, which moves the row by 56 + 8 = 64, exactly one tile.
    // Multiplying before dividing keeps small turns: a delta of 15 gives 960 / 120 = 8. The scroll
    // bar clamps the value to its range.
    bar->setValue(bar->value() - steps * (side + spacing) / 120);
    event->accept();
}

void SendPreviewStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The remove button is over its tile: a click on it removes and never selects.
    if (m_hover && removeRect(*m_hover).contains(at)) {
        // Copied first, because the callback may lead to `setTiles`, which can reset `m_hover`.
        const int index = *m_hover;
        if (onRemove)
            onRemove(index);
        return;
    }
    if (const std::optional<int> index = tileAt(at)) {
        if (onSelect)
            onSelect(*index);
        return;
    }
    if (addMoreRect().contains(at) && onAddMore)
        onAddMore();
}

bool SendPreviewStrip::event(QEvent* event)
{
    // The tip depends on the place inside the widget, so it is chosen here instead of being one
    // fixed tip. The rectangle given to `showText` makes the tip go away once the pointer leaves
    // that part.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint at = help->pos();
        if (m_hover && removeRect(*m_hover).contains(at))
            QToolTip::showText(help->globalPos(), removeTip, this, removeRect(*m_hover));
        else if (addMoreRect().contains(at))
            QToolTip::showText(help->globalPos(), addMoreTip, this, addMoreRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void SendPreviewStrip::paintEvent(QPaintEvent* event)
{
    ++m_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect dirty = event->rect();
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        const StripTile& tile = m_tiles[i];
        const QRectF box = tileRect(i);
        // This is the same area that `setHover` marks for repaint: the square, one pixel of
        // outline round it and the remove button. If the two drift apart, a button that went away
        // can leave traces.
        if (!dirty.intersects(box.toAlignedRect().adjusted(-1, -1, 1, 1).united(removeRect(i))))
            continue;
        QPainterPath rounded;
        rounded.addRoundedRect(box, radius, radius);
        // The rounded clip is for the picture and the play mark only. It is lifted by the restore
        // below, because the outline and the remove button reach outside the square.
        p.save();
        p.setClipPath(rounded);
        if (tile.image.isNull()) {
            p.fillRect(box, QColor(255, 255, 255, 26));
        } else {
            // Filling the square, its aspect kept; the overflow is cut at the corners.
            const QSizeF size = QSizeF(tile.image.deviceIndependentSize()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // A picture of 200 by 100 is scaled to 112 by 56 and centred, so 28 points on the left
            // and on the right fall outside the clip.
            const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
            p.drawPixmap(target, tile.image, QRectF(tile.image.rect()));
        }
        if (tile.item.as<SendDraft::Video>()) {
            // A 20-point symbol: it follows the text scale in the tile's fixed square.
            const double mark = KitIcons::boxFor(20 * ViewTheme::current().textScale());
            const QRectF markBox(box.center() - QPointF(mark / 2, mark / 2), QSizeF(mark, mark));
            // A soft shadow all round (no offset), so the mark reads on a white picture too.
            paintTextShadow(p, markBox, 2, QColor(0, 0, 0, 84), {},
                            [](QPainter& shade, const QRectF& area, const QColor& color) {
                                KitIcons::paint(shade, QStringLiteral("play.circle.fill"), area, color);
                            });
            KitIcons::paint(p, QStringLiteral("play.circle.fill"), markBox, Qt::white);
        }
        p.restore();
        // The same width selected or not: selection never moves anything. The line runs on
        // the square's edge, half of it outside (the strip's padding leaves room for it).
        p.setPen(QPen(tile.selected ? QColor(Qt::white) : QColor(Qt::transparent), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, radius, radius);
        // Drawn last, over picture and outline. It stands out by 5 of the 8 points between tiles,
        // so the next tile, painted later, does not cover it.
        if (m_hover == i) {
            const QRectF button = removeRect(i);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 178));
            p.drawEllipse(button);
            // A quarter off each side: a button of 18 leaves a cross of 9.
            const double inset = button.width() / 4;
            KitIcons::paint(p, QStringLiteral("xmark"), button.adjusted(inset, inset, -inset, -inset), Qt::white);
        }
    }
    const QRectF more = addMoreRect();
    // No margin is needed here: the one-pixel line is inset by half its width and stays inside the
    // square.
    if (dirty.intersects(more.toAlignedRect())) {
        p.setPen(QPen(QColor(255, 255, 255, 102), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(more.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        // A 20-point symbol at the text scale, in the tile's fixed frame.
        const double plus = KitIcons::boxFor(20 * ViewTheme::current().textScale());
        KitIcons::paint(p, QStringLiteral("plus"), QRectF(more.center() - QPointF(plus / 2, plus / 2), QSizeF(plus, plus)),
                        Qt::white, KitIcons::Weight::medium);
    }
}

} // namespace qelt
