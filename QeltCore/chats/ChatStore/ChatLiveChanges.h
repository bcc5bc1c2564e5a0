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
    // Where the write stands. A lone new message of someone else's is told `ahead`, as
    // it was read, while its write is under way, so that it shows without waiting for
    // the database; the same change then comes again `committed` once it is stored, or
    // `withdrawn` when it was not (refused, a sign-in ended, a wipe asked meanwhile), and
    // what showed it takes it away.
    enum class Stage : quint8 { committed, ahead, withdrawn };
    // The account generation every change was written under (-1 ahead of the write).
    qint64 generation = -1;
    std::vector<ChatLiveChange> changes; // in the order the events came
    Stage stage = Stage::committed;
};

} // namespace qelt
