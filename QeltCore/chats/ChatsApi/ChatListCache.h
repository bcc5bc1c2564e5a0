#pragma once
// The remembered chat list. It is stored without the chats' story flag
// ("peerHasStory114"), which only a fresh list may show, and an older stored list
// that still holds flags is answered trimmed and rewritten once.

#include "ChatsApi/ChatsFrame.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class SerialQueue;

// A handle over the shared frame; it lives as long as the calls it makes.
class ChatListCache {
public:
    // The stored key, unchanged from the chat list's GET.
    static inline const QString key = QStringLiteral("/chats");

    explicit ChatListCache(ChatsFrame& frame) : m_frame(frame) {}

    // A chat list loses the "peerHasStory114" member of its chats; anything else is unchanged.
    static JSONValue trimmed(const JSONValue& value);

    // GET "/chats", remembered trimmed for its sign-in; the whole answer is returned,
    // parsed on the decoder.
    QCoro::Task<JSONValue> fetch(TaskContext ctx = {});
    // The worker that parses the list's answers and decodes their chats, off the main thread.
    static SerialQueue& decoder();
    // The remembered list of the task-bound (else current) sign-in, trimmed. Awaited: a list
    // kept only as its text is parsed on the cache's queue. None once the sign-in ended.
    QCoro::Task<std::optional<JSONValue>> remembered(TaskContext ctx = {});

private:
    ChatsFrame& m_frame;
};

} // namespace qelt
