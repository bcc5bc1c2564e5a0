/*
 * Folds a list of calls into rows in one pass. Each entry is compared with the newest entry of the
 * last group and joins it when the two are alike and share a calendar day; otherwise it opens a
 * new group. A different call between two like ones therefore keeps them apart.
 */
#include "CallHistory/CallHistoryGroup098.h"

#include <limits>

namespace qelt {

namespace {

bool sameCaller(const CallLogEntry& head, const CallLogEntry& entry)
{
    // A known id decides alone, whatever the names say; names count only when both entries lack an
    // id.
    if (head.callerId)
        return entry.callerId == head.callerId;
    return !entry.callerId && entry.callerName == head.callerName;
}

bool alike(const CallLogEntry& head, const CallLogEntry& entry)
{
    // Two "unknown" results are never alike, so each such call keeps its own row.
    return entry.chatId == head.chatId && entry.chatType == head.chatType && entry.peerId == head.peerId &&
           entry.systemKey == head.systemKey && entry.video == head.video && entry.outgoing == head.outgoing &&
           entry.missed == head.missed && entry.resultCode == head.resultCode &&
           head.resultCode != QStringLiteral("unknown") && sameCaller(head, entry);
}

// Calendar days of one zone. The zone's offset is kept for the span between two of its
// transitions, so a page of calls converts a time or two instead of every entry's.
class ZoneDays {
public:
    explicit ZoneDays(const QTimeZone& zone) : m_zone(zone) {}

    qint64 dayOf(Date date)
    {
        const qint64 ms = date.milliseconds();
        if (ms < m_from || ms >= m_to)
            refill(ms);
        const qint64 local = ms + qint64(m_offsetSeconds) * 1000;
        // Rounds down before 1970 as well: -1 ms gives -86'400'000 / 86'400'000 = day -1, where
        // plain division would give 0 and merge two days.
        return local >= 0 ? local / 86'400'000 : (local - 86'399'999) / 86'400'000;
    }

private:
    void refill(qint64 ms)
    {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        m_offsetSeconds = m_zone.offsetFromUtc(at);
        // The search is for a transition strictly before the given time, so the extra millisecond
        // lets one falling exactly at `ms` open the span.
        const QTimeZone::OffsetData before = m_zone.previousTransition(at.addMSecs(1));
        const QTimeZone::OffsetData after = m_zone.nextTransition(at);
        m_from = before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        m_to = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        if (m_from > ms || m_to <= ms) { // a zone without transition data: this instant alone
            m_from = ms;
            m_to = ms + 1;
        }
    }

    const QTimeZone& m_zone;
    // The empty span 1..0 makes the first dayOf() refill whatever the time.
    qint64 m_from = 1;
    qint64 m_to = 0;
    int m_offsetSeconds = 0;
};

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
    ZoneDays days(zone);
    qint64 headDay = 0;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const CallLogEntry& entry = items[index];
        if (!groups.empty()) {
            CallHistoryGroup098& last = groups.back();
            // The day is worked out only for an entry that matches in everything else.
            if (alike(last.newest(), entry) && days.dayOf(entry.createdAt) == headDay) {
                last.entries.push_back(entry);
                // Position in `items` of the group's last entry: for A, A, B the two groups hold 1
                // and 2.
                last.lastSourceIndex = qint64(index);
                continue;
            }
        }
        groups.push_back(CallHistoryGroup098{{entry}, qint64(index)});
        headDay = days.dayOf(entry.createdAt);
    }
    return groups;
}

} // namespace qelt
