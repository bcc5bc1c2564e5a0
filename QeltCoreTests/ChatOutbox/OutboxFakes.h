/*
 * Lets a test play the outbox's surroundings. Subscriptions are Qt connections, so emitting a
 * signal on a fake runs the outbox's handler, and the connection ends when the context object is
 * destroyed. Answers come from public members that the test sets directly. The optional hooks let
 * a test act at the very moment the outbox asks.
 */
#pragma once
// Stand-ins for the chat list store, the open-chat registry and the realtime socket
// that the outbox subscribes to, with counters of what it asked of them.

#include "ChatOutbox/ChatOutboxPorts.h"
#include "Realtime/RealtimePorts.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <functional>

namespace qelt::test {

class FakeChatList : public QObject, public ChatOutboxListPort {
    Q_OBJECT
public:
    std::optional<QString> myId() const override
    {
        // The hook runs before the value is read, so a user changed inside it is the one returned.
        if (onMyId)
            onMyId();
        return me;
    }
    // Counts the request and refreshes nothing.
    void refreshSoon() override { ++refreshes; }
    QMetaObject::Connection subscribeInboxAccepted120(QObject* context, InboxAccepted handler) override
    {
        return connect(this, &FakeChatList::inboxAccepted120, context, std::move(handler));
    }

    std::optional<QString> me;
    int refreshes = 0;
    std::function<void()> onMyId;

Q_SIGNALS:
    void inboxAccepted120(const qelt::ChatMessage& pending, const qelt::APIRequestSession& session, qint64 generation);
};

class FakeRegistry : public QObject, public OpenChatRegistryPort {
    Q_OBJECT
public:
    bool holds(const QString& chatId) const override
    {
        // Called first as well: a chat opened or closed by the hook already counts in this answer.
        if (onHolds)
            onHolds(chatId);
        return open.contains(chatId);
    }
    bool requestDrain(const QString& chatId) override
    {
        // A chat that is not open is refused and leaves no trace, so drainRequests lists accepted
        // requests only, repeats included.
        if (!open.contains(chatId))
            return false;
        drainRequests << chatId;
        return true;
    }
    QMetaObject::Connection subscribeClosedChats(QObject* context, std::function<void(const QString&)> handler) override
    {
        return connect(this, &FakeRegistry::closedChats, context, std::move(handler));
    }

    QSet<QString> open;
    QStringList drainRequests;
    std::function<void(const QString&)> onHolds;

Q_SIGNALS:
    void closedChats(const QString& chatId);
};

class FakeSocket : public QObject, public SocketEventSource {
    Q_OBJECT
public:
    QMetaObject::Connection subscribeEvents(QObject* context, std::function<void(const SocketEvent&)> handler) override
    {
        return connect(this, &FakeSocket::events, context, std::move(handler));
    }

Q_SIGNALS:
    void events(const qelt::SocketEvent& event);
};

} // namespace qelt::test
