#pragma once
// The confirmed changes of one stored message of the chat database: an edit, a change
// of reactions or a delete the server confirmed for the open chat, and one live event
// applied to the stored message of its chat alone. Its rows are the chat store's message
// rows, whose account checks and worker it uses.

#include "ChatStore/ChatStore.h"
#include "ChatStore/SocketProjection1851.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

// A change that the server confirmed for a message of the open chat.
struct MessageAction084 {
    enum class Kind { edit, reactions, deleted };
    static MessageAction084 edit(ChatMessage copy) { return MessageAction084(Kind::edit, std::move(copy), {}); }
    static MessageAction084 reactionsChanged(ChatMessage::Reactions reactions)
    {
        return MessageAction084(Kind::reactions, {}, std::move(reactions));
    }
    static MessageAction084 deleted() { return MessageAction084(Kind::deleted, {}, {}); }

    Kind kind = Kind::deleted;
    ChatMessage copy;                // edit: the server's copy after the edit
    ChatMessage::Reactions reactions; // reactions

private:
    MessageAction084(Kind kind, ChatMessage copy, ChatMessage::Reactions reactions)
        : kind(kind)
        , copy(std::move(copy))
        , reactions(std::move(reactions))
    {
    }
};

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

    // Applies the confirmed change to the stored row of the server message (relaxed
    // owner check). An edit or reactions change of a message that is not stored writes
    // nothing and answers none: the chat may have been cleared locally since. A delete
    // answers the message as it was stored (the given one when none was) and leaves a
    // reply-source tombstone. Errors are thrown, with nothing written.
    QCoro::Task<std::optional<ChatMessage>> replaceStored(MessageAction084 action, ChatMessage message,
                                                          qint64 expectedGeneration,
                                                          std::optional<QString> expectedOwner,
                                                          std::optional<CapturedAuthCommit084> commit = std::nullopt);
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
