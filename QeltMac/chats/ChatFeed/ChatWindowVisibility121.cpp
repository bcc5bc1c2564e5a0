#include "ChatFeed/ChatWindowVisibility121.h"

#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

namespace qelt {

ChatWindowVisibility121::ChatWindowVisibility121(std::function<void(bool visible)> changed, QWidget* parent)
    : QWidget(parent)
    , m_changed(std::move(changed))
    , m_active([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; })
{
    // It draws nothing and takes no clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] {
        if (m_observing)
            evaluate();
    });
    // A window of the application that takes or leaves the activation.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (m_observing)
            evaluate();
    });
    observe();
}

ChatWindowVisibility121::~ChatWindowVisibility121() = default;

void ChatWindowVisibility121::setApplicationActive(ApplicationActive active)
{
    m_active = std::move(active);
    evaluate();
}

bool ChatWindowVisibility121::computeVisible() const
{
    const QWidget* w = window();
    // A probe with no parent is in no window.
    if (!parentWidget() || !w)
        return false;
    if (m_active && !m_active())
        return false;
    if (!w->isVisible() || (w->windowState() & Qt::WindowMinimized))
        return false;
    // A dialog the window opened (a pin's duration, a confirmation) keeps it in front.
    bool active = w->isActiveWindow();
    for (const QWidget* owner = QApplication::activeWindow(); !active && owner; owner = owner->parentWidget())
        active = owner->window() == w;
    return active;
}

void ChatWindowVisibility121::evaluate()
{
    // An ancestor moved into another window: follow that one.
    if (m_observing && parentWidget() && window() != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    const bool visible = computeVisible();
    if (m_last == visible)
        return;
    m_last = visible;
    QPointer<ChatWindowVisibility121> self(this);
    QMetaObject::invokeMethod(this, [self, visible] {
        if (self)
            self->deliver(visible);
    }, Qt::QueuedConnection);
}

void ChatWindowVisibility121::deliver(bool visible)
{
    // Stopped since, or changed again since: stale.
    if (!m_last || *m_last != visible)
        return;
    if (m_changed)
        m_changed(visible);
}

void ChatWindowVisibility121::stopObserving()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    m_observing = false;
    m_last.reset();
}

void ChatWindowVisibility121::observe()
{
    stopObserving();
    m_observing = true;
    if (parentWidget()) {
        m_window = window();
        m_window->installEventFilter(this);
    }
    evaluate();
}

bool ChatWindowVisibility121::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Moved to another window (or out of any): the current value is reported again.
    if (event->type() == QEvent::ParentChange)
        observe();
    return handled;
}

bool ChatWindowVisibility121::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::ActivationChange: evaluate(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void mergeRows121(ChatRowsViewport121& into, const ChatRowsViewport121& later)
{
    for (auto it = later.begin(); it != later.end(); ++it)
        into.insert(it.key(), it.value());
}

} // namespace qelt
