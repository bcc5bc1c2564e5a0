#pragma once
// One playable voice message, built from its attachment's address: a file of this
// computer or an address of the server's media. The key is what the player and the
// bubbles know the message by: its identity's, else the address exactly as given.

#include "Chats/VoicePlayback.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

namespace qelt {

struct VoiceSource {
    QString key;
    QUrl url;
    std::optional<qint64> knownDurationMs;
    std::optional<VoiceIdentity> identity;

    // None for an empty address, or one the client does not open: a network address
    // must be one of the server's media (see MediaAddress), and a local file ("file://"
    // and its path) must be a regular file inside one of `localRoots`, which only the
    // user's own messages still being sent give (their outbox and the temporary media
    // folder), so that a peer's message never names a file of this computer.
    static std::optional<VoiceSource> make(const QString& urlString, std::optional<qint64> durationMs,
                                           std::optional<VoiceIdentity> identity, const QStringList& localRoots = {});

    friend bool operator==(const VoiceSource&, const VoiceSource&) = default;
};

} // namespace qelt
