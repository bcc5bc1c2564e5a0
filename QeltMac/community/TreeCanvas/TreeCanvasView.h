#pragma once
// The base of both tree canvases: one widget that replays a retained display list, which
// its subclass fills in redraw() from the driver's zoom and offset, and that turns
// the wheel, a pinch, drags and clicks into panning, zooming, item clicks and menus. The
// keyboard reaches it too: Tab walks the items in reading order, Enter opens one, the Menu
// key (or Shift+F10) shows its menu, the arrows and Page Up/Down pan. Its items reach
// assistive technology as card elements under one grouping.

#include "TreeCanvas/TreeZoomDriver.h"

#include <QtGui/QBrush>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include <QtWidgets/QMenu>

namespace qelt {

struct CanvasImageDraw {
    QImage image;
    QRectF target;
    // Clips the image at draw time (a compact card's rounded inner picture); none: no clip.
    std::optional<QPainterPath> clip;
};

// One layer of the picture: its paths drawn one by one (a combined path strokes many times
// slower), then its ellipses and its images, all with one pen and brush.
struct CanvasLayer {
    bool hidden = false;
    // Images fixed to the view (a background): drawn once with the fill into a picture of the
    // view that each frame copies until they, the fill or the view change. Leading layers only.
    bool backdrop = false;
    double opacity = 1;
    QPen pen = Qt::NoPen;
    QBrush brush = Qt::NoBrush;
    std::vector<QPainterPath> paths;
    std::vector<QRectF> ellipses;
    std::vector<CanvasImageDraw> images;

    bool isEmpty() const { return paths.empty() && ellipses.empty() && images.empty(); }
    void clear()
    {
        paths.clear();
        ellipses.clear();
        images.clear();
    }
};

struct CanvasDisplayList {
    // The widget's fill under every layer; none: transparent.
    std::optional<QColor> fill;
    std::vector<CanvasLayer> layers;
    // Nearest filtering of images while the canvas moves; smooth once it settles.
    bool fastImages = false;
};

// What the keyboard and assistive technology know of one item on screen.
struct CanvasItemInfo {
    int index = 0;
    QString label;
    QRectF viewRect;
};

class TreeCanvasView : public QWidget {
    Q_OBJECT
public:
    static constexpr double dragThreshold = 3;
    static constexpr double keyPanStep = 40;
    static constexpr double doubleClickZoom = 1.6;

    TreeCanvasView(double minZoom, double maxZoom, QWidget* parent = nullptr, TreeZoomClock* clock = nullptr);
    ~TreeCanvasView() override;

    TreeZoomDriver& driver() { return m_driver; }
    const TreeZoomDriver& driver() const { return m_driver; }
    CanvasDisplayList& displayList() { return m_list; }
    const CanvasDisplayList& displayList() const { return m_list; }
    // Whether the fixed backdrop's picture is held (only while shown).
    bool holdsBackdrop() const { return !m_backdrop.isNull(); }

    // The window's device pixel ratio; without a window that of the primary screen; else 2.
    double backingScale() const;

    // Hooks, in the order the base calls them.
    virtual void redraw() {}
    virtual void didSettle() {}
    virtual void viewportDidChange() {}
    virtual std::optional<int> cardIndex(QPointF) const { return std::nullopt; }
    virtual void didTapCard(int) {}
    virtual std::unique_ptr<QMenu> menuForCard(int) { return nullptr; }
    virtual std::optional<QRectF> contentBounds() const { return std::nullopt; }
    virtual void backingScaleDidChange() {}

    void zoomIn();
    void zoomOut();

    // The items on screen in reading order, for Tab and assistive technology.
    virtual std::vector<CanvasItemInfo> accessibleItems() const { return {}; }
    // The item the keyboard is on, if it is still on screen.
    std::optional<int> focusedItem() const { return m_focusedItem; }
    // Tells assistive technology that the items changed (after a settle or a new tree).
    void itemsDidChange();
    // Runs the backing-scale hooks when the scale differs from the last one seen.
    void checkBackingScale();
    // A subclass with a meta-object of its own shows as the canvas element too.
    static void useCanvasAccessible(const char* className);

Q_SIGNALS:
    void focusedItemChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateCursor(QPointF point);
    void showMenu(int item, QPoint globalPos);
    bool moveFocus(bool next);
    void revealCard(const QRectF& card);
    const QImage* backdrop(const QPainter& painter, size_t& layersDrawn);

    // What the picture of the backdrop was drawn from: equal, it is drawn again as it is.
    struct BackdropKey {
        QRgb fill = 0;
        QSize size;
        double scale = 0;
        bool fastImages = false;
        std::vector<std::tuple<double, qint64, QRectF>> images;
        friend bool operator==(const BackdropKey&, const BackdropKey&) = default;
    };

    TreeZoomDriver m_driver;
    CanvasDisplayList m_list;
    QImage m_backdrop;
    BackdropKey m_backdropKey;
    std::optional<QPointF> m_mouseDownAt;
    QPointF m_lastDrag;
    bool m_dragging = false;
    int m_clickCount = 1;
    std::optional<int> m_focusedItem;
    double m_lastBackingScale = 0;
    bool m_screenWatched = false;
};

} // namespace qelt
