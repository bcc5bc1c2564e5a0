#include "CallModel/CallEvent.h"

#include "CallModel/CallPayload.h"

#include <utility>

namespace qelt {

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
        event.signal.emplace(CallMadeInPlace{[&] { return CallSignal::parse(*signal->data); }});
    return made;
}

} // namespace qelt
