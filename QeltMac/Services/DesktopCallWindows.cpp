/*
 * Shows calls as plain Qt windows: a panel for an incoming call and one status window for the
 * running one. The presenter joins an outgoing call when it creates the window, while an answered
 * call is only displayed. From then on the window follows the coordinator and its engine through
 * their changed signals, sends mute and hang-up back, and closes itself when the call ends. Both
 * windows delete themselves on close, so they are held through QPointer, which turns null by
 * itself.
 */
#include "Services/DesktopCallWindows.h"

#include "CallHistory/InviteCandidate.h"
#include "ViewKit/Toast.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// The panel that shows the incoming call: above every window, never the keyboard's.
class IncomingPanelWindow final : public IncomingCallPanelPort {
public:
    void show(IncomingCallModel& model) override
    {
        // At most one panel exists: a second incoming call replaces the first one's.
        hide();
        m_panel = new IncomingCallPanel(model);
        m_panel->setAttribute(Qt::WA_DeleteOnClose);
        // The size must be settled before the position is worked out. With an available area 1920
        // wide starting at 0, right() is 1919, so the 380-wide panel lands at x = 1919 - 380 - 16
        // = 1523, 12 below the area's top edge.
        m_panel->adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            m_panel->move(area.right() - m_panel->width() - 16, area.top() + 12);
        }
        m_panel->show();
    }
    void hide() override
    {
        if (m_panel)
            m_panel->close();
        m_panel = nullptr;
    }
    // The launcher marks the main window while the program is in the background; the
    // panel itself is the notice.
    void requestAttention(const IncomingCallInfo&) override
    {
        // With one of the program's windows active there is nothing to mark. Otherwise only the
        // first main window found is alerted.
        if (QApplication::activeWindow())
            return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow*>(window)) {
                QApplication::alert(window);
                return;
            }
    }
    void cancelAttention() override {}

private:
    QPointer<IncomingCallPanel> m_panel;
};

// Makes a button that never takes the focus, so a space or Enter being typed cannot press it. The
// object name lets it be found from outside; the text doubles as the tooltip.
QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(text);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

