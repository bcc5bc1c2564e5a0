/*
 * Builds the windows of the calls: the small panel for an incoming call and the call screen
 * itself. One coordinator-backed state feeds a CallUIPresenter, which gets its controllers and
 * screens from makers handed to it here, while an IncomingCallPresenter shows the panel and
 * reaches the screen through links back into AppCallWindows. The two meet at the panel: once
 * shown, it is registered with the CallUIPresenter, and hiding it goes through there while it is
 * still the registered one. The links use the CallUIPresenter without a check, so it is made first
 * and destroyed last. The widgets and button handlers hold the call's objects by QPointer, since a
 * widget may outlast them.
 */
#include "Services/AppCallWindows.h"

#include "Services/CallScreenController.h"

#include "CallMedia/CallScreenState.h"
#include "CallMedia/MacCallDevices.h"
#include "CallMedia/WebRTCMedia.h"
#include "CallScreen/CallDevicesView.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/CallScreenView.h"
#include "CallViews/CallAvatar.h"
#include "CallViews/CallViewColors.h"
#include "ViewKit/ViewTheme.h"

#include "CallHistory/InviteCandidate.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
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
    // A model that is already destroyed counts as closed, so the presenter does not wait for one
    // that can no longer answer.
    bool isClosed() const override { return !m_model || m_model->closed(); }
    void closeAsCancelled() override
    {
        if (m_model)
            m_model->close();
    }

private:
    // Not owned: the slot goes to the presenter and may outlive the model, and each method then
    // does nothing or answers closed.
    QPointer<IncomingCallModel> m_model;
};

// Keeps one panel at a time. With a presenter the panel is registered there and closed through it;
// without one this class deletes the panel itself.
class IncomingPanelWindow final : public IncomingCallPanelPort {
public:
    explicit IncomingPanelWindow(CallUIPresenter& presenter) : m_presenter(&presenter) {}
    void show(IncomingCallModel& model) override
    {
        // The previous panel and its slot leave first, so that setIncoming() below never meets the
        // slot of an earlier call.
        hide();
        m_panel = new IncomingCallPanel(model);
        m_panel->adjustSize();
        // Top right corner of the area free of docks and bars. For an area 1920 wide starting at
        // 0,0, right() is 1919, so the 380 wide panel lands at x = 1919 - 380 - 16 = 1523 and y =
        // 12. With no screen the panel keeps its default place.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            m_panel->move(area.right() - m_panel->width() - 16, area.top() + 12);
        }
        m_panel->show();
        // The slot and the panel go over together, so that the presenter can end the model and
        // close its panel as one. If the presenter is gone, the panel still shows and hide()
        // deletes it.
        if (m_presenter)
            m_presenter->setIncoming(std::make_unique<PanelModelSlot>(model), m_panel);
    }
    // The panel may have been replaced or dropped on the presenter's side, so closeIncoming() is
    // called only while both sides name the same one; otherwise a newer panel could be closed by
    // mistake. deleteLater() is used because hide() can be reached from a click on the panel's own
    // button.
    void hide() override
    {
        // The presenter's slot goes with the panel.
        if (m_presenter && m_presenter->incomingPanel() == m_panel.data())
            m_presenter->closeIncoming();
        else if (m_panel)
            m_panel->deleteLater();
        m_panel = nullptr;
    }
    // The launcher marks the main window while the program is in the background; the
    // panel itself is the notice.
    void requestAttention(const IncomingCallInfo&) override
    {
        // An active window means the user is already in the program, so nothing needs marking.
        if (QApplication::activeWindow())
            return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow*>(window)) {
                // Only the first main window found is marked. The alert is given no duration, so
                // it lasts until that window becomes active.
                QApplication::alert(window);
                return;
            }
    }
    void cancelAttention() override {}

private:
    QPointer<CallUIPresenter> m_presenter;
    // A QPointer because the presenter holds the panel too; if it is deleted there, this turns
    // null instead of dangling.
    QPointer<IncomingCallPanel> m_panel;
};

