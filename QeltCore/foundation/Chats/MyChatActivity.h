#pragma once
// How much the user wrote in one chat lately: the count of the user's own messages
// and the time of the newest; the share extension ranks chats by it.

#include "Values/Date.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct MyChatActivity {
    QString chatId;
    qint64 mine = 0;
    std::optional<Date> lastMineAt;

    friend bool operator==(const MyChatActivity&, const MyChatActivity&) = default;
};

} // namespace qelt
