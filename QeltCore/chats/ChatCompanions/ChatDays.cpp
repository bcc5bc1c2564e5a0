#include "ChatCompanions/ChatDays.h"

#include "Dates/DartDateTime.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace qelt {

qint64 ChatDays::dayKey(Date date, const QTimeZone& timeZone)
{
    const DartDateTime::Fields fields =
        DartDateTime::civilFields(DartDateTime::wallMicroseconds(DartDateTime::microseconds(date), timeZone));
    return fields.year * 10000 + fields.month * 100 + fields.day;
}

namespace {

constexpr qint64 usPerSecond = 1'000'000;
constexpr qint64 usPerDay = 86'400 * usPerSecond;

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A zone of one offset for ever (UTC, or a fixed offset from it).
bool isFixed(const QTimeZone& zone)
{
    return !zone.hasTransitions() && !zone.hasDaylightTime() && zone.id().startsWith("UTC");
}

} // namespace

qint64 ChatDayKeys::key(Date date)
{
    const qint64 us = DartDateTime::microseconds(date);
    if (us >= m_from && us < m_until)
        return m_key;
    const qint64 offset = DartDateTime::offsetMicroseconds(m_zone, us);
    qint64 wall = 0;
    // Far from any message's date: asked of the zone each time.
    if (__builtin_add_overflow(us, offset, &wall) || std::abs(wall) > DartDateTime::maxMicroseconds) {
        m_from = m_until = 0;
        return ChatDays::dayKey(date, m_zone);
    }
    const DartDateTime::Fields fields = DartDateTime::civilFields(wall);
    m_key = fields.year * 10000 + fields.month * 100 + fields.day;
    const qint64 dayStart = floorDiv(wall, usPerDay) * usPerDay;
    // The instants whose wall clock falls on that day while this offset holds.
    m_from = dayStart - offset;
    m_until = dayStart + usPerDay - offset;
    if (m_zone.hasTransitions()) {
        const qint64 second = floorDiv(us, usPerSecond);
        // Changes fall on whole seconds: one at this date's second is before it too.
        const QTimeZone::OffsetData before =
            m_zone.previousTransition(QDateTime::fromSecsSinceEpoch(second + 1, Qt::UTC));
        if (before.atUtc.isValid())
            m_from = std::max(m_from, before.atUtc.toMSecsSinceEpoch() * 1000);
        const QTimeZone::OffsetData after = m_zone.nextTransition(QDateTime::fromSecsSinceEpoch(second, Qt::UTC));
        if (after.atUtc.isValid())
            m_until = std::min(m_until, after.atUtc.toMSecsSinceEpoch() * 1000);
    }
    if ((!m_zone.hasTransitions() && !isFixed(m_zone)) || us < m_from || us >= m_until) {
        // A zone that cannot list its changes, or changes that do not surround the
        // date: only this instant is known.
        m_from = us;
        m_until = us + 1;
    }
    return m_key;
}

std::vector<ChatDaySection> ChatDays::sections(std::span<const ChatMessage> messages,
                                               const QTimeZone& timeZone)
{
    std::vector<ChatDaySection> result;
    extendSections(result, messages, dayKeys(messages, timeZone), 0);
    return result;
}

std::vector<qint64> ChatDays::dayKeys(std::span<const ChatMessage> messages, const QTimeZone& timeZone)
{
    std::vector<qint64> days;
    days.reserve(messages.size());
    ChatDayKeys keys(timeZone);
    for (const ChatMessage& m : messages)
        days.push_back(keys.key(m.createdAt));
    return days;
}

void ChatDays::extendSections(std::vector<ChatDaySection>& sections, std::span<const ChatMessage> messages,
                              const std::vector<qint64>& days, size_t from)
{
    // The sections of each day so far, counted when a section first opens.
    std::optional<QHash<qint64, qint64>> opened;
    for (size_t i = from; i < messages.size(); ++i) {
        const qint64 key = days[i];
        if (sections.empty() || sections.back().id.dayKey != key) {
            if (!opened) {
                opened.emplace();
                for (const ChatDaySection& s : sections)
                    ++(*opened)[s.id.dayKey];
            }
            ChatDaySection section;
            section.id = {key, (*opened)[key]++};
            section.day = messages[i].createdAt;
            sections.push_back(std::move(section));
        }
        sections.back().messageIds.append(messages[i].id);
    }
}

ChatDayCheck chatDayCheck(qint64 total, qint64 picked)
{
    if (picked == 0)
        return ChatDayCheck::none;
    return picked == total ? ChatDayCheck::all : ChatDayCheck::some;
}

} // namespace qelt
