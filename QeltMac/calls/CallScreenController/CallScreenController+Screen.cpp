// The call screen's views over the controller: the device menu, the screen share's
// sources and sheets, the link diagram, what the stage reads of the call, the deferred
// sheet actions and the moderation of the current call.

#include "CallScreenController/CallScreenController.h"

#include "CallScreen/CallDevicesView.h"
#include "CallScreen/CallScreenControls.h"

#include "CallHistory/CallPeople.h"
#include "CallScreen/CallChrome.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"

#include <QtCore/QPointer>
#include <QtGui/QAccessible>

#include <algorithm>

namespace qelt {

namespace {

// The port the views read; every value and action is the controller's.
class ControllerScreenControls final : public CallScreenControls {
public:
    // The port keeps plain references to the controller and the call, so it must not outlive
    // either. The controller owns it and drops it first in its destructor.
    ControllerScreenControls(CallScreenController& controller, CallScreenState& call)
        : m_controller(controller), m_call(call)
    {
        connect(&controller, &CallScreenController::changed, this, &CallScreenControls::changed);
    }

    CallScreenState& call() const override { return m_call; }
    bool isDirectOneToOne() const override { return m_controller.isDirectOneToOne(); }
    bool directShowsVideo() const override { return m_controller.directHasVideo(); }
    std::vector<CallUI::ScreenModel::Tile> tiles() const override { return m_controller.tiles(); }
    QString screenTitle() const override { return m_controller.callTitle(); }
    std::optional<QString> directAvatarURL() const override { return m_controller.directAvatarURL(); }
    std::optional<QString> myAvatarUrl() const override { return m_controller.people().myAvatarUrl(); }
    bool canOpenChat() const override { return m_controller.directConnected(); }
    Date now() const override { return m_controller.now(); }
    bool severalCameras() const override { return m_controller.cameraCount() > 1; }

    std::optional<QString> focusedId() const override { return m_controller.focusedId(); }
    void setFocusedId(std::optional<QString> id) override { m_controller.setFocus(std::move(id)); }
    std::optional<QString> participantId() const override { return m_controller.participantId(); }
    void setParticipantId(std::optional<QString> id) override { m_controller.setParticipantId(std::move(id)); }
    bool pipSwapped() const override { return m_controller.pipSwapped(); }
    void setPipSwapped(bool swapped) override { m_controller.setPipSwapped(swapped); }
    bool diagramOpen() const override { return m_controller.diagramOpen(); }
    void setDiagramOpen(bool open) override { m_controller.setDiagramOpen(open); }
    void toggleDiagram() override { m_controller.toggleDiagram(); }

    void requestClose() override { m_controller.requestClose(); }
    QCoro::Task<bool> addParticipant() override { return m_controller.addParticipant(); }
    void openChat() override { m_controller.openChat(); }
    void reinvite(const InvitedPeer& person) override { m_controller.reinvite(person); }
    void writeTo(const CallUI::ScreenModel::Tile& tile) override { m_controller.writeTo(tile.id, tile.name); }
    void showFullscreen(const QString& tileId) override { m_controller.focusParticipant(tileId); }
    void showProfile(const QString& userId) override { m_controller.showProfile(userId); }
    void runAfterParticipant() override { m_controller.participantMenuDismissed(); }

    // Without a coordinated engine the set is empty, so no action is offered.
    QSet<CallModerationAction116> moderationActions(const QString& userId) const override
    {
        const auto engine = currentEngine();
        return engine ? engine->moderationActions116(userId) : QSet<CallModerationAction116>();
    }
    // An empty result means there was no engine to ask, while true or false is the engine's own
    // answer. The user id is taken by value because the coroutine may outlive the caller's string.
    QCoro::Task<std::optional<bool>> moderate(CallModerationAction116 action, QString userId) override
    {
        const auto engine = currentEngine();
        if (!engine)
            co_return std::nullopt;
        // Nothing of this object after the wait: the screen may be gone by then.
        m_lastEngine = engine;
        // The local shared pointer lives in the coroutine's frame and keeps the engine alive
        // through the wait, even if the call ends meanwhile.
        auto running = engine->moderate116(action, userId);
        const bool done = co_await std::move(running);
        co_return done;
    }
    // Reads the engine that moderate() used last, which need not be the current one. The weak
    // pointer does not prolong that engine's life, so once it is gone, or before any moderation,
    // there is no error to report.
    std::optional<QString> moderationError() const override
    {
        const auto engine = m_lastEngine.lock();
        return engine ? engine->lastError() : std::nullopt;
    }
    void showToast(const QString& text) override { m_controller.showMessage(text); }

