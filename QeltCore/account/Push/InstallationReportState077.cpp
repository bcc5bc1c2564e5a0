/*
 * Saves and restores the progress of installation reporting as one JSON document, and checks that
 * a state is consistent. stored() leaves out optional parts that are unset, and fromStored() reads
 * them back by the same key names, so a key has to change in both. Reading checks only shape and
 * types and throws DecodingError for what it finds wrong; ranges and the links between fields are
 * left to validate(), which neither of the two calls. A loaded state therefore needs validate()
 * before it is relied on.
 */
#include "Push/InstallationReportState077.h"

#include "Push/StoredReader077.h"
#include "Push/StrictJSON077.h"
#include "Values/DecodingError.h"
#include "Values/JSONValue.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt {

namespace {

using V = InstallationValidation077;
using State = InstallationReportState077;
using Snapshot = InstallationSnapshot077;
using Reader = StoredReader077;

[[noreturn]] void fail(V::Case value) { throw V(value); }

// The acknowledgement's times are stored as seconds since 2001-01-01T00:00:00Z.
constexpr qint64 referenceMicroseconds = 978307200LL * 1000000;

// Subtracts as integers before dividing, so the conversion to double starts from a smaller number.
// 2001-01-02T00:00:00.5Z gives 86400.5; a time before 2001 gives a negative number.
double referenceSeconds(Date date)
{
    return double(date.microsecondsSinceEpoch - referenceMicroseconds) / 1e6;
}

// --- Writing

JSONValue snapshotStored(const Snapshot& snapshot)
{
    std::vector<JSONObject::Member> members{
        {QStringLiteral("platform"), rawValue(snapshot.platform)},
        {QStringLiteral("channel"), rawValue(snapshot.channel)},
        {QStringLiteral("notifications"), rawValue(snapshot.notifications)},
        {QStringLiteral("camera"), rawValue(snapshot.camera)},
        {QStringLiteral("microphone"), rawValue(snapshot.microphone)},
    };
    JSONArray capabilities;
    for (const QString& capability : snapshot.capabilities)
        capabilities.push_back(capability);
    members.emplace_back(QStringLiteral("capabilities"), JSONValue(std::move(capabilities)));
    // Unlike the report body, which writes null, this form omits an absent value.
    if (snapshot.versionName)
        members.emplace_back(QStringLiteral("versionName"), *snapshot.versionName);
    if (snapshot.versionCode)
        members.emplace_back(QStringLiteral("versionCode"), *snapshot.versionCode);
    if (snapshot.osVersion)
        members.emplace_back(QStringLiteral("osVersion"), *snapshot.osVersion);
    if (snapshot.deviceModel)
        members.emplace_back(QStringLiteral("deviceModel"), *snapshot.deviceModel);
    return JSONValue(JSONObject(std::move(members)));
}

// --- Reading

Snapshot snapshotFrom(const Reader& r)
{
    // Nothing is sorted or checked against the snapshot rules here: the capabilities keep their
    // stored order, and an out-of-order list is left for validate() to refuse.
    Snapshot snapshot;
    snapshot.platform = r.caseOf<Snapshot::Platform>("platform");
    snapshot.versionName = r.optionalString("versionName");
    snapshot.versionCode = r.optionalInteger("versionCode");
    snapshot.channel = r.caseOf<Snapshot::Channel>("channel");
    snapshot.osVersion = r.optionalString("osVersion");
    snapshot.deviceModel = r.optionalString("deviceModel");
    const JSONValue& capabilities = r.required("capabilities");
    if (!capabilities.array())
        throw DecodingError::mismatch(r.at("capabilities"), "an array", capabilities);
    for (const JSONValue& item : *capabilities.array()) {
        if (item.kind() != JSONValue::Kind::String)
            throw DecodingError::mismatch(r.at("capabilities"), "a string", item);
        snapshot.capabilities.append(*item.stringValue());
    }
    snapshot.notifications = r.caseOf<Snapshot::NotificationPermission>("notifications");
    snapshot.camera = r.caseOf<Snapshot::MediaPermission>("camera");
    snapshot.microphone = r.caseOf<Snapshot::MediaPermission>("microphone");
    return snapshot;
}

Date fromReferenceSeconds(double seconds, const Reader& r, const char* key)
{
    // The reverse of referenceSeconds(): 86400.5 gives 978393600500000. Rounding to the nearest
    // microsecond below undoes the small error a double leaves.
    const double us = seconds * 1e6 + double(referenceMicroseconds);
    // The bound lies just under the qint64 limit of about 9.22e18, so the cast below cannot
    // overflow.
    if (!std::isfinite(us) || std::fabs(us) > 9.2e18)
        throw DecodingError(DecodingError::Kind::dataCorrupted, r.at(key), QStringLiteral("Date out of range."));
    return Date::fromMicroseconds(qint64(std::llround(us)));
}

// An absent time counts as finite, so optional fields can be tested without a separate check.
bool isFinite(const std::optional<double>& value)
{
    return !value || std::isfinite(*value);
}

} // namespace

