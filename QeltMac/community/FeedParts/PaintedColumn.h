#pragma once
// A vertical list painted in one scroll area: items of cached heights stacked with a
// spacing in a column of at most a width, centred, and painted only where they show.
// Subclasses say how many items there are, lay each out at a width and paint it.

#include <QtWidgets/QAbstractScrollArea>

#include <optional>
#include <vector>

namespace qelt {

class PaintedColumn : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Metrics {
        double maxWidth = 0; // 0: the full width
        double padX = 0, padTop = 0, padBottom = 0, spacing = 0;
    };
    explicit PaintedColumn(Metrics metrics, QWidget* parent = nullptr);

    // The column's x, width and each item's top, as laid out now.
    double columnX() const;
    double columnWidth() const;
    int count() const { return int(m_tops.size()); }
    QRectF itemRect(int index) const;
    // The item under a viewport point, or -1; `local` gets the point in the item.
    int itemAt(QPoint viewportPoint, QPointF* local = nullptr) const;
    std::pair<int, int> visibleRange() const;
    enum class Anchor { top, center, bottom };
    void scrollToItem(int index, Anchor anchor);
    // Scrolls the least that shows the whole item (its top when it is taller than the view).
    void ensureItemVisible(int index, double margin);
    // Lays every item out again at the current width (heights may change).
    void relayout();
    // Items added at `index`, taken from it, or one changed there: only those are laid out
    // again; the others keep their heights and move.
    void itemsInserted(int index, int count);
    void itemsRemoved(int index, int count);
    void itemChanged(int index);

protected:
    virtual int itemCount() const = 0;
    // The item's height at a width; subclasses cache what they lay out.
    virtual double itemHeight(int index, double width) = 0;
    virtual void paintItem(QPainter& painter, int index, const QRectF& rect) = 0;
    // After a layout or a scroll: the range now on screen.
    virtual void shown(int first, int last) { Q_UNUSED(first); Q_UNUSED(last); }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBar();
    void tellShown();
    // The tops from `index` on and the content's height, then the bar and the paint.
    void restack(int index);
    // Repaints what of the content between two heights shows.
    void updateFrom(double top, double bottom);

    Metrics m_metrics;
    std::vector<double> m_tops;
    std::vector<double> m_heights;
    double m_contentHeight = 0;
    double m_laidWidth = -1;
};

} // namespace qelt