// Stands for the call screen's header: the title and the status line.
class HeaderStandIn final : public QWidget {
public:
    HeaderStandIn(CallScreenState& call, CallScreenController& controller, QWidget* parent = nullptr)
        : QWidget(parent), m_call(&call), m_controller(&controller)
    {
        setObjectName(QStringLiteral("callHeader"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 16, 24, 8);
        column->setSpacing(2);
        m_title = new QLabel(this);
        m_title->setObjectName(QStringLiteral("title"));
        m_title->setFont(ViewTheme::current().sizeFont(21, QFont::DemiBold));
        m_status = new QLabel(this);
        m_status->setObjectName(QStringLiteral("status"));
        m_status->setFont(ViewTheme::current().sizeFont(14));
        for (QLabel* label : {m_title, m_status}) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, CallViewColors::shared().text);
            label->setPalette(palette);
            column->addWidget(label, 0, Qt::AlignHCenter);
        }
        // Queued, so that refresh() reads the state after the code that sent the signal has
        // finished, not in the middle of its change. The controller's signal needs no such delay
        // and is taken directly.
        connect(&call, &CallScreenState::objectWillChange, this, &HeaderStandIn::refresh, Qt::QueuedConnection);
        connect(&controller, &CallScreenController::changed, this, &HeaderStandIn::refresh);
        refresh();
    }

private:
    void refresh()
    {
        // A queued refresh can arrive after the call or the controller is gone; the labels then
        // keep their last text.
        if (!m_call || !m_controller)
            return;
        m_title->setText(m_controller->callTitle());
        m_status->setText(m_call->statusText());
    }
    QPointer<CallScreenState> m_call;
    QPointer<CallScreenController> m_controller;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
};

// Stands for the participant stage: each person's avatar and name in the call's grid.
class PeopleStandIn final : public QWidget {
public:
    // Both signals only ask for a repaint, and everything is read anew in paintEvent(), so nothing
    // is cached here that could go stale. Qt merges several update() calls into one paint.
    PeopleStandIn(CallScreenControls& controls, StageArea& area) : m_controls(&controls), m_area(&area)
    {
        setObjectName(QStringLiteral("callPeople"));
        connect(&controls, &CallScreenControls::changed, this, qOverload<>(&QWidget::update));
        connect(&controls.call(), &CallScreenState::objectWillChange, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_controls || !m_area)
            return;
        const auto tiles = screenTiles(*m_controls);
        const double reserve = m_area->shares().panelReserve;
        // The strip the control panel reserves at the bottom is kept clear of tiles; the clamp
        // stops a window lower than that strip from giving a negative height.
        const QRectF free(0, 0, width(), std::max(0.0, height() - reserve));
        const auto grid = CallUI::ScreenModel::gridLayout(int(tiles.size()), free.width(), free.height());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const CallViewColors& colors = CallViewColors::shared();
        // Centres the grid with gaps of 8 between tiles. With 1000 free across and two columns of
        // 480, left = (1000 - 960 - 8) / 2 = 16.
        const double left = (free.width() - grid.columns * grid.tileWidth - (grid.columns - 1) * 8) / 2;
        const double top = (free.height() - grid.rows * grid.tileHeight - (grid.rows - 1) * 8) / 2;
        for (size_t i = 0; i < tiles.size(); ++i) {
            // Row by row from the left: with two columns, tile 3 falls in column 1, row 1. With no
            // tiles the loop never runs, so the column count is not divided by.
            const int column = int(i) % grid.columns, row = int(i) / grid.columns;
            // The first row stays at least 8 from the top edge. With 600 free and two rows of 290,
            // top is (600 - 580 - 8) / 2 = 6, so the rows start at 8 and 306.
            const QRectF cell(left + column * (grid.tileWidth + 8), std::max(8.0, top) + row * (grid.tileHeight + 8),
                              grid.tileWidth, grid.tileHeight);
            painter.setPen(tiles[i].speaking ? QPen(colors.speaking, 3) : Qt::NoPen);
            painter.setBrush(colors.tile);
            // The outline is drawn centred on its path, so half of the 3 wide speaking pen is
            // taken off each side to keep it inside the cell.
            painter.drawRoundedRect(cell.adjusted(1.5, 1.5, -1.5, -1.5), 14, 14);
            // Sized by the shorter side so that it fits wide and tall cells alike: a 480 by 290
            // cell gives 130.5. It sits 10 above the centre to leave room for the name in the band
            // 34 above the bottom edge.
            const double side = std::min(cell.width(), cell.height()) * 0.45;
            CallAvatar avatar{tiles[i].avatarUrl, tiles[i].name, side / 2, colors.avatar, 2};
            paintCallAvatar(painter, QRectF(cell.center().x() - side / 2, cell.center().y() - side / 2 - 10, side, side),
                            QImage(), avatar);
            painter.setPen(colors.text);
            painter.setFont(ViewTheme::current().sizeFont(14, QFont::Medium));
            painter.drawText(QRectF(cell.left() + 8, cell.bottom() - 34, cell.width() - 16, 24), Qt::AlignCenter,
                             tiles[i].isLocal() ? QStringLiteral("Вы") : tiles[i].name);
        }
    }

private:
    QPointer<CallScreenControls> m_controls;
    QPointer<StageArea> m_area;
};

