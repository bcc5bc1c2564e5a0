/*
 * Draws the user to an incoming call while the application is not the active one, with a window
 * attention request and a desktop notice. Starting an alert remembers the call and its notice id,
 * and the answer that comes back from the notice is matched against them before it is passed to a
 * port. Stopping clears both and takes back the request and the notice. Posting is asynchronous,
 * so the remembered id also decides whether a notice that arrives late may stay.
 */
#include "CallWindows/IncomingCallAlert.h"

#include "Support/SharedTask.h"
#include "Values/JSONValue.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qelt {

namespace {

// Takes back an urgency request on X11, which Qt clears only when the window is activated.
void clearX11Urgency(QWidget& window)
{
    // There is no X11 interface on another platform such as Wayland, and then nothing is taken
    // back here.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display() || !window.windowHandle())
        return;
    Display* display = x11->display();
    const ::Window id = ::Window(window.winId());
    // The urgency bit is cleared in the hints just read, so the window's other hints are written
    // back unchanged.
    if (XWMHints* hints = XGetWMHints(display, id)) {
        hints->flags &= ~XUrgencyHint;
        XSetWMHints(display, id, hints);
        XFree(hints);
    }
    // The state of a mapped window belongs to the window manager, so it is asked by a message to
    // the root window instead of changing the property here.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 0; // remove
    event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_DEMANDS_ATTENTION", False));
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Xlib buffers requests; without the flush this one could wait until something else is sent.
    XFlush(display);
}

} // namespace

void WindowAttention::request()
{
    // The window is looked up at each call, so it may be absent or replaced between request and
    // cancel. A duration of 0 keeps the alert up until the window is activated.
    if (QWidget* window = m_window ? m_window() : nullptr)
        QApplication::alert(window, 0);
}

void WindowAttention::cancel()
{
    if (QWidget* window = m_window ? m_window() : nullptr)
        clearX11Urgency(*window);
}

IncomingCallAlert::IncomingCallAlert(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    if (m_ports.notices)
        connect(m_ports.notices, &NotificationCenterPort::activated, this,
                [this](const QString& id, const QString& action, const QString&) { answered(id, action); });
}

void IncomingCallAlert::answered(const QString& id, const QString& action)
{
    // A notice of a call that no longer rings does nothing.
    if (m_noticeId != id || !m_call)
        return;
    // A copy, because a port's handler may stop the alert, which resets m_call while the handler
    // still reads the call.
    const IncomingCallInfo call = *m_call;
    if (action == NotificationCenterPort::openAction) {
        if (m_ports.bringForward)
            m_ports.bringForward();
    } else if (action == NotificationCenterPort::acceptCallAction) {
        if (m_ports.accept)
            m_ports.accept(call);
    } else if (action == NotificationCenterPort::declineCallAction) {
        if (m_ports.decline)
            m_ports.decline(call);
    }
}

IncomingCallAlert::~IncomingCallAlert() { stopIncomingCallAlert(); }

QString IncomingCallAlert::noticeId(const IncomingCallInfo& call)
{
    // A call without its own id goes by its room: callId "c7" gives "call-c7", and an empty one in
    // room "r2" gives "call-r2".
    return QStringLiteral("call-") + (call.callId.isEmpty() ? call.roomId : call.callId);
}

DesktopNotice IncomingCallAlert::notice(const IncomingCallInfo& call, const CallDisplayNames::ResolveName& names)
{
    DesktopNotice notice;
    notice.messageId = noticeId(call);
    notice.chatId = call.roomId;
    notice.title = call.callerName;
    if (names) {
        const JSONValue payload = JSONValue::object(
            {{QStringLiteral("type"), QStringLiteral("call")}, {QStringLiteral("callerId"), call.callerId.value_or(QString())}});
        notice.title = CallDisplayNames::notificationTitle(payload, call.callerName, std::nullopt, std::nullopt, names);
    }
    // The service has no subtitle line: it leads the body.
    notice.body = (call.video ? QStringLiteral("Входящий видеозвонок") : QStringLiteral("Входящий звонок"))
        + u'\n' + answerHint;
    notice.incomingCall = true;
    return notice;
}

void IncomingCallAlert::startIncomingCallAlert(const IncomingCallInfo& call)
{
    if (m_ports.appActive && m_ports.appActive())
        return;
    if (m_ports.attention) {
        m_ports.attention->request();
        m_attention = true;
    }
    // Set before posting, because the posting task compares its notice with this id when it
    // resumes and withdraws the notice if they differ.
    m_noticeId = noticeId(call);
    m_call = call;
    post(notice(call, m_ports.names));
}

void IncomingCallAlert::post(DesktopNotice notice)
{
    if (!m_ports.notices)
        return;
    // Everything is passed as a parameter, which the coroutine keeps in its own frame; lambda
    // captures would be gone after the first suspension. The guarded pointers let it notice that
    // the alert or the service was destroyed meanwhile.
    SharedTask::run([](QPointer<IncomingCallAlert> self, QPointer<NotificationCenterPort> notices,
                       DesktopNotice notice) -> QCoro::Task<void> {
        const bool taken = co_await notices->post(notice);
        // Stopped while the service took it: the notice must not stay.
        if (taken && notices && (!self || self->m_noticeId != notice.messageId))
            notices->withdraw({notice.messageId});
    }(this, m_ports.notices, std::move(notice)));
}

void IncomingCallAlert::stopIncomingCallAlert()
{
    // The exchanges make a second stop harmless: the flag and the id are already empty, so nothing
    // is cancelled or withdrawn twice. The destructor relies on this after an earlier stop.
    if (std::exchange(m_attention, false) && m_ports.attention)
        m_ports.attention->cancel();
    m_call.reset();
    if (const std::optional<QString> id = std::exchange(m_noticeId, std::nullopt); id && m_ports.notices)
        m_ports.notices->withdraw({*id});
}

} // namespace qelt
