#pragma once
// One signed-in user of the fake server with a call engine whose socket is the real one;
// the other ports are the rig's fakes, the media port the caller's when it gives one.

#include "CallEngine/CallEngineRig.h"
#include "SocketRouting/RouterCallPort.h"
#include "SocketRouting/SocketEventRouter.h"

#include "Realtime/RealtimeTestSupport.h"

namespace qelt::test {

struct ServerMember {
    SignedInSocket client;
    RigPorts fakes;
    SocketEventRouter router;
    std::shared_ptr<RouterCallPort> port;
    std::shared_ptr<CallEngine> engine;

    ServerMember(TestServer& server, const QString& id, std::shared_ptr<FakeCallClock> clock,
                 std::shared_ptr<CallMediaPort> media = nullptr)
        : client(server, id), fakes(id, std::move(clock), false),
          router(*client.service),
          port(std::make_shared<RouterCallPort>(*client.service, router))
    {
        CallEngine::Ports ports = fakes.ports();
        ports.socket = port;
        if (media)
            ports.media = std::move(media);
        FakeSessionSource* api = &client.api;
        ports.requestSession116 = [api] { return *api->session; };
        engine = CallEngine::create(std::move(ports));
    }
    ~ServerMember() { engine->leave(); }
};

} // namespace qelt::test
