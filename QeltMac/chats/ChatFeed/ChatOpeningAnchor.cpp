/*
 * Scrolls a list to its end in deferred passes until the user takes over. A request queues a
 * zero-delay timer, and the pass it fires starts watching application events and moves the scroll
 * bar if it is off its maximum. The event filter closes the loop: showing the list queues a pass,
 * hiding it ends the watching, and a navigating input sets a flag that both the request and the
 * pass check.
 */
#include "ChatFeed/ChatOpeningAnchor.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace qelt {

ChatOpeningAnchor::ChatOpeningAnchor(QAbstractScrollArea* area)
    : QObject(area)
    , m_area(area)
{
    // Hidden (another chat shown over it, a minimised window), the list reads no keys:
    // what the user does elsewhere is not navigating it.
    if (area)
        area->installEventFilter(this);
}

ChatOpeningAnchor::~ChatOpeningAnchor()
{
    stopObserving();
}

int ChatOpeningAnchor::target(int documentHeight, int viewportHeight)
{
    // A 900-high document in a 600-high viewport gives 300; a 400-high one gives -200, which is
    // raised to 0.
    return std::max(0, documentHeight - viewportHeight);
}

bool ChatOpeningAnchor::countsAsNavigation(QEvent::Type type, int key, bool insideList)
{
    switch (type) {
    case QEvent::KeyPress:
        return key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown
            || key == Qt::Key_Up || key == Qt::Key_Down;
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        return insideList;
    default:
        return false;
    }
}

void ChatOpeningAnchor::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (enabled)
        scheduleAnchor();
    else
        stopObserving();
}

void ChatOpeningAnchor::scheduleAnchor()
{
    if (!m_enabled || m_userNavigated || m_scheduled)
        return;
    m_scheduled = true;
    // With this object as context, the timer is dropped if the object dies first.
    QTimer::singleShot(0, this, [this] { anchorToBottom(); });
}

void ChatOpeningAnchor::anchorToBottom()
{
    // Cleared before the checks, so a pass that gives up on a hidden list does not block the
    // request made when it is shown.
    m_scheduled = false;
    if (!m_enabled || m_userNavigated || !m_area || !m_area->window() || !m_area->isVisible())
        return;
    ++m_passes;
    observe();
    QScrollBar* bar = m_area->verticalScrollBar();
    // Read now rather than when queued, so range changes made in between count.
    const int goal = bar->maximum();
    if (needsScroll(bar->value(), goal)) {
        ++m_scrolls;
        bar->setValue(goal);
    }
}

void ChatOpeningAnchor::observe()
{
    if (m_observing)
        return;
    m_observing = true;
    qApp->installEventFilter(this);
}

void ChatOpeningAnchor::stopObserving()
{
    if (!m_observing)
        return;
    m_observing = false;
    qApp->removeEventFilter(this);
}

bool ChatOpeningAnchor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_area && (type == QEvent::Hide || type == QEvent::Show)) {
        if (type == QEvent::Hide)
            stopObserving();
        else
            scheduleAnchor();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::Wheel)
        return false;
    // An application-wide filter also sees objects that are not widgets, such as QWindow; the cast
    // drops them.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!m_area || !widget || widget->window() != m_area->window())
        return false;
    int key = 0;
    bool inside = false;
    if (type == QEvent::KeyPress) {
        key = static_cast<QKeyEvent*>(event)->key();
    } else {
        if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        const QPointF global = type == QEvent::Wheel ? static_cast<QWheelEvent*>(event)->globalPosition()
                                                     : static_cast<QMouseEvent*>(event)->globalPosition();
        // The event may have reached any widget of the window, so its position is mapped from
        // global coordinates.
        inside = m_area->rect().contains(m_area->mapFromGlobal(global).toPoint());
    }
    if (countsAsNavigation(type, key, inside)) {
        // Set before the signal, so a slot that calls scheduleAnchor() queues nothing.
        m_userNavigated = true;
        stopObserving();
        Q_EMIT navigated();
    }
    return false;
}

} // namespace qelt