    CallDeviceChoices* devices() const override { return m_controller.devices(); }
    bool moreOpen() const override { return m_controller.moreOpen(); }
    void setMoreOpen(bool open) override { m_controller.setMoreOpen(open); }
    bool devicePickerOpen() const override { return m_controller.devicePickerOpen(); }
    void setDevicePickerOpen(bool open) override { m_controller.setDevicePickerOpen(open); }
    bool sourcePickerOpen() const override { return m_controller.sourcePickerOpen(); }
    void setSourcePickerOpen(bool open) override { m_controller.setSourcePickerOpen(open); }
    bool sharePromptOpen() const override { return m_controller.sharePromptOpen(); }
    void setSharePromptOpen(bool open) override { m_controller.setSharePromptOpen(open); }
    bool shareDeniedOpen() const override { return m_controller.shareDeniedOpen(); }
    void setShareDeniedOpen(bool open) override { m_controller.setShareDeniedOpen(open); }
    std::vector<ScreenSource> sources() const override { return m_controller.sources(); }
    void toggleCamera() override { m_controller.toggleCamera(); }
    void openDevicePicker() override { m_controller.openDevicePicker(); }
    void toggleHold() override { m_controller.toggleHold(); }
    void closeMore(std::function<void()> then) override { m_controller.closeMore(std::move(then)); }
    void toggleScreenShare() override { m_controller.toggleScreenShare(); }
    void chooseSource(const ScreenSource& source) override { m_controller.chooseSource(source); }
    void confirmScreenShare() override { m_controller.requestScreenAccess(); }
    void openScreenRecordingSettings() override { m_controller.openScreenRecordingSettings(); }
    QCoro::Task<void> awaitPendingTask() override { return m_controller.awaitPendingTask(); }
    void captureSnapshot(bool toChat) override { m_controller.captureSnapshot(toChat); }
    bool chromeVisible() const override { return m_controller.chromeVisible(); }
    bool hintVisible() const override { return m_controller.hintVisible(); }
    void pointerMoved() override { m_controller.userActivity(); }
    void showChrome() override { m_controller.showChrome(); }
    void hideChromeOnTap() override { m_controller.hideChromeNow(); }
    std::optional<CallUI::ScreenModel::Banner> banner() const override { return m_controller.banner(); }
    std::optional<CallUI::Chrome::PeerNotice> peerNotice() const override { return m_controller.peerNotice(); }
    void dismissNotice() override { m_controller.dismissNotice(); }
    void reportBottomInset(double inset) override { m_controller.reportBottomInset(inset); }

private:
    // Only the coordinator's calls are moderated; a single engine offers nothing.
    std::shared_ptr<CallEngine> currentEngine() const
    {
        // For any other kind of call state the cast gives null, and the callers treat that as no
        // moderation.
        const auto* coordinated = dynamic_cast<const CoordinatorCallState*>(&m_call);
        return coordinated ? coordinated->coordinator()->current() : nullptr;
    }

    CallScreenController& m_controller;
    CallScreenState& m_call;
    std::weak_ptr<CallEngine> m_lastEngine;
};

// The kind shown in the source list wins over whatever kind the stored target carries.
ScreenShareTarget targetOf(const ScreenSource& source)
{
    ScreenShareTarget target = source.target;
    target.kind = source.kind;
    return target;
}

} // namespace

// Built on the first request and then kept, so the views get the same port each time. The
// reference is valid for as long as the controller lives.
CallScreenControls& CallScreenController::screenControls()
{
    if (!m_screenControls)
        m_screenControls = std::make_unique<ControllerScreenControls>(*this, m_call);
    return *m_screenControls;
}

// Shared setter for the open/closed flags of menus and sheets. The flag has to change before
// updateChrome runs, because canAutoHideChrome reads these flags to decide.
void CallScreenController::setFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    // An open menu or sheet keeps the controls up.
    updateChrome();
    Q_EMIT changed();
}

// Gathers the present state afresh on each call, so the answer can change between arming the hide
// timer and its firing. The rule itself is in Chrome::canHide.
bool CallScreenController::canAutoHideChrome() const
{
    CallUI::Chrome::Inputs inputs;
    inputs.direct = isDirectOneToOne();
    inputs.video = directHasVideo();
    inputs.answered = m_call.talkStartedAt().has_value();
    inputs.overlayOpen = m_moreOpen || m_participantId || m_diagramOpen || m_devicePickerOpen || m_sharePromptOpen ||
                         m_shareDeniedOpen || m_sourcePickerOpen;
    inputs.banner = banner().has_value();
    inputs.held = m_call.onHold() || m_call.heldByPeer();
    inputs.waiting = m_call.waitingCall().has_value();
    // An injected m_screenReader decides when there is one, otherwise Qt's own accessibility state
    // does.
    inputs.voiceOver = m_screenReader ? m_screenReader() : QAccessible::isActive();
    return CallUI::Chrome::canHide(inputs);
}

