#pragma once
// What the section rail counts and writes in its badges.

#include "Chats/ChatSummary.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

struct SectionRailRules {
    // Personal chats with unread messages; one marked unread by hand has none.
    static qint64 unreadChats(const std::optional<std::vector<ChatSummary>>& chats);
    // None below 1; "99+" from 100.
    static std::optional<QString> badgeText(qint64 count);

    SectionRailRules() = delete;
};

} // namespace qelt
