#pragma once
// The Russian texts of the family screens (the section, search, create form, family page
// and moderation), with the create form's rule note, the surname check, the wording of a
// failed creation and the moderation page's title.

#include <QtCore/QString>

#include <exception>
#include <optional>

namespace qelt::FamiliesText {

inline const QString hubTitle = QStringLiteral("Фамилии и древо");
inline const QString findTitle = QStringLiteral("Найти фамилию");
inline const QString createTitle = QStringLiteral("Создать фамилию");
inline const QString emptyTitle = QStringLiteral("У вас пока нет фамилий");
inline const QString emptyHint = QStringLiteral(
    "Создайте свою фамилию (если она совпадает с вашей) или найдите существующую и подайте заявку на вступление.");
inline const QString moderatorBadge = QStringLiteral("Модератор");
inline const QString memberBadge = QStringLiteral("Участник");
inline const QString pendingBadge = QStringLiteral("На модерации");
inline const QString rejectedBadge = QStringLiteral("Отклонено");
inline const QString nameLabel = QStringLiteral("Фамилия");
inline const QString nameRequired = QStringLiteral("Введите фамилию");
inline const QString descriptionLabel = QStringLiteral("Описание (необязательно)");
inline const QString createButton = QStringLiteral("Создать");
inline const QString created = QStringLiteral("Фамилия создана, вы её модератор");
inline const QString createForbidden = QStringLiteral("Создать можно только свою фамилию (совпадающую с вашей)");
inline const QString createFailed = QStringLiteral("Не удалось создать фамилию");
inline const QString searchHint = QStringLiteral("Введите фамилию…");
inline const QString searchEmpty = QStringLiteral("Начните поиск по фамилии");
inline const QString join = QStringLiteral("Вступить");
inline const QString joinSent = QStringLiteral("Заявка отправлена");
inline const QString joinSentMessage = QStringLiteral("Заявка отправлена, ожидайте подтверждения модератора");
inline const QString detailTitle = QStringLiteral("Фамилия");
inline const QString familyChat = QStringLiteral("Фамильный чат");
inline const QString openTree = QStringLiteral("Открыть фамильное древо");
inline const QString moderationButton = QStringLiteral("Модерация заявок");
inline const QString crestUpdated = QStringLiteral("Герб фамилии обновлён");
// Pixels of the crest picture's longer side.
inline constexpr int crestMaxSide = 1200;
inline const QString joinTab = QStringLiteral("Вступление");
inline const QString treeTab = QStringLiteral("Изменения древа");
inline const QString noJoinRequests = QStringLiteral("Нет заявок на вступление");
inline const QString noTreeRequests = QStringLiteral("Нет заявок на изменение древа");

// The rule note of the create form around the user's own last name.
QString createInfo(const QString& userLastName);
// "Введите фамилию" for fewer than two code units once trimmed.
std::optional<QString> nameError(const QString& name);
// What a failed creation says: the surname refused (403 or a message about the mismatch), or a plain failure.
QString createError(const std::exception_ptr& failure);
QString moderationTitle(const QString& familyName);

} // namespace qelt::FamiliesText
