#pragma once
// The server's unread counts of the community sections of the signed-in user.

#include "Values/JSONValue.h"

namespace qelt {

struct SectionUnread {
    qint64 events = 0;
    qint64 announcements = 0;
    qint64 voting = 0;

    // The three counts of an object answer; a missing or unreadable count is 0,
    // a negative one too. None when the answer is not an object.
    static std::optional<SectionUnread> fromJSON(const JSONValue& json);

    friend bool operator==(const SectionUnread&, const SectionUnread&) = default;
};

} // namespace qelt
