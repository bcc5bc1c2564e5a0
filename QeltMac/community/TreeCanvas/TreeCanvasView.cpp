/*
 * Turns mouse, wheel, gesture and key input into pans and zooms of a driver, and paints the
 * display list that results. The driver's change callback runs the subclass's redraw() and then
 * asks for a repaint; its settle callback runs didSettle(). Painting reads only the display list
 * and the items on screen, with the leading backdrop layers kept as one picture between frames.
 * Taps, menus, keyboard focus and the accessible tree all name a card by its item index, which the
 * subclass supplies through cardIndex() and accessibleItems().
 */
#include "TreeCanvas/TreeCanvasView.h"

#include "TreeCanvas/TreeCanvasItems.h"
#include "ViewKit/KitAccessible.h"

#include <QtCore/QHash>
#include <QtCore/QLineF>
#include <QtGui/QGuiApplication>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QMenu>

#include <cmath>

namespace qelt {

namespace {

// The canvas as a grouping of its items on screen, each a card element that presses
// the item. Elements are kept per item while the item stays on screen.
class TreeCanvasAccessible final : public QAccessibleWidget {
public:
    explicit TreeCanvasAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
    ~TreeCanvasAccessible() override { dropAll(); }

    TreeCanvasView* canvas() const { return static_cast<TreeCanvasView*>(widget()); }

    int childCount() const override { return int(canvas()->accessibleItems().size()); }

    QAccessibleInterface* child(int i) const override
    {
        const std::vector<CanvasItemInfo> items = canvas()->accessibleItems();
        if (i < 0 || i >= int(items.size()))
            return nullptr;
        return element(items[size_t(i)]);
    }

    // Only looks among elements already made and never creates one, so a card not yet asked for
    // through child(), childAt() or focusChild() has no index here.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<CanvasItemInfo> items = canvas()->accessibleItems();
        for (int i = 0; i < int(items.size()); ++i) {
            const auto found = m_elements.constFind(items[size_t(i)].index);
            if (found != m_elements.constEnd() && QAccessible::accessibleInterface(*found) == child)
                return i;
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = canvas()->mapFromGlobal(QPoint(x, y));
        for (const CanvasItemInfo& item : canvas()->accessibleItems())
            if (item.viewRect.contains(local))
                return element(item);
        return nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const std::optional<int> focused = canvas()->focusedItem();
        if (!focused)
            return nullptr;
        for (const CanvasItemInfo& item : canvas()->accessibleItems())
            if (item.index == *focused)
                return element(item);
        return nullptr;
    }

    // Drops the elements of items no longer on screen.
    void prune()
    {
        // The shown indices are gathered once into a set, so each kept element costs one lookup
        // instead of a scan of the items.
        QSet<int> shown;
        for (const CanvasItemInfo& item : canvas()->accessibleItems())
            shown.insert(item.index);
        for (auto it = m_elements.begin(); it != m_elements.end();) {
            if (shown.contains(it.key())) {
                ++it;
                continue;
            }
            // Qt's accessibility cache owns the registered element, so it is deleted through its
            // id. Erasing only the hash entry would leave the element in that cache.
            QAccessible::deleteAccessibleInterface(*it);
            it = m_elements.erase(it);
        }
    }

private:
    QAccessibleInterface* element(const CanvasItemInfo& item) const
    {
        TreeCardElement* element = nullptr;
        const auto found = m_elements.constFind(item.index);
        if (found != m_elements.constEnd()) {
            element = static_cast<TreeCardElement*>(QAccessible::accessibleInterface(*found));
        } else {
            // The const_cast is needed because Qt's child queries are const while an element
            // stores its parent as a plain pointer.
            element = new TreeCardElement(canvas(), const_cast<TreeCanvasAccessible*>(this));
            m_elements.insert(item.index, QAccessible::registerAccessibleInterface(element));
        }
        // Label and rectangle are written again on every lookup, since a pan or zoom moves the
        // card while its element stays the same.
        element->item = item.index;
        element->label = item.label;
        element->rect_ = item.viewRect;
        QPointer<TreeCanvasView> view(canvas());
        const int index = item.index;
        // The press captures the index and a guarded pointer, not the item, so it still works
        // after the item list was rebuilt and does nothing once the canvas is gone.
        element->press = [view, index] {
            if (view)
                view->didTapCard(index);
        };
        return element;
    }

