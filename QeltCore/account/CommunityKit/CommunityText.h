#pragma once
// The Russian texts shared by the events, announcements, polls and families screens, and
// the one routine that words any failure for the user.

#include <QtCore/QString>

#include <exception>

namespace qelt::CommunityText {

inline const QString cancel = QStringLiteral("Отмена");
inline const QString deleteAction = QStringLiteral("Удалить");
inline const QString create = QStringLiteral("Создать");
inline const QString menu = QStringLiteral("Меню");
inline const QString details = QStringLiteral("Подробности");
inline const QString archive = QStringLiteral("Архив");
inline const QString archiveEmpty = QStringLiteral("Архив пуст");
inline const QString proposals = QStringLiteral("Предложения");
inline const QString restoreFromArchive = QStringLiteral("Вернуть из архива");
inline const QString archiveAction = QStringLiteral("Удалить и сохранить историю");
inline const QString archiveQuestion = QStringLiteral("Удалить и сохранить историю?");
inline const QString toArchive = QStringLiteral("В архив");
inline const QString deleteForever = QStringLiteral("Удалить безвозвратно");
inline const QString deleteForeverQuestion = QStringLiteral("Удалить безвозвратно?");
inline const QString accept = QStringLiteral("Принять");
inline const QString reject = QStringLiteral("Отклонить");
inline const QString approve = QStringLiteral("Одобрить");
inline const QString noUser = QStringLiteral("Нет данных пользователя");
// What an exception of no known kind is called: its own text is internal, often English.
inline const QString unknownFailure = QStringLiteral("неизвестная ошибка");

// The user text of a failure: a community failure's text, a request's user message, a
// refused input's message; any other failure "Ошибка: " with its user text when it has
// one, else a fixed "неизвестная ошибка" (never an internal description).
QString error(const std::exception& failure);
QString error(const std::exception_ptr& failure);
// A cancelled task or request: no text is shown for it.
bool isCancellation(const std::exception_ptr& failure);

} // namespace qelt::CommunityText
