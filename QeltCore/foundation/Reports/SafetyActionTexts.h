#pragma once
// The names of the report and block actions and of the list of blocked people, and the
// help of a call to someone blocked: the profile card and the settings show them as the
// chats do.

#include <QtCore/QString>

namespace qelt {

struct SafetyActionTexts {
    static inline const QString report = QStringLiteral("Пожаловаться");
    static inline const QString block = QStringLiteral("Заблокировать");
    static inline const QString unblock = QStringLiteral("Разблокировать");
    static inline const QString blockedTitle = QStringLiteral("Заблокированные");
    static inline const QString callsBlocked = QStringLiteral("Вы заблокировали этого человека — звонки недоступны");
};

} // namespace qelt
