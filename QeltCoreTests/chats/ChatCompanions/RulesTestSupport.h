/*
 * Gives tests readable failure text for strings, dates, JSON and messages, and short builders for
 * the values they compare. GoogleTest finds each PrintTo by argument-dependent lookup, so an
 * overload has to stay in the namespace of its type: the QString one global, the others in qelt.
 * The builders fill in fixed values such as chat c1.
 */
#pragma once
// Messages, instants and readable output shared by the tests of the feed's rules.

#include "Chats/ChatMessage.h"
#include "Dates/DartDateTime.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace qelt {

inline void PrintTo(const Date& value, std::ostream* os) { *os << value.microsecondsSinceEpoch << " us"; }
inline void PrintTo(const JSONValue& value, std::ostream* os) { *os << value.encoded().toStdString(); }
inline void PrintTo(const ChatMessage& value, std::ostream* os) { *os << value.stored().encoded().toStdString(); }

namespace rules {

inline QTimeZone zone(const char* id)
{
    const QTimeZone tz{QByteArray(id)};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(tz.isValid()) << id << " missing from the time-zone database";
    return tz;
}

// An instant given as UTC wall-clock fields.
inline Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // The result is dereferenced unchecked, so the fields must form a real date.
    return DartDateTime::utc(year, month, day, hour, minute, second)->date();
}

inline JSONValue json(const char* text) { return JSONValue::fromData(QByteArray(text)); }

inline ChatMessage message(const QString& id, Date createdAt, const QString& senderId = QStringLiteral("u1"))
{
    ChatMessage m;
    m.id = id;
    m.chatId = QStringLiteral("c1");
    m.senderId = senderId;
    m.createdAt = createdAt;
    return m;
}

inline Attachment attachment(const char* kind, std::optional<QString> name = std::nullopt)
{
    Attachment a;
    a.kind = QString::fromUtf8(kind);
    a.url = QStringLiteral("/uploads/x");
    a.name = std::move(name);
    return a;
}

} // namespace rules
} // namespace qelt