// The buttons refuse focus so that a click on the panel does not draw the keyboard to it. The
// parent owns the button, and the object name is what tells buttons apart whatever their text.
QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(text);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// Shows the caller as the model describes them at this moment; the labels do not follow later
// changes, and each show() makes a new panel. The window flags keep it frameless, on top and
// without focus.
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
    // The handlers hold the model weakly: the panel is deleted on a later turn of the event loop,
    // so a click may still come after the model is gone, and is then ignored.
    QPointer<IncomingCallModel> target(&model);
    auto* decline = button(CallUI::Incoming::declineLabel, QStringLiteral("decline"), this);
    connect(decline, &QPushButton::clicked, this, [target] {
        if (target)
            target->decline();
    });
    row->addWidget(decline);
    // A video call offers two ways to accept, a voice call one. The full accept is named "accept"
    // in both cases, so code that looks the button up by name need not know the kind of call.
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

// The coordinator must already be owned by a shared_ptr, or shared_from_this() throws. The fields
// of deps are copied one by one into the presenter's dependencies, because deps itself is moved
// into the incoming presenter at the end; anything read from it must be read before that.
AppCallWindows::AppCallWindows(CallCoordinator& coordinator, CallPresenterDependencies deps, CallScreenMedia media,
                               std::function<QWidget*()> mainWindow)
    // A copy: the camera check below reads the media too.
    : m_state(std::make_shared<CoordinatorCallState>(coordinator.shared_from_this(), media))
{
    CallUIPresenter::Dependencies windows;
    windows.myId = deps.myId;
    windows.chatAvatar = deps.chatAvatar;
    windows.people = deps.people;
    windows.openChat = deps.openChat;
    windows.writeTo = deps.writeTo;
    windows.showProfile = deps.showProfile;
    windows.mainWindow = std::move(mainWindow);
    std::function<bool()> granted = media.cameraGranted;
    windows.makeController = [granted](CallScreenState& call, const CallUI::Route& route, CallScreenHost host)
        -> std::unique_ptr<CallScreenControllerPort> {
        // With no camera check in the media, access stays empty and the controller is given none.
        // The wrapping coroutine never suspends before it calls granted, so its captures are used
        // while the lambda still exists; a wait placed ahead of that call would break this.
        CallScreenController::CameraAccess access;
        if (granted)
            access = [granted]() -> QCoro::Task<bool> { co_return granted(); };
        return std::make_unique<CallScreenController>(call, route, std::move(host), nullptr, std::move(access));
    };
    // Weak, so that the maker kept by the presenter does not hold the state alive by itself. If
    // the state is gone, or the port is another kind of controller, the maker returns an empty
    // widget and never null.
    std::weak_ptr<CoordinatorCallState> state = m_state;
    std::shared_ptr<MacCallDevices> devices = deps.devices;
    windows.makeScreen = [state, devices](CallScreenControllerPort& port) -> QWidget* {
        const auto call = state.lock();
        auto* controller = dynamic_cast<CallScreenController*>(&port);
        if (!call || !controller)
            return new QWidget;
        // The choices live with the controller; the store with the account.
        if (devices && !controller->devices())
            controller->setDevices(new MacCallDeviceChoices(*devices, controller));
        // The controls belong to the controller, and the participants maker below captures them by
        // reference, so the controller must outlive the makers.
        CallScreenControls& controls = controller->screenControls();
        CallScreenView::Makers makers;
        // This maker holds the state strongly, so the header can be built at any time while the
        // makers exist; the header itself keeps only a QPointer to it.
        makers.header = [call, controller](CallScreenView&) -> QWidget* {
            return new HeaderStandIn(*call, *controller);
        };
        makers.stage.participants = [&controls](StageArea& area) -> QWidget* {
            return new PeopleStandIn(controls, area);
        };
        auto* screen = new CallScreenView(controls, std::move(makers));
        screen->setObjectName(QStringLiteral("callScreen"));
        return screen;
    };
    // Made before m_incoming, whose panel window takes a reference to it in its constructor.
    m_presenter = std::make_unique<CallUIPresenter>(m_state, std::move(windows));

    IncomingCallPresenter::Links links;
    links.open = [this](const CallUI::Route& route) { open(route); };
    // The screen counts as open while the presenter has a controller.
    links.screenOpen = [this] { return m_presenter->controller() != nullptr; };
    m_incoming = std::make_unique<IncomingCallPresenter>(coordinator, std::move(deps), std::move(links),
                                                         std::make_unique<IncomingPanelWindow>(*m_presenter));
}

