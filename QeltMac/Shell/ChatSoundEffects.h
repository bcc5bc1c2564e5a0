#pragma once
// The chat sounds and the chosen message sounds as the application plays them: WAV
// resources through QSoundEffect, each loaded on first use and kept; a sound still
// playing starts again from its beginning, so one never overlaps itself. A sound that
// cannot be loaded is silent and is tried again next time.

#include "ChatCompanions/ChatSoundGate.h"
#include "MessageSounds/MessageSoundOutput.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <map>

class QSoundEffect;

namespace qelt {

class ChatSoundEffects final : public QObject, public ChatSoundOutput, public MessageSoundOutput {
    Q_OBJECT
public:
    explicit ChatSoundEffects(QObject* parent = nullptr);
    ~ChatSoundEffects() override;

    // The resource of a sound. The desktop offers no default sound to a program that
    // plays its own, so "system" takes the received sound; "silent" has none.
    static QUrl source(ChatSound sound);
    static QUrl source(MessageSoundChoice choice);
    void play(ChatSound sound) override;
    void play(MessageSoundChoice choice) override;
    // The kept sound of the resource; none before its first play or after it failed.
    QSoundEffect* loaded(ChatSound sound) const { return loaded(source(sound)); }
    QSoundEffect* loaded(const QUrl& source) const;

private:
    QSoundEffect* sound(const QUrl& source);
    void playFrom(const QUrl& source);

    std::map<QString, QSoundEffect*> m_cache;
};

} // namespace qelt
