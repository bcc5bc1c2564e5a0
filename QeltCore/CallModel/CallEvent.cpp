#include "CallModel/CallEvent.h"

#include <utility>

namespace qelt {

std::optional<CallEvent::Kind> CallEvent::kindOf(QStringView name)
{
    using Kind = CallEvent::Kind;
    if (name == u"ready")
        return Kind::ready;
    // Every call event passes here: the prefix is tested by hand, the names by length first.
    if (name.size() < 5 || name[0] != u'c' || name[1] != u'a' || name[2] != u'l' || name[3] != u'l' || name[4] != u':')
        return std::nullopt;
    static constexpr std::pair<QStringView, Kind> names[] = {
        {u"call:peers", Kind::peers},
        {u"call:invited", Kind::invited},
        {u"call:peer-joined", Kind::peerJoined},
        {u"call:signal", Kind::signal},
        {u"call:peer-net", Kind::peerNet},
        {u"call:peer-left", Kind::peerLeft},
        {u"call:declined", Kind::declined},
        {u"call:busy", Kind::busy},
        {u"call:invite-failed", Kind::inviteFailed},
        {u"call:cancelled", Kind::cancelled},
        {u"call:ongoing", Kind::ongoing},
        {u"call:microphone-muted", Kind::microphoneMuted},
        {u"call:moderation-result", Kind::moderationResult},
        {u"call:merge-offer", Kind::mergeOffer},
        {u"call:merge-commit", Kind::mergeCommit},
        {u"call:merge-result", Kind::mergeResult},
    };
    for (const auto& [text, kind] : names) {
        if (name.size() == text.size() && name == text)
            return kind;
    }
    return Kind::other;
}

std::optional<CallEvent> CallEvent::fromNameAndData(QStringView name, const JSONValue& data)
{
    const std::optional<Kind> kind = kindOf(name);
    if (!kind)
        return std::nullopt;
    CallEvent event;
    event.kind = *kind;
    if (*kind == Kind::ongoing || *kind == Kind::cancelled) {
        const JSONValue* chat = data.find(u"chatId");
        event.chatId = chat ? chat->stringValue() : std::nullopt;
        const JSONValue* video = data.find(u"video");
        event.video = *kind == Kind::ongoing && video && video->isTrue();
    }
    event.server = CallServerEvent::parse(name, data);
    if (const auto* signal = std::get_if<CallServerEvent::Signal>(&event.server.value); signal && signal->data)
        event.signal = CallSignal::parse(*signal->data);
    return event;
}

} // namespace qelt
