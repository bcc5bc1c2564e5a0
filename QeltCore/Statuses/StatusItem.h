#pragma once
// The records of a status (a story) as the statuses screens pass them around.

#include "Values/Date.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct StatusAuthor {
    QString id;
    QString firstName;
    QString middleName;
    QString lastName;
    std::optional<QString> avatarUrl;

    friend bool operator==(const StatusAuthor&, const StatusAuthor&) = default;
};

struct StatusItem {
    QString id;
    // "photo" or "video"; anything but exactly "photo" plays as a video.
    QString kind;
    QString videoUrl;
    std::optional<QString> thumbUrl;
    std::optional<QString> caption;
    std::optional<int> durationMs;
    std::optional<int> width;
    std::optional<int> height;
    int views = 0;
    int likes = 0;
    int comments = 0;
    bool likedByMe = false;
    bool mine = false;
    StatusAuthor author;
    std::optional<Date> createdAt;
    bool protectedMedia114 = false;
    std::optional<QString> storyAudience114;
    std::optional<Date> expiresAt114;

    bool isPhoto() const { return kind == QLatin1String("photo"); }

    friend bool operator==(const StatusItem&, const StatusItem&) = default;
};

} // namespace qelt
