#pragma once
// The words of the own-profile screens and the profile editor.

#include <QtCore/QString>

#include <array>
#include <utility>

namespace qelt {

struct ProfileTexts {
    static inline const QString title = QStringLiteral("Профиль");
    static inline const QString personalData = QStringLiteral("Личные данные");
    static inline const QString personalDataHint = QStringLiteral("Имя, фамилия, аватар, о себе");
    static inline const QString familyAndRelatives = QStringLiteral("Семья и родные");
    static inline const QString familyAndRelativesHint = QStringLiteral("Семейный статус, родственники");
    static inline const QString inDevelopment = QStringLiteral("Экран в разработке");

    static inline const QString lastName = QStringLiteral("Фамилия");
    static inline const QString firstName = QStringLiteral("Имя");
    static inline const QString secondName = QStringLiteral("Второе имя");
    static inline const QString secondNameHelper = QStringLiteral("домашнее / родовое имя (необязательно)");
    static inline const QString middleName = QStringLiteral("Отчество");
    static inline const QString gender = QStringLiteral("Пол");
    // The option key sent to the server, then its title, in the picker's order.
    static inline const std::array<std::pair<QString, QString>, 3> genderOptions{{
        {QStringLiteral("male"), QStringLiteral("Мужской")},
        {QStringLiteral("female"), QStringLiteral("Женский")},
        {QStringLiteral("unspecified"), QStringLiteral("Не указан")},
    }};
    static inline const QString birthDate = QStringLiteral("Дата рождения");
    static inline const QString bio = QStringLiteral("О себе");
    static inline const QString save = QStringLiteral("Сохранить");
    static inline const QString adminPanel = QStringLiteral("Админ-панель");
};

} // namespace qelt
