#include "CallWindows/CallUIPresenter.h"

#include "Account/LocalSettingsPort.h"
#include "CallPorts/CallTexts.h"
#include "CallScreen/CallColors.h"
#include "CallWindows/CallAnnouncer.h"
#include "CallWindows/CallWindow.h"
#include "CallWindows/IncomingCallAlert.h"
#include "CallWindows/MiniCallView.h"
#include "CallWindows/ToastPanel.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

QCoro::Task<bool> inviteThrough(QPointer<CallUIPresenter> self)
{
    if (!self)
        co_return false;
    co_return co_await self->presentInvite();
}

void dispose(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

} // namespace

CallUIPresenter::CallUIPresenter(std::shared_ptr<CallScreenState> call, Dependencies deps, QObject* parent)
    : CallMenuTarget(parent), m_call(std::move(call)), m_deps(std::move(deps)),
      m_ownReturnState(m_deps.returnState ? nullptr : std::make_unique<CallReturnState>())
{
    if (m_deps.localSettings)
        connect(m_deps.localSettings, &LocalSettingsPort::callReturnStyleChanged, this, &CallUIPresenter::refresh,
                Qt::QueuedConnection);
    connect(m_call.get(), &CallScreenState::objectWillChange, this, &CallUIPresenter::callChanged,
            Qt::QueuedConnection);
}

CallUIPresenter::~CallUIPresenter()
{
    saveFrame();
    finishCallPrompt(false);
    if (m_controller)
        std::exchange(m_controller, nullptr)->close();
    delete m_mini.data();
    delete m_callWindow.data();
    delete m_incomingPanel.data();
}

CallReturnState& CallUIPresenter::returnState() const
{
    return m_deps.returnState ? *m_deps.returnState : *m_ownReturnState;
}

// A window the window manager minimised is not on screen: it counts as put away.
bool CallUIPresenter::screenHosted() const
{
    return m_callWindow && m_callWindow->isVisible() && !m_callWindow->isMinimized() && m_controller;
}

void CallUIPresenter::present(const CallUI::Route& route)
{
    m_sessionAvailable = true;
    if (m_controller && !m_controller->stopped() && m_controller->route().roomId == route.roomId) {
        raise();
        return;
    }
    dropController();
    closeIncoming();
    if (!m_deps.makeController)
        return;

    QPointer<CallUIPresenter> self(this);
    CallScreenHost host;
    host.showMessage = [self](const QString& text) {
        if (self)
            self->showToast(text);
    };
    host.close = [self] {
        if (self)
            self->closeCallWindow();
    };
    host.presentInvite = [self] { return inviteThrough(self); };
    host.endSystemCall = [](const QString&) {};
    host.openChat = m_deps.openChat;
    host.writeTo = m_deps.writeTo;
    host.showProfile = m_deps.showProfile;
    host.people = m_deps.people;
    // The room the screen's controls take: toasts over the window stay above it.
    host.setNoticeClearance = [self](std::optional<double> clearance) {
        if (self)
            self->m_toastClearance = clearance;
    };
    host.hintCounter = CallUI::Chrome::HintCounter{m_deps.defaults};

    m_controller = m_deps.makeController(*m_call, route, std::move(host));
    if (!m_controller)
        return;
    m_controller->setOwnWindowNumbers([self] { return self ? self->ownWindowNumbers() : QList<quintptr>(); });

    if (!m_callWindow)
        m_callWindow = makeCallWindow(route.video || (route.direct && !*route.direct));
    // The new screen takes the old one's place; the window keeps its size and place.
    const QRect frame = m_callWindow->geometry();
    QWidget* screen = m_deps.makeScreen ? m_deps.makeScreen(*m_controller) : new QWidget;
    delete m_callWindow->layout();
    qDeleteAll(m_callWindow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* layout = new QVBoxLayout(m_callWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CallWindowRoot(screen, m_deps.theme ? *m_deps.theme : ViewTheme::current(), m_callWindow));
    m_callWindow->setGeometry(frame);

    raise();
    m_controller->start();
    refresh();
}

CallWindow* CallUIPresenter::makeCallWindow(bool video)
{
    auto* window = new CallWindow;
    window->setWindowTitle(windowTitle);
    window->resize(video ? videoWindowSize : audioWindowSize);
    window->setMinimumSize(minimumWindowSize);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, kitColor(CallUI::CallColors::background()));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->geometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // A frame kept from an earlier call replaces the centred one.
    m_frameKey = video ? videoFrameKey : frameKey;
    if (const std::optional<QString> kept = m_deps.defaults ? m_deps.defaults->string(m_frameKey) : std::nullopt) {
        const QStringList parts = kept->split(u' ');
        bool ok = parts.size() == 4;
        int values[4] = {};
        for (int i = 0; ok && i < 4; ++i)
            values[i] = parts[i].toInt(&ok);
        if (ok && values[2] >= minimumWindowSize.width() && values[3] >= minimumWindowSize.height()) {
            const QSize size(values[2], values[3]);
            window->resize(size);
            window->move(clampedOrigin(QPoint(values[0], values[1]), size));
        }
    }
    QPointer<CallUIPresenter> self(this);
    window->onStateChanged = [self] {
        if (self)
            self->refresh();
    };
    window->onClose = [self] {
        if (!self)
            return;
        if (self->m_controller)
            self->m_controller->requestClose();
        else
            // Nobody answers for the window: it goes, so that it can always be closed.
            self->hideCallWindow();
    };
    return window;
}

