/*
 * Shows a scrolled column of cards that are painted, not widgets; a model supplies their keys,
 * layouts and drawing. place() turns the model into a list of cards with their tops in content
 * coordinates, and painting, hit tests, the Tab walk and the accessible elements all read that
 * list. After a change in the model reload() has to run, because positions in the list serve as
 * model indexes. Hover, press and focus are kept as card key and zone id, so they outlast a new
 * placing. A click, a key or a screen reader's press ends in zoneActivated.
 */
#include "SectionKit/CardColumnView.h"

#include "SectionKit/CardColumnAccessible.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

#include <algorithm>

namespace qelt {

// The first zone with the id wins. The pointer lives only as long as this layout's zones stay
// unchanged.
const CardZone* CardLayout::zone(const QString& id) const
{
    for (const CardZone& z : zones)
        if (z.id == id)
            return &z;
    return nullptr;
}

CardColumnView::CardColumnView(double maxWidth, QWidget* parent) : QAbstractScrollArea(parent), m_maxWidth(maxWidth)
{
    setAccessibleMaker("qelt::CardColumnView", &makeCardColumnAccessible);
    setObjectName(QStringLiteral("cardColumn"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and hovering would not show.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
}

// The cache goes first, because keys and revisions of another model may coincide with the old
// ones. The cards point into that cache, so reload() has to follow at once. The bare pointer is
// read at every paint and must stay valid while it is set; null empties the column.
void CardColumnView::setModel(const CardColumnModel* model)
{
    m_model = model;
    m_cache.clear();
    reload();
}

void CardColumnView::setPadding(int side, int top, int bottom)
{
    m_side = side;
    m_top = top;
    m_bottom = bottom;
    reload();
}

// In this mode the widget grows to the height of its cards and leaves the scrolling to whatever
// holds it.
void CardColumnView::setFitsContent(bool fits)
{
    m_fits = fits;
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    reload();
}

int CardColumnView::availableWidth() const
{
    // The scroll bar's room is kept whether it shows or not, so its coming and going lays
    // nothing out again.
    if (m_fits)
        return viewport()->width();
    return std::max(0, width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width());
}

// The padding is taken inside the maximum: with 800 available, a maximum of 640 and a side of 16
// the cards are 608 wide; with 485 available they are 453.
int CardColumnView::cardWidth() const
{
    const int outer = std::min(availableWidth(), int(m_maxWidth));
    return std::max(0, outer - 2 * m_side);
}

int CardColumnView::cardLeft() const
{
    if (m_leading)
        return m_side;
    const int outer = std::min(availableWidth(), int(m_maxWidth));
    // Centres the column with its padding: (800 - 640) / 2 + 16 puts the cards at 96, where a
    // leading column starts at 16.
    return (availableWidth() - outer) / 2 + m_side;
}

void CardColumnView::setLeading(bool leading)
{
    if (m_leading == leading)
        return;
    m_leading = leading;
    reload();
}

void CardColumnView::reload()
{
    place();
    viewport()->update();
}

// Rebuilds the list of cards, asking the model for a layout only when the card's width or revision
// differs from the cached one. With a top of 10, a spacing of 8 and heights of 50 and 30, the tops
// are 10 and 68, and a bottom of 12 makes the content 110 high. Keys should be unique: equal ones
// share one cached layout, and lookups by key find the first.
void CardColumnView::place()
{
    m_cards.clear();
    const int width = cardWidth();
    int y = m_top;
    QSet<QString> seen;
    const int count = m_model ? m_model->count() : 0;
    m_cards.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString key = m_model->key(i);
        const quint64 revision = m_model->revision(i);
        Cached& cached = m_cache[key];
        if (cached.width != width || cached.revision != revision) {
            cached.layout = m_model->layout(i, width);
            cached.width = width;
            cached.revision = revision;
            ++m_layoutsMade;
        }
        seen.insert(key);
        if (i > 0)
            y += m_spacing;
        m_cards.push_back({key, y, &cached.layout});
        y += cached.layout.height;
    }
    // QHash keeps its values' addresses only while nothing is inserted: the placing above
    // is done, so the pointers hold until the next place().
    for (auto it = m_cache.begin(); it != m_cache.end();)
        it = seen.contains(it.key()) ? std::next(it) : m_cache.erase(it);
    // Each key placed above is still in the cache, so the lookup inserts nothing and cannot move
    // the values again.
    for (Placed& card : m_cards)
        card.layout = &m_cache[card.key].layout;
    // Without cards the padding does not count either, and the column is 0 high.
    m_contentHeight = count ? y + m_bottom : 0;
    if (m_fits) {
        setMinimumHeight(m_contentHeight);
        setMaximumHeight(std::max(m_contentHeight, 1));
        updateGeometry();
    }
    verticalScrollBar()->setPageStep(viewport()->height());
    // Content of 900 in a viewport of 400 scrolls from 0 to 500; content that fits gives an empty
    // range.
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    // A hover, press or focus whose card or zone has gone is dropped. A press dropped this way
    // makes the later release do nothing.
    const auto stillThere = [this](const std::optional<Hit>& hit) {
        if (!hit)
            return false;
        const int index = indexOf(hit->first);
        return index >= 0 && m_cards[size_t(index)].layout->zone(hit->second);
    };
    if (!stillThere(m_hover))
        m_hover.reset();
    if (!stillThere(m_press))
        m_press.reset();
    if (!stillThere(m_focus))
        m_focus.reset();
}

QSize CardColumnView::sizeHint() const { return QSize(int(m_maxWidth), m_fits ? m_contentHeight : 400); }

int CardColumnView::indexOf(const QString& key) const
{
    for (size_t i = 0; i < m_cards.size(); ++i)
        if (m_cards[i].key == key)
            return int(i);
    return -1;
}

// In viewport coordinates: a card at 68 in a column scrolled by 50 sits at 18. It may lie outside
// the visible part; an unknown key gives a null rectangle.
QRect CardColumnView::cardRect(const QString& key) const
{
    const int index = indexOf(key);
    if (index < 0)
        return {};
    const Placed& card = m_cards[size_t(index)];
    return QRect(cardLeft(), card.top - verticalScrollBar()->value(), cardWidth(), card.layout->height);
}

// The layout belongs to the cache, and the pointer must not be kept past the next place() or
// setModel().
const CardLayout* CardColumnView::cardLayout(const QString& key) const
{
    const int index = indexOf(key);
    return index < 0 ? nullptr : m_cards[size_t(index)].layout;
}

QString CardColumnView::cardKey(int index) const
{
    return index >= 0 && index < int(m_cards.size()) ? m_cards[size_t(index)].key : QString();
}

QString CardColumnView::cardSummary(const QString& key) const
{
    const int index = indexOf(key);
    return index < 0 || !m_model ? QString() : m_model->summary(index);
}

// The way in for screen readers. It applies the same limits as a click, so a missing, disabled or
// text zone gives false and no signal.
bool CardColumnView::activateZone(const QString& key, const QString& zoneId)
{
    const CardLayout* layout = cardLayout(key);
    const CardZone* zone = layout ? layout->zone(zoneId) : nullptr;
    if (!zone || !zone->enabled || zone->kind == CardZone::Kind::text)
        return false;
    Q_EMIT zoneActivated(key, zoneId);
    return true;
}

QRect CardColumnView::zoneRect(const QString& key, const QString& zoneId) const
{
    const int index = indexOf(key);
    if (index < 0)
        return {};
    const CardZone* zone = m_cards[size_t(index)].layout->zone(zoneId);
    // Zone rectangles are stored relative to their card's corner, so a layout need not be made
    // again when its card moves.
    return zone ? zone->rect.translated(cardRect(key).topLeft()) : QRect();
}

std::optional<QString> CardColumnView::cardAt(const QPoint& pos) const
{
    const int y = pos.y() + verticalScrollBar()->value();
    // The tops ascend, so the card sought is the last one starting at or above y. With cards at 10
    // and 68 and heights of 50 and 30, y = 64 finds the first card, which ends at 60, so the point
    // is in the gap and there is no hit.
    const auto it = std::upper_bound(m_cards.begin(), m_cards.end(), y,
                                     [](int value, const Placed& card) { return value < card.top; });
    if (it == m_cards.begin())
        return std::nullopt;
    const Placed& card = *std::prev(it);
    if (y >= card.top + card.layout->height || pos.x() < cardLeft() || pos.x() >= cardLeft() + cardWidth())
        return std::nullopt;
    return card.key;
}

// Hover and tooltips also ask for disabled zones, presses only for enabled ones. The first match
// in layout order wins where zones overlap.
std::optional<CardColumnView::Hit> CardColumnView::hitAt(const QPoint& pos, bool enabledOnly) const
{
    const std::optional<QString> key = cardAt(pos);
    if (!key)
        return std::nullopt;
    const QRect card = cardRect(*key);
    const QPoint inCard = pos - card.topLeft();
    const Placed& placed = m_cards[size_t(indexOf(*key))];
    for (const CardZone& zone : placed.layout->zones)
        if (zone.kind != CardZone::Kind::text && zone.rect.contains(inCard) && (!enabledOnly || zone.enabled))
            return Hit{*key, zone.id};
    return std::nullopt;
}

CardPaintState CardColumnView::stateFor(const QString& key) const
{
    CardPaintState state;
    if (m_hover && m_hover->first == key)
        state.hovered = m_hover->second;
    if (m_press && m_press->first == key)
        state.pressed = m_press->second;
    // m_focus is kept while the column lacks the keys, so hasFocus() decides whether it shows.
    if (m_focus && m_focus->first == key && hasFocus())
        state.focused = m_focus->second;
    return state;
}

void CardColumnView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_model)
        return;
    const QRect exposed = event->rect();
    const int offset = verticalScrollBar()->value();
    const int top = exposed.top() + offset;
    // Starts at the last card beginning at or above the exposed top, since that one may reach into
    // the area, and skips those before it.
    auto it = std::upper_bound(m_cards.begin(), m_cards.end(), top,
                               [](int value, const Placed& card) { return value < card.top; });
    if (it != m_cards.begin())
        it = std::prev(it);
    const int left = cardLeft(), width = cardWidth();
    // QRect::bottom() is the last row inside, hence the + 1: for rows 0 to 99 a card at 99 is
    // painted and one at 100 ends the loop.
    for (; it != m_cards.end() && it->top - offset < exposed.bottom() + 1; ++it) {
        const QRect card(left, it->top - offset, width, it->layout->height);
        if (!card.intersects(exposed))
            continue;
        const int index = int(it - m_cards.begin());
        // The model may change pen, brush or clip while it paints; restoring keeps that from the
        // focus ring and the next card.
        painter.save();
        m_model->paint(index, painter, card, *it->layout, stateFor(it->key));
        painter.restore();
        if (m_focus && m_focus->first == it->key && hasFocus())
            if (const CardZone* zone = it->layout->zone(m_focus->second)) {
                painter.save();
                QPen pen(ViewTheme::current().colors().primary, 2);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                // Drawn after the card so that it lies on top, one pixel outside the zone.
                painter.drawRoundedRect(QRectF(zone->rect.translated(card.topLeft())).adjusted(-1, -1, 1, 1), 8, 8);
                painter.restore();
            }
    }
}

