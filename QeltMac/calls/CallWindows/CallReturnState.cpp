#include "CallWindows/CallReturnState.h"

namespace qelt {

namespace {

template<typename T, typename Signal>
void store(CallReturnState& state, T& field, const T& value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(state.*signal)();
}

} // namespace

void CallReturnState::setActive(bool value) { store(*this, m_active, value, &CallReturnState::activeChanged); }
void CallReturnState::setMinimized(bool value) { store(*this, m_minimized, value, &CallReturnState::minimizedChanged); }
void CallReturnState::setTitle(const QString& value) { store(*this, m_title, value, &CallReturnState::titleChanged); }
void CallReturnState::setOnHold(bool value) { store(*this, m_onHold, value, &CallReturnState::onHoldChanged); }
void CallReturnState::setOwnHold(bool value) { store(*this, m_ownHold, value, &CallReturnState::ownHoldChanged); }
void CallReturnState::setRoomId(const std::optional<QString>& value)
{
    store(*this, m_roomId, value, &CallReturnState::roomIdChanged);
}
void CallReturnState::setTalkStartedAt(const std::optional<Date>& value)
{
    store(*this, m_talkStartedAt, value, &CallReturnState::talkStartedAtChanged);
}
void CallReturnState::setMuted(bool value) { store(*this, m_muted, value, &CallReturnState::mutedChanged); }
void CallReturnState::setSharing(bool value) { store(*this, m_sharing, value, &CallReturnState::sharingChanged); }
void CallReturnState::setVideo(bool value) { store(*this, m_video, value, &CallReturnState::videoChanged); }

} // namespace qelt
