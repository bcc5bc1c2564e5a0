/*
 * Follows at most one outgoing call from request through start and connection to its end, and
 * stores it as JSON. Each step checks that it fits the present state and tells by its result
 * whether anything changed, so a repeated or late step does nothing. The steps do not touch the
 * disk: whoever holds the ledger saves it through OutgoingCallLedgerFile after a change. Neither
 * load nor save reports a failure.
 */
#include "CallSystem/OutgoingCallLedger.h"

#include "Values/DecodingError.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>

namespace qelt {

namespace {

// The result refers into `json` and is valid only as long as that value lives. A missing key and a
// wrong kind throw different errors.
const JSONValue& member(const JSONValue& json, const char* key, JSONValue::Kind kind, const char* expected)
{
    const JSONValue* value = json.find(QString::fromLatin1(key));
    if (!value)
        throw DecodingError(DecodingError::Kind::keyNotFound, {},
                            QStringLiteral("No value associated with key %1.").arg(QLatin1String(key)));
    if (value->kind() != kind)
        throw DecodingError::mismatch({QString::fromLatin1(key)}, expected, *value);
    return *value;
}

// The kind check in member() comes first, so the optional is filled when dereferenced, and a
// number is refused rather than turned into a text.
QString text(const JSONValue& json, const char* key) { return *member(json, key, JSONValue::Kind::String, "String").stringValue(); }
bool flag(const JSONValue& json, const char* key) { return *member(json, key, JSONValue::Kind::Bool, "Bool").boolValue(); }

} // namespace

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
    // QUuid also accepts the form in braces, which has 38 characters; the length test admits only
    // the 36-character form that toJSON writes.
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
    // The single slot must be emptied by end() before another request, even one with the same
    // uuid, is accepted.
    if (call)
        return false;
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
    // Connecting counts once, and only after start: request then connect gives false, request,
    // start, connect gives true, and a second connect gives false.
    if (!call || call->uuid != uuid || !call->started || call->connected)
        return false;
    call->connected = true;
    return true;
}

std::optional<QUuid> OutgoingCallLedger::hold(bool held)
{
    // No uuid is passed in, as there is only one call; its uuid is returned when the flag really
    // changed. The call must have started but need not be connected.
    if (!call || !call->started || call->held == held)
        return std::nullopt;
    call->held = held;
    return call->uuid;
}

std::optional<QUuid> OutgoingCallLedger::mute(bool muted)
{
    // The same conditions as for hold, though the two flags are independent of each other.
    if (!call || !call->started || call->muted == muted)
        return std::nullopt;
    call->muted = muted;
    return call->uuid;
}

std::optional<OutgoingCallLedger::Call> OutgoingCallLedger::end(const QUuid& uuid)
{
    if (!call || call->uuid != uuid)
        return std::nullopt;
    // Empties the slot and hands over the call's last state in one step. Any stage may end, even a
    // call that never started, while a foreign uuid leaves the slot as it is.
    return std::exchange(call, std::nullopt);
}

JSONValue OutgoingCallLedger::toJSON() const
{
    // An empty ledger is written as an empty object, which fromJSON reads back as no call.
    if (!call)
        return JSONValue(JSONObject());
    return JSONValue::object({{QStringLiteral("call"), call->toJSON()}});
}

OutgoingCallLedger OutgoingCallLedger::fromJSON(const JSONValue& json)
{
    if (!json.object())
        throw DecodingError::mismatch({}, "Dictionary<String, Any>", json);
    OutgoingCallLedger ledger;
    // A missing or null call means an empty ledger, but a malformed one throws.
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
    QFile file(url);
    // A file that cannot be opened, as before the first save, counts as an empty ledger.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    try {
        return OutgoingCallLedger::fromJSON(JSONValue::fromData(file.readAll()));
    } catch (const Error&) {
        return {};
    }
}

void OutgoingCallLedgerFile::save(const OutgoingCallLedger& ledger) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an
    // interrupted save leaves the earlier ledger in place.
    QSaveFile file(url);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray bytes = ledger.toJSON().encoded();
    // After a short write the new content is discarded, so a truncated ledger never replaces a
    // whole one.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

} // namespace qelt
