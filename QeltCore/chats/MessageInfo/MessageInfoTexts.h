#pragma once
// The words of the message info sheet: its headings and notes, a delivery or read time
// worded against today, the text of an empty "Доставлено" group and a message's one-line
// preview.

#include "Chats/ChatMessage.h"
#include "ChatsApi/ChatInfoValues.h"
#include "Values/Date.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

namespace qelt {

struct MessageInfoTexts {
    static inline const QString title = QStringLiteral("Данные");
    static inline const QString read = QStringLiteral("Прочитано");
    static inline const QString delivered = QStringLiteral("Доставлено");
    static inline const QString pending = QStringLiteral("Ещё не доставлено");
    static inline const QString none = QStringLiteral("—");
    static inline const QString approximate =
        QStringLiteral("Время приблизительное — точное появится после обновления сервера");
    static inline const QString needsServer = QStringLiteral("Станет видно после обновления сервера");
    static inline const QString offline = QStringLiteral("Нет связи. Данные покажем, когда она появится.");
    static inline const QString nobodyRead = QStringLiteral("Пока никто");
    static inline const QString nobodyDelivered = QStringLiteral("Пока никому");
    static inline const QString allRead = QStringLiteral("Все прочитали");
    static inline const QString unnamed = QStringLiteral("Участник");

    // "Сегодня, 09:05" (a later instant too), "Вчера, 23:59", "5 марта, 14:30", and with
    // the year when it is not this one: "5 марта 2023, 14:30"; each instant's own offset.
    static QString when(Date date, Date now, const QTimeZone& timeZone);
    // An empty "Доставлено" group: the server must say; nobody yet; or all read.
    static QString deliveredEmpty(const MessageInfo& info);
    // The trimmed text, else what the first attachment is, else "Сообщение".
    static QString preview(const ChatMessage& message);
};

} // namespace qelt
