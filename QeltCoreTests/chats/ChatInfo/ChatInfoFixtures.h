/*
 * Builds dates, attachments and messages with fixed defaults, so a test states only the fields it
 * is about.
 */
#pragma once
// Messages of one chat for the info screen's tests.

#include "Chats/ChatMessage.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <vector>

namespace qelt::test {

// Noon as the default keeps the calendar day the same in zones less than twelve hours from UTC.
inline Date utcAt(int year, int month, int day, int hour = 12, int minute = 0)
{
    return Date::fromMilliseconds(
        QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()).toMSecsSinceEpoch());
}

inline Attachment file(const QString& kind, const QString& url)
{
    Attachment a;
    a.kind = kind;
    a.url = url;
    return a;
}

// Type and status keep their own defaults, so calls and unsent messages are made by changing the
// result.
inline ChatMessage infoMessage(const QString& id, Date at, std::vector<Attachment> attachments = {},
                               std::optional<QString> text = std::nullopt)
{
    ChatMessage m;
    m.id = id;
    m.chatId = QStringLiteral("c1");
    m.senderId = QStringLiteral("u1");
    m.senderName = QStringLiteral("Анна");
    m.createdAt = at;
    m.attachments = std::move(attachments);
    m.text = std::move(text);
    return m;
}

} // namespace qelt::test
