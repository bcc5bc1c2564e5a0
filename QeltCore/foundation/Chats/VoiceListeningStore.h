#pragma once
// The voice messages whose playback really started on this device, for every account
// together, kept in the preference store across launches. Main thread.

#include "Chats/VoicePlayback.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <deque>

namespace qelt {

class UserDefaults;

class VoiceListeningStore {
public:
    static inline const QString key = QStringLiteral("voice_started_055");

    // A missing or unreadable stored value gives an empty set.
    explicit VoiceListeningStore(UserDefaults& defaults);

    bool contains(const VoiceIdentity& identity) const;
    // Needs an account, a chat and a message; stores only when the identity is new.
    void confirmStarted(const VoiceIdentity& identity);
    void clearAll();
    std::size_t size() const { return m_started.size(); }

private:
    void save();

    UserDefaults& m_defaults;
    std::deque<VoiceIdentity> m_started; // oldest first
    QSet<QString> m_keys;
};

} // namespace qelt
