#pragma once
// What the message info sheet sees of who got and who read one of the user's own
// messages: the answer once it is there, or that it failed, each announced. Opening asks
// at once; stopping ends the reloads the chat's read events start. `MessageInfoStore`
// serves it.

#include "Chats/ChatMessage.h"
#include "ChatsApi/ChatInfoValues.h"

#include <QtCore/QObject>

#include <optional>

namespace qelt {

class MessageInfoPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const std::optional<MessageInfo>& info() const = 0;
    virtual bool failed() const = 0;
    virtual const ChatMessage& message() const = 0;
    // A reload the chat's read events asked for is still to come.
    virtual bool reloadPending() const = 0;

    // Asks for the answer; returns at once.
    virtual void open() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void infoChanged();
    void failedChanged();
};

} // namespace qelt
