#pragma once
// The records of a status (a story) and of its comments as the statuses screens pass
// them around, read from the classic statuses answers and from stories of the versioned
// contract. Reading one object never fails: unreadable keys take their defaults; only a
// list answer that is not an array is refused.

#include "Stories/StoryRead114.h"
#include "Values/Date.h"
#include "Values/EnumCases.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

struct StatusAuthor {
    QString id;
    QString firstName;
    QString middleName;
    QString lastName;
    std::optional<QString> avatarUrl;

    // Anything but an object (or nothing) gives four empty texts and no avatar.
    static StatusAuthor fromJSON(const JSONValue* json);
    // The trimmed names that are not empty, joined by one space.
    QString fullName() const;
    // fullName, or "Участник" when it is empty.
    QString displayName() const;
    // The first name as it stands, or "Участник" when it is empty.
    QString tileName() const;
    // By the one media address rule; none when refused.
    std::optional<QString> avatarURL() const;

    friend bool operator==(const StatusAuthor&, const StatusAuthor&) = default;
};

struct StatusItem {
    QString id;
    // "photo" or "video"; anything but exactly "photo" plays as a video.
    QString kind = QStringLiteral("video");
    QString videoUrl;
    std::optional<QString> thumbUrl;
    std::optional<QString> caption;
    std::optional<qint64> durationMs;
    std::optional<qint64> width;
    std::optional<qint64> height;
    qint64 views = 0;
    qint64 likes = 0;
    qint64 comments = 0;
    bool likedByMe = false;
    bool mine = false;
    StatusAuthor author;
    std::optional<Date> createdAt;
    bool protectedMedia114 = false;
    std::optional<QString> storyAudience114;
    std::optional<Date> expiresAt114;

    // A plain status, or a story when the object has "audience" or "protectedMedia"; a
    // story the strict reader refuses becomes a protected placeholder without media.
    static StatusItem fromJSON(const JSONValue& json);
    static StatusItem fromStory114(const StoryRead114::Item& story);
    // Throws APIError http 500 with the value when it is not an array; elements that are
    // not objects are skipped.
    static std::vector<StatusItem> list(const JSONValue& json);

    bool isPhoto() const { return kind == QLatin1String("photo"); }
    // None for protected media, and by the one media address rule.
    std::optional<QString> mediaURL() const;
    std::optional<QString> thumbnailURL() const;
    // The trimmed caption; none when nothing is left.
    std::optional<QString> shownCaption() const;
    StatusItem with(std::optional<bool> likedByMe, std::optional<qint64> likes, std::optional<qint64> comments,
                    std::optional<qint64> views) const;

    friend bool operator==(const StatusItem&, const StatusItem&) = default;
};

struct StatusComment {
    QString id;
    QString text;
    StatusAuthor author;
    std::optional<Date> createdAt;

    static StatusComment fromJSON(const JSONValue& json);
    // Throws as StatusItem::list does.
    static std::vector<StatusComment> list(const JSONValue& json);
    // The chat list's stamp of the time; none without one.
    std::optional<QString> stamp(Date now, const QTimeZone& timeZone) const;

    friend bool operator==(const StatusComment&, const StatusComment&) = default;
};

// The outcome of publishing a photo or a video.
struct StatusPublishResult {
    struct Published {
        QString message;
        friend bool operator==(const Published&, const Published&) = default;
    };
    struct Rejected {
        QString message;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    struct Busy {
        friend bool operator==(const Busy&, const Busy&) = default;
    };
    using Case = std::variant<Published, Rejected, Failed, Cancelled, Busy>;

    Case value;

    // The text of published, rejected and failed; none for cancelled and busy.
    std::optional<QString> message() const;
    friend bool operator==(const StatusPublishResult&, const StatusPublishResult&) = default;
};

// The size in bytes of a file; none when it cannot be read.
std::optional<qint64> statusFileSize(const QString& path);
// Deletes the file; every failure is ignored.
void removeStatusFile(const QString& path);

} // namespace qelt
