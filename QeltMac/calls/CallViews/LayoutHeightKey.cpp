/*
 * Keeps the largest height among the watched widgets that are visible, recomputing it on their
 * events, on a new widget and after one is destroyed.
 */
#include "CallViews/LayoutHeightKey.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace qelt {

LayoutHeightKey::LayoutHeightKey(QObject* parent) : QObject(parent) {}

void LayoutHeightKey::measure(QWidget* widget)
{
    m_measured.emplace_back(widget);
    widget->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, [this] { recompute(); }, Qt::QueuedConnection);
    recompute();
}

bool LayoutHeightKey::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        recompute();
        break;
    default:
        break;
    }
    // False lets the widget still handle the event itself.
    return false;
}

void LayoutHeightKey::recompute()
{
    std::erase_if(m_measured, [](const QPointer<QWidget>& widget) { return widget.isNull(); });
    // Visible heights of 120 and 80 give 120; hiding the taller gives 80, hiding both gives 0.
    double value = 0;
    for (const QPointer<QWidget>& widget : m_measured)
        if (widget->isVisible())
            value = std::max(value, double(widget->height()));
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT changed(value);
}

} // namespace qelt
