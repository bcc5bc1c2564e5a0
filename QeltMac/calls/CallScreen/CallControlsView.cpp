/*
 * Maps the call's state to six button looks and keeps them and three popovers in step with it.
 * looks() computes from the call alone; refresh() hands its result to the buttons and then syncs
 * the popovers. Clicks travel the other way, through the controller or the call, and their change
 * signals bring refresh() back. Whether a popover is open is a flag in the controller, read and
 * written through bindings, so this view keeps no copy of it.
 */
#include "CallScreen/CallControlsView.h"

#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallColors.h"
#include "CallScreen/CallDevicesView.h"
#include "CallScreen/CallMoreMenu.h"
#include "CallScreen/CallPopover.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/ScreenSourcePicker.h"
#include "Support/SharedTask.h"
#include "ViewKit/ViewTheme.h"
#include "CallViews/CallViewColors.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {
constexpr double innerVertical = 14, innerSide = 10;
} // namespace

// Fills one slot per button, indexed by the Button enum, and sets just the fields that matter for
// it. Anything not assigned here keeps the default of Look, so a new field needs a sensible
// default or a line per button.
std::array<CallControlButton::Look, CallControlsView::buttonCount> CallControlsView::looks(const CallScreenState& call)
{
    using Look = CallControlButton::Look;
    const bool onHold = call.onHold();
    const bool talkStarted = call.talkStartedAt().has_value();
    // While the screen is shared the camera counts as off.
    const bool cameraOn = call.hasLocalVideo() && !call.cameraOff() && !call.isScreenSharing();
    // Hold can be used once talk has started, or while already on hold so that the call can be
    // resumed. With onHold false and no start time this is true, and the button below is both
    // dimmed and disabled.
    const bool holdIdle = !onHold && !talkStarted;
    std::array<Look, buttonCount> looks;
    Look& cameraLook = looks[camera];
    cameraLook.symbol = QStringLiteral("video.fill");
    cameraLook.label = CallUI::CallScreen::videoLabel;
    cameraLook.value = cameraOn ? QStringLiteral("включено") : QStringLiteral("выключено");
    cameraLook.help = QStringLiteral("Камера (Ctrl+Shift+V)");
    cameraLook.active = cameraOn;
    // Dimmed changes the look and leaves enabled alone; of the six, the hold button is the one
    // that is also switched off.
    cameraLook.dimmed = onHold;

    const QString devices = QStringLiteral("Микрофон, динамик и камера");
    Look& soundLook = looks[sound];
    soundLook.symbol = QStringLiteral("speaker.wave.2.fill");
    soundLook.label = QStringLiteral("Звук");
    soundLook.spokenLabel = devices;
    soundLook.help = devices;

    Look& microphoneLook = looks[microphone];
    microphoneLook.symbol = QStringLiteral("mic.slash.fill");
    microphoneLook.label = CallUI::CallScreen::muteLabel;
    microphoneLook.spokenLabel = CallUI::CallScreen::muteSpoken;
    microphoneLook.value = call.muted() ? QStringLiteral("микрофон выключен") : QStringLiteral("микрофон включён");
    microphoneLook.help = CallUI::CallScreen::muteSpoken + QStringLiteral(" (Ctrl+Shift+M)");
    // Active here means muted, the reverse of the camera button, where active means the device is
    // on. The value text spells the state out for the same reason.
    microphoneLook.active = call.muted();
    microphoneLook.dimmed = onHold;

    looks[more].symbol = QStringLiteral("ellipsis");
    looks[more].label = QStringLiteral("Ещё");

    Look& holdLook = looks[hold];
    holdLook.symbol = onHold ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
    holdLook.label = onHold ? QStringLiteral("Продолжить") : QStringLiteral("Удержание");
    holdLook.active = onHold;
    holdLook.dimmed = holdIdle;
    holdLook.enabled = !holdIdle;

    Look& endLook = looks[end];
    endLook.symbol = QStringLiteral("phone.down.fill");
    endLook.label = CallUI::CallScreen::endLabel;
    endLook.help = CallUI::CallScreen::endLabel + QStringLiteral(" (Ctrl+Shift+E)");
    endLook.fill = CallViewColors::shared().end;
    return looks;
}

double CallControlsView::maxPanelWidth(double screenWidth)
{
    // The step sits at 600: a screen 599 wide gets 420, one 600 wide gets 640.
    return screenWidth >= 600 ? 640 : 420;
}

