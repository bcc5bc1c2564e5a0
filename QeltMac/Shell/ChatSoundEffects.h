#pragma once
// The chat sounds as the application plays them: the WAV resources "msg_sent" and
// "msg_received" through QSoundEffect, each loaded on first use and kept; a sound of a
// kind still playing starts again from its beginning, so one kind never overlaps
// itself. A sound that cannot be loaded is silent and is tried again next time.

#include "ChatCompanions/ChatSoundGate.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <map>

class QSoundEffect;

namespace qelt {

class ChatSoundEffects final : public QObject, public ChatSoundOutput {
    Q_OBJECT
public:
    explicit ChatSoundEffects(QObject* parent = nullptr);
    ~ChatSoundEffects() override;

    // The resource of a sound.
    static QUrl source(ChatSound sound);
    void play(ChatSound sound) override;
    // The kept sound of the kind; none before its first play or after it failed.
    QSoundEffect* loaded(ChatSound sound) const;

private:
    QSoundEffect* sound(ChatSound sound);

    std::map<ChatSound, QSoundEffect*> m_cache;
};

} // namespace qelt
