#pragma once
// What the application's one voice player publishes of the message it plays: whose
// message, from which chat, and how far it has got.

#include "Chats/ChatRoute.h"
#include "Media/VoicePlaybackSpeed.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

// One voice message; also the message the user has listened to through.
struct VoiceIdentity {
    QString accountId;
    QString chatId;
    QString messageId;
    QString attachmentURL;
    friend bool operator==(const VoiceIdentity&, const VoiceIdentity&) = default;
};

// Where a playing voice message came from.
struct VoicePlaybackOrigin069 {
    VoiceIdentity identity;
    QString senderName;
    std::optional<QString> senderAvatarURL;
    std::optional<QString> senderID;
    // The chat to open; none when there is none to go back to.
    std::optional<ChatRoute> route;
    friend bool operator==(const VoicePlaybackOrigin069&, const VoicePlaybackOrigin069&) = default;
};

struct VoiceNowPlaying {
    QString key;
    bool isPlaying = false;
    bool isBuffering = false;
    qint64 positionMs = 0;
    std::optional<qint64> durationMs;
    friend bool operator==(const VoiceNowPlaying&, const VoiceNowPlaying&) = default;
};

// What a voice bubble shows of the one player for its message.
struct VoicePlaybackState {
    bool current = false; // the player's item
    bool isPlaying = false;
    bool isBuffering = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0; // 0 when unknown
    bool failed = false;
    // The player's item played to its end and is still its item.
    bool completed = false;
    VoicePlaybackSpeed speed = VoicePlaybackSpeed::normal;
    // While its file downloads: the share received, when the size is known.
    std::optional<double> loadFraction;
    // Position over duration, 0...1; 0 without a duration.
    double progress() const
    {
        if (durationMs < 1)
            return 0;
        const double f = double(positionMs) / double(durationMs);
        return f > 1 ? 1 : (f > 0 ? f : 0);
    }
    friend bool operator==(const VoicePlaybackState&, const VoicePlaybackState&) = default;
};

// The key of a playable voice source and of a voice bubble: the compact JSON array of
// the four fields, with "/" written "\/".
QString playbackKey(const VoiceIdentity& identity);

// "0:00" below a millisecond or without a value, else whole minutes and two-digit
// seconds ("1:05").
inline QString durationText(std::optional<qint64> ms)
{
    if (!ms || *ms < 1)
        return QStringLiteral("0:00");
    const qint64 minutes = *ms / 60'000;
    const qint64 seconds = (*ms / 1'000) % 60;
    return QString::number(minutes) + QLatin1Char(':') + QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
}

} // namespace qelt
