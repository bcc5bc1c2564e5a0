/*
 * Turns push registration data into JSON and back, and maps server answers to outcomes the journal
 * can record. Identifiers and a provider pass through the make functions into a numbered request,
 * and encoded writes its body. fromReply then takes the answer together with that same request, so
 * an acknowledgement counts just when it names the registration and sequence that were sent. The
 * reply decoders check the shape first and the field values next, and match them against the
 * request or the status. No mutable state is shared between calls.
 */
#include "Push/PushGenerationRecords077.h"

#include "Api/HTTPDate.h"
#include "Push/StrictJSON077.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <sys/random.h>

namespace qelt {

namespace {

using J = PushJournalError077;
using V = InstallationValidation077;
using Platform = InstallationSnapshot077::Platform;

// Two error types leave this code. Broken rules of the records throw PushJournalError077 through
// invalid(); members of the wrong kind, a wrong request schema and an oversized body throw
// InstallationValidation077 through fail(). A caller that catches one type does not catch the
// other by it.
[[noreturn]] void invalid() { throw J(J::Case::invalid); }
[[noreturn]] void fail(V::Case value) { throw V(value); }

constexpr double defaultRetryDelay = 900.0;

// Accepts version 4 alone: the third group starts with 4 and the fourth with 8, 9, a or b.
// Upper-case digits fail, so one identifier has one spelling and plain string comparison is
// enough.
bool isLowercaseUUID(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return matchesWholePattern077(text, pattern);
}

// The codes that PushGenerationError077::decode searches. A new enumerator needs an entry here as
// well as in rawValue; without it, a 409 carrying its text would be read as an unknown conflict.
constexpr std::array<PushGenerationErrorCode077, 8> errorCodes{
    PushGenerationErrorCode077::invalidRequest,      PushGenerationErrorCode077::sequenceConflict,
    PushGenerationErrorCode077::identityReuse,       PushGenerationErrorCode077::inactiveBinding,
    PushGenerationErrorCode077::retiredRegistration, PushGenerationErrorCode077::historyFull,
    PushGenerationErrorCode077::streamRetired,       PushGenerationErrorCode077::streamInconsistent};

// A missing member and one of another kind fail alike. Empty text passes here, so rules on content
// are left to the callers.
QString requiredText(const JSONValue* value)
{
    if (!value || value->kind() != JSONValue::Kind::String)
        fail(V::Case::value);
    return *value->stringValue();
}

// A present member must be text; a JSON null is not text.
std::optional<QString> optionalStringMember077(const JSONObject& object, QStringView key)
{
    const JSONValue* value = object.find(key);
    if (!value)
        return std::nullopt;
    return requiredText(value);
}

// An unknown name is refused and not replaced by a default, so a sound this client does not know
// makes the whole record invalid.
MessageSoundChoice soundNamed(const QString& text)
{
    const std::optional<MessageSoundChoice> sound = fromRawValue<MessageSoundChoice>(text);
    if (!sound)
        invalid();
    return *sound;
}

} // namespace

QString PushJournalError077::description() const
{
    switch (m_case) {
    case Case::invalid: return QStringLiteral("push journal invalid");
    case Case::corrupt: return QStringLiteral("push journal corrupt");
    case Case::domainChanged: return QStringLiteral("push journal domain changed");
    case Case::revisionConflict: return QStringLiteral("push journal revision conflict");
    case Case::storageFailure: return QStringLiteral("push journal storage failure");
    }
    return QStringLiteral("push journal error");
}

// The limit counts bytes, not characters, but text beyond ASCII fails anyway: its UTF-8 bytes are
// 0x80 or higher. Tabs, line breaks and DEL (0x7F) fail too.
bool isValidProviderToken077(const QString& token)
{
    const QByteArray bytes = token.toUtf8();
    if (bytes.isEmpty() || bytes.size() > 512)
        return false;
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) {
        const auto b = static_cast<unsigned char>(byte);
        return b >= 0x20 && b <= 0x7E;
    });
}

bool systemRandomBytes077(unsigned char* buffer, size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        // getrandom may deliver fewer bytes than asked, so each round continues at the first
        // unfilled byte. With 16 wanted and 10 delivered, the next call asks for 6 at offset 10.
        const ssize_t n = ::getrandom(buffer + filled, size - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure, since a retry without progress could loop forever. On false the
        // buffer may be partly filled and must not be used.
        if (n <= 0)
            return false;
        filled += std::size_t(n);
    }
    return true;
}