// fromStored() compares against these same texts one by one, so a new block needs a branch there
// as well.
QString rawValue(State::Block value)
{
    switch (value) {
    case State::Block::auth: return QStringLiteral("auth");
    case State::Block::identity: return QStringLiteral("identity");
    case State::Block::unsupported: return QStringLiteral("unsupported");
    }
    return {};
}

// Sets only the two keys and leaves the other fields at their defaults. The arguments are not
// checked here; validate() does that.
State State::fresh(QString installationID, QString bindingKey)
{
    State state;
    state.installationID = std::move(installationID);
    state.bindingKey = std::move(bindingKey);
    return state;
}

void State::validate() const
{
    // The binding key is 64 lower-case hexadecimal digits, so upper case or a shorter key fails.
    static const QRegularExpression bindingPattern(QStringLiteral("^[0-9a-f]{64}$"));
    if (!InstallationPayload077::validID(installationID) || !matchesWholePattern077(bindingKey, bindingPattern))
        fail(V::Case::value);
    if (nextSequence < 1 || nextSequence > maxNextSequence)
        fail(V::Case::value);
    // JSON has no form for NaN or infinity, and a NaN time would make each ordering comparison
    // with it false.
    if (!std::isfinite(dueAt) || !std::isfinite(rateNotBefore) || !std::isfinite(unsupportedUntil)
        || !isFinite(lastAttempt))
        fail(V::Case::value);
    if (latest)
        latest->validate();
    if (lastAttemptSnapshot)
        lastAttemptSnapshot->validate();
    if (pending) {
        // The saved body is decoded again, and the fields beside it must agree with what it says.
        // Its sequence must lie below the next one: with nextSequence 5, pending 4 passes and 5
        // fails. An error thrown by decode() goes straight to the caller. Since decode() sorts
        // capabilities, the snapshot beside the body must hold them in ascending order to compare
        // equal.
        const InstallationPayload077 payload = InstallationPayload077::decode(pending->body);
        if (payload.installationID != installationID || payload.reportSequence != pending->sequence
            || payload.snapshot != pending->snapshot || pending->sequence >= nextSequence || pending->attempts < 0
            || pending->attempts > maxAttempts || !isFinite(pending->windowStart))
            fail(V::Case::value);
    }
    if (ack) {
        // Repeats the one-day rule of InstallationACK077::decode in seconds, where 0.001 equals
        // its 1000 microseconds. The accepted number must also be below nextSequence, like that of
        // a pending report.
        const double apart = double(ack->freshUntil.microsecondsSinceEpoch - ack->metadataReportedAt.microsecondsSinceEpoch) / 1e6;
        if (ack->acceptedSequence <= 0 || ack->acceptedSequence >= nextSequence || std::fabs(apart - 86400.0) >= 0.001)
            fail(V::Case::acknowledgment);
    }
}

