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

QSoundEffect* ChatSoundEffects::loaded(ChatSound sound) const
{
    const auto it = m_cache.find(sound);
    return it == m_cache.end() ? nullptr : it->second;
}

QSoundEffect* ChatSoundEffects::sound(ChatSound kind)
{
    if (QSoundEffect* kept = loaded(kind))
        return kept;
    const QUrl url = source(kind);
    if (!QFile::exists(QLatin1Char(':') + url.path()))
        return nullptr;
    auto* effect = new QSoundEffect(this);
    effect->setSource(url);
    // Loading ends later; a failure forgets the sound so that the next play tries again.
    connect(effect, &QSoundEffect::statusChanged, this, [this, kind, effect] {
        if (effect->status() == QSoundEffect::Error && loaded(kind) == effect) {
            m_cache.erase(kind);
            effect->deleteLater();
        }
    });
    m_cache[kind] = effect;
    return effect;
}

void ChatSoundEffects::play(ChatSound kind)
{
    QSoundEffect* effect = sound(kind);
    if (!effect)
        return;
    effect->stop();
    effect->play();
}

} // namespace qelt
