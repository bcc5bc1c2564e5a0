#pragma once
// Shared pieces of the realtime tests: a fake session source, an event recorder,
// fast timings, and the fake server with a short heartbeat.

#include "Harness/TestServer.h"
#include "Harness/TestTask.h"
#include "Realtime/SocketService.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <map>
#include <memory>
#include <vector>

namespace qelt::test {

struct FakeSessionSource : SocketSessionSource {
    std::optional<APIRequestSession> session = APIRequestSession{{QStringLiteral("u1"), 1}, 1};
    std::optional<QString> token;
    std::optional<APIRequestSession> currentSession() const override { return session; }
    // A copy: a member named in co_return is moved from.
    QCoro::Task<std::optional<QString>> currentAccessToken() const override
    {
        co_return std::optional<QString>(token);
    }
};

struct EventRecorder {
    std::vector<SocketEvent> events;
    QMetaObject::Connection connection;
    explicit EventRecorder(SocketService& service)
    {
        connection = QObject::connect(&service, &SocketService::events,
                                      [this](const SocketEvent& e) { events.push_back(e); });
    }
    ~EventRecorder() { QObject::disconnect(connection); }
    int count(const QString& name) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const SocketEvent& e) { return e.name == name; }));
    }
    std::vector<SocketEvent> named(const QString& name) const
    {
        std::vector<SocketEvent> out;
        for (const auto& e : events)
            if (e.name == name)
                out.push_back(e);
        return out;
    }
};

inline SocketService::Timing fastTiming()
{
    SocketService::Timing timing;
    timing.watchdogTick = std::chrono::milliseconds(50);
    timing.stallLimit = std::chrono::milliseconds(1500);
    timing.reconnectDelayMin = std::chrono::milliseconds(50);
    timing.reconnectDelayMax = std::chrono::milliseconds(400);
    return timing;
}

// The service's back-off and connect time-out timers, fired by the test instead of by time.
struct ManualTimers {
    struct Timer : SocketTimer {
        std::function<void()> onTimeout;
        bool active = false;
        std::chrono::milliseconds delay{0};
        int starts = 0;
        void start(std::chrono::milliseconds d) override
        {
            active = true;
            delay = d;
            ++starts;
        }
        void stop() override { active = false; }
        bool isActive() const override { return active; }
        // As if its delay had passed; false (and nothing happens) when it is not armed.
        bool fire()
        {
            if (!active)
                return false;
            active = false;
            onTimeout();
            return true;
        }
    };

    std::map<SocketTimer::Kind, Timer*> timers;

    SocketTimerFactory factory()
    {
        return [this](SocketTimer::Kind kind, std::function<void()> onTimeout) {
            auto timer = std::make_unique<Timer>();
            timer->onTimeout = std::move(onTimeout);
            timers[kind] = timer.get();
            return std::unique_ptr<SocketTimer>(std::move(timer));
        };
    }
    Timer& reconnect() { return *timers.at(SocketTimer::Kind::Reconnect); }
    Timer& connectTimeout() { return *timers.at(SocketTimer::Kind::ConnectTimeout); }
};

// The fake server pinging every 300 ms (its pong time-out stays long, so only
// our watchdog notices a stall).
inline std::unique_ptr<TestServer> startRealtimeServer()
{
    qputenv("QELT_TEST_PING_INTERVAL_MS", "300");
    qputenv("QELT_TEST_PING_TIMEOUT_MS", "20000");
    return std::make_unique<TestServer>();
}

inline QUrl socketBase(const TestServer& server) { return server.url(QString()); }

inline QJsonObject realtime(TestServer& server, const QByteArray& method, const QString& route,
                            const QJsonObject& body = {})
{
    return server.control(method, QStringLiteral("/__test/realtime/") + route, body);
}

inline QJsonArray received(TestServer& server, const QString& event = {})
{
    const QJsonArray all = realtime(server, "GET", QStringLiteral("received"))["events"].toArray();
    if (event.isEmpty())
        return all;
    QJsonArray out;
    for (const auto& e : all)
        if (e.toObject()["event"].toString() == event)
            out.append(e);
    return out;
}

// A socket of the fake server signed in as a user, connecting from the start.
struct SignedInSocket {
    FakeSessionSource api;
    std::unique_ptr<SocketService> service;

    SignedInSocket(TestServer& server, const QString& userId)
    {
        api.session = APIRequestSession{{userId, 1}, 1};
        service = std::make_unique<SocketService>(
            socketBase(server), SocketClientInfo{QStringLiteral("linux"), QStringLiteral("1.0"), QStringLiteral("1")},
            &api, fastTiming());
        service->connectSocket(server.issueTokens(userId).first);
    }
};

inline bool waitConnected(SocketService& service, std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    return waitUntil([&] { return service.isConnected(); }, timeout);
}

} // namespace qelt::test
