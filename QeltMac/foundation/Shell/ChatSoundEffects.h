#pragma once
// The chat sounds and the chosen message sounds as the application plays them: WAV
// resources through the multimedia module's sound effects, each loaded on first use and
// kept; a sound still playing starts again from its beginning, so one never overlaps
// itself. A sound that cannot be loaded is silent and tried again at its next play; the
// others play on. The first
// sound loads the module on a worker and plays once it is there; sounds asked meanwhile
// wait for it. Without the module the sounds are silent and error() says why.

#include "Chats/ChatSound.h"
#include "Settings/MessageSoundOutput.h"
#include "Shell/MultimediaModule.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <map>
#include <memory>

namespace qelt {

class ChatSoundEffects final : public QObject, public ChatSoundOutput, public MessageSoundOutput {
    Q_OBJECT
public:
    // `load` answers the module (shared() on a worker unless a test gives another).
    explicit ChatSoundEffects(QObject* parent = nullptr, MultimediaModule::Loader load = {});
    ~ChatSoundEffects() override;

    // The resource of a sound. The desktop offers no default sound to a program that
    // plays its own, so "system" takes the received sound; "silent" has none.
    static QUrl source(ChatSound sound);
    static QUrl source(MessageSoundChoice choice);
    void play(ChatSound sound) override;
    void play(MessageSoundChoice choice) override;
    // The kept sound of the resource; none before its first play or after it failed.
    SoundEffectPort* loaded(ChatSound sound) const { return loaded(source(sound)); }
    SoundEffectPort* loaded(const QUrl& source) const;
    // The address the try after `failures` failed loads of `source` reads it from: the
    // multimedia module keeps a failed load of an address and never reports on it again,
    // so a retry on that address would stay loading for good.
    static QUrl attempt(const QUrl& source, int failures);
    // Why the sounds are silent: the module's error, once known.
    const QString& error() const { return m_error; }

private:
    void playFrom(const QUrl& source);
    void playNow(const QUrl& source);

    const MultimediaModule::Loader m_load;
    MultimediaPorts* m_ports = nullptr;
    QString m_error;
    struct Kept {
        std::shared_ptr<SoundEffectPort> effect;
        int failures = 0;
    };
    std::map<QString, Kept> m_cache;
};

} // namespace qelt
