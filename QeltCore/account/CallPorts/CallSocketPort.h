#pragma once
// The call engine's view of the realtime socket.

#include "CallModel/CallEvent.h"
#include "Realtime/SocketEvent.h"
#include "Values/JSONValue.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

namespace qelt {

class CallSocketPort {
public:
    using Handler = std::function<void(const SocketEvent& event, const CallEvent& call)>;

    virtual ~CallSocketPort() = default;

    virtual bool isConnected() const = 0;
    // The call layer's events, read once: the call family and the link's connection events,
    // in arrival order on the main thread, each beside its raw event (for its session and
    // for the payloads the engine reads by rules of its own). Ends with the context.
    virtual void subscribeCallEvents(QObject* context, Handler handler) = 0;
    virtual void send(const QString& name, const JSONValue& data) = 0;
    virtual void dropBuffered(const QString& name) = 0;
    // Without a rule of its own the port drops every queued emit of that name.
    virtual void dropBuffered(const QString& name, const QString& room);
};

} // namespace qelt