void CallUIPresenter::raise()
{
    if (!m_callWindow)
        return;
    // Minimised by the window manager: showing alone leaves it so.
    if (m_callWindow->isMinimized())
        m_callWindow->setWindowState(m_callWindow->windowState() & ~Qt::WindowMinimized);
    m_callWindow->show();
    m_callWindow->raise();
    m_callWindow->activateWindow();
    refresh();
}

void CallUIPresenter::returnToCall()
{
    const std::optional<QString> room = m_call->roomId();
    if (room && m_call->active())
        present(CallUI::CallScreen::returnRoute(*room, m_call->roomTitle(), m_call->isVideo()));
}

void CallUIPresenter::saveFrame()
{
    if (!m_callWindow || !m_deps.defaults || m_frameKey.isEmpty())
        return;
    const QRect frame = m_callWindow->geometry();
    m_deps.defaults->set(m_frameKey, QStringLiteral("%1 %2 %3 %4")
                                         .arg(frame.x())
                                         .arg(frame.y())
                                         .arg(frame.width())
                                         .arg(frame.height()));
}

void CallUIPresenter::hideCallWindow()
{
    if (!m_callWindow)
        return;
    saveFrame();
    finishCallPrompt(false);
    const bool hadKeys = m_callWindow->isActiveWindow();
    m_callWindow->hide();
    delete m_callWindow->layout();
    qDeleteAll(m_callWindow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    if (hadKeys)
        giveKeysToMainWindow();
}

void CallUIPresenter::giveKeysToMainWindow()
{
    // The keys go back to the main window, not to whatever the window system picks next:
    // on a later turn, after the window system has taken them from the hidden window.
    if (QWidget* main = m_deps.mainWindow ? m_deps.mainWindow() : nullptr; main && main->isVisible())
        QMetaObject::invokeMethod(
            main, [main] { if (main->isVisible()) main->activateWindow(); }, Qt::QueuedConnection);
}

void CallUIPresenter::dropController()
{
    if (!m_controller)
        return;
    const std::unique_ptr<CallScreenControllerPort> old = std::move(m_controller);
    finishCallPrompt(false);
    old->close();
}

void CallUIPresenter::closeCallWindow()
{
    // Closing the controller may already hide the window.
    const bool hadKeys = m_callWindow && m_callWindow->isActiveWindow();
    dropController();
    hideCallWindow();
    if (hadKeys)
        giveKeysToMainWindow();
    refresh();
}

void CallUIPresenter::setIncoming(std::unique_ptr<IncomingCallPanelModel> model, QWidget* panel)
{
    m_incoming = std::move(model);
    m_incomingPanel = panel;
}

void CallUIPresenter::closeIncoming()
{
    if (!m_incoming)
        return;
    const std::unique_ptr<IncomingCallPanelModel> model = std::move(m_incoming);
    model->stop();
    hideIncomingPanel();
}

void CallUIPresenter::hideIncomingPanel()
{
    dispose(m_incomingPanel);
    m_incomingPanel = nullptr;
    if (m_deps.alert)
        m_deps.alert->stopIncomingCallAlert();
}

QCoro::Task<bool> CallUIPresenter::presentInvite()
{
    if (!m_callWindow || m_inviteWaiter || !m_deps.makeInviteSheet)
        co_return false;
    const SharedTask waiter;
    const auto result = std::make_shared<bool>(false);
    m_inviteWaiter = waiter;
    m_inviteResult = result;
    QPointer<CallUIPresenter> self(this);
    QWidget* sheet = m_deps.makeInviteSheet(m_callWindow, [self](bool invited) {
        if (self)
            self->finishCallPrompt(invited);
    });
    if (sheet) {
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
    }
    // The sheet may have finished while it was made.
    if (m_inviteWaiter)
        m_inviteSheet = sheet;
    co_await SharedTask(waiter);
    co_return bool(*result);
}

void CallUIPresenter::finishCallPrompt(bool result)
{
    if (QWidget* sheet = m_inviteSheet.data()) {
        m_inviteSheet = nullptr;
        dispose(sheet);
    }
    if (std::optional<SharedTask> waiter = std::exchange(m_inviteWaiter, std::nullopt)) {
        *m_inviteResult = result;
        m_inviteResult.reset();
        waiter->finish();
    }
}

void CallUIPresenter::showToast(const QString& message)
{
    QWidget* over = nullptr;
    std::optional<double> clearance;
    if (m_callWindow && m_callWindow->isVisible() && m_controller) {
        over = m_callWindow;
        clearance = m_toastClearance;
    } else if (QWidget* main = m_deps.mainWindow ? m_deps.mainWindow() : nullptr) {
        over = main;
    } else {
        over = QApplication::activeWindow();
    }
    showToastPanel(message, over, clearance);
    if (m_deps.announce)
        m_deps.announce(message);
    else
        announceForAccessibility(message);
}

QList<quintptr> CallUIPresenter::ownWindowNumbers() const
{
    QList<quintptr> numbers;
    if (m_callWindow)
        numbers << quintptr(m_callWindow->winId());
    if (m_mini)
        numbers << quintptr(m_mini->winId());
    return numbers;
}

void CallUIPresenter::endSession()
{
    m_sessionAvailable = false;
    if (m_incoming) {
        if (!m_incoming->isClosed())
            m_incoming->closeAsCancelled();
        if (m_incoming)
            closeIncoming();
    }
    dropController();
    hideCallWindow();
    dispose(m_mini);
    m_mini = nullptr;
    m_miniOrigin.reset();
    CallReturnState& state = returnState();
    if (state.target() == this) {
        state.setActive(false);
        state.setMinimized(false);
        state.setTarget(nullptr);
    }
}

void CallUIPresenter::toggleMicrophone()
{
    if (m_call->active())
        m_call->toggleMute();
}

void CallUIPresenter::toggleCamera()
{
    if (!m_call->active())
        return;
    if (m_controller)
        m_controller->toggleCamera();
    else
        m_call->enableVideo();
}

void CallUIPresenter::toggleScreenShare()
{
    if (!m_call->active())
        return;
    if (m_call->isScreenSharing()) {
        m_call->stopScreenShare(false);
        return;
    }
    returnToCall();
    if (m_controller)
        m_controller->toggleScreenShare();
}

void CallUIPresenter::endCall()
{
    if (!m_call->active())
        return;
    if (m_controller) {
        SharedTask::run(m_controller->awaitPendingTask());
        return;
    }
    m_call->leave();
}

void CallUIPresenter::callChanged()
{
    if (m_call->active() && m_call->waitingCall()) {
        // A call waiting while the screen is closed brings the screen back.
        if (!m_hadWaiting && !screenHosted())
            returnToCall();
        m_hadWaiting = true;
    } else {
        m_hadWaiting = false;
    }
    refresh();
}

void CallUIPresenter::refresh()
{
    if (!m_sessionAvailable)
        return;
    const bool active = m_call->active();
    // The screen stays open in a window the window manager minimised, and there is no
    // way back to it but ours then.
    const bool iconified = m_callWindow && m_callWindow->isVisible() && m_callWindow->isMinimized() && m_controller;
    const bool minimized =
        active && (!m_call->screenOpen() || iconified) && m_call->roomId().has_value() && !screenHosted();
    CallReturnState& state = returnState();
    if (active)
        state.setTarget(this);
    else if (state.target() != this)
        return;
    state.setActive(active);
    state.setMinimized(minimized);
    state.setTitle(m_call->roomTitle().value_or(CallTexts::defaultTitle));
    state.setOnHold(active && (m_call->onHold() || m_call->heldByPeer()));
    state.setOwnHold(active && m_call->onHold());
    state.setRoomId(active ? m_call->roomId() : std::nullopt);
    state.setTalkStartedAt(m_call->talkStartedAt());
    state.setMuted(m_call->muted());
    state.setSharing(m_call->isScreenSharing());
    state.setVideo(active && m_call->isVideo());
    if (!active) {
        state.setTarget(nullptr);
        m_miniOrigin.reset();
    }
    const bool floating = m_deps.localSettings && m_deps.localSettings->callReturnStyle() == CallReturnStyle::floating;
    if (minimized && floating) {
        showMini();
    } else if (m_mini) {
        dispose(m_mini);
        m_mini = nullptr;
    }
}

void CallUIPresenter::showMini()
{
    const bool video = miniVideoPeer().has_value();
    if (m_mini && video == m_miniVideo)
        return;
    m_miniVideo = video;
    auto* panel = new FloatingPanel(FloatingPanel::floatingLevel);
    QPointer<CallUIPresenter> self(this);
    std::weak_ptr<CallScreenState> call = m_call;
    auto* view = new MiniCallView(
        *m_call, miniAvatarURL(), [self] { return self ? self->miniVideoPeer() : std::nullopt; },
        [self] {
            if (self)
                self->returnToCall();
        },
        [call] {
            if (const auto state = call.lock())
                state->leave();
        },
        m_deps.videoViews ? m_deps.videoViews() : nullptr);
    installContent(new CallWindowRoot(view, m_deps.theme ? *m_deps.theme : ViewTheme::current()), *panel);

    FloatingPanel* old = m_mini;
    if (old)
        panel->move(clampedOrigin(old->frameGeometry().topLeft(), panel->frameGeometry().size()));
    else if (m_miniOrigin)
        panel->move(clampedOrigin(*m_miniOrigin, panel->frameGeometry().size()));
    else
        placeTopRight(*panel, 0);
    dispose(old);
    panel->show();
    QPointer<FloatingPanel> weakPanel(panel);
    panel->onMoved = [self, weakPanel] {
        if (self && weakPanel)
            self->m_miniOrigin = weakPanel->frameGeometry().topLeft();
    };
    m_mini = panel;
}

QPoint CallUIPresenter::clampedOrigin(QPoint origin, QSize panel)
{
    // A monitor unplugged since the drag must not leave the panel off every screen.
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return origin;
    QScreen* nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        const qint64 dx = std::max<qint64>({area.left() - origin.x(), 0, origin.x() - area.right()});
        const qint64 dy = std::max<qint64>({area.top() - origin.y(), 0, origin.y() - area.bottom()});
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    const QRect area = nearest->availableGeometry();
    const int x = std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - panel.width()));
    const int y = std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - panel.height()));
    return {x, y};
}

std::optional<QString> CallUIPresenter::miniVideoPeer() const
{
    const QList<CallUI::Peer> peers = m_call->peers();
    if (peers.size() != 1)
        return std::nullopt;
    const CallUI::Peer& peer = peers.front();
    if (peer.remoteCameraOff || peer.remoteHold || !m_call->hasRemoteVideo(peer.id))
        return std::nullopt;
    return peer.id;
}

std::optional<QString> CallUIPresenter::miniAvatarURL() const
{
    const QList<CallUI::Peer> peers = m_call->peers();
    if (!peers.isEmpty() && peers.front().avatarUrl)
        return peers.front().avatarUrl;
    if (const std::optional<QString> room = m_call->roomId(); room && m_deps.chatAvatar)
        return m_deps.chatAvatar(*room);
    return std::nullopt;
}

} // namespace qelt
