/*
 * Decides whether a media item may be downloaded without being asked for, and up to what size. A
 * policy holds one rule for each network profile and is written to and read from a compact JSON
 * text. The network context picks the rule and turns it into a byte cap, or gives nothing when
 * downloading is not allowed. Separately, the URL functions accept only upload addresses on the
 * same host and port as the origin.
 */
#include "Media/MediaAutoDownload090.h"

#include "Values/JSONValue.h"

#include <QtCore/QStringDecoder>

#include <algorithm>

namespace qelt {

// These names go into the stored policy, and photo and voice differ from their enumerator names.
// Changing one makes policies stored earlier unreadable, and those then fall back to the defaults.
QString rawValue(MediaAutoDownloadKind090 value)
{
    switch (value) {
    case MediaAutoDownloadKind090::photo: return QStringLiteral("image");
    case MediaAutoDownloadKind090::voice: return QStringLiteral("audio");
    case MediaAutoDownloadKind090::video: return QStringLiteral("video");
    case MediaAutoDownloadKind090::file: return QStringLiteral("file");
    }
    return {};
}

QString rawValue(MediaAutoDownloadProfile090 value)
{
    switch (value) {
    case MediaAutoDownloadProfile090::wifi: return QStringLiteral("wifi");
    case MediaAutoDownloadProfile090::mobile: return QStringLiteral("mobile");
    case MediaAutoDownloadProfile090::roaming: return QStringLiteral("roaming");
    }
    return {};
}

template <>
std::optional<MediaAutoDownloadKind090> fromRawValue<MediaAutoDownloadKind090>(QStringView raw)
{
    return caseWithRawValue<MediaAutoDownloadKind090>(raw);
}

template <>
std::optional<MediaAutoDownloadProfile090> fromRawValue<MediaAutoDownloadProfile090>(QStringView raw)
{
    return caseWithRawValue<MediaAutoDownloadProfile090>(raw);
}

qint64 MediaAutoDownloadRule090::normalisedLimit(qint64 limitMiB)
{
    const auto& limits = supportedLimitsMiB;
    // A limit outside the supported list becomes 5 MiB instead of moving to the nearest one.
    return std::find(limits.begin(), limits.end(), limitMiB) != limits.end() ? limitMiB : 5;
}

MediaAutoDownloadRule090 MediaAutoDownloadRule090::make(bool isEnabled, std::set<MediaAutoDownloadKind090> kinds,
                                                        qint64 limitMiB)
{
    return {isEnabled, std::move(kinds), normalisedLimit(limitMiB)};
}

qint64 MediaAutoDownloadRule090::maxBytes() const
{
    // Clamped again because limitMiB can be set without make(): 0 still gives 1 MiB, and 5 gives
    // 5,242,880 bytes.
    return std::clamp<qint64>(limitMiB, 1, 25) * 1'048'576;
}

const MediaAutoDownloadRule090& MediaAutoDownloadPolicy090::operator[](MediaAutoDownloadProfile090 profile) const
{
    switch (profile) {
    case MediaAutoDownloadProfile090::wifi: return wifi;
    case MediaAutoDownloadProfile090::mobile: return mobile;
    case MediaAutoDownloadProfile090::roaming: return roaming;
    }
    return wifi;
}

MediaAutoDownloadRule090& MediaAutoDownloadPolicy090::operator[](MediaAutoDownloadProfile090 profile)
{
    // Reuses the const lookup so that the mapping exists once. Casting const away is allowed here
    // because this overload runs only on a non-const policy.
    return const_cast<MediaAutoDownloadRule090&>(std::as_const(*this)[profile]);
}

QByteArray MediaAutoDownloadPolicy090::stored() const
{
    // Written by hand: the object type keeps its keys sorted, the stored order is fixed.
    QByteArray out("{");
    for (MediaAutoDownloadProfile090 profile : allCases<MediaAutoDownloadProfile090>) {
        const MediaAutoDownloadRule090& rule = (*this)[profile];
        // More than the opening brace is already there, so this is not the first profile.
        if (out.size() > 1)
            out += ',';
        // The names are plain letters, so they need no JSON escaping.
        out += '"' + rawValue(profile).toUtf8() + "\":{\"isEnabled\":" + (rule.isEnabled ? "true" : "false")
            + ",\"kinds\":[";
        bool first = true;
        for (MediaAutoDownloadKind090 kind : rule.kinds) {
            if (!first)
                out += ',';
            first = false;
            out += '"' + rawValue(kind).toUtf8() + '"';
        }
        out += "],\"limitMiB\":" + QByteArray::number(rule.limitMiB) + '}';
    }
    out += '}';
    return out;
}

namespace {

// Strict: a missing member, a wrong type or a single unknown kind rejects the whole rule. Repeated
// kinds collapse in the set.
std::optional<MediaAutoDownloadRule090> ruleFromJSON(const JSONValue* json)
{
    if (!json || !json->object())
        return std::nullopt;
    const JSONValue* enabled = json->find(u"isEnabled");
    const JSONValue* kinds = json->find(u"kinds");
    const JSONValue* limit = json->find(u"limitMiB");
    if (!enabled || enabled->kind() != JSONValue::Kind::Bool || !kinds || !kinds->array() || !limit
        || limit->kind() != JSONValue::Kind::Int)
        return std::nullopt;
    MediaAutoDownloadRule090 rule;
    rule.isEnabled = enabled->isTrue();
    for (const JSONValue& item : *kinds->array()) {
        const std::optional<QString> text = item.kind() == JSONValue::Kind::String ? item.stringValue() : std::nullopt;
        const std::optional<MediaAutoDownloadKind090> kind =
            text ? fromRawValue<MediaAutoDownloadKind090>(*text) : std::nullopt;
        if (!kind)
            return std::nullopt;
        rule.kinds.insert(*kind);
    }
    // The dereference relies on the Int check above.
    rule.limitMiB = *limit->intValue();
    return rule;
}

} // namespace

// All or nothing: unreadable data or one bad profile gives the default policy, never a mix of
// stored and default rules.
MediaAutoDownloadPolicy090 MediaAutoDownloadPolicy090::fromStored(const QByteArray& data)
{
    JSONValue json;
    try {
        json = JSONValue::fromData(data);
    } catch (...) {
        return {};
    }
    MediaAutoDownloadPolicy090 policy;
    for (MediaAutoDownloadProfile090 profile : allCases<MediaAutoDownloadProfile090>) {
        std::optional<MediaAutoDownloadRule090> rule = ruleFromJSON(json.find(rawValue(profile)));
        if (!rule)
            return {};
        policy[profile] = std::move(*rule);
    }
    // Reading accepts any integer as a limit, so limits are brought back to supported values here.
    return policy.normalised();
}

MediaAutoDownloadPolicy090 MediaAutoDownloadPolicy090::normalised() const
{
    MediaAutoDownloadPolicy090 out = *this;
    for (MediaAutoDownloadProfile090 profile : allCases<MediaAutoDownloadProfile090>)
        out[profile].limitMiB = MediaAutoDownloadRule090::normalisedLimit(out[profile].limitMiB);
    return out;
}

std::optional<MediaAutoDownloadProfile090> MediaAutoDownloadContext090::profile() const
{
    using P = MediaAutoDownloadPhysical090;
    if (!connected || constrained || physical == P::other || physical == P::unknown)
        return std::nullopt;
    // Metered Wi-Fi does not count as Wi-Fi; it falls through to the mobile or roaming rule.
    if (physical == P::wifi && !metered)
        return MediaAutoDownloadProfile090::wifi;
    // A desktop never learns whether it roams: not known counts as at home.
    return roaming == MediaAutoDownloadRoaming090::yes ? MediaAutoDownloadProfile090::roaming
                                                       : MediaAutoDownloadProfile090::mobile;
}

std::optional<qint64> MediaAutoDownloadContext090::byteLimit(MediaAutoDownloadKind090 kind,
                                                             std::optional<qint64> declaredBytes,
                                                             const MediaAutoDownloadPolicy090& policy) const
{
    using P = MediaAutoDownloadPhysical090;
    // The same conditions as in profile(), repeated here; a change to one must be made in the
    // other, or the profile shown and the rule applied will differ.
    if (!connected || constrained || physical == P::other || physical == P::unknown)
        return std::nullopt;
    qint64 cap = 0;
    if (physical == P::wifi && !metered) {
        if (!policy.wifi.allows(kind))
            return std::nullopt;
        cap = policy.wifi.maxBytes();
    } else {
        const MediaAutoDownloadRule090& rule =
            roaming == MediaAutoDownloadRoaming090::yes ? policy.roaming : policy.mobile;
        if (!rule.allows(kind))
            return std::nullopt;
        cap = rule.maxBytes();
    }
    // An unknown size passes and the cap is still returned. With a 5 MiB rule, a declared
    // 5,242,880 bytes is allowed and one byte more is not; negative sizes are refused.
    if (declaredBytes && (*declaredBytes < 0 || *declaredBytes > cap))
        return std::nullopt;
    return cap;
}

bool MediaAutoDownloadURL090::trusted(const QUrl& url, const QUrl& origin)
{
    if (!url.isValid() || !origin.isValid())
        return false;
    if (url.scheme().toLower() != u"https" || origin.scheme().toLower() != u"https")
        return false;
    if (url.host().isEmpty() || origin.host().isEmpty() || url.host().toLower() != origin.host().toLower())
        return false;
    // An omitted port counts as 443, so writing it out makes no difference.
    if (url.port(443) != origin.port(443))
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasFragment())
        return false;
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toUtf8();
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The path is decoded exactly once, and the checks below look at the decoded text. The
    // decoder's error state is meaningful only after this conversion.
    const QString path = utf8(QByteArray::fromPercentEncoding(encoded));
    if (utf8.hasError())
        return false;
    // A percent sign left after decoding means the path was encoded twice, such as "%252e" turning
    // into "%2e"; it is refused and not decoded again.
    if (!path.startsWith(u"/uploads/") || path.contains(u'\\') || path.contains(u'%'))
        return false;
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    // Compares whole segments, so a name such as "a..b" passes while ".." alone does not.
    return std::none_of(pieces.begin(), pieces.end(), [](const QString& p) { return p == u"." || p == u".."; });
}

std::optional<QUrl> MediaAutoDownloadURL090::resolve(const QString& text, const QUrl& origin)
{
    // Only texts starting with the uploads path are completed from the origin. Anything else must
    // be a full URL and goes through the same checks.
    const QUrl url = text.startsWith(u"/uploads/") ? origin.resolved(QUrl(text)) : QUrl(text);
    if (!trusted(url, origin))
        return std::nullopt;
    return url;
}

} // namespace qelt
