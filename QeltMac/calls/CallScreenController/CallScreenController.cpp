/*
 * Runs one call screen from start() to stop(), each of which works once: it joins the call,
 * follows its changes and turns the user's commands into calls on the call state or the host.
 * Changes of the call arrive queued in callDidChange, which updates people, controls and errors
 * and closes the window when a call that was running here is gone. Three flags steer the end:
 * m_popped keeps the window from closing twice, m_stopped silences late work, and m_ending makes
 * stop() end the system call. Code that touches the controller after a wait holds it by QPointer,
 * because closing the window can free it.
 */
#include "CallScreenController/CallScreenController.h"

#include "CallScreen/CallDevicesView.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/CallStageControls.h"

#include "CallHistory/CallPeopleSource.h"
#include "CallPorts/CallUI.h"
#include "Support/SerialQueue.h"

#include <QtCore/QPointer>

#include <vector>

namespace qelt {

CallScreenController::CallScreenController(CallScreenState& call, CallUI::Route route, CallScreenHost host,
                                           std::shared_ptr<CallClock> clock, CameraAccess cameraAccess,
                                           QObject* parent)
    : QObject(parent), m_call(call), m_route(std::move(route)), m_host(std::move(host)),
      m_clock(clock ? std::move(clock) : std::make_shared<SystemCallClock>()), m_cameraAccess(std::move(cameraAccess)),
      m_now(m_clock->now())
{
    // Stands in when the host brings no people source. Being static, it outlives every book that
    // is given it.
    static NoCallPeople nobody;
    CallPeopleSource& source = m_host.people ? *m_host.people : static_cast<CallPeopleSource&>(nobody);
    m_people = std::make_unique<CallPeopleBook>(source, m_route.roomId, *m_clock);
    QPointer<CallScreenController> self(this);
    m_people->onChange = [self](const QString& userId) {
        if (self)
            self->peopleDidChange(userId);
    };
}

CallScreenController::~CallScreenController()
{
    QObject::disconnect(m_changes);
    QObject::disconnect(m_contactChanges);
    // The views' port goes first; a running source listing ends with its worker.
    m_screenControls.reset();
    m_sourcesWorker.reset();
}

void CallScreenController::start()
{
    // The exchange sets the flag and reads the old one at once, so a second start neither joins
    // again nor doubles the tick.
    if (std::exchange(m_started, true))
        return;
    // The tick moves the time the views read and gives updateChrome a regular look at state that
    // changed without calling it.
    m_tick = m_clock->every(1, this, [this] {
        m_now = m_clock->now();
        updateChrome();
        Q_EMIT changed();
    });
    // Queued: each delivery reads the call as the change left it.
    m_changes = connect(&m_call, &CallScreenState::objectWillChange, this, [this] { callDidChange(); },
                        Qt::QueuedConnection);
    // The device menu lists what is plugged in now, not what was there at the last call.
    if (m_devices)
        m_devices->refresh();
    m_call.setScreenOpen(true);
    track();
    updateChrome();
    joinTask(this, m_call.join(m_route));
}

QCoro::Task<void> CallScreenController::joinTask(QPointer<CallScreenController> self, SharedTask joining)
{
    co_await joining;
    // The join can outlast the screen: a controller that is gone or stopped must neither warn nor
    // close anything.
    if (!self || self->m_stopped)
        co_return;
    if (self->m_call.active()) {
        self->m_wasActive = true;
        self->warnWithoutMicrophone();
        co_return;
    }
    // Neither active nor failed leaves the window open, and callDidChange handles whatever comes
    // next.
    const auto error = self->m_call.lastError();
    if (!error)
        co_return;
    // Set before the message and the close, because closing may lead to stop(), which reads it.
    self->m_ending = true;
    self->showError(*error);
    // Checked again, as the host's message handler may itself have closed the screen.
    if (self && !self->m_stopped)
        self->closeWindow();
}

void CallScreenController::track()
{
    const QList<CallUI::Peer> peers = m_call.peers();
    const QList<InvitedPeer> invited = m_call.orderedInvited();
    m_people->track(std::vector<CallUI::Peer>(peers.cbegin(), peers.cend()),
                    std::vector<InvitedPeer>(invited.cbegin(), invited.cend()));
}

// Shows a given text once, however many changes repeat it. callDidChange forgets the text when the
// error clears, so the same failure can be told again later.
void CallScreenController::showError(const QString& text)
{
    if (m_shownError == text)
        return;
    m_shownError = text;
    if (m_host.showMessage)
        m_host.showMessage(text);
}

void CallScreenController::closeWindow()
{
    if (m_popped || m_stopped)
        return;
    // Set before the host is called, so a change arriving during the close cannot close the window
    // again.
    m_popped = true;
    // A copy: closing frees the controller.
    if (const auto close = m_host.close)
        close();
}

void CallScreenController::callDidChange()
{
    if (!m_started || m_stopped)
        return;
    QPointer<CallScreenController> self(this);
    track();
    updateNetTrouble();
    updatePresence();
    // If the person whose menu is open has left the call, the menu closes with them.
    if (m_participantId) {
        const QList<CallUI::Peer> peers = m_call.peers();
        if (std::none_of(peers.cbegin(), peers.cend(), [&](const CallUI::Peer& p) { return p.id == *m_participantId; }))
            setParticipantId(std::nullopt);
    }
    updateChrome();
    if (const auto error = m_call.lastError())
        showError(*error);
    else
        m_shownError.reset();
    // The signals and the host's message above run outside code that may have ended this
    // controller. The QPointer is tested first, so m_stopped is not read from a freed object.
    if (!self || m_stopped)
        return;
    const auto room = m_call.roomId();
    // A call now active in another room counts as gone from this screen, just like one that ended.
    if (m_call.active() && room == m_route.roomId) {
        m_wasActive = true;
    } else {
        // Before the call has once been active here, an inactive state only means that joining is
        // not finished, so the window stays.
        if (m_wasActive) {
            m_ending = true;
            closeWindow();
        }
        return;
    }
    if (m_call.pickPeers() && !m_pickShown && m_call.active()) {
        m_pickShown = true;
        runPickFlow();
    }
}

void CallScreenController::peopleDidChange(const QString& userId)
{
    if (m_stopped)
        return;
    // A notice shown before the person's details came takes them now.
    const auto& people = m_people->people();
    const auto person = people.constFind(userId);
    if (m_peerNotice && m_peerNotice->userId == userId && person != people.cend()) {
        m_peerNotice->avatarUrl = CallUI::People::avatarOf(m_peerNotice->avatarUrl, *person);
        if (!m_peerNotice->female)
            m_peerNotice->female = person->female;
    }
    // Sent even when no notice matched, since the rows and avatars read the same book.
    Q_EMIT changed();
}

void CallScreenController::runPickFlow()
{
    m_call.pickPeersShown();
    m_call.beginPicking();
    // The lambda captures nothing and takes the controller as a parameter: parameters are kept in
    // the coroutine's frame, while captures would die with the temporary lambda.
    [](QPointer<CallScreenController> self) -> QCoro::Task<void> {
        if (!self || self->m_stopped)
            co_return;
        QPointer<CallScreenState> call(&self->m_call);
        auto adding = self->addParticipant();
        const bool invited = co_await std::move(adding);
        // The picking ends with the sheet, whether or not its screen is still there.
        if (call)
            call->endPicking(invited);
    }(this);
}

// Order matters little among the timers, but all go before the call is told that its screen is
// closed. Each pointer is emptied as it is cancelled, so nothing stays behind that looks like a
// running timer.
void CallScreenController::stop()
{
    if (std::exchange(m_stopped, true))
        return;
    if (const auto tick = std::exchange(m_tick, nullptr))
        tick->cancel();
    if (const auto after = std::exchange(m_afterMoreTimer, nullptr))
        after->cancel();
    for (auto* timer : {&m_hideTask, &m_restoredHideTask, &m_noticeHide})
        if (const auto running = std::exchange(*timer, nullptr))
            running->cancel();
    for (const auto& [id, leave] : std::exchange(m_pendingLeaves, {}))
        leave->cancel();
    QObject::disconnect(m_changes);
    // The system's picker has nothing left to share into.
    if (std::exchange(m_systemPickWaiting, false) && m_cancelSystemPick)
        m_cancelSystemPick();
    m_call.setScreenOpen(false);
    if (m_host.setNoticeClearance)
        m_host.setNoticeClearance(std::nullopt);
    // Only a call that is ending is ended in the system too. A minimized one leaves m_ending unset
    // and goes on.
    if (m_ending && m_host.endSystemCall)
        m_host.endSystemCall(m_route.roomId);
}

void CallScreenController::toggleHold()
{
    if (!m_call.talkStartedAt())
        return;
    m_call.setHold(!m_call.onHold());
}

void CallScreenController::toggleCamera()
{
    // A camera already showing needs no access question. Everything else, a running screen share
    // included, goes through cameraTask.
    if (m_call.hasLocalVideo() && !m_call.cameraOff() && !m_call.isScreenSharing()) {
        m_call.enableVideo();
        return;
    }
    cameraTask(this, m_cameraAccess);
}

QCoro::Task<void> CallScreenController::cameraTask(QPointer<CallScreenController> self, CameraAccess access)
{
    // With no access check supplied, the camera counts as allowed.
    bool allowed = true;
    if (access)
        allowed = co_await access();
    if (!self || self->m_stopped)
        co_return;
    if (!allowed) {
        // A camera counts as allowed exactly when one is connected: none is.
        if (self->m_host.showMessage)
            self->m_host.showMessage(noCameraText);
    } else if (self->m_call.isScreenSharing()) {
        self->m_call.stopScreenShare(true);
    } else {
        self->m_call.enableVideo();
    }
}

void CallScreenController::toggleScreenShare()
{
    if (m_call.isScreenSharing()) {
        m_call.stopScreenShare(false);
        return;
    }
    if (m_shareStarting || m_stopped || !m_call.active())
        return;
    // Sharing needs someone to share with: either the talk has started or a peer is present.
    if (!m_call.talkStartedAt() && m_call.peers().isEmpty())
        return;
    if (m_call.onHold()) {
        if (m_host.showMessage)
            m_host.showMessage(shareOnHoldText);
        return;
    }
    // X11 asks for no permission: the sources are listed at once.
    loadSources();
}

QCoro::Task<void> CallScreenController::awaitPendingTask() { return hangUp(); }

// m_popped is set before leaving, because the call turning inactive would otherwise make
// callDidChange close the window first. This coroutine closes it itself once the leaving is done.
QCoro::Task<void> CallScreenController::hangUp()
{
    m_ending = true;
    m_popped = true;
    QPointer<CallScreenController> self(this);
    const SharedTask leaving = m_call.leave();
    co_await leaving;
    if (!self || self->m_stopped)
        co_return;
    if (const auto close = self->m_host.close)
        close();
}

void CallScreenController::closeScreen()
{
    if (m_popped || m_stopped)
        return;
    // A call that can be minimized goes on without its window. Otherwise closing the screen means
    // hanging up.
    if (m_call.canMinimize()) {
        m_popped = true;
        m_call.setScreenOpen(false);
        if (const auto close = m_host.close)
            close();
        return;
    }
    SharedTask::run(hangUp());
}

QCoro::Task<bool> CallScreenController::addParticipant()
{
    if (m_call.freeSlots() <= 0) {
        if (m_host.showMessage)
            m_host.showMessage(CallUI::CallScreen::roomFullText);
        co_return false;
    }
    m_call.clearInviteError();
    if (!m_host.presentInvite)
        co_return false;
    // Copied into the coroutine's frame, so the sheet's callback survives if the controller goes
    // while it is open. Nothing of the controller is used after the wait.
    const auto present = m_host.presentInvite;
    co_return co_await present();
}

void CallScreenController::reinvite(const InvitedPeer& person)
{
    if (m_call.reinvite(person) == CallEngine::InviteResult::sent && m_host.showMessage)
        m_host.showMessage(CallUI::CallScreen::reinviteText(person.name));
}

void CallScreenController::acceptWaiting() { m_call.acceptWaiting(); }

void CallScreenController::declineWaiting() { m_call.declineWaiting(); }

// Returns false and leaves the screen alone when the call cannot be minimized, since closeScreen
// would then hang up. Callers open the chat or profile only on true.
bool CallScreenController::leaveScreenIfPossible()
{
    if (!m_call.canMinimize())
        return false;
    closeScreen();
    return true;
}

// Leaving the screen closes its window, which may end this controller and the host it
// holds: what is to run after it is taken first.
void CallScreenController::openChat()
{
    const QString room = m_call.roomId().value_or(m_route.roomId);
    const QString title = callTitle();
    const auto open = m_host.openChat;
    if (leaveScreenIfPossible() && open)
        open(room, title);
}

// The message is not opened at once: it waits for the participant's menu to be gone, and the ids
// are copied into the action because the caller's strings may not last that long.
void CallScreenController::writeTo(const QString& userId, const QString& name)
{
    QPointer<CallScreenController> self(this);
    closeParticipant([self, userId, name] {
        if (!self)
            return;
        const auto write = self->m_host.writeTo;
        if (self->leaveScreenIfPossible() && write)
            write(userId, name);
    });
}

void CallScreenController::showProfile(const QString& userId)
{
    QPointer<CallScreenController> self(this);
    closeParticipant([self, userId] {
        if (!self)
            return;
        // Taken before leaving the screen, for the same reason as in openChat.
        const auto show = self->m_host.showProfile;
        if (self->leaveScreenIfPossible() && show)
            show(userId);
    });
}

void CallScreenController::focusParticipant(const QString& userId)
{
    QPointer<CallScreenController> self(this);
    closeParticipant([self, userId] {
        if (self)
            self->setFocus(userId);
    });
}

void CallScreenController::setFocus(std::optional<QString> id)
{
    if (m_focusedId == id)
        return;
    m_focusedId = std::move(id);
    Q_EMIT changed();
}

void CallScreenController::setParticipantId(std::optional<QString> id)
{
    if (m_participantId == id)
        return;
    m_participantId = std::move(id);
    updateChrome();
    Q_EMIT changed();
}

// Stores the action before closing, so it is in place if the views report the dismissal straight
// away. It runs from participantMenuDismissed, and a later call replaces an action still waiting.
void CallScreenController::closeParticipant(std::function<void()> then)
{
    m_afterParticipant = std::move(then);
    setParticipantId(std::nullopt);
}

void CallScreenController::participantMenuDismissed()
{
    // Emptied before it runs, so it runs once and may itself store a new action.
    if (const auto after = std::exchange(m_afterParticipant, nullptr))
        after();
}

void CallScreenController::setMoreOpen(bool open)
{
    if (m_moreOpen == open)
        return;
    m_moreOpen = open;
    updateChrome();
    Q_EMIT changed();
    if (open)
        return;
    // The action waits afterMoreDelay after the menu closes. The timer is kept so that stop() can
    // cancel it.
    if (auto after = std::exchange(m_afterMore, nullptr))
        m_afterMoreTimer = m_clock->after(afterMoreDelay, this, std::move(after));
}

void CallScreenController::closeMore(std::function<void()> then)
{
    // Must be stored first: setMoreOpen picks it up while closing.
    m_afterMore = std::move(then);
    setMoreOpen(false);
}

} // namespace qelt
