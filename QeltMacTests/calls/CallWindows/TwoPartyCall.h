/*
 * Sets up an answered call before a test's first line: two engines are attached to one fake
 * server, u1 joins, u2 accepts, and the server then delivers what has queued up between them.
 */
#pragma once
// u1 talking to u2 in "dm-2" over fake call ports, in virtual time.

#include "CallEngine/CallEngineRig.h"

namespace qelt::test {

struct TwoPartyCall {
    FakeCallServer server;
    EngineRig one{QStringLiteral("u1")};
    // Takes its clock from one, so one must stay declared above it: members are built in
    // declaration order.
    EngineRig two{QStringLiteral("u2"), one.clock};

    explicit TwoPartyCall(std::optional<QString> title = QStringLiteral("Маша"))
    {
        server.attach(QStringLiteral("u1"), one);
        server.attach(QStringLiteral("u2"), two);
        // Set before join and accept, so that a peer prepared during either of them is already
        // marked as linked.
        one.media->prepare = two.media->prepare = [](FakeCallPeer& p) { p.linked = true; };
        one.engine->join(QStringLiteral("dm-2"), false, std::nullopt, std::nullopt, std::move(title), true, true, false,
                         QStringLiteral("u2"));
        two.engine->acceptIncoming(QStringLiteral("dm-2"), false, QStringLiteral("u1 name"));
        server.deliver();
    }
    static CallScreenMedia quietMedia()
    {
        return {[] { return true; }, [](const QString&) {}};
    }
};

} // namespace qelt::test
