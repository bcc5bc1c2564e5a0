/*
 * Builds call log entries from separate values or from JSON, and reads whole pages of them. The
 * JSON reader collects the members in one pass, then checks the ids and fills in defaults, so the
 * order of keys does not matter. An entry without its required ids is refused, and the page reader
 * leaves it out and keeps the others.
 */
#include "CallHistory/CallLogEntry.h"

#include "Dates/HumanDate.h"
#include "Values/JSONValue.h"

namespace qelt {

namespace {

// The key's length is already known to match.
template <std::size_t N>
bool is(const QString& key, const char16_t (&name)[N])
{
    // N counts the literal's closing zero, so N - 1 units are compared: 2 for "id". A shorter key
    // would be read past its end, which is why the length must be matched first.
    return std::char_traits<char16_t>::compare(reinterpret_cast<const char16_t*>(key.constData()), name, N - 1) == 0;
}

} // namespace

CallLogEntry CallLogEntry::make(QString id, QString chatId, QString chatType, std::optional<QString> chatTitle,
                                std::optional<QString> chatAvatarUrl, std::optional<QString> peerId,
                                std::optional<QString> systemKey, bool outgoing, QString callerName,
                                std::optional<QString> callerId, std::optional<QString> callerAvatarUrl, bool missed,
                                qint64 durationSec, bool video, Date createdAt, std::optional<QString> resultCode)
{
    // A given code wins even when it disagrees with the missed flag; the flag chooses the code
    // only when none is given.
    QString code = resultCode ? *resultCode : (missed ? QStringLiteral("missed") : QStringLiteral("answered"));
    return CallLogEntry{std::move(id),         std::move(chatId),    std::move(chatType),   std::move(chatTitle),
                        std::move(chatAvatarUrl), std::move(peerId), std::move(systemKey), outgoing,
                        std::move(callerName), std::move(callerId),  std::move(callerAvatarUrl), missed,
                        std::move(code),       durationSec,          video,                 createdAt};
}

std::optional<CallLogEntry> CallLogEntry::fromJSON(const JSONValue& json, Date now, const QTimeZone& zone)
{
    const JSONObject* object = json.object();
    if (!object)
        return std::nullopt;
    // One walk over the members: a history page holds hundreds of entries, and a lookup
    // per key costs more than the reading itself.
    CallLogEntry entry;
    // These wait for a check, a default or a conversion after the walk; the other members go
    // straight into the entry.
    std::optional<QString> id, chatId, chatType, direction, callerName, status;
    const JSONValue* createdAt = nullptr;
    for (const auto& [key, value] : *object) {
        // The length narrows a key to a few names before any text is compared. A new member must
        // go under the case of its exact length, as durationSec does under 11, or it will not be
        // read.
        switch (key.size()) {
        case 2:
            if (is(key, u"id"))
                id = value.stringValue();
            break;
        case 5:
            // A value that does not read as a boolean counts as an audio call, and does not reject
            // the entry.
            if (is(key, u"video"))
                entry.video = value.boolValue().value_or(false);
            break;
        case 6:
            if (is(key, u"chatId"))
                chatId = value.stringValue();
            else if (is(key, u"peerId"))
                entry.peerId = value.stringValue();
            else if (is(key, u"status"))
                status = value.stringValue();
            break;
        case 8:
            if (is(key, u"callerId"))
                entry.callerId = value.stringValue();
            else if (is(key, u"chatType"))
                chatType = value.stringValue();
            break;
        case 9:
            if (is(key, u"chatTitle"))
                entry.chatTitle = value.stringValue();
            else if (is(key, u"createdAt"))
                createdAt = &value;
            else if (is(key, u"direction"))
                direction = value.stringValue();
            else if (is(key, u"systemKey"))
                entry.systemKey = value.stringValue();
            break;
        case 10:
            if (is(key, u"callerName"))
                callerName = value.stringValue();
            break;
        case 11:
            if (is(key, u"durationSec"))
                entry.durationSec = value.intValue().value_or(0);
            break;
        case 13:
            if (is(key, u"chatAvatarUrl"))
                entry.chatAvatarUrl = value.stringValue();
            break;
        case 15:
            if (is(key, u"callerAvatarUrl"))
                entry.callerAvatarUrl = value.stringValue();
            break;
        default:
            break;
        }
    }
    // An empty id is refused just like a missing one. The checks come before the moves below,
    // which dereference both.
    if (!id || id->isEmpty() || !chatId || chatId->isEmpty())
        return std::nullopt;
    entry.id = std::move(*id);
    entry.chatId = std::move(*chatId);
    // Only a chat type that could not be read becomes a group; an empty string is kept as it is.
    entry.chatType = chatType ? std::move(*chatType) : QStringLiteral("group");
    // Any other direction, a missing one included, makes the call incoming.
    entry.outgoing = direction == u"outgoing";
    // A missing name and one made of spaces both end as an empty string.
    entry.callerName = callerName ? callerName->trimmed() : QString();
    // This must be set before missed, which is derived from it: the status "missed" gives true,
    // while an absent or empty status becomes "unknown" and gives false.
    entry.resultCode = !status || status->isEmpty() ? QStringLiteral("unknown") : std::move(*status);
    entry.missed = entry.resultCode == u"missed";
    // When no date can be parsed, the entry takes the caller's now, so it stays in the log with
    // the time of reading.
    entry.createdAt = HumanDate::parseServerDate(createdAt, zone).value_or(now);
    return entry;
}

CallsLogPage CallsLogPage::fromJSON(const JSONValue& json, Date now, const QTimeZone& zone)
{
    // JSON that is not an object gives this empty page, not an error, so a caller cannot tell it
    // from a page without calls.
    CallsLogPage page;
    if (!json.object())
        return page;
    if (const JSONArray* items = json[u"items"].array()) {
        page.items.reserve(items->size());
        for (const JSONValue& item : *items) {
            // A refused item is skipped alone, so the page can hold fewer entries than the array;
            // those kept stay in the array's order.
            if (auto entry = CallLogEntry::fromJSON(item, now, zone))
                page.items.push_back(std::move(*entry));
        }
    }
    const auto cursor = json[u"nextBefore"].stringValue();
    // An empty cursor counts as none, so a set nextBefore is never an empty string.
    if (cursor && !cursor->isEmpty())
        page.nextBefore = cursor;
    // Stays empty when no integer can be read, which keeps an unknown count apart from zero.
    page.missedUnseen = json[u"missedUnseen"].intValue();
    return page;
}

} // namespace qelt