// Brings the controls and their hide timer in line with the current state. It is called on the
// one-second tick as well as after changes, so it has to be harmless when repeated.
void CallScreenController::updateChrome()
{
    if (!m_started || m_stopped)
        return;
    if (canAutoHideChrome()) {
        // A timer already running is left alone. Arming again on each one-second tick would push
        // the hide back for as long as the ticks come.
        if (m_chromeShown && !m_hideTask)
            armHide();
        return;
    }
    // Something now needs the controls: the pending hide is dropped, and controls already hidden
    // come back.
    if (const auto hide = std::exchange(m_hideTask, nullptr))
        hide->cancel();
    if (!m_chromeShown) {
        m_chromeShown = true;
        Q_EMIT changed();
    }
}

// Starts the full hideAfter wait from now, replacing any timer still running.
void CallScreenController::armHide()
{
    if (m_hideTask)
        m_hideTask->cancel();
    // Remembered for userActivity, which uses it to limit how often the timer restarts.
    m_lastArm = m_clock->now();
    m_hideTask = m_clock->after(CallUI::Chrome::hideAfter, this, [this] {
        // Cleared first, since updateChrome takes a set m_hideTask as a timer still running and
        // would not arm another.
        m_hideTask = nullptr;
        hideChromeIfAllowed();
    });
}

void CallScreenController::hideChromeIfAllowed()
{
    // Checked again at the moment of hiding: a menu may have opened or a banner come up since the
    // timer was armed.
    if (m_stopped || !m_chromeShown || !canAutoHideChrome())
        return;
    m_chromeShown = false;
    // The counter is asked only when the controls really hide, so a refused hide leaves it
    // untouched.
    m_chromeHint = m_host.hintCounter.take();
    Q_EMIT changed();
}

void CallScreenController::userActivity()
{
    if (!m_chromeShown) {
        showChrome();
        return;
    }
    // Moving the pointer keeps the controls up, restarting the timer at most every 0.3 s.
    constexpr qint64 rearmGap = 300'000;
    // Pointer events come in bursts, so most need not touch the timer. An event 200 ms after the
    // last arming gives 200,000 microseconds and is ignored, while one at 400 ms gives 400,000 and
    // restarts the wait. With no timer running there is nothing to prolong.
    if (m_hideTask && m_clock->now().microsecondsSinceEpoch - m_lastArm.microsecondsSinceEpoch > rearmGap)
        armHide();
}

void CallScreenController::showChrome()
{
    // Dropping the old timer lets updateChrome at the end arm a fresh one with the full wait. Left
    // in place, it would hide the controls after only the rest of its time.
    if (const auto hide = std::exchange(m_hideTask, nullptr))
        hide->cancel();
    if (!m_chromeShown) {
        m_chromeShown = true;
        Q_EMIT changed();
    }
    updateChrome();
}

void CallScreenController::hideChromeNow()
{
    // The check precedes the cancel, so a tap that may not hide the controls leaves a running
    // timer as it was.
    if (!m_chromeShown || !canAutoHideChrome())
        return;
    if (const auto hide = std::exchange(m_hideTask, nullptr))
        hide->cancel();
    hideChromeIfAllowed();
}

// An empty value differs from both true and false here, so going from no override to false is a
// change too. The new value is stored either way, and the signal goes out only on a difference.
void CallScreenController::setChromeOverride(std::optional<bool> shown)
{
    if (std::exchange(m_chromeOverride, shown) != shown)
        Q_EMIT changed();
}

void CallScreenController::setHintOverride(std::optional<bool> shown)
{
    if (std::exchange(m_hintOverride, shown) != shown)
        Q_EMIT changed();
}

// The call goes on without one, heard by nobody: the user is told once it runs.
void CallScreenController::warnWithoutMicrophone()
{
    if (!m_devices)
        return;
    m_devices->refresh();
    // An empty input list means no microphone only once the devices have really been listed.
    if (m_devices->listed() && m_devices->inputs().isEmpty())
        showError(noMicrophoneText);
}

void CallScreenController::openDevicePicker()
{
    // The list is refreshed before the flag opens the picker, so the views are not told to show it
    // on the old list.
    if (m_devices)
        m_devices->refresh();
    setFlag(m_devicePickerOpen, true);
}

void CallScreenController::captureSnapshot(bool toChat)
{
    if (m_snapshot && !m_stopped)
        m_snapshot(toChat);
}