QString lowercaseUUIDText077(std::array<unsigned char, 16> bytes)
{
    // The high half of byte 6 becomes 4 and the top two bits of byte 8 become 10: 0xAB turns into
    // 0x4B, and 0xFF into 0xBF. That leaves 122 of the 128 bits as given and satisfies
    // isLowercaseUUID. The array is a copy, so the caller's bytes stay as they were.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    // The 32 digits are cut at 8, 12, 16 and 20 into groups of 8-4-4-4-12.
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20));
}

QString randomLowercaseUUID077()
{
    std::array<unsigned char, 16> bytes{};
    if (!systemRandomBytes077(bytes.data(), bytes.size()))
        throw J(J::Case::storageFailure);
    return lowercaseUUIDText077(bytes);
}

// With now at 1000, "120" gives 1120, a missing header 1900, and an HTTP date that lies at 400
// gives 1000.
double retryAfterDeadline077(const std::optional<QString>& header, double now)
{
    const double fallback = std::min(now + defaultRetryDelay, distantFutureSeconds077);
    // The empty header must be caught before the digit test: all_of is true for an empty range, so
    // it would be read as zero seconds and allow a retry at once.
    if (!header || header->isEmpty())
        return fallback;
    // Just the ASCII digits count, so "-5", "+5" and "1.5" are not taken as seconds and go on to
    // the date reading.
    const bool digits = std::all_of(header->begin(), header->end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits) {
        // Beyond a double the number is simply huge: the distant future.
        const double seconds = header->toDouble();
        return std::isfinite(seconds) ? std::min(now + seconds, distantFutureSeconds077) : distantFutureSeconds077;
    }
    // The length limit comes after the digit branch and so applies to the date form alone; a long
    // run of digits has already been answered.
    if (header->toUtf8().size() > 128)
        return fallback;
    const std::optional<qint64> date = exactHTTPDateSeconds(*header);
    if (!date)
        return fallback;
    return std::max(std::min(double(*date), distantFutureSeconds077), now);
}

PushJournalDomain077 PushJournalDomain077::make(const InstallationSession077& session, const QString& loginEpoch,
                                                const QString& installationID)
{
    return make(session.ownerID, session.bindingKey, loginEpoch, installationID);
}

PushJournalDomain077 PushJournalDomain077::make(const QString& ownerID, const QString& bindingKey,
                                                const QString& loginEpoch, const QString& installationID)
{
    // The owner ID and binding key are taken as given; just these two identifiers are checked.
    if (!isLowercaseUUID(loginEpoch) || !isLowercaseUUID(installationID))
        invalid();
    // The record keeps a digest in place of the owner ID. Equal IDs give equal digests, so domains
    // can still be compared for the same owner.
    const QByteArray owner = QCryptographicHash::hash(ownerID.toUtf8(), QCryptographicHash::Sha256).toHex();
    return {QString::fromLatin1(owner), bindingKey, loginEpoch, installationID};
}

JSONValue PushJournalDomain077::stored() const
{
    // These names belong to the stored form. It spells installationID where the request body has
    // installationId, so neither form can be read with the other's keys.
    return JSONValue::object({{QStringLiteral("ownerHash"), ownerHash},
                              {QStringLiteral("bindingHash"), bindingHash},
                              {QStringLiteral("loginEpoch"), loginEpoch},
                              {QStringLiteral("installationID"), installationID}});
}

PushGenerationProvider077 PushGenerationProvider077::make(quint64 revision, Platform platform, QString fcmToken,
                                                          std::optional<QString> apnsToken,
                                                          std::optional<QString> voipToken,
                                                          std::optional<MessageSoundChoice> messageSound)
{
    PushGenerationProvider077 provider{revision,          platform, std::move(fcmToken), std::move(apnsToken),
                                       std::move(voipToken), messageSound};
    // Checks the assembled record, so the factory and later callers of tokensValid share one rule.
    // Revision and platform are not checked.
    if (!provider.tokensValid())
        invalid();
    return provider;
}

