/*
 * Runs one invitation sheet from loading to its end. After start(), the call's changes and the
 * user's picks lead through checkActive() or invite() to close(), which reports through m_finish
 * whether an invitation was sent. m_closing is the latch they share: once it is set, neither can
 * end the sheet again.
 */
#include "CallViews/InviteScreenModel.h"

#include "CallMedia/CallScreenState.h"

namespace qelt {

InviteScreenModel::InviteScreenModel(std::shared_ptr<CallScreenState> call,
                                     std::unique_ptr<InviteCandidatesPort> store, std::optional<QString> myId,
                                     std::function<void(const QString&)> showMessage,
                                     std::function<void(bool)> finish, QObject* parent)
    : QObject(parent), m_call(std::move(call)), m_store(std::move(store)), m_myId(std::move(myId)),
      m_showMessage(std::move(showMessage)), m_finish(std::move(finish))
{
}

InviteScreenModel::~InviteScreenModel()
{
    disconnect(m_changes);
}

void InviteScreenModel::start()
{
    // Checked before connecting, so that a call already active is noted in m_wasActive; otherwise
    // a call whose first announced change is its end would leave the sheet up.
    checkActive();
    // Queued: the change is announced before it is made, and read after it.
    m_changes = connect(m_call.get(), &CallScreenState::objectWillChange, this, &InviteScreenModel::checkActive,
                        Qt::QueuedConnection);
    m_store->fetch(m_myId);
}

void InviteScreenModel::checkActive()
{
    if (m_call->active()) {
        m_wasActive = true;
        return;
    }
    // A call still ringing or connecting keeps the sheet.
    if (!m_wasActive || m_closing)
        return;
    close();
}

void InviteScreenModel::invite(const CallUI::InviteCandidate& candidate)
{
    if (m_closing || candidate.id.isEmpty())
        return;
    switch (m_call->invite({candidate.invitedPeer()})) {
    case CallEngine::InviteResult::sent:
        m_invitedAny = true;
        // Marked before close(), because finish may free this model and the store with it.
        m_store->markInvited(candidate.id);
        close();
        break;
    case CallEngine::InviteResult::noRoom:
        // No close here: the sheet stays open after the message.
        if (m_showMessage)
            m_showMessage(CallUI::InviteTexts::noSlots());
        break;
    case CallEngine::InviteResult::notInCall:
        close();
        break;
    }
}

CallUI::InviteRowState InviteScreenModel::rowState(const CallUI::InviteCandidate& candidate) const
{
    QSet<QString> peers, invited;
    for (const CallUI::Peer& peer : m_call->peers())
        peers.insert(peer.id);
    for (const InvitedPeer& person : m_call->orderedInvited())
        invited.insert(person.id);
    return CallUI::inviteRowState(candidate.id, peers, invited, m_store->justInvited());
}

void InviteScreenModel::close()
{
    if (m_closing)
        return;
    // Set before finish runs, so that a call back into close() from inside it returns at once.
    m_closing = true;
    disconnect(m_changes);
    // A copy: the owner may free the model from inside.
    if (const auto finish = m_finish)
        finish(m_invitedAny);
}

} // namespace qelt
