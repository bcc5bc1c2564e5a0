#pragma once
// Readable failure output for the chat records: texts as text, records as their stored form.

#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QString>

#include <iterator>
#include <optional>
#include <ostream>
#include <random>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace qelt {

inline void PrintTo(const Attachment& value, std::ostream* os) { *os << value.stored().encoded().toStdString(); }
inline void PrintTo(const ChatMessage& value, std::ostream* os) { *os << value.stored().encoded().toStdString(); }
inline void PrintTo(const ChatSummary& value, std::ostream* os)
{
    *os << value.stored().encoded().toStdString() << (value.peerHasStory114 ? " +story" : "");
}
inline void PrintTo(const Date& value, std::ostream* os) { *os << value.microsecondsSinceEpoch << " us"; }
inline void PrintTo(const JSONValue& value, std::ostream* os) { *os << value.encoded().toStdString(); }

// Seeded random choices for records of every shape: an optional member is absent one
// time in three.
struct RandomShapes {
    explicit RandomShapes(unsigned seed) : random(seed) {}
    template<typename Items> auto pick(const Items& items) { return items[random() % std::size(items)]; }
    template<typename Items> auto maybe(const Items& items) -> std::optional<std::decay_t<decltype(items[0])>>
    {
        if (random() % 3 == 0)
            return std::nullopt;
        return pick(items);
    }
    bool flag() { return random() % 2 == 0; }
    std::mt19937 random;
};

} // namespace qelt