// An absent optional token is fine, but one that is present and empty makes the provider invalid.
bool PushGenerationProvider077::tokensValid() const
{
    return isValidProviderToken077(fcmToken) && (!apnsToken || isValidProviderToken077(*apnsToken))
           && (!voipToken || isValidProviderToken077(*voipToken));
}

JSONValue PushGenerationProvider077::stored() const
{
    std::vector<JSONObject::Member> members{
        {QStringLiteral("revision"), JSONValue(qint64(revision))},
        {QStringLiteral("platform"), rawValue(platform)},
        {QStringLiteral("fcmToken"), fcmToken},
    };
    if (apnsToken)
        members.emplace_back(QStringLiteral("apnsToken"), *apnsToken);
    if (voipToken)
        members.emplace_back(QStringLiteral("voipToken"), *voipToken);
    if (messageSound)
        members.emplace_back(QStringLiteral("messageSound"), rawValue(*messageSound));
    return JSONValue(JSONObject(std::move(members)));
}

PushGenerationRequest077 PushGenerationRequest077::make(QString installationID, QString registrationID,
                                                        qint64 sequence, PushGenerationProvider077 provider)
{
    // Tokens are tested again because a provider is a plain struct and can be filled without its
    // own make, as decode does below. Sequences start at 1, so the default 0 of an unfilled
    // request is refused; the upper bound is 2^53 - 1, up to which a double holds every integer
    // exactly.
    if (!isLowercaseUUID(installationID) || !isLowercaseUUID(registrationID) || sequence < 1 || sequence > maxSequence
        || !provider.tokensValid())
        invalid();
    return {std::move(installationID), std::move(registrationID), sequence, std::move(provider)};
}

// The provider revision stays out of the body, so two requests that differ in it alone encode to
// the same bytes. Identifiers and tokens are not checked again here; that is the work of make.
QByteArray PushGenerationRequest077::encoded() const
{
    // JSONObject keeps its members sorted by key, which makes the body canonical.
    std::vector<JSONObject::Member> members{
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("installationId"), installationID},
        {QStringLiteral("registrationId"), registrationID},
        {QStringLiteral("registrationSequence"), sequence},
        {QStringLiteral("platform"), rawValue(provider.platform)},
        {QStringLiteral("fcmToken"), provider.fcmToken},
    };
    if (provider.apnsToken)
        members.emplace_back(QStringLiteral("apnsToken"), *provider.apnsToken);
    if (provider.voipToken)
        members.emplace_back(QStringLiteral("voipToken"), *provider.voipToken);
    if (provider.messageSound)
        members.emplace_back(QStringLiteral("messageSound"), rawValue(*provider.messageSound));
    QByteArray bytes = JSONValue(JSONObject(std::move(members))).encoded();
    if (bytes.size() > maxBodyBytes)
        fail(V::Case::bodySize);
    return bytes;
}

PushGenerationRequest077 PushGenerationRequest077::decode(const QByteArray& body, quint64 providerRevision)
{
    const JSONObject object = decodeJSONObject077(body, maxBodyBytes);
    // The first list holds the required names, the second the optional ones. A member added to
    // encoded must be added here too, or the two directions drift apart.
    requireExactKeys077(object,
                        {QStringLiteral("schemaVersion"), QStringLiteral("installationId"),
                         QStringLiteral("registrationId"), QStringLiteral("registrationSequence"),
                         QStringLiteral("platform"), QStringLiteral("fcmToken")},
                        {QStringLiteral("apnsToken"), QStringLiteral("voipToken"), QStringLiteral("messageSound")});
    // A wrong version has its own case, schema, here; in checkOK the same mismatch in a reply
    // throws the journal's invalid.
    if (jsonSafeInteger077(object.find(u"schemaVersion")) != 1)
        fail(V::Case::schema);
    const std::optional<Platform> platform =
        installationCaseNamed077<Platform>(requiredText(object.find(u"platform")));
    if (!platform)
        invalid();
    // Stays empty when the member is absent, which is different from naming the system sound:
    // checkMatches then accepts whichever sound the server reports.
    std::optional<MessageSoundChoice> sound;
    if (const std::optional<QString> text = optionalStringMember077(object, u"messageSound"))
        sound = soundNamed(*text);
    PushGenerationRequest077 request;
    request.installationID = requiredText(object.find(u"installationId"));
    request.registrationID = requiredText(object.find(u"registrationId"));
    request.sequence = jsonSafeInteger077(object.find(u"registrationSequence"));
    request.provider.revision = providerRevision;
    request.provider.platform = *platform;
    request.provider.fcmToken = requiredText(object.find(u"fcmToken"));
    request.provider.apnsToken = optionalStringMember077(object, u"apnsToken");
    request.provider.voipToken = optionalStringMember077(object, u"voipToken");
    request.provider.messageSound = sound;
    // The fields above were checked for kind, not content. Passing them through make applies the
    // identifier, sequence and token rules to a decoded body exactly as to a new request.
    return make(request.installationID, request.registrationID, request.sequence, request.provider);
}