    void dropAll()
    {
        for (QAccessible::Id id : std::as_const(m_elements))
            QAccessible::deleteAccessibleInterface(id);
        m_elements.clear();
    }

    mutable QHash<int, QAccessible::Id> m_elements;
};

QAccessibleInterface* makeCanvasAccessible(QWidget* widget)
{
    return new TreeCanvasAccessible(widget);
}

} // namespace

TreeCanvasView::TreeCanvasView(double minZoom, double maxZoom, QWidget* parent, TreeZoomClock* clock)
    : QWidget(parent), m_driver(minZoom, maxZoom, clock)
{
    setAccessibleMaker("qelt::TreeCanvasView", makeCanvasAccessible);
    setFocusPolicy(Qt::StrongFocus);
    // Tracking delivers moves with no button held, which mouseMoveEvent needs to change the cursor
    // over cards.
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    QPointer<TreeCanvasView> self(this);
    m_driver.onChange = [self] {
        if (!self)
            return;
        self->redraw();
        self->update();
    };
    m_driver.onSettle = [self] {
        if (!self)
            return;
        self->didSettle();
        self->update();
    };
}

TreeCanvasView::~TreeCanvasView()
{
    // The subclass part is already destroyed here, so a callback fired from now on could no longer
    // reach its redraw() or didSettle().
    m_driver.onChange = nullptr;
    m_driver.onSettle = nullptr;
}

void TreeCanvasView::useCanvasAccessible(const char* className)
{
    setAccessibleMaker(className, makeCanvasAccessible);
}

// The window's own ratio is preferred; before a native window exists the primary screen stands in,
// and with no screen at all the answer is 2.
double TreeCanvasView::backingScale() const
{
    if (QWidget* top = window(); top && top->windowHandle())
        return top->windowHandle()->devicePixelRatio();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 2;
}

void TreeCanvasView::checkBackingScale()
{
    const double scale = backingScale();
    if (scale == m_lastBackingScale)
        return;
    // Zero means no scale was read yet. The first reading is only stored: the hook and the redraw
    // are for a change, such as a move from a screen at 1 to one at 2.
    const bool first = m_lastBackingScale == 0;
    m_lastBackingScale = scale;
    if (first)
        return;
    backingScaleDidChange();
    redraw();
    update();
}

void TreeCanvasView::itemsDidChange()
{
    // Focus is checked before the accessibility test below, so a card that left the screen loses
    // the keyboard focus even when no assistive technology runs.
    if (m_focusedItem) {
        bool still = false;
        for (const CanvasItemInfo& item : accessibleItems())
            still = still || item.index == *m_focusedItem;
        if (!still) {
            m_focusedItem.reset();
            Q_EMIT focusedItemChanged();
        }
    }
    if (!QAccessible::isActive())
        return;
    // Elements are pruned before the reorder event goes out, so a client that reads the children
    // in response finds no element of a vanished card.
    if (auto* element = dynamic_cast<TreeCanvasAccessible*>(QAccessible::queryAccessibleInterface(this)))
        element->prune();
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
}

namespace {

void drawLayer(QPainter& painter, const CanvasLayer& layer)
{
    if (layer.hidden || layer.opacity <= 0 || layer.isEmpty())
        return;
    // Opacity, pen and brush are set for each layer outright, so nothing carries over from the
    // layer before. Within a layer, paths lie under ellipses and ellipses under images.
    painter.setOpacity(layer.opacity);
    painter.setPen(layer.pen);
    painter.setBrush(layer.brush);
    for (const QPainterPath& path : layer.paths)
        painter.drawPath(path);
    for (const QRectF& ellipse : layer.ellipses)
        painter.drawEllipse(ellipse);
    for (const CanvasImageDraw& draw : layer.images) {
        if (draw.image.isNull())
            continue;
        if (draw.clip) {
            // The saved state confines the clip to this one image; without the restore, later
            // images and layers would be cut by it too.
            painter.save();
            painter.setClipPath(*draw.clip, Qt::IntersectClip);
            painter.drawImage(draw.target, draw.image);
            painter.restore();
        } else {
            painter.drawImage(draw.target, draw.image);
        }
    }
}

void beginFrame(QPainter& painter, const QRect& rect, const CanvasDisplayList& list)
{
    painter.setClipRect(rect);
    if (list.fill)
        painter.fillRect(rect, *list.fill);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !list.fastImages);
}

} // namespace

