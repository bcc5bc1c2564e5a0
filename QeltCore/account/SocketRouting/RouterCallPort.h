#pragma once
// The call engine's socket port over the router: the call layer's events come read once
// from the router's call stream; emits go out through the socket service.

#include "CallPorts/CallSocketPort.h"

namespace qelt {

class SocketEventRouter;
class SocketService;

class RouterCallPort final : public CallSocketPort {
public:
    // Both must outlive the port.
    RouterCallPort(SocketService& service, SocketEventRouter& router) : m_service(service), m_router(router) {}

    bool isConnected() const override;
    void subscribeCallEvents(QObject* context, Handler handler) override;
    void send(const QString& name, const JSONValue& data) override;
    void dropBuffered(const QString& name) override;
    // The service drops only the emits of that room.
    void dropBuffered(const QString& name, const QString& room) override;

private:
    SocketService& m_service;
    SocketEventRouter& m_router;
};

} // namespace qelt