PushGenerationACK077 PushGenerationACK077::decode(const QByteArray& reply, const PushGenerationRequest077& expected)
{
    const JSONObject object = decodeJSONObject077(reply, PushGenerationRequest077::maxBodyBytes);
    requireExactKeys077(object, {QStringLiteral("ok"), QStringLiteral("schemaVersion"), QStringLiteral("registrationId"),
                                 QStringLiteral("acceptedSequence"), QStringLiteral("messageSound")});
    // Checks the success flag before the other fields are read, so a reply with "ok" false is not
    // taken for an acknowledgement even if the rest fits.
    PushGenerationCleanupDTO077::checkOK(object, true);
    PushGenerationACK077 ack;
    ack.messageSound = soundNamed(requiredText(object.find(u"messageSound")));
    ack.registrationID = requiredText(object.find(u"registrationId"));
    ack.acceptedSequence = jsonSafeInteger077(object.find(u"acceptedSequence"));
    // A well-formed reply to another request still throws: with sequence 7 sent, an accepted
    // sequence of 6 is invalid.
    ack.checkMatches(expected);
    return ack;
}

void PushGenerationACK077::checkMatches(const PushGenerationRequest077& request) const
{
    if (registrationID != request.registrationID || acceptedSequence != request.sequence)
        invalid();
    // A sound named in the request must come back unchanged. When the request named none, the
    // server's choice stands and is kept in the record.
    if (request.provider.messageSound && messageSound != *request.provider.messageSound)
        invalid();
}

JSONValue PushGenerationACK077::stored() const
{
    return JSONValue::object({{QStringLiteral("registrationID"), registrationID},
                              {QStringLiteral("acceptedSequence"), acceptedSequence},
                              {QStringLiteral("messageSound"), rawValue(messageSound)}});
}

// These texts are compared with the reply's "code" character by character, so changing one stops
// decode from recognising that answer.
QString rawValue(PushGenerationErrorCode077 value)
{
    switch (value) {
    case PushGenerationErrorCode077::invalidRequest: return QStringLiteral("invalid_registration_request");
    case PushGenerationErrorCode077::sequenceConflict: return QStringLiteral("generation_sequence_conflict");
    case PushGenerationErrorCode077::identityReuse: return QStringLiteral("registration_identity_reuse");
    case PushGenerationErrorCode077::inactiveBinding: return QStringLiteral("inactive_installation_binding");
    case PushGenerationErrorCode077::retiredRegistration: return QStringLiteral("retired_provider_registration");
    case PushGenerationErrorCode077::historyFull: return QStringLiteral("registration_history_full");
    case PushGenerationErrorCode077::streamRetired: return QStringLiteral("generation_stream_retired");
    case PushGenerationErrorCode077::streamInconsistent: return QStringLiteral("generation_stream_inconsistent");
    }
    return {};
}

PushGenerationError077 PushGenerationError077::decode(const QByteArray& reply, int status)
{
    if (status != 400 && status != 409)
        invalid();
    const JSONObject object = decodeJSONObject077(reply, PushGenerationRequest077::maxBodyBytes);
    requireExactKeys077(object, {QStringLiteral("ok"), QStringLiteral("schemaVersion"), QStringLiteral("code")});
    PushGenerationCleanupDTO077::checkOK(object, false);
    const QString code = requiredText(object.find(u"code"));
    for (PushGenerationErrorCode077 known : errorCodes) {
        if (rawValue(known) != code)
            continue;
        // Code and status must agree. "generation_sequence_conflict" with 409 is accepted, with
        // 400 it throws, and "invalid_registration_request" fits 400 alone.
        const int expectedStatus = known == PushGenerationErrorCode077::invalidRequest ? 400 : 409;
        if (status != expectedStatus)
            invalid();
        return {known};
    }
    // No known code matched. A 409 may carry a code this client does not know and still counts as
    // a conflict, while a 400 has just one valid code and so throws.
    if (status != 409)
        invalid();
    return unknownConflict();
}

