#pragma once
// What may be fetched automatically, and how large: the media kinds, the three
// network profiles with one rule each, the user's policy and its stored form, the
// network at one moment, and which addresses are the service's own uploads. Pure
// values, safe on any thread.

#include "Values/EnumCases.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <array>
#include <optional>
#include <set>

namespace qelt {

enum class MediaAutoDownloadKind090 { photo, voice, video, file };
enum class MediaAutoDownloadProfile090 { wifi, mobile, roaming };

template <>
inline constexpr std::array<MediaAutoDownloadKind090, 4> allCases<MediaAutoDownloadKind090>{
    MediaAutoDownloadKind090::photo, MediaAutoDownloadKind090::voice, MediaAutoDownloadKind090::video,
    MediaAutoDownloadKind090::file};
template <>
inline constexpr std::array<MediaAutoDownloadProfile090, 3> allCases<MediaAutoDownloadProfile090>{
    MediaAutoDownloadProfile090::wifi, MediaAutoDownloadProfile090::mobile, MediaAutoDownloadProfile090::roaming};

QString rawValue(MediaAutoDownloadKind090 value);
QString rawValue(MediaAutoDownloadProfile090 value);
template <>
std::optional<MediaAutoDownloadKind090> fromRawValue<MediaAutoDownloadKind090>(QStringView raw);
template <>
std::optional<MediaAutoDownloadProfile090> fromRawValue<MediaAutoDownloadProfile090>(QStringView raw);

struct MediaAutoDownloadRule090 {
    static constexpr std::array<qint64, 4> supportedLimitsMiB{1, 5, 10, 25};

    bool isEnabled = false;
    std::set<MediaAutoDownloadKind090> kinds;
    qint64 limitMiB = 5;

    // Keeps a supported limit, 5 otherwise.
    static MediaAutoDownloadRule090 make(bool isEnabled, std::set<MediaAutoDownloadKind090> kinds, qint64 limitMiB);
    static qint64 normalisedLimit(qint64 limitMiB);
    // The limit clamped to 1...25 MiB, in bytes.
    qint64 maxBytes() const;
    bool allows(MediaAutoDownloadKind090 kind) const { return isEnabled && kinds.count(kind) != 0; }
    friend bool operator==(const MediaAutoDownloadRule090&, const MediaAutoDownloadRule090&) = default;
};

struct MediaAutoDownloadPolicy090 {
    static inline const QString storageKey = QStringLiteral("media_auto_download_090");

    MediaAutoDownloadRule090 wifi{true, {MediaAutoDownloadKind090::photo, MediaAutoDownloadKind090::voice}, 10};
    MediaAutoDownloadRule090 mobile{true, {MediaAutoDownloadKind090::photo, MediaAutoDownloadKind090::voice}, 5};
    MediaAutoDownloadRule090 roaming{false, {MediaAutoDownloadKind090::photo, MediaAutoDownloadKind090::voice}, 5};

    const MediaAutoDownloadRule090& operator[](MediaAutoDownloadProfile090 profile) const;
    MediaAutoDownloadRule090& operator[](MediaAutoDownloadProfile090 profile);

    // Compact UTF-8 JSON: the rules wifi, mobile, roaming, each {isEnabled, kinds, limitMiB}.
    QByteArray stored() const;
    // Any fault (not JSON, a missing key, a wrong type, an unknown kind) gives the default
    // policy as a whole; unsupported limits become 5.
    static MediaAutoDownloadPolicy090 fromStored(const QByteArray& data);
    // This policy with every limit normalised.
    MediaAutoDownloadPolicy090 normalised() const;
    friend bool operator==(const MediaAutoDownloadPolicy090&, const MediaAutoDownloadPolicy090&) = default;
};

enum class MediaAutoDownloadPhysical090 { wifi, cellular, other, unknown };
enum class MediaAutoDownloadRoaming090 { no, yes, unknown };

struct MediaAutoDownloadContext090 {
    bool connected = false;
    MediaAutoDownloadPhysical090 physical = MediaAutoDownloadPhysical090::unknown;
    bool metered = false;
    bool constrained = false;
    MediaAutoDownloadRoaming090 roaming = MediaAutoDownloadRoaming090::unknown;
    bool vpn = false; // recorded and compared, never used by the rules

    // Nothing known yet about the network.
    static const MediaAutoDownloadContext090 unavailable;

    std::optional<MediaAutoDownloadProfile090> profile() const;
    // The cap for one automatic download; none when it must not happen. A paid link
    // takes the mobile rule unless it is known to roam.
    std::optional<qint64> byteLimit(MediaAutoDownloadKind090 kind, std::optional<qint64> declaredBytes,
                                    const MediaAutoDownloadPolicy090& policy) const;
    friend bool operator==(const MediaAutoDownloadContext090&, const MediaAutoDownloadContext090&) = default;
};

inline const MediaAutoDownloadContext090 MediaAutoDownloadContext090::unavailable{};

struct MediaAutoDownloadURL090 {
    // An https address under "/uploads/" on the origin's host and port, without user,
    // fragment, backslash, percent sign (once decoded) or dot segments.
    static bool trusted(const QUrl& url, const QUrl& origin);
    // "/uploads/…" against the origin, any other text as it is; only a trusted result.
    static std::optional<QUrl> resolve(const QString& text, const QUrl& origin);
};

} // namespace qelt
