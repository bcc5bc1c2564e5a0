/*
 * Holds the fixed Russian wording of the feed in one place, as constants for plain labels and two
 * functions for messages that end in a text given by the caller. Being inline, each constant is
 * one object shared by all sources that include the header.
 */
#pragma once
// The feed's shared Russian texts.

#include <QtCore/QString>

namespace qelt::FeedTexts {

inline const QString title = QStringLiteral("Лента");
inline const QString eventsTooltip = QStringLiteral("Мероприятия");
inline const QString emptyTitle = QStringLiteral("Пока нет записей");
inline const QString emptyText = QStringLiteral("Поделитесь новостью — нажмите карандаш");
inline const QString newPost = QStringLiteral("Новая запись");
inline const QString publish = QStringLiteral("Опубликовать");
inline const QString publicAudience = QStringLiteral("Публично");
inline const QString postHint = QStringLiteral("Что нового?");
inline const QString comments = QStringLiteral("Комментарии");
inline const QString noComments = QStringLiteral("Пока нет комментариев");
inline const QString commentHint = QStringLiteral("Комментарий…");
inline const QString deleteMenuTitle = QStringLiteral("Удалить");
inline const QString deleteConfirmTitle = QStringLiteral("Удалить запись?");
inline const QString deleteConfirmText = QStringLiteral("Её больше никто не увидит.");
inline const QString cancel = QStringLiteral("Отмена");
// The reason is appended exactly as given, so it has to be Russian text fit to show: "нет сети"
// gives "Не удалось удалить: нет сети".
inline QString deleteFailed(const QString& reason) { return QStringLiteral("Не удалось удалить: ") + reason; }
inline QString error(const QString& message) { return QStringLiteral("Ошибка: ") + message; }

} // namespace qelt::FeedTexts
