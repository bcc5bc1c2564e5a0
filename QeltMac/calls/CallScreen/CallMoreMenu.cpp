/*
 * Offers the call's less frequent actions as rows and passes a chosen one to the controller's
 * closeMore(). The rows are fixed after construction; refresh() alters just the share row's text
 * and state and whether the camera switch is shown. It runs on signals from the controller and the
 * call, and from menuShown() after the devices are listed again.
 */
#include "CallScreen/CallMoreMenu.h"

#include "CallScreen/CallDevicesView.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/MenuRow.h"

#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// Has to agree with the rule in CallControlsView::looks(), or the menu and the bar would disagree
// about the camera.
bool cameraOn(const CallScreenState& call)
{
    return call.hasLocalVideo() && !call.cameraOff() && !call.isScreenSharing();
}

} // namespace

CallMoreMenu::CallMoreMenu(CallScreenControls& controls, QWidget* parent) : QWidget(parent), m_controls(controls)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    const QPointer<CallScreenControls> target(&controls);
    // Each row's own action, run by the controller after the menu closed.
    const auto after = [target](std::function<void(CallScreenControls&)> action) {
        return [target, action = std::move(action)] {
            if (!target)
                return;
            // The controller is checked again inside, because the action runs later and the
            // controller may be gone by then.
            target->closeMore([target, action] {
                if (target)
                    action(*target);
            });
        };
    };
    // Stores a row under its enum value and appends it to the column, so the order of these calls
    // sets the order on screen.
    const auto add = [&](Row which, const char* symbol, const QString& text,
                         std::function<void(CallScreenControls&)> action) {
        m_rows[which] = new MenuRow(QString::fromLatin1(symbol), text, true, after(std::move(action)), this);
        column->addWidget(m_rows[which]);
    };
    add(share, "rectangle.on.rectangle", QString(), [](CallScreenControls& c) { c.toggleScreenShare(); });
    add(addPerson, "person.badge.plus", QStringLiteral("Добавить участника"),
        [](CallScreenControls& c) { c.startAddingParticipant(); });
    add(devices, "speaker.wave.2.fill", CallDevicesView::title, [](CallScreenControls& c) { c.openDevicePicker(); });
    add(switchCamera, "camera.rotate", CallUI::CallScreen::switchCameraLabel,
        [](CallScreenControls& c) { c.call().switchCamera(); });
    add(saveSnapshot, "camera.viewfinder", QStringLiteral("Скриншот — сохранить…"),
        [](CallScreenControls& c) { c.captureSnapshot(false); });
    add(snapshotToChat, "photo.badge.arrow.down", QStringLiteral("Скриншот — в чат"),
        [](CallScreenControls& c) { c.captureSnapshot(true); });
    add(link, "chart.bar.fill", CallUI::CallScreen::linkRow, [](CallScreenControls& c) { c.setDiagramOpen(true); });
    // 300 wide at any text scale: a row's text too long for it wraps, none is cut.
    setFixedWidth(300);

    connect(&controls, &CallScreenControls::changed, this, &CallMoreMenu::refresh);
    connect(&controls.call(), &CallScreenState::objectWillChange, this, &CallMoreMenu::refresh);
    refresh();
}

// Hidden rows take no room in the layout, so the height shrinks with them.
QSize CallMoreMenu::sizeHint() const
{
    return {width(), layout()->totalHeightForWidth(width())};
}

QList<MenuRow*> CallMoreMenu::shownRows() const
{
    QList<MenuRow*> shown;
    for (MenuRow* row : m_rows) {
        // isHidden() tells whether the row itself was hidden; isVisible() would be false for all
        // rows while the menu is closed.
        if (!row->isHidden())
            shown.append(row);
    }
    return shown;
}

void CallMoreMenu::refresh()
{
    const CallScreenState& call = m_controls.call();
    const bool sharing = call.isScreenSharing();
    MenuRow* shareRow = m_rows[share];
    shareRow->setText(sharing ? QStringLiteral("Остановить показ") : QStringLiteral("Поделиться экраном"));
    shareRow->setAccessibleName(shareRow->text());
    // Stopping is possible in any state, also on hold; starting needs a call that has begun and is
    // not on hold.
    shareRow->setEnabled(sharing || (!call.onHold() && call.talkStartedAt().has_value()));
    const CallDeviceChoices* choices = m_controls.devices();
    // Switching needs a running camera and a second one to go to. No device list hides the row
    // too.
    m_rows[switchCamera]->setHidden(!(cameraOn(call) && choices && choices->cameras().size() >= 2));
    // A hidden row or a text that now wraps changes the height.
    adjustSize();
}

void CallMoreMenu::menuShown()
{
    // The devices come first, since refresh() counts the cameras.
    if (CallDeviceChoices* choices = m_controls.devices())
        choices->refresh();
    refresh();
}

} // namespace qelt
