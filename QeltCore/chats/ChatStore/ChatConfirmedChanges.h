#pragma once
// The confirmed changes of one stored message of the chat database: an edit, a change
// of reactions or a delete the server confirmed for the open chat (written by the chat
// list's ingest, as its echo would be), and one live event applied to the stored message
// of its chat alone. Its rows are the chat store's message rows, whose account checks and
// worker it uses.

#include "ChatStore/ChatStore.h"
#include "ChatStore/MessageAction084.h"
#include "ChatStore/SocketProjection1851.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

// What one live event did to the stored message.
struct SocketProjectionResult1851 {
    enum class Kind { message, deleted };
    Kind kind = Kind::deleted;
    ChatMessage message; // message: the stored copy after the change
    friend bool operator==(const SocketProjectionResult1851&, const SocketProjectionResult1851&) = default;
};

class ChatConfirmedChanges {
public:
    // The store outlives it (it is the store's own part).
    explicit ChatConfirmedChanges(ChatStore& store) : m_store(store) {}
    ChatConfirmedChanges(const ChatConfirmedChanges&) = delete;
    ChatConfirmedChanges& operator=(const ChatConfirmedChanges&) = delete;

    // Applies one live event to the stored message of the chat alone (relaxed owner
    // check): an edit, reactions or listened change of a stored message, a delete, or a
    // new message later than the chat's clear mark. None when refused or there is no
    // stored message to change; a change the row holds already answers it unwritten.
    QCoro::Task<std::optional<SocketProjectionResult1851>>
    storeServerMessage(SocketProjection1851 event, QString chatId, qint64 expectedGeneration,
                       std::optional<QString> expectedOwner, std::optional<CapturedAuthCommit084> commit = std::nullopt);

private:
    ChatStore& m_store;
};

} // namespace qelt
