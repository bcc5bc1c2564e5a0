#pragma once
// The words of the security page.

#include <QtCore/QString>

namespace qelt {

struct SecurityTexts {
    static inline const QString title = QStringLiteral("Безопасность");
    static inline const QString login = QStringLiteral("Логин");
    static inline const QString password = QStringLiteral("Пароль");
    static inline const QString changePasswordHint = QStringLiteral("Сменить пароль");
    static inline const QString activeSessions = QStringLiteral("Активные сессии");
    static inline const QString signOutEverywhere = QStringLiteral("Выйти везде");
    static inline const QString changeLoginTitle = QStringLiteral("Сменить логин");
    static inline const QString newLogin = QStringLiteral("Новый логин");
    static inline const QString changePasswordTitle = QStringLiteral("Сменить пароль");
    static inline const QString currentPassword = QStringLiteral("Текущий пароль");
    static inline const QString newPassword = QStringLiteral("Новый пароль (мин. 6)");
    static inline const QString change = QStringLiteral("Сменить");
    static inline const QString save = QStringLiteral("Сохранить");
    static inline const QString cancel = QStringLiteral("Отмена");
    static inline const QString loginChanged = QStringLiteral("Логин изменён");
    static inline const QString loginTakenOrInvalid = QStringLiteral("Ошибка: логин занят или некорректен");
};

} // namespace qelt