void CardColumnView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A change of height alone keeps the cached layouts and only sets the scroll range anew, as
    // the card width stays the same.
    place();
}

// Cards are painted at the scroll bar's current value, so the deltas are not needed and the whole
// viewport is repainted.
void CardColumnView::scrollContentsBy(int, int) { viewport()->update(); }

void CardColumnView::updateZone(const std::optional<Hit>& hit)
{
    if (!hit)
        return;
    const QRect rect = zoneRect(hit->first, hit->second);
    // The margin covers the focus ring, whose 2 pixel pen runs one pixel outside the zone.
    viewport()->update(rect.adjusted(-3, -3, 3, 3));
}

void CardColumnView::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<Hit> hit = hitAt(event->position().toPoint(), false);
    if (hit != m_hover) {
        // Both zones are repainted, the old one to lose the highlight and the new one to gain it.
        updateZone(m_hover);
        m_hover = hit;
        updateZone(m_hover);
        viewport()->setCursor(hit && m_cards[size_t(indexOf(hit->first))].layout->zone(hit->second)->enabled
                                  ? Qt::PointingHandCursor
                                  : Qt::ArrowCursor);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void CardColumnView::leaveEvent(QEvent* event)
{
    updateZone(m_hover);
    m_hover.reset();
    QAbstractScrollArea::leaveEvent(event);
}

void CardColumnView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    m_press = hitAt(event->position().toPoint(), true);
    updateZone(m_press);
}

