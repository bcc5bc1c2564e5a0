#pragma once
// Stand-ins for the chat list store and the realtime socket that the outbox
// subscribes to, with counters of what it asked of them.

#include "ChatOutbox/ChatOutboxPorts.h"
#include "Realtime/RealtimePorts.h"

#include <QtCore/QObject>

#include <functional>

namespace qelt::test {

class FakeChatList : public QObject, public ChatOutboxListPort {
    Q_OBJECT
public:
    std::optional<QString> myId() const override
    {
        if (onMyId)
            onMyId();
        return me;
    }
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
