#pragma once
// What the outbox needs of the chat list store, as a port: the signed-in user's id,
// a list refresh after a drain that sent something, and the pending messages that a
// live event has answered. The composition root adapts the real store; tests fake it.

#include "Api/APIRequestSession.h"
#include "Chats/ChatMessage.h"
#include "ChatsApi/ChatPendingAPI.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace qelt {

class ChatOutboxListPort {
public:
    using InboxAccepted = std::function<void(const ChatMessage& pending, const APIRequestSession& session,
                                             qint64 generation)>;

    virtual ~ChatOutboxListPort() = default;
    // The signed-in user as the list knows it; none before it is known.
    virtual std::optional<QString> myId() const = 0;
    // One refresh of the server list soon; the merge publishes the new last messages.
    virtual void refreshSoon() = 0;
    // The handler runs on the main thread for every pending local message that a live
    // message from the server has just replaced, with the event's session and account
    // generation, until the connection is dropped or the context object destroyed.
    virtual QMetaObject::Connection subscribeInboxAccepted120(QObject* context, InboxAccepted handler) = 0;
    // Where a send's answer is written: the list's ingest, in line with the live events.
    // None: a list that writes no events.
    virtual ChatPendingAPI::ConfirmSent sentConfirmation() { return {}; }
};

} // namespace qelt
