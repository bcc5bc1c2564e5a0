#pragma once
// The strict reading of server messages that the chats API's message pages and the
// chat list's live events go through before anything is stored: a message counts
// only when it is exactly a sent server message of the expected chat (and id).
// Nothing is repaired: one broken rule refuses the whole message.

#include "ChatsApi/PushMessageReaders076.h"

namespace qelt {

class StrictMessageReaders final : public PushMessageReaders076 {
public:
    // An object with a server id (a push identifier not beginning with "local_"), the
    // expected chat, a push-identifier sender, a readable creation time, no deletion
    // time, a known type, a "text" and "attachments" member of the server's shape, and
    // no attachment without an address or with a local file address.
    std::optional<ChatMessage> decodedCore(const JSONValue& json, const QString& chatId) const override;
    std::optional<ChatMessage> admittedCore(const JSONValue& json, ChatMessage decoded,
                                            const QString& chatId) const override;
    bool admitsCore(const JSONValue& json, const ChatMessage& decoded, const QString& chatId) const override;
    // The same, its id is the asked one, and every member it carries has the exact
    // type of a server message (sender, status, reply, reactions, attachments).
    std::optional<ChatMessage> decoded(const JSONValue& json, const QString& chatId,
                                       const QString& messageId) const override;
};

} // namespace qelt
