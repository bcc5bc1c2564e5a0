#pragma once
// One message as the chat database holds it, with the account and the chat's hidden
// state and clear mark: what a shown message's media admission reads.

#include "Chats/ChatMessage.h"
#include "Values/Date.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct AnimationMessage121 {
    QString owner;
    qint64 generation = -1;
    bool hidden = false;
    std::optional<Date> clearedAt;
    ChatMessage message;
    friend bool operator==(const AnimationMessage121&, const AnimationMessage121&) = default;
};

} // namespace qelt
