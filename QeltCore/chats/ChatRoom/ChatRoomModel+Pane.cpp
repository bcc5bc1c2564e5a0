#include "ChatRoom/ChatRoomModel.h"

#include "ChatRoom/RecipientBatch.h"

namespace qelt {

bool ChatRoomModel::groupLayout() const
{
    return !m_config.peerId && m_config.type != QStringLiteral("direct");
}

bool ChatRoomModel::carriesOut(ChatMessageAction::Kind kind) const
{
    using Kind = ChatMessageAction::Kind;
    return kind == Kind::retry || kind == Kind::dropPending || kind == Kind::openDirectChat || kind == Kind::unpin;
}

void ChatRoomModel::requestRetry() { m_sending.startRetry(true); }

void ChatRoomModel::requestDirectChat(const ChatMessage& message) { trackOwn(&ChatRoomModel::openDirectChat, message); }

void ChatRoomModel::requestDelete(const ChatMessage& message) { trackOwn(&ChatRoomModel::deleteMessage, message); }

void ChatRoomModel::requestPin(const ChatMessage& message, const PinDuration& duration)
{
    trackOwn(&ChatRoomModel::pin, message, duration);
}

void ChatRoomModel::requestUnpin(const ChatMessage& message) { trackOwn(&ChatRoomModel::unpin, message); }

// Only what the server answers is shown.
void ChatRoomModel::requestReaction(const QString& messageId, const QString& emoji)
{
    const auto index = m_window.indexOfMessage(messageId);
    if (!index)
        return;
    trackOwn(&ChatRoomModel::react, m_window.shown()[std::size_t(*index)], emoji);
}

void ChatRoomModel::requestDeleteSelected() { trackOwn(&ChatRoomModel::deleteSelected); }

std::unique_ptr<RecipientBatch> ChatRoomModel::forwardBatch(std::vector<ChatMessage> messages)
{
    return m_sending.forwardBatch(std::move(messages));
}

} // namespace qelt
