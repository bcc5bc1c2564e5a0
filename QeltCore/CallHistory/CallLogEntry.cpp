#include "CallHistory/CallLogEntry.h"

#include "Dates/HumanDate.h"
#include "Values/JSONValue.h"

namespace qelt {

CallLogEntry CallLogEntry::make(QString id, QString chatId, QString chatType, std::optional<QString> chatTitle,
                                std::optional<QString> chatAvatarUrl, std::optional<QString> peerId,
                                std::optional<QString> systemKey, bool outgoing, QString callerName,
                                std::optional<QString> callerId, std::optional<QString> callerAvatarUrl, bool missed,
                                qint64 durationSec, bool video, Date createdAt, std::optional<QString> resultCode)
{
    QString code = resultCode ? *resultCode : (missed ? QStringLiteral("missed") : QStringLiteral("answered"));
    return CallLogEntry{std::move(id),         std::move(chatId),    std::move(chatType),   std::move(chatTitle),
                        std::move(chatAvatarUrl), std::move(peerId), std::move(systemKey), outgoing,
                        std::move(callerName), std::move(callerId),  std::move(callerAvatarUrl), missed,
                        std::move(code),       durationSec,          video,                 createdAt};
}

std::optional<CallLogEntry> CallLogEntry::fromJSON(const JSONValue& json, Date now, const QTimeZone& zone)
{
    if (!json.object())
        return std::nullopt;
    auto text = [&](const char* key) { return json[key].stringValue(); };
    const auto id = text("id");
    const auto chatId = text("chatId");
    if (!id || id->isEmpty() || !chatId || chatId->isEmpty())
        return std::nullopt;
    CallLogEntry entry;
    entry.id = *id;
    entry.chatId = *chatId;
    entry.chatType = text("chatType").value_or(QStringLiteral("group"));
    entry.chatTitle = text("chatTitle");
    entry.chatAvatarUrl = text("chatAvatarUrl");
    entry.peerId = text("peerId");
    entry.systemKey = text("systemKey");
    entry.outgoing = text("direction") == QStringLiteral("outgoing");
    entry.callerName = text("callerName").value_or(QString()).trimmed();
    entry.callerId = text("callerId");
    entry.callerAvatarUrl = text("callerAvatarUrl");
    const QString status = text("status").value_or(QString());
    entry.resultCode = status.isEmpty() ? QStringLiteral("unknown") : status;
    entry.missed = entry.resultCode == QStringLiteral("missed");
    entry.durationSec = json["durationSec"].intValue().value_or(0);
    entry.video = json["video"].boolValue().value_or(false);
    entry.createdAt = HumanDate::parseServerDate(json.find(u"createdAt"), zone).value_or(now);
    return entry;
}

CallsLogPage CallsLogPage::fromJSON(const JSONValue& json, Date now, const QTimeZone& zone)
{
    CallsLogPage page;
    if (!json.object())
        return page;
    if (const JSONArray* items = json["items"].array()) {
        page.items.reserve(items->size());
        for (const JSONValue& item : *items) {
            if (auto entry = CallLogEntry::fromJSON(item, now, zone))
                page.items.push_back(std::move(*entry));
        }
    }
    const auto cursor = json["nextBefore"].stringValue();
    if (cursor && !cursor->isEmpty())
        page.nextBefore = cursor;
    page.missedUnseen = json["missedUnseen"].intValue();
    return page;
}

} // namespace qelt
