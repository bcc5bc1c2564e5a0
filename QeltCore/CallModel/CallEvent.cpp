/*
 * Decodes the socket's call events into CallEvent along two routes, both of which classify the
 * name with kindOf first. fromNameAndData reads every kind from a parsed JSONValue;
 * fromNameAndFrame reads only signals and peer-net events, straight from the frame's UTF-8. The
 * frame route returns none as soon as it meets a member it leaves to the value's reader, so none
 * from it does not mean that the event is invalid. Both routes should read a payload alike, so a
 * change to one needs its match in the other.
 */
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
    // False means that the frame route has to be given up; true without a text is a settled
    // answer, that there is no text here.
    bool read = true;
    std::optional<QString> text;
};

FrameText frameText(const JSONFrameValue& value)
{
    // The text "r1" gives a read text, 42 gives read = false, and null gives read = true with no
    // text.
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
    // A value without a UTF-8 view compares false, so an absent member equals no name.
    const std::optional<std::string_view> utf8 = value.utf8();
    return utf8 && *utf8 == ascii;
}

// "callId" as the call reads it: a non-empty text.
std::optional<QString> callIdOf(const JSONValue* value)
{
    // The kind is tested first because callPayloadText reads as stringValue does and would turn a
    // number into a text: a callId of 7 is none here, not "7".
    if (!value || value->kind() != JSONValue::Kind::String)
        return std::nullopt;
    std::optional<QString> text = callPayloadText(value);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> callIdOf(const JSONFrameValue& value)
{
    // Applies the rule of the overload above, testing for emptiness on the bytes before a text is
    // made.
    const std::optional<std::string_view> utf8 = value.utf8();
    if (!utf8 || utf8->empty())
        return std::nullopt;
    return callPayloadText(*utf8);
}

// `CallIceCandidate::fromJSON` on a frame's member; false when left to the value's reader.
bool frameCandidate(const JSONFrameValue& value, std::optional<CallIceCandidate>& out)
{
    // A member that is no object is a settled answer: `out` stays empty and the caller still makes
    // a candidate signal.
    if (!value.isObject())
        return true;
    static constexpr std::array<std::string_view, 3> keys{"candidate", "sdpMid", "sdpMLineIndex"};
    std::array<JSONFrameValue, 3> found;
    value.members(keys, found);
    const auto& [line, mid, index] = found;
    CallIceCandidate candidate;
    switch (line.kind()) {
    case JSONValue::Kind::String: {
        // The line stays in UTF-8, and this QByteArray constructor copies the bytes, so the
        // candidate does not depend on the frame's buffer.
        const std::string_view utf8 = *line.utf8();
        candidate.candidate = QByteArray(utf8.data(), qsizetype(utf8.size()));
        break;
    }
    case JSONValue::Kind::Bool:
    case JSONValue::Kind::Int:
    case JSONValue::Kind::Double: return false;
    default: break;
    }
    const FrameText sdpMid = frameText(mid);
    if (!sdpMid.read)
        return false;
    candidate.sdpMid = sdpMid.text;
    // An integer is taken as it is, 0 included. A fraction or a text, such as "0", is left to the
    // value's reader, while the other kinds leave the index unset.
    switch (index.kind()) {
    case JSONValue::Kind::Int: candidate.sdpMLineIndex = index.integer(); break;
    case JSONValue::Kind::Double:
    case JSONValue::Kind::String: return false;
    default: break;
    }
    // Written only once everything has been read, so a false return never leaves a half-filled
    // candidate behind.
    out = std::move(candidate);
    return true;
}

// `CallSignal::parse` on a frame's object; none when left to the value's reader.
std::optional<CallSignal> frameSignal(const JSONFrameValue& data)
{
    // Without members there is no type either, so the search for nine keys is skipped.
    if (data.isEmptyObject())
        return CallSignal{CallSignal::Unknown{}};
    // The members are bound below by position, so the keys and the bound names must keep the same
    // order: "state" is seventh in both.
    static constexpr std::array<std::string_view, 9> keys{"type",  "sdp", "candidate", "muted", "camOff",
                                                          "screenSharing", "state", "on", "ice"};
    std::array<JSONFrameValue, 9> found;
    data.members(keys, found);
    const auto& [type, sdp, candidate, muted, camOff, screenSharing, state, on, ice] = found;
    const auto is = [&](std::string_view name) { return frameTextIs(type, name); };
    // Session descriptions are converted directly, not through callPayloadText, whose per-thread
    // store is meant for short texts that recur. A value that is no text gives none, and the
    // signal is still made.
    const auto sdpOf = [](const JSONFrameValue& value) -> std::optional<QString> {
        const std::optional<std::string_view> utf8 = value.utf8();
        return utf8 ? std::optional<QString>(ValidUTF8::toString(*utf8)) : std::nullopt;
    };
    if (is("candidate")) {
        std::optional<CallIceCandidate> read;
        // One candidate member that cannot be settled here gives up the whole signal, and with it
        // the whole event.
        if (!frameCandidate(candidate, read))
            return std::nullopt;
        return CallSignal{CallSignal::Candidate{std::move(read)}};
    }
    if (is("media"))
        return CallSignal{CallSignal::Media{frameFlag(muted), frameFlag(camOff), frameFlag(screenSharing)}};
    if (is("offer"))
        return CallSignal{CallSignal::Offer{sdpOf(sdp)}};
    if (is("answer"))
        return CallSignal{CallSignal::Answer{sdpOf(sdp)}};
    if (is("netstate"))
        return CallSignal{CallSignal::Netstate{frameTextIs(state, "recovering")}};
    if (is("hold"))
        return CallSignal{CallSignal::Hold{frameFlag(on)}};
    if (is("need-offer"))
        return CallSignal{CallSignal::NeedOffer{frameFlag(ice)}};
    // No known type matched. A text is kept as the unknown signal's name and a missing type gives
    // one without a name, but a type of 5 is left to the value's reader.
    const FrameText name = frameText(type);
    if (!name.read)
        return std::nullopt;
    return CallSignal{CallSignal::Unknown{name.text}};
}

} // namespace

