#pragma once
// One hit of the message search with the chat it was found in: what a route needs to
// open that chat at the found message.

#include "Values/Date.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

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
    Date createdAt; // the found message's time

    friend bool operator==(const MessageSearchHit&, const MessageSearchHit&) = default;
};

} // namespace qelt
