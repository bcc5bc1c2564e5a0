/*
 * Turns a push payload into a priority request for the inbox sync, after checking that account,
 * session and payload belong together. The account and session checks come first, so a payload is
 * not even read for a user who is not signed in.
 */
#include "ChatInbox/PushInboxHandOff.h"

namespace qelt::PushInboxHandOff {

std::optional<PushTarget076> inboxPushTarget(const JSONValue& payload)
{
    if (!payload.object())
        return std::nullopt;
    const JSONValue* type = payload.find(u"type");
    if (!type || type->kind() != JSONValue::Kind::String || *type->stringValue() != u"message")
        return std::nullopt;
    const JSONValue* chatId = payload.find(u"chatId");
    if (!chatId || chatId->kind() != JSONValue::Kind::String)
        return std::nullopt;
    std::optional<QString> messageId;
    // A member of another kind, such as a number, voids the whole push, while an empty text still
    // leads to a fetch of the chat without a message.
    if (const JSONValue* id = payload.find(u"messageId"); id && id->kind() != JSONValue::Kind::Null) {
        if (id->kind() != JSONValue::Kind::String)
            return std::nullopt;
        if (!id->stringValue()->isEmpty())
            messageId = *id->stringValue();
    }
    return PushTarget076::validated(*chatId->stringValue(), messageId);
}

bool enqueueInboxSyncFromPush(const JSONValue& payload, const APIRequestSession& session, const PushAccount& account,
                              const std::function<bool(const APIRequestSession&)>& isCurrent, ChatInboxSync120& inbox)
{
    if (!account.authenticated || !account.userId)
        return false;
    if (!session.scope.user || *session.scope.user != *account.userId)
        return false;
    if (!isCurrent || !isCurrent(session))
        return false;
    const std::optional<PushTarget076> pushed = inboxPushTarget(payload);
    if (!pushed)
        return false;
    // No stamp is given, as a push carries no list summary. True means the push was handed on; the
    // inbox's own answer is not passed back.
    inbox.enqueue(*pushed, *account.userId, session, std::nullopt, true);
    return true;
}

} // namespace qelt::PushInboxHandOff
