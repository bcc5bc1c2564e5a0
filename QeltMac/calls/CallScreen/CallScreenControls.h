#pragma once
// What the call screen's views read of the screen's controller and ask of it beside what
// the stage reads: the open flags of its menus and sheets (each written back when the
// view closes them), the sources a share may show, the controls' visibility, and the
// operations behind the buttons. The controller decides; the views only show and
// forward. Main thread only.

#include "CallMedia/CallScreenState.h"
#include "CallMedia/ScreenShareTarget.h"
#include "CallScreen/CallChrome.h"
#include "CallScreen/CallScreenModel.h"
#include "CallScreen/CallStageControls.h"

#include <QtCore/QObject>

#include <functional>
#include <vector>

namespace qelt {

class CallDeviceChoices;

class CallScreenControls : public CallStageControls {
    Q_OBJECT
public:
    using CallStageControls::CallStageControls;
    ~CallScreenControls() override = default;

    // The devices the device menu offers; none lists nothing.
    virtual CallDeviceChoices* devices() const = 0;

    virtual bool moreOpen() const = 0;
    virtual void setMoreOpen(bool open) = 0;
    virtual bool devicePickerOpen() const = 0;
    virtual void setDevicePickerOpen(bool open) = 0;
    virtual bool sourcePickerOpen() const = 0;
    virtual void setSourcePickerOpen(bool open) = 0;
    virtual bool sharePromptOpen() const = 0;
    virtual void setSharePromptOpen(bool open) = 0;
    virtual bool shareDeniedOpen() const = 0;
    virtual void setShareDeniedOpen(bool open) = 0;
    // What the source picker offers, in the order loaded.
    virtual std::vector<ScreenSource> sources() const = 0;

    virtual void toggleCamera() = 0;
    // Lists the devices anew, then opens the device menu.
    virtual void openDevicePicker() = 0;
    virtual void toggleHold() = 0;
    // Closes the more menu and runs `then` a moment after it closed.
    virtual void closeMore(std::function<void()> then) = 0;
    virtual void toggleScreenShare() = 0;
    virtual void chooseSource(const ScreenSource& source) = 0;
    // The share prompt's "go on" and the denied sheet's settings button.
    virtual void confirmScreenShare() = 0;
    virtual void openScreenRecordingSettings() = 0;
    // Hangs up and closes the screen.
    virtual QCoro::Task<void> awaitPendingTask() = 0;
    // A snapshot of the call window, saved or queued in the call's chat.
    virtual void captureSnapshot(bool toChat) = 0;

    // The controls (header and bar) are shown; false while they are hidden.
    virtual bool chromeVisible() const = 0;
    virtual bool hintVisible() const = 0;
    virtual void pointerMoved() = 0;
    virtual void showChrome() = 0;
    virtual void hideChromeOnTap() = 0;

    virtual std::optional<CallUI::ScreenModel::Banner> banner() const = 0;
    virtual std::optional<CallUI::Chrome::PeerNotice> peerNotice() const = 0;
    virtual void dismissNotice() = 0;
    // The room the bar and the notices take at the bottom of the screen.
    virtual void reportBottomInset(double inset) = 0;
};

} // namespace qelt
