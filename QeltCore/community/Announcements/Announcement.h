#pragma once
// One announcement of a family or of the whole network.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace qelt {

struct Announcement {
    QString id;
    QString authorName;
    std::optional<QString> authorAvatar;
    QString text;
    Date createdAt;
    std::optional<QString> familyId;

    // None without an object or a non-empty "id"; a missing or unreadable "createdAt" is now.
    static std::optional<Announcement> fromJSON(const JSONValue& json, Date now);
    // The readable elements of an array in order, all read with one now; anything else is empty.
    static QList<Announcement> list(const JSONValue& json);
    // "5 мар., 14:07" in the zone.
    QString dateText(const QTimeZone& timeZone) const;
    friend bool operator==(const Announcement&, const Announcement&) = default;
};

} // namespace qelt