std::optional<CallEvent::Kind> CallEvent::kindOf(QStringView name)
{
    using Kind = CallEvent::Kind;
    // "ready" is the one name without the prefix, so it is tested before the prefix check can turn
    // it away.
    if (name.size() == 5 && name == u"ready")
        return Kind::ready;
    // Every call event passes here: the prefix is tested by hand, the names by length first.
    if (name.size() < 5 || name[0] != u'c' || name[1] != u'a' || name[2] != u'l' || name[3] != u'l' || name[4] != u':')
        return std::nullopt;
    // The names after "call:", by their length; each length holds a few.
    const QStringView rest = name.sliced(5);
    // Inlined word compares of a known length, rather than a call to memcmp for each name.
    const auto is = [&](QStringView text) __attribute__((always_inline)) {
        // Compares as many units as `text` has, so each name must stand under the case of its own
        // length: "peer-net" and "declined" both have 8. Under a smaller case the compare would
        // run past the end of `rest`, under a larger one it would accept a mere prefix.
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
    // The prefix fits but the name is not listed. This still belongs to the family, unlike none; a
    // bare "call:" ends here too, with an empty rest.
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
    // Other kinds keep no chat id. The video flag is read for ongoing calls alone, so a cancelled
    // event has false here whatever its payload says.
    if (*kind == Kind::ongoing || *kind == Kind::cancelled) {
        const JSONValue* chat = data.find(u"chatId");
        chatId = chat ? chat->stringValue() : std::nullopt;
        const JSONValue* videoValue = data.find(u"video");
        video = *kind == Kind::ongoing && videoValue && videoValue->isTrue();
    }
    // The parts follow the order of the struct's fields: kind, chatId, video, server. Reordering
    // those fields changes what this call fills.
    CallEvent& event = made.emplace(*kind, std::move(chatId), video,
                                    CallMadeInPlace{[&] { return serverEventOf(kind, name, data); }});
    // Reads the peer's signal out of the server event just decoded, so it has to come after the
    // emplace. Without data the signal stays absent.
    if (const auto* signal = std::get_if<CallServerEvent::Signal>(&event.server.value); signal && signal->data)
        event.signal.emplace(CallMadeInPlace{[&] { return CallSignal::parse(signal->data->value()); }});
    // For an event that the server decoder does not read, or a payload that is no object, callId
    // and fromGiven keep their defaults.
    if (!std::holds_alternative<CallServerEvent::Other>(event.server.value) && data.object()) {
        static constexpr std::array<QStringView, 2> keys{u"callId", u"from"};
        const auto [callId, from] = callPayloadMembers(data, keys);
        event.callId = callIdOf(callId);
        // Records only that a sender was stated, whatever its type: 0 counts as given, null and a
        // missing member do not.
        event.fromGiven = from && !from->isNull();
    }
    return made;
}

std::optional<CallEvent> CallEvent::fromNameAndFrame(QStringView name, JSONFrameValue data)
{
    std::optional<CallEvent> made;
    const std::optional<Kind> kind = kindOf(name);
    // Returning the empty optional here hands every other kind, and a payload that is no object,
    // to fromNameAndData.
    if (!kind || (*kind != Kind::signal && *kind != Kind::peerNet) || !data.isObject())
        return made;
    if (*kind == Kind::signal) {
        static constexpr std::array<std::string_view, 4> keys{"room", "from", "data", "callId"};
        std::array<JSONFrameValue, 4> found;
        data.members(keys, found);
        const auto& [room, from, signalData, callId] = found;
        const FrameText roomText = frameText(room);
        const FrameText fromText = frameText(from);
        // A room or sender given as a number would become a text in the value's reader, so the
        // event is left to it.
        if (!roomText.read || !fromText.read)
            return made;
        std::optional<CallSignal> signal;
        std::optional<JSONFrameData> kept;
        // When "data" is no object, both the signal and the kept data stay empty, but the event is
        // still made.
        if (signalData.isObject()) {
            signal = frameSignal(signalData);
            if (!signal)
                return made;
            kept = JSONFrameData::inFrame(signalData);
        }
        // Each check that can give up the frame stands before this line, because once `made` is
        // filled, returning it means success.
        CallEvent& event = made.emplace();
        event.kind = Kind::signal;
        event.server.value.emplace<CallServerEvent::Signal>(roomText.text, fromText.text, std::move(kept));
        event.signal = std::move(signal);
        event.callId = callIdOf(callId);
        event.fromGiven = from.present() && from.kind() != JSONValue::Kind::Null;
        return made;
    }
    static constexpr std::array<std::string_view, 6> keys{"room", "userId", "online", "name", "from", "callId"};
    std::array<JSONFrameValue, 6> found;
    data.members(keys, found);
    const auto& [room, userId, online, peerName, from, callId] = found;
    const FrameText roomText = frameText(room);
    const FrameText userText = frameText(userId);
    const FrameText nameText = frameText(peerName);
    if (!roomText.read || !userText.read || !nameText.read)
        return made;
    // The name is trimmed and a blank one counts as none: "  Ann " becomes "Ann", three spaces
    // become no name.
    std::optional<QString> cleanName;
    if (nameText.text) {
        QString clean = trimmed(*nameText.text);
        if (!clean.isEmpty())
            cleanName = std::move(clean);
    }
    CallEvent& event = made.emplace();
    event.kind = Kind::peerNet;
    // A missing user id becomes an empty text, while a missing room stays absent.
    event.server.value.emplace<CallServerEvent::PeerNet>(roomText.text, userText.text.value_or(QString()),
                                                        frameFlag(online), std::move(cleanName));
    event.callId = callIdOf(callId);
    event.fromGiven = from.present() && from.kind() != JSONValue::Kind::Null;
    return made;
}

} // namespace qelt
