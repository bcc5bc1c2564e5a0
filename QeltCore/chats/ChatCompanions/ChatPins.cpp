#include "ChatCompanions/ChatPins.h"

#include "Chats/ChatRecordText.h"
#include "Chats/SystemAccount066.h"

#include <QtCore/QChar>
#include <QtCore/QSet>

#include <algorithm>

namespace qelt {

namespace {

std::optional<Date> isoDate(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    if (!value || value->kind() != JSONValue::Kind::String)
        return std::nullopt;
    return JSONValue::parseISODate(*value->stringValue());
}

std::optional<QString> nonEmptyText(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    if (!value || value->kind() != JSONValue::Kind::String || value->stringValue()->isEmpty())
        return std::nullopt;
    return value->stringValue();
}

} // namespace

std::optional<PinnedMessage> ChatPins::parseOne(const JSONValue& json, Date messageNow)
{
    if (!json.object())
        return std::nullopt;
    const std::optional<Date> pinnedAt = isoDate(json, u"pinnedAt");
    if (!pinnedAt)
        return std::nullopt;
    std::optional<ChatMessage> message = ChatMessage::fromJSON(json, messageNow);
    if (!message)
        return std::nullopt;
    return PinnedMessage{std::move(*message), *pinnedAt, isoDate(json, u"pinnedUntil"),
                         nonEmptyText(json, u"pinnedById"), nonEmptyText(json, u"pinnedByName")};
}

std::vector<PinnedMessage> ChatPins::parseList(const std::optional<JSONValue>& json, Date now)
{
    std::vector<PinnedMessage> pins;
    if (!json || !json->array())
        return pins;
    const Date messageNow = Date::now();
    for (const JSONValue& item : *json->array()) {
        if (auto pin = parseOne(item, messageNow))
            pins.push_back(std::move(*pin));
    }
    return normalize(std::move(pins), now);
}

std::vector<PinnedMessage> ChatPins::normalize(std::vector<PinnedMessage> pins, Date now)
{
    std::vector<PinnedMessage> kept;
    QSet<QString> seen;
    for (PinnedMessage& pin : pins) {
        if (!pin.isAlive(now) || seen.contains(pin.message.id))
            continue;
        seen.insert(pin.message.id);
        kept.push_back(std::move(pin));
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const PinnedMessage& a, const PinnedMessage& b) { return a.pinnedAt > b.pinnedAt; });
    if (kept.size() > size_t(max))
        kept.resize(size_t(max));
    return kept;
}

std::optional<std::vector<PinnedMessage>> ChatPins::fromEvent(const JSONValue& payload, const QString& chatId,
                                                              Date now)
{
    if (!payload.object())
        return std::nullopt;
    const JSONValue* chat = payload.find(u"chatId");
    if (!chat || chat->kind() != JSONValue::Kind::String || *chat->stringValue() != chatId)
        return std::nullopt;
    const JSONValue* pins = payload.find(u"pins");
    if (!pins || !pins->array())
        return std::nullopt;
    return parseList(*pins, now);
}

qint64 ChatPins::nextIndex(qint64 index, qint64 count)
{
    if (count <= 0)
        return 0;
    const qint64 next = (index + 1) % count;
    return next < 0 ? next + count : next;
}

qint64 ChatPins::clampIndex(qint64 index, qint64 count)
{
    if (count <= 0)
        return 0;
    return std::clamp<qint64>(index, 0, count - 1);
}

QString ChatPins::preview(const ChatMessage& message)
{
    QString text = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(message.text.value_or(QString()));
    if (!text.isEmpty())
        return text.replace(u'\n', u' ');
    if (message.type == u"call")
        return QStringLiteral("Звонок");
    if (message.attachments.empty())
        return QStringLiteral("Сообщение");
    return Attachment::previewText(message.attachments);
}

QString ChatPins::spokenLabel(qint64 index, qint64 count, const QString& preview)
{
    QString label = QStringLiteral("Закреплённое сообщение");
    if (count >= 2)
        label += u' ' + QString::number(index + 1) + QStringLiteral(" из ") + QString::number(count);
    return label + QStringLiteral(": ") + preview;
}

bool ChatPins::canPin(const ChatMessage& message, const ChatRoute& route, bool isAdmin)
{
    if (route.readOnly || route.peerId == SystemAccount066::peerID || message.isLocal() || message.type == u"call")
        return false;
    return isAdmin || !route.systemKey;
}

} // namespace qelt