QByteArray State::stored() const
{
    // These six members are written for every state, and fromStored() reads them with the
    // non-optional getters.
    std::vector<JSONObject::Member> members{
        {QStringLiteral("installationID"), installationID},
        {QStringLiteral("bindingKey"), bindingKey},
        {QStringLiteral("nextSequence"), nextSequence},
        {QStringLiteral("dueAt"), dueAt},
        {QStringLiteral("rateNotBefore"), rateNotBefore},
        {QStringLiteral("unsupportedUntil"), unsupportedUntil},
    };
    if (configurationKey)
        members.emplace_back(QStringLiteral("configurationKey"), *configurationKey);
    if (latest)
        members.emplace_back(QStringLiteral("latest"), snapshotStored(*latest));
    if (pending) {
        // Base64 keeps the exact body bytes, so what is loaded is byte for byte what was saved and
        // not a fresh encoding of the snapshot.
        std::vector<JSONObject::Member> fields{
            {QStringLiteral("body"), QString::fromLatin1(pending->body.toBase64())},
            {QStringLiteral("sequence"), pending->sequence},
            {QStringLiteral("snapshot"), snapshotStored(pending->snapshot)},
            {QStringLiteral("attempts"), pending->attempts},
        };
        if (pending->windowStart)
            fields.emplace_back(QStringLiteral("windowStart"), *pending->windowStart);
        members.emplace_back(QStringLiteral("pending"), JSONValue(JSONObject(std::move(fields))));
    }
    if (ack) {
        // Both times become fractional seconds since 2001 and are turned back by
        // fromReferenceSeconds().
        members.emplace_back(QStringLiteral("ack"),
                             JSONValue::object({{QStringLiteral("acceptedSequence"), ack->acceptedSequence},
                                                {QStringLiteral("metadataReportedAt"), referenceSeconds(ack->metadataReportedAt)},
                                                {QStringLiteral("freshUntil"), referenceSeconds(ack->freshUntil)}}));
    }
    if (lastAttempt)
        members.emplace_back(QStringLiteral("lastAttempt"), *lastAttempt);
    if (lastAttemptSnapshot)
        members.emplace_back(QStringLiteral("lastAttemptSnapshot"), snapshotStored(*lastAttemptSnapshot));
    if (block)
        members.emplace_back(QStringLiteral("block"), rawValue(*block));
    // A NaN or infinite time cannot be written; validate() refuses it before a save.
    return JSONValue(JSONObject(std::move(members))).encoded();
}

State State::fromStored(const QByteArray& bytes)
{
    const JSONValue document = Reader::document(bytes);
    const Reader r(*document.object(), {});
    State state;
    state.installationID = r.string("installationID");
    state.bindingKey = r.string("bindingKey");
    state.configurationKey = r.optionalString("configurationKey");
    state.nextSequence = r.integer("nextSequence");
    if (const JSONValue* latest = r.optional("latest"))
        state.latest = snapshotFrom(r.object(*latest, "latest"));
    if (const JSONValue* value = r.optional("pending")) {
        const Reader p = r.object(*value, "pending");
        Pending pending;
        const QString text = p.string("body");
        // toLatin1() cannot represent characters above U+00FF, so the original text is tested for
        // ASCII, not the converted one.
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        // Without the abort flag Qt skips characters outside the Base64 alphabet and returns the
        // rest, which would restore an altered body.
        const auto body = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!ascii || !body)
            throw DecodingError(DecodingError::Kind::dataCorrupted, p.at("body"),
                                QStringLiteral("Encountered Data is not valid Base64."));
        pending.body = *body;
        pending.sequence = p.integer("sequence");
        pending.snapshot = snapshotFrom(p.object(p.required("snapshot"), "snapshot"));
        // Read wide and tested before narrowing: 4294967297 would otherwise become 1 in a 32-bit
        // int. A negative count passes here and is refused by validate().
        const qint64 attempts = p.integer("attempts");
        if (attempts < std::numeric_limits<int>::min() || attempts > std::numeric_limits<int>::max())
            throw DecodingError(DecodingError::Kind::dataCorrupted, p.at("attempts"),
                                QStringLiteral("Parsed JSON number does not fit."));
        pending.attempts = int(attempts);
        pending.windowStart = p.optionalNumber("windowStart");
        state.pending = std::move(pending);
    }
    if (const JSONValue* value = r.optional("ack")) {
        const Reader a = r.object(*value, "ack");
        InstallationACK077 ack;
        ack.acceptedSequence = a.integer("acceptedSequence");
        ack.metadataReportedAt = fromReferenceSeconds(a.number("metadataReportedAt"), a, "metadataReportedAt");
        ack.freshUntil = fromReferenceSeconds(a.number("freshUntil"), a, "freshUntil");
        state.ack = ack;
    }
    state.lastAttempt = r.optionalNumber("lastAttempt");
    if (const JSONValue* value = r.optional("lastAttemptSnapshot"))
        state.lastAttemptSnapshot = snapshotFrom(r.object(*value, "lastAttemptSnapshot"));
    state.dueAt = r.number("dueAt");
    state.rateNotBefore = r.number("rateNotBefore");
    // No block is a normal state, but an unknown text is an error; treating it as absent would
    // silently lift the block.
    if (r.optional("block")) {
        const QString text = r.string("block");
        if (text == u"auth")
            state.block = Block::auth;
        else if (text == u"identity")
            state.block = Block::identity;
        else if (text == u"unsupported")
            state.block = Block::unsupported;
        else
            throw DecodingError(DecodingError::Kind::dataCorrupted, r.at("block"),
                                QStringLiteral("Cannot initialize Block from invalid value %1").arg(text));
    }
    state.unsupportedUntil = r.number("unsupportedUntil");
    return state;
}

} // namespace qelt
