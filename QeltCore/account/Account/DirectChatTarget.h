#pragma once
// The direct chat with a person that a card or a contact opens.

#include <QtCore/QString>

namespace qelt {

// The direct chat to show or to call in.
struct DirectChatTarget {
    QString chatId; // the server's identifier
    QString title;
    QString peerId; // the other person

    friend bool operator==(const DirectChatTarget&, const DirectChatTarget&) = default;
};

} // namespace qelt
