/*
 * Turns the server's call history from JSON into entries and pages. Both fromJSON() methods go
 * through readEntry(), which collects the members in one walk and only then checks the ids and
 * fills in defaults. An unusable entry is dropped while the rest of its page is kept. Repeated
 * texts are shared through a PageTexts that lives for one reading and points into the document, so
 * it must not outlast it.
 */
#include "CallHistory/CallLogEntry.h"

#include "Dates/HumanDate.h"
#include "Values/JSONValue.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace qelt {

namespace {

// The key's length is already known to match. Compared as bytes, which the library
// compares a word at a time.
template <std::size_t N>
bool is(const QString& key, const char16_t (&name)[N])
{
    // N counts the literal's closing zero, hence N - 1. With a shorter key this would read past
    // its end, so callers must match the length first.
    return std::memcmp(key.constData(), name, (N - 1) * sizeof(char16_t)) == 0;
}

// The texts a page names again and again (its chats, their people, the results), each
// made once per page from the document's bytes; an entry's copy shares it.
class PageTexts {
public:
    std::optional<QString> text(const JSONValue& value)
    {
        const std::optional<std::string_view> utf8 = value.documentUTF8();
        // Texts without document bytes, or longer than the limit, are decoded each time and not
        // remembered.
        if (!utf8 || utf8->size() > maxBytes)
            return value.stringValue();
        if (const auto known = m_known.find(*utf8); known != m_known.end())
            return known->second;
        std::optional<QString> made = value.stringValue();
        // Only a successful decoding is kept, so a value that is not a text never enters the map.
        if (made)
            m_known.emplace(*utf8, *made);
        return made;
    }

private:
    static constexpr std::size_t maxBytes = 128;
    // The keys are the document's own bytes, which outlive the page's reading.
    std::unordered_map<std::string_view, QString> m_known;
};

bool textIs(const JSONValue& value, std::string_view ascii)
{
    // Bytes are compared directly when at hand, which avoids making a QString. The expected text
    // must be ASCII, as only then do its UTF-8 bytes and the Latin-1 reading below agree.
    if (const std::optional<std::string_view> utf8 = value.documentUTF8())
        return *utf8 == ascii;
    const std::optional<QString> text = value.stringValue();
    return text && *text == QLatin1StringView(ascii.data(), qsizetype(ascii.size()));
}

std::optional<CallLogEntry> readEntry(const JSONValue& json, Date now, const QTimeZone& zone, PageTexts& texts);

} // namespace

CallLogEntry CallLogEntry::make(QString id, QString chatId, QString chatType, std::optional<QString> chatTitle,
                                std::optional<QString> chatAvatarUrl, std::optional<QString> peerId,
                                std::optional<QString> systemKey, bool outgoing, QString callerName,
                                std::optional<QString> callerId, std::optional<QString> callerAvatarUrl, bool missed,
                                qint64 durationSec, bool video, Date createdAt, std::optional<QString> resultCode)
{
    // The flag only supplies the default: a given code is stored as is and does not change
    // `missed`, whereas readEntry() derives the flag from the code.
    QString code = resultCode ? *resultCode : (missed ? QStringLiteral("missed") : QStringLiteral("answered"));
    return CallLogEntry{std::move(id),         std::move(chatId),    std::move(chatType),   std::move(chatTitle),
                        std::move(chatAvatarUrl), std::move(peerId), std::move(systemKey), outgoing,
                        std::move(callerName), std::move(callerId),  std::move(callerAvatarUrl), missed,
                        std::move(code),       durationSec,          video,                 createdAt};
}

std::optional<CallLogEntry> CallLogEntry::fromJSON(const JSONValue& json, Date now, const QTimeZone& zone)
{
    PageTexts texts;
    return readEntry(json, now, zone, texts);
}

