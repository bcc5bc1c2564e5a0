#include "CallsDesktop/AppCallWindows.h"

#include "CallScreenController/CallScreenController.h"

#include "CallMedia/CallScreenState.h"
#include "CallMedia/MacCallDevices.h"
#include "CallMedia/CallDesktopMedia.h"
#include "CallScreen/CallDevicesView.h"
#include "CallScreen/CallVideoPresentation.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/CallScreenView.h"
#include "CallScreen/CallOverlays.h"
#include "CallScreen/CallScreenHeader.h"
#include "CallScreen/ParticipantStage.h"
#include "CallScreen/StageArea.h"

#include "Account/LocalSettingsStore.h"
#include "CallHistory/InviteCandidate.h"
#include "CallViews/IncomingCallView.h"
#include "CallViews/InviteScreen.h"
#include "CallHistory/InviteCandidatesStore.h"
#include "CallViews/InviteScreenModel.h"
#include "CallWindows/CallCaptureRecipientHost.h"
#include "CallWindows/CallSnapshot.h"
#include "CallWindows/IncomingCallAlert.h"
#include "Contacts/MacContacts.h"
#include "MediaViewer/MediaDownloads.h"
#include "ViewKit/ViewTheme.h"

#include <QCoro/QCoroTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// The panel that shows the incoming call: above every window, never the keyboard's.
// The presenter's slot of the incoming model: it stops or closes the model as the
// presenter's windows come and go.
class PanelModelSlot final : public IncomingCallPanelModel {
public:
    explicit PanelModelSlot(IncomingCallModel& model) : m_model(&model) {}
    void stop() override
    {
        if (m_model)
            m_model->stop();
    }
    // A model that is already destroyed counts as closed, so the presenter need not know which of
    // the two went first.
    bool isClosed() const override { return !m_model || m_model->closed(); }
    void closeAsCancelled() override
    {
        if (m_model)
            m_model->close();
    }

private:
    QPointer<IncomingCallModel> m_model;
};

// Shows one panel at a time. After show() the presenter holds the same panel in its slot, so
// hide() has to find out who disposes of it; the pointers here are weak because either side may go
// first.
class IncomingPanelWindow final : public IncomingCallPanelPort {
public:
    IncomingPanelWindow(CallUIPresenter& presenter, IncomingCallAlert& alert) : m_presenter(&presenter), m_alert(&alert)
    {
    }
    void show(IncomingCallModel& model) override
    {
        // A second call replaces the first: the old panel and its slot have to go before m_panel
        // is overwritten, or hide() could no longer find them.
        hide();
        m_panel = new FloatingPanel(FloatingPanel::statusLevel);
        m_panel->setObjectName(QStringLiteral("incomingCallPanel"));
        // Closing the window leaves the object alive; its end is decided in hide(), by way of the
        // presenter's slot or deleteLater().
        m_panel->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* view = new IncomingCallView(model);
        installContent(view, *m_panel);
        placeTopRight(*m_panel, 0);
        m_panel->show();
        // The panel takes the keys, on none of its buttons: Tab reaches them, and a key typed
        // for another window at that moment answers nothing. Another program's keys stay
        // there: the panel takes them once the user comes to this one.
        const QPointer<FloatingPanel> panel(m_panel);
        const QPointer<IncomingCallView> content(view);
        const auto takeKeys = [panel, content] {
            // A panel that accepts focus already is left alone, so coming back to the program a
            // second time does not move the keys off the button the user had reached.
            if (panel && content && panel->isVisible() && !panel->acceptsFocus())
                panel->takeKeyboard(content);
        };
        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            takeKeys();
        // The panel is the connection's context, so the connection ends with it and replaced
        // panels do not pile up handlers on qApp.
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, m_panel, [takeKeys](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                takeKeys();
        });
        // Without a presenter nobody else holds the panel, and hide() then deletes it itself.
        if (m_presenter)
            m_presenter->setIncoming(std::make_unique<PanelModelSlot>(model), m_panel);
    }
    // Closes through the presenter when its slot holds this very panel, otherwise deletes the
    // panel here. Before the first show() both pointers can be null and so compare equal:
    // closeIncoming() is then called with no panel up.
    void hide() override
    {
        // The presenter's slot goes with the panel.
        if (m_presenter && m_presenter->incomingPanel() == m_panel.data())
            m_presenter->closeIncoming();
        else if (m_panel)
            m_panel->deleteLater();
        // deleteLater() leaves the object alive until the event loop runs, so the pointer is
        // cleared by hand; a second hide() would otherwise still see the old panel.
        m_panel = nullptr;
    }
    void requestAttention(const IncomingCallInfo& info) override
    {
        if (m_alert)
            m_alert->startIncomingCallAlert(info);
    }
    void cancelAttention() override
    {
        if (m_alert)
            m_alert->stopIncomingCallAlert();
    }

