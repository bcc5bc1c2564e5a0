/*
 * Places two child widgets by hand, without a QLayout. `heightForWidth` and `arrange` both decide
 * through `fitsRow`, so the height promised to a parent layout belongs to the arrangement made at
 * that width. A resize and a child's layout request both end in `arrange`.
 */
#include "CallViews/StatusWithStrip.h"

#include <QtCore/QEvent>

#include <algorithm>

namespace qelt {

namespace {

QSize hintOf(const QWidget* widget)
{
    // A hidden child takes no room, and an invalid hint (-1, -1) is raised to zero so that it
    // can't shrink the sums.
    return widget->isHidden() ? QSize(0, 0) : widget->sizeHint().expandedTo(QSize(0, 0));
}

// The height the status takes at a width: wrapped text grows when narrowed.
int heightAt(const QWidget* widget, int width)
{
    if (widget->isHidden())
        return 0;
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

} // namespace

StatusWithStrip::StatusWithStrip(QWidget* status, QWidget* strip, QWidget* parent)
    : QWidget(parent), m_status(status), m_strip(strip)
{
    m_status->setParent(this);
    m_strip->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool StatusWithStrip::fitsRow(int width) const
{
    // The gap counts even beside a hidden child: hints of 100 and 40 need 144, and 104 with the
    // strip hidden.
    return hintOf(m_status).width() + rowSpacing + hintOf(m_strip).width() <= width;
}

QSize StatusWithStrip::sizeHint() const
{
    const QSize s = hintOf(m_status), t = hintOf(m_strip);
    return {s.width() + rowSpacing + t.width(), std::max(s.height(), t.height())};
}

QSize StatusWithStrip::minimumSizeHint() const
{
    // Only the strip sets the least width, since the status moves above it and may wrap.
    return {hintOf(m_strip).width(), 0};
}

int StatusWithStrip::heightForWidth(int width) const
{
    if (fitsRow(width))
        return sizeHint().height();
    return heightAt(m_status, std::min(width, hintOf(m_status).width())) + columnSpacing + hintOf(m_strip).height();
}

void StatusWithStrip::resizeEvent(QResizeEvent*)
{
    arrange();
}

bool StatusWithStrip::event(QEvent* event)
{
    // A child whose hint changes may leave this widget's own size as it was, and no resize would
    // follow; so the children are placed again here.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

void StatusWithStrip::arrange()
{
    const QSize s = hintOf(m_status), t = hintOf(m_strip);
    const int w = width(), h = height();
    if (fitsRow(w)) {
        const int left = (w - sizeHint().width()) / 2;
        m_status->setGeometry(left, (h - s.height()) / 2, s.width(), s.height());
        m_strip->setGeometry(left + s.width() + rowSpacing, (h - t.height()) / 2, t.width(), t.height());
        return;
    }
    const int statusWidth = std::min(w, s.width());
    const int statusHeight = heightAt(m_status, statusWidth);
    // When the column is taller than the widget, the status stays at the top edge and the excess
    // runs off the bottom.
    const int top = std::max(0, (h - (statusHeight + columnSpacing + t.height())) / 2);
    m_status->setGeometry((w - statusWidth) / 2, top, statusWidth, statusHeight);
    m_strip->setGeometry((w - t.width()) / 2, top + statusHeight + columnSpacing, t.width(), t.height());
}

} // namespace qelt
