#pragma once
// Which peers of a chat list want presence now: the peers of the direct-chat rows on
// screen, while presence is wanted at all.

#include "Chats/ChatSummary.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <vector>

namespace qelt {

struct ChatPresenceViewport {
    QHash<QString, QString> pool; // chat id to peer id of the eligible rows
    QSet<QString> instantiated;   // chat ids of the rows on screen
    bool active = false;          // set by the owner

    // Direct chats with a non-empty peer that is not blocked; a later row with the same
    // chat id replaces an earlier one.
    static QHash<QString, QString> eligibleRows(const std::vector<ChatSummary>& chats);

    void updatePool(QHash<QString, QString> rows) { pool = std::move(rows); }
    void setInstantiated(const QString& chatId, bool onScreen);

    // Empty while inactive; a row keeps its mark when it leaves the pool but stops
    // contributing its peer until it returns.
    QSet<QString> peerIDs() const;

    friend bool operator==(const ChatPresenceViewport&, const ChatPresenceViewport&) = default;
};

} // namespace qelt
