#include "FeedParts/PaintedColumn.h"

#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace qelt {

namespace {

// A long list's range grows by a row with each live item while its handle stays on the same
// pixels: the bar is drawn again only when what it shows moves.
class SteadyScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if ((change == SliderRangeChange || change == SliderStepsChange) && m_drawn && *m_drawn == looks())
            return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override
    {
        m_drawn = looks();
        QScrollBar::paintEvent(event);
    }

private:
    struct Looks {
        QRect handle;
        bool atStart = false, atEnd = false;
        QStyle::State state;
        friend bool operator==(const Looks&, const Looks&) = default;
    };
    Looks looks() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                option.sliderValue == option.minimum, option.sliderValue == option.maximum, option.state};
    }
    std::optional<Looks> m_drawn;
};

} // namespace

PaintedColumn::PaintedColumn(Metrics metrics, QWidget* parent) : QAbstractScrollArea(parent), m_metrics(metrics)
{
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
}

double PaintedColumn::columnWidth() const
{
    const double full = viewport()->width();
    const double inner = std::max(0.0, full - 2 * m_metrics.padX);
    return m_metrics.maxWidth > 0 ? std::min(inner, m_metrics.maxWidth) : inner;
}

double PaintedColumn::columnX() const
{
    return std::floor((viewport()->width() - columnWidth()) / 2);
}

QRectF PaintedColumn::itemRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return QRectF(columnX(), m_tops[index] - verticalScrollBar()->value(), columnWidth(), m_heights[index]);
}

int PaintedColumn::itemAt(QPoint point, QPointF* local) const
{
    const double y = point.y() + verticalScrollBar()->value();
    auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    if (it == m_tops.begin())
        return -1;
    const int index = int(it - m_tops.begin()) - 1;
    if (y > m_tops[index] + m_heights[index] || point.x() < columnX() || point.x() > columnX() + columnWidth())
        return -1;
    if (local)
        *local = QPointF(point.x() - columnX(), y - m_tops[index]);
    return index;
}

std::pair<int, int> PaintedColumn::visibleRange() const
{
    const double top = verticalScrollBar()->value(), bottom = top + viewport()->height();
    auto first = std::upper_bound(m_tops.begin(), m_tops.end(), top);
    int from = std::max(0, int(first - m_tops.begin()) - 1);
    int to = from;
    while (to < count() && m_tops[to] < bottom)
        ++to;
    return {from, to - 1};
}

void PaintedColumn::scrollToItem(int index, Anchor anchor)
{
    if (index < 0 || index >= count())
        return;
    const double h = viewport()->height();
    double value = m_tops[index];
    if (anchor == Anchor::center)
        value = m_tops[index] + m_heights[index] / 2 - h / 2;
    else if (anchor == Anchor::bottom)
        value = m_tops[index] + m_heights[index] + m_metrics.padBottom - h;
    verticalScrollBar()->setValue(int(std::lround(value)));
}

void PaintedColumn::ensureItemVisible(int index, double margin)
{
    if (index < 0 || index >= count())
        return;
    const double shown = verticalScrollBar()->value(), height = viewport()->height();
    const double top = m_tops[index] - margin, bottom = m_tops[index] + m_heights[index] + margin;
    if (top < shown)
        verticalScrollBar()->setValue(int(std::floor(top)));
    else if (bottom > shown + height)
        verticalScrollBar()->setValue(int(std::ceil(std::min(top, bottom - height))));
}

void PaintedColumn::relayout()
{
    const int n = itemCount();
    const double width = columnWidth();
    m_tops.assign(n, 0);
    m_heights.assign(n, 0);
    double y = m_metrics.padTop;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            y += m_metrics.spacing;
        m_tops[i] = y;
        m_heights[i] = itemHeight(i, width);
        y += m_heights[i];
    }
    m_contentHeight = y + m_metrics.padBottom;
    m_laidWidth = width;
    updateScrollBar();
    viewport()->update();
    tellShown();
}

void PaintedColumn::itemsInserted(int index, int count)
{
    const double width = columnWidth();
    if (width != m_laidWidth || index < 0 || index > int(m_heights.size())
        || int(m_heights.size()) + count != itemCount()) {
        relayout();
        return;
    }
    m_heights.insert(m_heights.begin() + index, std::size_t(count), 0.0);
    m_tops.insert(m_tops.begin() + index, std::size_t(count), 0.0);
    for (int i = index; i < index + count; ++i)
        m_heights[std::size_t(i)] = itemHeight(i, width);
    restack(index);
}

void PaintedColumn::itemsRemoved(int index, int count)
{
    if (columnWidth() != m_laidWidth || index < 0 || index + count > int(m_heights.size())
        || int(m_heights.size()) - count != itemCount()) {
        relayout();
        return;
    }
    m_heights.erase(m_heights.begin() + index, m_heights.begin() + index + count);
    m_tops.erase(m_tops.begin() + index, m_tops.begin() + index + count);
    restack(index);
}

void PaintedColumn::itemChanged(int index)
{
    const double width = columnWidth();
    if (width != m_laidWidth || index < 0 || index >= int(m_heights.size()) || int(m_heights.size()) != itemCount()) {
        relayout();
        return;
    }
    const double before = m_heights[std::size_t(index)];
    m_heights[std::size_t(index)] = itemHeight(index, width);
    if (m_heights[std::size_t(index)] == before) {
        updateFrom(m_tops[std::size_t(index)], m_tops[std::size_t(index)] + before);
        return;
    }
    restack(index);
}

void PaintedColumn::updateFrom(double top, double bottom)
{
    const double shown = verticalScrollBar()->value();
    const int from = std::max(0, int(std::floor(top - shown)));
    const int to = int(std::min<double>(viewport()->height(), std::ceil(bottom - shown)));
    if (to > from)
        viewport()->update(QRect(0, from, viewport()->width(), to - from));
}

void PaintedColumn::restack(int index)
{
    const int n = int(m_heights.size());
    double y = index == 0 ? m_metrics.padTop : m_tops[std::size_t(index - 1)] + m_heights[std::size_t(index - 1)];
    for (int i = index; i < n; ++i) {
        if (i > 0)
            y += m_metrics.spacing;
        m_tops[std::size_t(i)] = y;
        y += m_heights[std::size_t(i)];
    }
    m_contentHeight = (n == 0 ? m_metrics.padTop : y) + m_metrics.padBottom;
    updateScrollBar();
    // The items above stay where they were: a live item below the view draws nothing.
    const double unchanged = index == 0 ? 0 : m_tops[std::size_t(index - 1)] + m_heights[std::size_t(index - 1)];
    updateFrom(unchanged, std::numeric_limits<double>::max());
    tellShown();
}

void PaintedColumn::updateScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - viewport()->height()));
}

void PaintedColumn::tellShown()
{
    if (count() == 0)
        return;
    const auto [first, last] = visibleRange();
    if (last >= first)
        shown(first, last);
}

void PaintedColumn::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dirty = event->rect();
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last && i < count(); ++i) {
        const QRectF rect = itemRect(i);
        if (rect.intersects(dirty))
            paintItem(painter, i, rect);
    }
}

void PaintedColumn::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (columnWidth() != m_laidWidth)
        relayout();
    else {
        updateScrollBar();
        tellShown();
    }
}

void PaintedColumn::scrollContentsBy(int, int)
{
    viewport()->update();
    tellShown();
}

} // namespace qelt