namespace {

std::optional<CallLogEntry> readEntry(const JSONValue& json, Date now, const QTimeZone& zone, PageTexts& texts)
{
    const JSONObject* object = json.object();
    if (!object)
        return std::nullopt;
    // One walk over the members: a history page holds hundreds of entries, and a lookup
    // per key costs more than the reading itself.
    CallLogEntry entry;
    // Held apart from the entry because they are checked, trimmed or defaulted after the walk.
    std::optional<QString> id, chatId, chatType, callerName, status;
    bool outgoing = false;
    // Points into `json`, and stays null when the member is absent.
    const JSONValue* createdAt = nullptr;
    for (const auto& [key, value] : *object) {
        // The length picks the case and is() then compares the name, so "status" is tried only
        // among the six-letter keys. A new key must go under its exact length: under another one
        // it would never match, or is() would read beyond the key.
        switch (key.size()) {
        case 2:
            if (is(key, u"id"))
                id = value.stringValue();
            break;
        case 5:
            if (is(key, u"video"))
                entry.video = value.boolValue().value_or(false);
            break;
        case 6:
            if (is(key, u"chatId"))
                chatId = texts.text(value);
            else if (is(key, u"peerId"))
                entry.peerId = texts.text(value);
            else if (is(key, u"status"))
                status = texts.text(value);
            break;
        case 8:
            if (is(key, u"callerId"))
                entry.callerId = texts.text(value);
            else if (is(key, u"chatType"))
                chatType = texts.text(value);
            break;
        case 9:
            if (is(key, u"chatTitle"))
                entry.chatTitle = texts.text(value);
            else if (is(key, u"createdAt"))
                createdAt = &value;
            else if (is(key, u"direction"))
                outgoing = textIs(value, "outgoing");
            else if (is(key, u"systemKey"))
                entry.systemKey = texts.text(value);
            break;
        case 10:
            if (is(key, u"callerName"))
                callerName = texts.text(value);
            break;
        case 11:
            if (is(key, u"durationSec"))
                entry.durationSec = value.intValue().value_or(0);
            break;
        case 13:
            if (is(key, u"chatAvatarUrl"))
                entry.chatAvatarUrl = texts.text(value);
            break;
        case 15:
            if (is(key, u"callerAvatarUrl"))
                entry.callerAvatarUrl = texts.text(value);
            break;
        default:
            break;
        }
    }
    // Checked after the walk, since the members may come in any order.
    if (!id || id->isEmpty() || !chatId || chatId->isEmpty())
        return std::nullopt;
    entry.id = std::move(*id);
    entry.chatId = std::move(*chatId);
    // Without a chat type the entry counts as a group call, so isDirect() is false and no peer
    // name replaces its title.
    entry.chatType = chatType ? std::move(*chatType) : QStringLiteral("group");
    entry.outgoing = outgoing;
    entry.callerName = callerName ? callerName->trimmed() : QString();
    // A missing and an empty status both become "unknown", a result that is never grouped with its
    // neighbours.
    entry.resultCode = !status || status->isEmpty() ? QStringLiteral("unknown") : std::move(*status);
    // Read from the entry, since `status` may have been moved from just above.
    entry.missed = entry.resultCode == u"missed";
    entry.createdAt = HumanDate::parseServerDate(createdAt, zone).value_or(now);
    return entry;
}

} // namespace

CallsLogPage CallsLogPage::fromJSON(const JSONValue& json, Date now, const QTimeZone& zone)
{
    CallsLogPage page;
    if (!json.object())
        return page;
    if (const JSONArray* items = json[u"items"].array()) {
        // An upper bound: items that cannot be read are skipped, so the page may end up with
        // fewer.
        page.items.reserve(items->size());
        // One for the whole page, so a chat or person named in many entries is decoded once.
        PageTexts texts;
        for (const JSONValue& item : *items) {
            if (auto entry = readEntry(item, now, zone, texts))
                page.items.push_back(std::move(*entry));
        }
    }
    const auto cursor = json[u"nextBefore"].stringValue();
    // An empty cursor counts as none, so `nextBefore` is never an empty text here.
    if (cursor && !cursor->isEmpty())
        page.nextBefore = cursor;
    // No zero is filled in, so a page without the count can be told from one that reports 0.
    page.missedUnseen = json[u"missedUnseen"].intValue();
    return page;
}

} // namespace qelt