void CallScreenController::loadSources()
{
    // One listing at a time: repeated presses while it runs are dropped. sourcesTask clears the
    // flag when the listing returns.
    if (m_loadingSources)
        return;
    m_loadingSources = true;
    sourcesTask(this);
}

// The controller is held by QPointer because the screen may close while the worker lists. Up to
// the first wait it is used unchecked, since loadSources starts the task from a living controller.
// After the wait it must be checked before each kind of use: first that it exists, then that it
// has not stopped.
QCoro::Task<void> CallScreenController::sourcesTask(QPointer<CallScreenController> self)
{
    // The worker is made at the first listing and reused by later ones.
    if (!self->m_sourcesWorker)
        self->m_sourcesWorker = std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.mac.screen-sources"));
    // The own call windows are never offered.
    const QList<quintptr> own = self->m_ownWindowNumbers ? self->m_ownWindowNumbers() : QList<quintptr>();
    auto listing = awaitOnWorker(*self->m_sourcesWorker, self->m_loadSources);
    std::vector<ScreenSource> sources = co_await std::move(listing);
    if (!self)
        co_return;
    self->m_loadingSources = false;
    if (self->m_stopped)
        co_return;
    // Only entries of the window kind are compared. A screen whose id happens to equal one of the
    // own window numbers stays in the list.
    std::erase_if(sources, [&](const ScreenSource& source) {
        return source.kind == ScreenShareTarget::Kind::window && own.contains(quintptr(source.target.sourceId));
    });
    // Tested after the filter: if the own call windows were all there was, the user gets the
    // message instead of an empty picker.
    if (sources.empty()) {
        if (self->m_host.showMessage)
            self->m_host.showMessage(nothingToShareText);
        co_return;
    }
    self->m_sources = std::move(sources);
    self->m_sourcePickerOpen = true;
    Q_EMIT self->changed();
}

void CallScreenController::chooseSource(const ScreenSource& source)
{
    m_sourcePickerOpen = false;
    // Set before the task starts, so that toggleScreenShare refuses another start until the share
    // has begun or failed. Both tasks clear it at their end.
    m_shareStarting = true;
    Q_EMIT changed();
    if (source.systemPicker)
        systemShareTask(this);
    else
        shareTask(this, targetOf(source));
}

// Two waits in a row: first for the system's picker, then for the share itself.
QCoro::Task<void> CallScreenController::systemShareTask(QPointer<CallScreenController> self)
{
    // Tells stop() that the system's picker is still open and has to be cancelled with the screen.
    self->m_systemPickWaiting = true;
    auto picking = self->m_pickSystemSource();
    // The granted session closes when the pick goes, unless a share took it over.
    const ScreenCastPick pick = co_await std::move(picking);
    if (!self)
        co_return;
    self->m_systemPickWaiting = false;
    if (pick.outcome == ScreenCastPick::Outcome::granted && !self->m_stopped) {
        // Awaited rather than started and left, so that pick stays in this frame until the share
        // has taken its session. shareTask also clears m_shareStarting, which is why this branch
        // does not.
        co_await shareTask(self, pick.target());
        co_return;
    }
    self->m_shareStarting = false;
    // A user who closed the system's picker changed their mind: nothing to say. A portal
    // that refused or never answered gets the sheet that says what to check.
    if (!self->m_stopped
        && (pick.outcome == ScreenCastPick::Outcome::refused || pick.outcome == ScreenCastPick::Outcome::noAnswer))
        self->m_shareDeniedOpen = true;
    Q_EMIT self->changed();
}

QCoro::Task<void> CallScreenController::shareTask(QPointer<CallScreenController> self, ScreenShareTarget target)
{
    QPointer<CallScreenState> call(&self->m_call);
    auto sharing = call->startScreenShare(std::move(target));
    const bool shared = co_await std::move(sharing);
    if (!self)
        co_return;
    // Cleared for success and failure alike, or the share button would stay dead after one failed
    // try.
    self->m_shareStarting = false;
    Q_EMIT self->changed();
    if (self->m_stopped || !self->m_host.showMessage)
        co_return;
    self->m_host.showMessage(shared ? sharingText : shareFailedText);
}

void CallScreenController::requestScreenAccess()
{
    setFlag(m_sharePromptOpen, false);
    // Nothing to grant here: the share goes on to its sources.
    if (!m_stopped && !m_call.isScreenSharing())
        loadSources();
}

void CallScreenController::openScreenRecordingSettings()
{
    // No settings page grants a share on this desktop: the sheet only closes.
    setFlag(m_shareDeniedOpen, false);
}

} // namespace qelt
