#include "CallModel/CallServerEvent.h"
#include "CallModel/CallEvent.h"

#include "CallModel/CallHasher.h"
#include "CallModel/CallPayload.h"
#include "Values/Trimming.h"


namespace qelt {

namespace {

const JSONValue& emptyObject()
{
    static const JSONValue value{JSONObject{}};
    return value;
}

bool isTrueBool(const JSONValue& value)
{
    return value.kind() == JSONValue::Kind::Bool && value.isTrue();
}

bool isScalarId(const JSONValue& value)
{
    switch (value.kind()) {
    case JSONValue::Kind::Bool:
    case JSONValue::Kind::Int:
    case JSONValue::Kind::Double:
    case JSONValue::Kind::String: return true;
    default: return false;
    }
}

// The key read as text when present and not null; nothing otherwise.
const JSONValue* presentNotNull(const JSONValue& data, QStringView key)
{
    const JSONValue* value = data.find(key);
    return value && !value->isNull() ? value : nullptr;
}

std::vector<InvitedPeer> invitedPeers(const JSONValue* json)
{
    std::vector<InvitedPeer> out;
    const JSONArray* items = json ? json->array() : nullptr;
    if (!items)
        return out;
    out.reserve(items->size());
    for (const JSONValue& item : *items) {
        const JSONObject* members = item.object();
        const JSONValue* userId = members ? members->find(u"userId") : nullptr;
        if (!members || members->empty() || !userId || !isScalarId(*userId)) {
            continue;
        }
        InvitedPeer peer;
        peer.id = userId->stringValue().value_or(QString());
        if (peer.id.isEmpty()) {
            continue;
        }
        if (const JSONValue* revision = members->find(u"inviteRevision")) {
            if (revision->kind() != JSONValue::Kind::Int || *revision->intValue() <= 0) {
                continue;
            }
            peer.inviteRevision = revision->intValue();
        }
        peer.name = trimmed(item[u"name"].stringValue().value_or(QString()));
        if (peer.name.isEmpty())
            peer.name = QStringLiteral("Участник");
        if (const JSONValue* remaining = members->find(u"remainingMs")) {
            // Only a time an invitation can still have left is taken; anything else reads as run out.
            const std::optional<qint64> ms = remaining->kind() == JSONValue::Kind::Int ? remaining->intValue() : std::nullopt;
            peer.remainingMs = ms && *ms >= 0 && *ms <= InvitedPeer::maxRemainingMs ? *ms : 0;
        }
        peer.avatarUrl = item[u"avatarUrl"].stringValue();
        out.push_back(std::move(peer));
    }
    return out;
}

using Name = CallEvent::Kind;

// The kinds whose payload is read here; any other name comes as `Other`.
bool readsPayload(Name kind)
{
    switch (kind) {
    case Name::peers:
    case Name::invited:
    case Name::peerJoined:
    case Name::signal:
    case Name::peerNet:
    case Name::peerLeft:
    case Name::declined:
    case Name::busy:
    case Name::inviteFailed:
    case Name::cancelled:
    case Name::ongoing:
        return true;
    default:
        return false;
    }
}

} // namespace

QString InvitedPeer::statusText() const
{
    if (declined)
        return QStringLiteral("Отказался");
    if (noAnswer)
        return QStringLiteral("Не ответил");
    return QStringLiteral("Ожидаем ответа…");
}

InvitedPeer InvitedPeer::copyWith(std::optional<bool> newDeclined, std::optional<bool> newNoAnswer,
                                  std::optional<qint64> newRevision) const
{
    InvitedPeer copy = *this;
    copy.declined = newDeclined.value_or(declined);
    copy.noAnswer = newNoAnswer.value_or(noAnswer);
    if (newRevision)
        copy.inviteRevision = newRevision;
    return copy;
}

std::size_t qHash(const InvitedPeer& p, std::size_t seed)
{
    return CallHasher(seed)
        .add(p.id)
        .add(p.name)
        .add(p.avatarUrl)
        .add(p.remainingMs)
        .add(p.inviteRevision)
        .add(p.declined)
        .add(p.noAnswer)
        .value();
}

std::vector<InvitedPeer> CallServerEvent::invitedFrom(const JSONValue* json)
{
    return invitedPeers(json);
}

CallServerEvent CallServerEvent::parse(QStringView name, const JSONValue& payload)
{
    return CallEvent::serverEventOf(CallEvent::kindOf(name), name, payload);
}

CallServerEvent CallEvent::serverEventOf(std::optional<Kind> kind, QStringView name, const JSONValue& payload)
{
    using Peers = CallServerEvent::Peers;
    using Invited = CallServerEvent::Invited;
    using PeerJoined = CallServerEvent::PeerJoined;
    using Signal = CallServerEvent::Signal;
    using PeerNet = CallServerEvent::PeerNet;
    using PeerLeft = CallServerEvent::PeerLeft;
    using Declined = CallServerEvent::Declined;
    using Busy = CallServerEvent::Busy;
    using InviteFailed = CallServerEvent::InviteFailed;
    using Cancelled = CallServerEvent::Cancelled;
    using Ongoing = CallServerEvent::Ongoing;
    using Other = CallServerEvent::Other;
    // The kind as a plain value: an optional read back whole from its two parts just
    // stored waits for them, and every event passes here.
    const Name known = kind.value_or(Name::other);
    if (!readsPayload(known))
        return {Other{name.toString()}};
    const JSONValue& data = payload.object() ? payload : emptyObject();
    // The events of every second of a call, read in one pass over their members.
    if (known == Name::signal) {
        static constexpr std::array<QStringView, 3> keys{u"room", u"from", u"data"};
        const auto [room, from, signalData] = callPayloadMembers(data, keys);
        return {CallServerEvent::Value(std::in_place_type<Signal>, CallMadeInPlace{[&] {
            return Signal{callPayloadText(room), callPayloadText(from),
                          signalData && signalData->object() ? std::optional<JSONFrameData>(*signalData) : std::nullopt};
        }})};
    }
    if (known == Name::peerNet) {
        static constexpr std::array<QStringView, 4> keys{u"room", u"userId", u"online", u"name"};
        const auto [room, userId, online, name] = callPayloadMembers(data, keys);
        std::optional<QString> peerName;
        if (const std::optional<QString> text = name ? name->stringValue() : std::nullopt) {
            QString clean = trimmed(*text);
            if (!clean.isEmpty())
                peerName = std::move(clean);
        }
        return {CallServerEvent::Value(std::in_place_type<PeerNet>, CallMadeInPlace{[&] {
            return PeerNet{callPayloadText(room), callPayloadText(userId).value_or(QString()),
                           online && isTrueBool(*online), std::move(peerName)};
        }})};
    }
    const std::optional<QString> room = data[u"room"].stringValue();

    switch (known) {
    case Name::peers: {
        Peers event{room, {}, {}, isTrueBool(data[u"denied"]), isTrueBool(data[u"full"]), isTrueBool(data[u"mine"]),
                    isTrueBool(data[u"pick"])};
        if (const JSONArray* items = data[u"peers"].array()) {
            event.peers.reserve(items->size());
            for (const JSONValue& item : *items) {
                const JSONValue* userId = item.find(u"userId");
                if (!userId || !isScalarId(*userId)) {
                    continue;
                }
                event.peers.push_back(
                    {*userId->stringValue(), item[u"name"].stringValue(), item[u"avatarUrl"].stringValue()});
            }
        }
        event.pending = invitedPeers(data.find(u"pending"));
        return {std::move(event)};
    }
    case Name::invited: {
        return {Invited{room, invitedPeers(data.find(u"peers"))}};
    }
    case Name::peerJoined:
        return {PeerJoined{room, data[u"userId"].stringValue(), data[u"name"].stringValue()}};
    case Name::signal: {
        const JSONValue& signalData = data[u"data"];
        return {Signal{room, data[u"from"].stringValue(),
                       signalData.object() ? std::optional<JSONFrameData>(signalData) : std::nullopt}};
    }
    case Name::peerNet: {
        std::optional<QString> peerName;
        if (const std::optional<QString> text = data[u"name"].stringValue()) {
            QString clean = trimmed(*text);
            if (!clean.isEmpty())
                peerName = std::move(clean);
        }
        return {PeerNet{room, data[u"userId"].stringValue().value_or(QString()), isTrueBool(data[u"online"]),
                        std::move(peerName)}};
    }
    case Name::peerLeft:
        return {PeerLeft{room, data[u"userId"].stringValue()}};
    case Name::declined: {
        const JSONValue* userId = presentNotNull(data, u"userId");
        const JSONValue& chosen = userId ? *userId : data[u"by"];
        return {Declined{room, chosen.stringValue().value_or(QString())}};
    }
    case Name::busy: {
        Busy event{room, {}, isTrueBool(data[u"all"])};
        if (const JSONArray* users = data[u"users"].array()) {
            for (const JSONValue& user : *users) {
                if (!user.object())
                    continue;
                QString busyName = trimmed(user[u"name"].stringValue().value_or(QString()));
                if (!busyName.isEmpty())
                    event.names.push_back(std::move(busyName));
            }
        }
        return {std::move(event)};
    }
    case Name::inviteFailed:
        return {InviteFailed{room, data[u"reason"].stringValue().value_or(QString())}};
    case Name::cancelled: {
        const JSONValue* roomId = presentNotNull(data, u"roomId");
        return {Cancelled{(roomId ? *roomId : data[u"chatId"]).stringValue(), data[u"callId"].stringValue()}};
    }
    case Name::ongoing: {
        const JSONValue& video = data[u"video"];
        const bool isVideo = isTrueBool(video)
            || (video.kind() == JSONValue::Kind::String && video.stringValue() == QStringLiteral("true"));
        return {Ongoing{data[u"chatId"].stringValue(), data[u"by"].stringValue(), data[u"name"].stringValue(), isVideo,
                        data[u"callId"].stringValue(), isTrueBool(data[u"waiting"])}};
    }
    default:
        break;
    }
    return {Other{name.toString()}};
}

const std::optional<QString>& CallServerEvent::room() const
{
    static const std::optional<QString> none;
    return std::visit(
        [](const auto& event) -> const std::optional<QString>& {
            using T = std::decay_t<decltype(event)>;
            if constexpr (std::is_same_v<T, Cancelled> || std::is_same_v<T, Ongoing> || std::is_same_v<T, Other>)
                return none;
            else
                return event.room;
        },
        value);
}

} // namespace qelt
