#pragma once
// Whether the media of a shown message (an animation, a quoted attachment) may be
// prepared and shown: only while the message database still holds the message for the
// same account and session generation, its chat is not hidden, it was not cleared away
// and the stored copy still is the shown one. The answer is the stored copy (or that of
// the message it replies to). Every ask reads the database again, on its worker.

#include "Chats/AnimationMessage121.h"
#include "Chats/ChatMessage.h"
#include "Database/DatabaseQueue.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qelt {

class ChatStore;

struct ChatMessageAdmission121 {
    ChatStore* store = nullptr;
    QString owner;           // the signed-in user when the admission was made
    qint64 generation = -1;  // the database's session generation then
    ChatMessage message;     // as the chat shows it

    // The stored copy of `message`, or with `reply` of the message it replies to; none
    // whenever anything no longer matches.
    QCoro::Task<std::optional<ChatMessage>> shouldAnimate(bool reply) const;
    // Calls onChange on the main thread whenever what shouldAnimate reads of the message
    // (and with `reply` of its reply source) moves, and once at the start; an empty
    // observation without a store.
    Observation watch(bool reply, std::function<void()> onChange) const;
    // Calls onChange on the main thread at every change of the chat's stored window of
    // messages, and once at the start; an empty observation without a store.
    Observation watchWindow(std::function<void()> onChange) const;

    // The rule over what the database gave: `record` of the message, `replied` of its
    // reply source (read only when the rule gets that far).
    using Lookup = std::function<QCoro::Task<std::optional<AnimationMessage121>>(QString messageId)>;
    static QCoro::Task<std::optional<ChatMessage>> admitted(ChatMessage shown, bool reply, Lookup lookup);
    // A pending or failed local echo whatever the clear time; anything else only when
    // created after the chat's last clearing.
    static bool isCurrentCopy(const AnimationMessage121& record);
};

} // namespace qelt
