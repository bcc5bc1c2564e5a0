/*
 * Maps an action's kind to the Russian texts of its menu row and to a destructive mark. The kind
 * alone decides each answer, except that a profile title also carries the action's name.
 */
#include "ChatRoom/ChatMessageMenu.h"

namespace qelt {

QString ChatMessageAction::title() const
{
    // No default branch, so a compiler that warns about unhandled enumerators can point out a new
    // kind without a title.
    switch (kind) {
    case Kind::profile: return QStringLiteral("Профиль: ") + name;
    case Kind::retry: return QStringLiteral("Повторить отправку");
    case Kind::copy: return QStringLiteral("Копировать");
    case Kind::dropPending: return QStringLiteral("Убрать");
    case Kind::reply: return QStringLiteral("Ответить");
    case Kind::openDirectChat: return QStringLiteral("Перейти в личный чат");
    case Kind::edit: return QStringLiteral("Редактировать");
    case Kind::forward: return QStringLiteral("Переслать");
    case Kind::selectMany: return QStringLiteral("Выбрать несколько");
    case Kind::remove: return QStringLiteral("Удалить");
    case Kind::placeInCalendar: return QStringLiteral("Разместить в календаре");
    case Kind::publishAnnouncement: return QStringLiteral("Опубликовать объявление");
    case Kind::putToVote: return QStringLiteral("Вынести на голосование");
    case Kind::authorProfile: return QStringLiteral("Профиль автора");
    case Kind::pin: return QStringLiteral("Закрепить");
    case Kind::unpin: return QStringLiteral("Открепить");
    case Kind::info: return QStringLiteral("Данные");
    case Kind::report: return QStringLiteral("Пожаловаться");
    }
    // Reached only by a value outside the enumerators; the title is then empty.
    return {};
}

// Kinds not listed have no second line, so a new kind compiles without one and needs a case here
// only if it should explain itself.
std::optional<QString> ChatMessageAction::subtitle() const
{
    switch (kind) {
    case Kind::placeInCalendar: return QStringLiteral("Опубликовать как мероприятие для всех");
    case Kind::publishAnnouncement: return QStringLiteral("Показать всем в разделе «Объявления»");
    case Kind::putToVote: return QStringLiteral("Создать опрос с этим вопросом");
    case Kind::pin: return QStringLiteral("Будет видно всем над перепиской");
    default: return std::nullopt;
    }
}

bool ChatMessageAction::isDestructive() const
{
    return kind == Kind::dropPending || kind == Kind::remove || kind == Kind::report;
}

} // namespace qelt
