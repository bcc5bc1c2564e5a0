/*
 * Decides the small questions about statuses: whether a clip is too long or too big, how long a
 * status has left, who may delete, where it can be shared and how progress is drawn. The functions
 * work from their arguments and the header's constants and keep no state, so they can be called in
 * any order. lifeLabel builds on lifetimeEnd, which counts in microseconds while lifetimes come in
 * hours.
 */
#include "Statuses/StatusRules.h"

#include "Dates/HumanDate.h"
#include "Text/RussianPlural.h"
#include "Values/Trimming.h"

#include <algorithm>

namespace qelt {

namespace {

constexpr qint64 microsPerHour = 3600000000LL;
constexpr qint64 microsPerMinute = 60000000LL;

} // namespace

bool StatusRules::isTooLong(std::optional<qint64> durationMs)
{
    // The limit is 30 * 1000 + 2000, so 32000 ms still passes and 32001 does not.
    return durationMs && *durationMs > qint64(maxDurationSeconds) * 1000 + durationToleranceMs;
}

bool StatusRules::needsCompression(qint64 bytes)
{
    return bytes > maxUploadBytes;
}

QString StatusRules::megabytes(qint64 bytes)
{
    // The clamp shows a negative size as 0.0 and keeps 20 * count inside qint64. Adding half the
    // divisor does the rounding: 52428 bytes give 0 tenths, 52429 give 1, shown as 0.1.
    const qint64 count = std::clamp<qint64>(bytes, 0, (qint64(1) << 58) - 1);
    const qint64 tenths = (20 * count + 1048576) / 2097152;
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
}

std::optional<Date> StatusRules::lifetimeEnd(Date createdAt, qint64 ttlHours)
{
    qint64 span = 0;
    qint64 end = 0;
    if (__builtin_mul_overflow(ttlHours, microsPerHour, &span)
        || __builtin_add_overflow(createdAt.microsecondsSinceEpoch, span, &end))
        return std::nullopt;
    return Date::fromMicroseconds(end);
}

std::optional<QString> StatusRules::lifeLabel(std::optional<Date> createdAt, qint64 ttlHours, Date now,
                                              const QTimeZone& timeZone)
{
    if (!createdAt)
        return std::nullopt;
    QString label = QStringLiteral("Выложено: ") + HumanDate::chatListStamp(*createdAt, now, timeZone);
    if (ttlHours <= 0)
        return label;
    const std::optional<Date> end = lifetimeEnd(*createdAt, ttlHours);
    qint64 left = 0;
    if (!end || __builtin_sub_overflow(end->microsecondsSinceEpoch, now.microsecondsSinceEpoch, &left))
        return label; // an end past what a date holds: the status does not run out
    if (left <= 0)
        return label + QStringLiteral(" · вот-вот исчезнет");
    // Whole units are rounded down, so 90 minutes left read as 1 hour. Under a minute n stays 1
    // and the label does not say 0.
    qint64 n = 1;
    const RussianPlural::Forms* forms = &RussianPlural::minutes;
    if (left >= microsPerHour) {
        n = left / microsPerHour;
        forms = &RussianPlural::hours;
    } else if (left >= microsPerMinute) {
        n = left / microsPerMinute;
    }
    return label + QStringLiteral(" · исчезнет через ") + QString::number(n) + u' ' + RussianPlural::pick(n, *forms);
}

bool StatusRules::canDelete(const StatusItem& item, bool isAdmin)
{
    return isAdmin || item.mine;
}

bool StatusRules::canDeleteComment(const StatusComment& comment, const std::optional<User>& me)
{
    return me && (me->isAdmin || me->id == comment.author.id);
}

std::vector<ChatSummary> StatusRules::shareTargets(const std::optional<std::vector<ChatSummary>>& chats)
{
    std::vector<ChatSummary> targets;
    if (!chats)
        return targets;
    for (const ChatSummary& chat : *chats) {
        if (!chat.systemKey)
            targets.push_back(chat);
    }
    return targets;
}

StatusRules::ShareMessage StatusRules::shareMessage(const StatusItem& item)
{
    ShareMessage message;
    if (item.caption) {
        const QString text = trimmed(*item.caption);
        if (!text.isEmpty())
            message.text = text;
    }
    Attachment attachment;
    attachment.kind = item.isPhoto() ? QStringLiteral("image") : QStringLiteral("video");
    // A photo's address is held in videoUrl too, so both kinds read the same field.
    attachment.url = item.videoUrl;
    if (!item.isPhoto())
        attachment.durationMs = item.durationMs;
    message.attachment = std::move(attachment);
    return message;
}

std::optional<StatusRules::ProgressBars> StatusRules::progressBars(int count, int page)
{
    if (count <= 1)
        return std::nullopt;
    if (count <= maxProgressBars)
        return ProgressBars{count, page};
    // While page is below count, done stays below 20: for count 50, page 25 gives 10 and page 49
    // gives 19. The product is taken in qint64 so that it cannot overflow an int.
    return ProgressBars{maxProgressBars, int(qint64(page) * maxProgressBars / count)};
}

} // namespace qelt
