#pragma once
// One hit of the message search with the chat it was found in: what a route needs to
// open that chat at the found message.

#include "Values/Date.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

class JSONValue;

struct MessageSearchHit {
    QString id; // the found message
    QString chatId;
    QString chatType;
    std::optional<QString> chatTitle;
    std::optional<QString> chatAvatarURL;
    bool readOnly = false;
    bool isSystemAccount = false;
    std::optional<QString> peerId;
    std::optional<QString> systemKey;
    // The found message's time; none when the answer gave none that reads. A made-up
    // time would make a search for the message stop short of it.
    std::optional<Date> createdAt;

    // None without a non-empty "id" and "chatId" (a number counts as its decimal text).
    static std::optional<MessageSearchHit> fromJSON(const JSONValue& json);
    // A text member, or a number's decimal text; none for anything else or an empty text.
    static std::optional<QString> idText(const JSONValue& value);

    friend bool operator==(const MessageSearchHit&, const MessageSearchHit&) = default;
};

} // namespace qelt
