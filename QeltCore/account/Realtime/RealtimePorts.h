#pragma once
// The views of the realtime connection that stores hold. SocketService adopts
// them all; tests give stores a fake.

#include "Realtime/SocketEvent.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <utility>

namespace qelt {

// The event stream as a port: the handler runs on the main thread for every later
// event, in arrival order, until the returned connection is disconnected or the
// context object is destroyed.
class SocketEventSource {
public:
    virtual ~SocketEventSource() = default;
    virtual QMetaObject::Connection subscribeEvents(QObject* context,
                                                    std::function<void(const SocketEvent&)> handler) = 0;
    // For a reader that reads the plain events off the main thread: each plain event comes
    // to `frames` unread, as its frame, and every other event to `rest`, each in its place in
    // the one arrival order (subscribers of the events above still get every event). The
    // connections of both, or none where the source hands over no frames: the caller then
    // takes every event as an event.
    virtual std::optional<std::pair<QMetaObject::Connection, QMetaObject::Connection>>
    subscribeFrames(QObject* context, std::function<void(const SocketFrame&)> frames,
                    std::function<void(const SocketEvent&)> rest)
    {
        Q_UNUSED(context);
        Q_UNUSED(frames);
        Q_UNUSED(rest);
        return std::nullopt;
    }
    // Whether what came under this session is still the signed-in account's.
    virtual bool sessionCurrent(const std::optional<APIRequestSession>& session) const
    {
        Q_UNUSED(session);
        return true;
    }
};

// One family of the socket router's events, for a store whose area sits below the router:
// the handler runs with each event's payload until the context object is destroyed. The
// owner fills it from the router, which must outlive the subscriptions.
using RoutedEvents = std::function<void(QObject* context, std::function<void(const JSONValue& data)> handler)>;

// What an open chat uses: events, emit, ensureConnected.
class ChatRoomSocket : public virtual SocketEventSource {
public:
    virtual void emitEvent(const QString& name, const JSONValue& data) = 0;
    virtual void ensureConnected() = 0;
};

// What the presence store and the presence reporter use: events, isConnected, emit.
class PresenceSocket : public virtual SocketEventSource {
public:
    virtual bool isConnected() const = 0;
    virtual void emitEvent(const QString& name, const JSONValue& data) = 0;
};

} // namespace qelt
