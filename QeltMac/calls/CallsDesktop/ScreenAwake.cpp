/*
 * Gathers call, viewer, window and application state into one policy value and reports when its
 * combined answer flips. Every later input follows the same path: copy the current policy, change
 * the fields that input owns, and hand the copy to apply(). The constructor reads the application
 * and the call; the viewer and the window count once their follow methods are called.
 */
#include "CallsDesktop/ScreenAwake.h"

#include "CallWindows/CallReturnState.h"
#include "MediaViewer/ViewerState.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

namespace qelt {

ScreenAwake::ScreenAwake(CallReturnState& calls, std::function<void(bool)> hold, QObject* parent)
    : QObject(parent), m_calls(calls), m_hold(std::move(hold))
{
    for (auto signal : {&CallReturnState::activeChanged, &CallReturnState::minimizedChanged,
                        &CallReturnState::videoChanged})
        connect(&calls, signal, this, &ScreenAwake::readCall);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { setSceneActive(state == Qt::ApplicationActive); });
        // The signal tells of changes alone, so the starting state is read here, before readCall()
        // applies the first policy.
        m_policy.sceneActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    readCall();
}

void ScreenAwake::followViewer(ViewerState* viewer)
{
    if (m_viewer)
        disconnect(m_viewer, nullptr, this, nullptr);
    m_viewer = viewer;
    // Reads m_viewer and not the argument, so a null or destroyed viewer counts as no media.
    const auto read = [this] {
        ScreenAwakePolicy next = m_policy;
        next.mediaVisible = m_viewer && !m_viewer->items().empty();
        apply(next);
    };
    if (viewer)
        connect(viewer, &ViewerState::itemsChanged, this, read);
    read();
}

void ScreenAwake::followShell(QWidget* window)
{
    if (!window)
        return;
    window->installEventFilter(this);
    ScreenAwakePolicy next = m_policy;
    next.shellVisible = window->isVisible();
    apply(next);
}

bool ScreenAwake::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        ScreenAwakePolicy next = m_policy;
        // Taken from isVisible() and not from the event's type: minimising can send a Hide to a
        // window that Qt still counts as visible.
        next.shellVisible = static_cast<QWidget*>(watched)->isVisible();
        apply(next);
    }
    return false;
}

void ScreenAwake::setSceneActive(bool active)
{
    ScreenAwakePolicy next = m_policy;
    next.sceneActive = active;
    apply(next);
}

void ScreenAwake::readCall()
{
    ScreenAwakePolicy next = m_policy;
    next.callActive = m_calls.active();
    // The call's screen is shown exactly while the running call is not minimised.
    next.callVisible = m_calls.active() && !m_calls.minimized();
    next.video = m_calls.video();
    apply(next);
}

void ScreenAwake::apply(const ScreenAwakePolicy& next)
{
    const bool before = m_policy.disabled();
    m_policy = next;
    // The new policy is stored first, so a holder that reads policy() sees the state it is being
    // told about.
    if (m_policy.disabled() != before && m_hold)
        m_hold(m_policy.disabled());
}

} // namespace qelt