private:
    QPointer<CallUIPresenter> m_presenter;
    QPointer<IncomingCallAlert> m_alert;
    QPointer<FloatingPanel> m_panel;
};

} // namespace

// The coordinator must already be owned by a shared_ptr, since shared_from_this() throws
// otherwise; CallCenter creates it before asking for the presenter.
AppCallWindows::AppCallWindows(CallCoordinator& coordinator, CallPresenterDependencies deps, CallScreenMedia media,
                               std::function<QWidget*()> mainWindow)
    // A copy: the camera check below reads the media too.
    : m_state(std::make_shared<CoordinatorCallState>(coordinator.shared_from_this(), media))
{
    const QPointer<AppCallWindows> self(this);
    // While the program is in the background a ringing call flashes the main window and
    // posts a notice whose buttons answer as the panel's do.
    IncomingCallAlert::Ports alert;
    alert.appActive = deps.appActive ? deps.appActive
                                     : [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    alert.attention = std::make_shared<WindowAttention>(mainWindow);
    alert.notices = deps.notices;
    alert.bringForward = [self, mainWindow] {
        if (QWidget* window = mainWindow ? mainWindow() : nullptr) {
            // show() alone would leave a minimized window minimized.
            if (window->isMinimized())
                window->showNormal();
            else
                window->show();
            window->raise();
            window->activateWindow();
        }
        // Above the main window, still without the keyboard.
        if (QWidget* panel = self && self->m_presenter ? self->m_presenter->incomingPanel() : nullptr) {
            panel->show();
            panel->raise();
        }
    };
    alert.names = [](const std::optional<QString>& userId, const QString& fallback) {
        return MacContacts::shared().name(userId, fallback);
    };
    // m_incoming is made last and reset first, while self still points here, so a notice answered
    // at either end needs both checks.
    alert.accept = [self](const IncomingCallInfo& call) {
        if (self && self->m_incoming)
            self->m_incoming->acceptFromNotice(call);
    };
    alert.decline = [self](const IncomingCallInfo& call) {
        if (self && self->m_incoming)
            self->m_incoming->declineFromNotice(call);
    };
    m_alert = std::make_unique<IncomingCallAlert>(std::move(alert));

    CallUIPresenter::Dependencies windows;
    // A raw pointer: the alert has to be made before the presenter and destroyed after it.
    windows.alert = m_alert.get();
    windows.returnState = deps.returnState;
    windows.localSettings = deps.localSettings;
    windows.myId = deps.myId;
    windows.chatAvatar = deps.chatAvatar;
    windows.people = deps.people;
    windows.openChat = deps.openChat;
    windows.writeTo = deps.writeTo;
    windows.showProfile = deps.showProfile;
    windows.defaults = deps.defaults;
    // The account gives the session, the chats and the rooms; the windows the rest.
    CallSnapshots::Ports snapshots = deps.snapshots;
    snapshots.toast = [self](const QString& text) {
        if (self)
            self->showToast(text);
    };
    // A plain function that hands on the dialog's task, not a coroutine itself, so its captures
    // are not needed once it returns. With no call window up, the dialog gets a null parent.
    snapshots.askSavePath = [self](QString proposed) -> QCoro::Task<std::optional<QString>> {
        QPointer<QWidget> over = self ? self->callWindow() : nullptr;
        return askSaveFilePath(over, QStringLiteral("Сохранить снимок"), std::move(proposed),
                               {QStringLiteral("image/png")});
    };
    snapshots.showMainWindow = [mainWindow] {
        if (QWidget* window = mainWindow ? mainWindow() : nullptr) {
            window->show();
            window->raise();
            window->activateWindow();
        }
    };
    // The menu closes first, so that the picture shows the call without it.
    snapshots.settle = [] { return QCoro::sleepFor(std::chrono::milliseconds(180)); };
    m_recipientRequest = std::make_unique<CallCaptureRecipients>();
    // The snapshots and the host below share this one request by address, so it is declared before
    // both and destroyed after them.
    snapshots.recipients = m_recipientRequest.get();
    m_snapshots = std::make_unique<CallSnapshots>(std::move(snapshots));
    // The chats and the session check are read from deps.snapshots because the local copy was
    // moved away just above.
    m_recipients = std::make_unique<CallCaptureRecipientHost>(
        *m_recipientRequest, *m_snapshots, deps.snapshots.chats, deps.snapshots.isCurrent,
        mainWindow ? mainWindow() : nullptr);
    // The last use of the parameter: the lambdas and the host above needed it whole, so the move
    // cannot come earlier.
    windows.mainWindow = std::move(mainWindow);
    // The media makes the video views.
    const std::function<CallVideoViews*()> videoViewsOf = media.videoViews;
    windows.videoViews = videoViewsOf;
    std::function<bool()> granted = media.cameraGranted;
    // Held weakly by the stored factories, which therefore do not prolong the call state; each
    // locks it when run and does without a call if it is gone.
    std::weak_ptr<CoordinatorCallState> state = m_state;
    CallScreenController::DirectPeer directPeer = deps.directPeer;
    windows.makeController = [granted, self, state, directPeer](CallScreenState& call, const CallUI::Route& route,
                                                    CallScreenHost host) -> std::unique_ptr<CallScreenControllerPort> {
        CallScreenController::CameraAccess access;
        // The media answers yes or no at once while the controller takes a task; this coroutine
        // awaits nothing. Without a camera check, access stays empty.
        if (granted)
            access = [granted]() -> QCoro::Task<bool> { co_return granted(); };
        auto controller =
            std::make_unique<CallScreenController>(call, route, std::move(host), nullptr, std::move(access));
        controller->setContacts(&MacContacts::shared(), directPeer);
        // A picture of the call window as it is on screen.
        controller->setSnapshot([self, state](bool toChat) {
            const auto shown = state.lock();
            if (!self || !shown)
                return;
            // The capture goes on after this callback returns, and the window may close meanwhile;
            // the QPointer then reads null.
            QList<QPointer<QWidget>> windows{self->callWindow()};
            SharedTask::run(self->m_snapshots->captureCallSnapshot(shown, std::move(windows), toChat));
        });
        return controller;
    };
    std::shared_ptr<MacCallDevices> devices = deps.devices;
    std::function<ChatWallpaperChoice()> wallpaperChoice = deps.wallpaperChoice;
    std::function<QWidget*()> wallpaper = deps.wallpaper;
    windows.makeScreen = [state, devices, videoViewsOf, wallpaperChoice,
                          wallpaper](CallScreenControllerPort& port) -> QWidget* {
        const auto call = state.lock();
        // The picture is built from the concrete controller that makeController returns. For
        // another port, or with the call state gone, the caller gets an empty widget, not null.
        auto* controller = dynamic_cast<CallScreenController*>(&port);
        if (!call || !controller)
            return new QWidget;
        CallVideoViews* const videoViews = videoViewsOf ? videoViewsOf() : nullptr;
        // The choices live with the controller; the store with the account.
        if (devices && !controller->devices())
            controller->setDevices(new MacCallDeviceChoices(*devices, controller));
        // The makers below capture this reference, so the controller has to outlive the screen
        // built from them.
        CallScreenControls& controls = controller->screenControls();
        CallScreenView::Makers makers;
        // Each layer is made once and follows the controls (without a video thread the
        // video views draw placeholders).
        // The chat wallpaper under the tint that keeps the call's texts readable on it.
        makers.background = [wallpaper](CallScreenView&) -> QWidget* { return wallpaper ? wallpaper() : nullptr; };
        // The choice and the palette are read at each call, not captured, so a later call follows
        // a changed wallpaper or theme.
        makers.scrim = [wallpaperChoice] {
            const ChatWallpaperChoice choice = wallpaperChoice ? wallpaperChoice() : ChatWallpaperChoice::theme;
            return CallUI::Wallpaper::scrim(ViewTheme::current().colors().palette, choice);
        };
        makers.header = [&controls](CallScreenView&) -> QWidget* { return new CallScreenHeader(controls); };
        makers.directVideo = [&controls, videoViews](CallScreenView&) -> QWidget* {
            return new DirectMainPicture(controls, videoViews);
        };
        makers.stage.participants = [&controls, videoViews](StageArea& area) -> QWidget* {
            return ParticipantStage::inArea(controls, videoViews, area);
        };
        // Runs before waitingCard is assigned, so the card set below stands whatever this call
        // puts in the makers.
        addOverlayLayers(makers, controls);
        // The maker itself holds the call state strongly, while the card's buttons and its update
        // slot lock a weak pointer and do nothing once the state is gone.
        makers.stage.waitingCard = [call](StageArea&) -> QWidget* {
            std::weak_ptr<CoordinatorCallState> weak = call;
            const auto actions = [weak] {
                WaitingCallCard::Actions actions;
                actions.onAccept = [weak] {
                    if (const auto state = weak.lock())
                        state->acceptWaiting();
                };
                actions.onDecline = [weak] {
                    if (const auto state = weak.lock())
                        state->declineWaiting();
                };
                actions.onMerge = [weak] {
                    if (const auto state = weak.lock())
                        state->coordinator()->mergeWaiting();
                };
                return actions;
            };
            auto* card = new WaitingCallCard(call->waitingCall().value_or(WaitingCall{}), actions(),
                                             call->coordinator()->waitingTransition().has_value());
            // Queued, so the slot runs after the emitting code has returned and reads the state as
            // that code left it. The card is the context: no update reaches a deleted card.
            QObject::connect(call.get(), &CallScreenState::objectWillChange, card, [card, weak] {
                const auto state = weak.lock();
                if (!state)
                    return;
                // When the waiting call has gone, the card keeps its last texts until it is
                // removed; the busy mark is still updated.
                if (const auto waiting = state->waitingCall())
                    card->setWaiting(*waiting);
                card->setBusy(state->coordinator()->waitingTransition().has_value());
            }, Qt::QueuedConnection);
            return card;
        };
        auto* screen = new CallScreenView(controls, std::move(makers));
        screen->setObjectName(QStringLiteral("callScreen"));
        return screen;
    };
    // Copied while deps is whole, as it is moved into the incoming presenter at the end.
    const InviteDirectory directory = deps.inviteDirectory;
    const std::function<std::optional<QString>()> myId = deps.myId;
    // With the call state gone this returns null and does not call finish, so the caller has to
    // handle a missing sheet.
    windows.makeInviteSheet = [state, directory, myId, self](QWidget* parent,
                                                             std::function<void(bool)> finish) -> QWidget* {
        const auto call = state.lock();
        if (!call)
            return nullptr;
        auto model = std::make_unique<InviteScreenModel>(
            call, std::make_unique<InviteCandidatesStore>(directory), myId ? myId() : std::nullopt,
            [self](const QString& text) {
                if (self)
                    self->showToast(text);
            },
            std::move(finish));
        return new InviteScreen(std::move(model), parent);
    };
    m_presenter = std::make_unique<CallUIPresenter>(m_state, std::move(windows));

    IncomingCallPresenter::Links links;
    // The links capture plain this, which holds because m_incoming belongs to this object and is
    // the first thing its destructor resets.
    links.open = [this](const CallUI::Route& route) { open(route); };
    links.screenOpen = [this] { return m_presenter->controller() != nullptr; };
    // Comes after m_presenter and m_alert, both dereferenced here for the panel window.
    m_incoming = std::make_unique<IncomingCallPresenter>(coordinator, std::move(deps), std::move(links),
                                                         std::make_unique<IncomingPanelWindow>(*m_presenter, *m_alert));
}

AppCallWindows::~AppCallWindows()
{
    // The panel's slot first, then the windows, then their alert.
    m_incoming.reset();
    // The controllers' snapshot callbacks reach m_snapshots, which is still alive here: it goes
    // after this body, with the remaining members.
    m_presenter.reset();
    m_alert.reset();
}

void AppCallWindows::open(const CallUI::Route& route)
{
    // Before the call screen comes up, so that the ringing panel does not stay over it. An answer
    // from the panel arrives here too, through links.open.
    m_incoming->dismiss();
    m_presenter->present(route);
}

void AppCallWindows::showIncoming(const IncomingCallInfo& info)
{
    // closeAll() ends the presenter's session but keeps this object, so a call ringing later
    // resumes the session before its panel is handed over.
    m_presenter->resumeSession();
    m_incoming->showIncoming(info);
}

void AppCallWindows::closeAll()
{
    m_incoming->closeAll();
    m_presenter->endSession();
}

void AppCallWindows::showToast(const QString& text) { m_presenter->showToast(text); }

MakeCallPresenter appCallWindows(std::function<QWidget*()> mainWindow)
{
    return [mainWindow](CallCoordinator& coordinator, CallPresenterDependencies deps,
                        const std::shared_ptr<CallMediaPort>& media) -> std::unique_ptr<CallWindowPresenter> {
        // Media of another kind gives a null pointer here: the camera then counts as granted, log
        // lines are dropped and no video views are set, which leaves the screens with
        // placeholders.
        const auto desktop = std::dynamic_pointer_cast<CallDesktopMedia>(media);
        CallScreenMedia screen = desktop ? CallScreenMedia::over(desktop)
                                        : CallScreenMedia{[] { return true; }, [](const QString&) {}};
        // mainWindow is copied, not moved, so the same maker can be called again for another
        // coordinator.
        return std::make_unique<AppCallWindows>(coordinator, std::move(deps), std::move(screen), mainWindow);
    };
}

} // namespace qelt
