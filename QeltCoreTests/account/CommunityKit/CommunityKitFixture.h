#pragma once
// What the community stores' tests share: a socket source they push events through, a
// router over it, a manual gate a fake fetch waits on, and a turn of the event loop.

#include "Harness/TestTask.h"

#include "Realtime/RealtimePorts.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QCoro/QCoroTask>

#include <coroutine>
#include <vector>

#include <QtCore/QPointer>

#include <memory>

namespace qelt::test {

// Delivers pushed events to its subscribers, while their context objects live.
class PushedSocket final : public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject* context, std::function<void(const SocketEvent&)> handler) override
    {
        m_handlers.emplace_back(QPointer<QObject>(context), std::move(handler));
        return {};
    }
    void push(const QString& name, const JSONValue& data = JSONValue::object({}))
    {
        const SocketEvent event{name, data, std::nullopt};
        for (std::size_t i = 0; i < m_handlers.size(); ++i)
            if (m_handlers[i].first)
                m_handlers[i].second(event);
    }
    void reconnect() { push(SocketEvent::connected, JSONValue()); }

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void(const SocketEvent&)>>> m_handlers;
};

// Opened by hand; what waits on it resumes inside open().
class Gate {
    struct State {
        bool open = false;
        std::vector<std::coroutine_handle<>> waiting;
    };
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->open; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiting.push_back(waiter); }
        void await_resume() const noexcept {}
    };

public:
    QCoro::Task<void> wait()
    {
        Awaiter awaiter{m_state};
        co_await awaiter;
    }
    void open()
    {
        m_state->open = true;
        for (std::coroutine_handle<> waiter : std::exchange(m_state->waiting, {}))
            waiter.resume();
    }
    void close() { m_state->open = false; }
    bool isOpen() const { return m_state->open; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Lets queued calls and resumed coroutines run.
inline void spin(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace qelt::test
