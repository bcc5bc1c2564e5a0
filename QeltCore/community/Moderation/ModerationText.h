/*
 * Gives the moderation screen its fixed Russian texts, builds section headers with a count, and
 * picks the message for a decision.
 */
#pragma once
// The texts of the administrator's moderation queue.

#include <QtCore/QString>

namespace qelt::ModerationText {

// Inline variables, so every source file that includes this header shares one instance of each
// string.
inline const QString title = QStringLiteral("Модерация");
inline const QString settingsSubtitle = QStringLiteral("Заявки на одобрение (фамилии и др.)");
inline const QString empty = QStringLiteral("Нет заявок на модерацию");
inline const QString approved = QStringLiteral("Одобрено");
inline const QString rejected = QStringLiteral("Отклонено");
inline const QString familyApproved = QStringLiteral("Фамилия одобрена");
inline const QString familyRejected = QStringLiteral("Фамилия отклонена");

inline QString familiesHeader(qsizetype count)
{
    // A count of 3 gives "Создание фамилий (3)"; zero is printed like any other number.
    return QStringLiteral("Создание фамилий (") + QString::number(count) + QStringLiteral(")");
}
inline QString contentHeader(qsizetype count)
{
    return QStringLiteral("Мероприятия / объявления / голосования (") + QString::number(count) + QStringLiteral(")");
}
// One pair of words serves events, announcements and polls; families have their own pair.
inline QString contentDecision(bool approve) { return approve ? approved : rejected; }
inline QString familyDecision(bool approve) { return approve ? familyApproved : familyRejected; }

} // namespace qelt::ModerationText
