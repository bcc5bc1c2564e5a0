#include "CallModel/CallEvent.h"

#include "CallModel/CallPayload.h"
#include "Values/Trimming.h"
#include "Values/ValidUTF8.h"

#include <array>
#include <utility>

namespace qelt {

namespace {

// A member read from a frame as `JSONValue::stringValue()` reads it, for the members that
// are texts or nothing; a number or a Boolean there (which stringValue turns into a text)
// is left to the value's reader.
struct FrameText {
    bool read = true;
    std::optional<QString> text;
};

FrameText frameText(const JSONFrameValue& value)
{
    switch (value.kind()) {
    case JSONValue::Kind::String: return {true, callPayloadText(*value.utf8())};
    case JSONValue::Kind::Bool:
    case JSONValue::Kind::Int:
    case JSONValue::Kind::Double: return {false, std::nullopt};
    default: return {true, std::nullopt};
    }
}

bool frameFlag(const JSONFrameValue& value)
{
    return value.isTrue();
}

// `callPayloadTextIs` on a frame's member.
bool frameTextIs(const JSONFrameValue& value, std::string_view ascii)
{
    const std::optional<std::string_view> utf8 = value.utf8();
    return utf8 && *utf8 == ascii;
}

// "callId" as the call reads it: a non-empty text.
std::optional<QString> callIdOf(const JSONValue* value)
{
    if (!value || value->kind() != JSONValue::Kind::String)
        return std::nullopt;
    std::optional<QString> text = callPayloadText(value);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> callIdOf(const JSONFrameValue& value)
{
    const std::optional<std::string_view> utf8 = value.utf8();
    if (!utf8 || utf8->empty())
        return std::nullopt;
    return callPayloadText(*utf8);
}

// `CallIceCandidate::fromJSON` on a frame's member, as a candidate signal; none when left
// to the value's reader. Each part is made where the signal holds it: a candidate and its
// optionals made empty first and moved in would be zeroed on the way, for every candidate.
std::optional<CallSignal> frameCandidate(const JSONFrameValue& value)
{
    if (!value.isObject())
        return CallSignal{CallSignal::Candidate{std::nullopt}};
    static constexpr std::array<std::string_view, 3> keys{"candidate", "sdpMid", "sdpMLineIndex"};
    std::array<JSONFrameValue, 3> found;
    value.members(keys, found);
    const auto& [line, mid, index] = found;
    switch (line.kind()) {
    case JSONValue::Kind::Bool:
    case JSONValue::Kind::Int:
    case JSONValue::Kind::Double: return std::nullopt;
    default: break;
    }
    FrameText sdpMid = frameText(mid);
    if (!sdpMid.read)
        return std::nullopt;
    switch (index.kind()) {
    case JSONValue::Kind::Double:
    case JSONValue::Kind::String: return std::nullopt;
    default: break;
    }
    // Each reads none for a member of another kind.
    const std::optional<std::string_view> utf8 = line.utf8();
    return CallSignal{CallSignal::Candidate{CallIceCandidate{
        utf8 ? std::optional<QByteArray>(QByteArray(utf8->data(), qsizetype(utf8->size()))) : std::nullopt,
        std::move(sdpMid.text), index.integer()}}};
}

// `CallSignal::parse` on a frame's object; none when left to the value's reader. Every
// member a signal may have is found in one walk of the object, as the value's reader finds
// them: a walk for the type and another for its members went over the object twice.
std::optional<CallSignal> frameSignal(const JSONFrameValue& data)
{
    static constexpr std::array<std::string_view, 9> keys{"type",          "sdp",   "candidate", "muted", "camOff",
                                                          "screenSharing", "state", "on",        "ice"};
    std::array<JSONFrameValue, 9> found;
    data.members(keys, found);
    const auto& [type, sdp, candidate, muted, camOff, screenSharing, state, on, ice] = found;
    const std::optional<std::string_view> typeText = type.utf8();
    const auto is = [&](std::string_view name) { return typeText && *typeText == name; };
    const auto sdpOf = [&sdp]() -> std::optional<QString> {
        const std::optional<std::string_view> utf8 = sdp.utf8();
        return utf8 ? std::optional<QString>(ValidUTF8::toString(*utf8)) : std::nullopt;
    };
    if (is("candidate"))
        return frameCandidate(candidate);
    if (is("media"))
        return CallSignal{CallSignal::Media{frameFlag(muted), frameFlag(camOff), frameFlag(screenSharing)}};
    if (is("offer"))
        return CallSignal{CallSignal::Offer{sdpOf()}};
    if (is("answer"))
        return CallSignal{CallSignal::Answer{sdpOf()}};
    if (is("netstate"))
        return CallSignal{CallSignal::Netstate{frameTextIs(state, "recovering")}};
    if (is("hold"))
        return CallSignal{CallSignal::Hold{frameFlag(on)}};
    if (is("need-offer"))
        return CallSignal{CallSignal::NeedOffer{frameFlag(ice)}};
    const FrameText name = frameText(type);
    if (!name.read)
        return std::nullopt;
    return CallSignal{CallSignal::Unknown{name.text}};
}

} // namespace

std::optional<CallEvent::Kind> CallEvent::kindOf(QStringView name)
{
    using Kind = CallEvent::Kind;
    if (name.size() == 5 && name == u"ready")
        return Kind::ready;
    // Every call event passes here: the prefix is tested by hand, the names by length first.
    if (name.size() < 5 || name[0] != u'c' || name[1] != u'a' || name[2] != u'l' || name[3] != u'l' || name[4] != u':')
        return std::nullopt;
    // The names after "call:", by their length; each length holds a few.
    const QStringView rest = name.sliced(5);
    // Inlined word compares of a known length, rather than a call to memcmp for each name.
    const auto is = [&](QStringView text) __attribute__((always_inline)) {
        return callPayloadSameUnits(rest.utf16(), text.utf16(), text.size());
    };
    switch (rest.size()) {
    case 4:
        if (is(u"busy"))
            return Kind::busy;
        break;
    case 5:
        if (is(u"peers"))
            return Kind::peers;
        break;
    case 6:
        if (is(u"signal"))
            return Kind::signal;
        break;
    case 7:
        if (is(u"invited"))
            return Kind::invited;
        if (is(u"ongoing"))
            return Kind::ongoing;
        break;
    case 8:
        if (is(u"peer-net"))
            return Kind::peerNet;
        if (is(u"declined"))
            return Kind::declined;
        break;
    case 9:
        if (is(u"peer-left"))
            return Kind::peerLeft;
        if (is(u"cancelled"))
            return Kind::cancelled;
        break;
    case 11:
        if (is(u"peer-joined"))
            return Kind::peerJoined;
        if (is(u"merge-offer"))
            return Kind::mergeOffer;
        break;
    case 12:
        if (is(u"merge-commit"))
            return Kind::mergeCommit;
        if (is(u"merge-result"))
            return Kind::mergeResult;
        break;
    case 13:
        if (is(u"invite-failed"))
            return Kind::inviteFailed;
        break;
    case 16:
        if (is(u"microphone-muted"))
            return Kind::microphoneMuted;
        break;
    case 17:
        if (is(u"moderation-result"))
            return Kind::moderationResult;
        break;
    default:
        break;
    }
    return Kind::other;
}

std::optional<CallEvent> CallEvent::fromNameAndData(QStringView name, const JSONValue& data)
{
    // One optional returned from every path, so that the event is made in place, from its
    // parts: an event made empty first is zeroed whole, and then its server event moved in.
    std::optional<CallEvent> made;
    const std::optional<Kind> kind = kindOf(name);
    if (!kind)
        return made;
    std::optional<QString> chatId;
    bool video = false;
    if (*kind == Kind::ongoing || *kind == Kind::cancelled) {
        const JSONValue* chat = data.find(u"chatId");
        chatId = chat ? chat->stringValue() : std::nullopt;
        const JSONValue* videoValue = data.find(u"video");
        video = *kind == Kind::ongoing && videoValue && videoValue->isTrue();
    }
    CallEvent& event = made.emplace(*kind, std::move(chatId), video,
                                    CallMadeInPlace{[&] { return serverEventOf(kind, name, data); }});
    if (const auto* signal = std::get_if<CallServerEvent::Signal>(&event.server.value); signal && signal->data)
        event.signal.emplace(CallMadeInPlace{[&] { return CallSignal::parse(signal->data->value()); }});
    if (!std::holds_alternative<CallServerEvent::Other>(event.server.value) && data.object()) {
        static constexpr std::array<QStringView, 2> keys{u"callId", u"from"};
        const auto [callId, from] = callPayloadMembers(data, keys);
        event.callId = callIdOf(callId);
        event.fromGiven = from && !from->isNull();
    }
    return made;
}

std::optional<CallEvent> CallEvent::fromNameAndFrame(QStringView name, JSONFrameValue data)
{
    // Each event is made in the returned optional from its parts: an optional kept for every
    // path, and an event made empty in it first, would be zeroed whole, twice per event.
    const std::optional<Kind> kind = kindOf(name);
    if (!kind || (*kind != Kind::signal && *kind != Kind::peerNet) || !data.isObject())
        return std::nullopt;
    if (*kind == Kind::signal) {
        static constexpr std::array<std::string_view, 4> keys{"room", "from", "data", "callId"};
        std::array<JSONFrameValue, 4> found;
        data.members(keys, found);
        const auto& [room, from, signalData, callId] = found;
        FrameText roomText = frameText(room);
        FrameText fromText = frameText(from);
        if (!roomText.read || !fromText.read)
            return std::nullopt;
        const bool hasData = signalData.isObject();
        std::optional<CallSignal> signal = hasData ? frameSignal(signalData) : std::optional<CallSignal>();
        if (hasData && !signal)
            return std::nullopt;
        std::optional<JSONFrameData> kept
            = hasData ? std::optional<JSONFrameData>(JSONFrameData::inFrame(signalData)) : std::nullopt;
        return std::optional<CallEvent>(
            std::in_place, Kind::signal, std::nullopt, false, CallMadeInPlace{[&] {
                return CallServerEvent{CallServerEvent::Value(std::in_place_type<CallServerEvent::Signal>,
                                                              std::move(roomText.text), std::move(fromText.text),
                                                              std::move(kept))};
            }},
            std::move(signal), callIdOf(callId), from.present() && from.kind() != JSONValue::Kind::Null);
    }
    static constexpr std::array<std::string_view, 6> keys{"room", "userId", "online", "name", "from", "callId"};
    std::array<JSONFrameValue, 6> found;
    data.members(keys, found);
    const auto& [room, userId, online, peerName, from, callId] = found;
    FrameText roomText = frameText(room);
    FrameText userText = frameText(userId);
    const FrameText nameText = frameText(peerName);
    if (!roomText.read || !userText.read || !nameText.read)
        return std::nullopt;
    std::optional<QString> cleanName;
    if (nameText.text) {
        QString clean = trimmed(*nameText.text);
        if (!clean.isEmpty())
            cleanName = std::move(clean);
    }
    return std::optional<CallEvent>(
        std::in_place, Kind::peerNet, std::nullopt, false, CallMadeInPlace{[&] {
            return CallServerEvent{CallServerEvent::Value(
                std::in_place_type<CallServerEvent::PeerNet>, std::move(roomText.text),
                std::move(userText.text).value_or(QString()), frameFlag(online), std::move(cleanName))};
        }},
        std::nullopt, callIdOf(callId), from.present() && from.kind() != JSONValue::Kind::Null);
}

} // namespace qelt
