#pragma once
// A call of one user with the real WebRTC media over fake call ports, and what its call
// screen state logs.

#include "CallMediaHarness.h"

#include "CallEngine/CallEngineRig.h"
#include "CallMedia/CallScreenState.h"
#include "CallWebRTC/WebRTCLocalStream.h"

namespace qelt::test {

// The lines a state wrote and the camera access it sees.
struct ShareLog {
    QStringList lines;
    bool granted = true;
    CallScreenMedia media()
    {
        return {[this] { return granted; }, [this](const QString& line) { lines << line; }};
    }
};

// One user alone in a room with the real WebRTC media (loopback, synthetic camera).
struct MediaCall {
    Harness harness;
    FakeCallServer server;
    EngineRig rig{QStringLiteral("u1")};
    std::shared_ptr<CallEngine> engine;
    ShareLog log;

    explicit MediaCall(bool video)
    {
        CallEngine::Ports ports = rig.ports();
        // The program is in front of the user: a video call starts its camera.
        harness.media->applicationActive = [] { return true; };
        ports.media = harness.media;
        engine = CallEngine::create(ports);
        server.attach(QStringLiteral("u1"), rig);
        engine->join(QStringLiteral("grp"), video, std::nullopt, std::nullopt, QStringLiteral("Семья"), true, false,
                     false, std::nullopt);
        server.deliver();
    }
    std::shared_ptr<WebRTCLocalStream> stream() const
    {
        return std::dynamic_pointer_cast<WebRTCLocalStream>(engine->localMedia());
    }
    bool ready() { return spinUntil([&] { return stream() != nullptr; }, 10000); }
};

} // namespace qelt::test