CallControlsView::CallControlsView(CallScreenControls& controls, QWidget* parent)
    : QWidget(parent), m_controls(controls)
{
    // The callbacks below hold this guarded pointer instead of the reference, so a click or a
    // popover query that comes after the controller is destroyed does nothing or reads as closed.
    const QPointer<CallScreenControls> target(&controls);
    const auto on = [target](std::function<void(CallScreenControls&)> action) {
        return [target, action = std::move(action)] {
            if (target)
                action(*target);
        };
    };
    m_buttons[camera] = new CallControlButton(on([](CallScreenControls& c) { c.toggleCamera(); }), this);
    m_buttons[sound] = new CallControlButton(on([](CallScreenControls& c) { c.openDevicePicker(); }), this);
    m_buttons[microphone] = new CallControlButton(on([](CallScreenControls& c) { c.call().toggleMute(); }), this);
    m_buttons[more] = new CallControlButton(on([](CallScreenControls& c) { c.setMoreOpen(true); }), this);
    m_buttons[hold] = new CallControlButton(on([](CallScreenControls& c) { c.toggleHold(); }), this);
    // The click returns at once; the call ends on its own time.
    m_buttons[end] = new CallControlButton(on([](CallScreenControls& c) { SharedTask::run(c.awaitPendingTask()); }), this);

    auto* column = new QVBoxLayout(this);
    // The layout covers the whole widget, including the transparent band around the painted panel,
    // so both margins add up: 14 + 10 = 24 at the sides, 8 + 14 = 22 on top, 12 + 14 = 26 below.
    column->setContentsMargins(int(outerSide + innerSide), int(outerTop + innerVertical), int(outerSide + innerSide),
                               int(outerBottom + innerVertical));
    column->setSpacing(int(rowsSpacing));
    // The rows start at enum values 0 and 3 and take three buttons in sequence, so the enum's
    // order is also the order on screen. Reordering it moves buttons, and a different count needs
    // another loop.
    for (int first : {camera, more}) {
        auto* row = new QHBoxLayout();
        row->setSpacing(int(rowSpacing));
        for (int i = first; i < first + 3; ++i)
            row->addWidget(m_buttons[i], 1, Qt::AlignTop);
        column->addLayout(row);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // Ties a popover to one controller flag by a getter and a setter, so the same code serves the
    // three popovers.
    const auto binding = [target](bool (CallScreenControls::*get)() const, void (CallScreenControls::*set)(bool)) {
        return CallPopover::Binding{[target, get] { return target && (target.data()->*get)(); },
                                    [target, set](bool open) {
                                        if (target)
                                            (target.data()->*set)(open);
                                    }};
    };
    auto* devicesView = new CallDevicesView(controls.devices(), true);
    m_devicePopover = new CallPopover(devicesView, m_buttons[sound],
                                      binding(&CallScreenControls::devicePickerOpen, &CallScreenControls::setDevicePickerOpen));
    // Devices may have come or gone since the menu was last open, so the lists are read again on
    // showing.
    m_devicePopover->onShown = [devicesView] { devicesView->refreshDevices(); };
    auto* moreMenu = new CallMoreMenu(controls);
    m_morePopover = new CallPopover(moreMenu, m_buttons[more],
                                    binding(&CallScreenControls::moreOpen, &CallScreenControls::setMoreOpen));
    m_morePopover->onShown = [moreMenu] { moreMenu->menuShown(); };
    m_sourcePopover = new CallPopover(new ScreenSourcePicker(controls), this,
                                      binding(&CallScreenControls::sourcePickerOpen, &CallScreenControls::setSourcePickerOpen));

    // Both sources are needed: the looks come from the call, while the popover flags live in the
    // controller.
    connect(&controls, &CallScreenControls::changed, this, &CallControlsView::refresh);
    connect(&controls.call(), &CallScreenState::objectWillChange, this, &CallControlsView::refresh);
    // A theme change can alter the buttons' size hints without any change in the call. The buttons
    // invalidate theirs first, then the bar does so for its parent's layout.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        for (CallControlButton* button : m_buttons)
            button->updateGeometry();
        updateGeometry();
    });
    // Must stay last: refresh() uses the six buttons and the three popovers without null checks.
    refresh();
}

void CallControlsView::setScreenWidth(double width)
{
    if (width == m_screenWidth)
        return;
    m_screenWidth = width;
    // The maximum applies to the widget, not the panel, so the transparent sides are added back: a
    // screen 800 wide gives 640 + 28 = 668, one 500 wide gives 420 + 28 = 448.
    setMaximumWidth(int(maxPanelWidth(width) + 2 * outerSide));
}

void CallControlsView::refresh()
{
    const auto all = looks(m_controls.call());
    for (int i = 0; i < buttonCount; ++i)
        m_buttons[i]->setLook(all[i]);
    m_devicePopover->sync();
    m_morePopover->sync();
    m_sourcePopover->sync();
}

void CallControlsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Cuts off the outer band that the layout margins also count in; nothing is painted there.
    const QRectF panel = QRectF(rect()).adjusted(outerSide, outerTop, -outerSide, -outerBottom);
    // The translucent material of the panel.
    painter.setPen(QPen(withOpacity(Qt::white, 0.08), 1));
    painter.setBrush(kitColor(CallUI::CallColors::controlPanelOverVideo));
    // The half-pixel inset centres the 1-pixel outline inside the panel's edge, so it is not split
    // across two pixel rows.
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace qelt
