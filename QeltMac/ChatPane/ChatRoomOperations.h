#pragma once
// The open chat's operations that the pane's dialogs, sheets and commands start,
// beyond what the feed sees of the room. Each starts its work and returns at once;
// the room reports the outcome through its own toasts. The defaults do nothing, for
// a pane shown without a live room.

#include "ChatCompanions/ChatPins.h"
#include "ChatRoom/ChatMessageMenu.h"
#include "ChatRoom/RecipientBatch.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QPointer>

#include <memory>
#include <vector>

namespace qelt {

class ChatRoomModel;

class ChatRoomOperations {
public:
    virtual ~ChatRoomOperations() = default;

    virtual void retryPending() {}
    virtual void openDirectChat(const ChatMessage& message) { Q_UNUSED(message); }
    virtual void deleteMessage(const ChatMessage& message) { Q_UNUSED(message); }
    virtual void pin(const ChatMessage& message, const PinDuration& duration)
    {
        Q_UNUSED(message);
        Q_UNUSED(duration);
    }
    virtual void unpin(const ChatMessage& message) { Q_UNUSED(message); }

    // The chats a message may be forwarded to, in list order.
    virtual std::vector<ChatSummary> forwardTargets() const { return {}; }
    // A new batch over the messages, bound to the sign-in current now; none when the
    // room cannot forward.
    virtual std::unique_ptr<RecipientBatch> forwardBatch(std::vector<ChatMessage> messages)
    {
        Q_UNUSED(messages);
        return nullptr;
    }

    virtual std::vector<ChatMessage> selectedMessages() const { return {}; }
    virtual ChatDeletePlan deletePlan() const { return ChatDeletePlan::nothing(); }
    virtual void deleteSelected() {}
};

// The operations over a live room model; nothing once the model is gone.
class RoomModelOperations final : public ChatRoomOperations {
public:
    explicit RoomModelOperations(ChatRoomModel* room);

    void retryPending() override;
    void openDirectChat(const ChatMessage& message) override;
    void deleteMessage(const ChatMessage& message) override;
    void pin(const ChatMessage& message, const PinDuration& duration) override;
    void unpin(const ChatMessage& message) override;
    std::vector<ChatSummary> forwardTargets() const override;
    std::unique_ptr<RecipientBatch> forwardBatch(std::vector<ChatMessage> messages) override;
    std::vector<ChatMessage> selectedMessages() const override;
    ChatDeletePlan deletePlan() const override;
    void deleteSelected() override;

private:
    QPointer<ChatRoomModel> m_room;
};

} // namespace qelt
