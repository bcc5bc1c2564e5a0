/*
 * Gives GoogleTest a PrintTo for the types compared in the chat tests, so that a failed EXPECT_EQ
 * shows readable values instead of raw bytes. GoogleTest finds these functions through the
 * namespace of the argument type, so each must stay in the namespace of its type.
 */
#pragma once
// Readable failure output for the chat records: texts as text, records as their stored form.

#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace qelt {

inline void PrintTo(const Attachment& value, std::ostream* os) { *os << value.stored().encoded().toStdString(); }
inline void PrintTo(const ChatMessage& value, std::ostream* os) { *os << value.stored().encoded().toStdString(); }
// The story flag is printed beside the stored form, so a difference in the flag is visible by
// itself.
inline void PrintTo(const ChatSummary& value, std::ostream* os)
{
    *os << value.stored().encoded().toStdString() << (value.peerHasStory114 ? " +story" : "");
}
inline void PrintTo(const Date& value, std::ostream* os) { *os << value.microsecondsSinceEpoch << " us"; }
inline void PrintTo(const JSONValue& value, std::ostream* os) { *os << value.encoded().toStdString(); }

} // namespace qelt
