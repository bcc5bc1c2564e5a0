#pragma once
// A coordinator over fake ports, and an office of three users where u1 talks to u2 through
// its coordinator and u3 can call u1.

#include "CallEngine/CallCoordinator.h"
#include "CallEngine/CallEngineRig.h"
#include "CallPorts/CallTiming.h"

namespace qelt::test {

struct CoordinatorRig : RigPorts {
    std::shared_ptr<CallCoordinator> coordinator;
    explicit CoordinatorRig(const QString& me, std::shared_ptr<FakeCallClock> clock = nullptr)
        : RigPorts(me, std::move(clock), true), coordinator(CallCoordinator::create(ports()))
    {
    }
    CallEngine& current() const { return *coordinator->current(); }
};

inline JSONValue ongoing(const QString& room, const QString& by, const QString& callId)
{
    return JSONValue::object({{"chatId", room}, {"by", by}, {"name", by + QStringLiteral(" name")},
                              {"video", false}, {"callId", callId}, {"waiting", true}});
}

// u1 talks to u2 through the coordinator; u3 and u4 are plain engines that can call u1.
struct Office {
    FakeCallServer server;
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    CoordinatorRig me{QStringLiteral("u1"), clock};
    EngineRig two{QStringLiteral("u2"), clock};
    EngineRig three{QStringLiteral("u3"), clock};

    Office()
    {
        server.attach(QStringLiteral("u1"), me);
        server.attach(QStringLiteral("u2"), two);
        server.attach(QStringLiteral("u3"), three);
        two.media->prepare = three.media->prepare = [](FakeCallPeer& p) { p.linked = true; };
        me.coordinator->call(QStringLiteral("dm-2"), false, QStringLiteral("u2 name"));
        two.engine->acceptIncoming(QStringLiteral("dm-2"), false, QStringLiteral("u1 name"));
        server.deliver();
        clock->advance(CallTiming::phaseMinInterval); // a phase shows for a second at least
    }

    // u3 joins its own room and the server tells u1 that u3 calls.
    void threeCalls()
    {
        three.engine->join(QStringLiteral("dm-3"), false, std::nullopt, std::nullopt, std::nullopt, true, true, false,
                           QStringLiteral("u1"));
        server.post(QStringLiteral("u1"), QStringLiteral("call:ongoing"),
                    ongoing(QStringLiteral("dm-3"), QStringLiteral("u3"), QStringLiteral("c3")));
        server.deliver();
    }
};

} // namespace qelt::test
