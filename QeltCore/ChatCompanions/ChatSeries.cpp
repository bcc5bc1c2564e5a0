/*
 * Groups neighbouring messages of one sender and day into series and derives the spacing above
 * each from its place in the series. positions() compares every message with both neighbours in
 * the given order, so the list must already be in display order.
 */
#include "ChatCompanions/ChatSeries.h"

#include "ChatCompanions/ChatDays.h"

#include <algorithm>

namespace qelt {

namespace {

// Messages without a sender never join, not even with each other. The test is symmetric, so
// positions() may pass the neighbours in either order.
bool joins(const ChatMessage& a, qint64 dayA, const ChatMessage& b, qint64 dayB)
{
    return !a.senderId.isEmpty() && a.senderId == b.senderId && a.type != u"call" && b.type != u"call"
        && dayA == dayB;
}

} // namespace

bool ChatSeries::sameSeries(const ChatMessage& a, const ChatMessage& b, const QTimeZone& timeZone)
{
    return joins(a, ChatDays::dayKey(a.createdAt, timeZone), b, ChatDays::dayKey(b.createdAt, timeZone));
}

QHash<QString, ChatSeriesPosition> ChatSeries::positions(const std::vector<ChatMessage>& messages,
                                                         const QTimeZone& timeZone)
{
    std::vector<qint64> days;
    days.reserve(messages.size());
    ChatDayKeys keys(timeZone);
    for (const ChatMessage& m : messages)
        days.push_back(keys.key(m.createdAt));
    QHash<QString, ChatSeriesPosition> result;
    result.reserve(qsizetype(messages.size()));
    const size_t n = messages.size();
    for (size_t i = 0; i < n; ++i) {
        const ChatMessage& m = messages[i];
        ChatSeriesPosition position;
        // Senders A, A, B on one day give a start, an end, and a message that is both.
        position.start = i == 0 || !joins(m, days[i], messages[i - 1], days[i - 1]);
        position.end = i + 1 == n || !joins(m, days[i], messages[i + 1], days[i + 1]);
        // If an id occurs twice, the later message's position replaces the earlier one.
        result.insert(m.id, position);
    }
    return result;
}

double ChatSeries::gapAbove(const ChatSeriesPosition& position)
{
    return position.start ? gapBetweenSeries : gapInSeries;
}

bool ChatSeries::isVisualMedia(const ChatMessage& message)
{
    // all_of is true for an empty list, so a message without attachments must be ruled out first.
    return !message.attachments.empty()
        && std::all_of(message.attachments.begin(), message.attachments.end(), [](const Attachment& a) {
               return a.kind == u"image" || a.kind == u"video";
           });
}

} // namespace qelt
