#pragma once
// The words of another person's card.

#include <QtCore/QHash>
#include <QtCore/QString>

namespace qelt {

struct UserCardTexts {
    static inline const QString noInfo = QStringLiteral("Пользователь не открыл дополнительную информацию");
    static inline const QString write = QStringLiteral("Написать");
    static inline const QString call = QStringLiteral("Позвонить");
    // Server codes to their titles; a code not listed has no title and no row.
    static inline const QHash<QString, QString> genders{
        {QStringLiteral("male"), QStringLiteral("Мужской")},
        {QStringLiteral("female"), QStringLiteral("Женский")},
    };
    static inline const QHash<QString, QString> maritalStatuses{
        {QStringLiteral("single"), QStringLiteral("Не в браке")},
        {QStringLiteral("married"), QStringLiteral("В браке")},
        {QStringLiteral("divorced"), QStringLiteral("В разводе")},
        {QStringLiteral("widowed"), QStringLiteral("Вдовец/вдова")},
    };
};

} // namespace qelt
