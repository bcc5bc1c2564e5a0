/*
 * Keeps at most one outgoing call and moves it through request, start, connect and end, with hold
 * and mute as switches on the way. Each step first checks the recorded call and reports a refusal
 * through its return value, so a repeated or late event leaves the ledger as it was. The ledger
 * turns into JSON and back, and OutgoingCallLedgerFile hands it to LedgerFiles for reading and
 * writing.
 */
#include "CallSystem/OutgoingCallLedger.h"

#include "Values/DecodingError.h"
#include "Values/LedgerFiles.h"

namespace qelt {

using LedgerFiles::flag;
using LedgerFiles::text;

JSONValue OutgoingCallLedger::Call::toJSON() const
{
    return JSONValue::object({
        {QStringLiteral("uuid"), uuid.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("room"), room},
        {QStringLiteral("video"), video},
        {QStringLiteral("title"), title},
        {QStringLiteral("started"), started},
        {QStringLiteral("connected"), connected},
        {QStringLiteral("held"), held},
        {QStringLiteral("muted"), muted},
    });
}

OutgoingCallLedger::Call OutgoingCallLedger::Call::fromJSON(const JSONValue& json)
{
    if (!json.object())
        throw DecodingError::mismatch({}, "Dictionary<String, Any>", json);
    Call call;
    const QString uuid = text(json, "uuid");
    call.uuid = QUuid::fromString(uuid);
    // QUuid::fromString also accepts the 38-character form in braces, so the length check admits
    // only the plain 36-character one. Text that cannot be parsed comes back as a null identifier
    // and is refused too.
    if (uuid.size() != 36 || call.uuid.isNull())
        throw DecodingError(DecodingError::Kind::dataCorrupted, {QStringLiteral("uuid")},
                            QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    call.room = text(json, "room");
    call.video = flag(json, "video");
    call.title = text(json, "title");
    call.started = flag(json, "started");
    call.connected = flag(json, "connected");
    call.held = flag(json, "held");
    call.muted = flag(json, "muted");
    return call;
}

bool OutgoingCallLedger::request(const QUuid& uuid, const QString& room, bool video, const QString& title)
{
    if (call)
        return false;
    // The four flags keep their default of false, so start has to come before connect, hold or
    // mute can apply.
    call = Call{uuid, room, video, title};
    return true;
}

bool OutgoingCallLedger::start(const QUuid& uuid)
{
    if (!call || call->uuid != uuid || call->started)
        return false;
    call->started = true;
    return true;
}

bool OutgoingCallLedger::connect(const QUuid& uuid)
{
    if (!call || call->uuid != uuid || !call->started || call->connected)
        return false;
    call->connected = true;
    return true;
}

std::optional<QUuid> OutgoingCallLedger::hold(bool held)
{
    // Works from start on, connected or not; asking for the state the call already has gives none.
    if (!call || !call->started || call->held == held)
        return std::nullopt;
    call->held = held;
    return call->uuid;
}

std::optional<QUuid> OutgoingCallLedger::mute(bool muted)
{
    if (!call || !call->started || call->muted == muted)
        return std::nullopt;
    call->muted = muted;
    return call->uuid;
}

std::optional<OutgoingCallLedger::Call> OutgoingCallLedger::end(const QUuid& uuid)
{
    if (!call || call->uuid != uuid)
        return std::nullopt;
    // Takes the call out and empties the ledger in one step, whatever stage the call had reached;
    // request can then succeed again.
    return std::exchange(call, std::nullopt);
}

JSONValue OutgoingCallLedger::toJSON() const
{
    if (!call)
        return JSONValue(JSONObject());
    return JSONValue::object({{QStringLiteral("call"), call->toJSON()}});
}

OutgoingCallLedger OutgoingCallLedger::fromJSON(const JSONValue& json)
{
    if (!json.object())
        throw DecodingError::mismatch({}, "Dictionary<String, Any>", json);
    OutgoingCallLedger ledger;
    // An absent or null entry means no call, which matches the empty object toJSON writes; a
    // malformed call throws instead.
    if (const JSONValue* call = json.find(u"call"); call && !call->isNull())
        ledger.call = Call::fromJSON(*call);
    return ledger;
}

OutgoingCallLedgerFile OutgoingCallLedgerFile::fromDirectory(const QString& directory)
{
    return {directory + QLatin1Char('/') + fileName};
}

OutgoingCallLedger OutgoingCallLedgerFile::load() const
{
    return LedgerFiles::load<OutgoingCallLedger>(url);
}

void OutgoingCallLedgerFile::save(const OutgoingCallLedger& ledger) const
{
    LedgerFiles::save(url, ledger);
}

} // namespace qelt
