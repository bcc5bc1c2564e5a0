#pragma once
// What an installation tells the server about itself, the report body that
// carries it, and the server's confirmation of one report; each with its exact
// JSON form and a strict decoder that repairs nothing.

#include "Push/InstallationSession077.h"
#include "Values/Date.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace qelt {

struct InstallationSnapshot077 {
    enum class Platform { android, ios, windows, macos };
    enum class Channel { site, play, appstore, testflight, development, unknown };
    enum class NotificationPermission { unknown, notDetermined, denied, authorized, provisional, ephemeral, unsupported };
    enum class MediaPermission { unknown, notDetermined, denied, restricted, authorized, unsupported };

    Platform platform = Platform::macos;
    std::optional<QString> versionName;
    std::optional<qint64> versionCode;
    Channel channel = Channel::unknown;
    std::optional<QString> osVersion;
    std::optional<QString> deviceModel;
    QStringList capabilities; // ascending
    NotificationPermission notifications = NotificationPermission::unknown;
    MediaPermission camera = MediaPermission::unknown;
    MediaPermission microphone = MediaPermission::unknown;

    // Throws InstallationValidation077 value when a field breaks its rule.
    void validate() const;

    friend bool operator==(const InstallationSnapshot077&, const InstallationSnapshot077&) = default;
};

QString rawValue(InstallationSnapshot077::Platform value);
QString rawValue(InstallationSnapshot077::Channel value);
QString rawValue(InstallationSnapshot077::NotificationPermission value);
QString rawValue(InstallationSnapshot077::MediaPermission value);

// The case whose text form is the given text; none for any other text.
template<typename E>
std::optional<E> installationCaseNamed077(const QString& text);

// The platform this client reports as: the desktop application labels itself
// "macos" towards the server (socket, runtime reports, client version).
inline constexpr InstallationSnapshot077::Platform clientPlatform077 = InstallationSnapshot077::Platform::macos;

struct InstallationPayload077 {
    static constexpr qsizetype maxBodyBytes = 8192;
    static constexpr qint64 maxSequence = 9007199254740991;

    QString installationID;
    qint64 reportSequence = 0;
    InstallationSnapshot077 snapshot;

    // Throws InstallationValidation077 value unless the identifier is valid, the
    // sequence lies in 1 ... maxSequence and the snapshot validates.
    static InstallationPayload077 make(QString installationID, qint64 reportSequence,
                                       InstallationSnapshot077 snapshot);
    // A lower-case version-4 UUID text, as a whole.
    static bool validID(const QString& text);
    // Strict parse of report bytes; throws InstallationValidation077 or JSONParseError.
    static InstallationPayload077 decode(const QByteArray& bytes);
    // Compact JSON with the keys ascending; throws InstallationValidation077 bodySize
    // when it exceeds maxBodyBytes.
    QByteArray encoded() const;

    friend bool operator==(const InstallationPayload077&, const InstallationPayload077&) = default;
};

struct InstallationACK077 {
    qint64 acceptedSequence = 0;
    Date metadataReportedAt;
    Date freshUntil;

    // Throws InstallationValidation077 (acknowledgment when it does not confirm
    // the expected report) or JSONParseError.
    static InstallationACK077 decode(const QByteArray& bytes, qint64 expectedSequence);

    friend bool operator==(const InstallationACK077&, const InstallationACK077&) = default;
};

} // namespace qelt
