#pragma once
// What one burst of live message events committed to the chat database, as the one
// writer of those events publishes it: the chat list's rows and every open chat take
// this list, and none of them writes the events again.

#include "Chats/ChatMessage.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace qelt {

struct ChatLiveChange {
    enum class Kind { created, edited, deleted, reactions, listened };
    Kind kind = Kind::created;
    QString chatId;
    QString messageId;
    // The message as stored (none for a deletion): the router's reading, shared, for a
    // new one; the stored row with the change applied for the others.
    std::shared_ptr<const ChatMessage> message;
    // Whether the commit changed the stored row: a replay of a stored message did not.
    bool wrote = false;
    // The pending copy of ours a new message answered.
    std::optional<QString> acceptedLocalId;
};

struct ChatLiveChanges {
    // The account generation every change was written under.
    qint64 generation = -1;
    std::vector<ChatLiveChange> changes; // in the order the events came
};

} // namespace qelt
