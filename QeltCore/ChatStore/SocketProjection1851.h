#pragma once
// One live message event for one chat, as the chat database takes it: a new or edited
// message, a delete, a change of reactions, a voice message listened to.

#include "Chats/ChatMessage.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <utility>
#include <vector>

namespace qelt {

struct SocketProjection1851 {
    enum class Kind { incoming, edit, deleted, reactions, listened };

    // A message handed over is moved once, into the member: a live burst makes one
    // projection for each of its hundreds of messages. One kept by the caller is copied.
    static SocketProjection1851 incoming(ChatMessage&& message) { return {Kind::incoming, std::move(message)}; }
    static SocketProjection1851 incoming(const ChatMessage& message) { return {Kind::incoming, message}; }
    static SocketProjection1851 edit(ChatMessage&& message) { return {Kind::edit, std::move(message)}; }
    static SocketProjection1851 edit(const ChatMessage& message) { return {Kind::edit, message}; }
    static SocketProjection1851 deleted(QString messageId)
    {
        SocketProjection1851 p(Kind::deleted, {});
        p.messageId = std::move(messageId);
        return p;
    }
    static SocketProjection1851 reactionsChanged(ChatMessage message, QHash<QString, QStringList> reactions)
    {
        SocketProjection1851 p(Kind::reactions, std::move(message));
        p.reactions = std::move(reactions);
        return p;
    }
    static SocketProjection1851 listened(ChatMessage message, std::vector<Attachment> attachments)
    {
        SocketProjection1851 p(Kind::listened, std::move(message));
        p.attachments = std::move(attachments);
        return p;
    }

    Kind kind = Kind::incoming;
    ChatMessage message;  // incoming, edit, reactions, listened
    QString messageId;    // deleted
    QHash<QString, QStringList> reactions;
    std::vector<Attachment> attachments;

private:
    SocketProjection1851(Kind kind, ChatMessage&& message)
        : kind(kind)
        , message(std::move(message))
    {
    }
    // Copied straight into the member, with no message in between to move and let go.
    SocketProjection1851(Kind kind, const ChatMessage& message)
        : kind(kind)
        , message(message)
    {
    }
};

} // namespace qelt
