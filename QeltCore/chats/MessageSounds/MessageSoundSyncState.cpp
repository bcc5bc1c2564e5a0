#include "MessageSounds/MessageSoundSyncState.h"

namespace qelt {

std::optional<QString> explanation(MessageSoundSyncState state)
{
    switch (state) {
    case MessageSoundSyncState::local:
    case MessageSoundSyncState::confirmed:
        return std::nullopt;
    case MessageSoundSyncState::sending:
        return QStringLiteral("Звук сохранён на телефоне. Обновляем фоновые уведомления…");
    case MessageSoundSyncState::pendingBackend:
        return QStringLiteral("Звук сохранён на телефоне. Сервер ещё не подтвердил звук фоновых уведомлений.");
    case MessageSoundSyncState::failed:
        return QStringLiteral("Звук сохранён на телефоне. Фоновый звук обновится после восстановления связи.");
    }
    return std::nullopt;
}

MessageSoundSyncState messageSoundResponse(const JSONValue& answer, MessageSoundChoice expected)
{
    std::optional<QString> sound;
    if (const JSONObject* object = answer.object(); object && !object->empty()) {
        if (const JSONValue* ok = object->find(u"ok"); ok && ok->boolValue() == false)
            return MessageSoundSyncState::failed;
        if (const JSONValue* echoed = object->find(u"messageSound"))
            sound = echoed->stringValue();
    }
    return sound == rawValue(expected) ? MessageSoundSyncState::confirmed : MessageSoundSyncState::pendingBackend;
}

} // namespace qelt
