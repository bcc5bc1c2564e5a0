/*
 * Turns the payload of a call push into a VoIPPush, accepting two names for some members and
 * filling gaps with defaults. fromDictionary reduces a platform dictionary to text keys and passes
 * it on to fromPayload, so both ways in share the same rules.
 */
#include "CallModel/VoIPPush.h"

#include "CallModel/CallCallerAvatar.h"

#include <QtCore/QVariantMap>

namespace qelt {

namespace {

std::optional<QString> firstNonEmptyText(const JSONValue& payload, const char* key, const char* fallback)
{
    // An empty text under the first key counts as missing, so the second key gets its turn.
    if (std::optional<QString> text = payload[key].nonEmptyString())
        return text;
    return payload[fallback].nonEmptyString();
}

} // namespace

// The avatar address passes through publicURL here just as in fromPayload.
VoIPPush::VoIPPush(Kind kind, QString roomId, QString callerName, bool video, QString sessionId,
                   std::optional<QString> callerId, const std::optional<QString>& callerAvatarUrl)
    : kind(kind), roomId(std::move(roomId)), callerName(std::move(callerName)), video(video),
      sessionId(std::move(sessionId)), callerId(std::move(callerId)),
      callerAvatarUrl(CallCallerAvatar::publicURL(callerAvatarUrl))
{
}

VoIPPush VoIPPush::fromPayload(const JSONValue& payload)
{
    VoIPPush push;
    if (payload["type"].stringValue() == QStringLiteral("call_cancel"))
        push.kind = Kind::cancel;
    push.roomId = firstNonEmptyText(payload, "roomId", "id").value_or(QString());
    push.callerName = firstNonEmptyText(payload, "callerName", "nameCaller").value_or(defaultCallerName);
    // The text "true" under "video" wins. With any other text there, a boolean "isVideo" decides;
    // without one the default stays.
    if (payload["video"].stringValue() == QStringLiteral("true"))
        push.video = true;
    else if (const JSONValue& isVideo = payload["isVideo"]; isVideo.kind() == JSONValue::Kind::Bool)
        push.video = *isVideo.boolValue();
    // Must follow the room id, which stands in for a missing or empty call id.
    push.sessionId = payload["callId"].nonEmptyString().value_or(push.roomId);
    push.callerId = payload["callerId"].nonEmptyString();
    if (const JSONValue& avatar = payload["callerAvatarUrl"]; avatar.kind() == JSONValue::Kind::String)
        push.callerAvatarUrl = CallCallerAvatar::publicURL(avatar.stringValue());
    return push;
}

VoIPPush VoIPPush::fromDictionary(const QList<std::pair<QVariant, QVariant>>& dictionary)
{
    QVariantMap map;
    for (const auto& [key, value] : dictionary) {
        // Entries whose key is not a QString are dropped; of two equal keys the later value stays.
        if (key.metaType() == QMetaType::fromType<QString>())
            map.insert(key.toString(), value);
    }
    return fromPayload(JSONValue::fromVariant(map));
}

} // namespace qelt
