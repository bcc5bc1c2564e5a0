/*
 * Plain values without logic. Equality compares every member, the highlight included, so the same
 * chat opened at another message is a different route.
 */
#pragma once
// Everything needed to open a chat.

#include "Values/Date.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ChatRoute {
    QString chatId;
    QString type;
    QString title;
    std::optional<QString> peerId;
    std::optional<QString> systemKey;
    std::optional<QString> avatarURL;
    std::optional<QString> familyId;
    bool readOnly = false;
    bool isSystemAccount = false;
    std::optional<QString> highlightMessageId;
    std::optional<Date> highlightAt;

    friend bool operator==(const ChatRoute&, const ChatRoute&) = default;
};

} // namespace qelt