AppCallWindows::~AppCallWindows()
{
    // The panel's slot first, then the windows.
    m_incoming.reset();
    // Only now, since the links held by m_incoming call into m_presenter without checking it.
    m_presenter.reset();
}

// The incoming panel goes before the screen comes up, so the two never show the same call
// together. The incoming presenter's own open link leads here as well, so dismiss() can run inside
// one of its calls.
void AppCallWindows::open(const CallUI::Route& route)
{
    m_incoming->dismiss();
    m_presenter->present(route);
}

void AppCallWindows::showIncoming(const IncomingCallInfo& info) { m_incoming->showIncoming(info); }

// The same order as in the destructor: the incoming side, which can open a screen, ends before the
// screens do.
void AppCallWindows::closeAll()
{
    m_incoming->closeAll();
    m_presenter->endSession();
}

void AppCallWindows::showToast(const QString& text) { m_presenter->showToast(text); }

// The returned maker can be called repeatedly, so it copies mainWindow into each presenter instead
// of moving it away.
CallCenter::MakePresenter appCallWindows(std::function<QWidget*()> mainWindow)
{
    return [mainWindow](CallCoordinator& coordinator, CallPresenterDependencies deps,
                        const std::shared_ptr<CallMediaPort>& media) -> std::unique_ptr<CallWindowPresenter> {
        // With other media, or none, the cast gives null and the screen gets a camera check that
        // answers yes and a callback that does nothing, so both functions are set either way.
        const auto webrtc = std::dynamic_pointer_cast<WebRTCMedia>(media);
        CallScreenMedia screen = webrtc ? CallScreenMedia::over(webrtc)
                                        : CallScreenMedia{[] { return true; }, [](const QString&) {}};
        return std::make_unique<AppCallWindows>(coordinator, std::move(deps), std::move(screen), mainWindow);
    };
}

} // namespace qelt
