#pragma once
// What one publication of the chat list changed against the list before it, by chat
// id, so that a view can follow a new message by moving one row instead of walking
// all of them again.
//
// Rows of the new list are named by their index in it; rows that left by their id.
// `whole` says that no comparison was made (the first list, a reset, or lists with
// repeated ids): a reader then takes the list afresh.

#include "Chats/ChatSummary.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace qelt {

struct ChatListChange {
    bool whole = true;
    // Indices into the new list: rows whose id is new, rows whose content changed
    // (wherever they now stand), and rows that only changed place.
    std::vector<qsizetype> inserted;
    std::vector<qsizetype> updated;
    std::vector<qsizetype> moved;
    QStringList removed;

    bool isEmpty() const { return !whole && inserted.empty() && updated.empty() && moved.empty() && removed.empty(); }
    // Every row of the new list the change names, in no particular order.
    std::vector<qsizetype> touched() const;

    static ChatListChange everything() { return {}; }
    // The change from `before` to `after`. The shared prefix and suffix are compared in
    // place; of the rows between, the fewest are named moved (those off the longest run
    // that kept its order).
    static ChatListChange between(const std::optional<std::vector<ChatSummary>>& before,
                                  const std::optional<std::vector<ChatSummary>>& after);

    friend bool operator==(const ChatListChange&, const ChatListChange&) = default;
};

} // namespace qelt
