/*
 * Works on a copy and strips its content field by field, so a field not reset here reaches the
 * placeholder with the message's own value.
 */
#include "SafetyStores/ReportedMessage.h"

#include "SafetyStores/SafetyTexts.h"

namespace qelt {

ChatMessage reportedPlaceholder(const ChatMessage& message)
{
    ChatMessage p = message;
    p.text = SafetyTexts::reportedMessage;
    p.attachments.clear();
    p.replyToId.reset();
    p.replyToText.reset();
    p.replyToSender.reset();
    p.replyToDeleted = false;
    p.editedAt.reset();
    p.reactions.clear();
    p.forwardedFrom.reset();
    p.call.reset();
    p.type = QStringLiteral("text");
    return p;
}

} // namespace qelt
