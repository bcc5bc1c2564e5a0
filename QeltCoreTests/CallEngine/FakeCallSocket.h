#pragma once
// A realtime socket for call tests: it records what is sent and dropped, and delivers
// events to its subscribers at once when a test pushes them.

#include "CallPorts/CallSocketPort.h"

#include <QtCore/QPointer>

#include <vector>

namespace qelt::test {

class FakeCallSocket : public CallSocketPort {
public:
    struct Sent {
        QString name;
        JSONValue data;
    };
    bool connected = true;
    std::vector<Sent> sent;
    std::vector<std::pair<QString, QString>> dropped; // name, room (empty: every room)

    bool isConnected() const override { return connected; }
    QMetaObject::Connection subscribeCallEvents(QObject* context, std::function<void(const SocketEvent&)> handler) override
    {
        m_subscribers.push_back({context, std::move(handler)});
        return {};
    }
    // Also called with every send, when set (a fake server listens here).
    std::function<void(const QString&, const JSONValue&)> onSend;

    void send(const QString& name, const JSONValue& data) override
    {
        sent.push_back({name, data});
        if (onSend)
            onSend(name, data);
    }
    void dropBuffered(const QString& name) override { dropped.emplace_back(name, QString()); }
    void dropBuffered(const QString& name, const QString& room) override { dropped.emplace_back(name, room); }

    void push(const QString& name, JSONValue data, std::optional<APIRequestSession> session = std::nullopt)
    {
        const SocketEvent event{name, std::move(data), std::move(session)};
        // By index: a handler may subscribe (the new one waits for the next event).
        const std::size_t count = m_subscribers.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (!m_subscribers[i].first)
                continue;
            const auto handler = m_subscribers[i].second;
            handler(event);
        }
    }

    std::vector<Sent> sentNamed(const QString& name) const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.name == name)
                out.push_back(s);
        return out;
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void(const SocketEvent&)>>> m_subscribers;
};

} // namespace qelt::test
