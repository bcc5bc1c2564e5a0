#pragma once
// What the outbox needs of its neighbours, as ports: the chat list store (the
// signed-in user's id, a list refresh after a drain that sent something, and the
// pending messages that a live event has answered) and the registry of open chat
// windows (which chats a window sends itself, and when the last window of a chat
// closes). The composition root adapts the real store and registry; tests fake them.

#include "Api/APIRequestSession.h"
#include "Chats/ChatMessage.h"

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
};

class OpenChatRegistryPort {
public:
    virtual ~OpenChatRegistryPort() = default;
    // Whether a window of the chat is open (its model sends its own pending messages).
    virtual bool holds(const QString& chatId) const = 0;
    // Asks the chat's open window to send its pending messages; false when none is open.
    virtual bool requestDrain(const QString& chatId) = 0;
    // The handler runs on the main thread each time the last window of a chat closes.
    virtual QMetaObject::Connection subscribeClosedChats(QObject* context,
                                                         std::function<void(const QString& chatId)> handler) = 0;
};

} // namespace qelt
