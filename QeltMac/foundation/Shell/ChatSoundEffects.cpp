#include "Shell/ChatSoundEffects.h"

#include "Shell/ProgramModule.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>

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
    return it == m_cache.end() ? nullptr : it->second.effect.get();
}

QUrl ChatSoundEffects::attempt(const QUrl& source, int failures)
{
    if (failures == 0)
        return source;
    // The resource reader takes the path alone.
    QUrl again = source;
    again.setQuery(QStringLiteral("try=%1").arg(failures + 1));
    return again;
}

void ChatSoundEffects::playFrom(const QUrl& url)
{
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
    Kept& kept = m_cache[url.path()];
    if (!kept.effect) {
        std::shared_ptr<SoundEffectPort> made = m_ports->newSoundEffect();
        if (!made)
            return;
        // Loading ends later; a failure lets the sound go, to be tried again at the next play.
        const QString key = url.path();
        SoundEffectPort* raw = made.get();
        made->statusChanged = [this, key, raw] {
            const auto it = m_cache.find(key);
            if (raw->status() != SoundEffectPort::Status::error || it == m_cache.end() || it->second.effect.get() != raw)
                return;
            ++it->second.failures;
            // Let go after its own signal has returned.
            QTimer::singleShot(0, this, [gone = std::move(it->second.effect)] { Q_UNUSED(gone); });
        };
        kept.effect = made;
        made->setSource(attempt(url, kept.failures));
        if (!kept.effect)
            return;
    }
    kept.effect->stop();
    kept.effect->play();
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
