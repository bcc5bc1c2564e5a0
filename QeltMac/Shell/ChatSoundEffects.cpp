#include "Shell/ChatSoundEffects.h"

#include <QtCore/QFile>
#include <QtMultimedia/QSoundEffect>

static void initChatSoundResources()
{
    // A static library's resources are not registered unless something asks for them.
    Q_INIT_RESOURCE(sounds);
}

namespace qelt {

ChatSoundEffects::ChatSoundEffects(QObject* parent)
    : QObject(parent)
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

QSoundEffect* ChatSoundEffects::loaded(const QUrl& source) const
{
    const auto it = m_cache.find(source.path());
    return it == m_cache.end() ? nullptr : it->second;
}

QSoundEffect* ChatSoundEffects::sound(const QUrl& url)
{
    if (QSoundEffect* kept = loaded(url))
        return kept;
    if (url.isEmpty() || !QFile::exists(QLatin1Char(':') + url.path()))
        return nullptr;
    auto* effect = new QSoundEffect(this);
    effect->setSource(url);
    // Loading ends later; a failure forgets the sound so that the next play tries again.
    const QString key = url.path();
    connect(effect, &QSoundEffect::statusChanged, this, [this, key, effect] {
        const auto it = m_cache.find(key);
        if (effect->status() == QSoundEffect::Error && it != m_cache.end() && it->second == effect) {
            m_cache.erase(it);
            effect->deleteLater();
        }
    });
    m_cache[key] = effect;
    return effect;
}

void ChatSoundEffects::playFrom(const QUrl& url)
{
    QSoundEffect* effect = sound(url);
    if (!effect)
        return;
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
