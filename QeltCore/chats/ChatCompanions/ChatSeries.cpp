/*
 * Marks where each sender series of the feed begins and ends by comparing a message with its
 * direct neighbours. Single pairs, whole lists and one index all go through the same pairwise test
 * on day keys from ChatDays, so a pair gets the same verdict by either route.
 */
#include "ChatCompanions/ChatSeries.h"

#include "ChatCompanions/ChatDays.h"

#include <algorithm>

namespace qelt {

namespace {

bool joins(const ChatMessage& a, qint64 dayA, const ChatMessage& b, qint64 dayB)
{
    // An empty sender joins nothing, not even another empty one, so such messages each stand
    // alone.
    return !a.senderId.isEmpty() && a.senderId == b.senderId && a.type != u"call" && b.type != u"call"
        && dayA == dayB;
}

} // namespace

bool ChatSeries::sameSeries(const ChatMessage& a, const ChatMessage& b, const QTimeZone& timeZone)
{
    return joins(a, ChatDays::dayKey(a.createdAt, timeZone), b, ChatDays::dayKey(b.createdAt, timeZone));
}

QHash<QString, ChatSeriesPosition> ChatSeries::positions(std::span<const ChatMessage> messages,
                                                         const QTimeZone& timeZone)
{
    return positions(messages, ChatDays::dayKeys(messages, timeZone));
}

QHash<QString, ChatSeriesPosition> ChatSeries::positions(std::span<const ChatMessage> messages,
                                                         const std::vector<qint64>& days)
{
    QHash<QString, ChatSeriesPosition> result;
    result.reserve(qsizetype(messages.size()));
    for (size_t i = 0; i < messages.size(); ++i)
        result.insert(messages[i].id, positionAt(messages, days, i));
    return result;
}

// The vector `days` must run parallel to `messages`, and `i` must be a valid index into both.
ChatSeriesPosition ChatSeries::positionAt(std::span<const ChatMessage> messages, const std::vector<qint64>& days,
                                          size_t i)
{
    const ChatMessage& m = messages[i];
    ChatSeriesPosition position;
    // For senders A, A, B on one day, index 0 is only a start, index 1 only an end, and index 2
    // both.
    position.start = i == 0 || !joins(m, days[i], messages[i - 1], days[i - 1]);
    position.end = i + 1 == messages.size() || !joins(m, days[i], messages[i + 1], days[i + 1]);
    return position;
}

double ChatSeries::gapAbove(const ChatSeriesPosition& position)
{
    return position.start ? gapBetweenSeries : gapInSeries;
}

bool ChatSeries::isVisualMedia(const ChatMessage& message)
{
    // all_of is true for an empty list, hence the separate test.
    return !message.attachments.empty()
        && std::all_of(message.attachments.begin(), message.attachments.end(), [](const Attachment& a) {
               return a.kind == u"image" || a.kind == u"video";
           });
}

} // namespace qelt
