#pragma once
// One live message event for one chat, as the chat database takes it: a new or edited
// message, a delete, a change of reactions, a voice message listened to.

#include "Chats/ChatMessage.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace qelt {

struct SocketProjection1851 {
    enum class Kind { incoming, edit, deleted, reactions, listened };

    // A message already shared (the router's reading of the event) is shared on, never
    // copied: a live burst makes one projection for each of its hundreds of messages, and
    // the open window's journal keeps the same one. One given by value is moved into a
    // share of its own.
    static SocketProjection1851 incoming(std::shared_ptr<const ChatMessage> message)
    {
        return {Kind::incoming, std::move(message)};
    }
    static SocketProjection1851 incoming(ChatMessage message) { return {Kind::incoming, shared(std::move(message))}; }
    static SocketProjection1851 edit(std::shared_ptr<const ChatMessage> message)
    {
        return {Kind::edit, std::move(message)};
    }
    static SocketProjection1851 edit(ChatMessage message) { return {Kind::edit, shared(std::move(message))}; }
    static SocketProjection1851 deleted(QString messageId)
    {
        SocketProjection1851 p(Kind::deleted, nullptr);
        p.messageId = std::move(messageId);
        return p;
    }
    static SocketProjection1851 reactionsChanged(ChatMessage message, QHash<QString, QStringList> reactions)
    {
        SocketProjection1851 p(Kind::reactions, shared(std::move(message)));
        p.reactions = std::move(reactions);
        return p;
    }
    static SocketProjection1851 listened(ChatMessage message, std::vector<Attachment> attachments)
    {
        SocketProjection1851 p(Kind::listened, shared(std::move(message)));
        p.attachments = std::move(attachments);
        return p;
    }

    // The message of an incoming, edit, reactions or listened event; an empty one for a delete.
    const ChatMessage& message() const { return m_message ? *m_message : none(); }
    // The same, for a holder that keeps it past the projection; none for a delete.
    const std::shared_ptr<const ChatMessage>& sharedMessage() const { return m_message; }

    Kind kind = Kind::incoming;
    QString messageId;    // deleted
    QHash<QString, QStringList> reactions;
    std::vector<Attachment> attachments;

private:
    SocketProjection1851(Kind kind, std::shared_ptr<const ChatMessage> message)
        : kind(kind)
        , m_message(std::move(message))
    {
    }
    static std::shared_ptr<const ChatMessage> shared(ChatMessage&& message)
    {
        return std::make_shared<const ChatMessage>(std::move(message));
    }
    static const ChatMessage& none()
    {
        static const ChatMessage empty;
        return empty;
    }

    std::shared_ptr<const ChatMessage> m_message; // incoming, edit, reactions, listened
};

} // namespace qelt