// The picture of the fill and the leading backdrop layers, or none when the frame must draw
// them itself: a fill that is not opaque, paths or clips in a backdrop, or a device that is not
// the view's pixels at a whole offset, where the copy would not match the drawing exactly.
const QImage* TreeCanvasView::backdrop(const QPainter& painter, size_t& layersDrawn)
{
    // Zero tells paintEvent to start at the first layer, which is right for each early return
    // below.
    layersDrawn = 0;
    if (!m_list.fill || m_list.fill->alpha() != 255)
        return nullptr;
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    const auto whole = [](double v) { return v == std::floor(v); };
    if (device.type() > QTransform::TxScale || scale <= 0 || device.m22() != scale || !whole(device.dx())
        || !whole(device.dy()))
        return nullptr;
    // A view 801 wide at scale 1.5 needs 1201.5 pixels, which no image can hold, so such a frame
    // is drawn directly.
    const QSizeF pixels = QSizeF(size()) * scale;
    if (pixels.isEmpty() || !whole(pixels.width()) || !whole(pixels.height()))
        return nullptr;
    // The key holds all that the picture depends on: fill, size, scale, smoothing and, per image,
    // opacity, content and target. Anything new that affects how a backdrop layer is drawn must
    // join it, or a stale picture stays on screen.
    BackdropKey key{m_list.fill->rgba(), size(), scale, m_list.fastImages, {}};
    size_t count = 0;
    for (; count < m_list.layers.size() && m_list.layers[count].backdrop; ++count) {
        const CanvasLayer& layer = m_list.layers[count];
        if (!layer.paths.empty() || !layer.ellipses.empty())
            return nullptr;
        // A layer that does not show adds nothing to the key but still counts as drawn; drawLayer
        // skips it in the same way.
        if (layer.hidden || layer.opacity <= 0)
            continue;
        for (const CanvasImageDraw& draw : layer.images) {
            if (draw.clip)
                return nullptr;
            // QImage's cacheKey changes when the image's pixels are altered, so new content is
            // noticed without comparing pixels.
            key.images.emplace_back(layer.opacity, draw.image.cacheKey(), draw.target);
        }
    }
    if (count == 0)
        return nullptr;
    if (m_backdrop.isNull() || !(key == m_backdropKey)) {
        m_backdrop = QImage(pixels.toSize(), QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter below works in view coordinates, and the same drawing
        // code serves the picture and the screen.
        m_backdrop.setDevicePixelRatio(scale);
        QPainter into(&m_backdrop);
        beginFrame(into, rect(), m_list);
        for (size_t i = 0; i < count; ++i)
            drawLayer(into, m_list.layers[i]);
        m_backdropKey = std::move(key);
    }
    layersDrawn = count;
    return &m_backdrop;
}

void TreeCanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    size_t first = 0;
    if (const QImage* picture = backdrop(painter, first)) {
        painter.setClipRect(rect());
        // Opaque: a plain copy of its pixels.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(0, 0), *picture);
        // Back to normal blending before the other layers: in source mode a translucent layer
        // would replace the backdrop instead of mixing with it.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The hints are set by hand because beginFrame would also fill the view and paint over the
        // picture just copied.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !m_list.fastImages);
    } else {
        beginFrame(painter, rect(), m_list);
    }
    // Starts after the layers the picture already holds, or at 0 when there is none.
    for (size_t i = first; i < m_list.layers.size(); ++i)
        drawLayer(painter, m_list.layers[i]);
    if (m_focusedItem && hasFocus()) {
        for (const CanvasItemInfo& item : accessibleItems()) {
            if (item.index != *m_focusedItem)
                continue;
            // The last layer may have left a lower opacity on the painter. The ring comes after
            // all layers so that no card covers it.
            painter.setOpacity(1);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2.5));
            painter.drawRoundedRect(item.viewRect.adjusted(-3, -3, 3, 3), 10, 10);
        }
    }
}

void TreeCanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The driver learns the new size first, so that viewportDidChange() and redraw() see the
    // current viewport.
    m_driver.setViewport(QSizeF(width(), height()));
    viewportDidChange();
    redraw();
    update();
}

void TreeCanvasView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The native window may not exist when the view is built, so the connection waits for a show;
    // the flag keeps later shows from connecting again.
    if (!m_screenWatched && window()->windowHandle()) {
        m_screenWatched = true;
        connect(window()->windowHandle(), &QWindow::screenChanged, this, [this] { checkBackingScale(); });
    }
    checkBackingScale();
}

void TreeCanvasView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The backdrop's picture is a view-sized image (megabytes on a dense screen): a hidden
    // canvas lets it go and draws it again when next shown.
    m_backdrop = QImage();
    m_backdropKey = {};
}

bool TreeCanvasView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        const QPointF point = gesture->position();
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is a relative step: 0.1 magnifies by 1.1. A step of -0.95 would
            // give 0.05 and is held at 0.2, so the factor stays positive.
            m_driver.magnify(std::max(0.2, 1 + gesture->value()), point);
        } else if (gesture->gestureType() == Qt::EndNativeGesture) {
            m_driver.scheduleSettle(TreeZoomDriver::gestureEndSettle);
        }
        event->accept();
        return true;
    }
    if (event->type() == QEvent::ScreenChangeInternal)
        checkBackingScale();
    return QWidget::event(event);
}

void TreeCanvasView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // A pixel delta or a scroll phase marks a touchpad-like device; a plain wheel has neither.
    // Wheel angles come in eighths of a degree, so 120 is one usual notch.
    const bool precise = !event->pixelDelta().isNull() || event->phase() != Qt::NoScrollPhase;
    const QPointF delta = precise && !event->pixelDelta().isNull() ? QPointF(event->pixelDelta())
                                                                   : QPointF(event->angleDelta()) / 120.0;
    const bool command = event->modifiers().testFlag(Qt::ControlModifier);
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const QPointF point = event->position();
    // A plain wheel zooms unless Shift is held, while a precise device pans unless Control is
    // held.
    if (command || (!precise && !shift)) {
        const double product = delta.y() * (precise ? 0.01 : 0.1);
        if (product == 0)
            return;
        // The exponential makes equal steps up and down cancel out. One notch gives exp(0.1),
        // about 1.105, and so do 10 pixels on a precise device with Control.
        m_driver.magnify(std::exp(product), point);
    } else {
        const double m = precise ? 1 : 10;
        QPointF step(delta.x() * m, delta.y() * m);
        // X11 does not turn Shift+wheel into a horizontal step as some systems do.
        if (!precise && shift && delta.x() == 0)
            step = QPointF(delta.y() * m, 0);
        m_driver.pan(step);
    }
    if (event->phase() == Qt::ScrollEnd)
        m_driver.scheduleSettle(TreeZoomDriver::gestureEndSettle);
}

void TreeCanvasView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // A press only records where it began; whether it was a tap, a drag or half of a double click
    // is decided by the moves and the release.
    m_clickCount = 1;
    m_mouseDownAt = event->position();
    m_lastDrag = event->position();
    m_dragging = false;
}

void TreeCanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends this event in place of the second press, after the first release has already tapped
    // the card. The count of 2 keeps the second release from tapping it again.
    m_clickCount = 2;
    m_mouseDownAt = event->position();
    m_lastDrag = event->position();
    m_dragging = false;
}

void TreeCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPointF point = event->position();
    if (!(event->buttons() & Qt::LeftButton)) {
        updateCursor(point);
        return;
    }
    if (!m_mouseDownAt)
        return;
    if (!m_dragging) {
        // The distance is measured from the press, so small jitter stays a click. Once the
        // threshold is passed, the first pan covers the whole way from the press point, as
        // m_lastDrag has not moved yet.
        if (QLineF(*m_mouseDownAt, point).length() <= dragThreshold)
            return;
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    m_driver.pan(point - m_lastDrag);
    m_lastDrag = point;
}

void TreeCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_mouseDownAt)
        return;
    const QPointF point = event->position();
    // A drag ends here without a tap, even when the button is released over a card.
    if (m_dragging) {
        m_dragging = false;
        m_driver.scheduleSettle(TreeZoomDriver::gestureEndSettle);
        m_mouseDownAt.reset();
        updateCursor(point);
        return;
    }
    // Cleared before the hooks run, so that whatever didTapCard() starts does not find a press
    // still open.
    m_mouseDownAt.reset();
    const std::optional<int> item = cardIndex(point);
    if (!item && m_clickCount == 2) {
        // The target is clamped first, so the animation is given a zoom within the driver's
        // limits, along with the content point under the cursor.
        const double target = m_driver.clampedZoom(m_driver.zoom() * doubleClickZoom);
        m_driver.animateZoom(target, m_driver.contentPoint(point), point);
    } else if (item && m_clickCount == 1) {
        didTapCard(*item);
    }
}

void TreeCanvasView::updateCursor(QPointF point)
{
    // During a drag the closed hand stays, and a window in the background leaves the cursor alone.
    if (m_dragging || !isActiveWindow())
        return;
    setCursor(cardIndex(point) ? Qt::PointingHandCursor : Qt::OpenHandCursor);
}

void TreeCanvasView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // A menu asked for by key has no useful mouse position, so it opens at the centre of the
    // focused card, or not at all without one.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (!m_focusedItem)
            return;
        for (const CanvasItemInfo& item : accessibleItems())
            if (item.index == *m_focusedItem)
                showMenu(item.index, mapToGlobal(item.viewRect.center().toPoint()));
        return;
    }
    if (const std::optional<int> item = cardIndex(event->pos()))
        showMenu(*item, event->globalPos());
}

void TreeCanvasView::showMenu(int item, QPoint globalPos)
{
    std::unique_ptr<QMenu> menu = menuForCard(item);
    if (!menu)
        return;
    menu->setToolTipsVisible(true);
    // exec() blocks until the menu closes and the unique_ptr deletes it afterwards, so the menu's
    // actions live through the choice.
    menu->exec(globalPos);
}

void TreeCanvasView::zoomIn()
{
    const QPointF centre(width() * 0.5, height() * 0.5);
    m_driver.animateZoom(m_driver.clampedZoom(m_driver.zoom() * 1.5), m_driver.contentPoint(centre), centre);
}

void TreeCanvasView::zoomOut()
{
    const QPointF centre(width() * 0.5, height() * 0.5);
    // Two thirds undoes zoomIn's 1.5: zoom 1 goes to 1.5 and back to 1, unless a limit cut one of
    // the steps.
    m_driver.animateZoom(m_driver.clampedZoom(m_driver.zoom() * 0.6666666666666666), m_driver.contentPoint(centre),
                         centre);
}

