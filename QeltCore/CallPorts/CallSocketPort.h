#pragma once
// The call engine's view of the realtime socket, and the socket service serving as it.

#include "Realtime/SocketEvent.h"
#include "Values/JSONValue.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

namespace qelt {

class SocketService;

class CallSocketPort {
public:
    virtual ~CallSocketPort() = default;

    virtual bool isConnected() const = 0;
    // Every received event, the local "socket:" ones included, in arrival order on the
    // main thread; the engine picks the events it wants by name. Ends with the context.
    virtual QMetaObject::Connection subscribeCallEvents(QObject* context,
                                                        std::function<void(const SocketEvent&)> handler) = 0;
    virtual void send(const QString& name, const JSONValue& data) = 0;
    virtual void dropBuffered(const QString& name) = 0;
    // Without a rule of its own the port drops every queued emit of that name.
    virtual void dropBuffered(const QString& name, const QString& room);
};

// The socket service as the engine's port: its call event stream passed on unchanged.
class SocketServiceCallPort final : public CallSocketPort {
public:
    explicit SocketServiceCallPort(SocketService& service) : m_service(service) {}

    bool isConnected() const override;
    QMetaObject::Connection subscribeCallEvents(QObject* context,
                                                std::function<void(const SocketEvent&)> handler) override;
    void send(const QString& name, const JSONValue& data) override;
    void dropBuffered(const QString& name) override;
    // The service drops only the emits of that room.
    void dropBuffered(const QString& name, const QString& room) override;

private:
    SocketService& m_service;
};

} // namespace qelt
