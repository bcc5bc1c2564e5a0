/*
 * Folds neighbouring calls of a log into groups when they match in chat, caller, direction, media,
 * result and calendar day. project walks the list once and compares each entry with the last group
 * only, so equal calls with a different one between them stay apart.
 */
#include "CallHistory/CallHistoryGroup098.h"

namespace qelt {

namespace {

bool sameCaller(const CallLogEntry& head, const CallLogEntry& entry)
{
    // With an id on the head the name is not compared, so a renamed caller stays in the group.
    // Without one, both must lack an id and share the name.
    if (head.callerId)
        return entry.callerId == head.callerId;
    return !entry.callerId && entry.callerName == head.callerName;
}

bool alike(const CallLogEntry& head, const CallLogEntry& entry)
{
    // Calls with an unknown result do not match even each other, so each stands alone.
    return entry.chatId == head.chatId && entry.chatType == head.chatType && entry.peerId == head.peerId &&
           entry.systemKey == head.systemKey && entry.video == head.video && entry.outgoing == head.outgoing &&
           entry.missed == head.missed && entry.resultCode == head.resultCode &&
           head.resultCode != QStringLiteral("unknown") && sameCaller(head, entry);
}

// The day of the zone's calendar, as a Julian day number.
qint64 dayOf(Date date, const QTimeZone& zone)
{
    // The zone matters: 23:30 UTC is already the next day at UTC+3.
    return date.toUTCDateTime().toTimeZone(zone).date().toJulianDay();
}

} // namespace

QString CallHistoryGroup098::mediaLabel() const
{
    QString label = newest().video ? QStringLiteral("Видеовызов VAMO") : QStringLiteral("Аудиовызов VAMO");
    if (count() != 1)
        label += QStringLiteral(" (%1)").arg(count());
    return label;
}

std::vector<CallHistoryGroup098> CallHistoryGroup098::project(const std::vector<CallLogEntry>& items,
                                                              const QTimeZone& zone)
{
    std::vector<CallHistoryGroup098> groups;
    // Belongs to the last group and is set whenever one begins; this zero is not compared, as
    // there is no group yet.
    qint64 headDay = 0;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const CallLogEntry& entry = items[index];
        if (!groups.empty()) {
            CallHistoryGroup098& last = groups.back();
            // The day is worked out only for an entry that matches in everything else.
            if (alike(last.newest(), entry) && dayOf(entry.createdAt, zone) == headDay) {
                last.entries.push_back(entry);
                // If entries 0, 1 and 2 fold together, this ends at 2.
                last.lastSourceIndex = qint64(index);
                continue;
            }
        }
        groups.push_back(CallHistoryGroup098{{entry}, qint64(index)});
        headDay = dayOf(entry.createdAt, zone);
    }
    return groups;
}

} // namespace qelt