std::optional<PushGenerationAuthStatus077> pushGenerationAuthStatus077(int status)
{
    // The enumerators have the HTTP numbers as their values. Testing before the cast keeps a
    // number without an enumerator out of the enum.
    if (status == 401 || status == 403)
        return PushGenerationAuthStatus077(status);
    return std::nullopt;
}

std::optional<PushGenerationSuspendStatus077> pushGenerationSuspendStatus077(int status)
{
    if (status == 404 || status == 405 || status == 422)
        return PushGenerationSuspendStatus077(status);
    return std::nullopt;
}

PushGenerationCompletion077 PushGenerationCompletion077::fromReply(int status, const QByteArray& body,
                                                                   const std::optional<QString>& retryAfter,
                                                                   const PushGenerationRequest077& request)
{
    using C = PushGenerationCompletion077;
    // Just 200 can acknowledge. Another success such as 201 or 204 runs through to the last line
    // and becomes networkFailure.
    if (status == 200) {
        // A 200 with an unreadable body or one for another request proves no registration, so it
        // is recorded as a failed attempt and not thrown to the caller.
        try {
            return {Acknowledged{PushGenerationACK077::decode(body, request)}};
        } catch (const Error&) {
            return {Failure::networkFailure};
        }
    }
    // The header is kept as text because no clock is at hand here; retryAfterDeadline077 needs the
    // current time to turn it into a deadline.
    if (status == 429)
        return {RateLimited{retryAfter}};
    if (const auto auth = pushGenerationAuthStatus077(status))
        return {AuthWait{*auth}};
    if (const auto suspend = pushGenerationSuspendStatus077(status))
        return {Suspended{*suspend}};
    if (status == 400 || status == 409) {
        // The status alone makes the outcome terminal; the body just supplies the detail. If it
        // cannot be decoded, a 400 is recorded as invalidRequest and a 409 as an unknown conflict.
        try {
            return {Terminal{PushGenerationError077::decode(body, status)}};
        } catch (const Error&) {
            return {Terminal{status == 400 ? PushGenerationError077{PushGenerationErrorCode077::invalidRequest}
                                           : PushGenerationError077::unknownConflict()}};
        }
    }
    if (status == 408)
        return {Failure::timeout};
    if (status >= 500 && status <= 599)
        return {Failure::serverFailure};
    // Takes what is left, for example 302 or 418. Failure::cancelled is not produced by this
    // function, since an HTTP status does not express it.
    return C{Failure::networkFailure};
}

QByteArray PushGenerationCleanupDTO077::body(const QString& registrationID)
{
    // The identifier is checked before a body is built, so a malformed one throws here and yields
    // no bytes to send.
    if (!isLowercaseUUID(registrationID))
        invalid();
    return JSONValue::object({{QStringLiteral("registrationId"), registrationID}, {QStringLiteral("schemaVersion"), 1}})
        .encoded();
}

void PushGenerationCleanupDTO077::validateACK(const QByteArray& reply)
{
    const JSONObject object = decodeJSONObject077(reply, PushGenerationRequest077::maxBodyBytes);
    requireExactKeys077(object, {QStringLiteral("ok"), QStringLiteral("schemaVersion")});
    checkOK(object, true);
}

void PushGenerationCleanupDTO077::checkOK(const JSONObject& reply, bool expected)
{
    const JSONValue* ok = reply.find(u"ok");
    // The kind is tested before boolValue is dereferenced, so a missing "ok", the number 1 or the
    // text "true" is refused. Error replies are checked with expected false, which means a 409
    // that claims "ok" true is invalid.
    if (!ok || ok->kind() != JSONValue::Kind::Bool || *ok->boolValue() != expected)
        invalid();
    if (jsonSafeInteger077(reply.find(u"schemaVersion")) != 1)
        invalid();
}

} // namespace qelt
