#pragma once
// Whether a call may start to a chat or peer, and whether something may be sent to
// a set of chats: the system and feedback accounts, read-only and section chats
// never. Pure; the signed-in user's id is an argument.

#include "ChatRoom/RecipientBatch.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

struct SystemRecipient066 {
    static inline const QString feedbackId = QStringLiteral("vamo-feedback");

    static bool canCall(const QString& chatId, const std::optional<QString>& peerId,
                        const std::vector<ChatSummary>& chats, const std::optional<QString>& myId);
    static bool canSend(const QStringList& chatIds, const std::vector<ChatSummary>& chats);
    // A recipients picker's test of one chat: canSend over the chat list as it is when asked.
    static RecipientBatch::MaySendTo sendableIn(std::function<std::vector<ChatSummary>()> chats);

    SystemRecipient066() = delete;
};

} // namespace qelt
