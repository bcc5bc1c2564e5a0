#pragma once
// The limits and lifetimes of statuses and the small decisions built on them.

#include "Account/User.h"
#include "Chats/Attachment.h"
#include "Chats/ChatSummary.h"
#include "Statuses/StatusItem.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <utility>
#include <vector>

namespace qelt {

struct StatusRules {
    // Uninterrupted play, in seconds, after which a status counts as viewed.
    static constexpr double viewAfter = 1.5;
    static constexpr qint64 maxUploadBytes = 29360128; // 28 MiB, uploaded as it is
    static constexpr int maxDurationSeconds = 30;
    static constexpr int durationToleranceMs = 2000;
    static constexpr int captionMaxLength = 300;
    // Seconds a photo shows when the server's photo time is zero or negative.
    static constexpr int photoSecondsFallback = 5;
    static constexpr int feedPageSize = 10;
    static constexpr int maxProgressBars = 20;

    // The display time of a photo for the server's setting s: the fallback for s <= 0,
    // at least 2 and at most 30 otherwise.
    static constexpr int photoSeconds(qint64 s)
    {
        if (s <= 0)
            return photoSecondsFallback;
        if (s <= 2)
            return 2;
        return s < 30 ? int(s) : 30;
    }
    // Unknown lengths are never too long.
    static bool isTooLong(std::optional<qint64> durationMs);
    static bool needsCompression(qint64 bytes);
    // Mebibytes with one decimal, rounded half up: "28.0".
    static QString megabytes(qint64 bytes);
    // "Выложено: <stamp>" and how long the status has left; none without a time. A
    // lifetime whose end cannot be represented counts as none.
    static std::optional<QString> lifeLabel(std::optional<Date> createdAt, qint64 ttlHours, Date now,
                                            const QTimeZone& timeZone);
    static bool canDelete(const StatusItem& item, bool isAdmin);
    static bool canDeleteComment(const StatusComment& comment, const std::optional<User>& me);
    // The chats that are not system chats, in their order.
    static std::vector<ChatSummary> shareTargets(const std::optional<std::vector<ChatSummary>>& chats);
    struct ShareMessage {
        std::optional<QString> text;
        Attachment attachment;
    };
    static ShareMessage shareMessage(const StatusItem& item);
    struct ProgressBars {
        int bars = 0;
        int done = 0;
        friend bool operator==(const ProgressBars&, const ProgressBars&) = default;
    };
    static std::optional<ProgressBars> progressBars(int count, int page);
    static bool shouldLoadMore(int page, int count) { return page >= count - 2; }

    // The end of a lifetime of ttlHours from createdAt; none when it cannot be represented.
    static std::optional<Date> lifetimeEnd(Date createdAt, qint64 ttlHours);
};

} // namespace qelt