// Moves the keyboard focus one step through accessibleItems() in its order, and returns false at
// either end or with no items, which tells focusNextPrevChild to let the focus leave.
bool TreeCanvasView::moveFocus(bool next)
{
    const std::vector<CanvasItemInfo> items = accessibleItems();
    if (items.empty())
        return false;
    int at = -1;
    for (int i = 0; i < int(items.size()); ++i)
        if (m_focusedItem && items[size_t(i)].index == *m_focusedItem)
            at = i;
    int to;
    // With no focused card in the list, Tab enters at the first and Shift+Tab at the last. With
    // three items and the focus on the third, a step forward gives 3 and is refused.
    if (at < 0)
        to = next ? 0 : int(items.size()) - 1;
    else
        to = next ? at + 1 : at - 1;
    if (to < 0 || to >= int(items.size()))
        return false;
    const int index = items[size_t(to)].index;
    m_focusedItem = index;
    // The rectangle comes from the list read before the pan, so it must be used before anything
    // else moves the view.
    revealCard(items[size_t(to)].viewRect);
    Q_EMIT focusedItemChanged();
    update();
    if (QAccessible::isActive()) {
        if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(this)) {
            // The cards on screen may have changed with the pan: the card is found again.
            const std::vector<CanvasItemInfo> shown = accessibleItems();
            for (int i = 0; i < int(shown.size()); ++i) {
                if (shown[size_t(i)].index != index)
                    continue;
                if (QAccessibleInterface* child = element->child(i)) {
                    QAccessibleEvent focus(child, QAccessible::Focus);
                    QAccessible::updateAccessibility(&focus);
                }
                break;
            }
        }
    }
    return true;
}

void TreeCanvasView::revealCard(const QRectF& card)
{
    // The card the keys go to is brought whole into view, as a list scrolls to its row; a
    // card wider than the view shows from its start.
    constexpr double margin = 12;
    // For a view of 400, a card from 380 to 450 gives max(-62, -368) = -62 and ends at 388. One
    // from 100 to 600 gives max(-212, -88) = -88 and starts at 12, so its start is never pushed
    // out to show its end.
    const auto shift = [](double start, double end, double size) {
        if (end > size - margin)
            return std::max(size - margin - end, margin - start);
        if (start < margin)
            return margin - start;
        return 0.0;
    };
    const QPointF delta(shift(card.left(), card.right(), width()), shift(card.top(), card.bottom(), height()));
    if (!delta.isNull())
        m_driver.pan(delta);
}

bool TreeCanvasView::focusNextPrevChild(bool next)
{
    if (moveFocus(next))
        return true;
    // The focused card is forgotten when Tab leaves the canvas, so the next entry begins at an end
    // of the list again.
    if (m_focusedItem) {
        m_focusedItem.reset();
        Q_EMIT focusedItemChanged();
        update();
    }
    return QWidget::focusNextPrevChild(next);
}

void TreeCanvasView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The focus ring is painted only while the view has focus, so losing it needs a repaint. The
    // focused item itself is kept.
    update();
}

void TreeCanvasView::keyPressEvent(QKeyEvent* event)
{
    // Only Control, Alt and Meta are ruled out, so arrows that carry the keypad flag, as on macOS,
    // or Shift still pan.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_focusedItem) {
            didTapCard(*m_focusedItem);
            return;
        }
        break;
    case Qt::Key_F10:
        if (event->modifiers() == Qt::ShiftModifier && m_focusedItem) {
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
            contextMenuEvent(&menu);
            return;
        }
        break;
    case Qt::Key_Left:
        // The pan moves the content, not the view: Left shifts it to the right, which brings what
        // lies on the left into sight.
        if (plain) return m_driver.pan(QPointF(keyPanStep, 0));
        break;
    case Qt::Key_Right:
        if (plain) return m_driver.pan(QPointF(-keyPanStep, 0));
        break;
    case Qt::Key_Up:
        if (plain) return m_driver.pan(QPointF(0, keyPanStep));
        break;
    case Qt::Key_Down:
        if (plain) return m_driver.pan(QPointF(0, -keyPanStep));
        break;
    case Qt::Key_PageUp:
        if (plain) return m_driver.pan(QPointF(0, height()));
        break;
    case Qt::Key_PageDown:
        if (plain) return m_driver.pan(QPointF(0, -height()));
        break;
    default: break;
    }
    // Keys not used above go to QWidget, which ignores most of them, so they can reach the parent
    // widget.
    QWidget::keyPressEvent(event);
}

} // namespace qelt
