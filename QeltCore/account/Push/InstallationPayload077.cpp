/*
 * Converts an installation report between its snapshot struct and the JSON body sent to the
 * server, and reads the server's acknowledgement. Decoding checks the key set first, fills a
 * snapshot field by field, sorts its capabilities and validates it before make() checks the
 * identifier and sequence. Encoding writes the fields as they stand and checks only the final
 * size. Enum values travel as text: rawValue gives the text, and the case arrays drive the search
 * back. A broken rule found here throws InstallationValidation077 with a case for the kind of
 * rule.
 */
#include "Push/InstallationPayload077.h"

#include "Push/StrictJSON077.h"
#include "Values/JSONValue.h"

#include <QtCore/QDate>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <array>

namespace qelt {

namespace {

using V = InstallationValidation077;
using Snapshot = InstallationSnapshot077;

[[noreturn]] void fail(V::Case value) { throw V(value); }

// Tries the listed values in turn and compares the text exactly, so "iOS" does not match "ios". An
// enumerator missing from the array is not found even when rawValue has a text for it.
template<typename E, std::size_t N>
std::optional<E> caseNamed(const QString& text, const std::array<E, N>& cases)
{
    for (E value : cases) {
        if (rawValue(value) == text)
            return value;
    }
    return std::nullopt;
}

// These arrays decide what the decoders accept. A new enumerator needs an entry here, a text in
// rawValue and, for a platform or channel, a place in channelAllowed.
constexpr std::array<Snapshot::Platform, 4> platforms{Snapshot::Platform::android, Snapshot::Platform::ios,
                                                       Snapshot::Platform::windows, Snapshot::Platform::macos};
constexpr std::array<Snapshot::Channel, 6> channels{Snapshot::Channel::site,       Snapshot::Channel::play,
                                                     Snapshot::Channel::appstore,   Snapshot::Channel::testflight,
                                                     Snapshot::Channel::development, Snapshot::Channel::unknown};
constexpr std::array<Snapshot::NotificationPermission, 7> notificationCases{
    Snapshot::NotificationPermission::unknown,    Snapshot::NotificationPermission::notDetermined,
    Snapshot::NotificationPermission::denied,     Snapshot::NotificationPermission::authorized,
    Snapshot::NotificationPermission::provisional, Snapshot::NotificationPermission::ephemeral,
    Snapshot::NotificationPermission::unsupported};
constexpr std::array<Snapshot::MediaPermission, 6> mediaCases{
    Snapshot::MediaPermission::unknown,    Snapshot::MediaPermission::notDetermined,
    Snapshot::MediaPermission::denied,     Snapshot::MediaPermission::restricted,
    Snapshot::MediaPermission::authorized, Snapshot::MediaPermission::unsupported};

// validate() refuses a capability that is not listed here. The order of this list does not matter,
// since it is only searched.
const QStringList knownCapabilities{QStringLiteral("clientVersion.v1"), QStringLiteral("installationMetadata.v1"),
                                    QStringLiteral("pushRegistration.v1")};

// Pairs a platform with the channels it can come from. Unknown passes on each platform, while play
// passes on android alone; macos takes everything except play, so testflight is accepted there but
// not on windows.
bool channelAllowed(Snapshot::Platform platform, Snapshot::Channel channel)
{
    using C = Snapshot::Channel;
    switch (platform) {
    case Snapshot::Platform::android: return channel == C::site || channel == C::play || channel == C::unknown;
    case Snapshot::Platform::ios:
        return channel == C::appstore || channel == C::testflight || channel == C::development || channel == C::unknown;
    case Snapshot::Platform::windows: return channel == C::site || channel == C::development || channel == C::unknown;
    case Snapshot::Platform::macos: return channel != C::play;
    }
    return false;
}

QString requiredString(const JSONValue* value)
{
    if (!value || value->kind() != JSONValue::Kind::String)
        fail(V::Case::value);
    return *value->stringValue();
}

// RFC 3339 UTC time with "Z"; a calendar value that would roll over is refused.
Date parseReportTime077(const QString& text)
{
    // \A and \z tie the pattern to the whole text, and only a capital Z is taken: an offset such
    // as +00:00 or a tenth fraction digit does not match.
    static const QRegularExpression pattern(QStringLiteral(
        "\\A([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{1,9}))?Z\\z"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        fail(V::Case::acknowledgment);
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    // The pattern allows 2024-02-30 and 24:00:00; QDate rejects the first and the hour limit the
    // second. A leap second written as 60 is refused too.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        fail(V::Case::acknowledgment);
    // Counts whole days from 1970-01-01, then widens to hours, minutes and seconds:
    // 1970-01-02T00:00:01Z gives 1 day and 86401 seconds. Four-digit years keep the microseconds
    // far inside qint64.
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    qint64 micros = ((days * 24 + hour) * 60 + minute) * 60 + second;
    micros *= 1000000;
    // Padding with zeros before cutting gives the digits their place value: ".5" becomes
    // "5000000", then "500000", which is 500000 microseconds, not 5.
    if (const QString fraction = m.captured(7); !fraction.isEmpty())
        micros += (fraction + QStringLiteral("000000")).left(6).toLongLong(); // beyond microseconds is dropped
    return Date::fromMicroseconds(micros);
}

} // namespace

// These texts are used in the report body and in the stored report state, so a changed text no
// longer matches data saved earlier. The empty return is for a value outside the enumerators.
QString rawValue(Snapshot::Platform value)
{
    switch (value) {
    case Snapshot::Platform::android: return QStringLiteral("android");
    case Snapshot::Platform::ios: return QStringLiteral("ios");
    case Snapshot::Platform::windows: return QStringLiteral("windows");
    case Snapshot::Platform::macos: return QStringLiteral("macos");
    }
    return {};
}

QString rawValue(Snapshot::Channel value)
{
    switch (value) {
    case Snapshot::Channel::site: return QStringLiteral("site");
    case Snapshot::Channel::play: return QStringLiteral("play");
    case Snapshot::Channel::appstore: return QStringLiteral("appstore");
    case Snapshot::Channel::testflight: return QStringLiteral("testflight");
    case Snapshot::Channel::development: return QStringLiteral("development");
    case Snapshot::Channel::unknown: return QStringLiteral("unknown");
    }
    return {};
}

QString rawValue(Snapshot::NotificationPermission value)
{
    switch (value) {
    case Snapshot::NotificationPermission::unknown: return QStringLiteral("unknown");
    case Snapshot::NotificationPermission::notDetermined: return QStringLiteral("notDetermined");
    case Snapshot::NotificationPermission::denied: return QStringLiteral("denied");
    case Snapshot::NotificationPermission::authorized: return QStringLiteral("authorized");
    case Snapshot::NotificationPermission::provisional: return QStringLiteral("provisional");
    case Snapshot::NotificationPermission::ephemeral: return QStringLiteral("ephemeral");
    case Snapshot::NotificationPermission::unsupported: return QStringLiteral("unsupported");
    }
    return {};
}

QString rawValue(Snapshot::MediaPermission value)
{
    switch (value) {
    case Snapshot::MediaPermission::unknown: return QStringLiteral("unknown");
    case Snapshot::MediaPermission::notDetermined: return QStringLiteral("notDetermined");
    case Snapshot::MediaPermission::denied: return QStringLiteral("denied");
    case Snapshot::MediaPermission::restricted: return QStringLiteral("restricted");
    case Snapshot::MediaPermission::authorized: return QStringLiteral("authorized");
    case Snapshot::MediaPermission::unsupported: return QStringLiteral("unsupported");
    }
    return {};
}

template<>
std::optional<Snapshot::Platform> installationCaseNamed077<Snapshot::Platform>(const QString& text)
{
    return caseNamed(text, platforms);
}

template<>
std::optional<Snapshot::Channel> installationCaseNamed077<Snapshot::Channel>(const QString& text)
{
    return caseNamed(text, channels);
}

template<>
std::optional<Snapshot::NotificationPermission>
installationCaseNamed077<Snapshot::NotificationPermission>(const QString& text)
{
    return caseNamed(text, notificationCases);
}

template<>
std::optional<Snapshot::MediaPermission> installationCaseNamed077<Snapshot::MediaPermission>(const QString& text)
{
    return caseNamed(text, mediaCases);
}

void InstallationSnapshot077::validate() const
{
    // Version name and code come as a pair: both set or both absent.
    if (versionCode.has_value() != versionName.has_value())
        fail(V::Case::value);
    static const QRegularExpression versionPattern(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,5}){1,3}$"));
    static const QRegularExpression osPattern(QStringLiteral("^[0-9A-Za-z._-]{1,32}$"));
    // Unlike the system version, a model may hold a comma, as in "Mac14,2", and run to 64
    // characters. Neither may hold a space.
    static const QRegularExpression modelPattern(QStringLiteral("^[0-9A-Za-z,._-]{1,64}$"));
    // The pairing test above makes the name usable here. The upper limit is the largest signed
    // 32-bit integer.
    if (versionCode) {
        if (!matchesWholePattern077(*versionName, versionPattern) || *versionCode < 1
            || *versionCode > 2147483647)
            fail(V::Case::value);
    }
    // Absent is allowed, but a present empty text is refused because the pattern needs at least
    // one character.
    if (osVersion && !matchesWholePattern077(*osVersion, osPattern))
        fail(V::Case::value);
    if (deviceModel && !matchesWholePattern077(*deviceModel, modelPattern))
        fail(V::Case::value);
    if (capabilities.size() > 32 || QSet<QString>(capabilities.begin(), capabilities.end()).size() != capabilities.size())
        fail(V::Case::value);
    QList<QByteArray> bytes;
    for (const QString& capability : capabilities) {
        if (!knownCapabilities.contains(capability))
            fail(V::Case::value);
        bytes.append(capability.toUtf8());
    }
    // Order is compared on UTF-8 bytes. This method does not sort, so a caller that fills the list
    // by hand must put it in ascending order first; an empty list passes.
    if (!std::is_sorted(bytes.begin(), bytes.end()))
        fail(V::Case::value);
    if (!channelAllowed(platform, channel))
        fail(V::Case::value);
}

InstallationPayload077 InstallationPayload077::decode(const QByteArray& bytes)
{
    const JSONObject object = decodeJSONObject077(bytes, maxBodyBytes);
    // This must come before the lookups below: they dereference the result of find() for required
    // keys without a null test. Only deviceModel may be left out.
    requireExactKeys077(object,
                     {QStringLiteral("schemaVersion"), QStringLiteral("installationId"), QStringLiteral("reportSequence"),
                      QStringLiteral("platform"), QStringLiteral("versionName"), QStringLiteral("versionCode"),
                      QStringLiteral("channel"), QStringLiteral("osVersion"), QStringLiteral("capabilities"),
                      QStringLiteral("permissions")},
                     {QStringLiteral("deviceModel")});
    if (jsonSafeInteger077(object.find(u"schemaVersion")) != 1)
        fail(V::Case::schema);

    Snapshot snapshot;
    const auto platform = caseNamed(requiredString(object.find(u"platform")), platforms);
    if (!platform)
        fail(V::Case::value);
    snapshot.platform = *platform;
    const auto channel = caseNamed(requiredString(object.find(u"channel")), channels);
    if (!channel)
        fail(V::Case::value);
    snapshot.channel = *channel;

    // A capabilities value that is not an object counts as a field error, while a supported value
    // that is not an array counts as a value error.
    const JSONObject* capabilities = object.find(u"capabilities")->object();
    if (!capabilities)
        fail(V::Case::fields);
    requireExactKeys077(*capabilities, {QStringLiteral("schemaVersion"), QStringLiteral("supported")});
    if (jsonSafeInteger077(capabilities->find(u"schemaVersion")) != 1)
        fail(V::Case::schema);
    const JSONArray* supported = capabilities->find(u"supported")->array();
    if (!supported)
        fail(V::Case::value);
    for (const JSONValue& item : *supported) {
        if (item.kind() != JSONValue::Kind::String)
            fail(V::Case::value);
        snapshot.capabilities.append(*item.stringValue());
    }

    const JSONObject* permissions = object.find(u"permissions")->object();
    if (!permissions)
        fail(V::Case::fields);
    requireExactKeys077(*permissions,
                     {QStringLiteral("notifications"), QStringLiteral("camera"), QStringLiteral("microphone")});
    // JSON null reads as unknown, whereas a text outside the list fails. Encoding writes "unknown"
    // in its place, so decoding and encoding again can change the bytes.
    const auto notifications = jsonNullableString077(permissions->find(u"notifications"));
    const auto notificationCase =
        notifications ? caseNamed(*notifications, notificationCases) : Snapshot::NotificationPermission::unknown;
    if (!notificationCase)
        fail(V::Case::value);
    snapshot.notifications = *notificationCase;
    const auto media = [&](QStringView key) {
        const auto text = jsonNullableString077(permissions->find(key));
        const auto value = text ? caseNamed(*text, mediaCases) : Snapshot::MediaPermission::unknown;
        if (!value)
            fail(V::Case::value);
        return *value;
    };
    snapshot.camera = media(u"camera");
    snapshot.microphone = media(u"microphone");

    snapshot.versionName = jsonNullableString077(object.find(u"versionName"));
    if (const JSONValue* code = object.find(u"versionCode"); !code->isNull())
        snapshot.versionCode = jsonSafeInteger077(code);
    // This key may be missing, so the pointer is tested; missing and null both leave the model
    // unset.
    if (const JSONValue* model = object.find(u"deviceModel"))
        snapshot.deviceModel = jsonNullableString077(model);
    snapshot.osVersion = jsonNullableString077(object.find(u"osVersion"));

    // The sender's order is not held against it: "pushRegistration.v1" before "clientVersion.v1"
    // is turned round here, before validate() demands ascending order. Repeats survive the sort
    // and are refused there.
    QList<QByteArray> sorted;
    for (const QString& capability : snapshot.capabilities)
        sorted.append(capability.toUtf8());
    std::sort(sorted.begin(), sorted.end());
    snapshot.capabilities.clear();
    for (const QByteArray& capability : sorted)
        snapshot.capabilities.append(QString::fromUtf8(capability));
    snapshot.validate();

    QString installationID = requiredString(object.find(u"installationId"));
    const qint64 reportSequence = jsonSafeInteger077(object.find(u"reportSequence"));
    return make(std::move(installationID), reportSequence, std::move(snapshot));
}

bool InstallationPayload077::validID(const QString& text)
{
    // The third group must open with the version digit 4 and the fourth with 8, 9, a or b. \z,
    // unlike $, does not tolerate a trailing newline.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
    return pattern.match(text).hasMatch();
}

InstallationPayload077 InstallationPayload077::make(QString installationID, qint64 reportSequence,
                                                    InstallationSnapshot077 snapshot)
{
    if (!InstallationPayload077::validID(installationID) || reportSequence < 1 || reportSequence > maxSequence)
        fail(V::Case::value);
    snapshot.validate();
    return {std::move(installationID), reportSequence, std::move(snapshot)};
}

// Runs no validation: the members are public, so a payload built or altered without make() is
// written as it stands.
QByteArray InstallationPayload077::encoded() const
{
    // An absent value is written as null instead of being dropped, because decode() demands the
    // version and system keys.
    const auto nullable = [](const std::optional<QString>& text) { return text ? JSONValue(*text) : JSONValue(); };
    JSONArray supported;
    for (const QString& capability : snapshot.capabilities)
        supported.push_back(capability);
    // Keys are listed in ascending order by hand, in the nested objects too; a new key belongs at
    // its sorted place and must also be added to the key list in decode().
    const JSONValue body = JSONValue::object({
        {QStringLiteral("capabilities"),
         JSONValue::object({{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("supported"), JSONValue(supported)}})},
        {QStringLiteral("channel"), rawValue(snapshot.channel)},
        {QStringLiteral("deviceModel"), nullable(snapshot.deviceModel)},
        {QStringLiteral("installationId"), installationID},
        {QStringLiteral("osVersion"), nullable(snapshot.osVersion)},
        {QStringLiteral("permissions"),
         JSONValue::object({{QStringLiteral("camera"), rawValue(snapshot.camera)},
                            {QStringLiteral("microphone"), rawValue(snapshot.microphone)},
                            {QStringLiteral("notifications"), rawValue(snapshot.notifications)}})},
        {QStringLiteral("platform"), rawValue(snapshot.platform)},
        {QStringLiteral("reportSequence"), reportSequence},
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("versionCode"), snapshot.versionCode ? JSONValue(*snapshot.versionCode) : JSONValue()},
        {QStringLiteral("versionName"), nullable(snapshot.versionName)},
    });
    QByteArray bytes = body.encoded();
    if (bytes.size() > maxBodyBytes)
        fail(V::Case::bodySize);
    return bytes;
}

InstallationACK077 InstallationACK077::decode(const QByteArray& bytes, qint64 expectedSequence)
{
    const JSONObject object = decodeJSONObject077(bytes, InstallationPayload077::maxBodyBytes);
    requireExactKeys077(object, {QStringLiteral("ok"), QStringLiteral("schemaVersion"), QStringLiteral("acceptedSequence"),
                              QStringLiteral("metadataReportedAt"), QStringLiteral("freshUntil")});
    const JSONValue* ok = object.find(u"ok");
    if (ok->kind() != JSONValue::Kind::Bool || !ok->isTrue())
        fail(V::Case::acknowledgment);
    // A wrong version is an acknowledgment error here, not a schema error as in a report.
    if (jsonSafeInteger077(object.find(u"schemaVersion")) != 1)
        fail(V::Case::acknowledgment);
    const qint64 accepted = jsonSafeInteger077(object.find(u"acceptedSequence"));
    // The range test on the expected number keeps a call made with 0 from being confirmed by a
    // reply that also says 0.
    if (accepted != expectedSequence || expectedSequence < 1 || expectedSequence > InstallationPayload077::maxSequence)
        fail(V::Case::acknowledgment);
    const Date reportedAt = parseReportTime077(requiredString(object.find(u"metadataReportedAt")));
    const Date freshUntil = parseReportTime077(requiredString(object.find(u"freshUntil")));
    // Freshness must last one day, give or take less than a millisecond. A gap of 86400000999
    // microseconds is 999 off and passes; 86400001000 is 1000 off and fails, as does an end before
    // the start.
    const qint64 difference = freshUntil.microsecondsSinceEpoch - reportedAt.microsecondsSinceEpoch;
    if (std::llabs(difference - qint64(86400) * 1000000) >= 1000)
        fail(V::Case::acknowledgment);
    return {expectedSequence, reportedAt, freshUntil};
}

} // namespace qelt
