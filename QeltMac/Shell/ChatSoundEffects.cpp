/*
 * Plays short sounds from the program's resources through the multimedia module, which is asked
 * for at the first sound with an existing resource. A kind or choice becomes a resource address,
 * playFrom makes sure the module is there, and playNow creates or reuses the effect kept under the
 * address's path. A module failure is remembered and silences later plays, while a failed single
 * sound is dropped from the cache and can be made again.
 */
#include "Shell/ChatSoundEffects.h"

#include "Shell/ProgramModule.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initChatSoundResources()
{
    // A static library's resources are not registered unless something asks for them.
    Q_INIT_RESOURCE(sounds);
}

namespace qelt {

ChatSoundEffects::ChatSoundEffects(QObject* parent, MultimediaModule::Loader load)
    : QObject(parent)
    , m_load(std::move(load))
{
    // The static initializer runs the registration once per process, however many objects are
    // made.
    static const bool registered = (initChatSoundResources(), true);
    Q_UNUSED(registered);
}

ChatSoundEffects::~ChatSoundEffects() = default;

QUrl ChatSoundEffects::source(ChatSound sound)
{
    return QUrl(sound == ChatSound::sent ? QStringLiteral("qrc:/sounds/msg_sent.wav")
                                         : QStringLiteral("qrc:/sounds/msg_received.wav"));
}

QUrl ChatSoundEffects::source(MessageSoundChoice choice)
{
    switch (choice) {
    // An empty address makes playFrom return at once, before the module is asked for.
    case MessageSoundChoice::silent: return {};
    case MessageSoundChoice::system:
    case MessageSoundChoice::vamoReceived: return source(ChatSound::received);
    case MessageSoundChoice::vamoBell:
    case MessageSoundChoice::vamoPulse:
    case MessageSoundChoice::vamoDrops: return QUrl(QStringLiteral("qrc:/sounds/") + rawValue(choice));
    }
    return {};
}

SoundEffectPort* ChatSoundEffects::loaded(const QUrl& source) const
{
    const auto it = m_cache.find(source.path());
    return it == m_cache.end() ? nullptr : it->second.get();
}

void ChatSoundEffects::playFrom(const QUrl& url)
{
    // The path of qrc:/sounds/msg_sent.wav is /sounds/msg_sent.wav, and the leading colon turns it
    // into the form QFile reads resources by.
    if (url.isEmpty() || !QFile::exists(QLatin1Char(':') + url.path()))
        return;
    if (m_ports) {
        playNow(url);
        return;
    }
    if (!m_error.isEmpty())
        return;
    // Each sound asked meanwhile waits for the module on its own: the answers come in the
    // order asked.
    MultimediaModule::module().whenLoaded(this, [this, url](const MultimediaModule::Loaded& module) {
        m_ports = module.ports;
        m_error = module.error;
        if (m_ports)
            playNow(url);
    }, m_load);
}

void ChatSoundEffects::playNow(const QUrl& url)
{
    SoundEffectPort* effect = loaded(url);
    if (!effect) {
        std::shared_ptr<SoundEffectPort> made = m_ports->newSoundEffect();
        if (!made)
            return;
        made->setSource(url);
        // Loading ends later; a failure forgets the sound so that the next play tries again.
        const QString key = url.path();
        // The callback keeps a raw pointer, since a shared one would make the effect own itself.
        // Comparing it with the cached effect keeps a late error from removing a newer effect
        // under the same path.
        SoundEffectPort* raw = made.get();
        made->statusChanged = [this, key, raw] {
            const auto it = m_cache.find(key);
            if (raw->status() == SoundEffectPort::Status::error && it != m_cache.end() && it->second.get() == raw) {
                // Let go after its own signal has returned.
                QTimer::singleShot(0, this, [gone = it->second] { Q_UNUSED(gone); });
                m_cache.erase(it);
            }
        };
        m_cache[key] = made;
        effect = raw;
    }
    effect->stop();
    effect->play();
}

void ChatSoundEffects::play(ChatSound kind)
{
    playFrom(source(kind));
}

void ChatSoundEffects::play(MessageSoundChoice choice)
{
    playFrom(source(choice));
}

} // namespace qelt
