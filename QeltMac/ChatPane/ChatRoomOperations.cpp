/*
 * Forwards each operation to the room model through a QPointer, which turns null when the model is
 * destroyed, so a pane that outlives its room can still call these. Operations that act on the
 * room are handed to trackOwn() as a member function with its arguments; the queries call the
 * model directly and return its answer.
 */
#include "ChatPane/ChatRoomOperations.h"

#include "ChatRoom/ChatRoomModel.h"

namespace qelt {

RoomModelOperations::RoomModelOperations(ChatRoomModel* room)
    : m_room(room)
{
}

// The room keeps count of these tasks so that it can be settled; the pane keeps none.
void RoomModelOperations::retryPending()
{
    if (m_room)
        m_room->trackOwn(&ChatRoomModel::retryPending, true);
}

void RoomModelOperations::openDirectChat(const ChatMessage& message)
{
    if (m_room)
        m_room->trackOwn(&ChatRoomModel::openDirectChat, message);
}

void RoomModelOperations::deleteMessage(const ChatMessage& message)
{
    if (m_room)
        m_room->trackOwn(&ChatRoomModel::deleteMessage, message);
}

void RoomModelOperations::pin(const ChatMessage& message, const PinDuration& duration)
{
    if (m_room)
        m_room->trackOwn(&ChatRoomModel::pin, message, duration);
}

void RoomModelOperations::unpin(const ChatMessage& message)
{
    if (m_room)
        m_room->trackOwn(&ChatRoomModel::unpin, message);
}

std::vector<ChatSummary> RoomModelOperations::forwardTargets() const
{
    return m_room ? m_room->forwardTargets() : std::vector<ChatSummary>{};
}

// With no room the result is null and the moved-in messages end with the parameter; a caller must
// be ready for null, as ForwardSheet is.
std::unique_ptr<RecipientBatch> RoomModelOperations::forwardBatch(std::vector<ChatMessage> messages)
{
    return m_room ? m_room->forwardBatch(std::move(messages)) : nullptr;
}

std::vector<ChatMessage> RoomModelOperations::selectedMessages() const
{
    return m_room ? m_room->selectedMessages() : std::vector<ChatMessage>{};
}

ChatDeletePlan RoomModelOperations::deletePlan() const
{
    // Without a room the plan is the explicit "nothing" value, so callers need no null case.
    return m_room ? m_room->deletePlan() : ChatDeletePlan::nothing();
}

void RoomModelOperations::deleteSelected()
{
    if (m_room)
        m_room->trackOwn(&ChatRoomModel::deleteSelected);
}

} // namespace qelt