void CardColumnView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    // The press is copied and cleared before the signal, so a receiver that reloads the column
    // finds no press left and the arguments stay valid.
    const std::optional<Hit> pressed = m_press;
    m_press.reset();
    updateZone(pressed);
    // Only a release over the zone that was pressed counts; dragging off it first cancels the
    // click.
    if (pressed && hitAt(event->position().toPoint(), true) == pressed)
        Q_EMIT zoneActivated(pressed->first, pressed->second);
}

void CardColumnView::contextMenuEvent(QContextMenuEvent* event)
{
    std::optional<QString> key;
    QPoint global = event->globalPos();
    // From the keyboard the menu opens below the focused zone, and without one nothing is asked
    // for. With the mouse any point of a card will do, not only its zones.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (m_focus) {
            key = m_focus->first;
            global = viewport()->mapToGlobal(zoneRect(m_focus->first, m_focus->second).bottomLeft());
        }
    } else {
        key = cardAt(viewport()->mapFromGlobal(event->globalPos()));
    }
    if (key)
        Q_EMIT contextMenuRequested(*key, global);
}

std::vector<CardColumnView::Hit> CardColumnView::focusOrder() const
{
    std::vector<Hit> order;
    for (const Placed& card : m_cards)
        for (const CardZone& zone : card.layout->zones)
            if (zone.enabled && zone.kind != CardZone::Kind::text)
                order.push_back({card.key, zone.id});
    return order;
}

