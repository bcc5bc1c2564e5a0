#pragma once
// The strict reading of server messages that the chats API's message pages and the
// chat list's live events go through before anything is stored: a message counts
// only when it is exactly a sent server message of the expected chat (and id).

#include "ChatsApi/PushMessageReaders076.h"

namespace qelt {

class StrictMessageReaders final : public PushMessageReaders076 {
public:
    // An object with a server id (a push identifier not beginning with "local_"), the
    // expected chat, a push-identifier sender and a readable creation time.
    std::optional<ChatMessage> decodedCore(const JSONValue& json, const QString& chatId) const override;
    std::optional<ChatMessage> admittedCore(const JSONValue& json, ChatMessage decoded,
                                            const QString& chatId) const override;
    // The same, and its id is the asked one.
    std::optional<ChatMessage> decoded(const JSONValue& json, const QString& chatId,
                                       const QString& messageId) const override;
};

} // namespace qelt
