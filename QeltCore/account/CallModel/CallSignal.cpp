/*
 * Converts between the JSON data of a call signal and typed values, and builds the JSON bodies the
 * client sends. CallSignal::parse goes by the "type" text to choose the variant case, then fills
 * that case from its own members. The builders ending in Data write the keys and type texts that
 * parse looks for, so a spelling changed on one side must change on the other.
 * CallOutgoing::signal puts such a body under "data", next to the room and the receiver. No state
 * is kept between calls.
 */
#include "CallModel/CallSignal.h"

#include "CallModel/CallHasher.h"
#include "CallModel/CallPayload.h"

namespace qelt {

namespace {

// Keeps the key in the message when the text is absent: the result is then a JSON null, not a
// missing member.
JSONValue textOrNull(const std::optional<QString>& text)
{
    return text ? JSONValue(*text) : JSONValue();
}

// Only a JSON string counts as an SDP text; numbers are not turned into text here.
std::optional<QString> sdpOf(const JSONValue* sdp)
{
    // The pointer is tested first, so a missing member and one of another kind both end as an
    // absent text.
    if (!sdp || sdp->kind() != JSONValue::Kind::String)
        return std::nullopt;
    return sdp->stringValue();
}

// True only for the JSON value true. A missing member, null, the number 1 or the text "true" all
// give false, so "muted": 1 reads as not muted.
bool flag(const JSONValue* value)
{
    return value && value->kind() == JSONValue::Kind::Bool && value->isTrue();
}

// Does not check the kind as sdpOf does: what counts as a text is left to stringValue().
std::optional<QString> textOf(const JSONValue* value)
{
    return value ? value->stringValue() : std::nullopt;
}

} // namespace

std::optional<CallIceCandidate> CallIceCandidate::fromJSON(const JSONValue* json)
{
    if (!json || !json->object())
        return std::nullopt;
    static constexpr std::array<QStringView, 3> keys{u"candidate", u"sdpMid", u"sdpMLineIndex"};
    // The names bind by position, so their order must follow keys: the second key, "sdpMid", lands
    // in mid.
    const auto [candidate, mid, index] = callPayloadMembers(*json, keys);
    return std::optional<CallIceCandidate>(std::in_place, CallMadeInPlace{[&] {
        // Each field stands alone: a missing line index leaves only that field absent and the
        // candidate is still made.
        return CallIceCandidate{callPayloadUTF8(candidate), callPayloadText(mid), index ? index->intValue() : std::nullopt};
    }});
}

JSONValue CallIceCandidate::json() const
{
    // The optional is tested for presence, not for its number, so a line index of 0 is written as
    // 0 and not as null.
    return JSONValue::object({{QStringLiteral("candidate"), candidate ? JSONValue(QString::fromUtf8(*candidate)) : JSONValue()},
                              {QStringLiteral("sdpMid"), textOrNull(sdpMid)},
                              {QStringLiteral("sdpMLineIndex"), sdpMLineIndex ? JSONValue(*sdpMLineIndex) : JSONValue()}});
}

std::size_t qHash(const CallIceCandidate& c, std::size_t seed)
{
    // Covers the same three fields as operator==, so a field added to the struct belongs in here
    // as well.
    return CallHasher(seed).add(c.candidate).add(c.sdpMid).add(c.sdpMLineIndex).value();
}

CallSignal CallSignal::parse(const JSONValue& data)
{
    // A value that is no object, or an empty object, has no type to go by and ends as Unknown
    // without a text.
    const JSONObject* members = data.object();
    if (!members || members->empty())
        return {Unknown{}};
    static constexpr std::array<QStringView, 9> keys{u"type",   u"sdp",           u"candidate", u"muted", u"camOff",
                                                     u"screenSharing", u"state", u"on",        u"ice"};
    // Nine names for nine keys, matched by position; a key inserted in the middle shifts all names
    // after it.
    const auto [typeValue, sdp, candidate, muted, camOff, screenSharing, state, on, ice] = callPayloadMembers(data, keys);
    // The known types are texts: compared on their bytes, only another type is made.
    const auto is = [&](std::string_view type) { return callPayloadTextIs(typeValue, type); };
    // The type alone decides the case. When the inner value is not an object the result is still a
    // Candidate, with nothing in it, so the receiver has to test for that.
    if (is("candidate"))
        return {Value(std::in_place_type<Candidate>,
                      CallMadeInPlace{[&] { return Candidate{CallIceCandidate::fromJSON(candidate)}; }})};
    if (is("media"))
        return {Media{flag(muted), flag(camOff), flag(screenSharing)}};
    // An offer without a text under "sdp" stays an Offer whose sdp is absent; the same holds for
    // an answer.
    if (is("offer"))
        return {Offer{sdpOf(sdp)}};
    if (is("answer"))
        return {Answer{sdpOf(sdp)}};
    // Only "recovering" gives true; "ok", any other text or a missing state gives false.
    if (is("netstate"))
        return {Netstate{callPayloadTextIs(state, "recovering")}};
    if (is("hold"))
        return {Hold{flag(on)}};
    if (is("need-offer"))
        return {NeedOffer{flag(ice)}};
    // Keeps the type for the caller: {"type": "bye"} becomes Unknown holding "bye".
    return {Unknown{textOf(typeValue)}};
}

JSONValue CallSignal::offerData(const QString& sdp)
{
    return JSONValue::object({{QStringLiteral("type"), "offer"}, {QStringLiteral("sdp"), sdp}});
}

JSONValue CallSignal::answerData(const QString& sdp)
{
    return JSONValue::object({{QStringLiteral("type"), "answer"}, {QStringLiteral("sdp"), sdp}});
}

JSONValue CallSignal::candidateData(const CallIceCandidate& candidate)
{
    return JSONValue::object({{QStringLiteral("type"), "candidate"}, {QStringLiteral("candidate"), candidate.json()}});
}

JSONValue CallSignal::mediaData(bool muted, bool cameraOff, bool screenSharing)
{
    return JSONValue::object({{QStringLiteral("type"), "media"},
                              {QStringLiteral("muted"), muted},
                              {QStringLiteral("camOff"), cameraOff},
                              {QStringLiteral("screenSharing"), screenSharing}});
}

JSONValue CallSignal::netstateData(bool recovering)
{
    // The text "ok" is not looked for in parse, which takes every state but "recovering" as false.
    return JSONValue::object({{QStringLiteral("type"), "netstate"}, {QStringLiteral("state"), recovering ? "recovering" : "ok"}});
}

JSONValue CallSignal::holdData(bool on)
{
    return JSONValue::object({{QStringLiteral("type"), "hold"}, {QStringLiteral("on"), on}});
}

JSONValue CallSignal::needOfferData(bool ice)
{
    return JSONValue::object({{QStringLiteral("type"), "need-offer"}, {QStringLiteral("ice"), ice}});
}

JSONValue CallOutgoing::join(const QString& room, const std::optional<QString>& name, bool video, bool initiator,
                             bool conferenceControls)
{
    // Collected in a vector because the last key is optional; the first four are present in every
    // join.
    std::vector<JSONObject::Member> members{{QStringLiteral("room"), room},
                                            {QStringLiteral("name"), textOrNull(name)},
                                            {QStringLiteral("video"), video},
                                            {QStringLiteral("initiator"), initiator}};
    if (conferenceControls)
        members.emplace_back(QStringLiteral("conferenceControls"), 1);
    return JSONValue(JSONObject(std::move(members)));
}

JSONValue CallOutgoing::leave(const std::optional<QString>& room)
{
    return JSONValue::object({{QStringLiteral("room"), textOrNull(room)}});
}

// The data goes in unchanged and unchecked, so the caller passes a complete body, such as one from
// offerData.
JSONValue CallOutgoing::signal(const std::optional<QString>& room, const QString& to, const JSONValue& data)
{
    return JSONValue::object({{QStringLiteral("room"), textOrNull(room)}, {QStringLiteral("to"), to}, {QStringLiteral("data"), data}});
}

JSONValue CallOutgoing::accepted(const QString& room)
{
    return JSONValue::object({{QStringLiteral("room"), room}});
}

JSONValue CallOutgoing::invite(const QString& room, const QList<QString>& userIds, const QString& name, bool video)
{
    JSONArray ids;
    ids.reserve(std::size_t(userIds.size()));
    // Order, duplicates and empty ids are kept as given, and an empty list gives an empty array.
    for (const QString& id : userIds)
        ids.emplace_back(id);
    return JSONValue::object({{QStringLiteral("room"), room},
                              {QStringLiteral("userIds"), JSONValue(std::move(ids))},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("video"), video}});
}

JSONValue CallOutgoing::decline(const QString& room, bool byHand, const std::optional<QString>& callId)
{
    // Only the room is certain: byHand false with an empty callId gives a body with the single key
    // "room".
    std::vector<JSONObject::Member> members{{QStringLiteral("room"), room}};
    if (byHand)
        members.emplace_back(QStringLiteral("reason"), "declined");
    if (callId && !callId->isEmpty())
        members.emplace_back(QStringLiteral("callId"), *callId);
    return JSONValue(JSONObject(std::move(members)));
}

} // namespace qelt
