#pragma once
// What the strict message readers of push sync offer the chats API: a message is
// read only when it is exactly a server message of the expected chat (and id).
// The push-target sync implements it; without it every strict read refuses.

#include "Chats/ChatMessage.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

// Handed on unchanged; the push-target sync decides readiness before it calls.
struct PushTargetReadiness076 {
    QString contractAcknowledgment;
    QString deployedContractProof;

    // None when either text is blank (empty once white space is trimmed from both ends).
    static std::optional<PushTargetReadiness076> make(QString contractAcknowledgment, QString deployedContractProof);

    friend bool operator==(const PushTargetReadiness076&, const PushTargetReadiness076&) = default;
};

class PushMessageReaders076 {
public:
    virtual ~PushMessageReaders076() = default;
    // One message of a page: an object with a push-identifier id not beginning with
    // "local_", the expected chat id and a push-identifier sender, its members checked.
    virtual std::optional<ChatMessage> decodedCore(const JSONValue& json, const QString& chatId) const = 0;
    // The same reading of a message already decoded from that JSON (a live event's),
    // without decoding it again.
    virtual std::optional<ChatMessage> admittedCore(const JSONValue& json, ChatMessage decoded,
                                                    const QString& chatId) const = 0;
    // Whether that reading admits it, the message left where it is: a live burst copies
    // each admitted message once, into its write. A reader that can tell without a copy says so.
    virtual bool admitsCore(const JSONValue& json, const ChatMessage& decoded, const QString& chatId) const
    {
        return admittedCore(json, decoded, chatId).has_value();
    }
    // One full message that describes exactly the asked one.
    virtual std::optional<ChatMessage> decoded(const JSONValue& json, const QString& chatId,
                                               const QString& messageId) const = 0;
};

} // namespace qelt