IncomingCallPanel::IncomingCallPanel(IncomingCallModel& model, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_model(&model)
{
    setObjectName(QStringLiteral("incomingCallPanel"));
    // Keystrokes stay with the window the user types in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    auto* name = new QLabel(model.info().callerName, this);
    name->setObjectName(QStringLiteral("callerName"));
    name->setWordWrap(true);
    QFont font = name->font();
    font.setBold(true);
    name->setFont(font);
    auto* kind = new QLabel(CallUI::Incoming::kindText(model.info().video), this);
    kind->setObjectName(QStringLiteral("callKind"));
    column->addWidget(name);
    column->addWidget(kind);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // The buttons hold the model weakly, as it may go before the panel does; a late click then
    // does nothing. No button closes the panel itself: that comes through the port's hide().
    QPointer<IncomingCallModel> target(&model);
    auto* decline = button(CallUI::Incoming::declineLabel, QStringLiteral("decline"), this);
    connect(decline, &QPushButton::clicked, this, [target] {
        if (target)
            target->decline();
    });
    row->addWidget(decline);
    // A video call gets three buttons: decline, answer without video, answer with video. An audio
    // call gets two. The full answer is named "accept" in both cases.
    if (model.info().video) {
        auto* audio = button(QStringLiteral("Без видео"), QStringLiteral("acceptAudio"), this);
        connect(audio, &QPushButton::clicked, this, [target] {
            if (target)
                target->acceptWithoutVideo();
        });
        row->addWidget(audio);
        auto* video = button(QStringLiteral("С видео"), QStringLiteral("accept"), this);
        connect(video, &QPushButton::clicked, this, [target] {
            if (target)
                target->accept();
        });
        row->addWidget(video);
    } else {
        auto* accept = button(CallUI::Incoming::acceptLabel, QStringLiteral("accept"), this);
        connect(accept, &QPushButton::clicked, this, [target] {
            if (target)
                target->accept();
        });
        row->addWidget(accept);
    }
    column->addLayout(row);
}

CallStatusWindow::CallStatusWindow(std::shared_ptr<CallCoordinator> coordinator, const CallUI::Route& route,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window), m_coordinator(coordinator), m_route(route)
{
    setObjectName(QStringLiteral("callWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(360, 200);
    auto* column = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    column->addWidget(m_title);
    column->addWidget(m_status);
    column->addStretch();
    auto* row = new QHBoxLayout;
    m_mute = button(CallUI::CallScreen::muteLabel, QStringLiteral("mute"), this);
    m_mute->setCheckable(true);
    auto* end = button(CallUI::CallScreen::endLabel, QStringLiteral("end"), this);
    row->addWidget(m_mute);
    row->addWidget(end);
    column->addLayout(row);
    // The slots keep a weak reference, so an open window does not prolong the coordinator's life.
    std::weak_ptr<CallCoordinator> weak = coordinator;
    connect(m_mute, &QPushButton::clicked, this, [weak] {
        if (const auto c = weak.lock())
            c->current()->toggleMute();
    });
    connect(end, &QPushButton::clicked, this, [weak] {
        if (const auto c = weak.lock())
            c->leave();
    });
    connect(coordinator.get(), &CallCoordinator::changed, this, &CallStatusWindow::refresh);
    connect(coordinator->current().get(), &CallEngine::changed, this, &CallStatusWindow::refresh);
    // Fills the labels at once rather than waiting for the first change.
    refresh();
}

void CallStatusWindow::setRoute(const CallUI::Route& route)
{
    m_route = route;
    refresh();
}

// Runs on every change of the coordinator or engine. The room's own title wins over the route's in
// the label, while the window title stays the route's.
void CallStatusWindow::refresh()
{
    const auto coordinator = m_coordinator.lock();
    if (!coordinator)
        return;
    const auto& engine = coordinator->current();
    setWindowTitle(m_route.title);
    m_title->setText(engine->roomTitle().value_or(m_route.title));
    m_status->setText(engine->statusText());
    // The click has already flipped the button; this sets it back to the engine's real state.
    // setChecked does not emit clicked, so it cannot toggle the mute again.
    m_mute->setChecked(engine->muted());
    // The window ends with its call.
    if (engine->active())
        m_seenActive = true;
    else if (m_seenActive)
        close();
}

void CallStatusWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window hangs up.
    if (const auto c = m_coordinator.lock(); c && c->current()->active())
        c->leave();
    event->accept();
}

DesktopCallPresenter::DesktopCallPresenter(CallCoordinator& coordinator, CallPresenterDependencies deps)
    : m_coordinator(coordinator.shared_from_this())
{
    IncomingCallPresenter::Links links;
    links.open = [this](const CallUI::Route& route) { open(route); };
    links.screenOpen = [this] { return !m_window.isNull(); };
    m_incoming = std::make_unique<IncomingCallPresenter>(coordinator, std::move(deps), std::move(links),
                                                         std::make_unique<IncomingPanelWindow>());
}

DesktopCallPresenter::~DesktopCallPresenter() { closeAll(); }

void DesktopCallPresenter::open(const CallUI::Route& route)
{
    // The incoming panel goes first, so it does not stay above the call window.
    m_incoming->dismiss();
    if (!m_window) {
        // The window comes before the call, so it is already connected when the call's first
        // changes arrive. An already open window is only given the new route and brought forward.
        m_window = new CallStatusWindow(m_coordinator, route);
        // Joining is the call window's: an answered call is joined already.
        if (!route.incoming)
            m_coordinator->call(route.roomId, route.video, route.title);
    } else {
        m_window->setRoute(route);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void DesktopCallPresenter::showIncoming(const IncomingCallInfo& info) { m_incoming->showIncoming(info); }

void DesktopCallPresenter::closeAll()
{
    m_incoming->closeAll();
    if (m_window) {
        // A window of an ended sign-in does not hang up here: the call center leaves the calls.
        m_coordinator.reset();
        delete m_window.data();
    }
}

void DesktopCallPresenter::showToast(const QString& text)
{
    // The toast goes over the call window if there is one, else over the active window; with
    // neither, the text is dropped.
    QWidget* over = m_window ? static_cast<QWidget*>(m_window.data()) : QApplication::activeWindow();
    if (!over)
        return;
    // Each window keeps one toast, found again by name among its direct children, so a new message
    // replaces the old one instead of stacking.
    auto* toast = over->findChild<Toast*>(QStringLiteral("callToast"), Qt::FindDirectChildrenOnly);
    if (!toast) {
        toast = new Toast(over);
        toast->setObjectName(QStringLiteral("callToast"));
    }
    toast->setMessage(text);
}

CallCenter::MakePresenter desktopCallWindows()
{
    // The maker holds no state: each call builds a separate presenter for the coordinator it is
    // given.
    return [](CallCoordinator& coordinator, CallPresenterDependencies deps) -> std::unique_ptr<CallWindowPresenter> {
        return std::make_unique<DesktopCallPresenter>(coordinator, std::move(deps));
    };
}

} // namespace qelt
