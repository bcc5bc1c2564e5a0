#pragma once
// The texts of the announcements page, its composer and the chat action that publishes a
// message as an announcement.

#include <QtCore/QString>

namespace qelt::AnnouncementsText {

inline const QString title = QStringLiteral("Объявления");
inline const QString publish = QStringLiteral("Опубликовать");
inline const QString newTitle = QStringLiteral("Новое объявление");
inline const QString textHint = QStringLiteral("Текст объявления для всех…");
inline const QString empty = QStringLiteral("Пока нет объявлений");
inline const QString emptyHintAdmin = QStringLiteral("Опубликуйте первое — кнопка внизу");
inline const QString emptyHintMember = QStringLiteral("Предложите — кнопка внизу");
inline const QString promoteTitle = QStringLiteral("Опубликовать объявление");
inline const QString promoteSubtitle = QStringLiteral("Показать всем в разделе «Объявления»");
inline const QString promoted = QStringLiteral("Объявление опубликовано");

inline QString emptyHint(bool isAdmin) { return isAdmin ? emptyHintAdmin : emptyHintMember; }

} // namespace qelt::AnnouncementsText
