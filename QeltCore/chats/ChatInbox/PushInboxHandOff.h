#pragma once
// The hand-off of a message push to the inbox sync: the pushed chat is fetched first, so
// that it is current when the user opens it from the notification. Only a push of the
// signed-in account under the current request session is handed on; anything else is
// dropped without a trace. No vendor push reaches a Linux desktop: a push bridge or the
// share program is its caller when there is one.

#include "Api/APIRequestSession.h"
#include "ChatList/ChatListPorts.h"
#include "Values/JSONValue.h"

#include <functional>
#include <optional>

namespace qelt::PushInboxHandOff {

// The target of a payload of type "message": a text "chatId", and a text "messageId" (the
// empty text, null or a missing member meaning no message); none for anything else.
std::optional<PushTarget076> inboxPushTarget(const JSONValue& payload);

struct PushAccount {
    bool authenticated = false;
    std::optional<QString> userId;
};

// Queues the pushed chat with priority when the account is signed in, the session names
// that very user and is still the client's current one; whether it was handed on.
bool enqueueInboxSyncFromPush(const JSONValue& payload, const APIRequestSession& session, const PushAccount& account,
                              const std::function<bool(const APIRequestSession&)>& isCurrent, ChatInboxSync120& inbox);

} // namespace qelt::PushInboxHandOff