bool CardColumnView::moveFocus(bool next)
{
    const std::vector<Hit> order = focusOrder();
    if (order.empty())
        return false;
    // No match means there is no focus yet, or its zone has since been disabled; the walk then
    // begins at the first zone, or going backwards at the last.
    auto at = m_focus ? std::find(order.begin(), order.end(), *m_focus) : order.end();
    std::optional<Hit> target;
    if (at == order.end())
        target = next ? order.front() : order.back();
    else if (next && std::next(at) != order.end())
        target = *std::next(at);
    else if (!next && at != order.begin())
        target = *std::prev(at);
    // At either end there is no target, and false lets focusNextPrevChild() pass the focus on.
    if (!target)
        return false;
    updateZone(m_focus);
    m_focus = target;
    // Scrolling comes before the repaint and the announcement, so that both see the zone where it
    // ends up; the announcement also needs m_focus already set.
    ensureVisible(*target);
    updateZone(m_focus);
    tellCardColumnFocus(this);
    return true;
}

// Scrolls just far enough plus one spacing: a zone ending at 430 in a viewport of 400, with a
// spacing of 8, moves the bar by 38. The bar itself keeps the value in range.
void CardColumnView::ensureVisible(const Hit& hit)
{
    const QRect rect = zoneRect(hit.first, hit.second);
    QScrollBar* bar = verticalScrollBar();
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top() - m_spacing);
    else if (rect.bottom() > viewport()->height())
        bar->setValue(bar->value() + rect.bottom() - viewport()->height() + m_spacing);
}

bool CardColumnView::focusNextPrevChild(bool next)
{
    // Tab walks the zones first; past the last one focus leaves the column.
    if (hasFocus() && moveFocus(next))
        return true;
    // Forgotten on leaving, so the next walk starts afresh from the end it enters by.
    m_focus.reset();
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void CardColumnView::focusOutEvent(QFocusEvent* event)
{
    // m_focus stays set: the repaint only removes the ring, and it returns with the keys.
    updateZone(m_focus);
    QAbstractScrollArea::focusOutEvent(event);
}

void CardColumnView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_focus && event->modifiers() == Qt::NoModifier) {
            Q_EMIT zoneActivated(m_focus->first, m_focus->second);
            return;
        }
        break;
    case Qt::Key_Menu:
        if (m_focus) {
            Q_EMIT contextMenuRequested(m_focus->first,
                                        viewport()->mapToGlobal(zoneRect(m_focus->first, m_focus->second).bottomLeft()));
            return;
        }
        break;
    case Qt::Key_F10:
        if (m_focus && event->modifiers() == Qt::ShiftModifier) {
            Q_EMIT contextMenuRequested(m_focus->first,
                                        viewport()->mapToGlobal(zoneRect(m_focus->first, m_focus->second).bottomLeft()));
            return;
        }
        break;
    default:
        break;
    }
    // Keys not used above, and those pressed without a focused zone, go on to the scroll area,
    // which scrolls by the arrow and page keys.
    QAbstractScrollArea::keyPressEvent(event);
}

bool CardColumnView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Disabled zones are included, so their tooltips show too.
        if (const std::optional<Hit> hit = hitAt(help->pos(), false)) {
            const CardZone* zone = m_cards[size_t(indexOf(hit->first))].layout->zone(hit->second);
            if (zone && !zone->tooltip.isEmpty()) {
                QToolTip::showText(help->globalPos(), plainToolTip(zone->tooltip), viewport());
                return true;
            }
        }
        // Over a place without a tooltip the one still showing is taken down.
        QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace qelt
