#pragma once
// The user-facing texts of calls that belong to no one phase or rule: errors and
// refusals, fallback names and titles, the busy message and the duration clock.

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

namespace qelt {

struct CallTexts {
    static inline const QString denied = QStringLiteral("Этот звонок вам недоступен");
    static inline const QString roomFull = QStringLiteral("В звонке уже максимум участников");
    static inline const QString mine = QStringLiteral("Этот звонок уже идёт на другом вашем устройстве");
    static inline const QString noPermissions =
        QStringLiteral("Нет доступа к микрофону/камере. Разрешите в настройках и позвоните снова.");
    static inline const QString startFailed = QStringLiteral("Не удалось начать звонок. Попробуйте ещё раз.");
    static inline const QString notEstablished =
        QStringLiteral("Связь с собеседником не установилась. Попробуйте перезвонить.");
    static inline const QString connectionLost = QStringLiteral("Связь прервалась. Попробуйте перезвонить.");
    static inline const QString noAnswer = QStringLiteral("Не отвечает");
    static inline const QString defaultTitle = QStringLiteral("Звонок");
    static inline const QString participant = QStringLiteral("Участник");
    static inline const QString incomingCall = QStringLiteral("Входящий звонок");

    // The error texts that a link coming back makes outdated.
    static const QSet<QString>& staleErrors();

    // "Не удалось включить микрофон/камеру: " followed by the description.
    static QString deviceFailed(const QString& description);
    // The message for busy callees, every name in the order given, unchanged.
    static QString busy(const QList<QString>& names, bool all);
    // "mm:ss" under an hour, "h:mm:ss" from an hour on; below 1 s, and not a number, "00:00".
    static QString clock(double seconds);
};

} // namespace qelt
