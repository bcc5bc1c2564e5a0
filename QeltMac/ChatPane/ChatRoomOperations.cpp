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
    if (!m_room)
        return;
    QPointer<ChatRoomModel> room = m_room;
    m_room->track([room]() -> QCoro::Task<void> {
        if (!room)
            co_return;
        auto retrying = room->retryPending(true);
        co_await std::move(retrying);
    });
}

void RoomModelOperations::openDirectChat(const ChatMessage& message)
{
    if (!m_room)
        return;
    QPointer<ChatRoomModel> room = m_room;
    m_room->track([room, message]() -> QCoro::Task<void> {
        if (!room)
            co_return;
        auto opening = room->openDirectChat(message);
        co_await std::move(opening);
    });
}

void RoomModelOperations::deleteMessage(const ChatMessage& message)
{
    if (!m_room)
        return;
    QPointer<ChatRoomModel> room = m_room;
    m_room->track([room, message]() -> QCoro::Task<void> {
        if (!room)
            co_return;
        auto deleting = room->deleteMessage(message);
        co_await std::move(deleting);
    });
}

void RoomModelOperations::pin(const ChatMessage& message, const PinDuration& duration)
{
    if (!m_room)
        return;
    QPointer<ChatRoomModel> room = m_room;
    m_room->track([room, message, duration]() -> QCoro::Task<void> {
        if (!room)
            co_return;
        auto pinning = room->pin(message, duration);
        co_await std::move(pinning);
    });
}

void RoomModelOperations::unpin(const ChatMessage& message)
{
    if (!m_room)
        return;
    QPointer<ChatRoomModel> room = m_room;
    m_room->track([room, message]() -> QCoro::Task<void> {
        if (!room)
            co_return;
        auto unpinning = room->unpin(message);
        co_await std::move(unpinning);
    });
}

std::vector<ChatSummary> RoomModelOperations::forwardTargets() const
{
    return m_room ? m_room->forwardTargets() : std::vector<ChatSummary>{};
}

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
    return m_room ? m_room->deletePlan() : ChatDeletePlan::nothing();
}

void RoomModelOperations::deleteSelected()
{
    if (!m_room)
        return;
    QPointer<ChatRoomModel> room = m_room;
    m_room->track([room]() -> QCoro::Task<void> {
        if (!room)
            co_return;
        auto deleting = room->deleteSelected();
        co_await std::move(deleting);
    });
}

} // namespace qelt
