// What floats over the call besides the controls: the note that the own link is back,
// and the notices that someone joined or left, each leave held back a moment in case
// the person comes straight back.

#include "CallScreenController/CallScreenController.h"

#include "CallHistory/CallPeople.h"
#include "CallScreen/CallScreenModel.h"

#include <QtCore/QPointer>

namespace qelt {

std::optional<CallUI::ScreenModel::Banner> CallScreenController::banner() const
{
    const bool held = m_call.onHold() || m_call.heldByPeer();
    // Only the own link's trouble has a banner; a peer's shows on its tile.
    const std::optional<NetTroubleCause> cause =
        m_call.netBannerText() ? std::optional<NetTroubleCause>(m_call.netTroubleCause()) : std::nullopt;
    return CallUI::ScreenModel::banner(held, cause, m_showRestored);
}

void CallScreenController::updateNetTrouble()
{
    const bool trouble = m_call.netTrouble();
    if (trouble == m_netTrouble)
        return;
    m_netTrouble = trouble;
    if (trouble) {
        if (const auto restored = std::exchange(m_restoredHideTask, nullptr))
            restored->cancel();
        if (std::exchange(m_showRestored, false))
            Q_EMIT changed();
        return;
    }
    // Nothing was lost before the answer: ringing simply goes on.
    if (!m_call.talkStartedAt())
        return;
    m_showRestored = true;
    if (m_restoredHideTask)
        m_restoredHideTask->cancel();
    m_restoredHideTask = m_clock->after(CallUI::ScreenModel::restoredVisibleFor, this, [this] {
        m_restoredHideTask = nullptr;
        m_showRestored = false;
        updateChrome();
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

void CallScreenController::updatePresence()
{
    const QList<CallUI::Peer> peers = m_call.peers();
    // Until the server answered the join the room's people are not known yet: the first
    // set after its answer is the baseline, else everyone already in the call was "joined".
    const bool inRoom = m_call.active() && m_call.phase() != CallPhase::reaching;
    const std::vector<CallUI::Chrome::PeerChange> changes = m_presence.update(
        inRoom, m_call.roomId(), std::vector<CallUI::Peer>(peers.cbegin(), peers.cend()), isDirectOneToOne(),
        m_call.admittedWith());
    for (const CallUI::Chrome::PeerChange& change : changes) {
        const QString& id = change.peer.id;
        if (change.joined) {
            // Back within the grace: neither the leave nor the join is told.
            if (const auto pending = m_pendingLeaves.find(id); pending != m_pendingLeaves.end()) {
                pending->second->cancel();
                m_pendingLeaves.erase(pending);
                continue;
            }
            // Gone while the own link was down: their return is no news either.
            if (m_quietlyGone.remove(id))
                continue;
            announce(change);
            continue;
        }
        auto& pending = m_pendingLeaves[id];
        if (pending)
            pending->cancel();
        pending = m_clock->after(CallUI::Chrome::leaveGrace, this, [this, change] { finishLeave(change); });
    }
}

void CallScreenController::finishLeave(const CallUI::Chrome::PeerChange& change)
{
    if (m_stopped)
        return;
    const QString id = change.peer.id;
    m_pendingLeaves.erase(id);
    if (!m_call.active())
        return;
    const QList<CallUI::Peer> peers = m_call.peers();
    if (std::any_of(peers.cbegin(), peers.cend(), [&](const CallUI::Peer& peer) { return peer.id == id; }))
        return;
    const CallPhase phase = m_call.phase();
    if (phase == CallPhase::recovering || phase == CallPhase::netLost) {
        m_quietlyGone.insert(id);
        return;
    }
    announce(change);
}

void CallScreenController::announce(const CallUI::Chrome::PeerChange& change)
{
    if (!m_people->pending(change.peer.id)) {
        showNotice(change);
        return;
    }
    announceTask(this, change);
}

QCoro::Task<void> CallScreenController::announceTask(QPointer<CallScreenController> self,
                                                     CallUI::Chrome::PeerChange change)
{
    // The person's picture and gender are worth a short wait, never a long one.
    auto waiting = self->m_people->wait(change.peer.id, CallUI::People::personWait);
    co_await std::move(waiting);
    if (self && !self->m_stopped)
        self->showNotice(change);
}

void CallScreenController::showNotice(const CallUI::Chrome::PeerChange& change)
{
    const qint64 id = ++m_noticeSeq;
    const auto& people = m_people->people();
    std::optional<CallUI::Person> person;
    if (const auto found = people.constFind(change.peer.id); found != people.cend())
        person = *found;
    CallUI::Chrome::PeerNotice notice;
    notice.id = id;
    notice.userId = change.peer.id;
    notice.name = CallUI::Chrome::noticeName(change.peer.name);
    notice.avatarUrl = CallUI::People::avatarOf(change.peer.avatarUrl, person);
    notice.joined = change.joined;
    notice.female = person ? person->female : std::nullopt;
    m_peerNotice = std::move(notice);
    if (m_noticeHide)
        m_noticeHide->cancel();
    m_noticeHide = m_clock->after(CallUI::Chrome::noticeVisibleFor, this, [this, id] {
        m_noticeHide = nullptr;
        if (m_peerNotice && m_peerNotice->id == id) {
            m_peerNotice.reset();
            Q_EMIT changed();
        }
    });
    Q_EMIT changed();
}

void CallScreenController::dismissNotice()
{
    if (const auto hide = std::exchange(m_noticeHide, nullptr))
        hide->cancel();
    if (m_peerNotice) {
        m_peerNotice.reset();
        Q_EMIT changed();
    }
}

void CallScreenController::setNoticeClearance(double height)
{
    if (m_stopped || m_noticeClearance == height)
        return;
    m_noticeClearance = height;
    if (m_host.setNoticeClearance)
        m_host.setNoticeClearance(height);
}

void CallScreenController::reportBottomInset(double inset)
{
    if (!m_ending)
        setNoticeClearance(inset);
}

} // namespace qelt
